/*
 * Keeps a table of run parameters in which columns are the defined parameters, rows are the
 * parameter sets, and an index leads from a run number to its set. SetParameterValue checks a
 * write, updates the index and then tells the owner. Deleting, recovering and opening rows have to
 * keep the index in step as well, and deleted rows can be set aside for recovery. Save writes
 * definitions and sets as XML; Open reads the definitions first, because a value is read only when
 * its column is defined.
 */
#include "ZParameterGroup.h"
#include "DomUtils.h"
#include "IGroupParameterOwner.h"
#include "ZDataIdentifiers.h"

#include <QDataStream>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QIODevice>
#include <QTimeZone>
#include <limits>

using namespace ZData;

namespace
{
// These texts are the document format shared by Save and Open: with a changed spelling, the
// matching parts of existing documents would no longer be found.
const QString DefinitionTag = QStringLiteral("RunParameterDefinition");
const QString SetTag = QStringLiteral("RunParameterSet");
const QString ValueTag = QStringLiteral("ParameterValue");
const QString SampleRatesTag = QStringLiteral("SampleRates");
// Identifies the parameter on a definition element, but the set itself on a set element.
const QString ParameterIDAttribute = QStringLiteral("RunParameterID");
const QString AttributesAttribute = QStringLiteral("RunParameterAttributes");
const QString NameAttribute = QStringLiteral("RunParameterName");
const QString ValueIDAttribute = QStringLiteral("ID");
const QString CustomValueAttribute = QStringLiteral("Value");
const QString RunNumberAttribute = QStringLiteral("RunNumber");
const QString RunNameAttribute = QStringLiteral("RunName");
const QString RunStartTimeAttribute = QStringLiteral("RunStartTime");
const QString RunStopTimeAttribute = QStringLiteral("RunStopTime");
const QString RecordingStartTimeAttribute = QStringLiteral("RecordingStartTime");
const QString SensorIDAttribute = QStringLiteral("SensorID");
const QString PeriodAttribute = QStringLiteral("Period");
const QString SamplingModeAttribute = QStringLiteral("SamplingMode");

// Documents are read by other copies of the program: keep the variant stream format fixed.
constexpr QDataStream::Version CustomValueStreamVersion = QDataStream::Qt_5_9;

// The plain value types callers keep in their own run parameters. Anything else in a document is refused
// before the stream builds it: containers nest further variants, and registered types run their own loaders.
bool IsAcceptedCustomType(int type)
{
    switch (type)
    {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUuid:
        return true;
    default:
        return false;
    }
}

// Base64 turns the binary stream into plain ASCII, which fits in an XML attribute and survives the
// Latin-1 conversion unchanged.
QString EncodeCustomValue(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(CustomValueStreamVersion);
    stream << value;
    return QString::fromLatin1(bytes.toBase64());
}

// The stream reserves room for a list's claimed element count before it reads any element: a count the
// remaining bytes cannot hold (each element takes at least its 4-byte length) is refused first.
bool ListCountFits(const QByteArray& bytes)
{
    QDataStream peek(bytes);
    peek.setVersion(CustomValueStreamVersion);
    quint32 type = 0;
    quint8 isNull = 0;
    quint32 count = 0;
    peek >> type >> isNull >> count;
    if (peek.status() != QDataStream::Ok)
        return false;
    constexpr quint32 kMinElementBytes = 4;
    // The type, null flag and count take 4 + 1 + 4 = 9 bytes. With 21 bytes in all, 12 remain, so
    // a count of 3 passes and 4 is refused.
    return count <= quint32(bytes.size() - peek.device()->pos()) / kMinElementBytes;
}

// The stream builds date-times that do not save as they were read: a zone the toolkit does not know, which
// saving dereferences, and a time spec outside the named ones, read as an offset of 0 that opens again as
// UTC. The first is refused; the second is rebuilt from its fields, as the next open would build it.
QVariant SavableDateTime(const QDateTime& time)
{
    switch (time.timeSpec())
    {
    case Qt::LocalTime:
    case Qt::UTC:
        return time;
    case Qt::OffsetFromUTC:
        return QDateTime(time.date(), time.time(), Qt::OffsetFromUTC, time.offsetFromUtc());
    case Qt::TimeZone:
        return time.timeZone().isValid() ? QVariant(time) : QVariant();
    }
    // Reached only by a spec that matches none of the cases above.
    return QVariant();
}

// An empty value when the text does not hold exactly one variant of an accepted type.
QVariant DecodeCustomValue(const QString& text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // The type number read next takes 4 bytes.
    if (bytes.size() < 4)
        return QVariant();
    QDataStream peek(bytes);
    peek.setVersion(CustomValueStreamVersion);
    quint32 type = 0;
    peek >> type;
    if (!IsAcceptedCustomType(static_cast<int>(type)))
        return QVariant();
    if (type == QMetaType::QStringList && !ListCountFits(bytes))
        return QVariant();

    // A second stream starts again at the first byte, because peek has already consumed the type
    // number that the variant needs.
    QDataStream stream(bytes);
    stream.setVersion(CustomValueStreamVersion);
    QVariant value;
    stream >> value;
    // Bytes left over after the variant also make the text invalid, and the type is checked once
    // more on the value that was really built.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !IsAcceptedCustomType(value.userType()))
        return QVariant();
    if (value.userType() == QMetaType::QDateTime)
        return SavableDateTime(value.toDateTime());
    return value;
}

// Seconds since 1970 UTC as the toolkit's 32-bit time: 4294967295 for an invalid or unrepresentable time.
QString TimeToText(const QVariant& value)
{
    // A value that is empty or does not convert to a date-time becomes an invalid time and is
    // written as the marker.
    const QDateTime time = value.toDateTime();
    constexpr qint64 invalid = std::numeric_limits<quint32>::max();
    qint64 seconds = invalid;
    if (time.isValid())
    {
        seconds = time.toSecsSinceEpoch();
        // The marker itself is excluded, so 4294967294 is the largest count written as it is.
        // Times before 1970 are negative and take the marker too.
        if (seconds < 0 || seconds >= invalid)
            seconds = invalid;
    }
    return QString::number(seconds);
}

QVariant TimeFromText(const QString& text)
{
    // Missing or non-numeric text parses as 0 and so gives the start of 1970 UTC, expressed in
    // local time.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(text.toUInt()));
}

bool IsTimeParameter(const ExperimentUID& id)
{
    return id == DataParameter::RunStartTime || id == DataParameter::RunStopTime ||
           id == DataParameter::RecordingStartTime;
}

// Call this only after IsTimeParameter has said yes, since any identifier other than the first two
// gets the recording start attribute.
QString TimeAttributeFor(const ExperimentUID& id)
{
    if (id == DataParameter::RunStartTime)
        return RunStartTimeAttribute;
    if (id == DataParameter::RunStopTime)
        return RunStopTimeAttribute;
    return RecordingStartTimeAttribute;
}
} // namespace

