/*
 * Keeps the selections of one column in a single list, changes them on request and tests rows
 * against them. A change is made under the mutex; the container is then told from copies, after
 * the mutex is released, because a listener may call back into the set and the mutex is not
 * recursive. Removing selections first cancels a recomputation running on the set's thread. Row
 * tests pass over value ranges, whose rows are covered by the index ranges that the thread derives
 * from them.
 */
#include "ZSelectionSet.h"
#include "ISelectionSetContainer.h"
#include "ZSelectionThread.h"
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QMutexLocker>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// The excluded flag and the four highest flags keep a value out of every selection.
constexpr unsigned int kUnselectableFlags = 0xF0020000u;
} // namespace

ZSelectionSet::ZSelectionSet(const ZSelectionSetKey& key) : mKey(key) {}

ZSelectionSet::~ZSelectionSet()
{
    // The lock covers only the reading of the front ID, since RemoveSelection takes the mutex
    // itself. If a pass leaves the list no shorter, the loop ends instead of running forever. The
    // thread goes last because RemoveSelection still uses it to cancel a scan.
    while (true)
    {
        ExperimentUID id;
        {
            QMutexLocker guard(&mMutex);
            if (mSelections.empty())
                break;
            id = mSelections.front().selectionID;
        }
        const size_t before = mSelections.size();
        RemoveSelection(id);
        if (mSelections.size() == before)
            break;
    }
    mThread.reset();
}

bool ZSelectionSet::StopSelectionThread()
{
    return mThread ? mThread->StopWorkerThread() : true;
}

void ZSelectionSet::SetSelectionThread(ZSelectionThread* thread)
{
    mThread.reset(thread);
}

void ZSelectionSet::CancelScan()
{
    if (mThread)
        mThread->CancelScan();
}

bool ZSelectionSet::IsFlaggedOut(const ZDataValue& value)
{
    const unsigned int attributes = value.GetAttributes();
    const unsigned int state = attributes & ZDataValue::StateMask;
    return (attributes & kUnselectableFlags) != 0 || state == ZDataValue::StateEmpty ||
           state == ZDataValue::StateImaginary || std::isnan(value.GetValue());
}

void ZSelectionSet::AddSelection(const ZSelection& selection, bool notify)
{
    {
        QMutexLocker guard(&mMutex);
        mSelections.push_back(selection);
    }
    if (mContainer != nullptr && notify && !selection.internal)
        mContainer->NotifySelectionAdded(*this, selection, ZSelection::EMPTY_SELECTION);
}

void ZSelectionSet::UpdateSelection(const ZSelection& selection, bool force, bool notify,
                                    ZSelectionResult& result)
{
    bool changed = false;
    bool activationChanged = false;
    ZSelection previous;
    {
        QMutexLocker guard(&mMutex);
        const int at = mSelections.FindIndexOfItem(selection.selectionID);
        if (at < 0)
        {
            // An unknown ID is added instead, and a user selection is then announced even when
            // notify is false. The mutex must be released first: AddSelection locks it again and
            // would deadlock.
            guard.unlock();
            AddSelection(selection, true);
            return;
        }
        ZSelection& old = mSelections[size_t(at)];
        // What counts as a change depends on the type: value ranges compare their limits, index
        // ranges their rows. Moving rows 10..20 to 10..25 sets changed; switching the same range
        // off sets only activationChanged. A difference in containsExcludedData alone is stored
        // without an event.
        changed = force || old.type != selection.type;
        if (!changed && old.type == ZSelection::ValueRange)
            changed = !(old.minimum == selection.minimum) || !(old.maximum == selection.maximum);
        if (!changed && old.type == ZSelection::IndexRange)
            changed = old.lowerIndex != selection.lowerIndex || old.upperIndex != selection.upperIndex;
        activationChanged = old.active != selection.active;
        if (!changed && !activationChanged && old.containsExcludedData == selection.containsExcludedData)
            return;
        previous = mPreviousSelection;
        old = selection;
    }
    if (mContainer == nullptr || selection.internal)
        return;
    if (changed && notify)
        mContainer->NotifySelectionUpdated(*this, selection, previous, result);
    // This event does not depend on notify, and it follows the update event when both apply.
    if (activationChanged)
    {
        qDebug() << "Activation changed";
        mContainer->NotifySelectionActivationChanged(*this, selection, previous);
    }
}

