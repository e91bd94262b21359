/*
 * Creates the buffered data sets of a configurable measurement. The three public overloads settle
 * the id, name and number, then hand over to _CreateDataSet, which enforces the single-set limit
 * and adds the set. Overloads that take an id treat the null id as a request for a new one, while
 * the run overload derives it from the run.
 */
#include "ZConfigurableMeasurementCommon.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZExperimentUIDManager.h"

// Starts out not to be saved; Open turns saving on once a document has filled the measurement.
ZConfigurableMeasurementCommon::ZConfigurableMeasurementCommon(ZData::IDataStore* store)
    : ZDataMeasurement(store, ZData::NullDataSourceID)
{
    SetDataGroup(ZData::DataParameter::DataGroup::NoGroup);
    SetToBeSaved(false);
}

ZConfigurableMeasurementCommon::ZConfigurableMeasurementCommon(
    ZData::IDataStore* store, const ExperimentUID& id, ZData::GenericMeasurementType::Enum genericType,
    ZData::DataParameter::DataGroup::Enum dataGroup, ZData::BufferStorageType::Enum bufferStorageType,
    ZData::DataType::Enum dataType, ZData::IndependentVariableType::Enum independentType,
    ZData::IndependentVariableType::Enum naturalIndependentType, bool singleDataSet, bool dataSetsTrackRuns,
    ZData::RunTrackingMode::Enum runTrackingMode, bool toBeSaved)
    : ZDataMeasurement(store, id), mBufferStorageType(bufferStorageType), mDataType(dataType),
      mIndependentType(independentType), mNaturalIndependentType(naturalIndependentType),
      mSingleDataSet(singleDataSet), mDataSetsTrackRuns(dataSetsTrackRuns), mRunTrackingMode(runTrackingMode)
{
    SetGenericMeasurementType(genericType);
    SetDataGroup(dataGroup);
    SetToBeSaved(toBeSaved);
}

bool ZConfigurableMeasurementCommon::RefusesAnotherDataSet() const
{
    // Counts every set the AllSets filter returns, so a single-set measurement accepts a set only
    // while that count is 0.
    return mSingleDataSet && GetNumberOfDataSets(ZData::DataSetFilter::AllSets) > 0;
}

void ZConfigurableMeasurementCommon::_CreateDataSet(const ExperimentUID& id, const QString& name,
                                                    unsigned int number)
{
    if (RefusesAnotherDataSet())
        return;
    // A column read from a document has no storage kind; its new sets hold numbers.
    ZData::BufferStorageType::Enum values = mBufferStorageType;
    if (values != ZData::BufferStorageType::Numbers && values != ZData::BufferStorageType::Text)
        values = ZData::BufferStorageType::Numbers;
    // The independent column gets a number buffer whatever the kind of the values; only the
    // dependent column can hold text.
    AddBufferedDataSet(id, number, GetDataGroup(), mIndependentType,
                       NewBufferStorage(ZData::BufferStorageType::Numbers), values, name);
}

void ZConfigurableMeasurementCommon::CreateDataSet(ExperimentUID& id)
{
    if (id == ZData::NullSetID)
        id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    _CreateDataSet(id, QString(), 0);
}

void ZConfigurableMeasurementCommon::CreateDataSet(ExperimentUID& id, const QString& name,
                                                   unsigned int number)
{
    // Checked before an id is drawn, so a refused call leaves id as it was and uses up no unique
    // id.
    if (RefusesAnotherDataSet())
        return;
    if (id == ZData::NullSetID)
        id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    // With number 3, "Trial %1" becomes "Trial 3". A name without the placeholder is used as it
    // is, since QString::arg would warn about the missing marker.
    _CreateDataSet(id, name.contains("%1") ? name.arg(number) : name, number);
}

void ZConfigurableMeasurementCommon::CreateDataSet(ExperimentUID& id, unsigned int run)
{
    // Cleared first, so the caller gets the null id back when one of the checks below ends the
    // call.
    id = ZData::NullSetID;
    // Only a measurement in the Run group that does not already track runs gets its run sets this
    // way.
    if (GetDataGroup() != ZData::DataParameter::DataGroup::Run || mDataSetsTrackRuns)
        return;
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    if (parameters == nullptr || !parameters->RunParameterSetExists(run))
        return;
    // The id comes from the run's parameter set instead of a fresh draw, which ties the set to
    // that run.
    id = parameters->GetUniqueRunGroupID(run);
    _CreateDataSet(id, QString(), run);
    // The id may already be the one selected for replay. Replay can start only now, after the set
    // has been created.
    if (id == GetReplayDataSetID())
        StartDataReplay(id, GetReplayControl());
}

ZData::IDataEdit* ZConfigurableMeasurementCommon::GetDataEdit(const ExperimentUID& id) const
{
    ZDataSet* set = GetDataSet(id);
    // Hands out the set itself through its edit interface, not a copy; an unknown id gives null.
    return set != nullptr ? static_cast<ZData::IDataEdit*>(set) : nullptr;
}

void ZConfigurableMeasurementCommon::Open(QDomElement& element)
{
    ZDataMeasurement::Open(element);
    // Comes after the base has read its part, so whatever was read there, a loaded measurement is
    // saved again.
    SetToBeSaved(true);
}
