/*
 * Implements a column of typed values. When its type is decided by values, one cell that doesn't
 * read as a number makes it text: the sets' change events lead to OnDataValuesHaveChanged, which
 * remembers where a text value was found, announces type changes and adjusts the decimals shown.
 * When sets follow the runs, callers can hold tracking identifiers, which mTrackingRecords maps to
 * the sets' own identifiers; deletion, replacement and recovery work on these records. Open
 * restores this state from the document and connects the handlers as its last step.
 */
#include "ZUserEnteredDataMeasurement.h"
#include "DomUtils.h"
#include "IDataStore.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZDataSetAdapter.h"
#include "ZDataStorageFactory.h"
#include "ZExperimentUIDManager.h"
#include "ZLocaleSettings.h"
#include "ZStringValue.h"
#include <QDomElement>
#include <algorithm>

namespace
{
// CheckRunParameters puts the run's number in place of %1, so with this default run 3 is named
// "!Run 3!".
QString sDefaultRunFormat = QStringLiteral("!Run %1!");

// Not the automatic set, not the ungrouped run.
const ZData::DataSetFilter::Enum kRunNumberFilter = static_cast<ZData::DataSetFilter::Enum>(
    ZData::DataSetFilter::NotAutoSet | ZData::DataSetFilter::SkipUngroupedRunSet);

// A storage type other than numbers or text leaves the column's type to its values.
ZData::DataType::Enum DataTypeOfStorage(ZData::BufferStorageType::Enum storageType)
{
    if (storageType == ZData::BufferStorageType::Numbers)
        return ZData::DataType::Numbers;
    if (storageType == ZData::BufferStorageType::Text)
        return ZData::DataType::Text;
    return ZData::DataType::DecidedByValues;
}

QString ApplicationDecimalPoint()
{
    return ZLocaleSettings::sLocaleSettingsInstance.GetApplicationDecimalPoint();
}

// Plain decimal text ("-12.50"): digits with an optional leading minus and at most one decimal point.
// Such text is a number whatever else the language allows; decimals receives the digits after the point.
bool IsPlainDecimal(const QString& text, const QString& decimalPoint, int& decimals)
{
    // The scan below compares single characters, so a separator of another length is left to the
    // full parser.
    if (decimalPoint.size() != 1)
        return false;
    const QChar point = decimalPoint.at(0);
    const int length = text.size();
    int i = length > 0 && text.at(0) == QLatin1Char('-') ? 1 : 0;
    int digits = 0;
    int pointAt = -1;
    for (; i < length; ++i)
    {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == point && pointAt < 0)
            pointAt = i;
        else
            return false;
    }
    // Text such as "-" has no digit; the full parser decides about it.
    if (digits == 0)
        return false;
    // In "-12.50" the point is at index 3 of 6 characters, so 6 - 3 - 1 = 2 decimals; "12." gives
    // 0.
    decimals = pointAt < 0 ? 0 : length - pointAt - 1;
    return true;
}

// Whether the text reads as a number with that decimal point; decimals receives the digits after it.
bool ParsesAsNumber(const QString& text, const QString& decimalPoint, int& decimals)
{
    // Typed values are mostly plain decimals; the full parser is for everything else.
    if (IsPlainDecimal(text, decimalPoint, decimals))
        return true;
    bool invalid = false;
    int exponent = 0;
    bool hasExponent = false;
    int mantissaDigits = 0;
    ZNumberFormatter::ScientificNotationExponentFormatMode notation{};
    // IsPlainDecimal writes decimals only when it succeeds, so it still holds the caller's value
    // here.
    decimals = 0;
    ZNumberFormatter::StringToNumber(text, decimalPoint, &invalid, &decimals, &exponent, &hasExponent,
                                     &mantissaDigits, &notation);
    return !invalid;
}

QString TextAt(const ZDataSet* set, unsigned int index)
{
    ZStringValue value;
    set->GetDataAtIndex(index, value);
    return value.GetString();
}
} // namespace

// Doesn't run InitializeColumn, so the number format stays as the base made it, unlike in the two
// constructors that take an identifier.
ZUserEnteredDataMeasurement::ZUserEnteredDataMeasurement(ZData::IDataStore* store)
    : Family(store, ZData::NullDataSourceID)
{
    SetDataGroup(ZData::DataParameter::DataGroup::UserEntered);
}

ZUserEnteredDataMeasurement::ZUserEnteredDataMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                                         ZData::DataType::Enum dataType,
                                                         ZData::IndependentVariableType::Enum independentType,
                                                         bool tracksRuns)
    : Family(store, id), mIndependentType(independentType), mDataType(dataType)
{
    InitializeColumn();
    // Must follow InitializeColumn, which sets the group to UserEntered; tracking then changes it
    // to Run. It can also create sets for the existing runs while the constructor is still
    // running.
    if (tracksRuns)
        SetDataSetsTrackRuns(true);
}

ZUserEnteredDataMeasurement::ZUserEnteredDataMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                                         ZData::BufferStorageType::Enum storageType,
                                                         ZData::IndependentVariableType::Enum independentType,
                                                         bool tracksRuns, bool toBeSaved)
    : Family(store, id), mIndependentType(independentType), mStorageType(storageType),
      mDataType(DataTypeOfStorage(storageType))
{
    SetToBeSaved(toBeSaved);
    InitializeColumn();
    if (tracksRuns)
        SetDataSetsTrackRuns(true);
}

void ZUserEnteredDataMeasurement::InitializeColumn()
{
    SetDataGroup(ZData::DataParameter::DataGroup::UserEntered);
    NumberFormatter().SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
    // A new column shows no decimals; while auto-detection is on, AdjustPrecision raises this when
    // values with more decimals come in.
    NumberFormatter().SetFixedPrecision(0);
}

