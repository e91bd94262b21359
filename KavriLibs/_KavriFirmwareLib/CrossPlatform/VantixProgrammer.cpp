/*
 * Writes firmware images into the controllers, flash memories and radio modules of several devices
 * through their drivers. The image is set first; a write method then checks its driver and the
 * image size and sends the image in blocks. WriteChecksummedFlash serves two flash writers,
 * WriteStagedCopy three that let the device copy from its own RAM, and LoadBlocks and CompareBack
 * do transfers and comparisons for them. Progress leaves through Report, and SetLastError records
 * a result and turns it into the return value. Some methods pad or stamp mImage in place, so it
 * can differ afterwards from what was set.
 */
#include "VantixProgrammer.h"

#include "CC26xxBootloader.h"
#include "KavriBLEDriver.h"
#include "KavriFirmwareFile.h"
#include "VantixDriver.h"
#include "VelkaDriver.h"
#include "ZSystemUtility.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace
{
constexpr char kErased = char(0xFF);

// Fills up to the next multiple: 10 bytes with a multiple of 4 leave a rest of 2 and get 2 pad
// bytes. An exact multiple and an empty image stay as they are.
void PadTo(QByteArray& image, int multiple, char pad)
{
    const int rest = image.size() % multiple;
    if (rest != 0)
        image.append(QByteArray(multiple - rest, pad));
}

// Stores the lowest byte first on any host: 0x11223344 becomes 44 33 22 11. The four bytes must
// already lie inside the image.
void PutWord(QByteArray& image, uint32_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[int(offset) + i] = char((value >> (8 * i)) & 0xFF);
}

uint32_t ImageByteSum(const QByteArray& image)
{
    uint32_t sum = 0;
    // The cast makes a byte of 0xFF add 255 rather than -1 where char is signed. The sum wraps at
    // 32 bits.
    for (char c : image)
        sum += static_cast<unsigned char>(c);
    return sum;
}

// The sum of the image's little-endian 32-bit words; the image is a whole number of words.
uint32_t WordSum(const QByteArray& image)
{
    uint32_t sum = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.constData());
    // One to three bytes after the last whole word would be left out of the sum, so the callers
    // pad the image first. The casts to unsigned keep the shift by 24 out of a sign bit.
    for (int i = 0; i + 3 < image.size(); i += 4)
        sum += uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
               uint32_t(bytes[i + 3]) << 24;
    return sum;
}

QByteArray Word(uint32_t value)
{
    QByteArray bytes(4, '\0');
    PutWord(bytes, 0, value);
    return bytes;
}

// Callers widen the product to 64 bits before the call, since percent times offset can exceed an
// int. The result is cut, not rounded, and a denominator of 0 gives 0.
int Divide(int64_t numerator, int64_t denominator)
{
    return denominator == 0 ? 0 : int(numerator / denominator);
}
} // namespace

// The two flash writers that stamp a checksum word, erase 4 KB sectors and write verified pages.
struct VantixProgrammer::FlashWriter
{
    // Null turns off the log lines of this writer; the error codes are recorded either way.
    const char* log;
    int minimumSize;
    // Decides whether the stored length and checksum include the 0xFF filler up to a whole page.
    bool padBeforeStamp;
    // The checksum goes here and the length into the four bytes after it, so the image, with any
    // early padding, must reach at least 8 bytes past this offset.
    uint32_t checksumOffset;
    bool wordChecksum;
    uint32_t base;
    bool readBackAsFirmware;
};

// The logger's writers that stage an image in its RAM and let it copy the image itself.
struct VantixProgrammer::StagedCopy
{
    enum Target
    {
        MainFlash,
        PowerManager,
        ProgrammableLogic
    };
    Target target;
    int maximumSize;
    // Image bytes per unit of the copy's part of the progress bar: 320000 bytes at 100000 give 3
    // units.
    int sizeDivisorB;
    int loadWeight;
    // Fixed units for the wait until the copy starts. It is above 0 in the three callers, which
    // keeps the total from being 0 for a small image.
    int totalExtra;
    // 100 * totalExtra in the three callers, so that dividing it by the total gives the wait's
    // percentage.
    int waitShare;
    bool verifyStaging;
    bool verifyFlash;
    int startPolls;
    // The number of polls over which the wait's part of the bar fills; it may be smaller than
    // startPolls.
    int startDivisor;
    int endPolls;
};

