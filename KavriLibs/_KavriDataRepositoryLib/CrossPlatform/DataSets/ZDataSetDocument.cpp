/*
 * Writes a data set and its undo records into DOM elements and rebuilds them from such elements.
 * Saving walks the attributes, the symbol and the segments in list order. Opening reads the
 * attributes, then replaces the segment list under the write lock and picks the live segment from
 * its end. The transaction records travel separately, through their own save and open pair, and
 * the storages they hold are written by kind. Readers find elements by name and pass over
 * incomplete segments and records, so one bad element does not stop the rest from loading.
 */
#include "DomUtils.h"
#include "IDataParameterControl.h"
#include "ZDataCache.h"
#include "ZDataConstants.h"
#include "ZDataSet.h"
#include "ZDataStats.h"
#include "ZDataStorageFactory.h"
#include "ZIntervalCache.h"
#include "_DocumentNumberText.h"
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include "ZRecursiveReadWriteLock.h"

typedef ZDataSet::ModifiedDataTransactionRecord Record;

namespace
{
// The save and open methods share these names, so a changed string still round-trips here but no
// longer matches documents already saved.
const QString kName = QStringLiteral("Name");
const QString kIndependentType = QStringLiteral("DataSetIndVarType");
const QString kID = QStringLiteral("DataSetID");
const QString kGroupNumber = QStringLiteral("DataGroupNumber");
const QString kGroup = QStringLiteral("DataGroup");
const QString kReadOnly = QStringLiteral("DataSetReadOnly");
const QString kZeroOffset = QStringLiteral("ZeroOffsetValue");
const QString kDeleted = QStringLiteral("DataHasBeenDeleted");
const QString kSymbol = QStringLiteral("DataSymbol");
const QString kSegment = QStringLiteral("DataSegmentElement");
const QString kStatistics = QStringLiteral("Statistics");

const QString kTransactionRecord = QStringLiteral("TransactionRecord");
const QString kRecordType = QStringLiteral("TransactionRecordType");
const QString kRecordID = QStringLiteral("TransactionRecordID");
const QString kOffsetTransaction = QStringLiteral("OffsetTransaction");
const QString kDependentOffset = QStringLiteral("CurrentDependentDataOffset");
const QString kIndependentOffset = QStringLiteral("CurrentIndependentDataOffset");
const QString kExclusionTransaction = QStringLiteral("ExclusionTransaction");
const QString kExclusionRecord = QStringLiteral("ExclusionRecoveryRecord");
const QString kAction = QStringLiteral("RecoveryAction");
const QString kBegin = QStringLiteral("RecoveryBeginIndex");
const QString kEnd = QStringLiteral("RecoveryEndIndex");
const QString kDeletionTransaction = QStringLiteral("DeletionTransaction");
const QString kRestoreIndex = QStringLiteral("RestoreIndex");
const QString kRestoreCount = QStringLiteral("RestoreCount");
const QString kIndependentElement = QStringLiteral("IndependentStorageElement");
const QString kDependentElement = QStringLiteral("DependentStorageElement");
const QString kStorageType = QStringLiteral("StorageType");
const QString kCacheDataCount = QStringLiteral("CacheDataCount");

// Room of the text storages of a set opened without segments.
constexpr unsigned int kEmptySetRoom = 10;

// The fallback text applies only when the attribute is absent. Text that is present but not a
// valid unsigned number gives 0 whatever the fallback is: with a fallback of "1", no attribute
// yields 1, while "x" yields 0.
unsigned int UnsignedOf(const QDomElement& element, const QString& name, const QString& missing)
{
    return element.attribute(name, missing).toUInt(nullptr, 10);
}
} // namespace

// ---- The set's element ----

void ZDataSet::Save(QDomElement& element)
{
    SaveAttributes(element);
    QDomDocument document = element.ownerDocument();
    // Document order is list order, and Open makes the last segment the live one, so the segments
    // must be written in sequence.
    for (ZDataSegment* segment : mSegments)
    {
        QDomElement child = document.createElement(kSegment);
        segment->Save(child);
        element.appendChild(child);
    }
}