ZParameterGroup::ZParameterGroup(DataParameter::DataGroup::Enum group, IGroupParameterOwner* owner)
    : mDataGroup(group), mOwner(owner)
{
}

ZParameterGroup::~ZParameterGroup()
{
    // Rows go first: DeleteAllRows clears their index entries only while the run-number column is
    // still defined.
    DeleteAllRows();
    DeleteAllColumns();
}

int ZParameterGroup::AddColumn(const ExperimentUID& id, const QString& name,
                               DataParameter::Attribute::Enum attributes)
{
    // A duplicate identifier leaves the existing column as it is, name and attributes included,
    // and raises no event.
    if (mColumns.count(id) != 0)
        return ParameterAlreadyDefined;
    mColumns[id] = std::make_unique<ZParameterColumn>(id, name, attributes);
    // Creates the empty index map. Without it AddAltKeyValue returns early and no run could be
    // found by its number.
    if (id == DataParameter::RunNumber)
        mAltKeys[id];
    // Sets that already exist get an empty value for the new parameter.
    for (auto& row : mRows)
        row.second[id] = QVariant();
    if (mOwner)
        mOwner->RaiseDataGroupParameterAddedEvent(ZDataGroupParameterEventArgs(mDataGroup, id));
    return Success;
}

bool ZParameterGroup::IsColumnReadOnly(const ExperimentUID& id) const
{
    const ZParameterColumn* column = GetColumn(id);
    // An undefined parameter counts as read-only, so a caller that asks first will not try to
    // write it.
    return column == nullptr || column->HasAttribute(DataParameter::Attribute::ReadOnly);
}

const ZParameterColumn* ZParameterGroup::GetColumn(const ExperimentUID& id) const
{
    const auto it = mColumns.find(id);
    return it == mColumns.end() ? nullptr : it->second.get();
}

