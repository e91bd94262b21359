/*
 * Gives callers one abstract way to reach the data sets of a column, whatever class keeps them. A
 * caller takes a set identifier from the latest-set queries or the filtered lists, then passes it
 * back to get a read, edit or info view, an adapter or a sample rate. Queries without an
 * identifier, such as the regular interval, answer for the measurement as a whole. Changes to the
 * collection of sets are announced through events that add to the inherited ones.
 */
#pragma once
#include "IDataSource.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSetsTrackRunsChangedEventArgs.h"
#include "ZDataSymbol.h"
#include "ZDataValue.h"
#include "ZIndependentVariableTypeChangedEventArgs.h"
#include <QList>
#include <QMap>

// Declared outside ZData because the adapter is a global type; moved into the namespace, this line
// would name a different class.
class ZDataAdapter;

namespace ZData
{
class IDataInfo;
class IDataRead;
class IDataEdit;

// A data source that keeps data sets: one per run, per snapshot or per prediction. The sender of its
// events is this interface.
class IDataMeasurement : public IDataSource
{
public:
    ZEvent<IDataMeasurement&, ZDataSetAddedEventArgs&> DataSetAdded;
    ZEvent<IDataMeasurement&, ZDataSetDeletedEventArgs&> DataSetRemoved;
    ZEvent<IDataMeasurement&, ZDataSetUndeletedEventArgs&> DataSetRecovered;
    ZEvent<IDataMeasurement&, ZDataSetsTrackRunsChangedEventArgs&> DataSetsTrackRunsChanged;
    ZEvent<IDataMeasurement&, ZIndependentVariableTypeChangedEventArgs&> IndependentVariableTypeChanged;

    ~IDataMeasurement() override = default;

    virtual IDataRead* GetData(const ExperimentUID& setID) const = 0;
    virtual IDataRead* GetLatestData(DataParameter::DataGroup::Enum group) const = 0;
    virtual ExperimentUID GetLatestDataSetID() const = 0;
    virtual ExperimentUID GetLatestDataSetID(DataParameter::DataGroup::Enum group) const = 0;
    // Const covers the measurement object only: the view it returns is not const, so a const
    // measurement still hands out editing access.
    virtual IDataEdit* GetDataEdit(const ExperimentUID& setID) const = 0;
    virtual IDataInfo* GetDataInfo(DataParameter::DataGroup::Enum group, unsigned int number) const = 0;
    virtual IDataInfo* GetDataInfo(const ExperimentUID& setID) const = 0;
    virtual void GetDataSetList(QList<IDataInfo*>& sets, DataSetFilter::Enum filter) const = 0;
    virtual void GetDataSetIDList(QList<ExperimentUID>& ids, DataSetFilter::Enum filter) const = 0;
    virtual unsigned int GetNumberOfDataSets(DataSetFilter::Enum filter) const = 0;
    // A new adapter owned by the caller; null when the measurement holds no such set.
    virtual ZDataAdapter* GetDataSetAdapter(const ExperimentUID& setID) const = 0;
    virtual BufferStorageType::Enum GetBufferStorageType() const = 0;
    virtual IndependentVariableType::Enum GetIndependentVariableType() const = 0;
    virtual bool HasRegularInterval() const = 0;
    virtual double GetRegularInterval() const = 0;
    virtual bool IsStartValueOnInterval(const ExperimentUID& setID) const = 0;
    virtual IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& sourceID) const = 0;
    // Both parameters have the same type, the set going in first and the source coming back
    // second, so swapped variables would still compile.
    virtual IndependentVariableType::Enum
    GetNaturalIndependentVariableType(const ExperimentUID& setID, ExperimentUID& sourceID) const = 0;
    // Not const, unlike the queries around it, so it cannot be called through a const measurement.
    virtual double GetIndependentVariableDefaultAccuracy() = 0;
    virtual bool IsSampled() const = 0;
    virtual double GetSampleRate(const ExperimentUID& setID) const = 0;
    // The limits come back through the references and the return value is an error code, so check
    // the code before using them.
    virtual DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const = 0;
    virtual void SetNeverPreviews(bool never) = 0;
    virtual void SetExpectsFramedData(bool expects) = 0;
    virtual void CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat, unsigned int number,
                                         IndependentVariableType::Enum type) = 0;
    // A flag that starts false; its meaning is left to the families that set it.
    virtual bool GetSpareFlag() const = 0;
    // This overload takes one colour for the whole measurement; the next takes a map, which holds
    // at most one symbol for each identifier.
    virtual void RestorePreferredColorUse(ZColor color) = 0;
    virtual void RestorePreferredColorUse(const QMap<ExperimentUID, ZDataSymbol>& symbols) = 0;
};
} // namespace ZData
