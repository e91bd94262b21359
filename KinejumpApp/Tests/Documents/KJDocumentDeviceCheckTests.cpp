#include "DocumentSubsystemDoubles.h"
#include "HardwareTestSupport.h"
#include "KJDocument.h"
#include "UsbDriverMgrList.h"
#include "ZExperimentControl.h"

#include <QDomDocument>
#include <QTemporaryDir>

namespace
{
// Notes whether the manager polled it as the poll right after an open.
class PostOpenInterface : public KavriHardwareTest::ScriptedInterface
{
public:
    PostOpenInterface(IInterfaceHardware* hardware) : ScriptedInterface(hardware, 5) {}
    void PollForConnections() override
    {
        ScriptedInterface::PollForConnections();
        afterOpen << KavriHardware::Instance()->IsPollingAfterOpen();
    }
    QVector<bool> afterOpen;
};

class KJDocumentDeviceCheckTest : public KavriHardwareTest::HardwareFixture
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        ASSERT_TRUE(staging.isValid());
        mOldStaging = ZModuleInstance::GetExperimentStagingPath();
        ZModuleInstance::SetExperimentStagingPath(QDir(staging.path()));
        control = KJDocTest::NotingExperimentControl::Install();
    }
    void TearDown() override
    {
        KJDocTest::NotingExperimentControl::Uninstall();
        ZModuleInstance::SetExperimentStagingPath(mOldStaging);
        HardwareFixture::TearDown();
    }
    QTemporaryDir staging;
    KJDocTest::NotingExperimentControl* control = nullptr;

private:
    QDir mOldStaging;
};
} // namespace

TEST_F(KJDocumentDeviceCheckTest, AnOpenEndsWithFiveDeviceChecksAndOnePollAfterOpenDespiteTheOpeningFlag)
{
    // The hardware element's open replaces the interfaces; experiment control opens after it.
    PostOpenInterface* iface = nullptr;
    control->onOpen = [&]
    {
        iface = new PostOpenInterface(hardware);
        hardware->AddInterface(iface);
    };
    LibUsbDriverMgr::sInstance->SetRescanBudget(1000);
    // What one check of the device managers costs in listings of the bus.
    const int before = bus.ListingCount();
    UsbDriverMgrList::CheckDevices(hardware);
    const int perCheck = bus.ListingCount() - before;
    ASSERT_GT(perCheck, 0);

    QFile main(staging.filePath("main.xml"));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.write("<KinejumpExperiment><Header Version=\"1.0\"/></KinejumpExperiment>");
    main.close();
    // The store holds the flag while it opens; the poll would skip behind it.
    hardware->SetOpenFileConfiguration(true, false);
    const int atOpen = bus.ListingCount();
    KJDocument document(QStringLiteral("doc"));
    QDomDocument doc;
    ASSERT_TRUE(document.Open(doc));
    EXPECT_EQ(bus.ListingCount() - atOpen, 6 * perCheck);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->afterOpen, QVector<bool>{true});
    EXPECT_FALSE(hardware->IsPollingAfterOpen());

    // A document that does not open leaves the devices alone.
    control->onOpen = nullptr;
    main.remove();
    const int atFailure = bus.ListingCount();
    EXPECT_FALSE(document.Open(doc));
    EXPECT_EQ(bus.ListingCount(), atFailure);
    EXPECT_EQ(iface->afterOpen.size(), 1);
}
