/*
 * Checks how an output model takes its ranges from a datasheet catalogue, holds voltage and offset
 * to a voltage limit, talks to its interface and survives saving and opening. The fixture puts a
 * small catalogue into the shared datasheet manager before each test and frees it afterwards.
 * Outputs are built without an interface; one test then attaches a recording interface that counts
 * sends and gives a chosen answer. The opening tests pass state through an XML element, saved by
 * another output or built from attributes.
 */
#include "HardwareTestSupport.h"
#include "KavriOutput.h"
#include <QDomDocument>
#include <cmath>

using namespace KavriHardwareTest;
using Wave = Vorlan::OutputWaveType;
using Parameter = Vorlan::OutputParameter;

namespace
{
// The numbers 3 and 4 match Output IDs in the catalogue below, while 1 has no entry there and
// gives the tests an output without catalogue data.
constexpr auto kGenerator = static_cast<Vorlan::OutputDeviceType::Enum>(3);
constexpr auto kHighAmplitude = static_cast<Vorlan::OutputDeviceType::Enum>(4);
constexpr auto kStandardNoCatalogue = static_cast<Vorlan::OutputDeviceType::Enum>(1);

// The waveform list of output 3 holds an empty entry and Noise; the first test expects Sine and
// Square back and nothing else. Output 4 has no waveform, offset or limit entries.
const char* const kOutputCatalogue = R"(<Datasheets><Outputs>
  <Output ID="3" NameTag="Gen">
    <Waveform Waveforms="Sine,,Square,Noise"/>
    <Amplitude Min="0.1" Max="10" Step="0.1"/>
    <Offset Min="-10" Max="10"/>
    <VoltageLimit Min="0" Max="5"/>
    <CurrentLimit Min="0" Max="1"/>
  </Output>
  <Output ID="4" NameTag="High"><Amplitude Min="2" Max="10"/></Output>
  <Output ID="5" NameTag="Port">
    <Waveform Waveforms="Sine,DC"/>
    <DCVoltage Min="-10" Max="10"/>
    <Amplitude Min="0" Max="10"/>
    <Offset Min="-10" Max="10"/>
    <VoltageLimit Min="0" Max="10"/>
  </Output>
</Outputs></Datasheets>)";

// An interface that answers every output operation with a set answer and counts the sends.
class OutputRecordingInterface : public KavriInterface
{
public:
    OutputRecordingInterface() : KavriInterface(nullptr) {}
    // Answers without counting, so enabling an output does not disturb the count of sent values.
    bool SetOutputEnabled(KavriOutput*) override { return answer; }
    bool SetOutputFrequency(KavriOutput*) override { return Sent(); }
    bool SetOutputVoltage(KavriOutput*) override { return Sent(); }
    bool SetOutputSweepDuration(KavriOutput*) override { return Sent(); }

    bool answer = true;
    int sends = 0;

private:
    bool Sent()
    {
        ++sends;
        return answer;
    }
};

class OutputModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DatasheetManager::instance()->SetDocument(ParseHardwareCatalogue(kOutputCatalogue));
    }
    void TearDown() override
    {
        // Both are process-wide singletons; freeing them keeps this catalogue from reaching the
        // next test.
        DatasheetManager::FreeInstance();
        ZHWResourceInfo::FreeInstance();
    }

    static QDomElement Element(QDomDocument& doc, const QVector<QPair<QString, QString>>& attributes)
    {
        QDomElement e = doc.createElement("Output");
        for (const auto& attribute : attributes)
            e.setAttribute(attribute.first, attribute.second);
        return e;
    }
};
} // namespace

