/*
 * Brings a serial device from its boot program to its working program and then sends it sampling
 * commands. Connect drives the boot: it identifies the device, downloads and executes the patch
 * code, identifies again, then does the same with the RAM image. The reader, the patch code and
 * the digests are shared by all drivers under sBootMutex and copied out before slow work starts.
 * Identify and Download wait for the device's answer, whereas the sampling commands answer true
 * once the port has taken the bytes. The port is borrowed and has to outlive its use here.
 */
#include "TrioDriver.h"

#include "BLEClock.h"
#include "IKavriFirmwareImageReader.h"
#include "ISerialPort.h"
#include "USBToSerialDriver.h"
#include "ZHWResourceInfo.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <initializer_list>

const char* const TrioDriver::kDigestListResource = ":/Resources/Firmware/TrioImageDigests.txt";
const char* const TrioDriver::kImageFileName = "TrioRam.S28";

namespace
{
const char kModelName[] = "Trioi";
const char kRamKind[] = "RAM";
const char kExpectedVersion[] = "1.1";

QMutex sBootMutex;
IKavriFirmwareImageReader* sReader = nullptr;
QByteArray sPatchCode;
QSet<QByteArray> sDigests;

// Reads a fixed-width text field: it ends at the first zero byte or at the field's width, and
// outer spaces go. A field beyond the end of the answer gives an empty string.
QString TextAt(const QByteArray& answer, int from, int length)
{
    QByteArray part = answer.mid(from, length);
    const int zero = part.indexOf('\0');
    if (zero >= 0)
        part.truncate(zero);
    return QString::fromLatin1(part).trimmed();
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

// Writes the low `size` bytes of the value, highest first: 512 in 3 bytes becomes 00 02 00. Higher
// bits are dropped.
void AppendBigEndian(QByteArray& bytes, unsigned int value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// An unreadable list gives an empty set, and LoadRamImage then accepts no image.
QSet<QByteArray> ShippedDigests()
{
    QSet<QByteArray> digests;
    QFile list(QString::fromLatin1(TrioDriver::kDigestListResource));
    if (!list.open(QIODevice::ReadOnly))
        return digests;
    for (QByteArray line : list.readAll().split('\n'))
    {
        line = line.trimmed().toLower();
        // Only the text before the first space counts, so a file name may follow the digest.
        if (!line.isEmpty() && !line.startsWith('#'))
            digests.insert(line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')));
    }
    return digests;
}
} // namespace

// The reader is kept as a plain pointer, so it must stay alive for as long as a Connect may use
// it.
void TrioDriver::SetImageReader(IKavriFirmwareImageReader* reader)
{
    QMutexLocker lock(&sBootMutex);
    sReader = reader;
}

IKavriFirmwareImageReader* TrioDriver::GetImageReader()
{
    QMutexLocker lock(&sBootMutex);
    return sReader;
}

bool TrioDriver::SetPatchCode(const QByteArray& code)
{
    if (code.size() != kPatchCodeSize)
        return false;
    QMutexLocker lock(&sBootMutex);
    sPatchCode = code;
    return true;
}

// The digests are compared exactly as given with the lower-case output of toHex, so an upper-case
// entry would never match.
void TrioDriver::SetImageDigests(const QSet<QByteArray>& digests)
{
    QMutexLocker lock(&sBootMutex);
    sDigests = digests;
}

bool TrioDriver::Write(const QByteArray& bytes)
{
    return mPort != nullptr && mPort->WriteData(bytes.constData(), bytes.size());
}

// The wait covers the whole read, not each call: if the first read takes 200 of 500 ms, the next
// gets 300. A timeout with nothing received answers 0, and a port failure after some bytes answers
// their count. The caller must have checked mPort.
int TrioDriver::ReadFor(char* buffer, int length, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    int got = 0;
    while (got < length)
    {
        const int left = int(std::max<qint64>(0, waitMs - timer.elapsed()));
        int count = 0;
        if (!mPort->ReadData(buffer + got, length - got, &count, left))
            return got > 0 ? got : -1;
        got += std::max(0, count);
        if (timer.elapsed() >= waitMs)
            break;
    }
    return got;
}

// The model must match for success; `ram` and `other` are reports, either may be null, and both
// stay untouched on failure. Each attempt can take the full 500 ms, also when the device sends a
// valid answer shorter than 31 bytes.
bool TrioDriver::Identify(bool* ram, bool* other)
{
    if (mPort == nullptr)
        return false;
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt)
    {
        // Leftover input would otherwise be read as the start of the answer.
        mPort->PurgeInput();
        if (!Write(QByteArray(1, char(kIdentifyCommand))))
            continue;
        QByteArray answer(kIdentifyLength, '\0');
        const int got = ReadFor(answer.data(), kIdentifyLength, kReplyWaitMs);
        // Twelve bytes cover the model (0 to 7) and the kind (8 to 11). The version after them may
        // be missing, which sets `other` because an empty text differs from the expected one.
        if (got < kIdentifyMinimum)
            continue;
        answer.truncate(got);
        if (TextAt(answer, 0, 8) != QLatin1String(kModelName))
            continue;
        if (ram != nullptr)
            *ram = TextAt(answer, 8, 4) == QLatin1String(kRamKind);
        if (other != nullptr)
            *other = TextAt(answer, 12, kIdentifyLength) != QLatin1String(kExpectedVersion);
        return true;
    }
    return false;
}

// Sends the data in records of up to 240 bytes and waits for each checksum to be echoed before the
// next. It stops at the first wrong or missing echo, with the earlier records already sent. A full
// image of 16384 bytes takes 69 records, the last with 64 bytes. Length 0 succeeds without sending
// a record.
bool TrioDriver::Download(int address, const void* data, int length)
{
    if (mPort == nullptr || length < 0 || (length > 0 && data == nullptr))
        return false;
    mPort->PurgeInput();
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int offset = 0; offset < length; offset += kRecordDataSize)
    {
        const int size = std::min(kRecordDataSize, length - offset);
        QByteArray record;
        record.append(char(kDownloadCommand));
        // Counts the 3 address bytes, the data and the checksum; the largest value, 244, still
        // fits the byte.
        record.append(char(size + 4));
        AppendBigEndian(record, unsigned(address + offset), 3);
        record.append(reinterpret_cast<const char*>(bytes + offset), size);
        // The checksum is the inverted low byte of the sum, leaving out the command byte. One data
        // byte 10 (hex) at address 512 gives 05 + 00 + 02 + 00 + 10 = 17, so E8 is sent.
        unsigned int sum = 0;
        for (int i = 1; i < record.size(); ++i)
            sum += uchar(record[i]);
        const char checksum = char(~sum & 0xFF);
        record.append(checksum);
        if (!Write(record))
            return false;
        char echo = 0;
        if (ReadFor(&echo, 1, kReplyWaitMs) != 1 || echo != checksum)
            return false;
    }
    return true;
}

bool TrioDriver::ReadData(void* buffer, int length, int* count, int timeoutMs)
{
    return mPort != nullptr && mPort->ReadData(buffer, length, count, timeoutMs);
}

bool TrioDriver::SetInputSelect(int a, int b)
{
    return Write(Bytes({kInputSelectCommand, a, b}));
}

// Twelve bytes go out: the command, two 4-byte values, one 2-byte value and the flag. Only the low
// 16 bits of `c` are sent.
bool TrioDriver::SetSamplePeriods(int a, int b, int c, bool d)
{
    QByteArray bytes(1, char(kSamplePeriodsCommand));
    AppendBigEndian(bytes, unsigned(a), 4);
    AppendBigEndian(bytes, unsigned(b), 4);
    AppendBigEndian(bytes, unsigned(c), 2);
    bytes.append(char(d ? 1 : 0));
    return Write(bytes);
}

bool TrioDriver::SetTrigger(int channel, bool edge, int level)
{
    QByteArray bytes = Bytes({kTriggerCommand, channel, edge ? 1 : 0});
    AppendBigEndian(bytes, unsigned(level), 2);
    return Write(bytes);
}

bool TrioDriver::SetRMSResolution(int value)
{
    return Write(Bytes({kRMSResolutionCommand, value}));
}

bool TrioDriver::StartSampling()
{
    if (mPort == nullptr)
        return false;
    // Purged before the command, so that older input is not read as samples of this run.
    mPort->PurgeInput();
    return Write(QByteArray(1, char(kStartSamplingCommand)));
}

bool TrioDriver::StopSampling()
{
    return Write(QByteArray(1, char(kStopSamplingCommand)));
}

bool TrioDriver::DoOneShotSample()
{
    return Write(QByteArray(1, char(kOneShotCommand)));
}

// Changes only the host's side of the line and uses mPort unchecked, so Connect tests the port
// first.
bool TrioDriver::SetLine(bool bridge)
{
    return mPort->SetParams(bridge ? kBridgeBaud : kPlainBaud, ISerialPort::NoParity, 8, 1);
}

bool TrioDriver::LoadRamImage(QByteArray& image)
{
    const QString path = ZHWResourceInfo::Instance()->GetFirmwarePath() + QLatin1String(kImageFileName);
    IKavriFirmwareImageReader* reader = nullptr;
    QSet<QByteArray> digests;
    {
        QMutexLocker lock(&sBootMutex);
        reader = sReader;
        digests = sDigests;
    }
    // With no digests set for the run, the shipped list applies.
    if (digests.isEmpty())
        digests = ShippedDigests();

    // The image runs on the device as it stands: only a file the program knows is sent.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qDebug("Failed to read Trio firmware at %s: err=%d", qUtf8Printable(path), 1);
        return false;
    }
    // The hash covers the file's bytes as stored, not the decoded image, so the same program saved
    // with other line ends has another digest.
    const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    file.close();
    if (!digests.contains(digest))
    {
        qDebug("Trio firmware at %s is not a known image: not loaded", qUtf8Printable(path));
        return false;
    }
    if (reader == nullptr)
    {
        qDebug("No reader for Trio firmware at %s", qUtf8Printable(path));
        return false;
    }
    image = QByteArray(kImageSize, '\0');
    if (!reader->ReadHexOrSRecFile(path, image, kLoadAddress, kImageSize))
    {
        qDebug("Failed to read Trio firmware at %s: err=%d", qUtf8Printable(path), reader->GetLastError());
        return false;
    }
    if (image.isEmpty())
    {
        qDebug("Failed: Trio firmware contains no data");
        return false;
    }
    return true;
}

