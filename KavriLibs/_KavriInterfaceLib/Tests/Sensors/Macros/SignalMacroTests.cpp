/*
 * Checks the macros that turn a signal into a physical quantity: rates, echo distances, rotary
 * positions, temperatures, periods, derivatives and event timings. Most tests drive one macro
 * alone through a rig, which sets the shared static sample period, places a point in a hand-held
 * source and asks whether the macro yields a value. Others build macros from datasheet elements to
 * check which kind and settings result. The fixture at the end joins raw reader, conversion,
 * position and derivatives under a manager, feeds it record bytes and collects the published
 * points. Expected numbers come from closed formulas or from numpy.
 */
#include "DigitalEventDetector.h"
#include "HardwareTestSupport.h"
#include "KavriInterfaceChannel.h"
#include "KavriMacroCustomTimer.h"
#include "KavriMacroDerivative.h"
#include "KavriMacroManager.h"
#include "KavriMacroPeriod.h"
#include "KavriMacroRate.h"
#include "KavriMacroRotaryPos.h"
#include "KavriMacroTemperature.h"
#include "KavriMacroUSoundPos.h"
#include "KavriMacroVexoTemperature.h"
#include "KavriMeasurement.h"
#include "KavriSensor.h"
#include "ZDerivativeSettings.h"

#include <QDomDocument>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// One kind fed by a hand-set input 0.
template <typename Kind> struct SignalRig
{
    // The macro gets no owning measurement; further arguments go to its constructor after the null
    // owner.
    template <typename... Args> explicit SignalRig(double period, Args... args) : kind(nullptr, args...)
    {
        // The period is static and so shared by all rigs: the one built last sets it. A test with
        // two rigs has to finish with the first or give both the same period.
        KavriMeasurementMacro::sSamplePeriod = period;
        // The macro reads its input through a pointer to this rig's own member, so a copied rig
        // would still read the source of the first.
        kind.Inputs().push_back(&source);
        // The reset comes last so that the macro starts with its period and input already in
        // place.
        kind.ResetMacro();
    }
    // True when the kind yields a point for this input.
    bool Feed(double time, double value, bool valid = true)
    {
        // The source is filled completely before the calculation, since the macro pulls validity,
        // time and value from it.
        source.SetValid(valid);
        source.Point() = ZPointEx<double>(time, value);
        kind.CalcProc();
        return kind.IsValid();
    }
    // Values go to parameters 0, 1, 2 and so on in the order given; parameters beyond the list
    // keep what they had.
    void SetParameters(std::initializer_list<double> values)
    {
        int i = 0;
        for (double v : values)
            kind.SetParameter(i++, v);
    }

    KavriMeasurementMacro source;
    Kind kind;
};

TEST(SignalMacroRate, OneValuePerGateAndZeroForALowCount)
{
    SignalRig<KavriMacroRate> rig(0.25);
    rig.SetParameters({0.5, 1.0});
    EXPECT_FALSE(rig.Feed(0.25, 10));
    ASSERT_TRUE(rig.Feed(0.5, 10));
    // The two inputs in the gate add up to 20, so the value is 0.5 / (20 × 0.0625) = 0.4, stamped
    // with the time of the input that closed the gate.
    EXPECT_DOUBLE_EQ(rig.kind.GetPoint().y, 0.5 / (20 * 0.25 * 0.25));
    EXPECT_DOUBLE_EQ(rig.kind.GetPoint().x, 0.5);
    EXPECT_FALSE(rig.Feed(0.75, 2));
    ASSERT_TRUE(rig.Feed(1.0, 10));
    // After a result the gate starts afresh, so 0.75 gives nothing. Inputs of 2 and 10 then give
    // 0, and that is a valid point, not a missing one.
    EXPECT_EQ(rig.kind.GetPoint().y, 0.0);
    EXPECT_FALSE(rig.kind.HasRegularTimeInterval());
}