TEST_F(OutputModelTest, CatalogueGivesWaveformsParametersAndStartValues)
{
    KavriOutput output{nullptr, kGenerator};
    QVector<Wave::Enum> waves;
    int unused = 0;
    EXPECT_TRUE(output.GetOutputWaveformsSupported(waves, unused));
    EXPECT_EQ(waves, (QVector<Wave::Enum>{Wave::Sine, Wave::Square}));

    double minimum = 0, maximum = 0;
    int first = 0, second = 0;
    ASSERT_TRUE(output.GetOutputParameterInfo(Parameter::Amplitude, minimum, maximum, first, second));
    EXPECT_EQ(minimum, 0.1);
    EXPECT_EQ(maximum, 10.0);
    EXPECT_EQ(first, -3);
    EXPECT_EQ(second, 5);
    double value = 0;
    // An unsupported parameter is refused, yet the call still writes 1.0 over the 0 passed in, so
    // callers have to look at the returned flag and not at the value.
    EXPECT_FALSE(output.GetOutputParameterValue(Parameter::Phase, value));
    EXPECT_EQ(value, 1.0);
    EXPECT_TRUE(output.GetOutputParameterValue(Parameter::Amplitude, value));
    EXPECT_EQ(value, 1.0);

    EXPECT_EQ(output.GetOutputWaveform(), Wave::Sine);
    EXPECT_EQ(output.GetOutputVoltageLimit(), 5.0);
    EXPECT_TRUE(output.GetOutputParameterValue(Parameter::CurrentLimit, value));
    EXPECT_EQ(value, 2.0);
    EXPECT_TRUE(output.IsStandardOutputType());
    EXPECT_FALSE((KavriOutput{nullptr, Vorlan::OutputDeviceType::ExpansionPort}.IsStandardOutputType()));

    KavriOutput high{nullptr, kHighAmplitude};
    EXPECT_EQ(high.GetOutputVoltage(), 0.0);
    EXPECT_EQ(high.GetOutputWaveform(), Wave::None);

    KavriOutput bare{nullptr, kStandardNoCatalogue};
    EXPECT_FALSE(bare.GetOutputParameterSupported(Parameter::Waveform));
}

// Outside DC the absolute voltage and offset share the limit, and the offset gives way. With limit
// 5, offset 2 and voltage 4 the sum is 6, so the offset drops to 1; voltage 6 is cut to 5, which
// leaves 0 for the offset. In DC the voltage alone is held to the limit: -4 becomes -3 at limit 3
// and the offset stays 2.
TEST_F(OutputModelTest, VoltageLimitsMoveOffsetAndVoltage)
{
    struct Row
    {
        const char* name;
        Wave::Enum wave;
        double limit, offset, voltage;
        double expectedVoltage, expectedOffset;
    };
    const Row rows[] = {
        {"offset gives way", Wave::Sine, 5, 2, 4, 4, 1},
        {"voltage past the limit", Wave::Sine, 5, 2, 6, 5, 0},
        {"negative offset gives way", Wave::Sine, 5, -2, 4, 4, -1},
        {"dc keeps its offset", Wave::DC, 3, 2, -4, -3, 2},
        {"inside the limit", Wave::Sine, 5, 1, 3, 3, 1},
    };
    for (const Row& row : rows)
    {
        KavriOutput output{nullptr, kGenerator};
        output.SetOutputVoltageLimit(row.limit);
        // The amplitude starts at 1.0; taking it to zero first leaves the whole limit free for the
        // offset, so the change under test comes from the last voltage call.
        output.SetOutputVoltage(0.0);
        output.SetOutputVoltageOffset(row.offset);
        output.SetOutputWaveform(row.wave);
        output.SetOutputVoltage(row.voltage);
        EXPECT_EQ(output.GetOutputVoltage(), row.expectedVoltage) << row.name;
        EXPECT_EQ(output.GetOutputVoltageOffset(), row.expectedOffset) << row.name;
    }
}

TEST_F(OutputModelTest, SettersStoreAndSendOnlyWhileEnabled)
{
    KavriOutput output{nullptr, kGenerator};
    // Without an interface the setter returns false but has stored the value all the same.
    EXPECT_FALSE(output.SetOutputFrequency(50.0));
    EXPECT_EQ(output.GetOutputFrequency(), 50.0);

    OutputRecordingInterface iface;
    output.SetInterface(&iface);
    EXPECT_TRUE(output.SetOutputFrequency(60.0));
    EXPECT_TRUE(output.SetOutputSweepDuration(7.0));
    // While the output is disabled the setters report success and keep the value without sending
    // it.
    EXPECT_EQ(iface.sends, 0);
    EXPECT_EQ(output.GetOutputSweepDuration(), 7.0);

    EXPECT_TRUE(output.SetOutputEnabled(true));
    iface.answer = false;
    EXPECT_FALSE(output.SetOutputVoltage(2.0));
    EXPECT_EQ(iface.sends, 1);
    // A refused enable leaves the output reading as disabled, even though it was enabled before.
    EXPECT_FALSE(output.SetOutputEnabled(true));
    EXPECT_FALSE(output.GetOutputEnabled());
}