VantixProgrammer::VantixProgrammer() = default;

VantixProgrammer::~VantixProgrammer() = default;

void VantixProgrammer::SetFirmware(KavriFirmwareFile& file)
{
    SetImage(file.GetData(), file.GetBankMask());
}

void VantixProgrammer::SetImage(const QByteArray& image, uint32_t bankMask)
{
    // QByteArray shares its bytes until one side changes them, so padding or stamping mImage later
    // leaves the caller's array as it was.
    mImage = image;
    mBankMask = bankMask;
}

void VantixProgrammer::SetSleeper(Sleeper sleeper)
{
    mSleeper = std::move(sleeper);
}

// Returns true only for NoError, so a method can record its outcome and return it in one
// statement. The code of an earlier call stays until the next one is recorded.
bool VantixProgrammer::SetLastError(int code)
{
    mLastError = code;
    if (code != NoError)
        qDebug("VantixProgrammer error #%d", code);
    return code == NoError;
}

// Holds the value within 0 to 100, because the sums of the partial spans that callers pass can run
// past the end.
void VantixProgrammer::Report(int64_t percent)
{
    Percent.Raise(int(std::clamp<int64_t>(percent, 0, 100)));
}

void VantixProgrammer::Sleep(int ms)
{
    if (mSleeper)
        mSleeper(ms);
    else
        ZSystemUtility::SleepMilliseconds(unsigned(ms));
}

void VantixProgrammer::Lcd(int position, const char* text)
{
    mVantix->WriteLCD(position, text, int(std::strlen(text)));
}

// Pads only after the stamp, so the stored length and the byte sum cover the image as it was set.
bool VantixProgrammer::WriteFirmwareToARMDevice()
{
    return WriteChecksummedFlash({nullptr, kMinArmImage, false, kArmChecksumOffset, false, kArmBase, false});
}

// Pads before the stamp, so the stored length and the word sum include the filler.
bool VantixProgrammer::WriteFirmwareToUsbBridge()
{
    return WriteChecksummedFlash(
        {"WriteFirmwareToUsbBridge", 1, true, kUsbBridgeChecksumOffset, true, kUsbBridgeBase, true});
}

