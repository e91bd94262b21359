/*
 * Checks that the bulk copies of a ZDataValueRun, CopyTo for one run and CopyRows for two, give
 * bit for bit what At gives row by row. Runs builds one run of each kind over buffers that the
 * test owns, the copy goes into an output with one spare value at its end, and ExpectAsAtReadsIt
 * compares the two. The tests are parameterized by vector path, and run lengths from 1 to 19 cover
 * whole vector steps as well as the leftovers behind them.
 */
#include "VectorPathTest.h"
#include "ZDataValue.h"
#include "ZDataValueRun.h"
#include "ZStoredRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The class adds nothing to its base; it gives these tests a suite name of their own, which the
// instantiation at the end refers to.
class ZDataValueRunCopyTest : public KavriTest::VectorPathTest
{
};

// Comparing bits instead of doubles matters here: NaN never equals itself, and -0.0 == 0.0 would
// hide a lost sign. memcpy reads the representation without breaking the aliasing rules.
std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Value k of a column with every kind of cell: flags, other states, signed zeros, NaN, infinities.
ZDataValue Cell(int k)
{
    const double numbers[] = {0.25 * k,
                              -0.0,
                              0.0,
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::infinity(),
                              1e300,
                              -3.5,
                              5e-324};
    // Five words against eight numbers share no common factor, so the pairs repeat only after 40
    // cells. Cell 7, for example, takes words[2] and numbers[7], an empty cell that still carries
    // 5e-324. The last word also sets the top bit, which a copy must not drop.
    const unsigned int words[] = {ZDataValue::StateReal, ZDataValue::StateReal | ZDataValue::PreviewFlag,
                                  ZDataValue::StateEmpty, ZDataValue::StateImaginary,
                                  ZDataValue::StateReal | ZDataValue::ExcludedFlag | 0x80000000u};
    return ZDataValue::MakeRaw(words[k % 5], numbers[k % 8]);
}

// Records of `count` cells as a storage keeps them.
std::vector<unsigned char> Records(int count, int first = 0)
{
    std::vector<unsigned char> records(std::size_t(count) * ZStoredRecord::Size + 1);
    for (int k = 0; k < count; ++k)
        ZStoredRecord::Write(records.data() + std::size_t(k) * ZStoredRecord::Size,
                             Cell(first + k).GetAttributes(), Cell(first + k).GetValue());
    return records;
}

// Uses At as the reference, so a fault shared by At and the copy would not show here. `copied`
// needs at least run.count values; attributes and value bits are compared separately.
void ExpectAsAtReadsIt(const ZDataValueRun& run, const std::vector<ZDataValue>& copied,
                       const std::string& what)
{
    for (unsigned int k = 0; k < run.count; ++k)
    {
        const ZDataValue expected = run.At(k);
        EXPECT_EQ(copied[k].GetAttributes(), expected.GetAttributes()) << what << ", value " << k;
        EXPECT_EQ(Bits(copied[k].GetValue()), Bits(expected.GetValue())) << what << ", value " << k;
    }
}

// Runs of every length around the four values a vector step takes, of each kind a column lends.
std::vector<std::pair<std::string, ZDataValueRun>> Runs(unsigned int count, std::vector<ZDataValue>& cells,
                                                        std::vector<unsigned char>& records)
{
    // The runs point into `records` and `cells` without owning them, so the caller passes both in
    // and must keep them alive and unchanged while it uses the result.
    records = Records(int(count));
    cells.clear();
    for (unsigned int k = 0; k < count; ++k)
        cells.push_back(Cell(int(k)));
    ZDataValueRun inMemory;
    // The pointer is taken only after the last push_back, since a reallocation would leave it
    // dangling.
    inMemory.records = reinterpret_cast<const unsigned char*>(cells.data());
    inMemory.stride = sizeof(ZDataValue);
    // Takes the double to be the last member of ZDataValue, so its offset is the size of the whole
    // less the size of a double.
    inMemory.valueOffset = sizeof(ZDataValue) - sizeof(double);
    inMemory.addend = 2.0;
    inMemory.count = count;
    ZDataValueRun computed;
    // The first index lies above the largest signed 32-bit number, 2147483647, so a conversion
    // through int would give wrong values. Adding up to 18 more rows still stays below the
    // unsigned limit.
    computed.firstIndex = 4000000000u;
    computed.step = 0.001;
    computed.start = -7.25;
    computed.attributes = ZDataValue::StateReal | ZDataValue::PreviewFlag;
    computed.count = count;
    return {{"stored", ZDataValueRun::OfStoredRecords(records.data(), count)},
            {"stored with an offset", ZDataValueRun::OfStoredRecords(records.data(), count, 0.5)},
            {"stored from an odd record",
             ZDataValueRun::OfStoredRecords(records.data(), count).Part(1, count - 1)},
            {"values in memory", inMemory},
            {"computed", computed}};
}

TEST_P(ZDataValueRunCopyTest, ARunCopiesEveryValueAsItsRowIsRead)
{
    for (unsigned int count = 1; count <= 19; ++count)
    {
        std::vector<ZDataValue> cells;
        std::vector<unsigned char> records;
        for (const auto& named : Runs(count, cells, records))
        {
            // The spare last value is a sentinel: a vector step that writes beyond the run
            // overwrites 99.0. With a count of 1 the run from an odd record is empty, and the
            // sentinel is then the first value.
            std::vector<ZDataValue> copied(named.second.count + 1, ZDataValue(99.0));
            named.second.CopyTo(copied.data());
            ExpectAsAtReadsIt(named.second, copied, named.first + " of " + std::to_string(count));
            EXPECT_EQ(copied[named.second.count].GetValue(), 99.0) << "written past the run";
        }
    }
}

TEST_P(ZDataValueRunCopyTest, TwoRunsCopySideBySideAsEachIsReadAlone)
{
    for (unsigned int count = 1; count <= 19; ++count)
    {
        std::vector<ZDataValue> cells;
        std::vector<unsigned char> records;
        const auto runs = Runs(count, cells, records);
        // The same rows of a second column: stored records of other cells, or any run of this one.
        const std::vector<unsigned char> others = Records(int(count), 3);
        // The cells start at number 3 and get their own offset of -1.0, so mixing up the two
        // columns or their offsets changes the result.
        const ZDataValueRun second = ZDataValueRun::OfStoredRecords(others.data(), count, -1.0);
        for (const auto& named : runs)
        {
            // Both runs must cover the same rows. The run made by Part is one row shorter than
            // `second`, so it is left out.
            if (named.second.count != count)
                continue;
            std::vector<ZDataValue> firstOut(count + 1, ZDataValue(99.0));
            std::vector<ZDataValue> secondOut(count + 1, ZDataValue(99.0));
            ZDataValueRun::CopyRows(named.second, second, firstOut.data(), secondOut.data());
            ExpectAsAtReadsIt(named.second, firstOut,
                              named.first + " beside stored, " + std::to_string(count));
            ExpectAsAtReadsIt(second, secondOut,
                              "stored beside " + named.first + ", " + std::to_string(count));
            EXPECT_EQ(firstOut[count].GetValue(), 99.0);
            EXPECT_EQ(secondOut[count].GetValue(), 99.0);
        }
    }
}

// GoogleTest runs a TEST_P body only through an instantiation, once for each parameter that
// VectorPaths yields.
INSTANTIATE_TEST_SUITE_P(Paths, ZDataValueRunCopyTest, KavriTest::VectorPaths(ZVectorPath::Avx2),
                         KavriTest::VectorPathNames);
} // namespace
