#pragma once
#include "ZCalcDataSpan.h"
#include "ZDataAdapter.h"
#include "ZSmoothOperator.h"
#include <mutex>

// Shows a chain's dependent values smoothed by Savitzky-Golay over a window of neighbouring rows.
// Sequential reads move the cached window by one row. Change notifications are widened by half a span on
// each side, since a changed row changes the smoothed values around it.
class ZSmoothAdapter : public ZDataAdapter
{
public:
    explicit ZSmoothAdapter(unsigned int rank);
    // Unlinks from the upstream first, then waits for a read still running before tearing down.
    ~ZSmoothAdapter() override;

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::Smoothing; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return ValueChanging; }
    bool PreservesRegularInterval() const override { return false; }
    void SetAdapterParameter1(const QVariant& value) override;

    // Spans below 2 or past the operator's longest are ignored; an even span is made odd.
    void SetSpan(unsigned int span);
    unsigned int GetSpan() const { return mSpan; }
    unsigned int GetHalfSpan() const { return mHalfSpan; }

    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    using ZDataAdapter::GetCurrentDataValue;
    using ZDataAdapter::GetDataAtIndex;
    using ZDataAdapter::GetDataByIndependentVar;
    using ZDataAdapter::GetDataRangeAtIndex;

    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    // The smoothed value at a row whose raw value is known; the caller holds the lock.
    unsigned int SmoothLocked(unsigned int index, unsigned int size, ZDataValue& value) const;

    unsigned int mSpan = ZSmoothOperator::kDefaultSpan;
    unsigned int mHalfSpan = ZSmoothOperator::kDefaultSpan / 2;
    mutable std::mutex mLock;
    mutable ZSmoothOperator mOperator;
    mutable ZCalcDataSpan mWindow;
    mutable QVector<ZDataValue> mFetched;
};