ZUserEnteredDataMeasurement::~ZUserEnteredDataMeasurement()
{
    // Detached before the sets are cleared, so that changes during the clearing don't call back
    // into a column that is being destroyed.
    DisconnectDataNotificationHandlers();
    ClearDataSetList();
    mTrackingRecords.clear();
    // Listeners are told last, when the sets and tracking records have been cleared; they can't
    // count on finding data in the column.
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZUserEnteredDataMeasurement::SetDefaultRunFormatString(const QString& format)
{
    sDefaultRunFormat = format;
}

QString ZUserEnteredDataMeasurement::GetDefaultRunFormatString()
{
    return sDefaultRunFormat;
}

ZData::DataParameter::DataGroup::Enum ZUserEnteredDataMeasurement::GetDataGroup() const
{
    // Answers from the creation flag. The group stored in the base can be asked for separately
    // with ZDataMeasurement::GetDataGroup, as both CreateUEDDataSet methods do.
    return mCreationFollowsRuns ? ZData::DataParameter::DataGroup::Run
                                : ZData::DataParameter::DataGroup::UserEntered;
}

ZData::DataType::Enum ZUserEnteredDataMeasurement::GetDataType() const
{
    // A fixed type wins over the values. After that, a known text value makes the column text, and
    // data without one makes it numbers.
    if (mDataType != ZData::DataType::DecidedByValues)
        return mDataType;
    if (!mTextValueSetID.IsNull())
        return ZData::DataType::Text;
    if (HasData())
        return ZData::DataType::Numbers;
    // An emptied column keeps the type it last reported: once its last text value is deleted it
    // still answers Text, until new values come in.
    return static_cast<ZData::DataType::Enum>(mReportedDataType);
}

// --- Identifiers ---

ExperimentUID ZUserEnteredDataMeasurement::FindSystemIDFromTrackingID(const ExperimentUID& trackingID) const
{
    // After a replacement several records can share one tracking identifier; the one not marked as
    // deleted names the set now in use.
    for (const auto& record : mTrackingRecords)
        if (!record->deleted && record->trackingID == trackingID)
            return record->dataSetID;
    return ZData::NullSetID;
}

ExperimentUID
ZUserEnteredDataMeasurement::FindSystemIDFromTrackingIDDeleted(const ExperimentUID& trackingID) const
{
    // Takes the oldest deleted record with this identifier. DeleteUEDDataSet uses it to drop a set
    // for good that was deleted earlier but kept.
    for (const auto& record : mTrackingRecords)
        if (record->deleted && record->trackingID == trackingID)
            return record->dataSetID;
    return ZData::NullSetID;
}

ExperimentUID ZUserEnteredDataMeasurement::GetValidSystemID(const ExperimentUID& id) const
{
    // An identifier without a live record is passed on unchanged, so the accessors below accept a
    // set's own identifier as well as a tracking identifier.
    const ExperimentUID found = FindSystemIDFromTrackingID(id);
    return found.IsNull() ? id : found;
}

ZData::IDataRead* ZUserEnteredDataMeasurement::GetData(const ExperimentUID& setID) const
{
    return ZDataMeasurement::GetData(GetValidSystemID(setID));
}

ZData::IDataInfo* ZUserEnteredDataMeasurement::GetDataInfo(const ExperimentUID& setID) const
{
    return ZDataMeasurement::GetDataInfo(GetValidSystemID(setID));
}

ZData::IDataEdit* ZUserEnteredDataMeasurement::GetDataEdit(const ExperimentUID& setID) const
{
    ZDataSet* set = ZDataMeasurement::GetDataSet(GetValidSystemID(setID));
    return set != nullptr ? static_cast<ZData::IDataEdit*>(set) : nullptr;
}

ZDataSet* ZUserEnteredDataMeasurement::GetDataSet(const ExperimentUID& setID) const
{
    // Code in this class that already has a set's own identifier calls
    // ZDataMeasurement::GetDataSet directly and so skips the walk through the records.
    return ZDataMeasurement::GetDataSet(GetValidSystemID(setID));
}

ZDataAdapter* ZUserEnteredDataMeasurement::GetDataSetAdapter(const ExperimentUID& setID) const
{
    return ZDataMeasurement::GetDataSetAdapter(GetValidSystemID(setID));
}

ZData::IDataInfo* ZUserEnteredDataMeasurement::GetDeletedDataInfo(const ExperimentUID& setID) const
{
    return ZDataMeasurement::GetDeletedDataInfo(GetValidSystemID(setID));
}

// --- Data-type evaluation ---

void ZUserEnteredDataMeasurement::SetNumberFormatter(ZNumberFormatter& formatter)
{
    // A format set from outside ends the automatic choice of decimals. The automatic changes
    // themselves go through AssignNumberFormatter, which is why they don't end up here.
    mAutoDetect = false;
    ZDataSource::SetNumberFormatter(formatter);
}

void ZUserEnteredDataMeasurement::Subscribe(ZDataSet* set)
{
    // Null is accepted, so callers can pass the result of a lookup straight in. The handler is
    // needed just while the type is decided by values, and callers check that first.
    if (set != nullptr)
        set->DataValuesChanged.AddDelegate(
            MakeDelegate(this, &ZUserEnteredDataMeasurement::OnDataValuesHaveChanged));
}

void ZUserEnteredDataMeasurement::Unsubscribe(ZDataSet* set)
{
    if (set != nullptr)
        set->DataValuesChanged.RemoveDelegate(
            MakeDelegate(this, &ZUserEnteredDataMeasurement::OnDataValuesHaveChanged));
}

void ZUserEnteredDataMeasurement::ConnectDataNotificationHandlers()
{
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
        Subscribe(ZDataMeasurement::GetDataSet(id));
}

void ZUserEnteredDataMeasurement::DisconnectDataNotificationHandlers()
{
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
        Unsubscribe(ZDataMeasurement::GetDataSet(id));
}

void ZUserEnteredDataMeasurement::RaiseDataTypeChanged(int oldType, int newType)
{
    // This only announces. OnDataValuesHaveChanged stores the new type in mReportedDataType when
    // it is done, so during the event that field still holds the old one.
    if (!UsageDataTypeChanged.HasDelegates())
        return;
    ZData::ZUserEnteredDataTypeChangedEventArgs args(oldType, newType);
    UsageDataTypeChanged.Raise(*this, args);
}

// Gives the index of the first cell in the range that isn't a number, or -1; empty cells count as
// neither. decimals is only ever raised, so calls over several ranges build up one maximum. After
// a hit it covers just the cells before the hit.
int ZUserEnteredDataMeasurement::SearchForStringData(ZDataSet* set, unsigned int first, unsigned int last,
                                                     int& decimals) const
{
    if (set == nullptr || first > last)
        return -1;
    const QString decimalPoint = ApplicationDecimalPoint();
    for (unsigned int i = first; i <= last; ++i)
    {
        const QString text = TextAt(set, i);
        if (text.isEmpty())
            continue;
        int written = 0;
        if (!ParsesAsNumber(text, decimalPoint, written))
            return static_cast<int>(i);
        decimals = std::max(decimals, written);
        if (i == last)
            break;
    }
    return -1;
}

// Also finds out the decimal separator. While separator is empty, each cell is tried with the
// candidates; once a cell such as "1,5" has settled it, the following cells must parse with it.
// Open passes the same string for set after set, so the choice carries over from one set to the
// next.
int ZUserEnteredDataMeasurement::SearchForStringData(ZDataSet* set, unsigned int first, unsigned int last,
                                                     int& decimals, QString& separator) const
{
    if (set == nullptr || first > last)
        return -1;
    for (unsigned int i = first; i <= last; ++i)
    {
        const QString text = TextAt(set, i);
        if (!text.isEmpty())
        {
            bool failed = false;
            int written = 0;
            if (separator.isEmpty())
                TestDecimalSeparator(text, separator, failed, written);
            else
                failed = !ParsesAsNumber(text, separator, written);
            if (failed)
                return static_cast<int>(i);
            decimals = std::max(decimals, written);
        }
        // Leaves before the increment: if last were the largest unsigned value, i would wrap to 0
        // and the loop would not end.
        if (i == last)
            break;
    }
    return -1;
}

// Searches the whole column apart from one set; a null identifier excludes none. searched tells
// whether any set with data was looked at, so a caller can tell a column without text from a
// column without values.
int ZUserEnteredDataMeasurement::SearchForStringData(const ExperimentUID& excluded, ExperimentUID& found,
                                                     bool& searched, int& decimals) const
{
    searched = false;
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    // Sorted so that the set reported as holding text doesn't depend on the order in which the
    // list was filled.
    std::sort(ids.begin(), ids.end());
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = ZDataMeasurement::GetDataSet(id);
        if (set == nullptr || id == excluded || set->GetDataSize() == 0)
            continue;
        searched = true;
        // Sets without data were skipped above, so size - 1 can't wrap.
        const int hit = SearchForStringData(set, 0, set->GetDataSize() - 1, decimals);
        if (hit >= 0)
        {
            found = id;
            return hit;
        }
    }
    found = ZData::NullSetID;
    return -1;
}