void ZDataSet::SaveAttributes(QDomElement& element)
{
    DomUtils::SetAttribute(element, kName, mName);
    // Enumerations are stored as their integer values, here and for the group below, so
    // renumbering either enum changes what existing documents mean.
    DomUtils::SetAttribute(element, kIndependentType, QString::number(int(mIndependentType)));
    DomUtils::SetAttribute(element, kID, mID.ToString());
    DomUtils::SetAttribute(element, kGroupNumber, QString::number(mGroupNumber));
    DomUtils::SetAttribute(element, kGroup, QString::number(int(mGroup)));
    DomUtils::WriteBool(element, kReadOnly, mReadOnly);
    DomUtils::SetAttribute(element, kZeroOffset, DoubleText(mZeroOffsetValue));
    DomUtils::WriteBool(element, kDeleted, mDataHasBeenDeleted);
    SaveSymbol(element);
}

void ZDataSet::OpenAttributes(QDomElement& element)
{
    // The attributes up to the independent type are taken unconditionally: a missing one becomes
    // an empty text or zero. The three tested with hasAttribute below keep the set's current value
    // instead when the document lacks them.
    mName = element.attribute(kName);
    mID = ExperimentUID(element.attribute(kID));
    mGroupNumber = UnsignedOf(element, kGroupNumber, QString());
    mGroup = ZData::DataParameter::DataGroup::Enum(element.attribute(kGroup).toInt(nullptr, 10));
    mIndependentType =
        ZData::IndependentVariableType::Enum(element.attribute(kIndependentType).toInt(nullptr, 10));
    if (element.hasAttribute(kReadOnly))
        DomUtils::ReadBool(element, kReadOnly, mReadOnly);
    if (element.hasAttribute(kZeroOffset))
        mZeroOffsetValue = element.attribute(kZeroOffset).toDouble();
    if (element.hasAttribute(kDeleted))
        DomUtils::ReadBool(element, kDeleted, mDataHasBeenDeleted);
    QDomElement symbol = element.firstChildElement(kSymbol);
    if (!symbol.isNull())
    {
        // Only a set with no symbol draws one from the sequence; an existing symbol is read over
        // in place, unlike in OpenSymbolAttributes, which assigns a new one first.
        if (!mSymbol)
            mSymbol = std::make_unique<ZDataSymbol>(ZDataSymbol::NextSymbol());
        mSymbol->Open(symbol);
    }
    // The flag keeps a second open from adding the same delegate twice. It is set only once a
    // control was there to subscribe to, so if none exists yet, a later open tries again.
    if (mGroup != ZData::DataParameter::DataGroup::NoGroup && !mSubscribedToRunParameters)
    {
        if (ZData::IDataParameterControl* control = ZData::RunParameterControl())
        {
            control->RunParameterValueChanged.AddDelegate(
                MakeDelegate(this, &ZDataSet::OnRunParameterValueChanged));
            mSubscribedToRunParameters = true;
        }
    }
}

