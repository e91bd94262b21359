/*
 * Holds the snapshots taken of one base source as data sets and keeps the column's names in step
 * with that source. The base is stored only as an ID and looked up in the data store whenever it
 * is needed, so no pointer to it is kept. Subscribing copies the base's qualifier and its two show
 * flags, the event handlers refresh those copies, and the qualified-name getters read them. A
 * column is either built complete by the long constructor or built empty and filled by Open, and
 * both ways end in the same subscription step.
 */
#include "ZSnapshotMeasurement.h"
#include "DomUtils.h"
#include "IDataStore.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataSet.h"
#include "ZDataStorageFactory.h"
#include "ZExperimentUIDManager.h"
#include <QDomElement>

ZData::DataParameter::DataGroup::Enum
ZSnapshotMeasurement::GroupOfSnapshotType(ZData::MeasurementSnapshotType::Enum type)
{
    switch (type)
    {
    case ZData::MeasurementSnapshotType::Histogram:
        return ZData::DataParameter::DataGroup::HistogramSnapshot;
    case ZData::MeasurementSnapshotType::FFT:
        return ZData::DataParameter::DataGroup::FFTSnapshot;
    // Kinds without a group of their own end up in NoGroup, so a new snapshot kind needs a case
    // here before its sets can be told apart by group.
    default:
        return ZData::DataParameter::DataGroup::NoGroup;
    }
}

// Leaves both source IDs null and subscribes to nothing; Open supplies the base ID and then
// subscribes.
ZSnapshotMeasurement::ZSnapshotMeasurement(ZData::IDataStore* store)
    : Family(store, ZData::NullDataSourceID), mNaturalIndependentSourceID(ZData::NullDataSourceID),
      mBaseSourceID(ZData::NullDataSourceID)
{
}

// The natural independent type is not set here and stays Undefined until one of its setters or
// Open changes it.
ZSnapshotMeasurement::ZSnapshotMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                           ZData::GenericMeasurementType::Enum genericType,
                                           ExperimentUID baseSourceID,
                                           ZData::MeasurementSnapshotType::Enum snapshotType)
    : Family(store, id), mIndependentType(ZData::IndependentVariableType::RowIndex),
      mStorageType(ZData::BufferStorageType::Numbers), mNaturalIndependentSourceID(ZData::NullDataSourceID),
      mBaseSourceID(baseSourceID), mSnapshotType(snapshotType),
      mSnapshotDataGroup(GroupOfSnapshotType(snapshotType))
{
    SetGenericMeasurementType(genericType);
    // The base must already be in the store at this point. If the lookup fails, no handler is
    // attached and the qualifier stays empty with both flags false.
    AddBaseSourceEventHandlers();
}

ZSnapshotMeasurement::~ZSnapshotMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        // Listeners are told while this object's own members still exist, since they may call back
        // into it.
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
    // Finds the base again through the store, so the store must outlive this column. A base that
    // has already left the store is simply not found and nothing is removed.
    RemoveBaseSourceEventHandlers();
}

void ZSnapshotMeasurement::CreateDataSet(const QString& name, ExperimentUID& id, unsigned int number)
{
    // The ID works both ways: a null ID is replaced by a fresh unique one that the caller gets
    // back, while a given ID is used unchanged.
    if (id == ZData::NullSetID)
        id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    AddBufferedDataSet(id, number, GetDataGroup(), mIndependentType,
                       ZDataStorageFactory::CreateIndexDataStorage(), mStorageType, name);
}

void ZSnapshotMeasurement::SetNaturalIndependentDataType(ZData::IndependentVariableType::Enum type)
{
    mNaturalIndependentType = type;
    // Keeps the rule that a source ID is held only together with OtherDataSource; a switch to
    // RowIndex, for example, clears the old ID.
    if (type != ZData::IndependentVariableType::OtherDataSource)
        mNaturalIndependentSourceID = ZData::NullDataSourceID;
}

void ZSnapshotMeasurement::SetNaturalIndependentDataSourceID(const ExperimentUID& id)
{
    // Giving a source ID implies the type, so the two fields cannot disagree after this call.
    mNaturalIndependentType = ZData::IndependentVariableType::OtherDataSource;
    mNaturalIndependentSourceID = id;
}