bool VantixProgrammer::WriteChecksummedFlash(const FlashWriter& writer)
{
    if (mVantix == nullptr)
    {
        if (writer.log != nullptr)
            qDebug("%s: No driver specified", writer.log);
        return SetLastError(NoDriver);
    }
    if (mImage.size() < writer.minimumSize)
    {
        if (writer.log != nullptr)
            qDebug("%s: No firmware specified", writer.log);
        return SetLastError(BadSize);
    }
    if (writer.padBeforeStamp)
        PadTo(mImage, kPageSize, kErased);
    const int length = mImage.size();
    // The order matters: the checksum slot is zeroed and the length stored before the sum is
    // taken, so the sum covers the length but no old checksum. A sum of 0x1234 is stored as
    // 0xFFFFEDCB. With the word sum and a word-aligned slot, all words of the finished image then
    // add up to 0xFFFFFFFF.
    PutWord(mImage, writer.checksumOffset, 0);
    PutWord(mImage, writer.checksumOffset + 4, uint32_t(length));
    PutWord(mImage, writer.checksumOffset, ~(writer.wordChecksum ? WordSum(mImage) : ImageByteSum(mImage)));

    Report(0);
    // Rounded up, so that a partly used last sector is erased too: with 4 KB sectors, 10000 bytes
    // take 3.
    const int sectors = (length + kSectorSize - 1) / kSectorSize;
    for (int k = 0; k < sectors; ++k)
    {
        const uint32_t address = writer.base + uint32_t(k * kSectorSize);
        if (!mVantix->EraseFlashSector(long(address)))
        {
            if (writer.log != nullptr)
                qDebug("%s: Erase failed at addr=%08x", writer.log, address);
            return SetLastError(CommandFailed);
        }
        Report(25 * k / sectors);
    }

    // Changes nothing if the image was padded before the stamp. Otherwise it fills the last page,
    // since each write and compare below takes a whole page from the buffer.
    PadTo(mImage, kPageSize, kErased);
    const int padded = mImage.size();
    for (int k = 0; k * kPageSize < padded; ++k)
    {
        const int offset = k * kPageSize;
        const uint32_t address = writer.base + uint32_t(offset);
        const char* page = mImage.constData() + offset;
        if (!mVantix->WriteFlash(page, long(address), kPageSize))
        {
            if (writer.log != nullptr)
                qDebug("%s: Program failed at addr=%08x", writer.log, address);
            return SetLastError(WriteFailed);
        }
        QByteArray back(kPageSize, kErased);
        int got = 0;
        const bool read = writer.readBackAsFirmware
                              ? mVantix->ReadFirmware(kPageSize, long(address), back.data())
                              : mVantix->ReadFlash(back.data(), long(address), kPageSize, &got);
        if (!read)
        {
            if (writer.log != nullptr)
                qDebug("%s: Read failed at addr=%08x", writer.log, address);
            return SetLastError(ReadFailed);
        }
        if (std::memcmp(back.constData(), page, kPageSize) != 0)
        {
            if (writer.log != nullptr)
            {
                qDebug("%s: Verify failed at addr=%08x", writer.log, address);
                qDebug("Expected: %s", QByteArray(page, kPageSize).toHex().constData());
                qDebug("Read:     %s", back.toHex().constData());
            }
            return SetLastError(VerifyFailed);
        }
        Report(25 + Divide(int64_t(19200) * k, padded));
    }
    // The controller restarts into the new image; the request may not see an answer.
    mVantix->ExecuteCode(0);
    Report(100);
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteFirmwareToPSoCDevice()
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    if (mImage.size() < kMinPsocImage)
        return SetLastError(BadSize);
    Report(0);
    const int length = mImage.size();
    // Sends whole rows only; the loop ends when fewer than kPsocRowSize bytes are left.
    for (int k = 0; (k + 1) * kPsocRowSize <= length; ++k)
    {
        const int row = kPsocFirstRow + k;
        // The running row number is split into an array and a row within it: with 256 rows per
        // array, row 300 would be row 44 of array 1.
        if (!mVantix->WritePSOCFlashFast(row / kPsocRowsPerArray, row % kPsocRowsPerArray, kPsocRowSize,
                                         mImage.constData() + k * kPsocRowSize))
            return SetLastError(WriteFailed);
        Report(25 + Divide(int64_t(21600) * k, length));
    }
    // The rows are not read back; the device's own check of its firmware decides, and the new
    // image is started only if it passes.
    if (!mVantix->IsFirmwareValid())
        return SetLastError(VerifyFailed);
    mVantix->ExecuteCode(0);
    Report(100);
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteFirmwareToAnchorRAM()
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    if (mImage.isEmpty() || mImage.size() > kMaxAnchorImage)
        return SetLastError(BadSize);
    // The controller is held in reset while its RAM is filled, and loading is not tried if the
    // reset fails.
    if (!mVantix->AnchorReset(true) || !LoadBlocks(0, kAnchorBlockSize, LoadFailed, nullptr))
        return SetLastError(LoadFailed);
    // Released, the controller runs the new image and may drop off the bus before it answers.
    mVantix->AnchorReset(false);
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteFirmwareToHelvixRAM()
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    if (mImage.isEmpty() || mImage.size() > kMaxHelvixRamImage)
        return SetLastError(BadSize);
    if (!LoadBlocks(kHelvixRam, kBlockSize, WriteFailed, nullptr))
        return false;
    // Starts the image at the address it was just loaded to. A failed answer counts as an error
    // here, unlike in the flash writers that restart the controller.
    if (!mVantix->ExecuteCode(kHelvixRam))
        return SetLastError(LoadFailed);
    return SetLastError(NoError);
}

