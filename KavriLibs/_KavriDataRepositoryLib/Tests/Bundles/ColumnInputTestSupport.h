#pragma once
#include "DataSetTestSupport.h"
#include "DataSourceTestSupport.h"
#include "SilentInputOwner.h"
#include "StartedRepository.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataInput.h"
#include "ZDataSet.h"

#include <QUuid>
#include <memory>
#include <vector>

namespace KavriTest
{
// Inputs bound to columns of given values, one measurement each, with times 0, 1, 2, ...
class ColumnInputFixture : public DataSetFixture
{
protected:
    void TearDown() override
    {
        for (auto& input : inputs)
            input->ConnectToData(nullptr, ZData::NullSetID, false);
        inputs.clear();
        measurements.clear();
        DataSetFixture::TearDown();
    }

    // Values may carry flags (excluded). Without times the rows are at 0, 1, 2, ...
    ZDataInput* AddFlaggedColumn(const std::vector<ZDataValue>& values, const std::vector<double>& times = {})
    {
        return AddFlaggedColumnOf(std::make_unique<TestMeasurement>(inputOwner.store), values, times);
    }

    // The column of a measurement of the test's own kind.
    ZDataInput* AddFlaggedColumnOf(std::unique_ptr<TestMeasurement> measurement,
                                   const std::vector<ZDataValue>& values,
                                   const std::vector<double>& times = {})
    {
        measurements.push_back(std::move(measurement));
        TestMeasurement& m = *measurements.back();
        auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                                 false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &m);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(
                set->_AppendDataValue(ZDataValue(times.empty() ? double(i) : times[i]), values[i], true), 0u);
        m.AddDataSetToList(set);
        inputs.push_back(std::make_unique<ZDataInput>(&inputOwner));
        inputs.back()->ConnectToData(&m, set->GetDataSetID(), false);
        return inputs.back().get();
    }

    ZDataInput* AddColumn(const std::vector<double>& values, const std::vector<double>& times = {})
    {
        return AddFlaggedColumn(std::vector<ZDataValue>(values.begin(), values.end()), times);
    }

    // A time column: its values are its times.
    ZDataInput* AddTimeColumn(const std::vector<double>& times) { return AddColumn(times, times); }

    static ZDataValue Excluded(double value) { return ZDataValue(ZDataValue::ExcludedFlag, value); }

    // Its store is the repository the columns and inputs report to: none unless a fixture starts one.
    SilentInputOwner inputOwner;
    std::vector<std::unique_ptr<TestMeasurement>> measurements;
    std::vector<std::unique_ptr<ZDataInput>> inputs;
};

// The columns in a started repository over the hardware-manager double, which compares their tokens.
class StartedColumnFixture : public ColumnInputFixture
{
protected:
    void SetUp() override
    {
        ColumnInputFixture::SetUp();
        mHardware = std::make_unique<VorlanManagerTestDouble>();
        ZData::StartRepository();
        inputOwner.store = StartedRepository();
    }
    void TearDown() override
    {
        ZData::StopRepository();
        mHardware.reset();
        ColumnInputFixture::TearDown();
    }

    std::unique_ptr<VorlanManagerTestDouble> mHardware;
};
} // namespace KavriTest
