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

inline bool LessIndex(const ZAttributeExceptionList::Record& r, unsigned int index)
{
    return r.index < index;
}
} // namespace

ZAttributeExceptionList::~ZAttributeExceptionList()
{
    Clear();
}

std::vector<ZAttributeExceptionList::Record>::iterator ZAttributeExceptionList::LowerBound(unsigned int index)
{
    return std::lower_bound(mRecords.begin(), mRecords.end(), index, LessIndex);
}

std::vector<ZAttributeExceptionList::Record>::const_iterator
ZAttributeExceptionList::LowerBound(unsigned int index) const
{
    return std::lower_bound(mRecords.begin(), mRecords.end(), index, LessIndex);
}

void ZAttributeExceptionList::SetExactBounds()
{
    if (mRecords.empty())
    {
        mFirstIndex = mLastIndex = ZData::NoDataIndex;
        mPreviewCount = 0;
        return;
    }
    mFirstIndex = mRecords.front().index;
    mLastIndex = mRecords.back().index;
}

void ZAttributeExceptionList::RecountPreview()
{
    mPreviewCount = unsigned(std::count_if(mRecords.begin(), mRecords.end(),
                                           [](const Record& r) { return (r.attributes & kPreview) != 0; }));
}

unsigned int ZAttributeExceptionList::GetAttributes(unsigned int index) const
{
    const auto it = LowerBound(index);
    return (it != mRecords.end() && it->index == index) ? it->attributes : 0u;
}

void ZAttributeExceptionList::Clear()
{
    mRecords.clear();
    mFirstIndex = mLastIndex = ZData::NoDataIndex;
    mPreviewCount = 0;
}

void ZAttributeExceptionList::Exclude(unsigned int first, unsigned int last,
                                      QVector<IncludeExcludeRecoveryRec>& records)
{
    if (first == ZData::NoDataIndex || last == ZData::NoDataIndex || last < first)
        return;

    // Merge the range into the sorted records in one pass.
    std::vector<Record> merged;
    merged.reserve(mRecords.size() + (quint64(last) - first + 1));
    auto it = LowerBound(first);
    merged.insert(merged.end(), mRecords.begin(), it);

    bool inRun = false;
    unsigned int runStart = 0;
    for (quint64 i = first; i <= last; ++i)
    {
        const unsigned int index = unsigned(i);
        bool changed = true;
        if (it != mRecords.end() && it->index == index)
        {
            changed = (it->attributes & kExcluded) == 0;
            merged.push_back({index, it->attributes | kExcluded});
            ++it;
        }
        else
        {
            merged.push_back({index, kExcluded});
        }
        if (changed && !inRun)
        {
            inRun = true;
            runStart = index;
        }
        else if (!changed && inRun)
        {
            inRun = false;
            records.append(
                IncludeExcludeRecoveryRec(IncludeExcludeRecoveryRec::Excluded, runStart, index - 1));
        }
    }
    if (inRun)
        records.append(IncludeExcludeRecoveryRec(IncludeExcludeRecoveryRec::Excluded, runStart, last));
    merged.insert(merged.end(), it, mRecords.end());
    mRecords.swap(merged);
    SetExactBounds();
}

void ZAttributeExceptionList::Include(unsigned int first, unsigned int last,
                                      QVector<IncludeExcludeRecoveryRec>& records)
{
    if (last < first || last == ZData::NoDataIndex || mRecords.empty() || last < mFirstIndex ||
        first > mLastIndex)
        return;

    bool inRun = false;
    unsigned int runStart = 0;
    unsigned int runEnd = 0;
    auto closeRun = [&]()
    {
        if (inRun)
            records.append(IncludeExcludeRecoveryRec(IncludeExcludeRecoveryRec::Included, runStart, runEnd));
        inRun = false;
    };
    for (auto it = LowerBound(first); it != mRecords.end() && it->index <= last; ++it)
    {
        if ((it->attributes & kExcluded) == 0)
        {
            closeRun();
            continue;
        }
        it->attributes &= ~kExcluded;
        if (inRun && it->index == runEnd + 1)
        {
            runEnd = it->index;
        }
        else
        {
            closeRun();
            inRun = true;
            runStart = runEnd = it->index;
        }
    }
    closeRun();
    CleanOutEmptyItems();
}

