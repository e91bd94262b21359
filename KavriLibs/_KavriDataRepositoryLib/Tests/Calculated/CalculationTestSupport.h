#pragma once
#include "CalculationExpressionTestDouble.h"
#include "ICalculationThreadOwner.h"
#include "IDataBundlenD.h"
#include "ZDataPoint2D.h"
#include "ZDataSet.h"
#include "ZSystemUtility.h"

#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace KavriTest
{
// An expression that gives x = index and y = 2 * (input 0 of the bundle at that row), or 2 * index
// without a bundle. It counts every evaluation per index, can stop at one index (result 2), can stall
// now and then, and can claim a span or a lossy rule.
class DoublingExpression : public CalculationExpressionTestDouble
{
public:
    explicit DoublingExpression(unsigned int capacity = 0) : evaluations(capacity) { isModelRange = false; }

    int OnEvaluate(const ExperimentUID&, unsigned int index, ZData::IDataBundlenD* bundle, bool,
                   ZDataPoint2D& out) override
    {
        if (index < evaluations.size())
            evaluations[index].fetch_add(1, std::memory_order_relaxed);
        if (index == stopAt)
            return 2;
        if (stallEvery != 0 && index % stallEvery == 0)
            ZSystemUtility::SleepMilliseconds(NextStall());
        double x = index;
        if (bundle != nullptr)
        {
            ZDataValue value;
            if (bundle->GetDataFromInput(0, index, value) != ZData::DataError::NoError)
                return 1;
            x = value.GetValue();
        }
        out.x = ZDataValue(double(index));
        out.y = ZDataValue(2.0 * x);
        return 0;
    }
    bool UsesSpanOfData(unsigned long& width) override
    {
        width = span;
        return span != 0;
    }
    bool IsLossyCalculation(bool& isLossy, unsigned long& back, unsigned long& ahead) override
    {
        isLossy = lossy;
        back = ahead = 0;
        return lossy;
    }
    bool IsModelRange(bool& continuous, bool& second) override
    {
        continuous = second = false;
        return false;
    }
    void GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>& list) override
    {
        list = dependencies;
    }

    std::vector<std::atomic<int>> evaluations;
    unsigned int stopAt = 0xFFFFFFFFu;
    unsigned int stallEvery = 0;
    unsigned long span = 0;
    bool lossy = false;
    QList<ZExpressionDataDependencyInfo> dependencies;

private:
    unsigned int NextStall()
    {
        std::lock_guard<std::mutex> lock(mRandomMutex);
        return std::uniform_int_distribution<unsigned int>(0, 3)(mRandom);
    }
    std::mutex mRandomMutex;
    std::mt19937 mRandom{52};
};

// Records each applied order; can ask the thread to stop calling.
class RecordingThreadOwner : public ICalculationThreadOwner
{
public:
    bool OnWorkOrderCompleted(ZDataSet* set, unsigned int first, unsigned int last) override
    {
        calls.push_back({first, last});
        sizes.push_back(set != nullptr ? set->GetDataSize() : 0u);
        return answer;
    }
    struct Range
    {
        unsigned int first;
        unsigned int last;
    };
    std::vector<Range> calls;
    std::vector<unsigned int> sizes;
    bool answer = false;
};
} // namespace KavriTest
