#pragma once
#include "DataSetTestSupport.h"
#include "DataSourceTestSupport.h"
#include "EventPump.h"
#include "IDataBundle.h"
#include "ZDataAdapter.h"
#include "ZDataBundleSeam.h"
#include "ZDataSet.h"
#include "ZDataStats.h"
#include "ZDataStatsCalculation.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QThread>
#include <QVector>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace KavriTest
{
// The measurement behind a statistics column's data set, with a source of the given type.
class StatsSetOwner : public FakeDataSetContainer
{
public:
    explicit StatsSetOwner(ZData::DataSourceType::Enum type) : source(nullptr, type) {}
    ZData::IDataSource* GetDataSource() override { return &source; }
    TestDataSource source;
};

// A column for the statistics worker: its rows in memory behind a mutex, so that a test appends while
// the worker reads. Its data set holds no values; it answers the activity flags, the data group and the
// source type. Reads can be held until released, made to fail once, and are logged.
class StatsColumn : public ZDataAdapter
{
public:
    StatsColumn(ZData::DataParameter::DataGroup::Enum group, ZData::DataSourceType::Enum type)
        : ZDataAdapter(0), mOwner(type)
    {
        const auto cache = []
        {
            auto* c = new ZDataCache(false);
            c->Initialize(0);
            return c;
        };
        mSet = std::make_unique<ZDataSet>(ExperimentUID(QUuid::createUuid()), 1u, group, false,
                                          ZData::IndependentVariableType::Time, cache(), cache(), &mOwner);
    }
    explicit StatsColumn(ZData::DataSourceType::Enum type = ZData::DataSourceType::SensorMeasurement)
        : StatsColumn(ZData::DataParameter::DataGroup::Run, type)
    {
    }

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override { return ZData::DataAdapterType::DataSet; }
    ZAdapterToken GetAdapterToken() const override { return ZAdapterToken(0, GetAdapterType(), 0); }
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    ZData::IDataInfo* GetDataInfo() override { return mSet.get(); }
    unsigned int GetDataSize() const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return unsigned(mValues.size());
    }
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mHeldReaders;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mHold; });
        --mHeldReaders;
        mReads.emplace_back(first, count);
        if (first == mFailAt)
        {
            mFailAt = kNoRow;
            return ZData::DataError::StorageBufferError;
        }
        if (first >= unsigned(mValues.size()))
            return ZData::DataError::InvalidIndex;
        count = std::min(count, unsigned(mValues.size()) - first);
        values = mValues.mid(int(first), int(count));
        return ZData::DataError::NoError;
    }
    using ZDataAdapter::GetDataRangeAtIndex;

    void Append(const ZDataValue& value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.append(value);
    }
    void Append(const std::vector<double>& values)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (double v : values)
            mValues.append(ZDataValue(v));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.clear();
    }
    // Raises the column's change event for rows first to last.
    void Announce(unsigned int first, unsigned int last,
                  ZData::DataValueChangeAction::Enum action = ZData::DataValueChangeAction::Appended)
    {
        ZData::ZDataChangedEventArgs args(first, last, action);
        DataValuesChanged.Raise(*this, args);
    }
    void SetLive(bool live) { mSet->SetCollectingData(live); }

    // Reads block from now until Release.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = false;
        mChanged.notify_all();
    }
    // Waits (bounded) until a reader is blocked by Hold.
    bool WaitForHeldReader()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(5), [this] { return mHeldReaders > 0; });
    }
    int HeldReaders() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHeldReaders;
    }
    // The next read starting at `row` fails.
    void FailOnceAt(unsigned int row)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFailAt = row;
    }
    // The first row and count asked by each read so far.
    std::vector<std::pair<unsigned int, unsigned int>> Reads() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReads;
    }
    void ForgetReads()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReads.clear();
    }

private:
    static constexpr unsigned int kNoRow = 0xFFFFFFFFu;

    StatsSetOwner mOwner;
    std::unique_ptr<ZDataSet> mSet;
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    QVector<ZDataValue> mValues;
    bool mHold = false;
    mutable int mHeldReaders = 0;
    mutable unsigned int mFailAt = kNoRow;
    mutable std::vector<std::pair<unsigned int, unsigned int>> mReads;
};

// A bundle of two inputs whose answers the test sets: which inputs use selections, how many each holds,
// and their sources.
class StatsTestBundle : public ZDataBundleSeam
{
public:
    StatsTestBundle() : ZDataBundleSeam(nullptr, nullptr, ZData::BundleType::TwoD) {}
    unsigned int GetNumberOfInputs() const override { return 2; }
    bool IsInputUsingSelections(unsigned int input) const override
    {
        return input < 2 && usingSelections[input];
    }
    unsigned int GetNumberOfSelections(unsigned int input) const override
    {
        return input < 2 ? selections[input] : 0;
    }
    bool AnyInputHasSelections() const override { return selections[0] + selections[1] != 0; }
    ZData::IDataSource* GetDataSourceAccess(unsigned int input) const override
    {
        return input < 2 ? sources[input] : nullptr;
    }

    bool usingSelections[2] = {false, false};
    unsigned int selections[2] = {0, 0};
    ZData::IDataSource* sources[2] = {nullptr, nullptr};
};

// Counts the statistics events a column raises and keeps the last record.
struct StatsEventLog : ZEventHandlerHost
{
    explicit StatsEventLog(ZData::IDataRead& column)
    {
        column.StatsCalculationComplete.AddDelegate(MakeDelegate(this, &StatsEventLog::OnComplete));
    }
    void OnComplete(ZData::IDataRead&, ZData::ZDataStatsEventArgs& args)
    {
        ++events;
        records.push_back(args.info);
    }
    int events = 0;
    std::vector<ZStatisticsInfo> records;
};

// Statistics tests on the worker thread: results come back to the test thread's message queue, the
// poll is a few milliseconds (so the owner's handshake is too).
class StatsWorkerFixture : public DataSetFixture
{
protected:
    static constexpr unsigned int kPollMs = 4;

    void SetUp() override
    {
        DataSetFixture::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
    }

    // Pumps until the statistics hold a complete result.
    static bool WaitForComplete(const ZDataStats& stats)
    {
        return PumpUntil(
            [&stats]
            {
                const QList<ZPhysicalQuantity>& s = stats.GetCurrentStatistics();
                return stats.IsComplete() && s[ZStatisticsInfo::FurtherValue].IsValid();
            },
            5000);
    }
    static double Stat(const ZDataStats& stats, ZStatisticsInfo::Statistic which)
    {
        return stats.GetCurrentStatistics()[which].GetValue();
    }
    static bool Valid(const ZDataStats& stats, ZStatisticsInfo::Statistic which)
    {
        return stats.GetCurrentStatistics()[which].IsValid();
    }

    _ThreadWithMessageQueueQT mainQueue;
};
} // namespace KavriTest
