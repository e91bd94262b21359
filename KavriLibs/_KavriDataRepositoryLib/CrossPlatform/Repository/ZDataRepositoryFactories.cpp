/*
 * Builds new data sources and keeps the list of registered system constants. The Add methods
 * construct a source, finish its setup and pass it to a shared add helper, whose token they
 * return; the Create methods only name the new object and return a pointer to it, with no add step
 * of their own. IDs come from the shared ID manager unless the caller supplies one. Registering a
 * system constant only records its description, and AddRegisteredSystemConstants later turns the
 * missing ones into sources. During a replay, video analysis and calculation measurements also
 * join the current run set.
 */
#include "ZCalculationMeasurement.h"
#include "ZClockTimerMeasurement.h"
#include "ZConfigurableMeasurement.h"
#include "ZDataIdentifiers.h"
#include "ZDataRepository.h"
#include "ZDataTimer.h"
#include "ZExperimentUIDManager.h"
#include "ZExperimentalConstant.h"
#include "ZImmediateCalculation.h"
#include "ZModelRangeMeasurement.h"
#include "ZSensorMeasurement.h"
#include "ZSnapshotMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"
#include "ZVideoAnalysisMeasurement.h"
#include "ZVideoDataSource.h"

#include <QSet>

namespace
{
// Process-wide on purpose: clock timers keep counting across documents.
unsigned int sClockTimerCounter = 0;

ExperimentUID NewID()
{
    return ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
}

// A virtual sensor measurement mirrors the base it was made from.
const auto VirtualSensorRelationship = ZDataRelationshipType::VirtualSensor;
const auto VirtualSensorRelatedType = ZRelatedDataSourceType::VirtualSensorMeasurement;
} // namespace

// Records a constant with a predefined unit. No data source is made here and duplicates are not
// checked, so registering the same type twice leaves two entries in the list.
void ZDataRepository::RegisterSystemConstant(ZData::ConfiguredSystemConstantType::Enum type,
                                             const QString& name, const QString& symbol,
                                             const ZDataValue& value,
                                             ZData::GenericMeasurementType::Enum genericType,
                                             ZData::UnitType::Enum unit)
{
    RegisteredSystemConstant registration;
    registration.constantType = type;
    registration.name = name;
    registration.symbol = symbol;
    registration.value = value;
    registration.unit = unit;
    registration.genericType = genericType;
    mRegisteredSystemConstants.append(registration);
}

// The same for a constant whose unit is free text. The unit and generic type are set to their
// custom values, and the text itself travels in customUnit.
void ZDataRepository::RegisterSystemConstant(ZData::ConfiguredSystemConstantType::Enum type,
                                             const QString& name, const QString& symbol,
                                             const ZDataValue& value, const QString& customUnit)
{
    RegisteredSystemConstant registration;
    registration.constantType = type;
    registration.name = name;
    registration.symbol = symbol;
    registration.value = value;
    registration.unit = ZData::UnitType::CustomUnit;
    registration.genericType = ZData::GenericMeasurementType::Custom;
    registration.customUnit = customUnit;
    mRegisteredSystemConstants.append(registration);
}

// The new object goes straight to the add helper, and nothing here keeps or deletes it afterwards.
ZDataToken ZDataRepository::AddExperimentalConstant(const QString& name, const ZDataValue& value,
                                                    bool userDefined)
{
    auto* constant = new ZExperimentalConstant(this, NewID(), userDefined);
    return AddNewSingleValueDataSource(name, constant, value);
}

ZDataToken ZDataRepository::AddExperimentalConstant(const QString& name, const ZDataValue& value,
                                                    bool userDefined, const QString& unit)
{
    auto* constant = new ZExperimentalConstant(this, NewID(), userDefined);
    // The guarded setter refuses constants, which would drop the caller's unit.
    constant->_SetCustomUnit(unit, true, false);
    return AddNewSingleValueDataSource(name, constant, value);
}

ZDataToken ZDataRepository::AddUserEnteredData(const QString& name, ZData::DataType::Enum type,
                                               bool tracksRuns)
{
    // The null ID makes the overload below draw a fresh one.
    return AddUserEnteredData(name, type, tracksRuns, ZData::NullDataSourceID);
}

