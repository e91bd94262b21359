/*
 * Keeps the parameters of runs in one table, a ZParameterGroup with a row for each run's parameter
 * set and a column for each parameter. Initialize makes the single instance and its seven system
 * columns. Calls that name a run by number first find the row's identifier through the RunNumber
 * column, then work by identifier. The group reports changes back to this object, which raises its
 * own events from them. Without a group, calls return NoGroup, zero or an empty result, or do
 * nothing.
 */
#include "ZDataParameterManager.h"
#include "ZDataIdentifiers.h"

#include <QDomDocument>
#include <QDomElement>

using namespace ZData;

namespace
{
// Save and Open must agree on this tag; if it changes, Open no longer finds groups saved under the
// old one.
const QString GroupTag = QStringLiteral("RunParameterGroup");
} // namespace

// Null before Initialize and after Stop, and RunParameterControl then returns null as well.
ZDataParameterManager* ZDataParameterManager::sInstance = nullptr;

ZData::IDataParameterControl* ZData::RunParameterControl()
{
    return ZDataParameterManager::Instance();
}

ZDataParameterManager::ZDataParameterManager()
{
    // The names must be in place before CreateRunParameterGroup runs, because it reads them as it
    // adds the system columns.
    mSystemParameterNames[DataParameter::RunNumber] = QStringLiteral("!Number!");
    mSystemParameterNames[DataParameter::RunName] = QStringLiteral("!Name!");
    mSystemParameterNames[DataParameter::RunStartTime] = QStringLiteral("!Start Time!");
    mSystemParameterNames[DataParameter::RunStopTime] = QStringLiteral("!Stop Time!");
    mSystemParameterNames[DataParameter::RecordingStartTime] = QStringLiteral("!Recording Start!");
    mSystemParameterNames[DataParameter::SampleRates] = QStringLiteral("!Rates!");
    mSystemParameterNames[DataParameter::RecordingMode] = QStringLiteral("!Mode!");
}

ZDataParameterManager::~ZDataParameterManager()
{
    // The group notifies this object while it is cleared; clear it while this object is whole.
    DeleteAllGroups();
}

ZDataParameterManager* ZDataParameterManager::Instance()
{
    return sInstance;
}

void ZDataParameterManager::Initialize()
{
    // A second call keeps the existing instance together with its runs.
    if (sInstance)
        return;
    sInstance = new ZDataParameterManager();
    sInstance->DeleteAllGroups();
    sInstance->CreateRunParameterGroup();
}

void ZDataParameterManager::Start()
{
    Initialize();
}

void ZDataParameterManager::Stop()
{
    // The pointer is cleared only after the destructor has run, so Instance still returns this
    // object while the group is being emptied.
    delete sInstance;
    sInstance = nullptr;
}

// Drops all runs and added parameters but keeps this object, its event listeners and the names set
// through SetSystemParameterName.
void ZDataParameterManager::Reset()
{
    DeleteAllGroups();
    CreateRunParameterGroup();
}

void ZDataParameterManager::DeleteAllGroups()
{
    if (!mGroup)
        return;
    // Rows and columns go while mGroup is still set, since the notifications they cause may look
    // up a run number through it.
    mGroup->DeleteAllRows();
    mGroup->DeleteAllColumns();
    mGroup.reset();
}

void ZDataParameterManager::CreateRunParameterGroup()
{
    if (mGroup)
        return;
    mGroup = std::make_unique<ZParameterGroup>(DataParameter::DataGroup::Run, this);
    struct SystemParameter
    {
        const ExperimentUID& id;
        DataParameter::Attribute::Enum attributes;
    };
    // The number and name can be written through SetRunParameterValue; the five read-only columns
    // need a forced write.
    const SystemParameter parameters[] = {
        {DataParameter::RunNumber, DataParameter::Attribute::None},
        {DataParameter::RunName, DataParameter::Attribute::None},
        {DataParameter::RecordingStartTime, DataParameter::Attribute::ReadOnly},
        {DataParameter::RunStartTime, DataParameter::Attribute::ReadOnly},
        {DataParameter::RunStopTime, DataParameter::Attribute::ReadOnly},
        {DataParameter::SampleRates, DataParameter::Attribute::ReadOnly},
        {DataParameter::RecordingMode, DataParameter::Attribute::ReadOnly},
    };
    for (const SystemParameter& parameter : parameters)
        mGroup->AddColumn(parameter.id, GetSystemParameterName(parameter.id), parameter.attributes);
}

// An unknown identifier is ignored. The names are read only when the columns are made, so a new
// name reaches the table at the next Reset.
void ZDataParameterManager::SetSystemParameterName(const ExperimentUID& id, const QString& name)
{
    const auto it = mSystemParameterNames.find(id);
    if (it != mSystemParameterNames.end())
        it->second = name;
}

QString ZDataParameterManager::GetSystemParameterName(const ExperimentUID& id) const
{
    const auto it = mSystemParameterNames.find(id);
    return it == mSystemParameterNames.end() ? QString() : it->second;
}

// Adds a column to the whole table, not a value for one run.
int ZDataParameterManager::AddRunParameter(const ExperimentUID& id, const QString& name,
                                           DataParameter::Attribute::Enum attributes)
{
    if (!mGroup)
        return ZParameterGroup::NoGroup;
    return mGroup->AddColumn(id, name, attributes);
}

int ZDataParameterManager::SetRunParameterValue(unsigned int runNumber, const ExperimentUID& parameterId,
                                                const QVariant& value)
{
    // The write is not forced, so setting RunStartTime, for example, returns ParameterReadOnly and
    // changes nothing.
    return _SetRunParameterValue(GetUniqueRunGroupID(runNumber), parameterId, value, false);
}

