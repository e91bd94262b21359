/*
 * Runs the blood pressure calculation over a synthetic cuff signal and checks its windows,
 * readings, peaks and reset. BloodPressureRig wires a cuff measurement to six equation macros: the
 * first computes the oscillation and owns the BPCalc, the other five read results from it. Each
 * Feed sets one cuff point by hand and runs the macros in order, collecting the points they yield.
 * The tests compare those lists and look into the BPCalc through a borrowed pointer.
 */
#include "BPCalc.h"
#include "KavriMacroCalc.h"
#include "KavriMacroOpBloodPressure.h"
#include "MacroTestSupport.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace KavriMacroTest;

namespace
{
// 3000 samples at 100 per second are 30 s, so the falling ramp runs from 180 down to about 30 mmHg
// and the rising one from 40 up to about 190.
constexpr int kCuffSamples = 3000;
constexpr double kCuffRate = 100.0;

// The cuff of gen_blood_pressure_figures.py: a linear ramp with a 1.25 Hz pulse whose amplitude peaks
// at 95 mmHg.
double CuffPressure(int i, double start, double slope)
{
    const double t = i / kCuffRate;
    const double p = start + slope * t;
    // The pulse amplitude is a bell curve over pressure: 1.8 at 95 mmHg and 1.8/e, about 0.66, at
    // 80 and 110.
    const double shape = (p - 95.0) / 15.0;
    return p + 1.8 * std::exp(-(shape * shape)) * std::sin(2 * M_PI * 1.25 * t);
}

// Measurement 1 is the cuff; 2 the oscillation; 3 to 7 read its results.
class BloodPressureRig
{
public:
    BloodPressureRig()
    {
        cuff = s.Add(1, {{"Type", "RawDigital"}, {"DataSize", "2"}})->GetMacro();
        // Entry k becomes measurement k + 2, and macros and points use the same k: 0 is the
        // oscillation, 1 the mean pressure, 2 systolic, 3 diastolic, 4 pulse and 5 the peaks.
        const char* const equations[] = {"bloodpressure([1])", "bpmap([2])",   "systolic([2])",
                                         "diastolic([2])",     "bppulse([2])", "bppeak([2])"};
        for (int k = 0; k < 6; ++k)
            macros[k] = s.Add(2 + k, {{"Equation", equations[k]}})->GetMacro();
        // Inputs are resolved in a second pass, when the measurements the equations name are all
        // on the sensor.
        for (KavriMeasurementMacro* macro : macros)
        {
            macro->GetCalculation()->ResolveInputs();
            macro->ResetMacro();
        }
        // The cast is unchecked and holds only while the first equation's root is the
        // bloodpressure operator. The pointer belongs to that macro.
        calc = &static_cast<KavriMacroOpBloodPressure*>(macros[0]->GetCalculation()->GetRoot())->GetCalc();
    }

    // Feeds sample i; true for each macro that yields a point.
    void Feed(int i, double pressure)
    {
        cuff->Point() = ZPointEx<double>{i / kCuffRate, pressure};
        cuff->SetValid(true);
        // The oscillation has to run first, because the other five macros read what it computed
        // for this sample.
        for (int k = 0; k < 6; ++k)
        {
            macros[k]->DoCalc();
            if (macros[k]->IsValid())
                points[k].push_back({i + 1, macros[k]->GetPoint()});
        }
    }

    MacroSensor s;
    KavriMeasurementMacro* cuff = nullptr;
    KavriMeasurementMacro* macros[6] = {};
    const BPCalc* calc = nullptr;
    // Per macro: (1-based sample number, point) of every point it yielded.
    std::vector<std::pair<int, ZPointEx<double>>> points[6];
};
} // namespace

TEST(BPCalc, WindowsFillBeforeTheFirstBaselineAndOutput)
{
    BloodPressureRig rig;
    // The baseline needs 50 samples: 49 leave it empty and the next one gives its first value.
    for (int i = 0; i < 49; ++i)
        rig.Feed(i, CuffPressure(i, 180.0, -5.0));
    EXPECT_TRUE(rig.calc->GetBaseline().empty());
    rig.Feed(49, CuffPressure(49, 180.0, -5.0));
    EXPECT_EQ(rig.calc->GetBaseline().size(), 1u);
    for (int i = 50; i < 100; ++i)
        rig.Feed(i, CuffPressure(i, 180.0, -5.0));
    ASSERT_FALSE(rig.points[0].empty());
    EXPECT_EQ(rig.points[0].front().first, 69);
    // Sample 69 has the time 0.68, but its output is dated 0.35 s earlier to make up for the delay
    // of the windows.
    EXPECT_NEAR(rig.points[0].front().second.x, 0.68 - 0.35, 1e-12);
    EXPECT_EQ(rig.points[0].front().second.y, rig.calc->GetSmoothed().front());
}

