#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"
#include "ZDataToken.h"
#include "ZNumberFormatter.h"

namespace ZData
{
class IDataSource;
class IDataStore;
} // namespace ZData

// The owner of a data set (the data measurement). The set calls it and never owns it.
class IDataSetContainer
{
public:
    virtual ~IDataSetContainer() = default;

    virtual ZDataToken GetDataToken() = 0;
    virtual ExperimentUID GetDataSourceID() = 0;
    virtual double GetRegularInterval() = 0;
    virtual bool IsStartValueOnInterval(const ExperimentUID& setID) = 0;
    virtual bool IsSampled() = 0;
    virtual double GetSampleRate(const ExperimentUID& setID) = 0;
    virtual ZNumberFormatter GetNumberFormatter() = 0;
    virtual ZData::GenericMeasurementType::Enum GetGenericMeasurementType() = 0;
    virtual ZData::IDataSource* GetDataSource() = 0;
    virtual void _NotifyStorageOverflow() = 0;
    virtual bool IsPreviewRecording() = 0;
    virtual bool _IsSwitchingFromPreStartMode() = 0;
    virtual void _NotifyReceivedStopTime() = 0;
    virtual bool HasPreferredColor() = 0;
    virtual unsigned int GetPreferredColor() = 0;
    // The repository that keeps the owner; null outside any.
    virtual ZData::IDataStore* GetDataStore() const = 0;
};