bool VantixProgrammer::ClearVantixRAM()
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    const QByteArray zeros(kBlockSize, '\0');
    for (int i = 0; i < kClearRamBlocks; ++i)
    {
        if (!mVantix->WriteRam(zeros.constData(), long(kClearRamStart + uint32_t(i * kBlockSize)),
                               kBlockSize))
            return SetLastError(LoadFailed);
    }
    return SetLastError(NoError);
}

// The steps depend on each other: the erase is only started by EraseFlash, so RoamexEraseWait must
// see it finish before the RAM is cleared and programming begins. The helper steps record their
// own error codes; only a failed RAM clear is recorded anew, as ClearRamFailed.
bool VantixProgrammer::WriteRoamexFirmwareToFlash()
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    if (mImage.isEmpty())
        return SetLastError(BadSize);
    Report(5);
    Lcd(0, "Erasing");
    if (!mVantix->EraseFlash())
        return SetLastError(CommandFailed);
    if (!RoamexEraseWait())
        return false;
    if (!ClearVantixRAM())
        return SetLastError(ClearRamFailed);
    Report(25);
    Lcd(0, "Program");
    if (!RoamexProgram())
        return false;
    Report(100);
    Lcd(0, "Success!");
    Lcd(16, "     ");
    return SetLastError(NoError);
}

bool VantixProgrammer::RoamexEraseWait()
{
    for (int k = 0; k < kRoamexEraseAttempts; ++k)
    {
        // The display counts 14 attempts as 100%, so attempt 7 shows 50%. The trailing spaces
        // cover the rest of a longer text.
        Lcd(16, QByteArray::number(100 * k / 14).append("%  ").constData());
        unsigned char first = 0;
        unsigned char second = 0;
        int got = 0;
        // Only byte 0 is looked at here; RoamexProgram checks each block for blank flash before it
        // writes it.
        int gotAgain = 0;
        // The erase is over when the first byte reads blank twice alike.
        if (mVantix->ReadFlash(&first, 0, 1, &got) && got == 1 &&
            mVantix->ReadFlash(&second, 0, 1, &gotAgain) && gotAgain == 1 && first == second && first == 0xFF)
            return true;
        Sleep(kRoamexEraseWaitMs);
        Report(5 + k);
    }
    return SetLastError(TimedOut);
}

bool VantixProgrammer::RoamexProgram()
{
    const int length = mImage.size();
    for (int offset = 0; offset < length;)
    {
        // Bit n of the mask stands for bank n: a mask of 5 programs banks 0 and 2 and jumps over
        // bank 1. Banks from 32 up have no bit, and testing them first avoids a shift by 32 or
        // more, which is undefined. Blocks are not cut at a bank's end, so the mask relies on
        // kBankSize being a multiple of kBlockSize.
        const int bank = offset / kBankSize;
        if (bank >= 32 || (mBankMask & (1u << bank)) == 0)
        {
            offset = (bank + 1) * kBankSize;
            continue;
        }
        Lcd(16, QByteArray::number(Divide(int64_t(100) * offset, length)).append("%  ").constData());
        const int n = std::min(kBlockSize, length - offset);
        QByteArray current(n, '\0');
        int got = 0;
        if (!mVantix->ReadFlash(current.data(), offset, n, &got) || got != n)
            return SetLastError(ReadFailed);
        // A block that is not fully erased is refused before anything is written to it.
        if (current.count(kErased) != n)
            return SetLastError(NotBlank);
        if (!mVantix->WriteFlash(mImage.constData() + offset, offset, n))
            return SetLastError(WriteFailed);
        QByteArray back(n, '\0');
        if (!mVantix->ReadFlash(back.data(), offset, n, &got) || got != n)
            return SetLastError(ReadFailed);
        if (std::memcmp(back.constData(), mImage.constData() + offset, size_t(n)) != 0)
            return SetLastError(VerifyFailed);
        Report(25 + Divide(int64_t(75) * offset, length));
        offset += n;
    }
    return true;
}

