/*
 * Speaks to a Bluetooth module in text commands over the driver's serial FIFO and picks the
 * settings out of its answers. The answers gather in mText: LoadSettings clears it, sends INFO and
 * SET, and searches the text for fixed keys. SaveSettings sends the configuration and then runs
 * LoadSettings, so that mText holds a fresh listing to check the commands against. The name and
 * PIN must be set before saving, and a load replaces the name. Loading and saving block the caller
 * during the waits between commands.
 */
#include "BTModuleSettings.h"

#include "VantixDriver.h"
#include "ZSystemUtility.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
const char kVersionKey[] = "WRAP THOR AI (";
const char kAddressKey[] = "SET BT BDADDR";
const char kNameKey[] = "SET BT NAME";
const char kBuildWord[] = "build";
const QByteArray kLineEnd("\r\n");
constexpr int kPinDigits = 4;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives -1 for anything that is not a hexadecimal digit, including the terminating zero, which is
// how ParseAddress notices a line that ends early.
int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A decimal number as "%d" reads it: blanks, an optional sign, digits; kept within an int. False, with
// `text` unmoved, when no digit follows.
bool ReadNumber(const char*& text, int& value)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!IsDigit(*p))
        return false;
    // Clamping after each digit keeps the next multiplication well within long long: 99999999999
    // ends as 2147483647, and its negative still fits an int.
    long long number = 0;
    for (; IsDigit(*p); ++p)
        number = std::min<long long>(number * 10 + (*p - '0'), INT_MAX);
    value = int(negative ? -number : number);
    text = p;
    return true;
}
} // namespace

// The minimum of 2 leaves room for at least one character, since ReadAppend keeps one byte of the
// size free.
BTModuleSettings::BTModuleSettings(VantixDriver* driver, int bufferSize)
    : mDriver(driver), mBufferSize(std::max(bufferSize, 2))
{
}

void BTModuleSettings::Sleep(int ms)
{
    if (mSleeper)
        mSleeper(ms);
    else
        ZSystemUtility::SleepMilliseconds(unsigned(ms));
}

bool BTModuleSettings::SetPin(const QByteArray& pin)
{
    // On refusal, as for "123" or "12a4", the previous PIN stays in force.
    if (pin.size() != kPinDigits || !std::all_of(pin.begin(), pin.end(), IsDigit))
        return false;
    mPin = pin;
    return true;
}

void BTModuleSettings::SetName(const QByteArray& name)
{
    // A line end inside the name would finish the SET BT NAME command early and send the rest as a
    // command of its own.
    QByteArray kept = name.left(kNameSize - 1);
    for (int i = 0; i < kept.size(); ++i)
        if (kept[i] == '\r' || kept[i] == '\n' || kept[i] == '\0')
        {
            kept.truncate(i);
            break;
        }
    mName = kept;
}

bool BTModuleSettings::Write(const QByteArray& bytes)
{
    return mDriver != nullptr && mDriver->WriteSerialFifo(bytes.constData(), bytes.size());
}

bool BTModuleSettings::Ask(const QByteArray& command, const char* writeFailure, const char* readFailure)
{
    if (!Write(command))
    {
        qDebug("%s", writeFailure);
        return false;
    }
    // Each command gets a single read, so the module needs time to answer first; text arriving
    // later is not part of this step.
    Sleep(kAnswerWaitMs);
    if (!ReadAppend())
    {
        qDebug("%s", readFailure);
        return false;
    }
    return true;
}

bool BTModuleSettings::ReadAppend()
{
    // With a buffer of 4096 and 1000 bytes already collected, 3095 more are accepted.
    const int room = mBufferSize - 1 - mText.size();
    if (mDriver == nullptr)
        return false;
    // A full buffer counts as success, and the text collected so far is still searched.
    if (room <= 0)
        return true;
    QByteArray chunk(room, '\0');
    int got = 0;
    if (!mDriver->ReadSerialFifo(chunk.data(), room, &got))
        return false;
    // The count reported by the driver is clamped so that append cannot run past the chunk.
    mText.append(chunk.constData(), std::clamp(got, 0, room));
    return true;
}

const char* BTModuleSettings::FindLine(const char* key, char* out, int max) const
{
    if (out == nullptr || max < 1)
        return nullptr;
    out[0] = '\0';
    const int at = mText.indexOf(key);
    if (at < 0)
        return nullptr;
    // For the key "SET BT NAME" and the text "SET BT NAME Cart\r\n" the result is "Cart". The
    // first occurrence of the key wins, and a key with nothing behind it gives an empty string,
    // not null.
    int p = at + int(std::strlen(key));
    while (p < mText.size() && (mText[p] == ' ' || mText[p] == '\t'))
        ++p;
    int n = 0;
    for (; p < mText.size() && n < max - 1; ++p, ++n)
    {
        const char c = mText[p];
        if (c == '\r' || c == '\n' || c == '\0')
            break;
        out[n] = c;
    }
    out[n] = '\0';
    return out;
}

// "6.1.2 build 45" gives 6, 1, 2 and 45. Parsing stops at the first part that does not fit, so
// "6.1 build 7" leaves the patch number at its earlier value.
void BTModuleSettings::ParseVersion(const char* line)
{
    const char* p = line;
    for (int part = 0; part < 3; ++part)
    {
        if (part > 0)
        {
            if (*p != '.')
                break;
            ++p;
        }
        if (!ReadNumber(p, mVersion[part]))
            break;
    }
    // Without the word the build number stays as it was.
    if (const char* build = std::strstr(line, kBuildWord))
    {
        // sizeof counts the terminating zero, so one is taken off to land just behind the word.
        const char* after = build + sizeof(kBuildWord) - 1;
        ReadNumber(after, mVersion[3]);
    }
}

