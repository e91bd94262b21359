/*
 * Storing, excluding and including flags all go through Rewrite, which cuts runs at the borders of
 * the range, asks a callback for the new flags of each part and joins equal neighbours again.
 * Lookups rely on the result: sorted, disjoint, maximal runs that a binary search can use. The
 * first and last marked index are kept beside the runs as a quick way out; they may be wider than
 * the runs but not narrower. The preview count follows from the change Rewrite returns or from a
 * recount. Deleting and inserting rows also shift the runs behind the edit.
 */
#include "ZAttributeExceptionList.h"
#include "DomUtils.h"

#include <QDomDocument>
#include <QDomElement>

#include <algorithm>

namespace
{
const QString kRecordElement = QStringLiteral("AttributeExceptionRecord");
const QString kIndexAttr = QStringLiteral("AttributeExceptionIndex");
const QString kAttributesAttr = QStringLiteral("AttributeExceptionAttributes");
constexpr unsigned int kExcluded = ZDataValue::ExcludedFlag;
constexpr unsigned int kPreview = ZDataValue::PreviewFlag;

using Run = ZAttributeExceptionList::Run;

// Counted in 64 bits because the run from 0 to the highest unsigned index has one index more than
// unsigned int can express.
quint64 Length(const Run& r)
{
    return quint64(r.last) - r.first + 1;
}

quint64 Length(unsigned int first, unsigned int last)
{
    return quint64(last) - first + 1;
}

// Appends a run, joining it to the one before when they touch and carry the same flags.
void Append(std::vector<Run>& runs, unsigned int first, unsigned int last, unsigned int attributes)
{
    // This is how records disappear: callers hand over rewritten parts unchecked, and those left
    // without flags are not stored.
    if (attributes == 0)
        return;
    // The sum is widened so that a run ending at the highest index does not wrap to 0. Runs 3..5
    // and 6..8 with equal flags become 3..8; 3..5 and 7..8 stay apart.
    if (!runs.empty() && runs.back().attributes == attributes && quint64(runs.back().last) + 1 == first)
        runs.back().last = last;
    else
        runs.push_back({first, last, attributes});
}
// Parts come in index order: one right behind the run reported last by this call extends it.
void Report(QVector<IncludeExcludeRecoveryRec>& records, int before, unsigned int action, unsigned int first,
            unsigned int last)
{
    // Records from before this call are not extended, so earlier undo steps stay as they were. One
    // call reports a single action, so actions need no comparison. Excluding 1..6 over a preview
    // run 3..4 arrives as 1..2, 3..4 and 5..6 and leaves one record 1..6.
    if (records.size() > before && quint64(records.last().last) + 1 == first)
        records.last().last = last;
    else
        records.append(IncludeExcludeRecoveryRec(action, first, last));
}
} // namespace

ZAttributeExceptionList::~ZAttributeExceptionList()
{
    Clear();
}

std::vector<Run>::const_iterator ZAttributeExceptionList::FirstEndingAtOrAfter(unsigned int index) const
{
    // Disjoint sorted runs have ascending ends too, so the search can work on last. The run found
    // may begin after index: with runs 2..4 and 8..9, index 5 gives 8..9, so callers still compare
    // first.
    return std::lower_bound(mRuns.begin(), mRuns.end(), index,
                            [](const Run& r, unsigned int i) { return r.last < i; });
}

// Sets the preview count only when no run is left; otherwise the caller has to keep it right.
void ZAttributeExceptionList::SetExactBounds()
{
    if (mRuns.empty())
    {
        mFirstIndex = mLastIndex = ZData::NoDataIndex;
        mPreviewCount = 0;
        return;
    }
    mFirstIndex = mRuns.front().first;
    mLastIndex = mRuns.back().last;
}

void ZAttributeExceptionList::RecountPreview()
{
    quint64 count = 0;
    for (const Run& r : mRuns)
        if (r.attributes & kPreview)
            count += Length(r);
    mPreviewCount = unsigned(std::min<quint64>(count, ZData::NoDataIndex));
}

