#pragma once
#include "ConditionTester.h"
#include "IDataBundleOwner.h"
#include "ZCondition.h"
#include <memory>

namespace ZData
{
class IDataBundle;
class ZDataSourceReplacedEventArgs;
} // namespace ZData

// The start or stop condition of a settings set: one-shot, tested on the live data of its source while
// experiment control waits for the start or records until the stop. While testing it holds a private
// one-input bundle over its source whose tester adapter hands every new value to the test.
class ZStartStopCondition : public ZCondition, public ZData::IDataBundleOwner
{
public:
    ZStartStopCondition();
    ~ZStartStopCondition() override;

    // A start or stop condition is always one-shot.
    ExperimentControls::Error::Enum SetOneShot(bool oneShot) override;
    // Without a test nothing passes.
    bool Test(const ZDataValue& value) override;
    // Stops testing before the subscribers hear of it.
    void Trigger(double time) override;
    // Keeps the threshold in the unit the source shows.
    void OnDataUnitsChanged(ZData::IDataSource& source, ZData::ZUnitChangedEventArgs& args) override;

    // Builds the test for the behaviour and, the first time, the bundle that feeds it. Nothing happens to
    // an inactive condition.
    virtual void StartTesting();
    // Ends testing: the condition becomes inactive and gives up its test and bundle.
    virtual void StopTesting();

    QString GetBundleOwnerDescription() override { return QStringLiteral("Start/Stop condition."); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }

    void OnDataSourceReplaced(ZData::IRepository& repository, ZData::ZDataSourceReplacedEventArgs& args);

    ZData::IDataBundle* GetTestBundle() const { return mTestBundle; }
    ConditionTester* GetTest() const { return mTest.get(); }

private:
    void ReleaseTesting();

    ZData::IDataBundle* mTestBundle = nullptr;
    std::unique_ptr<ConditionTester> mTest;
    bool mFiring = false;
};