double ZUserEnteredDataMeasurement::TestDecimalSeparator(const QString& text, QString& separator,
                                                         bool& failed, int& decimals)
{
    // Tried in this order: point, comma, Arabic decimal separator. The first one with which the
    // text parses ends the loop; if none does, failed is still true from the last attempt.
    static const QString candidates[] = {QStringLiteral("."), QStringLiteral(","), QString(QChar(0x066B))};
    double number = 0.0;
    for (const QString& candidate : candidates)
    {
        int exponent = 0;
        bool hasExponent = false;
        int mantissaDigits = 0;
        ZNumberFormatter::ScientificNotationExponentFormatMode notation{};
        failed = false;
        decimals = 0;
        number = ZNumberFormatter::StringToNumber(text, candidate, &failed, &decimals, &exponent,
                                                  &hasExponent, &mantissaDigits, &notation);
        if (failed)
            continue;
        // Whole numbers prove nothing about the separator: "12" parses with the point but doesn't
        // contain one, so separator stays as it was and a later cell can settle it.
        if (text.contains(candidate))
            separator = candidate;
        break;
    }
    return number;
}

// Gives the index of the last cell rewritten, or -1 if there was none. It works on text and
// doesn't check that a cell is a number, so it suits columns already known to hold numbers.
int ZUserEnteredDataMeasurement::ReplaceDecimalSeparator(ZDataSet* set, const QString& from,
                                                         const QString& to, int& decimals)
{
    int lastRewritten = -1;
    if (set == nullptr || from.isEmpty())
        return lastRewritten;
    const unsigned int count = set->GetDataSize();
    for (unsigned int i = 0; i < count; ++i)
    {
        QString text = TextAt(set, i);
        const int position = text.isEmpty() ? -1 : text.indexOf(from);
        if (position < 0)
            continue;
        // For "3,25" the comma is at index 1 of 4 characters, so 4 - 1 - 1 = 2 decimals.
        decimals = std::max(decimals, text.size() - position - from.size());
        ZDataValue independent;
        // SetDataAtIndex needs the cell's independent value as well, so a cell whose independent
        // value can't be read is left as it is.
        if (set->GetIndependentValueAtIndex(i, independent) == ZData::DataError::NoError)
        {
            text.replace(from, to);
            set->SetDataAtIndex(i, independent, ZStringValue(text));
            lastRewritten = static_cast<int>(i);
        }
    }
    return lastRewritten;
}

