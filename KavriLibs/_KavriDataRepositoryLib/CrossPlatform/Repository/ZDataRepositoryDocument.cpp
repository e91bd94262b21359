/*
 * Saves the repository's data sources to a DOM element and restores them from one. Saving writes
 * the selections, the built-in sources under tags of their own, the remaining sources as
 * DataSource children and finally the run parameters; a saved-in-this-pass flag keeps a source
 * from being written twice. Opening goes in a different order: run parameters, built-in sources,
 * DataSource children, then selections. Sensor and video sources that already exist are updated in
 * place, while other kinds are built afresh, filled from their element and registered. Child order
 * matters, because a virtual sensor needs its real sensor to be present already.
 */
#include "DomUtils.h"
#include "ZCalculationMeasurement.h"
#include "ZClockTimerMeasurement.h"
#include "ZConfigurableMeasurement.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataTimer.h"
#include "ZExperimentalConstant.h"
#include "ZImmediateCalculation.h"
#include "ZModelRangeMeasurement.h"
#include "ZSelectionManager.h"
#include "ZSensorMeasurement.h"
#include "ZSnapshotMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"
#include "ZVideoAnalysisMeasurement.h"
#include "ZVideoDataSource.h"
#include "ZWavelengthMeasurement.h"
#include <QDebug>
#include <QDomDocument>