quint64 ZAttributeExceptionList::GetRecordCount() const
{
    quint64 count = 0;
    for (const Run& r : mRuns)
        count += Length(r);
    return count;
}

unsigned int ZAttributeExceptionList::GetAttributes(unsigned int index) const
{
    const auto it = FirstEndingAtOrAfter(index);
    return (it != mRuns.end() && it->first <= index) ? it->attributes : 0u;
}

void ZAttributeExceptionList::Clear()
{
    mRuns.clear();
    mFirstIndex = mLastIndex = ZData::NoDataIndex;
    mPreviewCount = 0;
}

// The end position is exclusive. One more run is taken in on each side, because an edit can make
// its outermost runs equal to untouched neighbours. Equal positions are allowed and cover just the
// two runs that meet there.
void ZAttributeExceptionList::MergeAround(size_t from, size_t to)
{
    from = from > 0 ? from - 1 : 0;
    to = std::min(to + 1, mRuns.size());
    std::vector<Run> joined;
    for (size_t i = from; i < to; ++i)
        Append(joined, mRuns[i].first, mRuns[i].last, mRuns[i].attributes);
    mRuns.erase(mRuns.begin() + long(from), mRuns.begin() + long(to));
    mRuns.insert(mRuns.begin() + long(from), joined.begin(), joined.end());
}

template <typename NewFlags>
qint64 ZAttributeExceptionList::Rewrite(unsigned int first, unsigned int last, NewFlags newFlags)
{
    const size_t lo = size_t(FirstEndingAtOrAfter(first) - mRuns.begin());
    size_t hi = lo;
    while (hi < mRuns.size() && mRuns[hi].first <= last)
        ++hi;

    qint64 previewChange = 0;
    std::vector<Run> middle;
    // Called once per part, from low to high index; Exclude and Include need that order to build
    // undo records from inside newFlags. The preview change is signed: clearing the flag on 3..5
    // counts -3.
    auto part = [&](unsigned int a, unsigned int b, unsigned int old)
    {
        const unsigned int flags = newFlags(a, b, old);
        if ((flags & kPreview) != (old & kPreview))
            previewChange += (flags & kPreview) ? qint64(Length(a, b)) : -qint64(Length(a, b));
        Append(middle, a, b, flags);
    };

    // What sticks out of the range keeps its flags. Clearing 5..6 in a run 3..8 stores 3..4 here,
    // drops 5..6 in Append and stores 7..8 at the end, so one run becomes two.
    if (lo < hi && mRuns[lo].first < first)
        Append(middle, mRuns[lo].first, first - 1, mRuns[lo].attributes);
    // The next index not yet handled. In 32 bits, the step past the highest index would wrap to 0,
    // and the range would be handled again as a gap after the loop.
    quint64 pos = first;
    for (size_t i = lo; i < hi; ++i)
    {
        const Run& r = mRuns[i];
        if (r.first > pos)
            part(unsigned(pos), r.first - 1, 0);
        const unsigned int a = std::max(r.first, first);
        const unsigned int b = std::min(r.last, last);
        part(a, b, r.attributes);
        pos = quint64(b) + 1;
    }
    if (pos <= last)
        part(unsigned(pos), last, 0);
    if (lo < hi && mRuns[hi - 1].last > last)
        Append(middle, last + 1, mRuns[hi - 1].last, mRuns[hi - 1].attributes);

    mRuns.erase(mRuns.begin() + long(lo), mRuns.begin() + long(hi));
    mRuns.insert(mRuns.begin() + long(lo), middle.begin(), middle.end());
    MergeAround(lo, lo + middle.size());
    return previewChange;
}