// Compares device memory from address on with the first length bytes of mImage, so length must not
// exceed the image. The caller chooses the code for a failed read, while a difference is always
// VerifyFailed; progress maps an offset to a percentage.
bool VantixProgrammer::CompareBack(uint32_t address, int length, int errorRead,
                                   const std::function<int(int offset)>& progress)
{
    for (int offset = 0; offset < length; offset += kBlockSize)
    {
        const int n = std::min(kBlockSize, length - offset);
        QByteArray back(n, '\0');
        if (!mVantix->ReadFirmware(n, long(address + uint32_t(offset)), back.data()))
            return SetLastError(errorRead);
        if (std::memcmp(back.constData(), mImage.constData() + offset, size_t(n)) != 0)
            return SetLastError(VerifyFailed);
        Report(progress(offset));
    }
    return true;
}

// Sends all of mImage, with a shorter last block if needed, and records the caller's error code at
// the first failure. An empty image sends nothing and succeeds, so the callers check the size
// first. A null progress reports nothing.
bool VantixProgrammer::LoadBlocks(uint32_t address, int blockSize, int error,
                                  const std::function<int(int offset)>* progress)
{
    for (int offset = 0; offset < mImage.size(); offset += blockSize)
    {
        const int n = std::min(blockSize, mImage.size() - offset);
        if (!mVantix->LoadFirmware(n, long(address + uint32_t(offset)), mImage.constData() + offset))
            return SetLastError(error);
        if (progress != nullptr)
            Report((*progress)(offset));
    }
    return true;
}

// Polls until the status leaves kCopyNotStarted; a negative status is an error. With a wait of 93
// and a divisor of 120, poll 60 has added 46 percent to progressBase.
bool VantixProgrammer::WaitForCopyStart(int polls, int progressBase, int wait, int divisor)
{
    for (int k = 0; k < polls; ++k)
    {
        int status = 0;
        if (!mVantix->GetCopyStatus(&status) || status < 0)
            return SetLastError(CommandFailed);
        if (status != kCopyNotStarted)
            return true;
        Report(progressBase + Divide(int64_t(wait) * k, divisor));
        Sleep(kCopyPollMs);
    }
    return SetLastError(TimedOut);
}

// Must follow WaitForCopyStart, because a status of 0 is taken here as a finished copy. With a
// share of 50, a length of 1000 and 250 bytes left, it adds 37 percent to progressBase.
bool VantixProgrammer::WaitForCopyEnd(int polls, int progressBase, int share, int length)
{
    for (int k = 0; k < polls; ++k)
    {
        int status = 0;
        if (!mVantix->GetCopyStatus(&status) || status < 0)
            return SetLastError(ReadFailed);
        // What is left to copy.
        if (status == 0)
            return true;
        Report(progressBase + Divide(int64_t(share) * (int64_t(length) - status), length));
        Sleep(kCopyPollMs);
    }
    return SetLastError(TimedOut);
}