void ZUserEnteredDataMeasurement::OnDataValuesHaveChanged(ZDataSet& set, ZData::ZDataChangedEventArgs& change)
{
    // With a fixed type the values decide nothing; the reported type is just kept in step.
    if (mDataType != ZData::DataType::DecidedByValues)
    {
        mReportedDataType = GetDataType();
        return;
    }
    // The type before this change; the events below are raised by comparison with it.
    const int old = mReportedDataType;
    int decimals = 0;
    const unsigned int first = change.FirstIndex;
    const unsigned int last = change.LastIndex;
    const ZData::DataValueChangeAction::Enum action = change.ChangeAction;
    const bool adds =
        action == ZData::DataValueChangeAction::Appended || action == ZData::DataValueChangeAction::Inserted;
    const bool modifies = action == ZData::DataValueChangeAction::Modified;
    const bool deletes = action == ZData::DataValueChangeAction::Deleted;
    const ExperimentUID setID = set.GetDataSetID();

    bool adjustPrecision = true;
    // While no text value is known, the cells outside the changed range needn't be searched: a
    // single text cell in the new values is enough to turn the column into text.
    if ((adds || modifies) && mTextValueSetID.IsNull())
    {
        const int hit = SearchForStringData(&set, first, last, decimals);
        if (hit >= 0)
        {
            // One position is enough to remember. As long as that cell stays text, changes
            // elsewhere can't turn the column into numbers and need no search.
            mTextValueSetID = setID;
            mTextValueIndex = hit;
            if (old != ZData::DataType::Text)
                RaiseDataTypeChanged(old, ZData::DataType::Text);
            // Decimals have no meaning for a text column, and the search stopped at the hit, so
            // its maximum is incomplete.
            adjustPrecision = false;
        }
        else if (old != ZData::DataType::Numbers && adds)
            RaiseDataTypeChanged(old, ZData::DataType::Numbers);
    }
    else if ((modifies || deletes) && mTextValueSetID == setID && mTextValueIndex >= 0 &&
             static_cast<unsigned int>(mTextValueIndex) >= first &&
             static_cast<unsigned int>(mTextValueIndex) <= last)
    {
        // The known text value may have gone.
        int hit = modifies ? SearchForStringData(&set, first, last, decimals) : -1;
        const unsigned int size = set.GetDataSize();
        // The changed range offers no text any more, or is being deleted, so the cells before it
        // and then those after it are searched. With first 2, last 4 and size 10 these are 0 to 1
        // and 5 to 9. The conditions keep first - 1 and size - 1 from wrapping at 0.
        if (hit < 0 && size > 0)
        {
            if (first != 0)
                hit = SearchForStringData(&set, 0, first - 1, decimals);
            if (hit < 0 && last < size - 1)
                hit = SearchForStringData(&set, last + 1, size - 1, decimals);
        }
        if (hit >= 0)
            mTextValueIndex = hit;
        else
        {
            ExperimentUID found;
            bool searched = false;
            // The other sets come last, when this one has no text left; it is excluded because it
            // has just been searched.
            hit = SearchForStringData(setID, found, searched, decimals);
            if (hit >= 0)
            {
                mTextValueSetID = found;
                mTextValueIndex = hit;
            }
            else
            {
                mTextValueSetID = ZData::NullSetID;
                mTextValueIndex = -1;
                // The change to numbers is announced only if values are left somewhere. A column
                // that has become empty goes on as text without an event.
                if (size > 0 || searched)
                    RaiseDataTypeChanged(ZData::DataType::Text, ZData::DataType::Numbers);
            }
        }
    }
    // After values came in without a known text value the column holds numbers; no need to look.
    const ZData::DataType::Enum type =
        adds && mTextValueSetID.IsNull() ? ZData::DataType::Numbers : GetDataType();
    // decimals now holds the largest count met in the searches above, which may cover just the
    // changed cells.
    if (adjustPrecision && type == ZData::DataType::Numbers)
        AdjustPrecision(decimals);
    // Stored after the events, as the starting point for the next change.
    mReportedDataType = type;
}

void ZUserEnteredDataMeasurement::AdjustPrecision(int decimals)
{
    if (!mAutoDetect)
        return;
    const int precision = NumberFormatter().GetFixedPrecision();
    // More decimals than shown means the format must grow, whatever the other cells hold, so no
    // search is needed.
    if (decimals > precision)
    {
        SetFixedPrecisionWithEvent(decimals);
        return;
    }
    // The changed cells need just what is shown already, so the format stays.
    if (decimals == precision)
        return;
    // With fewer decimals the widest value may have gone, so the column is measured again. If
    // "3.14" becomes "3.1" and no other cell has two decimals, the precision falls from 2 to 1.
    // This also means that each whole number typed into a column showing decimals causes a full
    // search.
    ExperimentUID found;
    bool searched = false;
    int columnDecimals = 0;
    // A text hit ends the search early, which leaves columnDecimals incomplete, so it is used only
    // when no text was found.
    if (SearchForStringData(ZData::NullSetID, found, searched, columnDecimals) < 0 &&
        columnDecimals != precision)
        SetFixedPrecisionWithEvent(columnDecimals);
}

void ZUserEnteredDataMeasurement::SetFixedPrecisionWithEvent(int decimals)
{
    ZNumberFormatter formatter = NumberFormatter();
    formatter.SetFixedPrecision(decimals);
    // Made before the assignment, while NumberFormatter() still gives the old format.
    ZData::ZNumberFormatterChangedEventArgs args(NumberFormatter(), formatter);
    AssignNumberFormatter(formatter);
    RaiseDefaultNumberFormatterEvent(args);
}

void ZUserEnteredDataMeasurement::SetDataType(ZData::DataType::Enum type)
{
    if (type == ZData::DataType::NotSet || type == mDataType)
        return;
    // The types differ at this point, so at most one of the two branches applies: handlers go when
    // the values stop deciding and come when they start to.
    if (mDataType == ZData::DataType::DecidedByValues)
        DisconnectDataNotificationHandlers();
    else if (type == ZData::DataType::DecidedByValues)
        ConnectDataNotificationHandlers();
    mDataType = type;
}

// --- Data sets ---

