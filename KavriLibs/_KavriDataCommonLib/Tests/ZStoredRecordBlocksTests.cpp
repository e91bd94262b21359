/*
 * Checks the choice of vector path and, where vector paths are built, the helpers that load or
 * store several records at once. The single-record functions serve as the reference: the same
 * records go through both routes, and the results are compared bit for bit. Record blocks are
 * placed right before an unreadable page, so an access past their end faults instead of going
 * unnoticed. The sample values and attribute words are chosen to expose conversions, mixed-up
 * lanes and lost bits.
 */
#include "VectorPathTest.h"
#include "ZDataValue.h"
#include "ZStoredRecord.h"
#include "ZStoredRecordBlocks.h"
#include "ZVectorPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// An inner limit replaces the outer one rather than narrowing it, and leaving its scope brings the
// outer one back. The blocks matter: the limits have to end in reverse order for the path to
// return to the processor's own.
TEST(ZVectorPathTest, ALimitHoldsEveryLoopToItsPathUntilItEnds)
{
    const ZVectorPath::Width processor = ZVectorPath::Supported();
    ASSERT_EQ(ZVectorPath::InEffect(), processor);
    {
        const ZVectorPath::Limit plain(ZVectorPath::Plain);
        EXPECT_TRUE(plain.Holds());
        EXPECT_EQ(ZVectorPath::InEffect(), ZVectorPath::Plain);
        {
            // Wider than the processor runs: its own path, and the limit says it does not hold.
            const ZVectorPath::Limit wide(ZVectorPath::Avx512);
            EXPECT_EQ(ZVectorPath::InEffect(), processor);
            EXPECT_EQ(wide.Holds(), processor == ZVectorPath::Avx512);
        }
        EXPECT_EQ(ZVectorPath::InEffect(), ZVectorPath::Plain);
    }
    EXPECT_EQ(ZVectorPath::InEffect(), processor);
}

#ifdef KAVRI_VECTOR_PATHS
// Room for a block that ends where the mapping does: the page after it can be neither read nor written, so
// a block helper that touches a byte past its records faults.
class PageEnd
{
public:
    PageEnd() : mPage(std::size_t(sysconf(_SC_PAGESIZE)))
    {
        // Two pages are mapped together so that the page behind the first belongs to this object;
        // its access is then withdrawn. On failure mBase stays null, which Mapped reports, and a
        // test has to check that before calling Last.
        void* pages = mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mBase = pages == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pages);
        if (mBase != nullptr)
            mprotect(mBase + mPage, mPage, PROT_NONE);
    }
    ~PageEnd()
    {
        if (mBase != nullptr)
            munmap(mBase, 2 * mPage);
    }
    // The last `bytes` bytes before the unreadable page.
    unsigned char* Last(std::size_t bytes) const { return mBase + mPage - bytes; }
    bool Mapped() const { return mBase != nullptr; }

private:
    std::size_t mPage;
    unsigned char* mBase = nullptr;
};

// Doubles whose bits a shuffle must keep: signed zeros, a NaN with a payload, infinities, a subnormal.
double Tricky(int k)
{
    const double values[] = {1.5,
                             -0.0,
                             0.0,
                             std::numeric_limits<double>::infinity(),
                             -2.25e-310,
                             -7.0,
                             std::numeric_limits<double>::max(),
                             3.0e-300};
    // Indexes 8 and 17 give quiet NaNs with different payloads, 0x123C and 0x1245 in the low bits,
    // so a swapped or rewritten NaN shows. They are built from bits because arithmetic could not
    // set a chosen payload.
    if (k % 9 == 8)
    {
        const std::uint64_t payload = 0x7FF8000000000000ull | std::uint64_t(0x1234 + k);
        double nan;
        std::memcpy(&nan, &payload, sizeof nan);
        return nan;
    }
    return values[k % 9 % 8];
}

unsigned int Word(int k)
{
    // Puts k above the state byte, so 1 gives 0x101 and 5 gives 0x80000501. The top bit checks
    // that the word travels as a full 32 bits.
    return ZDataValue::StateReal | (unsigned(k) << 8) | (k % 3 == 0 ? ZDataValue::PreviewFlag : 0u) |
           (k % 5 == 0 ? 0x80000000u : 0u);
}

// Comparing doubles directly would fail for equal NaNs and would pass -0.0 for 0.0; comparing the
// bits avoids both.
std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void WriteRecords(unsigned char* records, int count, int first)
{
    for (int k = 0; k < count; ++k)
        ZStoredRecord::Write(records + k * ZStoredRecord::Size, Word(first + k), Tricky(first + k));
}

// The target attribute enables AVX2 for this function alone, so the rest of the test needs no such
// processor. A caller has to make sure the processor has it, or the instruction faults.
[[gnu::target("avx2")]] void LoadQuad(const unsigned char* records, std::uint64_t* bits, unsigned int* words)
{
    const ZStoredRecordBlocks::Quad quad = ZStoredRecordBlocks::LoadQuad(records);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits), quad.bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), quad.words);
}

