/*
 * Lets tests run the programmer against a simulated interface and compare the outcome with
 * independently computed sums. The rig plugs a fake device, scans the bus, and stacks a
 * VantixDriver and a VantixProgrammer on the driver found. Commands the programmer sends are
 * recorded by the device, and the rig's filters pick them out by request or memory operation.
 * Programmer waits advance a manual clock shared with the simulated firmware. Expected sums come
 * from a Python script, so they do not depend on the C++ code under test.
 */
#pragma once
#include "DeviceTestIDs.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "FakeVantixFirmware.h"
#include "FirmwareTestSupport.h"
#include "LibUsbDriverMgr.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "RecordingUsbHandler.h"
#include "UsbDeviceIDs.h"
#include "VantixDriver.h"
#include "VantixProgrammer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace FirmwareTest
{
using Command = KavriTest::FakeVantixDevice::Command;

// Operations of the memory request 0xFB: the high byte of its index.
enum MemoryOperation : int
{
    kLcd = 0x0100,
    kRam = 0x0300,
    kWriteFlash = 0x0500,
    kEraseSector = 0x0600,
    kCopyToFlash = 0x1100,
    kResetModule = 0x1200,
    kCopyToLogic = 0x1700,
    kExecute = 0x1800,
    kCopyStatus = 0x1900,
    kCopyToPowerManager = 0x1B00,
    kBootLoader = 0x2100,
    kModulePassThrough = 0x3200
};
constexpr int kTargetMemory = 0xA0;

// The same size and seed give the same bytes, so a failing test can be repeated with an identical
// image.
inline QByteArray RandomImage(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

struct Sums
{
    QList<uint32_t> firstWords;
    uint32_t bytes = 0;
    uint32_t words = 0;
};

// The sums image_sums.py finds in `image` from `offset` on.
inline Sums PythonSums(const QByteArray& image, int offset = 0)
{
    // The folder is deleted when the function returns, so the script's output has to be read
    // before that.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("image.bin"));
    Sums sums;
    if (!WriteBytes(path, image))
        return sums;
    const QList<QByteArray> lines =
        RunOracle(QStringLiteral("image_sums.py"), {path, QString::number(offset)}).trimmed().split('\n');
    // The script prints two lines of hexadecimal: the first words, then the byte sum and the word
    // sum. Anything else returns an empty result whose totals are zero, so callers should check
    // the size of firstWords before trusting the sums.
    if (lines.size() != 2)
        return sums;
    for (const QByteArray& word : lines[0].split(' '))
        sums.firstWords.append(word.toUInt(nullptr, 16));
    const QList<QByteArray> totals = lines[1].split(' ');
    sums.bytes = totals.value(0).toUInt(nullptr, 16);
    sums.words = totals.value(1).toUInt(nullptr, 16);
    return sums;
}

// A digital-sensor interface on the fake bus with its firmware side, opened by the cable manager, a
// driver on it without a sample thread, and a programmer whose sleeps move a manual clock.
class ProgrammerRig
{
public:
    static constexpr int kProduct = 13;
    static constexpr int kMemoryRequest = 0xFB;

    ProgrammerRig()
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        device = std::make_unique<KavriTest::FakeVantixDevice>(mBus, kProduct, 4);
        firmware.Install(*device);
        firmware.SetClock(&clock);
        mMgr.SetRescanBudget(1);
        // A constructor cannot use a fatal assertion, so a failed scan leaves usb null and
        // ProgrammerFixture::SetUp reports it.
        if (mMgr.CheckDevices(&mHandler))
            usb = mHandler.LastAdded();
        driver.SetDevice(usb);
        // The driver's own waits are dropped: they neither move the clock nor count in slept,
        // which therefore holds the programmer's waits alone.
        driver.SetSleeper([](int) {});
        programmer.SetVantixDriver(&driver);
        programmer.SetSleeper(
            [this](int ms)
            {
                clock.Advance(ms);
                slept += ms;
            });
        programmer.Percent.AddDelegate(MakeDelegate(&percents, &PercentLog::OnPercent));
    }
    virtual ~ProgrammerRig() = default;
    // Copying is ruled out because the sleeper captures this rig and the programmer points to its
    // driver.
    ProgrammerRig(const ProgrammerRig&) = delete;
    ProgrammerRig& operator=(const ProgrammerRig&) = delete;

    // The commands of the memory request 0xFB with that operation (the high byte of the index).
    std::vector<Command> MemoryCommands(int operation) const
    {
        std::vector<Command> picked;
        for (const Command& command : device->Commands())
            if (command.request == kMemoryRequest && (command.index & 0xFF00) == operation)
                picked.push_back(command);
        return picked;
    }
    std::vector<Command> Requests(int request) const
    {
        std::vector<Command> picked;
        for (const Command& command : device->Commands())
            if (command.request == request)
                picked.push_back(command);
        return picked;
    }
    static uint32_t AddressOf(const Command& command)
    {
        // The value holds the low 16 bits and the low byte of the index holds bits 16 to 23: value
        // 0x1300 with index 0x0502 is address 0x021300.
        return uint32_t(command.value) | uint32_t(command.index & 0xFF) << 16;
    }
    static std::vector<uint32_t> Addresses(const std::vector<Command>& commands)
    {
        std::vector<uint32_t> addresses;
        for (const Command& command : commands)
            addresses.push_back(AddressOf(command));
        return addresses;
    }
    // Also true when no percentage was reported, so a test that needs progress has to check for
    // that separately.
    bool PercentsWithinRange() const
    {
        for (int p : percents.values)
            if (p < 0 || p > 100)
                return false;
        return true;
    }

    KavriTest::ManualClock clock;
    KavriTest::FakeVantixFirmware firmware;

private:
    KavriTest::FakeUsbBus mBus;
    LibUsbDriverMgr mMgr{mBus.CreateBackend()};
    KavriTest::RecordingUsbHandler mHandler;

public:
    // Declared after the clock, firmware and bus it is wired to, so it is destroyed before them.
    std::unique_ptr<KavriTest::FakeVantixDevice> device;
    UsbDriver* usb = nullptr;
    VantixDriver driver{false};
    VantixProgrammer programmer;
    PercentLog percents;
    int slept = 0;
};

class ProgrammerFixture : public ::testing::Test, public ProgrammerRig
{
protected:
    // A fatal failure here keeps the test body from running with a null USB driver.
    void SetUp() override { ASSERT_NE(usb, nullptr); }
};
} // namespace FirmwareTest