bool BTModuleSettings::ParseAddress(const char* line)
{
    // The address is built in a local array, so a malformed line leaves the stored address and its
    // text unchanged.
    std::array<uint8_t, kAddressSize> address{};
    const char* p = line;
    for (int i = 0; i < kAddressSize; ++i)
    {
        const int high = HexValue(p[0]);
        // The second digit is read only after a valid first one, and the colon only after both, so
        // a short line is never read past its terminator.
        const int low = high < 0 ? -1 : HexValue(p[1]);
        if (low < 0 || (i < kAddressSize - 1 && p[2] != ':'))
        {
            qDebug("FAILED: Invalid BT Module MAC Address");
            return false;
        }
        address[size_t(i)] = uint8_t(high << 4 | low);
        // Five groups advance by three and the last by two, 17 characters in all, which matches
        // kAddressTextLength.
        p += i < kAddressSize - 1 ? 3 : 2;
    }
    mAddress = address;
    mAddressText = QByteArray(line, kAddressTextLength);
    return true;
}

bool BTModuleSettings::LoadSettings()
{
    // Ends whatever half-typed line the module holds, and drops what it said meanwhile.
    Write(kLineEnd);
    Write(kLineEnd);
    if (mDriver != nullptr)
    {
        QByteArray discard(mBufferSize, '\0');
        int got = 0;
        mDriver->ReadSerialFifo(discard.data(), discard.size(), &got);
    }
    mText.clear();
    mName.clear();

    if (!Ask(QByteArrayLiteral("INFO\n"), "FAILED: Could not write INFO command",
             "FAILED: Could not read INFO data") ||
        !Ask(QByteArrayLiteral("SET\n"), "FAILED: Could not write SETR command",
             "FAILED: Could not read SET data"))
        return false;

    bool result = true;
    char line[kVersionLineSize];
    if (FindLine(kVersionKey, line, kVersionLineSize) != nullptr)
        ParseVersion(line);
    else
    {
        qDebug("FAILED: Could not find BT Module version");
        result = false;
    }

    // ParseAddress stands before the && so that the address is read even when the version was not
    // found.
    if (FindLine(kAddressKey, line, kVersionLineSize) != nullptr)
        result = ParseAddress(line) && result;
    else
    {
        qDebug("FAILED: Could not find BT Module MAC Address");
        result = false;
    }

    char name[kNameSize];
    if (FindLine(kNameKey, name, kNameSize) == nullptr)
    {
        qDebug("FAILED: Could not find BT Module Name");
        return false;
    }
    mName = QByteArray(name);
    return result;
}

bool BTModuleSettings::SaveSettings()
{
    // The PIN is a secret: a failure names its command without it. Secure simple pairing stays in the
    // mode without input or output, the only one the interface can take part in.
    const Command commands[] = {
        {"SET BT NAME ", "SET BT NAME "},
        {"SET BT AUTH", "SET BT AUTH * " + mPin},
        {"SET BT SSP 3 0", "SET BT SSP 3 0"},
        {"SET BT CLASS 240408", "SET BT CLASS 240408"},
        {"SET CONTROL INIT sdp add 00000000-deca-fade-deca-deafdecacaff Wireless iAP",
         "SET CONTROL INIT sdp add 00000000-deca-fade-deca-deafdecacaff Wireless iAP"},
        {"SET CONTROL CD 80 0", "SET CONTROL CD 80 0"},
        {"SET BT PAGEMODE 3 2000 1", "SET BT PAGEMODE 3 2000 1"},
        {"SET CONTROL ECHO 3", "SET CONTROL ECHO 3"},
    };
    // A command that cannot be written is logged and the loop goes on; the listing read back
    // afterwards decides the result.
    for (size_t i = 0; i < sizeof(commands) / sizeof(commands[0]); ++i)
    {
        const bool written = Write(commands[i].text);
        // The name goes out between its command and the line end, so the text looked for later
        // stays the bare command.
        if (i == 0 && written)
            Write(mName);
        const bool ended = Write(kLineEnd);
        Sleep(kCommandWaitMs);
        if (!ended)
            qDebug("FAILED: Could not write BT command");
    }
    if (!Write(QByteArrayLiteral("SET BT PAIR *\r\n")))
    {
        qDebug("FAILED: Could not clear pairing table");
        return false;
    }

    // LoadSettings clears mName and fills it from the module, so the requested name has to be
    // copied first.
    const QByteArray kept = mName;
    const bool reloaded = LoadSettings();
    if (!reloaded)
        qDebug("FAILED: Could not reload BT info");
    // This check comes before the one on reloaded, so a missing name is logged even when the
    // reload failed.
    if (!mText.contains(kept))
    {
        qDebug().noquote()
            << QStringLiteral("FAILED: Could not find BT name '%1'").arg(QString::fromLatin1(kept));
        return false;
    }
    if (!reloaded)
        return false;
    for (const Command& command : commands)
        if (!mText.contains(command.text))
        {
            qDebug().noquote()
                << QStringLiteral("FAILED: Could not find BT cmd '%1'").arg(QString::fromLatin1(command.key));
            return false;
        }
    return true;
}