ZDataSet* ZUserEnteredDataMeasurement::_CreateDataSet(ZData::DataParameter::DataGroup::Enum group,
                                                      unsigned int run, const QString& name,
                                                      const ExperimentUID& copyFrom, ExperimentUID& id)
{
    // A name pattern gets the run's number: "Set %1" with run 4 becomes "Set 4".
    QString setName = name;
    if (!setName.isEmpty() && setName.contains("%1"))
        setName.replace("%1", QString::number(run));

    // An identifier given by the caller is used as it is. Otherwise a set that follows runs takes
    // the identifier of its run, if the run has parameters and no set holds that identifier yet.
    if (id.IsNull())
    {
        ZDataParameterManager* parameters = ZDataParameterManager::Instance();
        if (mCreationFollowsRuns && parameters != nullptr && parameters->RunParameterSetExists(run))
            id = parameters->GetUniqueRunGroupID(run);
        // A replacement is made while the set it replaces still holds the run's identifier.
        if (id.IsNull() || ZDataMeasurement::GetDataSet(id) != nullptr)
        {
            id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
            // The parameters must exist before the set is added below, because the set's name
            // comes from them.
            if (mCreationFollowsRuns && GetDataStore() != nullptr)
                GetDataStore()->PrepareNewRunParameters(id, run, setName);
        }
    }

    // A row index is generated by its own storage; other independent values need a buffer of
    // numbers.
    IDataStorage* independent = mIndependentType == ZData::IndependentVariableType::RowIndex
                                    ? ZDataStorageFactory::CreateIndexDataStorage()
                                    : NewBufferStorage(ZData::BufferStorageType::Numbers);
    // Made with run following, the set takes its name from the run's parameters.
    ZDataSet* set = AddBufferedDataSet(id, run, group, mIndependentType, independent, mStorageType,
                                       mCreationFollowsRuns ? QString() : setName);
    // Done before the copy below, so that changes announced by the copying reach
    // OnDataValuesHaveChanged too.
    if (mDataType == ZData::DataType::DecidedByValues)
        Subscribe(set);
    // If the source can't be found, the new set simply stays empty.
    if (!copyFrom.IsNull())
        if (ZDataSet* source = ZDataMeasurement::GetDataSet(copyFrom))
            set->CopyDataSet(*source, id, false, false, false);
    return set;
}

void ZUserEnteredDataMeasurement::AppendRecord(const ExperimentUID& trackingID, const ExperimentUID& setID,
                                               const QString& name)
{
    auto record = std::make_unique<TrackingRecord>();
    record->trackingID = trackingID;
    record->dataSetID = setID;
    record->name = name;
    // Records are added at the end, so their order is their age, which RecoverUEDDataSet relies
    // on. Each is held by pointer, so a TrackingRecord* stays valid when the list grows.
    mTrackingRecords.push_back(std::move(record));
}

ZDataSet* ZUserEnteredDataMeasurement::_CreateDataSetWithTracking(ZData::DataParameter::DataGroup::Enum group,
                                                                  unsigned int run, const QString& name,
                                                                  const ExperimentUID& copyFrom,
                                                                  ExperimentUID& id)
{
    ZDataSet* set = _CreateDataSet(group, run, name, copyFrom, id);
    const ExperimentUID trackingID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    AppendRecord(trackingID, set->GetDataSetID(), set->GetName());
    // The caller gets the tracking identifier, not the set's own. It stays the same when the set
    // is replaced, and GetValidSystemID translates it on access.
    id = trackingID;
    return set;
}

unsigned int ZUserEnteredDataMeasurement::GetNextRunNumber(ExperimentUID& prior) const
{
    NumberToIDMap ids;
    GetOrderedDataSetIDListOfGroup(ids, ZData::DataParameter::DataGroup::Run, kRunNumberFilter);
    if (ids.isEmpty())
    {
        prior = ZData::NullSetID;
        return 1;
    }
    prior = ids.last();
    // Numbers go on from the highest run and gaps aren't filled: runs 1, 2 and 5 give 6, with the
    // set of run 5 as prior.
    return ids.lastKey() + 1;
}

void ZUserEnteredDataMeasurement::CreateUEDDataSet(ExperimentUID& id, const QString& name)
{
    id = ZData::NullSetID;
    const ZData::DataParameter::DataGroup::Enum group = ZDataMeasurement::GetDataGroup();
    // Without run following, the column counts its sets itself and hands out the set's own
    // identifier. With it, the number comes from the highest run and the caller gets a tracking
    // identifier.
    if (!mCreationFollowsRuns)
    {
        const unsigned int run = mNextDataSetNumber++;
        _CreateDataSet(group, run, name, ZData::NullSetID, id);
        return;
    }
    ExperimentUID prior;
    const unsigned int run = GetNextRunNumber(prior);
    _CreateDataSetWithTracking(group, run, name, mCopiesPrior ? prior : ZData::NullSetID, id);
}

void ZUserEnteredDataMeasurement::CreateUEDDataSet(ExperimentUID& id, const QString& name, unsigned int run)
{
    // Stays null when no set is made, for instance because the number is taken; that is how the
    // caller can tell.
    id = ZData::NullSetID;
    const ZData::DataParameter::DataGroup::Enum group = ZDataMeasurement::GetDataGroup();
    if (group != ZData::DataParameter::DataGroup::Run)
    {
        if (DataSetsTrackRuns() || ZDataMeasurement::GetDataSet(group, run) != nullptr)
            return;
        id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
        _CreateDataSet(group, run, name, ZData::NullSetID, id);
        return;
    }
    if (!mCreationFollowsRuns || ZDataMeasurement::GetDataSet(group, run) != nullptr)
        return;
    // A set for a later run starts empty, as a user adding a run by number expects.
    _CreateDataSetWithTracking(group, run, name, ZData::NullSetID, id);
}