QList<ExperimentUID> ZParameterGroup::GetColumnIDs() const
{
    QList<ExperimentUID> ids;
    for (const auto& column : mColumns)
        ids.append(column.first);
    return ids;
}

void ZParameterGroup::AddRow(const ExperimentUID& id)
{
    if (mRows.count(id) != 0)
        return;
    // The new set is not in the run-number index yet; SetParameterValue enters it once it receives
    // a number.
    Row& row = mRows[id];
    for (const auto& column : mColumns)
        row[column.first] = QVariant();
}

void ZParameterGroup::DeleteRow(const ExperimentUID& id, bool keepForRecovery)
{
    const auto it = mRows.find(id);
    if (it == mRows.end())
    {
        // With no live row left, a deletion for good discards the copy held for recovery instead.
        if (!keepForRecovery)
            mDeletedRows.erase(id);
        return;
    }
    // Must come before the row is moved out, because DeleteAltKeyValue reads the run number from
    // the live row.
    if (mColumns.count(DataParameter::RunNumber) != 0)
        DeleteAltKeyValue(DataParameter::RunNumber, id);
    Row row = std::move(it->second);
    mRows.erase(it);
    // Replaces any copy kept from an earlier deletion of the same set.
    if (keepForRecovery)
        mDeletedRows[id] = std::move(row);
}

void ZParameterGroup::RecoverDeletedRow(const ExperimentUID& id)
{
    const auto it = mDeletedRows.find(id);
    if (it == mDeletedRows.end())
        return;
    Row row = std::move(it->second);
    mDeletedRows.erase(it);
    // The recovered row wins over a live one with the same identifier. DeleteRow is used so that
    // the live row's index entry goes as well.
    if (mRows.count(id) != 0)
        DeleteRow(id, false);
    mRows[id] = std::move(row);
    // The row has to be back in mRows by now, since AddAltKeyValue takes the number from there.
    if (mColumns.count(DataParameter::RunNumber) != 0)
        AddAltKeyValue(DataParameter::RunNumber, id);
}

bool ZParameterGroup::RowExists(const ExperimentUID& id) const
{
    return mRows.count(id) != 0;
}

bool ZParameterGroup::DeletedRowExists(const ExperimentUID& id) const
{
    return mDeletedRows.count(id) != 0;
}

// Read-only columns are not refused here; a caller that respects the attribute has to ask
// IsColumnReadOnly beforehand. Failures return before anything is changed, so the row, the index
// and the listeners see a write either completely or not at all.
int ZParameterGroup::SetParameterValue(const ExperimentUID& setId, const ExperimentUID& parameterId,
                                       const QVariant& value)
{
    const auto rowIt = mRows.find(setId);
    if (rowIt == mRows.end())
        return NoSuchSet;
    if (mColumns.count(parameterId) == 0)
        return NoSuchParameter;

    Row& row = rowIt->second;
    const auto valueIt = row.find(parameterId);
    const QVariant oldValue = valueIt == row.end() ? QVariant() : valueIt->second;
    // Writing the value already held succeeds without an event, which also spares the run-number
    // checks below.
    if (oldValue == value)
        return Success;

    const bool isRunNumber = parameterId == DataParameter::RunNumber;
    if (isRunNumber)
    {
        // Typed null variants count as empty too.
        if (value.isNull())
            return EmptyRunNumber;
        // A run number must be unique among the live sets, because the index can lead to only one
        // set per number. Rows held for recovery are not searched.
        for (const auto& other : mRows)
        {
            if (other.first == setId)
                continue;
            QVariant number;
            const int result = GetParameterValue(number, other.first, DataParameter::RunNumber);
            if (result != Success)
                return result;
            // Sets that have no number yet never conflict.
            if (!number.isNull() && number == value)
                return RunNumberInUse;
        }
        // The set's earlier number no longer leads to it.
        if (!oldValue.isNull())
        {
            AltKeyMap& keys = mAltKeys[DataParameter::RunNumber];
            // The entry is removed only if it still leads to this set, so a key that now belongs
            // to another set survives.
            const auto keyIt = keys.find(oldValue.toUInt());
            if (keyIt != keys.end() && keyIt->second == setId)
                keys.erase(keyIt);
        }
    }

    // Stored before AddAltKeyValue, which reads the number back from the row. When a set moves
    // from run 3 to run 5, key 3 is already gone here, and key 5 is then added for the same set.
    row[parameterId] = value;
    if (isRunNumber)
        AddAltKeyValue(DataParameter::RunNumber, setId);

    // Raised last, so a listener that calls back finds the new value and index in place. The group
    // passes 0 as the run number.
    if (mOwner)
        mOwner->RaiseDataGroupParameterValueChangedEvent(
            ZDataParameterValueChangedEventArgs(mDataGroup, parameterId, setId, 0, oldValue, value));
    return Success;
}