int ZDataParameterManager::GetRunParameterValue(QVariant& value, unsigned int runNumber,
                                                const ExperimentUID& parameterId) const
{
    if (!mGroup)
        return ZParameterGroup::NoGroup;
    return mGroup->GetParameterValue(value, GetUniqueRunGroupID(runNumber), parameterId);
}

ExperimentUID ZDataParameterManager::GetUniqueRunGroupID(unsigned int runNumber) const
{
    if (!mGroup)
        return NullUniqueGroupID;
    return mGroup->PrimaryKeyFromAltKey(DataParameter::RunNumber, QVariant(runNumber));
}

unsigned int ZDataParameterManager::GetCorrespondingRunNumber(const ExperimentUID& setId) const
{
    if (!mGroup)
        return 0;
    QVariant number;
    // Zero means that no run number was found, so it cannot serve as the number of a real run
    // here.
    if (mGroup->GetParameterValue(number, setId, DataParameter::RunNumber) != ZParameterGroup::Success)
        return 0;
    return number.toUInt();
}

int ZDataParameterManager::GetNumberOfParameterSets() const
{
    return mGroup ? mGroup->GetNumberOfRows() : 0;
}

bool ZDataParameterManager::RunParameterSetExists(unsigned int runNumber) const
{
    return mGroup && mGroup->GetRowByAltKey(DataParameter::RunNumber, QVariant(runNumber)) != nullptr;
}

std::vector<unsigned int> ZDataParameterManager::GetListOfRunParameterIDs() const
{
    std::vector<unsigned int> numbers;
    if (!mGroup)
        return numbers;
    for (unsigned int key : mGroup->GetListOfAlternateKeyValues(DataParameter::RunNumber))
    {
        // A listed key is returned only if it still leads to a row: with keys 1, 2 and 3 and no
        // row for 2, the result is 1 and 3.
        if (mGroup->GetRowByAltKey(DataParameter::RunNumber, QVariant(key)) != nullptr)
            numbers.push_back(key);
    }
    return numbers;
}

QList<unsigned int> ZDataParameterManager::SimpleANDQuery(const QList<QueryParameter>& terms) const
{
    return mGroup ? mGroup->SimpleANDQuery(terms) : QList<unsigned int>();
}

bool ZDataParameterManager::RunParameterSetExists(const ExperimentUID& setId) const
{
    return mGroup && mGroup->RowExists(setId);
}

void ZDataParameterManager::CreateRunParameterSet(const ExperimentUID& setId)
{
    if (mGroup)
        mGroup->AddRow(setId);
}

// Pass true for keepForRecovery if RecoverRunParameterSet may be called for this set later.
void ZDataParameterManager::DeleteRunParameterSet(const ExperimentUID& setId, bool keepForRecovery)
{
    if (mGroup)
        mGroup->DeleteRow(setId, keepForRecovery);
}

void ZDataParameterManager::RecoverRunParameterSet(const ExperimentUID& setId)
{
    if (mGroup)
        mGroup->RecoverDeletedRow(setId);
}

// The common path for writes by identifier. With force the read-only test is skipped, but a
// missing group is still reported first.
int ZDataParameterManager::_SetRunParameterValue(const ExperimentUID& setId, const ExperimentUID& parameterId,
                                                 const QVariant& value, bool force)
{
    if (!mGroup)
        return ZParameterGroup::NoGroup;
    if (!force && mGroup->IsColumnReadOnly(parameterId))
        return ZParameterGroup::ParameterReadOnly;
    return mGroup->SetParameterValue(setId, parameterId, value);
}

int ZDataParameterManager::_GetRunParameterValue(QVariant& value, const ExperimentUID& setId,
                                                 const ExperimentUID& parameterId) const
{
    if (!mGroup)
        return ZParameterGroup::NoGroup;
    return mGroup->GetParameterValue(value, setId, parameterId);
}

void ZDataParameterManager::Save(QDomElement& parent)
{
    if (!mGroup)
        return;
    // The element is created by the parent's own document, to which it is then attached.
    QDomElement groupElement = parent.ownerDocument().createElement(GroupTag);
    mGroup->Save(groupElement);
    parent.appendChild(groupElement);
}

void ZDataParameterManager::Open(QDomElement& element)
{
    if (!mGroup)
        return;
    QDomElement groupElement = element.firstChildElement(GroupTag);
    // When the tag is missing, the present group stays as it was.
    if (!groupElement.isNull())
        mGroup->Open(groupElement);
}

void ZDataParameterManager::RaiseDataGroupParameterValueChangedEvent(ZDataParameterValueChangedEventArgs args)
{
    // Without listeners the run number lookup below would be wasted.
    if (!RunParameterValueChanged.HasDelegates())
        return;
    // A run number of 0 counts as not given. If the set's RunNumber is 4, listeners receive 4; if
    // the lookup fails, the event still goes out with 0. Only the local copy of the arguments is
    // changed.
    if (args.GetRunNumber() == 0 && args.GetUniqueGroupID() != NullUniqueGroupID && mGroup)
    {
        QVariant number;
        if (mGroup->GetParameterValue(number, args.GetUniqueGroupID(), DataParameter::RunNumber) ==
            ZParameterGroup::Success)
            args.SetRunNumber(number.toUInt());
    }
    RunParameterValueChanged.Raise(*this, args);
}

void ZDataParameterManager::RaiseDataGroupParameterAddedEvent(ZDataGroupParameterEventArgs args)
{
    // A new parameter concerns the whole group, so there is no run number to fill in.
    if (RunParameterAdded.HasDelegates())
        RunParameterAdded.Raise(*this, args);
}