void ZUserEnteredDataMeasurement::DeleteUEDDataSet(const ExperimentUID& id, bool keep)
{
    ExperimentUID target = id;
    if (mDeletionFollowsRuns)
    {
        // When deletion follows runs, the identifier must be a tracking identifier; an unknown one
        // deletes nothing. If the set isn't to be kept, one that was deleted earlier is looked for
        // as well, so that it can be dropped for good.
        target = FindSystemIDFromTrackingID(id);
        if (target.IsNull() && !keep)
            target = FindSystemIDFromTrackingIDDeleted(id);
    }
    // With DataSetOnly no replacement is made, so the typed values really leave the column.
    if (!target.IsNull())
        _DeleteUEDDataSet(target, keep, ZData::DeleteRunReason::DataSetOnly);
}

void ZUserEnteredDataMeasurement::RecoverUEDDataSet(const ExperimentUID& id)
{
    TrackingRecord* record = nullptr;
    // Searched from the newest record, because a tracking identifier can have several deleted
    // ones. Without a match, id is taken as the set's own identifier.
    for (auto it = mTrackingRecords.rbegin(); it != mTrackingRecords.rend(); ++it)
        if ((*it)->deleted && (*it)->trackingID == id)
        {
            record = it->get();
            break;
        }
    const ExperimentUID target = record != nullptr ? record->dataSetID : id;
    ZData::IDataInfo* deleted = ZDataMeasurement::GetDeletedDataInfo(target);
    // If the set isn't among the deleted ones, neither the counter nor the record is touched.
    if (deleted == nullptr)
        return;
    // Undoes the counter step of _DeleteUEDDataSet: after set 5 was deleted the counter stands at
    // 5, and recovering it brings it back to 6. If the number has been used since, the counter is
    // left alone.
    if (deleted->GetDataGroupNumber() == mNextDataSetNumber)
        mNextDataSetNumber = deleted->GetDataGroupNumber() + 1;
    RecoverDeletedDataSet(target);
    if (record != nullptr)
        record->deleted = false;
    // _DeleteUEDDataSet detached the handler, so the recovered set needs it again.
    if (mDataType == ZData::DataType::DecidedByValues)
        Subscribe(ZDataMeasurement::GetDataSet(target));
}

ZUserEnteredDataMeasurement::TrackingRecord*
ZUserEnteredDataMeasurement::FirstRecordOfDataSet(const ExperimentUID& setID) const
{
    // Deleted records match too; RecoverDataSet needs this to find the record of a deleted set.
    for (const auto& record : mTrackingRecords)
        if (record->dataSetID == setID)
            return record.get();
    return nullptr;
}

std::unique_ptr<ZUserEnteredDataMeasurement::TrackingRecord>
ZUserEnteredDataMeasurement::TakeRecord(TrackingRecord* record)
{
    for (auto it = mTrackingRecords.begin(); it != mTrackingRecords.end(); ++it)
        if (it->get() == record)
        {
            // Moved out before the erase, so the record lives on with the caller, whose raw
            // pointers to it stay good for as long as the result is held.
            std::unique_ptr<TrackingRecord> taken = std::move(*it);
            mTrackingRecords.erase(it);
            return taken;
        }
    return nullptr;
}

void ZUserEnteredDataMeasurement::_DeleteUEDDataSet(const ExperimentUID& id, bool keep,
                                                    ZData::DeleteRunReason::Enum reason)
{
    ZDataSet* live = ZDataMeasurement::GetDataSet(id);
    // Only the highest number is given back: with the counter at 6, deleting set 5 makes it 5
    // again, while deleting set 3 changes nothing.
    if (live != nullptr && live->GetDataGroupNumber() + 1 == mNextDataSetNumber)
        mNextDataSetNumber = live->GetDataGroupNumber();

    ZDataSet* oldSet = nullptr;
    if (mDataType == ZData::DataType::DecidedByValues && live != nullptr)
    {
        // Detached before the removal, which therefore isn't handled as a change of values.
        Unsubscribe(live);
        oldSet = live;
    }

    std::unique_ptr<TrackingRecord> taken;
    TrackingRecord* record = mDeletionFollowsRuns ? FirstRecordOfDataSet(id) : nullptr;
    if (record != nullptr)
    {
        record->deleted = true;
        // The record leaves the list for good, but taken keeps it alive because its name and
        // tracking identifier are still needed below.
        if (!keep)
            taken = TakeRecord(record);
        // For other reasons than these two the typed values outlive the set. A copy with the same
        // group, number and symbol takes over the tracking identifier, so whoever holds that
        // identifier finds the copy from then on.
        if (reason != ZData::DeleteRunReason::DataSetOnly && reason != ZData::DeleteRunReason::RunDiscarded &&
            oldSet != nullptr)
        {
            ExperimentUID replacementID;
            ZDataSet* replacement = _CreateDataSet(oldSet->GetDataGroup(), oldSet->GetDataGroupNumber(),
                                                   record->name, id, replacementID);
            if (ZDataSymbol* symbol = oldSet->GetDataSetSymbol())
                replacement->SetDataSetSymbol(*symbol);
            AppendRecord(record->trackingID, replacementID, replacement->GetName());
        }
    }
    taken.reset();
    // Has to come last, since the replacement is filled from this set and takes over its symbol.
    DeleteDataSetFromList(id, keep);
}

// --- Runs ---