[[gnu::target("avx512f")]] void LoadOctet(const unsigned char* records, std::uint64_t* bits,
                                          unsigned int* words)
{
    const ZStoredRecordBlocks::Octet octet = ZStoredRecordBlocks::LoadOctet(records);
    _mm512_storeu_si512(bits, octet.bits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), octet.words);
}

[[gnu::target("avx2")]] void StoreValues(const unsigned int* words, const double* values, ZDataValue* out)
{
    ZStoredRecordBlocks::StoreValueQuad(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)),
                                        _mm256_loadu_pd(values), out);
}

class ZStoredRecordBlocksTest : public KavriTest::VectorPathTest
{
};

// The loads of the path against the records read one at a time, the block ending where the mapping ends.
TEST_P(ZStoredRecordBlocksTest, ABlockLoadsWhatOneRecordAtATimeReadsAndNoBytePastIt)
{
    const PageEnd end;
    ASSERT_TRUE(end.Mapped());
    // An octet holds eight records and a quad four; the arrays below have room for the larger.
    const int count = GetParam() == ZVectorPath::Avx512 ? 8 : 4;
    // Steps of 4 cover indexes 0 to 19 and steps of 8 cover 0 to 23, so both paths meet both NaNs,
    // and not in the same lane.
    for (int first = 0; first < 18; first += count)
    {
        SCOPED_TRACE(first);
        unsigned char* records = end.Last(std::size_t(count) * ZStoredRecord::Size);
        WriteRecords(records, count, first);
        std::uint64_t bits[8] = {};
        unsigned int words[8] = {};
        if (GetParam() == ZVectorPath::Avx512)
            LoadOctet(records, bits, words);
        else
            LoadQuad(records, bits, words);
        for (int k = 0; k < count; ++k)
        {
            EXPECT_EQ(bits[k], ZStoredRecord::ReadValueBits(records + k * ZStoredRecord::Size)) << k;
            EXPECT_EQ(words[k], ZStoredRecord::ReadAttributes(records + k * ZStoredRecord::Size)) << k;
        }
    }
}

[[gnu::target("avx2")]] void StoreEveryOther(unsigned char* records, const double* doubles, unsigned int word)
{
    ZStoredRecordBlocks::StoreEveryOtherQuad(records, doubles, word);
}

// The writes of four records and four values against one at a time, the records ending where the mapping
// ends.
TEST(ZStoredRecordBlocksWriteTest, FourOfEveryOtherDoubleAreWrittenAsFourRecordWritesAndValuesAsValues)
{
    // The limit is asked before AVX2 code runs: if the processor lacks it the test is skipped
    // instead of stopping on an illegal instruction.
    const ZVectorPath::Limit avx2(ZVectorPath::Avx2);
    if (!avx2.Holds())
        GTEST_SKIP() << KavriTest::LacksVectorPath(ZVectorPath::Avx2);
    const PageEnd end;
    ASSERT_TRUE(end.Mapped());
    for (int first = 0; first < 18; first += 4)
    {
        SCOPED_TRACE(first);
        double points[8];
        // The even places hold the values to be stored; the odd ones hold 101, 103, 105 and 107,
        // which must not turn up in a record.
        for (int k = 0; k < 8; ++k)
            points[k] = k % 2 == 0 ? Tricky(first + k / 2) : 100.0 + k;
        unsigned char* records = end.Last(4 * ZStoredRecord::Size);
        StoreEveryOther(records, points, Word(first));
        unsigned char expected[4 * ZStoredRecord::Size];
        for (int k = 0; k < 4; ++k)
            ZStoredRecord::Write(expected + k * ZStoredRecord::Size, Word(first), points[2 * k]);
        // Compares whole records, so a misplaced attribute word is caught as well as a wrong
        // double. One word is shared by the four records here.
        EXPECT_EQ(std::memcmp(records, expected, sizeof expected), 0);

        unsigned int words[4];
        double values[4];
        for (int k = 0; k < 4; ++k)
        {
            // Unlike the record store above, each value has its own word, which shows whether
            // words and doubles stay paired.
            words[k] = Word(first + k);
            values[k] = Tricky(first + k);
        }
        ZDataValue out[4];
        StoreValues(words, values, out);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(out[k].GetAttributes(), words[k]) << k;
            EXPECT_EQ(Bits(out[k].GetValue()), Bits(values[k])) << k;
        }
    }
}

// Runs the load test once for each path; the name generator makes the path visible in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Paths, ZStoredRecordBlocksTest,
                         ::testing::Values(ZVectorPath::Avx2, ZVectorPath::Avx512),
                         KavriTest::VectorPathNames);
#endif
} // namespace
