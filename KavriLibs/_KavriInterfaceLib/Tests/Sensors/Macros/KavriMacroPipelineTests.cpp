/*
 * Checks the path from raw record bytes to queued measurement points. The first tests run single
 * readers over hand-made fields through the static cursor and end pointers that the raw macros
 * share. The rest build measurements from keyword attributes, let the manager order their macros
 * with BuildMacroList, then pass a byte block, sample period and start time to ComputeMacros.
 * Recorders attached to measurements collect what a block queues, so a test can tell a computed
 * value from a published one. The list has to be built before a block is computed, and smoothing
 * carries state from one block to the next.
 */
#include "KavriCalibrationData.h"
#include "KavriMacroManager.h"
#include "KavriPolynomialOffsetCalibrationData.h"
#include "KavriMacroRawReader.h"
#include "KavriMacroSelect.h"
#include "KavriMacroSimpleCal.h"
#include "MacroTestSupport.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace KavriMacroTest;

namespace
{
// Takes ints so that a test can write byte values plainly; the cast keeps the low eight bits of
// each.
std::vector<unsigned char> PipelineBytes(std::initializer_list<int> bytes)
{
    std::vector<unsigned char> out;
    for (int b : bytes)
        out.push_back(static_cast<unsigned char>(b));
    return out;
}

// Runs one reader over one field and gives its value.
template <class Reader> double PipelineRead(const std::vector<unsigned char>& field)
{
    Reader reader;
    // Cursor and end are static pointers into the caller's field, so the field must outlive the
    // read. They still point there after the return, which is why each use sets both first.
    KavriMeasurementMacro::sRawCursor = field.data();
    KavriMeasurementMacro::sRawEnd = field.data() + field.size();
    reader.CalcProc();
    EXPECT_TRUE(reader.IsValid());
    // A reader must move the cursor by exactly its own size, or the next field of a record would
    // be read from the wrong place.
    EXPECT_EQ(KavriMeasurementMacro::sRawCursor, field.data() + Reader::Bytes());
    return reader.GetValue();
}
} // namespace

// The analog readers divide by 2^31 / 20 after shifting: only the 32-bit reader spans ±10. The byte reader
// (× 2^21) stays within [0, 4.98] and the 16-bit one (× 2^15) within [0, 9.9997].
TEST(KavriMacroRawReaders, ReadLittleEndianFieldsWithTheirFormulas)
{
    // 0xFE must come out as 254 and not -2: the one-byte digital reader is unsigned.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawDigital1>(PipelineBytes({0xFE})), 254.0);
    // The low byte comes first: 0x34 + 0x12 × 256 = 4660, which is 0x1234.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawDigital2>(PipelineBytes({0x34, 0x12})), 0x1234);
    // The bytes form 0xFFFE, 65534 unsigned; as a 16-bit two's complement number that is 65534 -
    // 65536 = -2.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRaw2sComp2>(PipelineBytes({0xFE, 0xFF})), -2.0);
    // Unlike the one-byte reader, the four-byte one is signed, so all bits set means -1 and not
    // 4294967295.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawDigital4>(PipelineBytes({0xFF, 0xFF, 0xFF, 0xFF})), -1.0);
    // The bytes form 0x3FC00000, the IEEE single for 1.5; in the next check 0xC004000000000000 is
    // the double for -2.5.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawFloat4>(PipelineBytes({0x00, 0x00, 0xC0, 0x3F})), 1.5);
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawFloat8>(PipelineBytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0})), -2.5);
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawAnalog1>(PipelineBytes({0xFF})),
                     255.0 * 2097152 / 107374182.4);
    // 128 × 2097152 = 268435456, and divided by 107374182.4 that gives exactly 2.5.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawAnalog1>(PipelineBytes({0x80})), 2.5);
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawAnalog2>(PipelineBytes({0xFF, 0xFF})),
                     65535.0 * 32768 / 107374182.4);
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawAnalog2>(PipelineBytes({0xFF, 0x7F})),
                     32767.0 * 32768 / 107374182.4);
    // The field is 0x80000000, taken as signed: -2147483648 / 107374182.4 = -20.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawAnalog4>(PipelineBytes({0x00, 0x00, 0x00, 0x80})), -20.0);
    // The field holds 0x00010000, so a count of 65536 reads as 1.0.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroDirect4>(PipelineBytes({0x00, 0x00, 0x01, 0x00})), 1.0);
    // The zero-size reader gives 0 whatever the byte holds, and the cursor check in PipelineRead
    // shows that it consumes nothing.
    EXPECT_DOUBLE_EQ(PipelineRead<KavriMacroRawDigital0>(PipelineBytes({7})), 0.0);
}