void ZDataSet::Open(QDomElement& element)
{
    OpenAttributes(element);
    ZWriteLocker locker(mLock.get());
    mOpenSucceeded = true;
    // The first old segment is held back so that a document without a usable segment can reuse it,
    // emptied, instead of needing new storages.
    std::unique_ptr<ZDataSegment> setAside = mSegments.isEmpty() ? nullptr : mSegments.takeFirst();
    // The two raw segment pointers refer to entries of the list, so they are cleared before the
    // list lets go of its segments.
    mCompletedBuffer.reset();
    mLiveSegment = nullptr;
    mCompletedSegment = nullptr;
    mSegments.clear();
    for (QDomElement child = element.firstChildElement(kSegment); !child.isNull();
         child = child.nextSiblingElement(kSegment))
    {
        auto segment = std::make_unique<ZDataSegment>(nullptr, nullptr, this);
        segment->SetFirstIndex(0);
        segment->Open(child);
        // One failed segment makes the result false for the whole set, yet reading goes on. The
        // flag is updated before the storage test, so a segment that is then skipped still counts.
        mOpenSucceeded = mOpenSucceeded && segment->LastOpenSucceeded();
        // Every segment is a pair: one without both storage elements is not taken.
        if (!segment->GetDependentStorage() || !segment->GetIndependentStorage())
        {
            qDebug() << "ZDataSet::Open: a DataSegmentElement lacks a storage element";
            continue;
        }
        mSegments.append(std::move(segment));
    }
    // The list must hold at least one segment from here on, because last() is called on it below.
    // Either the emptied old segment or a new pair of text storages fills the gap.
    if (mSegments.isEmpty())
    {
        if (setAside)
        {
            setAside->ClearAllData();
            mSegments.append(std::move(setAside));
        }
        else
        {
            const double epsilon = ZData::MaxMeasurementResolution / 10.0;
            IDataStorage* dependent = ZDataStorageFactory::CreateBufferDataStorage(
                ZData::BufferStorageType::Text, kEmptySetRoom, epsilon, false, false);
            IDataStorage* independent = ZDataStorageFactory::CreateBufferDataStorage(
                ZData::BufferStorageType::Text, kEmptySetRoom, epsilon, false, false);
            mSegments.append(CreateSegment(dependent, independent));
        }
    }
    // When the document supplied segments, the old first segment is destroyed here, still under
    // the write lock. When it was moved back into the list, the pointer is already null and this
    // does nothing.
    setAside.reset();
    // After an open, the live and the completed segment are the same object, the last in the list.
    // With three segments read, both point to the third.
    mLiveSegment = mSegments.last();
    mCompletedSegment = mLiveSegment;
    // Each segment read above was given first index 0 on its own, so this has to wait until the
    // list is final.
    AdjustSegmentIndexes();
    QDomElement statistics = element.firstChildElement(kStatistics);
    if (!statistics.isNull())
    {
        // Save does not write this element itself, so the statistics are replaced only for a
        // document that carries one.
        mStatistics = std::make_unique<ZDataStats>();
        mStatistics->Open(statistics);
    }
}

void ZDataSet::SaveSymbolAttributes(QDomElement& element)
{
    // A reduced form of SaveAttributes holding just the group number and the symbol;
    // OpenSymbolAttributes reads it back without touching the name, ID or segments.
    DomUtils::SetAttribute(element, kGroupNumber, QString::number(mGroupNumber));
    SaveSymbol(element);
}

void ZDataSet::SaveSymbol(QDomElement& element)
{
    QDomElement symbol = element.ownerDocument().createElement(kSymbol);
    // A set saved without its symbol would take a new one from the shared sequence when opened, and
    // the next save would differ from this one: it takes its symbol now, as a view drawing it would.
    GetDataSetSymbol()->Save(symbol);
    element.appendChild(symbol);
}

void ZDataSet::OpenSymbolAttributes(QDomElement& element)
{
    // The group number is overwritten even when no symbol follows, and becomes 0 if its attribute
    // is missing. Without a symbol element the current symbol stays as it is.
    mGroupNumber = UnsignedOf(element, kGroupNumber, QString());
    QDomElement symbol = element.firstChildElement(kSymbol);
    if (symbol.isNull())
        return;
    // The new value is assigned through the pointer instead of replacing the object, so an
    // existing symbol keeps its address for whoever holds it.
    if (!mSymbol)
        mSymbol = std::make_unique<ZDataSymbol>();
    *mSymbol = ZDataSymbol::NextSymbol();
    mSymbol->Open(symbol);
}

// ---- Transactions ----

