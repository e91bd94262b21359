/*
 * Keeps a fixed table of firmware images, looked up by id, and fills in the versions that
 * "versions.txt" lists for them. Load reads the file once and passes its text to
 * ApplyVersionsText, which cuts it into lines and tokens and matches them to the rows by file
 * name. The rows are one static array shared by all callers, so Load and ClearVersions change what
 * every holder of a row pointer sees. A row with a null file name ends the array, and the loops
 * over it depend on that.
 */
#include "KavriFirmwareImageTable.h"

#include "ZHWResourceInfo.h"
#include "_FirmwareText.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace
{
using Row = KavriFirmwareImageTable::Row;

// The file names and keys are this program's own; the extension tells the reader the format.
Row sRows[KavriFirmwareImageTable::kRowCount + 1] = {
    {1, "Tethra1.hex", "FW_Tethra", 0, 0},
    {2, "TethraProgrammer.hex", "FW_TethraProgrammer", 0, 0},
    {3, "TethraLogic.jam", "FW_TethraLogic", 0, 0},
    {4, "Roamex.hex", "FW_Roamex", 0, 0},
    {5, "RoamexBoot.hex", "FW_RoamexBoot", 0, 0},
    {6, "RoamexLogic.jam", "FW_RoamexLogic", 0, 0},
    {7, "Voltaro.s19", "FW_Voltaro", 0, 0},
    {8, "Tethra2.hex", "FW_Tethra", 0, 0},
    {9, "UsbToSerial.hex", "FW_UsbToSerial", 0, 0},
    {10, "GlintwireAir.cyacd", "FW_GlintwireAir", 0, 0},
    {11, "Glintwire1.hex", "FW_Glintwire", 0, 0},
    {12, "GlintwireLogic.stp", "FW_GlintwireLogic", 0, 0},
    {13, "HelvixExtendedBoot.s19", "FW_HelvixExtendedBoot", 0, 0},
    {14, "Helvix.s19", "FW_Helvix", 0, 0},
    {15, "HelvixFpga.rbf", "FW_HelvixFpga", 0, 0},
    {16, "HelvixPowerManager.s19", "FW_HelvixPowerManager", 0, 0},
    {17, "HelvixDataSheets", "FW_HelvixDataSheets", KavriFirmwareImageTable::kDataSheetBuiltInVersion, 0},
    {18, "FunctionGenerator.hex", "FW_FunctionGenerator", 0, 0},
    {19, "FunctionGeneratorLogic.stp", "FW_FunctionGeneratorLogic", 0, 0},
    {20, "Skyhop2.hex", "FW_Skyhop2", 0, 0},
    {22, "Velka.hex", "FW_Velka", 0, 0},
    {23, "Skyhop2Bluetooth.dfu", "FW_Skyhop2Bluetooth", 0, 0},
    {24, "GlintwireAirBluetooth.dfu", "FW_GlintwireAirBluetooth", 0, 0},
    {25, "Glintwire2.cyacd", "FW_Glintwire", 0, 0},
    {26, "Spectrometer.cyacd", "FW_Spectrometer", 0, 0},
    {27, "Polarimeter.cyacd", "FW_Polarimeter", 0, 0},
    {28, "Minka.hex", "FW_Minka", 0, 0},
    {29, "WirelessUsbBridge.hex", "FW_WirelessUsbBridge", 0, 0},
    {30, "Breezecart.hex", "FW_Breezecart", 0, 0},
    {31, "AS7262.bin", "FW_AS7262", 0, 0},
    {32, "GlintTuvi.cyacd", "FW_GlintTuvi", 0, 0},
    {1024, "Skyhop3.hex", "FW_Skyhop3", 0, 0},
    {1025, "WirelessTemperature.hex", "FW_WirelessTemperature", 0, 0},
    {1026, "WirelesspH.hex", "FW_WirelesspH", 0, 0},
    {1027, "WirelessPressure.hex", "FW_WirelessPressure", 0, 0},
    {1028, "WirelessForce.hex", "FW_WirelessForce", 0, 0},
    {1029, "Glidecart.hex", "FW_Glidecart", 0, 0},
    {1030, "Wireless1030.hex", "FW_Wireless1030", 0, 0},
    {1031, "Wireless1031.hex", "FW_Wireless1031", 0, 0},
    {1032, "Wireless1032.hex", "FW_Wireless1032", 0, 0},
    {1033, "Wireless1033.hex", "FW_Wireless1033", 0, 0},
    {1034, "Wireless1034.hex", "FW_Wireless1034", 0, 0},
    {1035, "Wireless1035.hex", "FW_Wireless1035", 0, 0},
    {1036, "Wireless1036.hex", "FW_Wireless1036", 0, 0},
    {1037, "Wireless1037.hex", "FW_Wireless1037", 0, 0},
    {1038, "Wireless1038.hex", "FW_Wireless1038", 0, 0},
    {1039, "Wireless1039.hex", "FW_Wireless1039", 0, 0},
    {1040, "Wireless1040.hex", "FW_Wireless1040", 0, 0},
    {1041, "Wireless1041.hex", "FW_Wireless1041", 0, 0},
    {1042, "Wireless1042.hex", "FW_Wireless1042", 0, 0},
    {1043, "Wireless1043.hex", "FW_Wireless1043", 0, 0},
    {1044, "Wireless1044.hex", "FW_Wireless1044", 0, 0},
    {1045, "Wireless1045.hex", "FW_Wireless1045", 0, 0},
    {1046, "Wireless1046.hex", "FW_Wireless1046", 0, 0},
    {1047, "Wireless1047.hex", "FW_Wireless1047", 0, 0},
    {1048, "Glidegate.hex", "FW_Glidegate", 0, 0},
    {0, nullptr, nullptr, 0, 0},
};

constexpr uint32_t kMaxTableVersionPart = 0xFFFF;
const char kVersionsFileName[] = "versions.txt";
// No prefix here begins another, so a token matches at most one of them. All three feed the same
// optional version.
const char* const kOptionalPrefixes[] = {"-opt-nochrome", "-opt-osx", "-opt-all"};

// The decimal number at the front of `text`; text that does not start with a digit is 0. Each part of a
// packed version has 16 bits, so a larger number stops there instead of spilling into the major.
uint32_t Decimal(const QByteArray& text)
{
    uint32_t value = 0;
    // The cap is applied at each digit, so the product stays within 32 bits: 70000 gives 65535.
    for (int i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<uint32_t>(value * 10 + uint32_t(text[i] - '0'), kMaxTableVersionPart);
    return value;
}

QList<QByteArray> Tokens(QByteArray line)
{
    // The comment is cut off before splitting, so "a.hex 1.2 # old" yields just "a.hex" and "1.2".
    const int comment = line.indexOf('#');
    if (comment >= 0)
        line.truncate(comment);
    QList<QByteArray> tokens;
    int start = -1;
    // The loop runs one step past the last character, and that step counts as a blank; without it
    // a token that touches the end of the line would be lost. The end test comes first, so
    // line[size] is not read.
    for (int i = 0; i <= line.size(); ++i)
    {
        const bool blank = i == line.size() || IsBlank(line[i]);
        if (!blank && start < 0)
            start = i;
        else if (blank && start >= 0)
        {
            tokens.append(line.mid(start, i - start));
            start = -1;
        }
    }
    return tokens;
}

// The lines as a reader of at most kMaxLinePiece bytes at a time sees them.
QList<QByteArray> LinePieces(const QByteArray& text)
{
    QList<QByteArray> pieces;
    int pos = 0;
    while (pos < text.size())
    {
        const int end = text.indexOf('\n', pos);
        const int lineEnd = end < 0 ? text.size() : end + 1;
        // A line longer than the limit goes on in the next piece, which is then tokenized as a
        // line of its own: its first token is taken for a file name, and a '#' in the earlier
        // piece does not hide it.
        const int next = std::min(lineEnd, pos + KavriFirmwareImageTable::kMaxLinePiece);
        pieces.append(text.mid(pos, next - pos));
        pos = next;
    }
    return pieces;
}

void ApplyLine(Row& row, const QList<QByteArray>& tokens)
{
    // Needs at least two tokens, which ApplyVersionsText makes sure of before it keeps a line.
    row.shippedVersion = KavriFirmwareImageTable::ParseVersionToken(tokens[1]);
    // When several optional tokens match, the last one wins; when none does, the row keeps the
    // optional version it had.
    for (int i = 2; i < tokens.size(); ++i)
        for (const char* prefix : kOptionalPrefixes)
            if (tokens[i].startsWith(prefix))
                row.optionalVersion = KavriFirmwareImageTable::ParseVersionToken(tokens[i]);
}
} // namespace

const KavriFirmwareImageTable::Row* KavriFirmwareImageTable::Rows()
{
    return sRows;
}

const KavriFirmwareImageTable::Row* KavriFirmwareImageTable::Find(uint32_t id)
{
    // The ids have gaps (20 is followed by 22, 32 by 1024), so they cannot serve as an index and
    // the rows are searched in order.
    for (const Row* row = sRows; row->fileName != nullptr; ++row)
        if (row->id == id)
            return row;
    return nullptr;
}

QString KavriFirmwareImageTable::FileName(uint32_t id)
{
    const Row* row = Find(id);
    return row == nullptr ? QString() : QString::fromLatin1(row->fileName);
}

QString KavriFirmwareImageTable::LocalizedName(uint32_t id)
{
    const Row* row = Find(id);
    // Several rows can share one key, as ids 1 and 8 do, and then get the same name. An unknown id
    // gives a null string.
    return row == nullptr
               ? QString()
               : ZHWResourceInfo::Instance()->GetLocalizedInterfaceName(QString::fromLatin1(row->logicalKey));
}

uint32_t KavriFirmwareImageTable::ParseVersionToken(const QByteArray& token)
{
    QByteArray text = token;
    // Drops an option name in front of the version: "-opt-osx:1.4" becomes "1.4" and packs to
    // 0x00010004. A colon at the very front is left in place.
    const int colon = text.indexOf(':');
    if (colon > 0)
        text = text.mid(colon + 1);
    const int point = text.indexOf('.');
    if (point > 0)
        return Decimal(text.left(point)) << 16 | Decimal(text.mid(point + 1));
    // Without a point the number is the major alone: "3" gives 0x00030000. Text that starts with a
    // point also ends up here and gives 0.
    return Decimal(text) << 16;
}

void KavriFirmwareImageTable::ApplyVersionsText(const QByteArray& text)
{
    // The text is split once, up front, because each row below searches the lines again. Lines
    // with fewer than two tokens have no version and are dropped.
    QList<QList<QByteArray>> lines;
    for (const QByteArray& piece : LinePieces(text))
    {
        QList<QByteArray> tokens = Tokens(piece);
        if (tokens.size() >= 2)
            lines.append(tokens);
    }
    for (Row* row = sRows; row->fileName != nullptr; ++row)
    {
        const QByteArray name = QByteArray(row->fileName).toLower();
        if (name.isEmpty())
            continue;
        for (const QList<QByteArray>& tokens : lines)
        {
            // Both names are lowercased, so case does not matter. The first line for a name wins
            // through the break, and a row that no line names keeps its versions.
            if (tokens[0].toLower() == name)
            {
                ApplyLine(*row, tokens);
                break;
            }
        }
    }
}

bool KavriFirmwareImageTable::Load()
{
    // The first row's version doubles as the sign that the table is loaded. While it is 0, each
    // call reads the file again.
    if (sRows[0].shippedVersion != 0)
        return true;
    // No separator is added, so the firmware path must already end with one.
    QFile file(ZHWResourceInfo::Instance()->GetFirmwarePath() + QLatin1String(kVersionsFileName));
    // A versions file that cannot be opened is no failure: the rows keep the versions they had.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    ApplyVersionsText(file.readAll());
    return true;
}

void KavriFirmwareImageTable::ClearVersions()
{
    for (Row* row = sRows; row->fileName != nullptr; ++row)
    {
        // The data sheet row gets its built-in version back, since that one does not come from the
        // file. Zeroing the first row makes the next Load read the file again.
        row->shippedVersion = row->id == kDataSheetImage ? kDataSheetBuiltInVersion : 0;
        row->optionalVersion = 0;
    }
}