void ZAttributeExceptionList::Exclude(unsigned int first, unsigned int last,
                                      QVector<IncludeExcludeRecoveryRec>& records)
{
    if (first == ZData::NoDataIndex || last == ZData::NoDataIndex || last < first)
        return;
    const int before = records.size();
    // Gaps are passed as parts without flags, so unmarked rows get runs and are reported. Rows
    // already excluded are not reported, or an undo would include rows this call did not exclude.
    // The returned preview change is not needed, as the old flags survive.
    Rewrite(first, last,
            [&](unsigned int a, unsigned int b, unsigned int old)
            {
                if ((old & kExcluded) == 0)
                    Report(records, before, IncludeExcludeRecoveryRec::Excluded, a, b);
                return old | kExcluded;
            });
    SetExactBounds();
}

void ZAttributeExceptionList::Include(unsigned int first, unsigned int last,
                                      QVector<IncludeExcludeRecoveryRec>& records)
{
    // Nothing outside the bounds is excluded, so there is nothing to include. Exclude has no such
    // test because it also marks indexes beyond them.
    if (last < first || last == ZData::NoDataIndex || mRuns.empty() || last < mFirstIndex ||
        first > mLastIndex)
        return;
    const int before = records.size();
    Rewrite(first, last,
            [&](unsigned int a, unsigned int b, unsigned int old)
            {
                if (old & kExcluded)
                    Report(records, before, IncludeExcludeRecoveryRec::Included, a, b);
                return old & ~kExcluded;
            });
    CleanOutEmptyItems();
}

void ZAttributeExceptionList::CleanOutEmptyItems()
{
    // Runs never carry no flags; only the bounds are made exact, the preview count is left alone.
    const unsigned int preview = mPreviewCount;
    SetExactBounds();
    mPreviewCount = preview;
}

bool ZAttributeExceptionList::HasExcludedValue(unsigned int first, unsigned int last) const
{
    if (last < first || last == ZData::NoDataIndex || mRuns.empty() || last < mFirstIndex ||
        first > mLastIndex)
        return false;
    for (auto it = FirstEndingAtOrAfter(first); it != mRuns.end() && it->first <= last; ++it)
        if (it->attributes & kExcluded)
            return true;
    return false;
}

bool ZAttributeExceptionList::HasNonExcludedValue(unsigned int first, unsigned int last) const
{
    if (last < first || last == ZData::NoDataIndex)
        return false;
    if (mRuns.empty() || last < mFirstIndex || first > mLastIndex)
        return true;
    // Every index of the range must be in an excluded run for the answer to be false.
    quint64 excluded = 0;
    for (auto it = FirstEndingAtOrAfter(first); it != mRuns.end() && it->first <= last; ++it)
    {
        if ((it->attributes & kExcluded) == 0)
            return true;
        // Runs are clipped to the range before they are added up. For 5..9 with excluded runs 3..6
        // and 8..12 this gives 2 + 2 = 4 of 5 indexes, so the answer is true because of index 7.
        excluded += Length(std::max(it->first, first), std::min(it->last, last));
    }
    return excluded < Length(first, last);
}

void ZAttributeExceptionList::RemoveAllPreviewAttributes(unsigned int& first, unsigned int& last)
{
    first = last = ZData::NoDataIndex;
    auto it =
        std::find_if(mRuns.begin(), mRuns.end(), [](const Run& r) { return (r.attributes & kPreview) != 0; });
    if (it != mRuns.end())
    {
        const size_t from = size_t(it - mRuns.begin());
        first = it->first;
        for (; it != mRuns.end() && (it->attributes & kPreview); ++it)
        {
            it->attributes &= ~kPreview;
            last = it->last;
        }
        const size_t to = size_t(it - mRuns.begin());
        // Runs that carried nothing but the preview flag are 0 now and have to go; those with
        // other flags stay. The erase can leave fewer runs than the old end position, hence the
        // limit in the merge.
        mRuns.erase(std::remove_if(mRuns.begin() + long(from), mRuns.begin() + long(to),
                                   [](const Run& r) { return r.attributes == 0; }),
                    mRuns.begin() + long(to));
        MergeAround(from, std::min(to, mRuns.size()));
        CleanOutEmptyItems();
    }
    mPreviewCount = 0;
}

