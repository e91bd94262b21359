/*
 * Tests that the on-board sensor interface offers one fixed sensor on each of its five channels
 * and accepts a sampling start, using the shipped catalogue.
 */
#include "NameValuePairVector.h"
#include "OnBoardSensorInterface.h"
#include "SensorTestSupport.h"

using namespace KavriSensorTest;

namespace
{
class OnBoardSensorsTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
    }
};
} // namespace

TEST_F(OnBoardSensorsTest, FiveCatalogueChannelsOfferOneSensorEachAndNoData)
{
    OnBoardSensorInterface sensors{hardware};
    EXPECT_EQ(sensors.GetType(), OnBoardSensorInterface::kType);
    ASSERT_EQ(sensors.GetChannels().size(), 5u);
    EXPECT_TRUE(sensors.IsConnectedToHardware());
    for (int channel = 0; channel < 5; ++channel)
    {
        NameValuePairVector offered;
        ASSERT_TRUE(sensors.GetPossibleSensors(channel, offered)) << channel;
        ASSERT_EQ(offered.size(), 1);
        EXPECT_EQ(offered[0].value, OnBoardSensorInterface::kChannelSensorIDs[channel]);
    }
    NameValuePairVector none;
    // Channel numbers just outside 0 to 4 are refused on both sides.
    EXPECT_FALSE(sensors.GetPossibleSensors(5, none));
    EXPECT_FALSE(sensors.GetPossibleSensors(-1, none));
    // Filled beforehand, so an empty list afterwards proves that the call clears it rather than
    // leaving it untouched.
    QVector<int> rates{44100};
    sensors.GetSupportedSoundSampleRates(rates);
    EXPECT_TRUE(rates.isEmpty());
    EXPECT_TRUE(sensors.StartSampling(0));
}
