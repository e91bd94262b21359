/*
 * Runs command exchanges with one bound spectrometer and turns its raw spectrum into scaled
 * values. SetUsbDriver picks a row of the model table, and that row decides the endpoints, the
 * status layout and the conversion, while CommandOut and CommandIn hide whether a command goes by
 * bulk endpoint or vendor request. Public instance methods take the mutex, and the private helpers
 * expect it to be held already. The mutex is not recursive, so code that holds it must call the
 * helpers, not another public method.
 */
#include "SpectrometerDriver.h"

#include "UsbDriver.h"

#include <QMutexLocker>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace
{
using Conversion = SpectrometerDriver::Conversion;
constexpr int kNone = SpectrometerDriver::kNoEndpoint;

// Row 0 is found first; the maker's model (vendor requests) is the last row.
const SpectrometerDriver::Model kModels[] = {
    {"Spectrometer A", 0x1014, 0x02, 0x87, 0x82, kNone, 2048, 0, 0, true, Conversion::SplitBytePackets},
    {"Spectrometer B", 0x1002, 0x02, 0x87, 0x82, kNone, 2048, 0, 0, true, Conversion::SplitBytePackets},
    {"Spectrometer C", 0x1012, 0x01, 0x81, 0x82, 0x86, 3840, 0, 0, false, Conversion::OffsetFourteenBit},
    {"Spectrometer D", 0x101E, 0x01, 0x81, 0x82, 0x86, 2048, 0, 0, false, Conversion::SixteenBit},
    {"Spectrometer E", 0x1022, 0x01, 0x81, 0x82, 0x86, 3840, 0, 0, false, Conversion::SixteenBit},
    {"Spectrometer F", 0x1030, 0x01, 0x81, 0x82, kNone, 2048, 0, 0, false, Conversion::SixteenBit},
    {"Kavri", SpectrometerDriver::kMakerProductID, kNone, 0x82, 0x82, kNone, 3694, 380, 950, false,
     Conversion::MakerTwelveBit},
};

// Each scale is a hundredth of the count that becomes 100: 4096 / 40.96, 16383 / 163.83, 4095 /
// 40.95 and 32767 / 327.67.
constexpr double kSplitByteScale = 40.96;
constexpr int kFourteenBitOffset = 8192;
constexpr int kFourteenBitMask = 0x3FFF;
constexpr double kFourteenBitScale = 163.83;
constexpr double kMakerScale = 40.95;
constexpr double kSixteenBitScale = 327.67;

// Low byte first: 0x34, 0x12 gives 0x1234. The bytes must be unsigned, or one from 0x80 up would
// be sign-extended and spoil the high part.
int Word(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

// A command and its parameter bytes.
QByteArray Command(int code, std::initializer_list<int> parameters = {})
{
    QByteArray bytes(1, char(code));
    for (int parameter : parameters)
        bytes.append(char(parameter));
    return bytes;
}

QString TextOf(const char* data, int length)
{
    // The text ends at the first zero byte or at the length, whichever comes first. A negative
    // length, which a very short answer produces in the callers, counts as empty.
    const int end = int(std::find(data, data + std::max(length, 0), '\0') - data);
    return QString::fromLatin1(data, end);
}
} // namespace

const SpectrometerDriver::Model* SpectrometerDriver::ModelAt(int row)
{
    return row >= 0 && row < int(std::size(kModels)) ? &kModels[row] : nullptr;
}

const SpectrometerDriver::Model* SpectrometerDriver::FindModel(int productID)
{
    for (const Model& model : kModels)
        if (model.productID == productID)
            return &model;
    return nullptr;
}

bool SpectrometerDriver::SetUsbDriver(UsbDriver* driver)
{
    QMutexLocker lock(&mMutex);
    // The old binding goes first, so an early return on an unknown product leaves nothing bound.
    mDevice = nullptr;
    mModel = nullptr;
    if (driver == nullptr)
        return true;
    const Model* model = FindModel(driver->GetProductID());
    if (model == nullptr)
        return false;
    // The device and model must be set before the status request, because CommandIn and CommandOut
    // work through them. The pointer is not owned: the device has to outlive the binding.
    mDevice = driver;
    mModel = model;
    mVendorRequests = model->productID == kMakerProductID;
    mWireless = driver->GetConnectionType() == UsbDriver::WirelessLinkConnection;
    SpectrometerStatus status;
    if (GetStatusLocked(status) && InitializeLocked())
    {
        // The speed is taken once, at binding; a later GetStatus does not change how ReadSpectrum
        // reads.
        mHighSpeed = status.highSpeed;
        return true;
    }
    mDevice = nullptr;
    mModel = nullptr;
    return false;
}

bool SpectrometerDriver::CommandOut(const QByteArray& bytes, int value, int index)
{
    // Only the first byte counts here; parameters travel in the value and index. That is why
    // callers that serve both modes pass them twice. The uchar cast restores codes such as 0xFE,
    // which a signed char holds as negative.
    if (mVendorRequests)
        return mDevice->VendorRequestOut(uchar(bytes[0]), value, index, nullptr, 0);
    int written = 0;
    // A partly written command counts as a failure.
    return mDevice->BulkWriteRequest(mModel->commandOut, bytes.constData(), bytes.size(), &written) &&
           written == bytes.size();
}

bool SpectrometerDriver::CommandIn(const QByteArray& bytes, int value, int index, char* buffer, int length,
                                   int* actual)
{
    int got = 0;
    const bool ok = mVendorRequests
                        ? mDevice->VendorRequestIn(uchar(bytes[0]), value, index, buffer, length, &got)
                        : CommandOut(bytes, value, index) &&
                              mDevice->BulkReadRequest(mModel->commandIn, buffer, length, &got);
    *actual = std::clamp(got, 0, length);
    return ok;
}

bool SpectrometerDriver::Initialize()
{
    QMutexLocker lock(&mMutex);
    return mDevice != nullptr && InitializeLocked();
}

bool SpectrometerDriver::InitializeLocked()
{
    return CommandOut(Command(kInitializeCommand), 0, 0);
}

bool SpectrometerDriver::SetIntegrationTime(int microseconds)
{
    QMutexLocker lock(&mMutex);
    if (mDevice == nullptr)
        return false;
    const unsigned int time = unsigned(microseconds);
    // A vendor request carries the time in two 16-bit halves: 100,000 us is 0x186A0, sent as value
    // 0x86A0 and index 1.
    if (mVendorRequests)
        return CommandOut(Command(kIntegrationTimeCommand), int(time & 0xFFFF), int(time >> 16));
    QByteArray bytes(1, char(kIntegrationTimeCommand));
    const unsigned int sent = mModel->millisecondCommands ? unsigned(microseconds / 1000) : time;
    // Low byte first. For 100,000 us a microsecond model gets A0 86 01 00, and a millisecond model
    // gets 100 as 64 00. The division drops the rest, so 1,500 us becomes 1 ms, and two bytes
    // carry at most 65,535 ms.
    for (int i = 0; i < (mModel->millisecondCommands ? 2 : 4); ++i)
        bytes.append(char((sent >> (8 * i)) & 0xFF));
    return CommandOut(bytes, 0, 0);
}

bool SpectrometerDriver::SetLampState(int lamp, bool on)
{
    QMutexLocker lock(&mMutex);
    if (mDevice == nullptr)
        return false;
    if (mVendorRequests)
        return CommandOut(Command(kLampCommand), on ? 1 : 0, lamp);
    // On is 2 in the bulk command but 1 in the vendor request. Lamp 0 is left implicit: switching
    // it on sends 03 02, while lamp 1 sends 03 02 01.
    QByteArray bytes = Command(kLampCommand, {on ? 2 : 0});
    if (lamp != 0)
        bytes.append(char(lamp));
    return CommandOut(bytes, 0, 0);
}

bool SpectrometerDriver::GetInfo(int slot, QString& text)
{
    QMutexLocker lock(&mMutex);
    text.clear();
    if (mDevice == nullptr)
        return false;
    char answer[kInfoLength] = {};
    int got = 0;
    if (!CommandIn(Command(kInfoCommand, {slot}), slot, 0, answer, kInfoLength, &got))
        return false;
    // The text follows a two-byte head: an answer of 10 bytes leaves 8 characters, a full one of
    // 20 is cut from 18 to 16. With fewer than two bytes the text is empty but the call still
    // succeeds.
    text = TextOf(answer + kInfoTextStart, std::min(got - kInfoTextStart, kInfoTextLength));
    return true;
}

QString SpectrometerDriver::GetSerialNumber()
{
    QMutexLocker lock(&mMutex);
    if (mDevice == nullptr)
        return QString();
    char answer[kSerialNumberLength] = {};
    int got = 0;
    if (!CommandIn(Command(kSerialNumberCommand), 0, 0, answer, kSerialNumberLength, &got))
        return QString();
    // In bulk mode the first byte echoes the command.
    const int start = mVendorRequests ? 0 : 1;
    // The last byte of the buffer is never read as text. A full 64-byte answer gives at most 63
    // characters by vendor request and 62 in bulk mode, where the echo is skipped.
    return TextOf(answer + start, std::min(got, kSerialNumberLength - 1) - start);
}

// The gain, offset and intensity setters and the block form of GetInfo exist only as vendor
// requests: a bulk model gets false and nothing is sent.
bool SpectrometerDriver::SetAdcGain(int gain)
{
    QMutexLocker lock(&mMutex);
    return mDevice != nullptr && mVendorRequests &&
           mDevice->VendorRequestOut(kAdcGainRequest, gain, 0, nullptr, 0);
}

bool SpectrometerDriver::SetAdcOffset(int offset)
{
    QMutexLocker lock(&mMutex);
    return mDevice != nullptr && mVendorRequests &&
           mDevice->VendorRequestOut(kAdcOffsetRequest, offset, 0, nullptr, 0);
}

bool SpectrometerDriver::SetLampIntensity(int lamp, int intensity)
{
    QMutexLocker lock(&mMutex);
    return mDevice != nullptr && mVendorRequests &&
           mDevice->VendorRequestOut(kLampIntensityRequest, intensity, lamp, nullptr, 0);
}

bool SpectrometerDriver::GetInfo(void* buffer, int length, int* actual)
{
    QMutexLocker lock(&mMutex);
    // The count comes straight from the device call, without the clamping CommandIn does, and is
    // left alone when no request is made.
    return mDevice != nullptr && mVendorRequests &&
           mDevice->VendorRequestIn(kInfoCommand, 0, kInfoBlockIndex, buffer, length, actual);
}

bool SpectrometerDriver::GetStatus(SpectrometerStatus& status)
{
    QMutexLocker lock(&mMutex);
    return mDevice != nullptr && GetStatusLocked(status);
}

bool SpectrometerDriver::GetStatusLocked(SpectrometerStatus& status)
{
    unsigned char b[kStatusLength] = {};
    int got = 0;
    // A short answer is refused before the caller's status is touched, so the fixed offsets below
    // always lie inside received bytes.
    if (!CommandIn(Command(kStatusCommand), 0, 0, reinterpret_cast<char*>(b), kStatusLength, &got) ||
        got < kStatusLength)
        return false;
    status = SpectrometerStatus();
    status.pixels = Word(b);
    // The short layout has a 16-bit time in milliseconds and no speed flag, so highSpeed stays
    // false for these models.
    if (mModel->millisecondCommands)
    {
        status.integrationTimeUs = Word(b + 2) * 1000;
        status.lampEnabled = b[4] != 0;
        status.triggerMode = b[5];
        // Two flags are packed into one number: byte 8 counts 2 and byte 6 counts 1, so both set
        // give 3.
        status.valueA = (b[8] != 0 ? 2 : 0) + (b[6] != 0 ? 1 : 0);
        status.valueB = b[7] != 0 ? 1 : 0;
        return true;
    }
    // The halves are joined unsigned, since shifting a large upper word as an int could run into
    // the sign bit. A0 86 01 00 gives 100,000.
    status.integrationTimeUs = int(unsigned(Word(b + 2)) | (unsigned(Word(b + 4)) << 16));
    status.lampEnabled = b[6] != 0;
    status.triggerMode = b[7];
    status.valueA = b[8];
    status.valueC = b[9];
    status.valueD = b[11];
    status.highSpeed = b[14] != 0;
    return true;
}

bool SpectrometerDriver::ReadSpectrum(QVector<double>& values)
{
    QMutexLocker lock(&mMutex);
    if (mDevice == nullptr)
        return false;
    const int pixels = mModel->pixels;
    // One word more than the spectrum leaves room for the marker byte: 2,048 pixels need 4,097
    // bytes and get 4,098.
    QByteArray raw((pixels + 1) * 2, '\0');
    int total = 0;
    bool ok = false;
    if (mVendorRequests)
    {
        // Over the link one request both starts the spectrum and returns it; on a cable a command
        // starts it and a bulk read fetches it.
        if (mWireless)
            ok = mDevice->VendorRequestIn(kSpectrumCommand, 0, 0, raw.data(), pixels * 2, &total);
        else
            ok = mDevice->VendorRequestOut(kSpectrumCommand, 0, 0, nullptr, 0) &&
                 mDevice->BulkReadRequest(mModel->spectrumIn, raw.data(), pixels * 2, &total);
        total = std::clamp(total, 0, pixels * 2);
    }
    else if (CommandOut(Command(kSpectrumCommand, {0}), 0, 0))
    {
        if (mModel->secondSpectrumIn != kNoEndpoint && mHighSpeed)
        {
            int first = 0;
            ok = mDevice->BulkReadRequest(mModel->secondSpectrumIn, raw.data(), kHighSpeedFirstBlock, &first);
            first = std::clamp(first, 0, kHighSpeedFirstBlock);
            int second = 0;
            // The remainder includes the marker byte: 3,840 pixels are 7,680 bytes, so after 2,048
            // the second read asks for 5,633, or 7,681 in all.
            const int rest = pixels * 2 - (kHighSpeedFirstBlock - 1);
            // The second block lands right behind what the first really delivered, so a short
            // first block leaves no gap.
            ok = ok && mDevice->BulkReadRequest(mModel->spectrumIn, raw.data() + first, rest, &second);
            total = first + std::clamp(second, 0, rest);
        }
        else
        {
            // The extra byte is the device's end-of-spectrum marker.
            ok = mDevice->BulkReadRequest(mModel->spectrumIn, raw.data(), pixels * 2 + 1, &total);
            total = std::clamp(total, 0, pixels * 2 + 1);
        }
    }
    if (!ok || total <= 0)
        return false;
    // Halving drops the odd marker byte: 4,097 bytes give 2,048 values. A short read gives fewer
    // values than the model has pixels.
    Convert(raw, total / 2, values);
    return true;
}

void SpectrometerDriver::Convert(const QByteArray& raw, int count, QVector<double>& values) const
{
    values.fill(0.0, count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    switch (mModel->conversion)
    {
    case Conversion::SplitBytePackets:
        // Only whole packets are decoded. With 100 pixels received, the first 64 are converted and
        // the other 36 keep the zero from the fill.
        for (int packet = 0; (packet + 1) * kPacketPixels <= count; ++packet)
        {
            const unsigned char* low = bytes + packet * 2 * kPacketPixels;
            for (int i = 0; i < kPacketPixels; ++i)
                values[packet * kPacketPixels + i] =
                    (low[kPacketPixels + i] * 256 + low[i]) / kSplitByteScale;
        }
        break;
    case Conversion::OffsetFourteenBit:
        for (int i = 0; i < count; ++i)
            values[i] = ((Word(bytes + 2 * i) + kFourteenBitOffset) & kFourteenBitMask) / kFourteenBitScale;
        break;
    case Conversion::MakerTwelveBit:
        for (int i = 0; i < count; ++i)
            values[i] = Word(bytes + 2 * i) / kMakerScale;
        break;
    case Conversion::SixteenBit:
        for (int i = 0; i < count; ++i)
            values[i] = Word(bytes + 2 * i) / kSixteenBitScale;
        break;
    }
}

// This and the two getters below lock because SetUsbDriver can swap the model, so they may wait
// while a spectrum is being read. Unbound, they give an empty name or zeros.
QString SpectrometerDriver::GetModelName() const
{
    QMutexLocker lock(&mMutex);
    return mModel != nullptr ? QString::fromLatin1(mModel->name) : QString();
}

int SpectrometerDriver::GetPixelCount() const
{
    QMutexLocker lock(&mMutex);
    return mModel != nullptr ? mModel->pixels : 0;
}

void SpectrometerDriver::GetDefaultRange(double& minWavelength, double& maxWavelength) const
{
    QMutexLocker lock(&mMutex);
    minWavelength = mModel != nullptr ? mModel->minWavelength : 0.0;
    maxWavelength = mModel != nullptr ? mModel->maxWavelength : 0.0;
}
