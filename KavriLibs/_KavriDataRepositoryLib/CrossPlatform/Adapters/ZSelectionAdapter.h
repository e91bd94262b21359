#pragma once
#include "ZDataAdapter.h"
#include "ZScopeAndSetReference.h"
#include <QMutex>
#include <memory>

// Marks every number read through it with the selected flag exactly when its row lies in an active
// selection of the column's selection set. Sets are updated on other threads, so a marking read waits a
// bounded time for the adapter's mutex and answers UndefinedResult (11) rather than wait for ever.
class ZSelectionAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int kRank = 10;
    // How long a marking read waits for another read on the same adapter, unless it is told otherwise.
    static constexpr int kLockTimeoutMs = 1000;

    explicit ZSelectionAdapter(const ZScopeAndSetReference& reference, int lockTimeoutMs = kLockTimeoutMs);
    // Waits, without limit, for a read in progress.
    ~ZSelectionAdapter() override;

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::Selection; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }
    const ZScopeAndSetReference& GetReference() const { return mReference; }

    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    using ZDataAdapter::GetCurrentDataValue;
    using ZDataAdapter::GetDataAtIndex;
    using ZDataAdapter::GetDataByIndependentVar;
    using ZDataAdapter::GetDataRangeAtIndex;

private:
    template <typename Read> unsigned int MarkedRead(ZDataValue& value, Read read) const;

    ZScopeAndSetReference mReference;
    const int mLockTimeoutMs;
    std::unique_ptr<QMutex> mMutex;
};