TEST(SignalMacroRate, AGateOfOneSecondAtTenthsTakesElevenInputs)
{
    SignalRig<KavriMacroRate> rig(0.1);
    rig.SetParameters({1.0, 1.0});
    int inputs = 1;
    // Ends only when the macro yields a point. Adding 0.1 ten times in doubles stops just short of
    // 1.0, so a gate that sums periods needs an eleventh input.
    while (!rig.Feed(inputs * 0.1, 5))
        ++inputs;
    EXPECT_EQ(inputs, 11);
}

// With gate and period both 0 the quotient has no meaning; the macro must stay invalid instead of
// passing on an infinity or NaN.
TEST(SignalMacroRate, AZeroDenominatorIsNoReading)
{
    SignalRig<KavriMacroRate> rig(0.0);
    rig.SetParameters({0.0, 1.0});
    EXPECT_FALSE(rig.Feed(0.0, 5));
}

// Distances from echo times with the speed of sound 343 m/s.
TEST(SignalMacroUSoundPos, FastRatesPlaceTheCorrectedDistanceOnTheEarlierPing)
{
    SignalRig<KavriMacroUSoundPos> rig(0.02);
    rig.SetParameters({343.0});
    // The correction needs the change from this echo to the next, so the first ping alone gives
    // nothing.
    EXPECT_FALSE(rig.Feed(0.00, 5000));
    // The second echo completes the first: the result, about 0.8532 m, carries time 0.00 and is
    // built on the 5000 µs echo. The 0.04 in the formula is twice the period.
    ASSERT_TRUE(rig.Feed(0.02, 5200));
    // (1 - 200e-6 / (0.04 + 200e-6)) × 0.5 × 5000e-6 × 343
    EXPECT_DOUBLE_EQ(rig.kind.GetPoint().y, (1.0 - 200e-6 / (0.04 + 200e-6)) * 0.5 * 5000e-6 * 343.0);
    EXPECT_EQ(rig.kind.GetPoint().x, 0.0);
}

TEST(SignalMacroUSoundPos, SlowRatesAndSingleReadingsTakeTheEchoAsItIs)
{
    SignalRig<KavriMacroUSoundPos> slow(1.0);
    slow.SetParameters({343.0});
    ASSERT_TRUE(slow.Feed(3.0, 5000));
    // Half of 5000e-6 s × 343 m/s is 0.8575 m. At this period no following ping is needed, and the
    // time stays that of the input.
    EXPECT_DOUBLE_EQ(slow.kind.GetPoint().y, 0.8575);
    EXPECT_EQ(slow.kind.GetPoint().x, 3.0);

    SignalRig<KavriMacroUSoundPos> single(0.02);
    single.SetParameters({343.0});
    // A one-shot reading has no second ping to wait for, so it must give a value at once even at
    // the fast period.
    single.kind.SetOneShot(true);
    ASSERT_TRUE(single.Feed(3.0, 5000));
    EXPECT_DOUBLE_EQ(single.kind.GetPoint().y, 0.8575);
    // The time moves on by half the echo, 2.5 ms, from 3.0 to 3.0025.
    EXPECT_DOUBLE_EQ(single.kind.GetPoint().x, 3.0025);
}

TEST(SignalMacroRotaryPos, SkipZeroDropsZeroStepsAfterTheFirst)
{
    // Positions 5 and 8 steps of 0.0785 m / 1440.
    SignalRig<KavriMacroRotaryPos> rig(0.05);
    rig.SetParameters({0.0785, 1440});
    rig.kind.SetSkipZero(true);
    std::vector<double> positions;
    // The steps add up: 5 gives the first position, the two zeros yield no point, and 3 brings the
    // total to 8.
    for (double step : {5.0, 0.0, 0.0, 3.0})
        if (rig.Feed(0.0, step))
            positions.push_back(rig.kind.GetPoint().y);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_DOUBLE_EQ(positions[0], 0.0002725694444444445);
    EXPECT_DOUBLE_EQ(positions[1], 0.00043611111111111113);
    // Dropped zero steps leave gaps, so the points no longer lie one period apart.
    EXPECT_FALSE(rig.kind.HasRegularTimeInterval());

    // With zeroing on start turned off, the reset keeps the 8 steps already counted. It does make
    // the next step a first one again, so a zero step yields a point here even though zeros are
    // skipped.
    rig.kind.SetZeroOnStart(false);
    rig.kind.ResetMacro();
    ASSERT_TRUE(rig.Feed(0.0, 0.0));
    EXPECT_DOUBLE_EQ(rig.kind.GetPoint().y, 0.00043611111111111113);
}

