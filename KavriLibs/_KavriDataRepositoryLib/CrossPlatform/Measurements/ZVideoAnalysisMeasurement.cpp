/*
 * Implements a measurement whose buffered sets belong to runs and take their IDs from the run
 * parameters. Creating, deleting and recovering a set keep data replay in step, so a set that
 * matches the replayed run starts or stops replaying with it. An object name is worked into the
 * qualified names, and a change to it is announced. Save and Open carry the types, the object name
 * and the linked video sensor through a DOM element.
 */
#include "ZVideoAnalysisMeasurement.h"
#include "DomUtils.h"
#include "IDataStore.h"
#include "IVideoSensor.h"
#include "IVorlan.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZDataStorageFactory.h"
#include <QDomElement>

// Leaves the independent type and the storage type to be filled in by Open.
ZVideoAnalysisMeasurement::ZVideoAnalysisMeasurement(ZData::IDataStore* store)
    : Family(store, ZData::NullDataSourceID)
{
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
}

ZVideoAnalysisMeasurement::ZVideoAnalysisMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                                     ZData::GenericMeasurementType::Enum genericType,
                                                     ZData::IndependentVariableType::Enum independentType)
    : Family(store, id), mIndependentType(independentType), mStorageType(ZData::BufferStorageType::Numbers)
{
    SetGenericMeasurementType(genericType);
    SetDataGroup(ZData::DataParameter::DataGroup::Run);
}