// Three bytes cannot fill a four-byte field. The reader must turn invalid without reading past the
// end, and it moves the cursor to the end so that nothing further is read from the remainder.
TEST(KavriMacroRawReaders, ARecordCutShortYieldsNothingAndEndsTheBlock)
{
    const auto field = PipelineBytes({1, 2, 3});
    KavriMacroRawDigital4 reader;
    KavriMeasurementMacro::sRawCursor = field.data();
    KavriMeasurementMacro::sRawEnd = field.data() + field.size();
    reader.CalcProc();
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(KavriMeasurementMacro::sRawCursor, KavriMeasurementMacro::sRawEnd);
}

TEST(KavriMacroManagerPasses, ABlockOfWholeRecordsIsTimedOnTheSampleGrid)
{
    MacroSensor s;
    KavriMeasurement* a = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "2"}});
    KavriMeasurement* b = s.Add(1, {{"Type", "RawDigital"}, {"DataSize", "4"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    // A record is the sum of its raw fields, 2 + 4 = 6 bytes, so the 18-byte block below holds
    // three records.
    EXPECT_EQ(manager.GetRawSampleSize(), 6);

    BlockRecorder ra{a};
    BlockRecorder rb{b};
    const auto block = PipelineBytes({1, 0, 10, 0, 0, 0, 2, 0, 20, 0, 0, 0, 3, 0, 30, 0, 0, 0});
    const int counter = 7;
    // The start time is a whole multiple of the period, 7 × 0.1, and record i lies i periods
    // later: 0.7, 0.8, 0.9. The comparisons use EXPECT_DOUBLE_EQ because these products and sums
    // are not exact in binary.
    manager.ComputeMacros(block.data(), static_cast<int>(block.size()), 0.1, counter * 0.1, false);

    const std::vector<ZPointEx<double>> expectA{{0.7, 1}, {0.8, 2}, {0.9, 3}};
    const std::vector<ZPointEx<double>> expectB{{0.7, 10}, {0.8, 20}, {0.9, 30}};
    ASSERT_EQ(ra.All().size(), 3u);
    ASSERT_EQ(rb.All().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(ra.All()[i].x, expectA[i].x);
        EXPECT_DOUBLE_EQ(ra.All()[i].y, expectA[i].y);
        EXPECT_DOUBLE_EQ(rb.All()[i].x, expectB[i].x);
        EXPECT_DOUBLE_EQ(rb.All()[i].y, expectB[i].y);
    }
}

// A size without a reader still takes up its place in the record. If its three bytes were not
// stepped over, the one-byte field after it would pick up a 9 instead of 5 and 6.
TEST(KavriMacroManagerPasses, AnUnsupportedFieldSizeSkipsItsBytes)
{
    MacroSensor s;
    s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "3"}});
    KavriMeasurement* after = s.Add(1, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    EXPECT_EQ(manager.GetRawSampleSize(), 4);

    BlockRecorder r{after};
    const auto block = PipelineBytes({9, 9, 9, 5, 9, 9, 9, 6});
    manager.ComputeMacros(block.data(), 8, 1.0, 0.0, false);
    ASSERT_EQ(r.All().size(), 2u);
    EXPECT_EQ(r.All()[0].y, 5);
    EXPECT_EQ(r.All()[1].y, 6);
}

// With a record size of 0 the cursor makes no progress, so looping until the block is used up
// would not end. The list runs once, giving one point although four bytes were passed.
TEST(KavriMacroManagerPasses, AListThatReadsNoBytesEvaluatesOncePerBlock)
{
    MacroSensor s;
    KavriMeasurement* zero = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "0"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    BlockRecorder r{zero};
    const auto block = PipelineBytes({1, 2, 3, 4});
    manager.ComputeMacros(block.data(), 4, 0.1, 0.0, false);
    EXPECT_EQ(r.All().size(), 1u);
}