namespace
{
const QString SelectionManagerTag = QStringLiteral("SelectionManager");
const QString MasterTimeTag = QStringLiteral("MasterTimeMeasurement");
const QString MasterDateTimeTag = QStringLiteral("MasterDateTimeMeasurement");
const QString DataTimerTag = QStringLiteral("DataTimerMeasurement");
const QString DataSourceTag = QStringLiteral("DataSource");
const QString RunParametersTag = QStringLiteral("RunParameters");
const QString SourceTypeAttribute = QStringLiteral("DataMeasSourceType");
const QString VirtualAttribute = QStringLiteral("MeasurementIsVirtual");
const QString IDAttribute = QStringLiteral("EUID");
const QString LongNameAttribute = QStringLiteral("LongName");

// Gives false for any source that is not a sensor measurement, so the caller can write the
// attribute for every kind of source without checking first.
bool IsVirtualSensorMeasurement(ZDataSource* source)
{
    if (source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
        return false;
    auto* measurement = dynamic_cast<ZSensorMeasurement*>(source);
    return measurement != nullptr && measurement->IsVirtual();
}

// Writes a built-in source under its own tag and flags it, so that SaveDataSources passes over it
// if it is also in the source list. A null source leaves no element behind.
void SaveChild(QDomElement& parent, const QString& tag, ZDataSource* source)
{
    if (source == nullptr)
        return;
    QDomElement child = parent.ownerDocument().createElement(tag);
    source->Save(child);
    source->SetSavedInThisPass(true);
    parent.appendChild(child);
}

// The first child of that name, or an empty element of that name when there is none.
QDomElement ChildOrEmpty(QDomElement& parent, const QString& tag)
{
    QDomElement child = parent.firstChildElement(tag);
    return child.isNull() ? parent.ownerDocument().createElement(tag) : child;
}

// A source of the kinds that opening makes afresh; null for the kinds it updates or ignores.
std::unique_ptr<ZDataSource> NewSourceOfType(ZData::IDataStore* store, int type,
                                             const ZCalculationPacing& pacing)
{
    // Sensor measurements and video data sources are handled by the caller before it gets here.
    // Any other type number falls to the default and yields null, which makes the caller skip that
    // element.
    switch (type)
    {
    case ZData::DataSourceType::ExperimentalConstant:
        return std::make_unique<ZExperimentalConstant>(store);
    case ZData::DataSourceType::ImmediateCalculation:
        return std::make_unique<ZImmediateCalculation>(store, ExperimentUID());
    case ZData::DataSourceType::UserEnteredMeasurement:
        return std::make_unique<ZUserEnteredDataMeasurement>(store);
    case ZData::DataSourceType::ClockTimer:
        return std::make_unique<ZClockTimerMeasurement>(store);
    case ZData::DataSourceType::ModelRange:
        return std::make_unique<ZModelRangeMeasurement>(store, ExperimentUID());
    case ZData::DataSourceType::Calculation:
        return std::make_unique<ZCalculationMeasurement>(store, ExperimentUID(), pacing);
    case ZData::DataSourceType::VideoAnalysis:
        return std::make_unique<ZVideoAnalysisMeasurement>(store);
    case ZData::DataSourceType::Snapshot:
        return std::make_unique<ZSnapshotMeasurement>(store);
    case ZData::DataSourceType::Configurable:
        return std::make_unique<ZConfigurableMeasurement>(store);
    default:
        return nullptr;
    }
}
} // namespace

void ZDataRepository::Save(QDomElement& element)
{
    QDomDocument document = element.ownerDocument();
    QDomElement selections = document.createElement(SelectionManagerTag);
    // Without a manager the element is still appended, only empty. The run parameters below follow
    // the same pattern.
    if (ZSelectionManager::Instance() != nullptr)
        ZSelectionManager::Instance()->Save(selections);
    element.appendChild(selections);

    // The built-in sources must be written before SaveDataSources runs, because the flag set here
    // is what keeps them from appearing a second time as plain DataSource children.
    SaveChild(element, MasterTimeTag, mMasterTime);
    SaveChild(element, MasterDateTimeTag, mMasterDateTime);
    SaveChild(element, DataTimerTag, mDataTimer);

    SaveDataSources(element);
    // Clears the flags once everything is written. A flag left set would make the next save skip
    // that source and lose it from the document.
    for (ZDataSource* source : mDataSources)
        if (!source->IsDeleted())
            source->SetSavedInThisPass(false);

    QDomElement parameters = document.createElement(RunParametersTag);
    if (ZDataParameterManager::Instance() != nullptr)
        ZDataParameterManager::Instance()->Save(parameters);
    element.appendChild(parameters);
}

void ZDataRepository::SaveDataSources(QDomElement& element)
{
    for (ZDataSource* source : mDataSources)
    {
        // Deleted sources can still be in the list, so they are filtered here, together with those
        // that ask not to be saved and those already written in this pass.
        if (source->IsDeleted() || !source->IsToBeSaved() || source->IsSavedInThisPass())
            continue;
        // The calculator's working columns are made again from their expressions whenever a document
        // opens; kept, each open would add another set of them to the document.
        if (source->IsInternal())
            continue;
        QDomElement child = element.ownerDocument().createElement(DataSourceTag);
        DomUtils::SetAttribute(child, SourceTypeAttribute, static_cast<int>(source->GetDataSourceType()));
        // Opening relies on this flag: a sensor element with no matching source is rebuilt if it
        // is virtual and skipped if it is not.
        DomUtils::WriteBool(child, VirtualAttribute, IsVirtualSensorMeasurement(source));
        source->Save(child);
        source->SetSavedInThisPass(true);
        element.appendChild(child);
    }
}

void ZDataRepository::Open(QDomElement& element)
{
    // The registered constants go out before the document brings in its own. The matching call at
    // the end of this method then adds only the types that the document did not supply.
    RemoveRegisteredSystemConstants();
    if (ZDataParameterManager::Instance() != nullptr)
    {
        QDomElement parameters = ChildOrEmpty(element, RunParametersTag);
        ZDataParameterManager::Instance()->Open(parameters);
    }
    OpenBuiltInSource(element, MasterTimeTag, mMasterTime);
    OpenBuiltInSource(element, MasterDateTimeTag, mMasterDateTime);
    OpenBuiltInSource(element, DataTimerTag, mDataTimer);

    // The batches bracket OpenDataSources, so every source it adds or updates falls between begin
    // and end on each master that exists. Selections are opened only after the batches are closed,
    // when the sources are in place.
    const QList<ZIndependentMeasurement*> beginOrder{mMasterTime, mMasterDateTime, mMasterWavelength};
    for (ZIndependentMeasurement* master : beginOrder)
        if (master != nullptr)
            master->BeginBatchAddRemove();
    OpenDataSources(element);
    // The batches end in a different order from the one they began in: date-time, time, then
    // wavelength. The indices refer to positions in beginOrder, so a change to that list must be
    // matched here.
    for (ZIndependentMeasurement* master : {beginOrder[1], beginOrder[0], beginOrder[2]})
        if (master != nullptr)
            master->EndBatchAddRemove();

    if (ZSelectionManager::Instance() != nullptr)
    {
        QDomElement selections = ChildOrEmpty(element, SelectionManagerTag);
        ZSelectionManager::Instance()->Open(selections);
    }
    AddRegisteredSystemConstants();
}

// Updates a built-in source in place and decides which ID it ends up with. With no element or no
// source, nothing changes.
void ZDataRepository::OpenBuiltInSource(QDomElement& parent, const QString& tag, ZDataSource* source)
{
    QDomElement child = parent.firstChildElement(tag);
    if (child.isNull() || source == nullptr)
        return;
    const ExperimentUID ownID = source->GetDataSourceID();
    const ExperimentUID documentID = ExperimentUID::FromString(child.attribute(IDAttribute));
    bool taken = false;
    // The source itself is left out of the comparison, so a document that carries its present ID
    // counts as free. For example, a source with ID A and a document with ID B: if another live
    // source holds B, the built-in one stays at A; otherwise the element is opened as it stands.
    for (ZDataSource* other : mDataSources)
        taken = taken || (other != source && !other->IsDeleted() && other->GetDataSourceID() == documentID);
    if (documentID.IsNull() || taken)
    {
        // Sharing an ID would make lookups, and the removal by ID at the next reset, reach the wrong source.
        qDebug().noquote() << QStringLiteral(
                                  "ZDataRepository::Open: the document's %1 has a null or taken ID; "
                                  "it keeps %2")
                                  .arg(tag, ownID.ToString());
        // Works on a deep copy, so the replaced ID reaches the source's Open but the caller's
        // document keeps the original attribute.
        QDomElement ownCopy = child.cloneNode(true).toElement();
        DomUtils::SetAttribute(ownCopy, IDAttribute, ownID.ToString());
        source->Open(ownCopy);
        return;
    }
    source->Open(child);
}

// Takes ownership of a source and registers it. If the repository refuses it, the unique_ptr
// destroys it on return, so a caller must not use a raw pointer to it after a false result.
bool ZDataRepository::AddOpenedDataSource(std::unique_ptr<ZDataSource> source)
{
    // Two live sources with one ID would make every lookup by ID ambiguous.
    if (!_AddDataSource(source.get()))
    {
        qDebug().noquote() << QStringLiteral("ZDataRepository::OpenDataSources: a data source with ID %1 "
                                             "exists already; the document's %2 is skipped")
                                  .arg(source->GetDataSourceID().ToString(), source->GetLongName());
        return false;
    }
    // The repository has accepted the raw pointer, so ownership is given up here; otherwise the
    // source would be destroyed while still registered.
    source.release();
    return true;
}

void ZDataRepository::OpenDataSources(QDomElement& element)
{
    // Passed to the sensor measurements as they are opened and used only after the loop, since
    // typed-in sources may come before sensors in the document.
    QVector<unsigned int> runs;
    QList<ZUserEnteredDataMeasurement*> openedTypedIn;
    for (QDomElement child = element.firstChildElement(DataSourceTag); !child.isNull();
         child = child.nextSiblingElement(DataSourceTag))
    {
        bool ok = false;
        const int type = child.attribute(SourceTypeAttribute).toInt(&ok);
        // A missing or non-numeric type attribute fails the conversion, and that element is passed
        // over while the rest still open.
        if (!ok)
            continue;
        const ExperimentUID id = ExperimentUID::FromString(child.attribute(IDAttribute));

        if (type == ZData::DataSourceType::VideoDataSource)
        {
            if (ZDataSource* existing = FindDataSource(id))
                existing->Open(child);
            else
            {
                auto video = std::make_unique<ZVideoDataSource>(this, id);
                video->Open(child);
                AddOpenedDataSource(std::move(video));
            }
            continue;
        }

        if (type == ZData::DataSourceType::SensorMeasurement)
        {
            if (ZDataSource* existing = FindDataSource(id))
            {
                existing->Open(child);
                // The source was found by ID alone, so its class is checked before its run numbers
                // are requested.
                if (auto* measurement = dynamic_cast<ZDataMeasurement*>(existing))
                    measurement->GetDataSetRunNumberList(runs, ZData::DataSetFilter::NotAutoSet);
                continue;
            }
            bool isVirtual = false;
            DomUtils::ReadBool(child, VirtualAttribute, isVirtual);
            if (!isVirtual)
            {
                qDebug().noquote() << "Unable to find opened Repository sensor measurement " +
                                          child.attribute(LongNameAttribute) + " in the VORLAN!";
                continue;
            }
            auto measurement = std::make_unique<ZSensorMeasurement>(this);
            measurement->Open(child);
            measurement->GetDataSetRunNumberList(runs, ZData::DataSetFilter::NotAutoSet);
            // The real sensor must already be in the repository, either from before the open or
            // from an earlier element. If it is not found, or is not a sensor measurement, the new
            // virtual one is dropped when the loop moves on.
            ZDataSource* real = FindDataSource(measurement->GetRealSensorMeasurementID());
            auto* realMeasurement = real != nullptr && real->GetDataSourceType() == type
                                        ? dynamic_cast<ZSensorMeasurement*>(real)
                                        : nullptr;
            if (realMeasurement == nullptr)
            {
                qDebug().noquote()
                    << "Unable to find real measurement in Repository sensor measurements list: " +
                           measurement->GetLongName();
                continue;
            }
            // The virtual measurement shares the real one's Vorlan measurement, and is connected
            // before it is registered.
            measurement->ConnectToMeasurement(realMeasurement->GetVorlanMeasurement());
            AddOpenedDataSource(std::move(measurement));
            continue;
        }

        std::unique_ptr<ZDataSource> source = NewSourceOfType(this, type, mCalculationPacing);
        if (!source)
            continue;
        source->Open(child);
        // A constant that is still unnamed after opening, and that reports no names read from the
        // file, gets its names reset from the registered constants. This happens before
        // registration.
        if (type == ZData::DataSourceType::ExperimentalConstant && source->GetLongName().isEmpty() &&
            !source->ReadSourceNamesFromFile())
            ResetRegisteredSystemConstantNames(static_cast<ZExperimentalConstant*>(source.get()));
        // The raw pointer is taken before ownership moves away. It is used only if registration
        // succeeds, since a refused source no longer exists.
        auto* typedIn = type == ZData::DataSourceType::UserEnteredMeasurement
                            ? static_cast<ZUserEnteredDataMeasurement*>(source.get())
                            : nullptr;
        if (!AddOpenedDataSource(std::move(source)) || typedIn == nullptr)
            continue;
        typedIn->CheckRunParameters();
        openedTypedIn.append(typedIn);
    }
    // Runs after the loop so that each typed-in source is resolved against the final run list,
    // whatever the order of the elements.
    for (ZUserEnteredDataMeasurement* typedIn : openedTypedIn)
        typedIn->ResolvePrecreatedDataSets(runs);
}