bool TrioDriver::Connect()
{
    qDebug("Connecting to Trio...");
    if (mPort == nullptr)
        return false;
    // Behind a USB bridge the fast speed is tried first: a device that answers there is taken as
    // connected with nothing downloaded.
    const bool bridge = dynamic_cast<USBToSerialDriver*>(mPort) != nullptr;
    if (bridge && SetLine(true) && Identify(nullptr, nullptr))
    {
        qDebug("Trio successfully connected.");
        return true;
    }
    bool ram = false;
    if (!SetLine(false) || !Identify(&ram, nullptr))
        return false;
    if (ram)
    {
        qDebug("Trio successfully connected.");
        return true;
    }

    QByteArray patch;
    {
        QMutexLocker lock(&sBootMutex);
        patch = sPatchCode;
    }
    if (patch.size() != kPatchCodeSize)
    {
        qDebug("Trio patch code is not available");
        return false;
    }
    // The patch and the image are both obtained before anything is downloaded, so a missing or
    // unknown file leaves the device in the program it was running.
    QByteArray image;
    if (!LoadRamImage(image))
        return false;

    // Changes the local copy only; the shared patch code stays as it was handed in. The byte has
    // to agree with the speed that SetLine(bridge) selects after the patch starts.
    patch[kPatchLineByte] = char(bridge ? kPatchLineBridge : kPatchLinePlain);
    if (!Download(kLoadAddress, patch.constData(), patch.size()))
    {
        qDebug("Failed to download Trio patch code");
        return false;
    }
    if (!Write(QByteArray(1, char(kExecuteCommand))))
    {
        qDebug("Failed to execute Trio patch code");
        return false;
    }
    // The patch code gets time to start before the host changes speed and asks for identification;
    // the image is then downloaded at that speed.
    BLEClock::Instance()->SleepMs(kPatchSettleMs);
    if (!SetLine(bridge) || !Identify(nullptr, nullptr))
    {
        qDebug("Failed to detect Trio after patch code was loaded");
        return false;
    }

    // The image goes to the same load address as the patch code, so the patch has to be executed
    // before this download.
    if (!Download(kLoadAddress, image.constData(), image.size()))
    {
        qDebug("Failed to download Trio firmware");
        return false;
    }
    if (!Write(QByteArray(1, char(kExecuteCommand))))
    {
        qDebug("Failed to execute Trio firmware");
        return false;
    }
    BLEClock::Instance()->SleepMs(kFirmwareSettleMs);
    // An answer alone is not enough here: the device must report the RAM kind, which shows that
    // the image is running.
    if (Identify(&ram, nullptr) && ram)
    {
        qDebug("Trio successfully connected.");
        return true;
    }
    qDebug("Failed to detect Trio after loading main firmware");
    return false;
}