TEST(SignalMacroRotaryPos, AZeroDivisorLeavesThePositionAlone)
{
    SignalRig<KavriMacroRotaryPos> rig(0.05);
    rig.SetParameters({1.0, 1.0});
    ASSERT_TRUE(rig.Feed(0.0, 2.0));
    rig.kind.SetParameter(1, 0.0);
    // A step that arrives while the divisor is 0 is lost, not saved up: the later total is 2 + 1 =
    // 3, not 4.
    EXPECT_FALSE(rig.Feed(0.05, 1.0));
    rig.kind.SetParameter(1, 1.0);
    ASSERT_TRUE(rig.Feed(0.1, 1.0));
    EXPECT_EQ(rig.kind.GetPoint().y, 3.0);
}

struct SignalTemperatureCase
{
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // On the same scale as the reference of 10000. The ratios v / (R - v) are 1 for 5000, about
    // 0.053 for 500, 0.25 for 2000 and 9 for 9000, so each case lands in a different coefficient
    // set. At 5000 the logarithm is 0 and the constant term alone decides.
    double v;
    double celsius;
};

// Expected values from numpy with the coefficient sets of the thermistor macro, R = 10000:
//   L = np.log(v / (R - v)); 1 / np.polyval([D, C, B, A], L) - 273.15
const SignalTemperatureCase kSignalTemperatureCases[] = {
    {"RatioOneUsesSetThree", 5000.0, 25.000091976321926},
    {"LowestBandUsesSetOne", 500.0, 109.14686808453581},
    {"SecondBandUsesSetTwo", 2000.0, 59.89997487357249},
    {"HighestBandUsesSetFour", 9000.0, -18.56724065036539},
};

class SignalMacroTemperature : public ::testing::TestWithParam<SignalTemperatureCase>
{
};

