/*
 * Reads one measurement of a data sheet from the parser and writes it as attributes of an XML
 * element. DataSheet::Load creates the object with itself as owner, and the owner's header decides
 * two things here: whether numbers are fixed point or float, and how the flags byte is understood.
 * The type descriptor sits in the middle of the measurement's data and on the same XML element, so
 * Load and Save hand over to it in turn.
 */
#include "DataSheetMeasurement.h"
#include "DomUtils.h"

#include "CMemParser.h"
#include "DataSheet.h"

#include <QDomElement>

namespace
{
// Data sheets from 0.1 through 1.65535 hold one visibility value in the flags byte; the others bits.
constexpr uint32_t kSingleFlagFirstVersion = 0x00001;
// The last value below 0x20000, which is version 2.0. Version 0, as from a field without digits,
// lies before the range and has its flags read as bits.
constexpr uint32_t kSingleFlagLastVersion = 0x1FFFF;

enum FlagBit : int
{
    VisibleSdsBit = 0x01,
    InternalBit = 0x02,
    RoamexDefaultBit = 0x04,
    RoamexDisplayBit = 0x08,
    ZeroOnReadBit = 0x40,
    OffsetZeroBit = 0x80
};

// Gives the word stored in the XML; a number outside the enum becomes "Unknown", although mDisplay
// keeps the raw value.
QString DisplayName(int display)
{
    switch (display)
    {
    case DataSheetMeasurement::DisplayNone:
        return QStringLiteral("None");
    case DataSheetMeasurement::DisplayDigits:
        return QStringLiteral("Digits");
    case DataSheetMeasurement::DisplayGraph:
        return QStringLiteral("Graph");
    case DataSheetMeasurement::DisplayTable:
        return QStringLiteral("Table");
    case DataSheetMeasurement::DisplayMeter:
        return QStringLiteral("Meter");
    default:
        return QStringLiteral("Unknown");
    }
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

// mOwner is declared ahead of mType and so is already set when the descriptor receives this
// pointer.
DataSheetMeasurement::DataSheetMeasurement(DataSheet* owner) : mOwner(owner), mType(this) {}

// Choosing the wrong format would garble the value, so the owner must have worked out
// IsFixedPoint() from the sensor ID before this is called.
double DataSheetMeasurement::ReadNumber(CMemParser& parser) const
{
    return mOwner->IsFixedPoint() ? parser.ReadFixed() : parser.ReadFloat();
}

void DataSheetMeasurement::SetExtensionTexts(const QString& first, const QString& second,
                                             const QString& third)
{
    mExtTexts[0] = first;
    mExtTexts[1] = second;
    mExtTexts[2] = third;
}

// Turns the flags byte into the separate members. With version 1.5, 0x45 is merely non-zero:
// visible and a Roamex default. With version 2.0 its bits 0x40, 0x04 and 0x01 set mZeroOnRead,
// mRoamexDefault and mVisibleSds, and the other three become false.
void DataSheetMeasurement::SetFlags(int flags)
{
    const uint32_t version = mOwner->GetDataSheetVersion();
    if (version >= kSingleFlagFirstVersion && version <= kSingleFlagLastVersion)
    {
        mVisibleSds = flags != 0;
        mRoamexDefault = flags != 0;
        // The older form has no bits for these two, so they get fixed values; mZeroOnRead and
        // mOffsetZero keep their initial false.
        mInternal = false;
        mRoamexDisplay = true;
        return;
    }
    mVisibleSds = (flags & VisibleSdsBit) != 0;
    mInternal = (flags & InternalBit) != 0;
    mRoamexDefault = (flags & RoamexDefaultBit) != 0;
    mRoamexDisplay = (flags & RoamexDisplayBit) != 0;
    mZeroOnRead = (flags & ZeroOnReadBit) != 0;
    mOffsetZero = (flags & OffsetZeroBit) != 0;
}

// The calls follow the byte order of the data and cannot be rearranged. The overrun flag is tested
// only at the end, so after a false result the members may hold values from reads past the end.
bool DataSheetMeasurement::Load(CMemParser* parser)
{
    mID = parser->ReadUINT2();
    parser->ReadAsciiString(mName);
    parser->ReadAsciiString(mUnits);
    // If the descriptor fails, the position of the remaining fields is unknown, so they are left
    // at their defaults.
    if (!mType.Load(*parser))
        return false;
    SetFlags(parser->ReadUINT1() & 0xFF);
    mAccuracy = ReadNumber(*parser);
    mPrecision = uint8_t(parser->ReadUINT1());
    mDisplay = uint8_t(parser->ReadUINT1());
    mMinimum = ReadNumber(*parser);
    mMaximum = ReadNumber(*parser);
    mTypicalMin = ReadNumber(*parser);
    mTypicalMax = ReadNumber(*parser);
    return parser->mOverrun == 0;
}

bool DataSheetMeasurement::Save(QDomElement& element) const
{
    mType.Save(element);
    DomUtils::SetAttribute(element, QStringLiteral("ID"), QString::number(mID));
    DomUtils::SetAttribute(element, QStringLiteral("Name"), mName);
    DomUtils::SetAttribute(element, QStringLiteral("Units"), mUnits);
    DomUtils::SetAttribute(element, QStringLiteral("VisibleSds"), Flag(mVisibleSds));
    DomUtils::SetAttribute(element, QStringLiteral("Internal"), Flag(mInternal));
    DomUtils::SetAttribute(element, QStringLiteral("RoamexDefault"), Flag(mRoamexDefault));
    DomUtils::SetAttribute(element, QStringLiteral("RoamexDisplay"), Flag(mRoamexDisplay));
    DomUtils::SetAttribute(element, QStringLiteral("ZeroOnRead"), Flag(mZeroOnRead));
    DomUtils::SetAttribute(element, QStringLiteral("OffsetZero"), Flag(mOffsetZero));
    DomUtils::SetAttribute(element, QStringLiteral("Accuracy"), mAccuracy);
    DomUtils::SetAttribute(element, QStringLiteral("Precision"), QString::number(mPrecision));
    DomUtils::SetAttribute(element, QStringLiteral("Display"), DisplayName(mDisplay));
    DomUtils::SetAttribute(element, QStringLiteral("Minimum"), mMinimum);
    DomUtils::SetAttribute(element, QStringLiteral("Maximum"), mMaximum);
    DomUtils::SetAttribute(element, QStringLiteral("TypicalMin"), mTypicalMin);
    DomUtils::SetAttribute(element, QStringLiteral("TypicalMax"), mTypicalMax);
    return true;
}