ZVideoAnalysisMeasurement::~ZVideoAnalysisMeasurement()
{
    // The list is cleared before the event goes out, so listeners find the sets already gone. They
    // receive a pointer to an object under destruction and must not keep it.
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZVideoAnalysisMeasurement::CreateDataSet(ExperimentUID& id, unsigned int run, double interval)
{
    // Set first so that the early return below leaves the caller with the null ID rather than an
    // old one. A run without a parameter set gets no data set.
    id = ZData::NullSetID;
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    if (parameters == nullptr || !parameters->RunParameterSetExists(run))
        return;
    // The set takes the run's group ID, which is why it can be compared with the replay ID below.
    id = parameters->GetUniqueRunGroupID(run);
    // An interval of 0.5 selects interval storage, while exactly 0.0 selects a number buffer for
    // the independent values. The test is exact, so even a tiny interval counts as regular.
    IDataStorage* independent = interval != 0.0 ? ZDataStorageFactory::CreateIntervalDataStorage(interval)
                                                : NewBufferStorage(ZData::BufferStorageType::Numbers);
    AddBufferedDataSet(id, run, ZData::DataParameter::DataGroup::Run, mIndependentType, independent,
                       mStorageType, QString());
    // Runs after the set has been added, since replay needs it in place. This covers a set created
    // for the run that is already being replayed.
    if (id == GetReplayDataSetID())
        StartDataReplay(id, GetReplayControl());
}

void ZVideoAnalysisMeasurement::DeleteDataSet(const ExperimentUID& id, bool keep)
{
    // Replay is stopped before the set leaves the list, so it does not go on with a removed set.
    // Replay of another set carries on.
    if (IsReplaying() && GetReplayDataSetID() == id)
        StopDataReplay();
    DeleteDataSetFromList(id, keep);
}

void ZVideoAnalysisMeasurement::RecoverDataSet(const ExperimentUID& id)
{
    // Recovery comes first so that the set is back before replay starts on it. The store decides
    // whether this run is being replayed and supplies the control.
    RecoverDeletedDataSet(id);
    ZData::IDataStore* store = GetDataStore();
    if (store != nullptr && store->IsReplayingRun(id))
        StartDataReplay(id, store->GetDataReplayControl());
}

void ZVideoAnalysisMeasurement::SetDataSourceNameQualifier(const QString& objectName)
{
    // An unchanged name raises no event. Otherwise the name is stored before the event, so
    // handlers that ask for a qualified name get the new one.
    if (objectName == mObjectName)
        return;
    mObjectName = objectName;
    RaiseQualifierNameChangedEvent();
}

ZData::IFullReplayDataReadAccess*
ZVideoAnalysisMeasurement::GetFullReplayDataReadAccess(const ExperimentUID& id) const
{
    ZDataSet* set = GetDataSet(id);
    // Hands out the set itself through one of its interfaces, not a copy; an unknown ID gives
    // null.
    return set != nullptr ? static_cast<ZData::IFullReplayDataReadAccess*>(set) : nullptr;
}

ZData::IDataEdit* ZVideoAnalysisMeasurement::GetDataEdit(const ExperimentUID& setID) const
{
    ZDataSet* set = GetDataSet(setID);
    return set != nullptr ? static_cast<ZData::IDataEdit*>(set) : nullptr;
}

bool ZVideoAnalysisMeasurement::IsStartValueOnInterval(const ExperimentUID& setID) const
{
    ZDataSet* set = GetDataSet(setID);
    // False means either irregular spacing or no such set, so callers cannot tell the two apart.
    return set != nullptr && set->IndependentDataHasRegularInterval();
}

QString ZVideoAnalysisMeasurement::GetQualifiedName(ZData::NamingConventionID::Enum convention,
                                                    ZData::NamingQualifierMask::Enum mask) const
{
    // Only the step that joins a name with mObjectName is supplied here; convention and mask are
    // passed on for the base name.
    return QualifiedNameWith(convention, mask,
                             [this](const QString& name)
                             { return QStringHelper::BuildVideoAnalysisObjectName(name, mObjectName); });
}

QString ZVideoAnalysisMeasurement::GetQualifiedLongName() const
{
    return QStringHelper::BuildVideoAnalysisObjectName(GetLongName(), mObjectName);
}

QString ZVideoAnalysisMeasurement::GetQualifiedShortName() const
{
    return QStringHelper::BuildVideoAnalysisObjectName(GetShortName(), mObjectName);
}

QString ZVideoAnalysisMeasurement::GetQualifiedSymbolName() const
{
    return QStringHelper::BuildVideoAnalysisObjectName(GetSymbolName(), mObjectName);
}

void ZVideoAnalysisMeasurement::Save(QDomElement& e)
{
    ZDataMeasurement::Save(e);
    // Both enums are stored as plain numbers, so renumbering their values would change the meaning
    // of saved documents.
    DomUtils::SetAttribute(e, "UserBuffStorageType", static_cast<unsigned int>(mStorageType));
    DomUtils::SetAttribute(e, "MeasurementIndVarType", static_cast<int>(mIndependentType));
    DomUtils::SetAttribute(e, "VideoAnalysisObjectName", mObjectName);
    // Written only when a sensor is linked; Open takes a missing attribute to mean there is none
    // to look up.
    if (mVideoSensor != nullptr)
        DomUtils::SetAttribute(e, "VideoAnalysisSensorEUID", mVideoSensor->GetEUID().ToString());
}

void ZVideoAnalysisMeasurement::Open(QDomElement& e)
{
    ZDataMeasurement::Open(e);
    // Qt's toUInt and toInt return 0 for a missing or non-numeric attribute, so the enum with
    // value 0 is then used.
    mStorageType = static_cast<ZData::BufferStorageType::Enum>(e.attribute("UserBuffStorageType").toUInt());
    mIndependentType =
        static_cast<ZData::IndependentVariableType::Enum>(e.attribute("MeasurementIndVarType").toInt());
    mObjectName = e.attribute("VideoAnalysisObjectName");
    if (!e.hasAttribute("VideoAnalysisSensorEUID"))
        return;
    const ExperimentUID sensorID(e.attribute("VideoAnalysisSensorEUID"));
    // Cleared before the search, so the link stays null if no connected sensor has the saved ID or
    // there is no hardware object. The first match ends the search.
    mVideoSensor = nullptr;
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        for (Vorlan::IVideoSensor* sensor : hardware->GetAllVideoSensors())
            if (sensor != nullptr && sensor->GetEUID() == sensorID)
            {
                mVideoSensor = sensor;
                break;
            }
}