TEST_P(SignalMacroTemperature, MatchesTheOracle)
{
    SignalRig<KavriMacroTemperature> rig(0.5, 10.0);
    // The constructor argument is scaled by 1000: 10.0 becomes a reference of 10000.
    EXPECT_EQ(rig.kind.GetReference(), 10000);
    ASSERT_TRUE(rig.Feed(1.0, GetParam().v));
    EXPECT_NEAR(rig.kind.GetPoint().y, GetParam().celsius, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Bands, SignalMacroTemperature, ::testing::ValuesIn(kSignalTemperatureCases),
                         [](const ::testing::TestParamInfo<SignalTemperatureCase>& info)
                         { return info.param.name; });

// At v = R the ratio v / (R - v) divides by zero, and above R it is negative and has no logarithm.
// Both must end as no reading.
TEST(SignalMacroTemperatureFaults, AReadingAtOrPastTheReferenceIsNoReading)
{
    SignalRig<KavriMacroTemperature> rig(0.5, 10.0);
    EXPECT_FALSE(rig.Feed(1.0, 10000.0));
    EXPECT_FALSE(rig.Feed(1.5, 12000.0));
    SignalRig<KavriMacroTemperature> huge(0.5, 1e300);
    // 1e300 × 1000 does not fit an integer, so the reference falls back to 0, and with that no
    // input can give a reading.
    EXPECT_EQ(huge.kind.GetReference(), 0);
    EXPECT_FALSE(huge.Feed(1.0, 5.0));
}

TEST(SignalMacroVexoTemperature, BothFormsMatchTheOracle)
{
    // numpy: form A with r = 1.3 v / (10 - v) or -1.3 v / (v + 10), form B with r = 36000 v.
    SignalRig<KavriMacroVexoTemperature> divider(0.5);
    // r = 1.3 × 5 / (10 - 5) = 1.3.
    ASSERT_TRUE(divider.Feed(1.0, 5.0));
    EXPECT_NEAR(divider.kind.GetPoint().y, 19.12493198701702, 1e-9);

    SignalRig<KavriMacroVexoTemperature> ranged(0.5);
    ranged.SetParameters({1.0});
    // A negative input takes the other branch of form A: r = -1.3 × -2 / (-2 + 10) = 0.325.
    ASSERT_TRUE(ranged.Feed(1.0, -2.0));
    EXPECT_NEAR(ranged.kind.GetPoint().y, 52.718558448278486, 1e-9);
    // With the parameter set, a positive input uses form B, r = 36000 × 1. Both forms are thus
    // reached by one macro, chosen by the sign of the input.
    ASSERT_TRUE(ranged.Feed(1.5, 1.0));
    EXPECT_NEAR(ranged.kind.GetPoint().y, 49.13248319838419, 1e-9);
}

TEST(SignalMacroPeriod, PeaksOfASineGiveItsPeriodAfterAFullWindow)
{
    // p2 = 2 s at 0.01 s: a window of 200 samples; the wave's period is 0.5 s.
    SignalRig<KavriMacroPeriod> rig(0.01);
    rig.SetParameters({10.0, 10.0, 2.0, 1.0});
    std::vector<ZPointEx<double>> results;
    for (int i = 0; i < 400; ++i)
    {
        const double t = i * 0.01;
        if (rig.Feed(t, std::sin(2.0 * M_PI * t / 0.5)))
        {
            // 2 s / 0.01 s = 200 samples, so index 199 is the first at which the window is full.
            EXPECT_GE(i, 199);
            results.push_back(rig.kind.GetPoint());
        }
    }
    EXPECT_EQ(rig.kind.GetWindowSize(), 200);
    // Peak to peak within one sample of the period; once the scan starts at a peak, exactly it.
    ASSERT_GE(results.size(), 2u);
    for (const ZPointEx<double>& p : results)
    {
        EXPECT_GT(p.x, 2.0);
        // The value is one over the distance between peaks. A peak can be off by one sample, so a
        // distance of 0.49 to 0.51 s allows about 1.961 to 2.041 around the true 2.0.
        EXPECT_GE(p.y, 1.0 / 0.51);
        EXPECT_LE(p.y, 1.0 / 0.49);
    }
    EXPECT_NEAR(results.back().y, 2.0, 1e-9);
}

// The wave has clear peaks, five samples apart, but every point carries time 5.0. The distance
// between peaks is 0, and its reciprocal must not be published. The loop covers ten windows of 20
// samples.
TEST(SignalMacroPeriod, PeaksWithoutATimeStepAreNoReading)
{
    SignalRig<KavriMacroPeriod> rig(0.01);
    rig.SetParameters({10.0, 10.0, 0.2, 1.0});
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(rig.Feed(5.0, std::sin(2.0 * M_PI * i / 5.0)));
}

TEST(SignalMacroDerivative, SpanFollowsTheRateAndTheOrderTheCatalogue)
{
    KavriMacroDerivative velocity;
    // The rates sit on and just below the limits: 500 still gets 13 while 499.9 gets 11, so a
    // limit belongs to the band above it. Every span is odd, which leaves a middle point for a
    // centred window.
    const struct
    {
        double rate;
        int centred;
        int other;
    } bands[] = {{1000, 13, 9}, {500, 13, 9}, {499.9, 11, 9}, {250, 11, 9}, {100, 9, 5}, {99, 5, 3}};
    for (const auto& band : bands)
    {
        EXPECT_EQ(velocity.GetDynamicSpan(band.rate, true), band.centred) << band.rate;
        EXPECT_EQ(velocity.GetDynamicSpan(band.rate, false), band.other) << band.rate;
    }
    // Without an owner or an input to ask, the rate comes out as 50.
    EXPECT_EQ(velocity.GetSensorSampleRate(), 50.0);
    EXPECT_EQ(velocity.GetCalculator().GetDerivativeOrder(), ZDerivativeOrder::FirstDerivative);

    QDomDocument doc;
    doc.setContent(
        QStringLiteral("<Measurement Type=\"Derivative\" MeasType=\"Acceleration\" Inputs=\"1\"/>"));
    auto acceleration = KavriMeasurementMacro::BuildMacroFromDatasheet(doc.documentElement(), nullptr);
    // Must stop the test on a mismatch, because the cast below is unchecked and would treat
    // another kind as a derivative.
    ASSERT_EQ(acceleration->GetKind(), KavriMacroKind::Derivative);
    EXPECT_EQ(static_cast<KavriMacroDerivative*>(acceleration.get())->GetCalculator().GetDerivativeOrder(),
              ZDerivativeOrder::SecondDerivative);
}

// The document lives only until the return, so the macro must have taken all its settings from the
// element by then. The caller owns the result; the owner may be null.
std::unique_ptr<KavriMeasurementMacro> SignalMacroFromText(const QString& element, KavriMeasurement* owner)
{
    QDomDocument doc;
    doc.setContent(element);
    return KavriMeasurementMacro::BuildMacroFromDatasheet(doc.documentElement(), owner);
}

TEST(SignalMacroFactory, KeywordsBuildTheirKindsWithTheirSettings)
{
    // Each keyword is tried without parameters or an owner, so every kind has to be buildable from
    // its type alone.
    const std::pair<const char*, KavriMacroKind> kinds[] = {
        {"Rate", KavriMacroKind::Rate},
        {"USoundPos", KavriMacroKind::USoundPos},
        {"RotaryPos", KavriMacroKind::RotaryPos},
        {"Derivative", KavriMacroKind::Derivative},
        {"Temperature", KavriMacroKind::Temperature},
        {"VexoTemperature", KavriMacroKind::VexoTemperature},
        {"Period", KavriMacroKind::Period},
        {"CustomTimer", KavriMacroKind::CustomTimer}};
    for (const auto& k : kinds)
        EXPECT_EQ(SignalMacroFromText(
                      QStringLiteral("<Measurement Type=\"%1\"/>").arg(QLatin1String(k.first)), nullptr)
                      ->GetKind(),
                  k.second)
            << k.first;

    // The first parameter becomes the reference, 10 × 1000; the second has no effect on it.
    auto temperature =
        SignalMacroFromText(QStringLiteral("<Measurement Type=\"Temperature\" Params=\"10,7\"/>"), nullptr);
    EXPECT_EQ(static_cast<KavriMacroTemperature*>(temperature.get())->GetReference(), 10000);

    // Sensor 207 counts steps that may be zero; sensor 1 does not.
    KavriSensor skipping(nullptr, 207);
    KavriSensor plain(nullptr, 1);
    // The factory reaches the sensor through the owning measurement, so the sensor must already be
    // attached when the macro is built.
    KavriMeasurement onSkipping(1, &skipping);
    KavriMeasurement onPlain(1, &plain);
    const QString rotary = QStringLiteral("<Measurement Type=\"RotaryPos\"/>");
    EXPECT_TRUE(
        static_cast<KavriMacroRotaryPos*>(SignalMacroFromText(rotary, &onSkipping).get())->GetSkipZero());
    EXPECT_FALSE(
        static_cast<KavriMacroRotaryPos*>(SignalMacroFromText(rotary, &onPlain).get())->GetSkipZero());
}

// The motion detector's catalogue entries on a sensor of the manager, computed from raw echo counts.
class SignalMacroMotionChain : public KavriHardwareTest::HardwareFixture, public ZEventHandlerHost
{
public:
    // One handler serves all streams and tells them apart by address. A measurement that a test
    // has not built is null and cannot match; points from an unlisted source are ignored.
    void OnNewData(Vorlan::IDataStreamProvider& source, Vorlan::ZNewDataEventArgs& args)
    {
        std::vector<ZPointEx<double>>* into = nullptr;
        if (&source == position.get())
            into = &positions;
        else if (&source == velocity.get())
            into = &velocities;
        else if (&source == acceleration.get())
            into = &accelerations;
        for (int i = 0; into != nullptr && i < args.GetCount(); ++i)
            into->push_back(args.GetPoints()[i]);
    }

    // The measurement is created first because the macro is built with a pointer to it, and it
    // then takes ownership of the macro. Only ID and macro are set here, so the tests mark
    // internal measurements themselves.
    std::unique_ptr<KavriMeasurement> Build(const char* element)
    {
        QDomDocument doc;
        doc.setContent(QString::fromLatin1(element));
        const int id = doc.documentElement().attribute(QStringLiteral("ID")).toInt();
        auto measurement = std::make_unique<KavriMeasurement>(id, owner.get());
        measurement->SetMacro(
            KavriMeasurementMacro::BuildMacroFromDatasheet(doc.documentElement(), measurement.get()));
        return measurement;
    }

protected:
    void SetUp() override
    {
        // The base comes first: it provides the hardware that the sensor is constructed on.
        HardwareFixture::SetUp();
        owner = std::make_unique<KavriSensor>(hardware);
    }
    void TearDown() override
    {
        // Taken down in reverse order of dependence: the measurements point to the sensor and the
        // sensor to the hardware, so each goes before what it refers to.
        for (std::unique_ptr<KavriMeasurement>* m :
             {&raw, &echo, &position, &velocity, &speed, &acceleration})
            m->reset();
        owner.reset();
        HardwareFixture::TearDown();
    }

    // The sensor the measurements name; they stay the test's, so it lists none of them.
    std::unique_ptr<KavriSensor> owner;
    std::unique_ptr<KavriMeasurement> raw;
    std::unique_ptr<KavriMeasurement> echo;
    std::unique_ptr<KavriMeasurement> position;
    std::unique_ptr<KavriMeasurement> velocity;
    std::unique_ptr<KavriMeasurement> speed;
    std::unique_ptr<KavriMeasurement> acceleration;
    std::vector<ZPointEx<double>> positions;
    std::vector<ZPointEx<double>> velocities;
    std::vector<ZPointEx<double>> accelerations;
};

TEST_F(SignalMacroMotionChain, PositionAndVelocityFromEchoCounts)
{
    raw = Build(R"(<Measurement ID="0" Type="RawDigital" DataSize="4" Internal="1"/>)");
    echo = Build(R"(<Measurement ID="4" Type="LinearConv" Inputs="0" Params="2,0" Internal="1"/>)");
    position = Build(R"(<Measurement ID="1" MeasType="Position" Type="USoundPos" Inputs="4" Params="343"/>)");
    velocity = Build(R"(<Measurement ID="2" MeasType="Velocity" Type="Derivative" Inputs="1" Params="1"/>)");
    speed = Build(R"(<Measurement ID="100" Type="Constant" Value="343"/>)");
    raw->SetInternal(true);
    echo->SetInternal(true);
    position->NewData.AddDelegate(MakeDelegate(this, &SignalMacroMotionChain::OnNewData));
    velocity->NewData.AddDelegate(MakeDelegate(this, &SignalMacroMotionChain::OnNewData));

    ZDerivativeSettings savitskyGolay5;
    savitskyGolay5.SetAlgorithm(1);
    // The expected velocities below are fitted over five positions, so another span would change
    // both their values and their number.
    savitskyGolay5.SetSpan(5);
    hardware->SetDerivativeSettings(savitskyGolay5);

    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList({raw.get(), echo.get(), position.get(), velocity.get(), speed.get()}));
    manager.Reset();

    // Echo times 5000, 5200, 5450, 5750, 6100, 6500, 6950, 7450 µs as half-microsecond counts.
    std::vector<unsigned char> records;
    // Each count goes out low byte first, as the four-byte reader expects. The conversion then
    // doubles it, for example 2500 to 5000 µs.
    for (int32_t counts : {2500, 2600, 2725, 2875, 3050, 3250, 3475, 3725})
        for (int b = 0; b < 4; ++b)
            records.push_back(static_cast<unsigned char>(counts >> (8 * b)));
    manager.ComputeMacros(records.data(), static_cast<int>(records.size()), 0.05, 0.0, false);

    // numpy, T = 0.05, c = 343: pos = (1 - (t1 - t0) / (2T + t1 - t0)) * 0.5 * t0 * c on the earlier ping;
    // velocity: np.polyder(np.polyfit(x - x[2], y, 3))[-1] over each five positions, at the middle time.
    const double expectedPositions[] = {0.8557884231536926, 0.889576059850374,  0.9318793619142574,
                                        0.9826856003986049, 1.0419820717131474, 1.1097560975609755,
                                        1.185995024875622};
    // Eight echoes give seven positions, since each one needs the next echo for its correction.
    // The first is 0.8575 × (1 - 0.0002 / 0.1002) ≈ 0.855788.
    ASSERT_EQ(positions.size(), 7u);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        EXPECT_NEAR(positions[i].x, 0.05 * i, 1e-12);
        EXPECT_NEAR(positions[i].y, expectedPositions[i], 1e-12);
    }
    const ZPointEx<double> expectedVelocities[] = {
        {0.10, 0.9311377930439705}, {0.15, 1.1010694011341875}, {0.20, 1.2707471905627536}};
    // Seven positions hold three windows of five, with middles at 0.10, 0.15 and 0.20; this setup
    // adds no points at the edges.
    ASSERT_EQ(velocities.size(), 3u);
    for (size_t i = 0; i < velocities.size(); ++i)
    {
        EXPECT_NEAR(velocities[i].x, expectedVelocities[i].x, 1e-12);
        EXPECT_NEAR(velocities[i].y, expectedVelocities[i].y, 1e-9);
    }
}