ZData::IndependentVariableType::Enum
ZSnapshotMeasurement::GetNaturalIndependentVariableType(ExperimentUID& sourceID) const
{
    sourceID = mNaturalIndependentSourceID;
    return mNaturalIndependentType;
}

ZData::IDataEdit* ZSnapshotMeasurement::GetDataEdit(const ExperimentUID& setID) const
{
    ZDataSet* set = GetDataSet(setID);
    return set != nullptr ? static_cast<ZData::IDataEdit*>(set) : nullptr;
}

// --- Names that follow the base ---

ZDataSource* ZSnapshotMeasurement::FindBaseSource(ZData::IDataSource** found) const
{
    *found = nullptr;
    // Gives two answers: the interface pointer through the parameter, and the same object as a
    // ZDataSource through the result. The first can be set while the second is null, when the
    // stored source is not a ZDataSource.
    ZData::IDataStore* store = GetDataStore();
    if (mBaseSourceID == ZData::NullDataSourceID || store == nullptr)
        return nullptr;
    *found = store->GetDataSource(mBaseSourceID);
    return *found != nullptr ? dynamic_cast<ZDataSource*>(*found) : nullptr;
}

void ZSnapshotMeasurement::AddBaseSourceEventHandlers()
{
    ZData::IDataSource* base = nullptr;
    ZDataSource* baseSource = FindBaseSource(&base);
    if (base == nullptr)
        return;
    // The delegates need only the interface, so they are attached before the ZDataSource check
    // below.
    base->QualifierNameChanged.AddDelegate(
        MakeDelegate(this, &ZSnapshotMeasurement::OnDataSourceQualifierNameChanged));
    base->NameChanged.AddDelegate(MakeDelegate(this, &ZSnapshotMeasurement::OnDataSourceNameChanged));
    if (baseSource == nullptr)
        return;
    // Takes the starting values, because the handlers report only later changes. No event is
    // raised for them.
    mNameQualifier = baseSource->GetDataSourceNameQualifier();
    mShowNameQualifier = baseSource->GetShowDataSourceNameQualifier();
    mShowSymbolQualifier = baseSource->GetShowSymbolQualifierName();
}

void ZSnapshotMeasurement::RemoveBaseSourceEventHandlers()
{
    // The returned ZDataSource is ignored on purpose, as the interface pointer is enough to detach
    // the same two delegates that were added.
    ZData::IDataSource* base = nullptr;
    FindBaseSource(&base);
    if (base == nullptr)
        return;
    base->QualifierNameChanged.RemoveDelegate(
        MakeDelegate(this, &ZSnapshotMeasurement::OnDataSourceQualifierNameChanged));
    base->NameChanged.RemoveDelegate(MakeDelegate(this, &ZSnapshotMeasurement::OnDataSourceNameChanged));
}

void ZSnapshotMeasurement::OnDataSourceQualifierNameChanged(ZData::IDataSource& base)
{
    const bool show = base.GetShowDataSourceNameQualifier();
    // A change of the show flag is what triggers the update, so an event that leaves the flag as
    // it was is not passed on to this column's listeners.
    if (show == mShowNameQualifier)
        return;
    // Text and flag are both stored before the event goes out, so a listener that asks for the
    // qualified name gets the new one.
    mNameQualifier = base.GetDataSourceNameQualifier();
    mShowNameQualifier = show;
    RaiseQualifierNameChangedEvent();
}

void ZSnapshotMeasurement::OnDataSourceNameChanged(ZData::IDataSource& base,
                                                   ZData::ZNameChangedEventArgs& args)
{
    const int symbolName = ZData::NamingConventionID::SymbolName;
    auto* baseSource = dynamic_cast<ZDataSource*>(&base);
    // Only symbol-name events that flip the base's symbol flag matter here. A change of the long
    // name, or a symbol change with the flag still true, is dropped.
    if (args.GetNameKind() != symbolName || baseSource == nullptr ||
        baseSource->GetShowSymbolQualifierName() == mShowSymbolQualifier)
        return;
    // Must be read before the two fields change, because it is built from them. If the flag goes
    // from false to true, the old name is the bare symbol and the new one includes the qualifier.
    const QString oldName = GetQualifiedSymbolName();
    mShowSymbolQualifier = baseSource->GetShowSymbolQualifierName();
    mNameQualifier = baseSource->GetDataSourceNameQualifier();
    ZData::ZNameChangedEventArgs changed(oldName, GetQualifiedSymbolName(), symbolName);
    RaiseNameChangedEvent(changed);
}

