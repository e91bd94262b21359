/*
 * Passes reads on to the upstream adapter and sets or clears the selected flag on what comes back.
 * The four single-value reads each hand MarkedRead a small function that does the upstream read
 * and names the row to look up; the range read follows the same steps for a whole vector. The
 * mutex is held from before the upstream read until the flags are settled, and a failed upstream
 * read returns its code before the selection set is asked.
 */
#include "ZSelectionAdapter.h"
#include "ZDataError.h"
#include "ZSelectionManager.h"
#include "ZSelectionSet.h"
#include <utility>

using ZData::DataError;

namespace
{
// Runs use(set) while the GUI thread cannot delete the set; false without it.
template <typename Use> bool UseSet(const ZScopeAndSetReference& reference, Use&& use)
{
    ZSelectionManager* manager = ZSelectionManager::Instance();
    return manager != nullptr && manager->UseSelectionSet(reference, std::forward<Use>(use));
}

// Unlocks on every way out of a marking read.
class MutexRelease
{
public:
    // Takes over a mutex the caller has already locked; it never locks one itself.
    explicit MutexRelease(QMutex& mutex) : mMutex(mutex) {}
    ~MutexRelease() { mMutex.unlock(); }

private:
    QMutex& mMutex;
};
} // namespace

ZSelectionAdapter::ZSelectionAdapter(const ZScopeAndSetReference& reference, int lockTimeoutMs)
    : ZDataAdapter(kRank), mReference(reference), mLockTimeoutMs(lockTimeoutMs), mMutex(new QMutex)
{
}

ZSelectionAdapter::~ZSelectionAdapter()
{
    // Taking the lock waits for the read that holds it. It is given back at once because a QMutex
    // must not be destroyed while locked.
    mMutex->lock();
    mMutex->unlock();
}

ZAdapterToken ZSelectionAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()));
}

// Read gives the upstream's code and the row whose selection decides the flag.
template <typename Read> unsigned int ZSelectionAdapter::MarkedRead(ZDataValue& value, Read read) const
{
    // The release guard is created only after this succeeds, so a timed-out read never unlocks a
    // mutex another thread holds. The mutex is not recursive: a read that came back to this
    // adapter on the same thread would also time out here.
    if (!mMutex->tryLock(mLockTimeoutMs))
        return DataError::UndefinedResult;
    MutexRelease release(*mMutex);
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return DataError::NoDataConnection;
    unsigned int row = 0xFFFFFFFFu;
    const unsigned int code = read(*upstream, row);
    if (code != DataError::NoError)
        return code;
    // Stays false when there is no manager or no set, so a flag already on the value is cleared
    // rather than passed on.
    bool selected = false;
    UseSet(mReference, [&](ZSelectionSet& set) { selected = set.IsDataSelected(row, value); });
    if (selected)
        value.SetFlag(ZDataValue::SelectedFlag);
    else
        value.ClearFlag(ZDataValue::SelectedFlag);
    return DataError::NoError;
}

unsigned int ZSelectionAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return MarkedRead(value,
                      [&](const ZDataAdapter& upstream, unsigned int& row)
                      {
                          row = index;
                          return upstream.GetDataAtIndex(index, value);
                      });
}

unsigned int ZSelectionAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                        ZDataValue& value) const
{
    return MarkedRead(value,
                      [&](const ZDataAdapter& upstream, unsigned int& row)
                      {
                          // The row is known only once the upstream has filled in index, so it is
                          // copied after the call.
                          const unsigned int code = upstream.GetDataByIndependentVar(x, index, value);
                          row = index;
                          return code;
                      });
}

unsigned int ZSelectionAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    return MarkedRead(value,
                      [&](const ZDataAdapter& upstream, unsigned int& row)
                      {
                          // The current value is looked up as the last row, so a size of 8 gives
                          // row 7.
                          row = upstream.GetDataSize() - 1;
                          return upstream.GetCurrentDataValue(value);
                      });
}

unsigned int ZSelectionAdapter::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    return MarkedRead(value,
                      [&](const ZDataAdapter& upstream, unsigned int& row)
                      {
                          row = 0xFFFFFFFFu;
                          return upstream.EvaluateAt(x, value);
                      });
}

unsigned int ZSelectionAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                    QVector<ZDataValue>& values) const
{
    if (!mMutex->tryLock(mLockTimeoutMs))
        return DataError::UndefinedResult;
    MutexRelease release(*mMutex);
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream == nullptr)
        return DataError::NoDataConnection;
    const unsigned int code = upstream->GetDataRangeAtIndex(first, count, values);
    if (code != DataError::NoError)
        return code;
    // The set gets the first row and the whole vector in one call. Without a set nothing has
    // touched the flags, so they are cleared here.
    if (!UseSet(mReference, [&](ZSelectionSet& set) { set.CheckDataRangeSelected(int(first), values); }))
        for (ZDataValue& v : values)
            v.ClearFlag(ZDataValue::SelectedFlag);
    return DataError::NoError;
}