TEST(KavriMacroManagerPasses, DiscardedBlocksQueueNothingAndLeaveOneShotOff)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    BlockRecorder r{raw};
    const auto block = PipelineBytes({42});
    // The last argument discards the block: the macro still computes 42, but no point reaches the
    // recorder. The static discard flag must be down again afterwards, or later blocks would be
    // dropped as well.
    manager.ComputeMacros(block.data(), 1, 0.1, 0.0, true);
    EXPECT_TRUE(r.blocks.empty());
    EXPECT_EQ(raw->GetMacro()->GetValue(), 42);
    EXPECT_FALSE(raw->GetMacro()->IsOneShot());
    EXPECT_FALSE(KavriMeasurementMacro::discardData);
}

TEST(KavriMacroManagerWiring, ComputedMacrosFollowWhatTheyReadAndSelfInputsAreAllowed)
{
    MacroSensor s;
    // The measurements are added with the dependent ones first, so the expected order raw, conv,
    // self can only come from sorting by inputs.
    KavriMeasurement* conv = s.Add(5, {{"Type", "LinearConv"}, {"Inputs", "0"}, {"Params", "2,1"}});
    // Input 6 is this macro's own ID. A macro that reads itself must not count as a cycle,
    // otherwise the build would fail.
    KavriMeasurement* self = s.Add(6, {{"Type", "TwoInputCombo"}, {"Inputs", "5,6"}, {"Params", "0,1,0"}});
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    const std::vector<KavriMeasurementMacro*> expected{raw->GetMacro(), conv->GetMacro(), self->GetMacro()};
    EXPECT_EQ(manager.GetMacroList(), expected);

    BlockRecorder r{conv};
    const auto block = PipelineBytes({3});
    manager.ComputeMacros(block.data(), 1, 0.1, 0.0, false);
    ASSERT_EQ(r.All().size(), 1u);
    // 2 × 3 + 1 = 7 from the block's only record shows that the conversion ran after the reader
    // within the same pass.
    EXPECT_EQ(r.All()[0].y, 7.0);
}

// ID 99 does not exist, so the build reports failure, yet the list stays usable: the raw macro
// still gives a point for each of the two bytes while the macro that is not fully wired stays
// silent.
TEST(KavriMacroManagerWiring, AMacroWithAMissingInputIsNeverEvaluated)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* broken = s.Add(1, {{"Type", "TwoInputVector"}, {"Inputs", "0,99"}});
    KavriMacroManager manager;
    EXPECT_FALSE(manager.BuildMacroList(s.Measurements()));
    EXPECT_FALSE(broken->GetMacro()->IsFullyWired());

    BlockRecorder rb{broken};
    BlockRecorder rr{raw};
    const auto block = PipelineBytes({3, 4});
    manager.ComputeMacros(block.data(), 2, 0.1, 0.0, false);
    EXPECT_TRUE(rb.blocks.empty());
    EXPECT_EQ(rr.All().size(), 2u);
}

