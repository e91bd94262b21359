#include "HardwareTestSupport.h"
#include "IVorlan.h"

using namespace KavriHardwareTest;

namespace
{
class HardwareLifecycleTest : public HardwareFixture
{
};
} // namespace

TEST_F(HardwareLifecycleTest, StartRegistersTheManagerAndASecondStartKeepsIt)
{
    EXPECT_EQ(Vorlan::Hardware(), hardware);
    EXPECT_TRUE(Vorlan::IsVorlanSubsystemRunning());
    AddScripted(3);
    KavriHardware::Start(true);
    EXPECT_EQ(KavriHardware::Instance(), hardware);
    EXPECT_EQ(hardware->GetInterfaces().size(), 1);
    EXPECT_EQ(hardware->GetConnectionTimer()->GetInterval(), KavriHardware::kConnectionPollMs);
    EXPECT_EQ(hardware->GetDataTimer()->GetInterval(), KavriHardware::kDataPollMs);
}

TEST_F(HardwareLifecycleTest, StopUnregistersAndAStopWithoutInstanceDoesNothing)
{
    KavriHardware::Stop();
    EXPECT_EQ(KavriHardware::Instance(), nullptr);
    EXPECT_FALSE(Vorlan::IsVorlanSubsystemRunning());
    KavriHardware::Stop();
    EXPECT_EQ(KavriHardware::Instance(), nullptr);
}
