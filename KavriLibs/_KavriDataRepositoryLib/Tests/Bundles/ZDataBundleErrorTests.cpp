/*
 * Checks how a bundle works out the error amount of a row of one of its inputs: as a percentage of
 * the value, as a fixed amount, or from a second column found through a data token. The minimum
 * and maximum sides are stored apart, and an input can follow the uncertainty of its source until
 * an amount is set by hand. Calls with an input number that does not exist must answer neutral
 * values and leave the other inputs alone.
 */
#include "ColumnInputTestSupport.h"
#include "MeasurementRepositoryTestSupport.h"
#include "ZDataBundle.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using ZData::ErrorUncertaintyType;
using ZData::ErrorUncertaintyValue;

namespace
{
class BundleErrorTest : public ColumnInputFixture
{
protected:
    // The bundle lets go of the columns before they go.
    void TearDown() override
    {
        bundlePtr.reset();
        ColumnInputFixture::TearDown();
    }

    // Input 0 of the bundle reads a column of the given values.
    ZDataInput* ConnectErrorBundleInput(const std::vector<double>& values)
    {
        ZDataInput* column = AddColumn(values);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The new
        // input must get number 0, so a test can call this helper once.
        EXPECT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
        ZDataInput* input = bundle.GetInput(0);
        input->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
        return input;
    }

    // Declared before the bundle because the bundle is built with its address; members are also
    // destroyed in reverse, so it outlives the bundle.
    MeasurementRepository repository;
    std::unique_ptr<ZDataBundle> bundlePtr = std::make_unique<ZDataBundle>(&repository, nullptr);
    // Refers to the object owned by bundlePtr, so it has to be declared after it and must not be
    // used once TearDown has reset the pointer.
    ZDataBundle& bundle = *bundlePtr;
};
} // namespace

TEST_F(BundleErrorTest, ErrorOfARowFollowsTheTypeOfTheInput)
{
    ConnectErrorBundleInput({-20.0, 4.0});
    const struct
    {
        ErrorUncertaintyType::Enum type;
        double amount;
        unsigned int row;
        double expected;
    } cases[] = {
        {ErrorUncertaintyType::Type1, 5.0, 0, 1.0}, // 5 % of |-20|
        {ErrorUncertaintyType::Type1, 5.0, 1, 0.2},
        {ErrorUncertaintyType::Type2, -0.3, 0, 0.3},          // a fixed amount, as a magnitude
        {ErrorUncertaintyType::FromDataColumns, 7.0, 0, 0.0}, // no column connected
        {ErrorUncertaintyType::FromDataColumns, 7.0, 1, 0.0},
    };
    for (const auto& c : cases)
    {
        // All cases reuse input 0, so both type and amount are set anew each time. With Type1 the
        // row's value matters: 5 % of 4 is 0.2. With Type2 the row plays no part and -0.3 is read
        // as 0.3.
        bundle.SetErrorUncertaintyType(0, c.type);
        bundle.SetErrorUncertainty(0, ErrorUncertaintyValue::Maximum, c.amount);
        EXPECT_DOUBLE_EQ(
            bundle.GetErrorUncertaintyValueAtIndexFromInput(0, c.row, ErrorUncertaintyValue::Maximum),
            c.expected)
            << "type " << int(c.type) << " row " << c.row;
    }
    // The last case left the type at FromDataColumns. The loop wrote the maximum side alone, so
    // the minimum still reads 0 under Type2.
    bundle.SetErrorUncertaintyType(0, ErrorUncertaintyType::Type2);
    EXPECT_EQ(bundle.GetErrorUncertainty(0, ErrorUncertaintyValue::Minimum), 0.0)
        << "each side keeps its own";
    EXPECT_EQ(bundle.GetErrorUncertainty(0, ErrorUncertaintyValue::Enum(2)), 0.0);
}