void ZSelectionSet::NotifyActivationChanged(const ZSelection& selection, const ZSelection& previous)
{
    if (mContainer != nullptr)
        mContainer->NotifySelectionActivationChanged(*this, selection, previous);
}

void ZSelectionSet::RemoveSelection(const ExperimentUID& id)
{
    CancelScan();
    ZSelection removed;
    {
        QMutexLocker guard(&mMutex);
        const int at = mSelections.FindIndexOfItem(id);
        if (at < 0)
            return;
        // The copy outlives the erased entry and is what the listeners receive. An unknown ID
        // returns above without an event.
        removed = mSelections[size_t(at)];
        mSelections.erase(mSelections.begin() + at);
    }
    // Internal selections derived from this one go with it, without events of their own. The call
    // locks the mutex, so it must stay outside the block above.
    DeleteInternalSelections(id);
    if (mContainer != nullptr)
        mContainer->NotifySelectionRemoved(*this, id, removed.dataToken, removed);
}

void ZSelectionSet::DeleteInternalSelections(const ExperimentUID& parentID)
{
    CancelScan();
    QMutexLocker guard(&mMutex);
    for (auto it = mSelections.begin(); it != mSelections.end();)
    {
        if (it->internal && it->parentSelectionID == parentID)
            it = mSelections.erase(it);
        else
            ++it;
    }
}

void ZSelectionSet::DeleteAllSelectionsInSet()
{
    CancelScan();
    QMutexLocker guard(&mMutex);
    // The last user selection in list order is remembered, and UpdateSelection later passes it to
    // listeners as the previous one. Without a user selection the remembered one stays. Clearing
    // the list tells the container nothing.
    for (const ZSelection& selection : mSelections)
        if (!selection.internal)
            mPreviousSelection = selection;
    mSelections.clear();
}

ZSelection ZSelectionSet::GetSelection(const ExperimentUID& id) const
{
    QMutexLocker guard(&mMutex);
    const int at = mSelections.FindIndexOfItem(id);
    // An unknown ID gives a default-constructed selection, not an error.
    return at < 0 ? ZSelection() : mSelections[size_t(at)];
}

void ZSelectionSet::GetListOfSelections(ZSelectionList& list) const
{
    list.clear();
    QMutexLocker guard(&mMutex);
    for (const ZSelection& selection : mSelections)
        if (!selection.internal)
            list.push_back(selection);
}

void ZSelectionSet::GetListOfAllSelections(ZSelectionList& list) const
{
    QMutexLocker guard(&mMutex);
    list = mSelections;
}

bool ZSelectionSet::AnySelectionsActive() const
{
    QMutexLocker guard(&mMutex);
    // Internal selections count here too, unlike in GetNumberOfSelectionsInSet.
    for (const ZSelection& selection : mSelections)
        if (selection.active)
            return true;
    return false;
}

int ZSelectionSet::GetNumberOfSelectionsInSet() const
{
    QMutexLocker guard(&mMutex);
    int count = 0;
    for (const ZSelection& selection : mSelections)
        if (!selection.internal)
            ++count;
    return count;
}

bool ZSelectionSet::IsDataSelected(unsigned int index, const ZDataValue& value)
{
    if (IsFlaggedOut(value))
        return false;
    QMutexLocker guard(&mMutex);
    for (const ZSelection& selection : mSelections)
    {
        if (!selection.active || selection.type == ZSelection::ValueRange)
            continue;
        if (selection.type == ZSelection::IndexRange)
        {
            // Both ends belong to the range, as do the limits in the value test below.
            if (selection.lowerIndex <= index && index <= selection.upperIndex)
                return true;
        }
        else if (!(value < selection.minimum) && !(selection.maximum < value))
        {
            return true;
        }
    }
    return false;
}