void ZAttributeExceptionList::CleanOutEmptyItems()
{
    mRecords.erase(
        std::remove_if(mRecords.begin(), mRecords.end(), [](const Record& r) { return r.attributes == 0; }),
        mRecords.end());
    const unsigned int preview = mPreviewCount;
    SetExactBounds();
    mPreviewCount = preview;
}

bool ZAttributeExceptionList::HasExcludedValue(unsigned int first, unsigned int last) const
{
    if (last < first || last == ZData::NoDataIndex || mRecords.empty() || last < mFirstIndex ||
        first > mLastIndex)
        return false;
    for (auto it = LowerBound(first); it != mRecords.end() && it->index <= last; ++it)
        if (it->attributes & kExcluded)
            return true;
    return false;
}

bool ZAttributeExceptionList::HasNonExcludedValue(unsigned int first, unsigned int last) const
{
    if (last < first || last == ZData::NoDataIndex)
        return false;
    if (mRecords.empty() || last < mFirstIndex || first > mLastIndex)
        return true;
    // Every index of the range must have an excluded record for the answer to be false.
    quint64 excluded = 0;
    for (auto it = LowerBound(first); it != mRecords.end() && it->index <= last; ++it)
    {
        if ((it->attributes & kExcluded) == 0)
            return true;
        ++excluded;
    }
    return excluded < quint64(last) - first + 1;
}

void ZAttributeExceptionList::RemoveAllPreviewAttributes(unsigned int& first, unsigned int& last)
{
    first = last = ZData::NoDataIndex;
    auto it = std::find_if(mRecords.begin(), mRecords.end(),
                           [](const Record& r) { return (r.attributes & kPreview) != 0; });
    if (it != mRecords.end())
    {
        first = it->index;
        for (; it != mRecords.end() && (it->attributes & kPreview); ++it)
        {
            it->attributes &= ~kPreview;
            last = it->index;
        }
        CleanOutEmptyItems();
    }
    mPreviewCount = 0;
}

void ZAttributeExceptionList::ApplyAttributes(unsigned int index, ZDataValue& value) const
{
    if (mRecords.empty() || index < mFirstIndex || index > mLastIndex)
        return;
    const auto it = LowerBound(index);
    if (it != mRecords.end() && it->index == index)
        value.SetAttributes(value.GetAttributes() | it->attributes);
}

void ZAttributeExceptionList::ApplyAttributes(unsigned int first, QVector<ZDataValue>& values) const
{
    if (mLastIndex == ZData::NoDataIndex || mLastIndex < first || values.isEmpty())
        return;
    const quint64 end = quint64(first) + unsigned(values.size()); // one past the range
    if (end <= mFirstIndex)
        return;
    for (auto it = LowerBound(first); it != mRecords.end() && it->index < end; ++it)
    {
        ZDataValue& v = values[int(it->index - first)];
        v.SetAttributes(v.GetAttributes() | it->attributes);
    }
}

size_t ZAttributeExceptionList::StoreAt(size_t pos, unsigned int index, unsigned int flags)
{
    while (pos < mRecords.size() && mRecords[pos].index < index)
        ++pos;
    if (pos < mRecords.size() && mRecords[pos].index == index)
    {
        const bool wasPreview = (mRecords[pos].attributes & kPreview) != 0;
        if (flags != 0)
        {
            const bool isPreview = (flags & kPreview) != 0;
            if (isPreview && !wasPreview)
                ++mPreviewCount;
            else if (!isPreview && wasPreview && mPreviewCount > 0)
                --mPreviewCount;
            mRecords[pos].attributes = flags;
            return pos + 1;
        }
        if (wasPreview && mPreviewCount > 0)
            --mPreviewCount;
        mRecords.erase(mRecords.begin() + long(pos));
        return pos;
    }
    if (flags == 0)
        return pos;
    mRecords.insert(mRecords.begin() + long(pos), Record{index, flags});
    if (flags & kPreview)
        ++mPreviewCount;
    return pos + 1;
}