void ZDataSet::SaveTransactions(QDomElement& element)
{
    // Every record gets an element with its type and ID, in list order, and the type decides which
    // child carries the payload. A deletion record without its payload is written with no child,
    // and OpenTransactions then drops it.
    QDomDocument document = element.ownerDocument();
    for (const auto& record : mTransactions)
    {
        QDomElement recordElement = document.createElement(kTransactionRecord);
        DomUtils::SetAttribute(recordElement, kRecordType, QString::number(record->type));
        DomUtils::SetAttribute(recordElement, kRecordID, record->id.ToString());
        if (record->type == Record::Offset)
        {
            QDomElement offset = document.createElement(kOffsetTransaction);
            // The attribute's name tells which axis was shifted; no separate flag is written. An
            // offset of 2.5 on the dependent data gives only CurrentDependentDataOffset, and the
            // reader tests for that name.
            DomUtils::SetAttribute(offset, record->offset.dependent ? kDependentOffset : kIndependentOffset,
                                   DoubleText(record->offset.offset));
            recordElement.appendChild(offset);
        }
        else if (record->type == Record::Exclusion)
        {
            QDomElement exclusion = document.createElement(kExclusionTransaction);
            // An exclusion with no changes still writes its empty element, so it is read back as a
            // record with an empty list and is not lost.
            for (const IncludeExcludeRecoveryRec& change : record->exclusion)
            {
                QDomElement changeElement = document.createElement(kExclusionRecord);
                DomUtils::SetAttribute(changeElement, kAction, QString::number(change.action));
                DomUtils::SetAttribute(changeElement, kBegin, QString::number(change.first));
                DomUtils::SetAttribute(changeElement, kEnd, QString::number(change.last));
                exclusion.appendChild(changeElement);
            }
            recordElement.appendChild(exclusion);
        }
        else if (record->type == Record::Deletion && record->deletion)
        {
            QDomElement deletion = document.createElement(kDeletionTransaction);
            DomUtils::SetAttribute(deletion, kRestoreIndex, QString::number(record->deletion->restoreIndex));
            DomUtils::SetAttribute(deletion, kRestoreCount, QString::number(record->deletion->restoreCount));
            // Both storages use the same attribute names, so each needs an element of its own to
            // keep them apart.
            QDomElement independent = document.createElement(kIndependentElement);
            SaveTransactionStorage(independent, &record->deletion->independent);
            deletion.appendChild(independent);
            QDomElement dependent = document.createElement(kDependentElement);
            SaveTransactionStorage(dependent, &record->deletion->dependent);
            deletion.appendChild(dependent);
            recordElement.appendChild(deletion);
        }
        element.appendChild(recordElement);
    }
}

void ZDataSet::SaveTransactionStorage(QDomElement& element, TransactionStorage* storage)
{
    if (!storage)
        return;
    // The kind is written for every storage, since the reader chooses the class to create from it.
    // Number and interval storages add their contents, an index storage only its count, and other
    // kinds nothing more.
    DomUtils::SetAttribute(element, kStorageType, QString::number(storage->kind));
    if ((storage->kind == IDataStorage::StorageType::Number ||
         storage->kind == IDataStorage::StorageType::Interval) &&
        storage->storage)
        storage->storage->Save(element);
    else if (storage->kind == IDataStorage::StorageType::Index)
        DomUtils::SetAttribute(element, kCacheDataCount, QString::number(storage->count));
}

