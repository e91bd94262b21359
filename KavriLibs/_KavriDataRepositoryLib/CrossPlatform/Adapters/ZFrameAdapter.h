#pragma once
#include "ZDataAdapter.h"
#include "ZEvent.h"

// Shows one frame of a column: the rows whose independent value lies in a window around a start value,
// renumbered from 0. Shows nothing until activated; reports FrameEnd once the window's last row arrived.
class ZFrameAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int kRank = 46;

    ZEvent<ZFrameAdapter&> FrameAdapterDeleted;

    ZFrameAdapter(bool relativeValues, bool independentIsTime);
    ~ZFrameAdapter() override;

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::Frame; }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    void SetFrameSize(double before, double after);
    void Activate(double startValue);
    // Places the window on the upstream's rows. A window that begins before the first row starts at row 0.
    void Update();
    void GetFrameIndexes(unsigned int& first, unsigned int& last) const;
    double GetStartValue() const { return mStartValue; }
    bool IsActive() const { return mActive; }
    bool IsCollecting() const { return mCollecting; }
    bool IsIndependentTime() const { return mIndependentIsTime; }

    unsigned int GetDataSize() const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    using ZDataAdapter::GetDataRangeAtIndex;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;

    // Changes that lie wholly outside the frame are not passed on and complete nothing.
    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;

private:
    bool IsPlaced() const { return mActive && mFirstIndex != 0xFFFFFFFFu && mLastIndex != 0xFFFFFFFFu; }
    // The upstream row of a frame row; false outside the frame or while it is not placed.
    bool UpstreamRow(unsigned int index, unsigned int& row) const;
    void MakeRelative(ZDataValue& value) const;

    bool mCollecting = false;
    unsigned int mFirstIndex = 0xFFFFFFFFu;
    unsigned int mLastIndex = 0xFFFFFFFFu;
    double mStartValue = 0.0;
    double mWindowBegin = 0.0;
    double mWindowEnd = 0.0;
    double mBeforeSize = 0.0;
    double mAfterSize = 0.0;
    bool mActive = false;
    bool mIndependentIsTime = false;
    bool mRelativeValues = false;
};