TEST(KavriMacroManagerWiring, ValidityBitsMarkARawMacroAndItsDependents)
{
    MacroSensor s;
    KavriMeasurement* first = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* second = s.Add(1, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* fromFirst = s.Add(2, {{"Type", "LinearConv"}, {"Inputs", "0"}});
    KavriMeasurement* fromSecond = s.Add(3, {{"Type", "LinearConv"}, {"Inputs", "1"}});
    KavriMeasurement* chained = s.Add(4, {{"Type", "LinearConv"}, {"Inputs", "3"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    KavriMeasurementVector affected;
    // The value 2 has only bit 1 set, which selects the second raw macro. The result then follows
    // the inputs onward: 1 feeds 3, and 3 feeds 4. Macros 0 and 2 stay out, and the comparison
    // also fixes the order.
    EXPECT_TRUE(manager.GetAffectedMacrosFromValidityBits(2, affected));
    EXPECT_EQ(affected, (KavriMeasurementVector{second, fromSecond, chained}));
    (void)first;
    (void)fromFirst;
}

// Equations are not evaluated in this build: the macro keeps no calculation and yields nothing.
TEST(KavriMacroManagerWiring, AnEquationMacroComputesAfterItsInputInTheSamePass)
{
    MacroSensor s;
    // The equation names its input by ID in brackets and is added before that input, so the
    // manager must find the dependency in the expression to order the two.
    KavriMeasurement* eq = s.Add(1, {{"Equation", "[0]*2"}});
    s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    ASSERT_NE(eq->GetMacro()->GetCalculation(), nullptr);
    EXPECT_EQ(eq->GetMacro()->GetVantixMeasType(), -1);
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    BlockRecorder r{eq};
    const auto block = PipelineBytes({3, 4});
    manager.ComputeMacros(block.data(), 2, 0.1, 0.0, false);
    ASSERT_EQ(r.All().size(), 2u);
    // The second byte gives 4 × 2 = 8 at 0.0 + 0.1, the time of the record it was computed from.
    EXPECT_EQ(r.All()[1].y, 8.0);
    EXPECT_DOUBLE_EQ(r.All()[1].x, 0.1);
}

TEST(KavriMacroRoot, ALinearConversionInvertsOntoTheRawMeasurement)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "2"}});
    KavriMeasurement* conv = s.Add(1, {{"Type", "LinearConv"}, {"Inputs", "0"}, {"Params", "2,1"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));

    double scale = 0, offset = 0;
    // The pair returned maps a value back to its root: value = 2 × raw + 1 becomes raw = 0.5 ×
    // value - 0.5. A raw macro is its own root, hence 1 and 0 below.
    EXPECT_EQ(conv->GetMacro()->GetRootMeasurement(&scale, &offset), raw);
    EXPECT_DOUBLE_EQ(scale, 0.5);
    EXPECT_DOUBLE_EQ(offset, -0.5);
    EXPECT_EQ(raw->GetMacro()->GetRootMeasurement(&scale, &offset), raw);
    EXPECT_DOUBLE_EQ(scale, 1.0);
    EXPECT_DOUBLE_EQ(offset, 0.0);
}

TEST(KavriMacroRoot, AChainThroughACalibrationAndASelectorInvertsOrFailsAsAWhole)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "2"}});
    KavriMeasurement* cal = s.Add(1, {{"Type", "UserCal"}, {"Inputs", "0"}, {"Params", "0,1,2,5"}});
    KavriMeasurement* select = s.Add(2, {{"Type", "Select"}, {"Inputs", "1"}});
    KavriMeasurement* vector = s.Add(3, {{"Type", "TwoInputVector"}, {"Inputs", "0,1"}});
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));

    // The 7s are markers: a failed search must leave scale untouched, so a caller cannot mistake a
    // half-built inverse for a result.
    double scale = 7, offset = 7;
    EXPECT_EQ(select->GetMacro()->GetRootMeasurement(&scale, &offset), nullptr) << "nothing selected";
    // A macro that combines two inputs has no single measurement to invert onto.
    EXPECT_EQ(vector->GetMacro()->GetRootMeasurement(&scale, &offset), nullptr);
    EXPECT_EQ(scale, 7);
    // The index counts the selector's inputs from 0, so this picks the calibration, and the search
    // can now run through it to the raw macro.
    static_cast<KavriMacroSelect*>(select->GetMacro())->SetIndex(0);
    EXPECT_EQ(select->GetMacro()->GetRootMeasurement(&scale, &offset), raw);
    // Line k = 2, b = 1: raw = 0.5 × value − 0.5.
    EXPECT_DOUBLE_EQ(scale, 0.5);
    EXPECT_DOUBLE_EQ(offset, -0.5);
    (void)cal;
}

// Equal input values of the two points define no line: no value, no inverse.
TEST(KavriMacroSimpleCalibration, CoincidentPointsGiveNoValueAndNoRoot)
{
    // The first set puts both points at input 3, with outputs 1 and 5, so the slope would be 4 /
    // 0. An empty set must behave the same way: no points, and a null root.
    for (const char* params : {"3,1,3,5", ""})
    {
        MacroSensor s;
        s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
        KavriMeasurement* cal = s.Add(1, {{"Type", "UserCal"}, {"Inputs", "0"}, {"Params", params}});
        KavriMacroManager manager;
        ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
        BlockRecorder r{cal};
        const auto block = PipelineBytes({3, 4});
        manager.ComputeMacros(block.data(), 2, 0.1, 0.0, false);
        EXPECT_TRUE(r.blocks.empty()) << params;
        double scale = 0, offset = 0;
        EXPECT_EQ(cal->GetMacro()->GetRootMeasurement(&scale, &offset), nullptr) << params;
    }
}