void ZAttributeExceptionList::StoreAttributes(unsigned int index, const ZDataValue& value)
{
    const unsigned int flags = value.GetFlags();
    StoreAt(size_t(LowerBound(index) - mRecords.begin()), index, flags);
    if (mRecords.empty())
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
    size_t pos = size_t(LowerBound(first) - mRecords.begin());
    for (int k = 0; k < values.size(); ++k)
    {
        const quint64 index = quint64(first) + unsigned(k);
        if (index >= ZData::NoDataIndex)
            break;
        pos = StoreAt(pos, unsigned(index), values[k].GetFlags());
    }
    SetExactBounds();
}

void ZAttributeExceptionList::StoreAttributes(unsigned int first, unsigned int last, unsigned int attributes)
{
    if (last < first)
        return;
    attributes &= ZDataValue::FlagsMask;
    auto lo = LowerBound(first);
    auto hi = std::upper_bound(lo, mRecords.end(), last,
                               [](unsigned int index, const Record& r) { return index < r.index; });
    const auto removedPreview =
        unsigned(std::count_if(lo, hi, [](const Record& r) { return (r.attributes & kPreview) != 0; }));
    const quint64 count = quint64(last) - first + 1;
    if (attributes == 0)
    {
        mRecords.erase(lo, hi);
    }
    else if (lo == mRecords.end())
    {
        // Marks of values appended behind every record: the usual case while samples come in.
        mRecords.reserve(mRecords.size() + size_t(count));
        for (quint64 i = first; i <= last; ++i)
            mRecords.push_back({unsigned(i), attributes});
    }
    else
    {
        std::vector<Record> merged;
        merged.reserve(size_t(lo - mRecords.begin()) + size_t(count) + size_t(mRecords.end() - hi));
        merged.insert(merged.end(), mRecords.begin(), lo);
        for (quint64 i = first; i <= last; ++i)
            merged.push_back({unsigned(i), attributes});
        merged.insert(merged.end(), hi, mRecords.end());
        mRecords.swap(merged);
    }
    mPreviewCount -= std::min(removedPreview, mPreviewCount);
    if (attributes & kPreview)
        mPreviewCount += unsigned(count);
    SetExactBounds();
}

void ZAttributeExceptionList::DeleteDataAttributeRange(unsigned int first, unsigned int last)
{
    if (mRecords.empty() || mLastIndex < first || last < first)
        return;
    const quint64 removed = quint64(last) - first + 1;
    auto lo = LowerBound(first);
    auto hi = std::upper_bound(lo, mRecords.end(), last,
                               [](unsigned int index, const Record& r) { return index < r.index; });
    for (auto it = hi; it != mRecords.end(); ++it)
        it->index = unsigned(it->index - removed);
    mRecords.erase(lo, hi);
    RecountPreview();
    SetExactBounds();
}

void ZAttributeExceptionList::AdjustIndexesForDataCacheInsertion(unsigned int index, unsigned int count)
{
    if (mRecords.empty())
        return;
    for (auto it = LowerBound(index); it != mRecords.end(); ++it)
        it->index += count;
    SetExactBounds();
}

void ZAttributeExceptionList::Save(QDomElement& element)
{
    QDomDocument doc = element.ownerDocument();
    for (const Record& r : mRecords)
    {
        QDomElement child = doc.createElement(kRecordElement);
        DomUtils::SetAttribute(child, kIndexAttr, QString::number(r.index));
        DomUtils::SetAttribute(child, kAttributesAttr, QString::number(r.attributes));
        element.appendChild(child);
    }
}

void ZAttributeExceptionList::Open(QDomElement& element)
{
    Clear();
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
            mRecords.push_back({index, attributes});
    }
    std::stable_sort(mRecords.begin(), mRecords.end(),
                     [](const Record& a, const Record& b) { return a.index < b.index; });
    // At most one record per index.
    std::vector<Record> unique;
    unique.reserve(mRecords.size());
    for (const Record& r : mRecords)
    {
        if (!unique.empty() && unique.back().index == r.index)
            unique.back().attributes |= r.attributes;
        else
            unique.push_back(r);
    }
    mRecords.swap(unique);
    RecountPreview();
    SetExactBounds();
}