TEST_F(OutputModelTest, SaveAndOpenKeepTheValues)
{
    KavriOutput saved{nullptr, kGenerator};
    saved.SetOutputName("Signal");
    saved.SetOutputFrequency(250.0);
    saved.SetOutputVoltageOffset(-1.5);
    saved.SetOutputSweepDuration(3.25);
    QDomDocument doc;
    QDomElement e = doc.createElement("Output");
    EXPECT_TRUE(saved.Save(e));

    KavriOutput opened{nullptr, kGenerator};
    EXPECT_TRUE(opened.Open(e));
    EXPECT_EQ(opened.GetEUID(), saved.GetEUID());
    EXPECT_EQ(opened.GetOutputName(), "Signal");
    EXPECT_EQ(opened.GetOutputFrequency(), 250.0);
    EXPECT_EQ(opened.GetOutputVoltageOffset(), -1.5);
    EXPECT_EQ(opened.GetOutputVoltage(), 1.0);
    EXPECT_EQ(opened.GetOutputSweepDuration(), 3.25);
    QDomElement again = doc.createElement("Output");
    opened.Save(again);
    // Pins the number of saved attributes, so adding or dropping one in Save means changing it
    // here. The loop then compares the second save with the first by name.
    EXPECT_EQ(again.attributes().count(), 17);
    for (int i = 0; i < again.attributes().count(); ++i)
    {
        const QString name = again.attributes().item(i).nodeName();
        EXPECT_EQ(again.attribute(name), e.attribute(name)) << name.toStdString();
    }
}

TEST_F(OutputModelTest, OpenRestoresTheEnabledFlagOnlyForTheExpansionPort)
{
    QDomDocument doc;
    QDomElement e = Element(doc, {{"Enabled", "1"}});
    KavriOutput standard{nullptr, kStandardNoCatalogue};
    standard.Open(e);
    EXPECT_FALSE(standard.GetOutputEnabled());
    KavriOutput port{nullptr, Vorlan::OutputDeviceType::ExpansionPort};
    port.Open(e);
    EXPECT_TRUE(port.GetOutputEnabled());
}

TEST_F(OutputModelTest, OpenBringsDocumentVoltagesInsideTheRangesAndTheLimit)
{
    struct Row
    {
        const char* name;
        QString wave, voltage, offset, limit;
    };
    // The rows hold values past the ranges, an offset that together with the voltage exceeds its
    // limit (4 + 9 against 6), and texts that are not finite numbers. The checks below state rules
    // rather than exact results, so they apply to each row.
    const Row rows[] = {
        {"past every range", "1", "50", "30", "99"},
        {"negative dc", "9", "-80", "0", "7"},
        {"offset past the limit", "1", "4", "-9", "6"},
        {"not numbers", "1", "nan", "inf", "-1e999"},
        {"text", "x", "abc", "", "1,5"},
    };
    for (const Row& row : rows)
    {
        QDomDocument doc;
        QDomElement e = Element(doc, {{"Enabled", "1"},
                                      {"WaveType", row.wave},
                                      {"DCVoltage", row.voltage},
                                      {"DCOffset", row.offset},
                                      {"DCLimit", row.limit},
                                      {"Frequency", row.voltage}});
        KavriOutput port{nullptr, Vorlan::OutputDeviceType::ExpansionPort};
        ASSERT_TRUE(port.Open(e)) << row.name;
        const double v = port.GetOutputVoltage();
        const double o = port.GetOutputVoltageOffset();
        const double l = port.GetOutputVoltageLimit();
        EXPECT_TRUE(std::isfinite(v) && std::isfinite(o) && std::isfinite(port.GetOutputFrequency()))
            << row.name;
        // A NaN limit fails this comparison as well, and an infinite one fails the next, so the
        // limit needs no separate finite check.
        EXPECT_GE(l, 0.0) << row.name;
        EXPECT_LE(l, 10.0) << row.name;
        EXPECT_LE(std::fabs(v), l) << row.name;
        if (port.GetOutputWaveform() != Wave::DC)
        {
            EXPECT_LE(std::fabs(v) + std::fabs(o), l) << row.name;
        }
    }
}