// On either failure the caller's value is left untouched, so the result code has to be checked
// before it is used.
int ZParameterGroup::GetParameterValue(QVariant& value, const ExperimentUID& setId,
                                       const ExperimentUID& parameterId) const
{
    const auto rowIt = mRows.find(setId);
    if (rowIt == mRows.end())
        return NoSuchSet;
    if (mColumns.count(parameterId) == 0)
        return NoSuchParameter;
    const auto valueIt = rowIt->second.find(parameterId);
    // A row may lack an entry for a defined column, for instance after Open added the column; that
    // reads as empty and still counts as success.
    value = valueIt == rowIt->second.end() ? QVariant() : valueIt->second;
    return Success;
}

void ZParameterGroup::AddAltKeyValue(const ExperimentUID& columnId, const ExperimentUID& setId)
{
    const auto mapIt = mAltKeys.find(columnId);
    if (mapIt == mAltKeys.end())
        return;
    QVariant value;
    if (GetParameterValue(value, setId, columnId) != Success)
        return;
    // The key is the number as an unsigned int, with an empty value giving 0. A key that already
    // exists is redirected to this set.
    mapIt->second[value.toUInt()] = setId;
}

void ZParameterGroup::DeleteAltKeyValue(const ExperimentUID& columnId, const ExperimentUID& setId)
{
    const auto mapIt = mAltKeys.find(columnId);
    if (mapIt == mAltKeys.end())
        return;
    // The key comes from the row's current value, so this has to run while the row still exists
    // and holds the number to be removed.
    QVariant value;
    if (GetParameterValue(value, setId, columnId) != Success)
        return;
    mapIt->second.erase(value.toUInt());
}

ExperimentUID ZParameterGroup::PrimaryKeyFromAltKey(const ExperimentUID& columnId, const QVariant& key) const
{
    const auto mapIt = mAltKeys.find(columnId);
    if (mapIt == mAltKeys.end())
        return ExperimentUID::Null;
    const auto keyIt = mapIt->second.find(key.toUInt());
    // A null identifier means that no set has this key.
    return keyIt == mapIt->second.end() ? ExperimentUID::Null : keyIt->second;
}

const ZParameterGroup::Row* ZParameterGroup::GetRowByAltKey(const ExperimentUID& columnId,
                                                            const QVariant& key) const
{
    const ExperimentUID id = PrimaryKeyFromAltKey(columnId, key);
    if (id.IsNull())
        return nullptr;
    const auto rowIt = mRows.find(id);
    // The pointer leads into mRows and must not be kept once the row may be deleted.
    return rowIt == mRows.end() ? nullptr : &rowIt->second;
}

QList<unsigned int> ZParameterGroup::GetListOfAlternateKeyValues(const ExperimentUID& columnId) const
{
    QList<unsigned int> keys;
    const auto mapIt = mAltKeys.find(columnId);
    if (mapIt == mAltKeys.end())
        return keys;
    for (const auto& entry : mapIt->second)
        keys.append(entry.first);
    return keys;
}

QList<unsigned int> ZParameterGroup::SimpleANDQuery(const QList<ZData::QueryParameter>& terms) const
{
    QList<unsigned int> runNumbers;
    for (const ZData::QueryParameter& term : terms)
    {
        // One undefined parameter makes the whole query return nothing, rather than being skipped.
        if (mColumns.count(term.parameterID) == 0)
            return runNumbers;
    }
    const auto mapIt = mAltKeys.find(DataParameter::RunNumber);
    if (mapIt == mAltKeys.end())
        return runNumbers;
    // The search walks the index and not the rows, so a set that has not been entered there cannot
    // be found.
    for (const auto& entry : mapIt->second)
    {
        const auto rowIt = mRows.find(entry.second);
        if (rowIt == mRows.end())
            continue;
        const Row& row = rowIt->second;
        // Starts as true, so an empty list of terms matches every indexed set that has a row. With
        // two terms, a row that meets only the first is dropped at the second.
        bool matches = true;
        for (const ZData::QueryParameter& term : terms)
        {
            const auto valueIt = row.find(term.parameterID);
            const QVariant value = valueIt == row.end() ? QVariant() : valueIt->second;
            if (!(value == term.value))
            {
                matches = false;
                break;
            }
        }
        if (!matches)
            continue;
        const auto numberIt = row.find(DataParameter::RunNumber);
        runNumbers.append(numberIt == row.end() ? 0u : numberIt->second.toUInt());
    }
    return runNumbers;
}