void ZDataSet::OpenTransactions(QDomElement& element)
{
    // Records are appended to those the set already holds; nothing is cleared first. A case that
    // finds its payload incomplete leaves the record null, and only that record is skipped.
    for (QDomElement recordElement = element.firstChildElement(kTransactionRecord); !recordElement.isNull();
         recordElement = recordElement.nextSiblingElement(kTransactionRecord))
    {
        bool ok = false;
        const int type = recordElement.attribute(kRecordType).toInt(&ok, 10);
        std::unique_ptr<Record> record;
        // A missing or unreadable type is treated as a deletion, so "x" is kept only if the
        // element holds a full deletion payload. A readable number that matches no case is
        // skipped.
        switch (ok ? type : int(Record::Deletion))
        {
        case Record::Offset:
        {
            QDomElement offset = recordElement.firstChildElement(kOffsetTransaction);
            // If both attributes are present, the dependent one wins; with neither, the record is
            // dropped.
            const bool dependent = offset.hasAttribute(kDependentOffset);
            if (offset.isNull() || (!dependent && !offset.hasAttribute(kIndependentOffset)))
                break;
            record = std::make_unique<Record>();
            record->offset.dependent = dependent;
            record->offset.offset =
                offset.attribute(dependent ? kDependentOffset : kIndependentOffset).toDouble();
            break;
        }
        case Record::Exclusion:
        {
            QDomElement exclusion = recordElement.firstChildElement(kExclusionTransaction);
            if (exclusion.isNull())
                break;
            record = std::make_unique<Record>();
            for (QDomElement change = exclusion.firstChildElement(kExclusionRecord); !change.isNull();
                 change = change.nextSiblingElement(kExclusionRecord))
            {
                const unsigned int action = UnsignedOf(change, kAction, QStringLiteral("0"));
                // An unknown action drops only this change; the record and its other changes are
                // kept.
                if (action != IncludeExcludeRecoveryRec::Excluded &&
                    action != IncludeExcludeRecoveryRec::Included)
                    continue;
                record->exclusion.append(
                    IncludeExcludeRecoveryRec(action, UnsignedOf(change, kBegin, QStringLiteral("0")),
                                              UnsignedOf(change, kEnd, QStringLiteral("0"))));
            }
            break;
        }
        case Record::Deletion:
        {
            // Looking up a child of a null element yields another null element, so the three
            // lookups can run before the single test. Both storage elements are required.
            QDomElement deletion = recordElement.firstChildElement(kDeletionTransaction);
            QDomElement independent = deletion.firstChildElement(kIndependentElement);
            QDomElement dependent = deletion.firstChildElement(kDependentElement);
            if (deletion.isNull() || independent.isNull() || dependent.isNull())
                break;
            record = std::make_unique<Record>();
            record->deletion = std::make_unique<DeletedDataTransactionRecord>();
            // The fallbacks differ: a deletion without these attributes restores at index 0 with a
            // count of 1.
            record->deletion->restoreIndex = UnsignedOf(deletion, kRestoreIndex, QStringLiteral("0"));
            record->deletion->restoreCount = UnsignedOf(deletion, kRestoreCount, QStringLiteral("1"));
            OpenTransactionStorage(independent, &record->deletion->independent);
            OpenTransactionStorage(dependent, &record->deletion->dependent);
            break;
        }
        default:
            break;
        }
        if (!record)
            continue;
        // This repeats the fallback of the switch, so that the stored type matches the payload
        // just built; SaveTransactions relies on the type to choose what to write.
        record->type = unsigned(ok ? type : int(Record::Deletion));
        record->id = ExperimentUID(recordElement.attribute(kRecordID));
        mTransactions.append(std::move(record));
    }
}

void ZDataSet::OpenTransactionStorage(QDomElement& element, TransactionStorage* storage)
{
    if (!storage)
        return;
    bool ok = false;
    const int kind = element.attribute(kStorageType, QStringLiteral("-1")).toInt(&ok, 10);
    // The storage is reset before anything is decided, so each early return below leaves it empty
    // with kind Nothing, not with remains of earlier contents. The deletion record that owns it is
    // still kept.
    storage->storage.reset();
    storage->count = 0;
    storage->kind = TransactionStorage::Nothing;
    if (!ok)
        return;
    switch (kind)
    {
    case IDataStorage::StorageType::Number:
        // The cache's Open maps only a block file of the staging "data" folder.
        storage->storage = std::make_unique<ZDataCache>();
        break;
    case IDataStorage::StorageType::Interval:
        storage->storage = std::make_unique<ZIntervalCache>();
        break;
    case IDataStorage::StorageType::Index:
        // An index storage has a count but no storage object, so it sets its kind here and returns
        // before the call to Open below, which needs one.
        storage->count = UnsignedOf(element, kCacheDataCount, QStringLiteral("0"));
        storage->kind = kind;
        return;
    default:
        return;
    }
    // Only the number and interval cases get here, each with a newly created object, so the
    // pointer is not null.
    storage->storage->Open(element);
    storage->kind = kind;
}
