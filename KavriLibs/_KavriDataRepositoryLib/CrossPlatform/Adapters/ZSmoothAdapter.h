#pragma once
#include "ZCalcDataSpan.h"
#include "ZDataAdapter.h"
#include "ZSmoothOperator.h"
#include <atomic>
#include <mutex>

// Shows a chain's dependent values smoothed by Savitzky-Golay over a window of neighbouring rows.
// Sequential reads move the cached window by one row, and read the rows it moves over in growing blocks
// ahead of it; a range read moves it over the range's own rows. Change notifications are widened by half
// a span on each side, since a changed row changes the smoothed values around it.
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
    void OnFrameBegin(ZData::IDataRead& sender) override;
    void OnFrameEnd(ZData::IDataRead& sender) override;
    void InsertAdapter(ZDataAdapter* adapter) override;
    void DisconnectFromUpstreamAdapter() override;
    void ForgetUpstreamRows() override;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // The most rows read ahead of the window at once.
    static constexpr unsigned int kMaxReadAhead = 1024;

private:
    // Raw rows the current call has read itself, from `first` on.
    struct KnownRows
    {
        const ZDataValue* values = nullptr;
        unsigned int first = 0;
        unsigned int count = 0;
    };

    // The smoothed value at a row; the caller holds the lock. Without a raw value given (rawKnown false),
    // the raw value is read only where the window cannot smooth.
    unsigned int SmoothLocked(unsigned int index, unsigned int size, ZDataValue& value, bool rawKnown,
                              const KnownRows& known) const;
    // Adds rows first..last to the window: from the known rows, from the rows read ahead when the window
    // moves on, or else read, with rows ahead when it moves on.
    unsigned int FetchLocked(unsigned int first, unsigned int last, bool movingOn,
                             const KnownRows& known) const;
    // Drops the window, the rows read ahead and the size known when the upstream reported a change since
    // they were read.
    void ForgetChangedRowsLocked() const;
    // Whether the row's window lies inside the rows known to be there: rows appended since leave it as it
    // was, so that its value needs no size read.
    bool WindowInsideKnownRowsLocked(unsigned int index) const;
    // Keeps a size read while the upstream reported `changes` changes, unless it reported more since.
    void NoteSizeLocked(unsigned int size, unsigned int changes) const;

    unsigned int mSpan = ZSmoothOperator::kDefaultSpan;
    unsigned int mHalfSpan = ZSmoothOperator::kDefaultSpan / 2;
    // Guards the operator, the window and the rows read ahead; taken by every smoothed read.
    mutable std::mutex mLock;
    mutable ZSmoothOperator mOperator;
    mutable ZCalcDataSpan mWindow;
    // Raw rows from mAheadFirst on; the next read ahead takes mReadAhead rows, twice as many as the last.
    mutable QVector<ZDataValue> mAhead;
    mutable unsigned int mAheadFirst = 0;
    mutable unsigned int mReadAhead = 1;
    // The upstream's size as last read; 0 when unknown.
    mutable unsigned int mKnownSize = 0;
    // Counts the upstream's changes other than appends, on whatever thread reports them, and the count the
    // window, the rows ahead and the known size were read under: they are dropped when it moves on.
    std::atomic<unsigned int> mChanges{0};
    mutable unsigned int mRowsChanges = 0;
};