TEST_F(SignalMacroMotionChain, AccelerationIsTheSecondDerivativeOfPosition)
{
    raw = Build(R"(<Measurement ID="0" Type="RawDigital" DataSize="4" Internal="1"/>)");
    echo = Build(R"(<Measurement ID="4" Type="LinearConv" Inputs="0" Params="2,0" Internal="1"/>)");
    position = Build(R"(<Measurement ID="1" MeasType="Position" Type="USoundPos" Inputs="4" Params="343"/>)");
    velocity = Build(R"(<Measurement ID="2" MeasType="Velocity" Type="Derivative" Inputs="1" Params="1"/>)");
    // The acceleration reads input 1, the position, and not the velocity, so it is a second
    // derivative in its own right.
    acceleration =
        Build(R"(<Measurement ID="3" MeasType="Acceleration" Type="Derivative" Inputs="1" Params="1"/>)");
    speed = Build(R"(<Measurement ID="100" Type="Constant" Value="343"/>)");
    raw->SetInternal(true);
    echo->SetInternal(true);
    position->NewData.AddDelegate(MakeDelegate(this, &SignalMacroMotionChain::OnNewData));
    velocity->NewData.AddDelegate(MakeDelegate(this, &SignalMacroMotionChain::OnNewData));
    acceleration->NewData.AddDelegate(MakeDelegate(this, &SignalMacroMotionChain::OnNewData));

    // The manager's own derivative settings: averaging over five points, pre-filled by the macro.
    KavriMacroManager manager;
    ASSERT_TRUE(manager.BuildMacroList(
        {raw.get(), echo.get(), position.get(), velocity.get(), acceleration.get(), speed.get()}));
    manager.Reset();

    // At T = 0.5 s a position is the echo itself: counts 2500 + 200t + 100t² give
    // x = 343e-6 (2500 + 200t + 100t²) m, so v = 0.0686 (1 + t) m/s and a = 0.0686 m/s².
    const double period = 0.5;
    std::vector<unsigned char> records;
    for (int i = 0; i < 10; ++i)
    {
        const double t = i * period;
        // With t = i / 2 the count is 2500 + 100i + 25i², a whole number, so the cast loses
        // nothing and the results can be compared to 1e-12.
        const int32_t counts = static_cast<int32_t>(2500 + 200 * t + 100 * t * t);
        for (int b = 0; b < 4; ++b)
            records.push_back(static_cast<unsigned char>(counts >> (8 * b)));
    }
    manager.ComputeMacros(records.data(), static_cast<int>(records.size()), period, 0.0, false);
    // Drains what the derivatives still hold back; without it the last acceleration time would be
    // missing.
    manager.Finalize();

    ASSERT_EQ(positions.size(), 10u);
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(velocities.empty());
    for (const ZPointEx<double>& v : velocities)
        EXPECT_NEAR(v.y, 0.0686 * (1.0 + v.x), 1e-12) << v.x;
    // Both stages pre-fill from three points; the drain adds the second stage's last window.
    std::vector<double> times;
    for (const ZPointEx<double>& a : accelerations)
    {
        times.push_back(a.x);
        EXPECT_NEAR(a.y, 0.0686, 1e-12) << a.x;
    }
    // Times are multiples of 0.5 and exact in binary, so plain equality works here, unlike with
    // the 0.05 period above.
    EXPECT_EQ(times, (std::vector<double>{1.0, 1.5, 2.0, 2.5, 3.0}));
}