void ZSnapshotMeasurement::SetShowDataSourceNameQualifier(bool show)
{
    // Changes only this column's copy of the flag; the base keeps its own.
    if (show == mShowNameQualifier)
        return;
    mShowNameQualifier = show;
    RaiseQualifierNameChangedEvent();
}

QString ZSnapshotMeasurement::GetQualifiedName(ZData::NamingConventionID::Enum convention,
                                               ZData::NamingQualifierMask::Enum mask) const
{
    const bool symbol = convention == ZData::NamingConventionID::SymbolName;
    // QualifiedNameWith gets the rule for joining a name to the qualifier as a function, and the
    // symbol flag tells BuildDataName which form to build.
    return QualifiedNameWith(convention, mask,
                             [this, symbol](const QString& name)
                             { return QStringHelper::BuildDataName(name, mNameQualifier, symbol); });
}

QString ZSnapshotMeasurement::GetQualifiedLongName() const
{
    return mShowNameQualifier ? QStringHelper::BuildDataName(GetLongName(), mNameQualifier, false)
                              : GetLongName();
}

QString ZSnapshotMeasurement::GetQualifiedShortName() const
{
    return mShowNameQualifier ? QStringHelper::BuildDataName(GetShortName(), mNameQualifier, false)
                              : GetShortName();
}

QString ZSnapshotMeasurement::GetQualifiedSymbolName() const
{
    // Symbols obey their own flag, so the long name can show the qualifier while the symbol does
    // not, or the reverse.
    return mShowSymbolQualifier ? QStringHelper::BuildDataName(GetSymbolName(), mNameQualifier, true)
                                : GetSymbolName();
}

// --- Document ---

void ZSnapshotMeasurement::Save(QDomElement& e)
{
    // The qualifier and its flags are not written here, since Open reads them from the base again.
    // The enums are stored as numbers, so renumbering them would change the meaning of saved
    // documents.
    ZDataMeasurement::Save(e);
    DomUtils::SetAttribute(e, "UserBuffStorageType", static_cast<unsigned int>(mStorageType));
    DomUtils::SetAttribute(e, "MeasurementIndVarType", static_cast<int>(mIndependentType));
    DomUtils::SetAttribute(e, "NaturalIndependentVarType", static_cast<int>(mNaturalIndependentType));
    DomUtils::SetAttribute(e, "NaturalIndependentDataSourceID", mNaturalIndependentSourceID.ToString());
    DomUtils::SetAttribute(e, "BaseSourceID", mBaseSourceID.ToString());
    DomUtils::SetAttribute(e, "MeasurementSnapshotType", static_cast<int>(mSnapshotType));
}

void ZSnapshotMeasurement::Open(QDomElement& e)
{
    ZDataMeasurement::Open(e);
    // A missing attribute reads as an empty string, which toUInt and toInt turn into 0.
    mStorageType = static_cast<ZData::BufferStorageType::Enum>(e.attribute("UserBuffStorageType").toUInt());
    mIndependentType =
        static_cast<ZData::IndependentVariableType::Enum>(e.attribute("MeasurementIndVarType").toInt());
    mNaturalIndependentType =
        static_cast<ZData::IndependentVariableType::Enum>(e.attribute("NaturalIndependentVarType").toInt());
    mNaturalIndependentSourceID = ExperimentUID(e.attribute("NaturalIndependentDataSourceID"));
    if (e.hasAttribute("BaseSourceID"))
    {
        mBaseSourceID = ExperimentUID(e.attribute("BaseSourceID"));
        // The ID has to be set first, because the lookup uses it, and the base must already be in
        // the store for the names to follow it.
        AddBaseSourceEventHandlers();
    }
    // A missing kind is taken as Histogram and not as the 0 that toInt would give.
    mSnapshotType = e.hasAttribute("MeasurementSnapshotType")
                        ? static_cast<ZData::MeasurementSnapshotType::Enum>(
                              e.attribute("MeasurementSnapshotType").toInt())
                        : ZData::MeasurementSnapshotType::Histogram;
    // Later snapshots of an opened column go to the group of its kind, as they did before saving.
    mSnapshotDataGroup = GroupOfSnapshotType(mSnapshotType);
}