// Loads the image into the device's RAM, optionally compares it there, asks the device to copy it
// to the target, and waits for the copy to start and then to end. Comparing the staged bytes first
// catches a bad transfer before the target is touched.
bool VantixProgrammer::WriteStagedCopy(const StagedCopy& copy)
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    const int length = mImage.size();
    if (length < 1 || length > copy.maximumSize)
        return SetLastError(BadSize);
    // Splits the progress bar by expected effort. For the main flash, 320000 bytes give a = 5, b =
    // 3 and total = 5 + 3 + 120 = 128, hence load = 3, share = 2 and wait = 93. The divisions cut
    // off fractions, so the parts may add up to less than 100.
    const int a = length / 64000;
    const int b = length / copy.sizeDivisorB;
    const int total = copy.loadWeight * a + b + copy.totalExtra;
    const int load = 100 * a / total;
    const int share = 100 * b / total;
    const int wait = copy.waitShare / total;
    const bool mainFlash = copy.target == StagedCopy::MainFlash;

    Report(0);
    const std::function<int(int)> staged = [&](int offset) { return Divide(int64_t(load) * offset, length); };
    if (!LoadBlocks(kHelvixStaging, kBlockSize, StagingLoadFailed, &staged))
        return false;
    if (copy.verifyStaging)
    {
        // For the main flash the comparison reports over the same span as the load, so the wait
        // later starts at load. The other targets give it a span of its own, and their wait starts
        // at 2 * load.
        const int base = mainFlash ? 0 : load;
        if (!CompareBack(kHelvixStaging, length, StagingReadFailed,
                         [&](int offset) { return base + staged(offset); }))
            return false;
    }

    const uint32_t copyLength = uint32_t(length + kCopyLengthExtra);
    bool started = false;
    switch (copy.target)
    {
    case StagedCopy::MainFlash:
        started = mVantix->CopyRamToFlash(kHelvixFlash, kHelvixStaging, copyLength);
        break;
    case StagedCopy::PowerManager:
        started = mVantix->CopyRamToHelvixMSP430(kHelvixMsp430, kHelvixStaging, copyLength);
        break;
    case StagedCopy::ProgrammableLogic:
        started = mVantix->CopyRamToFPGA(0, kHelvixStaging, copyLength);
        break;
    }
    if (!started)
        return SetLastError(CommandFailed);

    const int waitBase = mainFlash ? load : 2 * load;
    if (!WaitForCopyStart(copy.startPolls, waitBase, wait, copy.startDivisor) ||
        !WaitForCopyEnd(copy.endPolls, waitBase + wait, share, length))
        return false;
    // Compares the target itself after the copy, using the flash address instead of the staging
    // address. Its progress is added to the spans already used, and Report caps the sum.
    if (copy.verifyFlash &&
        !CompareBack(kHelvixFlash, length, StagingReadFailed,
                     [&](int offset) { return share + 2 * load + wait + staged(offset); }))
        return false;
    Report(100);
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteRoamexHelvixFirmwareToFlash(bool verify)
{
    // The values are matched to the fields of StagedCopy by position, so a field added or moved
    // there has to be followed in all three of these calls.
    return WriteStagedCopy(
        {StagedCopy::MainFlash, kMaxHelvixFlashImage, 100000, 1, 120, 12000, verify, verify, 180, 120, 200});
}

bool VantixProgrammer::WriteRoamexHelvixMSP430Firmware()
{
    return WriteStagedCopy(
        {StagedCopy::PowerManager, kMaxMsp430Image, 50000, 3, 2, 200, true, false, 15, 5, 40});
}

bool VantixProgrammer::WriteFPGAConfigDataToHelvix()
{
    return WriteStagedCopy(
        {StagedCopy::ProgrammableLogic, kMaxFpgaImage, 50000, 3, 5, 500, true, false, 15, 5, 40});
}