TEST(KavriMacroSimpleCalibration, TheLineTakesTheMeanInterceptAndDelayModeLagsOneRecord)
{
    // Sensor number 207 turns on the calibration's delay mode, which the assertion below makes
    // sure of before the lag is tested.
    MacroSensor s{207};
    s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* cal = s.Add(1, {{"Type", "UserCal"}, {"Inputs", "0"}, {"Params", "0,1,2,5"}});
    ASSERT_TRUE(static_cast<KavriMacroSimpleCal*>(cal->GetMacro())->IsDelayMode());
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    manager.Reset();
    BlockRecorder r{cal};
    const auto block = PipelineBytes({1, 2, 3});
    manager.ComputeMacros(block.data(), 3, 0.1, 0.0, false);
    // The points (0, 1) and (2, 5) give y = 2x + 1, so the bytes become 3, 5 and 7. With the lag,
    // the record at 0.1 carries 3 and the one at 0.2 carries 5; the first record gives nothing and
    // 7 is still held back.
    const std::vector<ZPointEx<double>> expected{{0.1, 3}, {0.2, 5}};
    EXPECT_EQ(r.All(), expected);
}

TEST(KavriMacroPipeline, SmoothingWaitsForAFullRingThenAveragesTimeAndValue)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    raw->GetMacro()->SetSmoothing(3);
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    BlockRecorder r{raw};
    const auto block = PipelineBytes({3, 6, 9, 12});
    // Two values cannot fill a ring of three, so nothing is queued, but they must be kept for the
    // next block.
    manager.ComputeMacros(block.data(), 2, 1.0, 0.0, false);
    EXPECT_TRUE(r.blocks.empty());
    manager.ComputeMacros(block.data() + 2, 2, 1.0, 2.0, false);
    // With 9 the ring holds 3, 6, 9 at times 0, 1, 2, giving 6 at 1.0. Then 12 pushes out the 3,
    // giving 9 at 2.0.
    const std::vector<ZPointEx<double>> expected{{1.0, 6}, {2.0, 9}};
    EXPECT_EQ(r.All(), expected);
}

TEST(KavriMacroPipeline, SignZeroAndLimitsApplyInOrderAndLimitsAlsoClampInvalidPoints)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}, {"Limits", "-4,100"}});
    KavriMeasurement* none = s.Add(1, {{"Type", "Bogus"}, {"Limits", "5,6"}});
    // A single number is not a range, so limits stay off for this macro.
    KavriMeasurement* single = s.Add(2, {{"Type", "Constant"}, {"Value", "50"}, {"Limits", "1"}});
    EXPECT_FALSE(single->GetMacro()->LimitsOn());
    KavriMeasurementMacro* macro = raw->GetMacro();
    macro->SetChangeSign(true);
    macro->SetZeroCalibration(std::make_unique<KavriCalibrationData>(2.0, 1.0));
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    BlockRecorder r{raw};
    const auto block = PipelineBytes({2, 3});
    manager.ComputeMacros(block.data(), 2, 1.0, 0.0, false);
    // -2 × 2 + 1 = -3; -3 × 2 + 1 = -5, clamped to -4.
    const std::vector<ZPointEx<double>> expected{{0, -3}, {1, -4}};
    EXPECT_EQ(r.All(), expected);
    EXPECT_FALSE(none->GetMacro()->IsValid());
    // The unknown type yields no valid value, but its point is still clamped and therefore reads
    // 5, the lower limit.
    EXPECT_EQ(none->GetMacro()->GetValue(), 5.0);

    // Zeroing: offset −((value − offset) / scale), so the current reading maps to 0.
    macro->Point().y = 10;
    EXPECT_TRUE(manager.ZeroMacros());
    EXPECT_DOUBLE_EQ(macro->GetZeroCalibration()->GetScale(), 1.0);
    // Zeroing a reading of 10 under scale 2 and offset 1 gives -((10 - 1) / 2) = -4.5. The scale
    // goes to 1, so the underlying 4.5 now maps to 0.
    EXPECT_DOUBLE_EQ(macro->GetZeroCalibration()->GetOffset(), -4.5);
    EXPECT_TRUE(manager.UnzeroMacros());
    EXPECT_DOUBLE_EQ(macro->GetZeroCalibration()->GetOffset(), 0.0);
}