void ZAttributeExceptionList::ApplyAttributes(unsigned int index, ZDataValue& value) const
{
    if (mRuns.empty() || index < mFirstIndex || index > mLastIndex)
        return;
    const unsigned int flags = GetAttributes(index);
    if (flags != 0)
        value.SetAttributes(value.GetAttributes() | flags);
}

void ZAttributeExceptionList::ApplyAttributes(unsigned int first, QVector<ZDataValue>& values) const
{
    if (mLastIndex == ZData::NoDataIndex || mLastIndex < first || values.isEmpty())
        return;
    const quint64 end = quint64(first) + unsigned(values.size()); // one past the range
    if (end <= mFirstIndex)
        return;
    for (auto it = FirstEndingAtOrAfter(first); it != mRuns.end() && it->first < end; ++it)
    {
        // With first 10 and 5 values, end is 15, and a run 12..20 is clipped to 12..14, which
        // marks the elements 2..4.
        const quint64 a = std::max(it->first, first);
        const quint64 b = std::min<quint64>(it->last, end - 1);
        for (quint64 i = a; i <= b; ++i)
        {
            ZDataValue& v = values[int(i - first)];
            v.SetAttributes(v.GetAttributes() | it->attributes);
        }
    }
}

void ZAttributeExceptionList::StoreAttributes(unsigned int index, const ZDataValue& value)
{
    const unsigned int flags = value.GetFlags();
    // The new flags replace the old ones instead of adding to them, and a value without flags
    // loses its record. Inside a longer run this splits the run.
    const qint64 change =
        Rewrite(index, index, [flags](unsigned int, unsigned int, unsigned int) { return flags; });
    mPreviewCount = unsigned(std::max<qint64>(0, qint64(mPreviewCount) + change));
    if (mRuns.empty())
    {
        SetExactBounds();
        return;
    }
    // A removal leaves the bounds as they were; they only ever widen here.
    if (flags == 0)
        return;
    mFirstIndex = mFirstIndex == ZData::NoDataIndex ? index : std::min(mFirstIndex, index);
    mLastIndex = mLastIndex == ZData::NoDataIndex ? index : std::max(mLastIndex, index);
}

void ZAttributeExceptionList::StoreAttributes(unsigned int first, QVector<ZDataValue>& values)
{
    if (values.isEmpty())
        return;
    // One rewrite per stretch of equal flags, over the indexes below NoDataIndex.
    const ZDataValue* const v = values.constData();
    const int n = int(std::min<quint64>(quint64(values.size()), quint64(ZData::NoDataIndex) - first));
    int k = 0;
    while (k < n)
    {
        const unsigned int flags = v[k].GetFlags();
        int end = k + 1;
        while (end < n && v[end].GetFlags() == flags)
            ++end;
        const qint64 change = Rewrite(first + unsigned(k), first + unsigned(end - 1),
                                      [flags](unsigned int, unsigned int, unsigned int) { return flags; });
        mPreviewCount = unsigned(std::max<qint64>(0, qint64(mPreviewCount) + change));
        k = end;
    }
    SetExactBounds();
}

void ZAttributeExceptionList::StoreAttributes(unsigned int first, unsigned int last, unsigned int attributes)
{
    if (last < first)
        return;
    // State bits must not get into a run, as ApplyAttributes would then mix them into the state of
    // the values.
    attributes &= ZDataValue::FlagsMask;
    const qint64 change =
        Rewrite(first, last, [attributes](unsigned int, unsigned int, unsigned int) { return attributes; });
    mPreviewCount = unsigned(std::max<qint64>(0, qint64(mPreviewCount) + change));
    SetExactBounds();
}