bool VantixProgrammer::WriteVoltaroFirmwareToFlash()
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    const int length = mImage.size();
    if (length < 1 || length >= kVoltaroLimit)
        return SetLastError(BadSize);
    Report(0);
    // The first 96 KB are the interface's own and stay as they are.
    for (int offset = kVoltaroKept; offset < length; offset += kBlockSize)
    {
        const int n = std::min(kBlockSize, length - offset);
        if (!mVantix->WriteRam(mImage.constData() + offset, offset, n))
            return SetLastError(WriteFailed);
        // Each block is read back from RAM, so a transfer error ends the method before
        // CopyRamToFlash changes the flash.
        QByteArray back(n, '\0');
        int got = 0;
        if (!mVantix->ReadRam(back.data(), offset, n, &got) || got != n)
            return SetLastError(ReadFailed);
        if (std::memcmp(back.constData(), mImage.constData() + offset, size_t(n)) != 0)
            return SetLastError(VerifyFailed);
        // Inside the loop length is greater than kVoltaroKept, so the divisor is above 0. The last
        // 5 percent are left for the copy.
        Report(Divide(int64_t(95) * (offset - kVoltaroKept), length - kVoltaroKept));
    }
    // The same constant is both the source address in RAM and the number of bytes, so the size of
    // the copy does not depend on the image's length.
    if (!mVantix->CopyRamToFlash(kVoltaroFlash, kVoltaroKept, kVoltaroKept))
        return SetLastError(CommandFailed);
    Report(100);
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteFirmwareToVelkaConfigEeprom()
{
    if (mVelka == nullptr)
        return SetLastError(NoDriver);
    if (mImage.isEmpty())
        return SetLastError(BadSize);
    // Padding comes before length and checksum are taken, because WordSum counts whole words only
    // and both values are passed to the device with the copy request.
    PadTo(mImage, 4, '\0');
    const int length = mImage.size();
    const uint32_t checksum = ~WordSum(mImage);
    const int address = mVelka->AllocMemory(length + kAllocExtra);
    if (address == 0)
        return SetLastError(NoMemory);

    qDebug("Copying new firmware to the Velkan/Minkan");
    for (int offset = 0; offset < length; offset += kBlockSize)
    {
        const int n = std::min(kBlockSize, length - offset);
        // Counted anew for each block, so a block may fail kWriteAttempts - 1 times and still go
        // through.
        int attempt = 0;
        while (!mVelka->WriteMemory(address + offset, mImage.constData() + offset, n))
        {
            if (++attempt == kWriteAttempts)
                return SetLastError(LoadFailed);
        }
        Report(Divide(int64_t(80) * offset, length));
    }

    Sleep(kCopyPollMs);
    if (!mVelka->CopyRamToSerialFlash(address, 0, length, int(checksum)))
    {
        qDebug("Failed to copy Minka/Velka firmware data to EEPROM");
        return SetLastError(CommandFailed);
    }
    // The interface does not answer while it writes its EEPROM.
    bool answered = false;
    // Any answer to the version request ends the wait; the version numbers themselves are not
    // used. If none comes, the method returns false without recording a code, and the FPGA is not
    // reconfigured.
    for (int k = 0; k < kVersionWaits && !answered; ++k)
    {
        int major = 0;
        int minor = 0;
        int build = 0;
        answered = mVelka->GetFirmwareVersion(major, minor, build);
        if (!answered)
        {
            qDebug("Waiting for Minka/Velka to finish writing main firmware to config EEPROM");
            Sleep(kCopyPollMs);
        }
    }
    if (!answered)
    {
        qDebug("Minka/Velka timed out while waiting for main firmware to finish writing");
        return false;
    }
    Report(100);
    mVelka->ReconfigureFpga();
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteFirmwareToBleModule()
{
    Report(0);
    if (mBle == nullptr)
    {
        qDebug("WriteFirmwareToBleModule: No driver specified");
        return SetLastError(NoDriver);
    }
    if (mImage.isEmpty())
    {
        qDebug("WriteFirmwareToBleModule: No firmware specified");
        return SetLastError(BadSize);
    }
    // Padded first, so that the length and checksum in the header cover the filler. The header's
    // four words add 16 bytes: 1001 image bytes become 1004 and the total 1020. The checksum
    // leaves the header out.
    PadTo(mImage, 4, kErased);
    const QByteArray all =
        Word(kBleImageMagic) + Word(0) + Word(uint32_t(mImage.size())) + Word(~WordSum(mImage)) + mImage;
    const int total = all.size();
    // Failures from here on go through this helper, which detaches the event handler from the BLE
    // driver. NoError as its argument means a failure without a new code: the result is false and
    // mLastError stays as it was.
    const auto fail = [this](int code)
    {
        mBle->SetEventHandler(nullptr);
        return code == NoError ? false : SetLastError(code);
    };

    // Counts the header too: a padded image of 4092 bytes fits one 4 KB sector alone, but with 16
    // more bytes it needs two.
    const int units = (total + kSectorSize - 1) / kSectorSize;
    for (int k = 0; k < units; ++k)
    {
        if (!mBle->EraseFlash(k * kSectorSize, kSectorSize, 0))
        {
            qDebug("WriteFirmwareToBleModule: Erase failed at addr 0x%08x", unsigned(k * kSectorSize));
            return fail(CommandFailed);
        }
        Report(10 * k / units);
    }

    // At least 1, since a burst size of 0 would never move the offset forward and the loop would
    // not end.
    const int burst = std::max(1, mBle->GetRecommendedBurstSize(false));
    for (int offset = 0; offset < total;)
    {
        const int n = std::min(burst, total - offset);
        // Each piece takes two steps, first into the module's RAM and then from there to flash at
        // the same offset as in the file. The offset advances only after both, so flash is filled
        // without gaps.
        if (!mBle->DoBurstWriteTransfer(all.constData() + offset, n))
        {
            qDebug("Failed to send burst of %d bytes of data to RAM", n);
            return fail(NoError);
        }
        if (!mBle->XferBurstRam(false, kBleFlashKind, offset, n, nullptr))
        {
            qDebug("Failed to copy burst of %d bytes of data to flash addr 0x%06x", n, unsigned(offset));
            return fail(NoError);
        }
        offset += n;
        Report(10 + Divide(int64_t(80) * offset, total));
    }

    if (!mBle->InstallFirmware(0))
    {
        qDebug("WriteFirmwareToBleModule: Install failed");
        return fail(CommandFailed);
    }
    // A fixed wait that gives the module time to install; no status is asked for, so success means
    // that the install request was accepted.
    for (int k = 0; k < kInstallWaits; ++k)
    {
        Sleep(kCopyPollMs);
        Report(91 + k);
    }
    return SetLastError(NoError);
}

bool VantixProgrammer::WriteFirmwareToBleModuleViaBootloader(bool blank)
{
    if (mVantix == nullptr)
        return SetLastError(NoDriver);
    if (mImage.isEmpty())
        return SetLastError(BadSize);
    CC26xxBootloader loader;
    loader.SetUsbDriver(mVantix->GetDevice());
    const int length = mImage.size();

    Report(0);
    // Failures from here on are logged and return false without recording a code, so mLastError
    // then still holds an earlier result.
    if (!mVantix->GoBootLoader(blank ? 1 : 2))
    {
        qDebug("Failed to reset BLE module");
        return false;
    }
    Sleep(kBootLoaderSettleMs);
    // One more try after a hardware reset and another settling pause; a second failure gives up
    // before anything is erased.
    if (!loader.AutoBaudDetect())
    {
        qDebug("Warning: could not auto-set baud rate after blank device reset");
        if (!mVantix->ResetHardware())
        {
            qDebug("Failed to reset BLE module");
            return false;
        }
        Sleep(kBootLoaderSettleMs);
        if (!loader.AutoBaudDetect())
        {
            qDebug("Failed to auto-set baud rate");
            return false;
        }
    }
    if (!loader.Ping())
    {
        qDebug("Warning: Failed to ping device after force boot mode");
        return false;
    }
    // Erasing comes after the baud rate and ping checks, so a module that cannot be reached keeps
    // its firmware. From here on a failure leaves the module without a complete image.
    if (!loader.BankErase())
    {
        qDebug("Failed to erase device flash");
        return false;
    }
    if (!loader.Download(0, length))
    {
        qDebug("Failed to prep for download");
        return false;
    }
    // Download only announces the address and length. Its status has to be asked for separately,
    // and data is sent only if the loader has accepted the range.
    const uint32_t status = loader.GetStatus();
    if (status != CC26xxBootloader::COMMAND_RET_SUCCESS)
    {
        qDebug("Status 0x%02x from prep for download", status);
        return false;
    }
    for (int offset = 0; offset < length; offset += kBootLoaderBlockSize)
    {
        const int n = std::min(kBootLoaderBlockSize, length - offset);
        if (!loader.SendData(mImage.constData() + offset, n))
        {
            qDebug("Failed to send %d bytes of data to addr 0x%08x", n, unsigned(offset));
            return false;
        }
        Report(Divide(int64_t(100) * offset, length));
    }
    if (!mVantix->ResetHardware())
    {
        qDebug("Failed to reset the BLE module");
        return false;
    }
    Report(100);
    return SetLastError(NoError);
}