ZDataToken ZDataRepository::AddUserEnteredData(const QString& name, ZData::DataType::Enum type,
                                               bool tracksRuns, const ExperimentUID& id)
{
    // A non-null ID is used exactly as given, which lets a caller choose the identity of the new
    // source; only a null one is replaced.
    const ExperimentUID sourceID = id.IsNull() ? NewID() : id;
    return AddNewDataMeasurement(
        name, std::make_unique<ZUserEnteredDataMeasurement>(
                  this, sourceID, type, ZData::IndependentVariableType::RowIndex, tracksRuns));
}

// Differs from the plain version in that the caller chooses the storage type and the independent
// variable, where the plain one fixes the latter to the row index. The ID is always new.
ZDataToken ZDataRepository::AddBufferedUserEnteredData(const QString& name,
                                                       ZData::BufferStorageType::Enum storage,
                                                       ZData::IndependentVariableType::Enum independentType,
                                                       bool tracksRuns)
{
    return AddNewDataMeasurement(name, std::make_unique<ZUserEnteredDataMeasurement>(
                                           this, NewID(), storage, independentType, tracksRuns, true));
}

ZDataToken ZDataRepository::AddUserClockTimer(bool tracksRuns, bool useFixedLengthDataSets)
{
    auto timer = std::make_unique<ZClockTimerMeasurement>(this, NewID(), tracksRuns, useFixedLengthDataSets);
    // Counted up before the name is built, so the first timer of the process gets 1. If one
    // document uses 1 and 2, the first timer added in the next document gets 3.
    ++sClockTimerCounter;
    return AddNewDataMeasurement(mUserClockTimeDefaultName.arg(sClockTimerCounter), std::move(timer));
}

ZDataToken ZDataRepository::AddVideoAnalysisMeasurement(ZData::GenericMeasurementType::Enum genericType,
                                                        const QString& name, const QString& qualifier,
                                                        ZData::IndependentVariableType::Enum independentType,
                                                        Vorlan::IVideoSensor* videoSensor,
                                                        ZData::IAnalysisObjectInfo* analysisInfo)
{
    auto measurement =
        std::make_unique<ZVideoAnalysisMeasurement>(this, NewID(), genericType, independentType);
    // The sensor, analysis object and qualifier are all set before the measurement is added, so
    // the add helper receives it fully configured.
    measurement->SetVideoSensor(videoSensor);
    measurement->SetAnalysisObjectInfo(analysisInfo);
    measurement->SetDataSourceNameQualifier(qualifier);
    // A measurement made during a replay has to be started on the current run set here, again
    // before it is added.
    if (mCollectionKind == Replay)
        measurement->StartDataReplay(mRunSetID, GetDataReplayControl());
    return AddNewDataMeasurement(name, std::move(measurement));
}

// The source is given by ID and is not looked up here, so an ID that matches nothing is passed on
// unchanged.
ZDataToken ZDataRepository::AddSnapshotMeasurement(ZData::GenericMeasurementType::Enum genericType,
                                                   const QString& name, ExperimentUID source,
                                                   ZData::MeasurementSnapshotType::Enum type)
{
    return AddNewDataMeasurement(
        name, std::make_unique<ZSnapshotMeasurement>(this, NewID(), genericType, source, type));
}

ZDataToken ZDataRepository::AddConfigurableMeasurement(
    const QString& name, ZData::GenericMeasurementType::Enum genericType,
    ZData::DataParameter::DataGroup::Enum group, ZData::BufferStorageType::Enum storage,
    ZData::DataType::Enum dataType, ZData::IndependentVariableType::Enum independentType,
    ZData::IndependentVariableType::Enum naturalIndependentType, bool singleDataSet, bool dataSetsTrackRuns,
    ZData::RunTrackingMode::Enum trackingMode, bool toBeSaved)
{
    // Everything but the ID comes from the caller. The two independent variable types share one
    // enum and the two run flags are both bool, so swapping either pair would still compile; keep
    // the order in step with the constructor.
    return AddNewDataMeasurement(name, std::make_unique<ZConfigurableMeasurement>(
                                           this, NewID(), genericType, group, storage, dataType,
                                           independentType, naturalIndependentType, singleDataSet,
                                           dataSetsTrackRuns, trackingMode, toBeSaved));
}

