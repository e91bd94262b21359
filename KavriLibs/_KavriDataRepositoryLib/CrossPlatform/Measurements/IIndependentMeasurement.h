#pragma once
#include "ExperimentUID.h"
#include "IDataMeasurement.h"
#include "ZDataEnums.h"
#include "ZDataToken.h"

namespace ZData
{
// A column that others are plotted against (time, date-time, index, wavelength). It follows the columns
// it serves through associations and keeps one data set per run of theirs.
class IIndependentMeasurement : public IDataMeasurement
{
public:
    ~IIndependentMeasurement() override = default;

    virtual IndependentMeasurementType::Enum GetIndependentMeasurementType() const = 0;
    // Follows the token's source (and its data set, when the token names one); a column of the wrong
    // kind is ignored.
    virtual void AddAssociation(const ZDataToken& token) = 0;
    virtual void RemoveAssociation(const ZDataToken& token) = 0;
    virtual void UpdateAssociationDataSet(const ZDataToken& token, const ExperimentUID& setID) = 0;
    // Between these two the data sets are not brought up to date; the end does it once.
    virtual void BeginBatchAddRemove() = 0;
    virtual void EndBatchAddRemove() = 0;
    // An information-only measurement keeps no data sets.
    virtual void SetInformationOnly(bool informationOnly) = 0;
    virtual bool IsInformationOnly() const = 0;
    virtual bool IsMaster() const = 0;
};
} // namespace ZData