void ZParameterGroup::DeleteAllRows()
{
    if (mColumns.count(DataParameter::RunNumber) != 0)
    {
        // The keys are read from the rows, so this loop has to finish before the rows are cleared.
        for (const auto& row : mRows)
            DeleteAltKeyValue(DataParameter::RunNumber, row.first);
    }
    // Rows set aside in mDeletedRows stay and can still be recovered.
    mRows.clear();
}

void ZParameterGroup::DeleteAllColumns()
{
    // The check relies on the column still being defined, hence its place before the clear.
    if (mColumns.count(DataParameter::RunNumber) != 0)
        mAltKeys.erase(DataParameter::RunNumber);
    mColumns.clear();
}

void ZParameterGroup::WriteValue(QDomElement& valueElement, const ZParameterColumn& column,
                                 const QVariant& value) const
{
    // A system parameter keeps its own form even when a document marked it custom: opening reads it by
    // its identifier, so a custom form would come back as another value.
    const ExperimentUID& id = column.GetID();
    if (id == DataParameter::RunNumber)
    {
        // An empty run number is written as 0.
        DomUtils::SetAttribute(valueElement, RunNumberAttribute, QString::number(value.toUInt()));
    }
    else if (id == DataParameter::RunName)
    {
        DomUtils::SetAttribute(valueElement, RunNameAttribute, value.toString());
    }
    else if (IsTimeParameter(id))
    {
        DomUtils::SetAttribute(valueElement, TimeAttributeFor(id), TimeToText(value));
    }
    else if (id == DataParameter::SampleRates)
    {
        // Child elements have to be created by the document that will contain them.
        QDomDocument doc = valueElement.ownerDocument();
        const QVariantMap rates = value.toMap();
        // Each sensor becomes a child element of its own, so a map with two sensors gives two
        // SampleRates elements, which ReadValue gathers into one map again.
        for (auto it = rates.constBegin(); it != rates.constEnd(); ++it)
        {
            QDomElement rate = doc.createElement(SampleRatesTag);
            DomUtils::SetAttribute(rate, SensorIDAttribute, it.key());
            DomUtils::SetAttribute(rate, PeriodAttribute, it.value().toDouble());
            valueElement.appendChild(rate);
        }
    }
    else if (id == DataParameter::RecordingMode)
    {
        DomUtils::SetAttribute(valueElement, SamplingModeAttribute, QString::number(value.toInt()));
    }
    else if (column.HasAttribute(DataParameter::Attribute::Custom))
    {
        DomUtils::SetAttribute(valueElement, CustomValueAttribute, EncodeCustomValue(value));
    }
}

// The counterpart of WriteValue: both choose the form by the column's identifier, so a change to
// one branch needs the same change in the other.
QVariant ZParameterGroup::ReadValue(const QDomElement& valueElement, const ExperimentUID& columnId) const
{
    if (columnId == DataParameter::RunNumber)
        return QVariant(valueElement.attribute(RunNumberAttribute).toUInt());
    if (columnId == DataParameter::RunName)
        return QVariant(valueElement.attribute(RunNameAttribute));
    if (IsTimeParameter(columnId))
        return TimeFromText(valueElement.attribute(TimeAttributeFor(columnId)));
    if (columnId == DataParameter::SampleRates)
    {
        QVariantMap rates;
        for (QDomElement rate = valueElement.firstChildElement(SampleRatesTag); !rate.isNull();
             rate = rate.nextSiblingElement(SampleRatesTag))
            rates.insert(rate.attribute(SensorIDAttribute),
                         QVariant(rate.attribute(PeriodAttribute).toDouble()));
        return QVariant(rates);
    }
    if (columnId == DataParameter::RecordingMode)
        return QVariant(valueElement.attribute(SamplingModeAttribute).toInt());
    // Taken for every column that is not a system parameter. If it was saved without a Value
    // attribute, the text is empty and decodes to an empty value.
    return DecodeCustomValue(valueElement.attribute(CustomValueAttribute));
}