void ZUserEnteredDataMeasurement::SetDataSetsTrackRuns(bool track)
{
    if (DataSetsTrackRuns() == track)
        return;
    // The three flags change together here, though Open can restore them one by one.
    mCreationFollowsRuns = mDeletionFollowsRuns = mCopiesPrior = track;
    // Turning tracking off leaves the existing sets in place; just the group changes.
    if (!track)
        SetDataGroup(ZData::DataParameter::DataGroup::UserEntered);
    else
    {
        SetDataGroup(ZData::DataParameter::DataGroup::Run);
        ZDataParameterManager* parameters = ZDataParameterManager::Instance();
        // Without a manager the list is empty, so the loops below don't run and needn't check
        // parameters.
        const std::vector<unsigned int> runs =
            parameters != nullptr ? parameters->GetListOfRunParameterIDs() : std::vector<unsigned int>();
        QList<ExperimentUID> sets;
        GetDataSetIDList(sets, ZData::DataSetFilter::NotAutoSet);
        if (!sets.isEmpty() && !runs.empty())
        {
            // Runs without a set get a copy of the nearest earlier run's set. With runs 1 to 4 and
            // sets for 1 and 3, run 2 copies run 1 and run 4 copies run 3. A run before the first
            // such set copies the first set in the list.
            ExperimentUID source = sets.first();
            for (unsigned int run : runs)
            {
                ExperimentUID runID = parameters->GetUniqueRunGroupID(run);
                if (ZDataMeasurement::GetDataSet(runID) != nullptr)
                    source = runID;
                else
                    _CreateDataSet(ZData::DataParameter::DataGroup::Run, run, QString(), source, runID);
            }
        }
        else if (sets.isEmpty())
        {
            QVector<unsigned int> sensorRuns;
            if (GetDataStore() != nullptr)
                GetDataStore()->GetListOfRunsForSensorMeasurements(sensorRuns);
            // A column without sets gets an empty one for each run except the automatic set. Runs
            // that have no sensor data also get a tracking record, as if the user had added them.
            for (unsigned int run : runs)
            {
                ExperimentUID runID = parameters->GetUniqueRunGroupID(run);
                if (runID == ZData::AutoSetID)
                    continue;
                if (sensorRuns.contains(run))
                    _CreateDataSet(ZData::DataParameter::DataGroup::Run, run, QString(), ZData::NullSetID,
                                   runID);
                else
                    _CreateDataSetWithTracking(ZData::DataParameter::DataGroup::Run, run, QString(),
                                               ZData::NullSetID, runID);
            }
        }
    }
    // Raised after the sets are made, so listeners find the column complete.
    ZData::ZDataSetsTrackRunsChangedEventArgs args(track);
    RaiseDataSetsTrackRunsChangedEvent(args);
}

void ZUserEnteredDataMeasurement::StartCollectingData(const ExperimentUID& setID,
                                                      ZData::DataParameter::DataGroup::Enum group,
                                                      unsigned int number, ZData::RecordingMode::Enum mode,
                                                      double time, bool flag, double stopTime, bool live)
{
    if (!mCreationFollowsRuns)
        return;
    ZDataMeasurement::StartCollectingData(setID, group, number, mode, time, flag, stopTime, live);
    // A set that already has this identifier is filled as it is; nothing is copied or replaced.
    if (ZDataSet* existing = ZDataMeasurement::GetDataSet(setID))
    {
        SetCollectingDataSet(existing);
        return;
    }
    // Looked up before the new set is made, because afterwards two sets have the same group and
    // number.
    ZDataSet* earlier = ZDataMeasurement::GetDataSet(group, number);
    ExperimentUID copySource = ZData::NullSetID;
    if (mCopiesPrior)
        copySource = GetLatestDataSetID(group);
    ExperimentUID id = setID;
    ZDataSet* set = _CreateDataSet(group, number, QString(), copySource, id);
    // Deleted only now, because it may be the set the new one was copied from.
    if (earlier != nullptr)
        _DeleteUEDDataSet(earlier->GetDataSetID(), false, ZData::DeleteRunReason::DataSetOnly);
    SetCollectingDataSet(set);
}

void ZUserEnteredDataMeasurement::StopCollectingData(double stopTime)
{
    SetCollectingDataSet(nullptr);
    ZDataMeasurement::StopCollectingData(stopTime);
}

void ZUserEnteredDataMeasurement::StartCollectingRemoteData(const ExperimentUID& setID,
                                                            ZData::DataParameter::DataGroup::Enum group,
                                                            unsigned int number,
                                                            ZData::RecordingMode::Enum mode)
{
    // Remote collection takes the same path, with neutral times and the live flag set.
    StartCollectingData(setID, group, number, mode, 0.0, false, 0.0, true);
}

void ZUserEnteredDataMeasurement::StopCollectinRemoteData()
{
    StopCollectingData(ZData::MaxTimeValue);
}

void ZUserEnteredDataMeasurement::DeleteDataSet(const ExperimentUID& setID, bool keep,
                                                ZData::DeleteRunReason::Enum reason)
{
    // Expects the set's own identifier and passes the reason on, so a replacement can be made
    // here; DeleteUEDDataSet takes the caller's identifier and asks for none.
    _DeleteUEDDataSet(setID, keep, reason);
}

void ZUserEnteredDataMeasurement::RecoverDataSet(const ExperimentUID& setID)
{
    TrackingRecord* record = FirstRecordOfDataSet(setID);
    if (record == nullptr)
    {
        RecoverUEDDataSet(setID);
        return;
    }
    // Copied because it must outlast the changes to the records below.
    const ExperimentUID trackingID = record->trackingID;
    // Removes the copies that took over when this set was deleted, so that the tracking identifier
    // again has one live set. Runs backwards because TakeRecord erases element i, which leaves the
    // lower indexes valid.
    for (int i = static_cast<int>(mTrackingRecords.size()) - 1; i >= 0; --i)
    {
        TrackingRecord* other = mTrackingRecords[static_cast<size_t>(i)].get();
        if (other == record || other->deleted || other->trackingID != trackingID)
            continue;
        std::unique_ptr<TrackingRecord> replacement = TakeRecord(other);
        // Removed directly, without the counter step and replacement of _DeleteUEDDataSet;
        // replacement still owns the record whose identifier is read here.
        DeleteDataSetFromList(replacement->dataSetID, false);
    }
    RecoverUEDDataSet(trackingID);
}

// --- Document ---