// The internal mark affects publishing only: the macro stays valid, so others can use it as an
// input.
TEST(KavriMacroPipeline, InternalMeasurementsComputeButQueueNothing)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    raw->SetInternal(true);
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    BlockRecorder r{raw};
    const auto block = PipelineBytes({8});
    manager.ComputeMacros(block.data(), 1, 1.0, 0.0, false);
    EXPECT_TRUE(r.blocks.empty());
    EXPECT_TRUE(raw->GetMacro()->IsValid());
}

TEST(KavriMacroManagerWiring, ACycleLeavesItsMacrosOutAndAnswersNoRegularInterval)
{
    MacroSensor s;
    KavriMeasurement* raw = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* a = s.Add(1, {{"Type", "LinearConv"}, {"Inputs", "2"}});
    KavriMeasurement* b = s.Add(2, {{"Type", "LinearConv"}, {"Inputs", "1"}});
    KavriMacroManager manager;
    EXPECT_FALSE(manager.BuildMacroList(s.Measurements()));
    EXPECT_EQ(manager.GetMacroList(), (std::vector<KavriMeasurementMacro*>{raw->GetMacro()}));
    // These questions are passed on along the inputs, and here the inputs form a loop. Both calls
    // must return, and answer false.
    EXPECT_FALSE(a->GetMacro()->HasRegularTimeInterval());
    EXPECT_FALSE(b->GetMacro()->IsFirstValueOnInterval());
    EXPECT_TRUE(raw->GetMacro()->HasRegularTimeInterval());
}

// The polynomial waits for its independent variable: the corrected macro is ordered after it and takes
// its current value; y − (1 + 2x) with x = 3 and y = 10 gives 3. A raw reader with a polynomial keeps its
// place in the record.
TEST(KavriMacroPipeline, APolynomialCalibrationFollowsItsIndependentVariable)
{
    MacroSensor s;
    KavriMeasurement* rawWithCal = s.Add(0, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* independent = s.Add(1, {{"Type", "RawDigital"}, {"DataSize", "1"}});
    KavriMeasurement* corrected = s.Add(2, {{"Type", "LinearConv"}, {"Inputs", "0"}, {"Params", "1,0"}});
    for (KavriMeasurement* m : {rawWithCal, corrected})
    {
        auto cal = std::make_unique<KavriPolynomialOffsetCalibrationData>(m->GetMacro());
        // The independent variable is named by ID, so it has to be set before BuildMacroList,
        // which orders the corrected macro behind it.
        cal->SetIndependentMacroID(1);
        m->GetMacro()->SetPolynomialCalibration(std::move(cal));
    }
    // Only the corrected macro gets coefficients. The raw one has a calibration without any, so
    // its 10 passes unchanged.
    corrected->GetMacro()->GetPolynomialCalibration()->SetActiveCoefficients({1.0, 2.0}, 1.0, 1.0);
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(s.Measurements()));
    EXPECT_EQ(manager.GetMacroList(),
              (std::vector<KavriMeasurementMacro*>{rawWithCal->GetMacro(), independent->GetMacro(),
                                                   corrected->GetMacro()}));

    BlockRecorder r{corrected};
    BlockRecorder raw{rawWithCal};
    const auto block = PipelineBytes({10, 3});
    manager.ComputeMacros(block.data(), 2, 1.0, 0.0, false);
    EXPECT_EQ(r.All(), (std::vector<ZPointEx<double>>{{0, 3}}));
    EXPECT_EQ(raw.All(), (std::vector<ZPointEx<double>>{{0, 10}}));

    // Eight coefficients are all applied (10 - 24604 at x = 3); a ninth is past what is applied.
    KavriPolynomialOffsetCalibrationData* cal = corrected->GetMacro()->GetPolynomialCalibration();
    // At x = 3 the terms are 1 + 6 + 27 + 108 + 405 + 1458 + 5103 + 17496 = 24604. Coefficients
    // can be replaced between blocks without building the list again.
    cal->SetActiveCoefficients({1, 2, 3, 4, 5, 6, 7, 8}, 1.0, 1.0);
    manager.ComputeMacros(block.data(), 2, 1.0, 1.0, false);
    EXPECT_EQ(r.All().back(), (ZPointEx<double>{1, -24594}));
    cal->SetActiveCoefficients({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1.0, 1.0);
    manager.ComputeMacros(block.data(), 2, 1.0, 2.0, false);
    // With nine coefficients the whole correction is dropped, not just the last term: the value is
    // the plain 10.
    EXPECT_EQ(r.All().back(), (ZPointEx<double>{2, 10}));
}
