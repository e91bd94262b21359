/*
 * Checks the search for the usable column value nearest to a target, strictly above or strictly
 * below it. A shared Check helper runs a table of targets against one column and compares the
 * returned row, the flag for further values and the value itself. One table runs on a column that
 * reads as sorted and another on one that does not, so both ways of searching must obey the same
 * rules. The last test covers targets that match nothing and inputs without data, which return
 * error codes.
 */
#include "ColumnInputTestSupport.h"
#include "ZClosestValueSearch.h"
#include "ZInterpolationHelper.h"

#include <gtest/gtest.h>
#include <limits>

using namespace KavriTest;
using ZData::DataError;

namespace
{
struct ClosestValueCase
{
    double target;
    // True asks for the nearest value above the target, false for the nearest below. An equal
    // value never counts: 3.0 after gives 5.0 even though 3.0 is in the column.
    bool after;
    unsigned int row; // kNoRow: nothing found
    // True when another usable value lies beyond the found one in the search direction; false when
    // nothing was found.
    bool more;
};

class ClosestValueSearchTest : public ColumnInputFixture
{
protected:
    void Check(ZDataInput* input, const std::vector<ClosestValueCase>& cases)
    {
        for (const ClosestValueCase& c : cases)
        {
            // The outputs start with stale contents, so a Find that returned 0 without writing
            // them would fail the checks below.
            ZDataValue value(99.0);
            ZStringValue text(QStringLiteral("old"));
            unsigned int row = 7;
            bool more = true;
            EXPECT_EQ(ZClosestValueSearch::Find(input, ZDataValue(c.target), c.after, value, text, row, more),
                      0u)
                << c.target << (c.after ? " after" : " before");
            EXPECT_EQ(row, c.row) << c.target << (c.after ? " after" : " before");
            EXPECT_EQ(more, c.more) << c.target << (c.after ? " after" : " before");
            if (c.row == ZClosestValueSearch::kNoRow)
            {
                EXPECT_TRUE(value.IsEmpty());
                EXPECT_TRUE(text.GetString().isEmpty());
            }
            else
            {
                // The expected number is read back from the input at the expected row, so the
                // tables need only list rows.
                ZDataValue expected;
                input->GetDataAtIndex(c.row, expected);
                EXPECT_EQ(value.GetValue(), expected.GetValue());
            }
        }
    }
};
} // namespace

TEST_F(ClosestValueSearchTest, ASortedColumnIsBisectedAndNothingBeyondEitherEndIsFound)
{
    ZDataInput* input =
        AddFlaggedColumn({ZDataValue(1.0), ZDataValue(2.0), ZDataValue(3.0), Excluded(4.0), ZDataValue(5.0)});
    // Stops here if the column does not read as sorted, since the cases would then exercise the
    // scan instead. The excluded 4.0 in row 3 must be skipped: 3.0 after lands on row 4, and 5.0
    // before on row 2.
    ASSERT_TRUE(ZInterpolationHelper::ReadsSortedData(input));
    const unsigned int none = ZClosestValueSearch::kNoRow;
    Check(input, {{5.0, true, none, false},
                  {7.0, true, none, false},
                  {3.0, true, 4, false},
                  {2.5, true, 2, true},
                  {0.0, true, 0, true},
                  {3.0, false, 1, true},
                  {5.0, false, 2, true},
                  {2.0, false, 0, false},
                  // Every value at or above the target: nothing, as after the last value.
                  {1.0, false, none, false},
                  {0.5, false, none, false}});
}

TEST_F(ClosestValueSearchTest, AnUnsortedColumnIsScannedToItsLastValue)
{
    ZDataInput* input =
        AddFlaggedColumn({ZDataValue(3.0), ZDataValue(1.0), ZDataValue(5.0), Excluded(2.0), ZDataValue(4.0)});
    ASSERT_FALSE(ZInterpolationHelper::ReadsSortedData(input));
    const unsigned int none = ZClosestValueSearch::kNoRow;
    // A nearer value met after a farther one still leaves more beyond it.
    Check(input, {{3.0, true, 4, true},
                  {4.0, true, 2, false},
                  {5.0, true, none, false},
                  {3.0, false, 1, false},
                  {4.5, false, 4, true},
                  {1.0, false, none, false}});

    // The only value above 1.0 sits one row past a full block, so a scan that ended with the first
    // block would find nothing.
    std::vector<double> column(ZInterpolationHelper::sBlockSize + 1, 0.0);
    column.front() = 1.0;
    column.back() = 5.0;
    Check(AddColumn(column), {{1.0, true, ZInterpolationHelper::sBlockSize, false}});
}

TEST_F(ClosestValueSearchTest, UnusableTargetsFindNothingAndMissingDataIsAnError)
{
    ZDataInput* input = AddColumn({1.0, 2.0});
    ZDataValue value;
    ZStringValue text;
    unsigned int row = 0;
    bool more = true;
    // The last target holds 1.5, which as a plain real would find 2.0 in row 1; the extra state
    // bit alone makes it unusable.
    for (const ZDataValue& target : {ZDataValue(), ZDataValue(std::numeric_limits<double>::quiet_NaN()),
                                     ZDataValue::MakeRaw(ZDataValue::StateReal | 0x10000000u, 1.5)})
    {
        EXPECT_EQ(ZClosestValueSearch::Find(input, target, true, value, text, row, more), 0u);
        EXPECT_EQ(row, ZClosestValueSearch::kNoRow);
        EXPECT_FALSE(more);
    }
    ZDataInput unbound(&inputOwner);
    EXPECT_EQ(ZClosestValueSearch::Find(&unbound, ZDataValue(1.0), true, value, text, row, more),
              unsigned(DataError::NoDataConnection));
    EXPECT_EQ(ZClosestValueSearch::Find(AddColumn(std::vector<double>{}), ZDataValue(1.0), true, value, text,
                                        row, more),
              unsigned(DataError::InvalidIndex));
}