void ZUserEnteredDataMeasurement::CheckRunParameters()
{
    if (!DataSetsTrackRuns())
        return;
    ZDataParameterManager* parameters = ZDataParameterManager::Instance();
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    std::sort(ids.begin(), ids.end());
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = ZDataMeasurement::GetDataSet(id);
        // Only sets without run parameters are given some, so names already in use aren't
        // overwritten.
        if (set == nullptr || (parameters != nullptr && parameters->RunParameterSetExists(id)))
            continue;
        QString name = sDefaultRunFormat;
        name.replace("%1", QString::number(set->GetDataGroupNumber()));
        if (GetDataStore() != nullptr)
            GetDataStore()->PrepareNewRunParameters(id, set->GetDataGroupNumber(), name);
    }
}

void ZUserEnteredDataMeasurement::ResolvePrecreatedDataSets(QVector<unsigned int>& runs)
{
    if (!mCreationFollowsRuns)
        return;
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    std::sort(ids.begin(), ids.end());
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = ZDataMeasurement::GetDataSet(id);
        // A set whose number isn't in the list gets a record, though nobody is told its tracking
        // identifier. With the record, _DeleteUEDDataSet can replace the set and RecoverDataSet
        // can bring it back.
        if (set != nullptr && !runs.contains(set->GetDataGroupNumber()))
            AppendRecord(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), id, set->GetName());
    }
}

void ZUserEnteredDataMeasurement::Save(QDomElement& e)
{
    ZDataMeasurement::Save(e);
    DomUtils::SetAttribute(e, "UserDataType2", static_cast<int>(mDataType));
    DomUtils::SetAttribute(e, "UserBuffStorageType", static_cast<unsigned int>(GetBufferStorageType()));
    DomUtils::WriteBool(e, "DataSetCreationFollowsRuns", mCreationFollowsRuns);
    DomUtils::WriteBool(e, "DataSetDeletionFollowsRuns", mDeletionFollowsRuns);
    DomUtils::WriteBool(e, "NewDataSetCopiesPriorDataSet", mCopiesPrior);
    DomUtils::WriteBool(e, "AutoDetectNumberFormat", mAutoDetect);
    const ZData::DataType::Enum evaluated = GetDataType();
    DomUtils::SetAttribute(e, "UserDataEvaluatedType", static_cast<int>(evaluated));
    // The separator the values were typed with goes along, so Open can rewrite them under another
    // setting without guessing.
    if (evaluated == ZData::DataType::Numbers)
        DomUtils::SetAttribute(e, "UEDDecimalSeparator", ApplicationDecimalPoint());
}

void ZUserEnteredDataMeasurement::Open(QDomElement& e)
{
    ZDataMeasurement::Open(e);
    mDataType = e.hasAttribute("UserDataType2")
                    ? static_cast<ZData::DataType::Enum>(e.attribute("UserDataType2").toInt())
                    : ZData::DataType::DecidedByValues;
    bool tracks = false;
    // One common value sets all three flags; without it each is read by itself, starting from
    // false.
    if (DomUtils::ReadBool(e, "DataSetsTrackRuns", tracks))
        mCreationFollowsRuns = mDeletionFollowsRuns = mCopiesPrior = tracks;
    else
    {
        mCreationFollowsRuns = mDeletionFollowsRuns = mCopiesPrior = false;
        DomUtils::ReadBool(e, "DataSetCreationFollowsRuns", mCreationFollowsRuns);
        DomUtils::ReadBool(e, "DataSetDeletionFollowsRuns", mDeletionFollowsRuns);
        DomUtils::ReadBool(e, "NewDataSetCopiesPriorDataSet", mCopiesPrior);
    }
    mAutoDetect = true;
    DomUtils::ReadBool(e, "AutoDetectNumberFormat", mAutoDetect);

    const QString applicationPoint = ApplicationDecimalPoint();
    const bool numbersMode =
        e.hasAttribute("UserDataEvaluatedType") && e.attribute("UserDataEvaluatedType").toInt() == 1;
    QString savedSeparator;
    bool rewrite = false;
    if (numbersMode)
    {
        savedSeparator = e.attribute("UEDDecimalSeparator");
        // The handlers and searches use the application's decimal point, so values written with
        // another one have to be rewritten.
        rewrite = savedSeparator != applicationPoint;
    }

    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    std::sort(ids.begin(), ids.end());
    unsigned int highestRun = 0;
    for (const ExperimentUID& id : ids)
        if (ZDataSet* set = ZDataMeasurement::GetDataSet(id))
            highestRun = std::max(highestRun, set->GetDataGroupNumber());
    // Numbering goes on after the highest number in use: sets 1, 2 and 7 give 8, and an empty
    // column starts at 1.
    mNextDataSetNumber = ids.isEmpty() ? 1 : highestRun + 1;

    int decimals = 0;
    int maxDecimals = 0;
    int hit = -1;
    QString separator;
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = ZDataMeasurement::GetDataSet(id);
        const unsigned int n = set != nullptr ? set->GetDataSize() : 0;
        if (n == 0)
            continue;
        // Without a saved separator it is worked out from the values, set by set. The first text
        // value ends the loop, since it settles the type, and its position is remembered for later
        // changes.
        if (!numbersMode)
        {
            hit = SearchForStringData(set, 0, n - 1, decimals, separator);
            if (hit >= 0)
            {
                mTextValueSetID = id;
                mTextValueIndex = hit;
                break;
            }
            if (!separator.isEmpty())
            {
                savedSeparator = separator;
                rewrite = savedSeparator != applicationPoint;
            }
        }
        if (rewrite)
            ReplaceDecimalSeparator(set, savedSeparator, applicationPoint, decimals);
        else if (numbersMode)
            hit = SearchForStringData(set, 0, n - 1, decimals);
        maxDecimals = std::max(maxDecimals, decimals);
    }
    // Set directly, so no format event is raised and auto-detection stays on. After a text hit the
    // format remains as loaded.
    if (hit == -1 && mAutoDetect)
        NumberFormatter().SetFixedPrecision(maxDecimals);
    mReportedDataType = GetDataType();
    // Connected after the rewriting above, so that those writes aren't handled as changes by the
    // user.
    if (mDataType == ZData::DataType::DecidedByValues)
        ConnectDataNotificationHandlers();
}