void ZSelectionSet::CheckDataRangeSelected(int firstIndex, QVector<ZDataValue>& values)
{
    QMutexLocker guard(&mMutex);
    // A lone value range is resolved into index ranges by the update thread; until then nothing changes.
    if (mSelections.size() == 1 && mSelections.front().type == ZSelection::ValueRange)
        return;
    // The selecting ranges, ordered and merged.
    QVarLengthArray<std::pair<unsigned int, unsigned int>, 16> ranges;
    for (const ZSelection& selection : mSelections)
        if (selection.active && selection.type != ZSelection::ValueRange)
            ranges.append({selection.lowerIndex, selection.upperIndex});
    // Sorting by first row lets one pass merge overlaps in place: 3..7, 5..12 and 20..25 become
    // 3..12 and 20..25. Writing at merged never overtakes reading at k.
    std::sort(ranges.begin(), ranges.end());
    int merged = 0;
    for (int k = 0; k < ranges.size(); ++k)
    {
        if (merged > 0 && ranges[k].first <= ranges[merged - 1].second)
            ranges[merged - 1].second = std::max(ranges[merged - 1].second, ranges[k].second);
        else
            ranges[merged++] = ranges[k];
    }
    // Rows between two range boundaries share one answer: each stretch is marked in a tight loop.
    ZDataValue* const data = values.data();
    const int size = values.size();
    int cursor = 0;
    unsigned int previousRow = 0;
    // Each pass handles one stretch of equal answers. With the ranges 3..12 and 20..25, firstIndex
    // 10 and 20 values, rows 10..12 are marked, 13..19 cleared, 20..25 marked and 26..29 cleared.
    // The boundary always lies beyond row, so i advances on every pass.
    for (int i = 0; i < size;)
    {
        const unsigned int row = unsigned(firstIndex + i);
        // Row numbers can wrap: from firstIndex -2 the rows run 4294967294, 4294967295, 0. The
        // cursor only moves forward, so it must start over after the wrap.
        if (row < previousRow)
            cursor = 0;
        previousRow = row;
        while (cursor < merged && ranges[cursor].second < row)
            ++cursor;
        const bool selected = cursor < merged && ranges[cursor].first <= row;
        // The sum needs 64 bits, because a range ending at row 4294967295 would otherwise get the
        // boundary 0. After the last range the stretch runs to the end of the 32-bit row numbers.
        const quint64 boundary = selected          ? quint64(ranges[cursor].second) + 1
                                 : cursor < merged ? quint64(ranges[cursor].first)
                                                   : Q_UINT64_C(0x100000000);
        const int end = int(std::min(quint64(size), quint64(i) + (boundary - row)));
        if (selected)
        {
            // Values that cannot be selected keep whatever flag they had, here and in the clearing
            // loop.
            for (; i < end; ++i)
                if (!IsFlaggedOut(data[i]))
                    data[i].SetFlag(ZDataValue::SelectedFlag);
        }
        else
        {
            for (; i < end; ++i)
                if (!IsFlaggedOut(data[i]))
                    data[i].ClearFlag(ZDataValue::SelectedFlag);
        }
    }
}

bool ZSelectionSet::IsDataIndexSelected(unsigned int index) const
{
    for (const ZSelection& selection : mSelections)
        if (selection.type == ZSelection::IndexRange && selection.lowerIndex <= index &&
            index <= selection.upperIndex)
            return true;
    return false;
}

bool ZSelectionSet::CheckForMatchingDataRange(ZSelection& selection) const
{
    if (selection.type != ZSelection::ValueRange)
        return false;
    QMutexLocker guard(&mMutex);
    // IDs are not compared, so a selection already in the list matches itself. The same limits
    // with a different active state do not match.
    for (const ZSelection& held : mSelections)
        if (held.type == ZSelection::ValueRange && held.beginValue == selection.beginValue &&
            held.endValue == selection.endValue && held.active == selection.active)
            return true;
    return false;
}

void ZSelectionSet::Save(QDomElement& element)
{
    QMutexLocker guard(&mMutex);
    // Internal selections are written as well as user ones.
    for (ZSelection& selection : mSelections)
    {
        QDomElement child = element.ownerDocument().createElement("Selection");
        selection.Save(child);
        element.appendChild(child);
    }
}

void ZSelectionSet::Open(QDomElement& element)
{
    for (QDomElement child = element.firstChildElement("Selection"); !child.isNull();
         child = child.nextSiblingElement("Selection"))
    {
        ZSelection selection;
        selection.Open(child);
        // Entries are appended to what the list already holds, and the container is not told. The
        // lock is taken only after the entry has been read.
        QMutexLocker guard(&mMutex);
        mSelections.push_back(selection);
    }
}