void ZAttributeExceptionList::DeleteDataAttributeRange(unsigned int first, unsigned int last)
{
    if (mRuns.empty() || mLastIndex < first || last < first)
        return;
    const quint64 removed = Length(first, last);
    Rewrite(first, last, [](unsigned int, unsigned int, unsigned int) { return 0u; });
    // The range is clear now, so the runs from here on start behind last, and taking off the
    // removed length cannot go below 0. Deleting 6..7 between equal runs 2..5 and 8..9 moves the
    // second to 6..7, and the merge makes one run 2..7.
    const size_t behind = size_t(FirstEndingAtOrAfter(first) - mRuns.begin());
    for (size_t i = behind; i < mRuns.size(); ++i)
    {
        mRuns[i].first = unsigned(mRuns[i].first - removed);
        mRuns[i].last = unsigned(mRuns[i].last - removed);
    }
    // The runs on both sides of the deleted range now touch.
    MergeAround(behind, behind);
    RecountPreview();
    SetExactBounds();
}

void ZAttributeExceptionList::AdjustIndexesForDataCacheInsertion(unsigned int index, unsigned int count)
{
    if (mRuns.empty() || count == 0)
        return;
    auto it = mRuns.begin() + (FirstEndingAtOrAfter(index) - mRuns.cbegin());
    // A run across the insertion point is split: the values inserted there carry no flags.
    if (it != mRuns.end() && it->first < index)
    {
        // The tail is copied before the run is shortened, and the loop goes on from the iterator
        // insert returns. Inserting 2 rows at 5 into a run 3..8 leaves 3..4 and moves the tail
        // 5..8 to 7..10. As many indexes are marked as before, so the preview count stays valid.
        const Run tail{index, it->last, it->attributes};
        it->last = index - 1;
        it = mRuns.insert(it + 1, tail);
    }
    for (; it != mRuns.end(); ++it)
    {
        it->first += count;
        it->last += count;
    }
    SetExactBounds();
}

void ZAttributeExceptionList::Save(QDomElement& element)
{
    QDomDocument doc = element.ownerDocument();
    for (const Run& r : mRuns)
    {
        // The document grows with the number of marked indexes, not of runs. The 64-bit counter
        // lets the loop end even when last is the highest unsigned index.
        for (quint64 i = r.first; i <= r.last; ++i)
        {
            QDomElement child = doc.createElement(kRecordElement);
            DomUtils::SetAttribute(child, kIndexAttr, QString::number(i));
            DomUtils::SetAttribute(child, kAttributesAttr, QString::number(r.attributes));
            element.appendChild(child);
        }
    }
}

void ZAttributeExceptionList::Open(QDomElement& element)
{
    Clear();
    struct Record
    {
        unsigned int index;
        unsigned int attributes;
    };
    std::vector<Record> records;
    for (QDomElement child = element.firstChildElement(kRecordElement); !child.isNull();
         child = child.nextSiblingElement(kRecordElement))
    {
        bool indexOk = false;
        bool attributesOk = false;
        const unsigned int index = child.attribute(kIndexAttr).toUInt(&indexOk);
        // Only flags: a state byte from the document would change the state of the values it marks.
        const unsigned int attributes =
            child.attribute(kAttributesAttr).toUInt(&attributesOk) & ZDataValue::FlagsMask;
        if (indexOk && attributesOk && attributes != 0 && index != ZData::NoDataIndex)
            records.push_back({index, attributes});
    }
    // Append joins runs only when they come in index order, which the document need not keep.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.index < b.index; });
    // At most one record per index: the flags of repeated indexes add up.
    for (size_t i = 0; i < records.size();)
    {
        Record r = records[i];
        for (++i; i < records.size() && records[i].index == r.index; ++i)
            r.attributes |= records[i].attributes;
        Append(mRuns, r.index, r.index, r.attributes);
    }
    RecountPreview();
    SetExactBounds();
}