void ZParameterGroup::Save(QDomElement& parent)
{
    QDomDocument doc = parent.ownerDocument();
    for (const auto& entry : mColumns)
    {
        const ZParameterColumn& column = *entry.second;
        QDomElement definition = doc.createElement(DefinitionTag);
        DomUtils::SetAttribute(definition, ParameterIDAttribute, column.GetID().ToString());
        DomUtils::SetAttribute(definition, AttributesAttribute,
                               QString::number(static_cast<unsigned int>(column.GetAttributes())));
        DomUtils::SetAttribute(definition, NameAttribute, column.GetName());
        parent.appendChild(definition);
    }
    // Only live rows are written, so sets held for recovery do not reach the document.
    for (const auto& rowEntry : mRows)
    {
        QDomElement set = doc.createElement(SetTag);
        DomUtils::SetAttribute(set, ParameterIDAttribute, rowEntry.first.ToString());
        // Goes by the defined columns and not by the row's entries: a parameter without a value
        // still gets its element, and an entry for an undefined parameter is left out.
        for (const auto& entry : mColumns)
        {
            QDomElement valueElement = doc.createElement(ValueTag);
            DomUtils::SetAttribute(valueElement, ValueIDAttribute, entry.first.ToString());
            const auto valueIt = rowEntry.second.find(entry.first);
            WriteValue(valueElement, *entry.second,
                       valueIt == rowEntry.second.end() ? QVariant() : valueIt->second);
            set.appendChild(valueElement);
        }
        parent.appendChild(set);
    }
}

// Merges the document into the group: columns and sets it names are updated or replaced, and
// others stay. The owner is not told about any of it.
void ZParameterGroup::Open(QDomElement& element)
{
    for (QDomElement definition = element.firstChildElement(DefinitionTag); !definition.isNull();
         definition = definition.nextSiblingElement(DefinitionTag))
    {
        const ExperimentUID id(definition.attribute(ParameterIDAttribute));
        const auto attributes =
            static_cast<DataParameter::Attribute::Enum>(definition.attribute(AttributesAttribute).toUInt());
        const QString name = definition.attribute(NameAttribute);
        const auto it = mColumns.find(id);
        if (it != mColumns.end())
        {
            // Updated in place, so pointers handed out by GetColumn stay valid.
            it->second->SetAttributes(attributes);
            it->second->SetName(name);
        }
        else
        {
            // Unlike AddColumn, this adds no empty values to existing rows; lookups treat the
            // missing entry as empty.
            mColumns[id] = std::make_unique<ZParameterColumn>(id, name, attributes);
        }
    }

    // Without a defined column there is nothing to read the values by, so the sets are skipped.
    if (!mColumns.empty())
    {
        for (QDomElement set = element.firstChildElement(SetTag); !set.isNull();
             set = set.nextSiblingElement(SetTag))
        {
            const ExperimentUID setId(set.attribute(ParameterIDAttribute));
            Row row;
            for (QDomElement valueElement = set.firstChildElement(ValueTag); !valueElement.isNull();
                 valueElement = valueElement.nextSiblingElement(ValueTag))
            {
                const ExperimentUID columnId(valueElement.attribute(ValueIDAttribute));
                // A value for an undefined parameter is kept as an empty entry, and its text is
                // not decoded. If an identifier occurs twice in a set, the later element wins.
                row[columnId] =
                    mColumns.count(columnId) != 0 ? ReadValue(valueElement, columnId) : QVariant();
            }
            // A set that is already present, including one read earlier from the same document, is
            // replaced as a whole and not merged value by value.
            if (mRows.count(setId) != 0)
                DeleteRow(setId, false);
            mRows[setId] = std::move(row);
        }
    }

    // Rows were stored above without touching the index, so it is dropped and rebuilt from all
    // live rows, old and new.
    mAltKeys.erase(DataParameter::RunNumber);
    if (mColumns.count(DataParameter::RunNumber) != 0)
    {
        // Creates the empty map that AddAltKeyValue needs to find before it adds anything.
        mAltKeys[DataParameter::RunNumber];
        for (const auto& row : mRows)
            AddAltKeyValue(DataParameter::RunNumber, row.first);
    }
}