TEST(SignalMacroCustomTimer, EventsAndResultsThroughItsTimerTest)
{
    KavriMeasurement owner(1, nullptr);
    KavriMacroCustomTimer timer(&owner);
    KavriInterfaceChannel gateA;
    KavriInterfaceChannel gateB;
    gateA.SetChannelID(1);
    gateB.SetChannelID(2);
    Vorlan::ICustomTimer& custom = timer;
    EXPECT_TRUE(custom.AppendEvent(&gateA, Vorlan::DigitalTimer::Blocked));
    EXPECT_TRUE(custom.AppendEvent(&gateB, Vorlan::DigitalTimer::Blocked));
    EXPECT_EQ(custom.GetNumEvents(), 2);
    Vorlan::IInterfaceChannel* channel = nullptr;
    Vorlan::DigitalTimer::EventType kind{};
    // Events are indexed from 0 in the order they were appended; index 2 is one past the last and
    // must return false.
    ASSERT_TRUE(custom.GetEvent(1, channel, kind));
    EXPECT_EQ(channel, &gateB);
    EXPECT_EQ(kind, Vorlan::DigitalTimer::Blocked);
    EXPECT_FALSE(custom.GetEvent(2, channel, kind));
    EXPECT_EQ(custom.GetMeasurement(), &owner);
    EXPECT_TRUE(custom.IsConnected());
    // The timer has no connection state of its own here: it follows the validity of its
    // measurement, which is restored before the timing part.
    owner.SetValid(false);
    EXPECT_FALSE(custom.IsConnected());
    owner.SetValid(true);

    timer.ResetMacro();
    std::vector<ZPointEx<double>> results;
    const std::pair<KavriInterfaceChannel*, double> events[] = {{&gateA, 1.0}, {&gateB, 1.4}};
    for (const auto& e : events)
    {
        DigitalEventRecord event;
        event.kind = DigitalEventRecord::Blocked;
        event.channel = e.first;
        event.time = e.second;
        // The event reaches the timer through a static pointer to a local variable, so it is set
        // just before the calculation and cleared before the record goes out of scope.
        KavriMeasurementMacro::sCurrentEvent = &event;
        timer.DoCalc();
        KavriMeasurementMacro::sCurrentEvent = nullptr;
        if (timer.IsValid())
            results.push_back(timer.GetPoint());
    }
    // The first gate only starts the timing. The second completes it, giving 1.4 - 1.0 = 0.4 s
    // stamped with the time of the closing event.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_DOUBLE_EQ(results[0].x, 1.4);
    EXPECT_NEAR(results[0].y, 0.4, 1e-12);

    EXPECT_TRUE(custom.ClearEvents());
    EXPECT_EQ(custom.GetNumEvents(), 0);
}
} // namespace