// Figures printed by gen_blood_pressure_figures.py over the same cuff.
TEST(BPCalc, ADeflatingCuffGivesTheOracleReadingOnce)
{
    BloodPressureRig rig;
    for (int i = 0; i < kCuffSamples; ++i)
        rig.Feed(i, CuffPressure(i, 180.0, -5.0));

    EXPECT_TRUE(rig.calc->IsDeflating());
    EXPECT_NEAR(rig.calc->GetMAP(), 96.10239347012741, 1e-9);
    // The ramp passes 95 mmHg, where the pulse is strongest, at (180 - 95) / 5 = 17 s.
    EXPECT_NEAR(rig.calc->GetMAPTime(), 17.0, 1e-9);
    // This is 60 / 0.79, a beat of 0.79 s, close to the 75 per minute of a 1.25 Hz pulse.
    EXPECT_NEAR(rig.calc->GetPulse(), 75.94936708860767, 1e-9);

    const auto& systolic = rig.points[2];
    const auto& diastolic = rig.points[3];
    ASSERT_EQ(systolic.size(), 1u);
    ASSERT_EQ(diastolic.size(), 1u);
    // The reading arrives at 22.68 s but is dated 14.62, the moment the cuff had that pressure.
    // Systolic and diastolic lie 2.38 s on either side of the 17 s peak.
    EXPECT_EQ(systolic[0].first, 2269);
    EXPECT_NEAR(systolic[0].second.y, 107.79363075019974, 1e-9);
    EXPECT_NEAR(systolic[0].second.x, 14.62, 1e-9);
    EXPECT_NEAR(diastolic[0].second.y, 83.84370169083844, 1e-9);
    EXPECT_NEAR(diastolic[0].second.x, 19.38, 1e-9);
    EXPECT_EQ(rig.points[1].size(), 1u);
    ASSERT_EQ(rig.points[4].size(), 1u);

    const auto& peaks = rig.points[5];
    ASSERT_EQ(peaks.size(), 11u);
    EXPECT_NEAR(peaks.front().second.x, 13.03, 1e-9);
    EXPECT_NEAR(peaks.front().second.y, 0.12390544525738886, 1e-9);
    EXPECT_NEAR(peaks.back().second.x, 20.97, 1e-9);
    EXPECT_NEAR(peaks.back().second.y, 0.12789987051063537, 1e-9);
}

TEST(BPCalc, ARisingCuffGivesNoReading)
{
    BloodPressureRig rig;
    // The same pulse on a rising ramp: the oscillation is still produced, but no peak is collected
    // and the five result macros stay silent.
    for (int i = 0; i < kCuffSamples; ++i)
        rig.Feed(i, CuffPressure(i, 40.0, 5.0));
    EXPECT_FALSE(rig.calc->IsDeflating());
    EXPECT_TRUE(rig.calc->GetPeaks().empty());
    EXPECT_FALSE(rig.points[0].empty());
    for (int k = 1; k < 6; ++k)
        EXPECT_TRUE(rig.points[k].empty()) << k;
}

TEST(BPCalc, AResetStartsTheReadingOver)
{
    BloodPressureRig rig;
    for (int i = 0; i < kCuffSamples; ++i)
        rig.Feed(i, CuffPressure(i, 180.0, -5.0));
    // The reset clears the calculation in place, so rig.calc remains usable. The collected points
    // belong to the rig and must be emptied separately.
    for (KavriMeasurementMacro* macro : rig.macros)
        macro->ResetMacro();
    EXPECT_TRUE(rig.calc->GetSmoothed().empty());
    EXPECT_EQ(rig.calc->GetSystolic(), 0.0);
    for (auto& list : rig.points)
        list.clear();
    // Sample times begin at 0 again, and getting one reading and 11 peaks as before shows that
    // nothing of the first run is left.
    for (int i = 0; i < kCuffSamples; ++i)
        rig.Feed(i, CuffPressure(i, 180.0, -5.0));
    EXPECT_EQ(rig.points[2].size(), 1u);
    EXPECT_EQ(rig.points[5].size(), 11u);
}