TEST_F(BundleErrorTest, AColumnGivesTheErrorOfEachRowAndKeepsTheDataSetItNames)
{
    ConnectErrorBundleInput({1.0, 2.0, 3.0});
    ZDataInput* errors = AddColumn({0.5, -0.25});
    // The token carries ids, not the column itself, so the source has to be registered in the
    // repository for the bundle to look it up.
    repository.sources.insert(errors->GetDataSource()->GetDataSourceID(), errors->GetDataSource());

    const ZDataToken token = errors->GetDataToken();
    bundle.SetErrorUncertaintyType(0, ErrorUncertaintyType::FromDataColumns);
    bundle.SetErrorUncertaintyDataToken(0, ErrorUncertaintyValue::Minimum, token);
    EXPECT_EQ(bundle.GetErrorUncertaintyDataToken(0, ErrorUncertaintyValue::Minimum).GetDataSetID(),
              token.GetDataSetID());
    // The stored -0.25 is returned as a magnitude.
    EXPECT_EQ(bundle.GetErrorUncertaintyValueAtIndexFromInput(0, 1, ErrorUncertaintyValue::Minimum), 0.25);
    EXPECT_EQ(bundle.GetErrorUncertaintyValueAtIndexFromInput(0, 2, ErrorUncertaintyValue::Minimum), 0.0)
        << "a row the column lacks";
    // The token was set for the minimum side, so the maximum has no column and gives 0.
    EXPECT_EQ(bundle.GetErrorUncertaintyValueAtIndexFromInput(0, 0, ErrorUncertaintyValue::Maximum), 0.0);
    EXPECT_EQ(bundle.GetErrorUncertainty(0, ErrorUncertaintyValue::Minimum), 0.0);
}

TEST_F(BundleErrorTest, StoringTheSameAmountStillStopsFollowingTheSource)
{
    ZDataInput* input = ConnectErrorBundleInput({1.0});
    bundle.InitializeUncertainty(0);
    EXPECT_TRUE(input->UncertaintyFollowsSource());
    bundle.SetErrorUncertaintyType(0, ErrorUncertaintyType::Type2);
    // The amount already in force is read and written back, so the number does not change. Setting
    // it must still count as a choice by the user; skipping equal values would leave the input
    // following its source.
    const double stored = bundle.GetErrorUncertainty(0, ErrorUncertaintyValue::Maximum);
    bundle.SetErrorUncertainty(0, ErrorUncertaintyValue::Maximum, stored);
    EXPECT_FALSE(input->UncertaintyFollowsSource());
    // Initializing again makes the input follow its source once more.
    bundle.InitializeUncertainty(0);
    EXPECT_TRUE(input->UncertaintyFollowsSource());

    bundle.SetErrorVisibility(0, true);
    EXPECT_TRUE(bundle.GetErrorVisibility(0));
}

TEST_F(BundleErrorTest, ABadInputNumberAnswersEmptyResults)
{
    ConnectErrorBundleInput({1.0});
    bundle.SetErrorUncertaintyType(0, ErrorUncertaintyType::Type2);
    bundle.SetErrorUncertainty(0, ErrorUncertaintyValue::Maximum, 2.0);
    // Input 1 does not exist and these setters must do nothing. Input 0 was given 2.0 beforehand,
    // so a write that landed there by mistake would show in the last check.
    bundle.SetErrorUncertaintyType(1, ErrorUncertaintyType::Type1);
    bundle.SetErrorUncertainty(1, ErrorUncertaintyValue::Maximum, 9.0);
    bundle.SetErrorVisibility(1, true);
    bundle.InitializeUncertainty(1);

    EXPECT_EQ(bundle.GetErrorUncertaintyValueAtIndexFromInput(1, 0, ErrorUncertaintyValue::Maximum), 0.0);
    EXPECT_EQ(bundle.GetErrorUncertainty(1, ErrorUncertaintyValue::Maximum), 0.0);
    EXPECT_EQ(
        bundle.GetDefaultErrorUncertainty(1, ErrorUncertaintyType::Type2, ErrorUncertaintyValue::Maximum),
        0.0);
    EXPECT_EQ(bundle.GetErrorUncertaintyDataToken(1, ErrorUncertaintyValue::Maximum),
              ZDataToken::EMPTY_TOKEN);
    EXPECT_EQ(bundle.GetDefaultErrorUncertaintyDataToken(1, ErrorUncertaintyValue::Minimum),
              ZDataToken::EMPTY_TOKEN);
    EXPECT_EQ(bundle.GetErrorUncertaintyType(1), ErrorUncertaintyType::DefaultAccuracy);
    EXPECT_FALSE(bundle.GetErrorVisibility(1));
    EXPECT_EQ(bundle.GetDataSetForErrorInput(1, ErrorUncertaintyValue::Maximum, ZDataToken()),
              ZData::NullSetID);
    EXPECT_EQ(bundle.GetErrorUncertainty(0, ErrorUncertaintyValue::Maximum), 2.0) << "input 0 untouched";
}