// Makes a virtual measurement that reads from the same Vorlan measurement as its base. A null
// base, or one that is not a ZSensorMeasurement, gives an empty token and adds nothing.
ZDataToken ZDataRepository::AddVirtualSensorMeasurement(ZData::ISensorMeasurement* base, const QString& name)
{
    auto* baseMeasurement = dynamic_cast<ZSensorMeasurement*>(base);
    if (baseMeasurement == nullptr)
        return ZDataToken();
    // A virtual measurement always refers to a real one, never to another virtual one. If V1
    // stands for R and V2 is made from V1, V2 stores the ID of R. Opening a document depends on
    // this ID to find the sensor to connect to.
    const ExperimentUID realID = baseMeasurement->IsVirtual() ? baseMeasurement->GetRealSensorMeasurementID()
                                                              : baseMeasurement->GetDataSourceID();
    // Kept in a local because the measurement is moved away below, while the relationship still
    // needs its ID.
    const ExperimentUID id = NewID();
    auto measurement = std::make_unique<ZSensorMeasurement>(this, id, realID);
    measurement->ConnectToMeasurement(baseMeasurement->GetVorlanMeasurement());
    const ZDataToken token = AddNewDataMeasurement(name, std::move(measurement));
    // The relationship is recorded on the base that was passed in, even if that base is itself
    // virtual. In the example above, V1 gets the link to V2 and R does not.
    baseMeasurement->AddDataSourceRelationship(VirtualSensorRelationship, VirtualSensorRelatedType, id);
    return token;
}

// Draws a new ID and leaves the rest to the overload that takes one.
ZData::ICalculationMeasurement* ZDataRepository::CreateCalculationMeasurement(const QString& name)
{
    return CreateCalculationMeasurement(name, NewID());
}

ZData::ICalculationMeasurement* ZDataRepository::CreateCalculationMeasurement(const QString& name,
                                                                              const ExperimentUID& id)
{
    auto* measurement = new ZCalculationMeasurement(this, id, mCalculationPacing);
    // The qualified call runs the ZDataSource version of the setter, bypassing any override in the
    // derived class. The other Create methods name their objects in the same way.
    measurement->ZDataSource::SetLongName(name);
    // As with video analysis, a calculation created during a replay is started on the current run
    // set before the caller receives it.
    if (mCollectionKind == Replay)
        measurement->StartDataReplay(mRunSetID, GetDataReplayControl());
    return measurement;
}

ZData::IImmediateCalculation* ZDataRepository::CreateImmediateCalculation(const QString& name)
{
    return CreateImmediateCalculation(name, NewID());
}

// Unlike the calculation measurement, this one takes no pacing and is not started on a replay.
ZData::IImmediateCalculation* ZDataRepository::CreateImmediateCalculation(const QString& name,
                                                                          const ExperimentUID& id)
{
    auto* calculation = new ZImmediateCalculation(this, id);
    calculation->ZDataSource::SetLongName(name);
    return calculation;
}

ZData::IModelRangeMeasurement* ZDataRepository::CreateModelRange(const QString& name, double begin,
                                                                 double end, int steps)
{
    auto* range = new ZModelRangeMeasurement(this, NewID());
    range->ZDataSource::SetLongName(name);
    // A step count of zero or less leaves the range as the constructor set it, and begin and end
    // are then ignored. With begin 0, end 10 and steps 5, all three are passed on.
    if (steps > 0)
        range->SetModelRange(begin, end, steps);
    return range;
}

ZData::IVideoDataSource* ZDataRepository::CreateVideoDataSource(const QString& name)
{
    auto* source = new ZVideoDataSource(this, NewID());
    source->ZDataSource::SetLongName(name);
    return source;
}

// Adds a constant for each registration whose type is not in the source list yet. Opening a
// document calls this last, so constants from the document take precedence: with types A and B
// registered and A in the document, only B is added.
void ZDataRepository::AddRegisteredSystemConstants()
{
    // Collected once, so two registrations of one missing type both add a constant.
    QSet<int> present;
    for (ZDataSource* source : mDataSources)
    {
        auto* constant = dynamic_cast<ZExperimentalConstant*>(source);
        // Constants defined by the user do not count, so one of them cannot keep a registered
        // constant from being added, even if its type is the same.
        if (constant != nullptr && !constant->IsUserDefinedConstant())
            present.insert(constant->GetConstantType());
    }
    // Walks the list in registration order, so missing constants are added in that order too.
    for (int i = 0; i < mRegisteredSystemConstants.size(); ++i)
    {
        if (!present.contains(mRegisteredSystemConstants[i].constantType))
            AddRegisteredSystemConstant(mRegisteredSystemConstants[i]);
    }
}
