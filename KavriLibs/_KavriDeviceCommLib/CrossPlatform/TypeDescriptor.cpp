/*
 * Turns one binary type descriptor into attributes of an XML element. Load reads a type byte and a
 * length byte, then the fields of that type, and last the numeric parameters through the owner's
 * ReadNumber; Save writes what Load stored. The type and subtype decide which fields are read, how
 * many parameters follow and which name is written. Load appends to its lists without clearing
 * them, so each object should be loaded once, before Save.
 */
#include "TypeDescriptor.h"
#include "DomUtils.h"

#include "CMemParser.h"
#include "DataSheetMeasurement.h"

#include <QDomElement>
#include <QStringList>

#include <algorithm>

namespace
{
struct Subtype
{
    int code;
    const char* name;
    int params;
};

// Each entry holds the subtype code, the name Save writes as Type, and the number of parameters
// Load reads. A wrong count would make Load take too few or too many numbers from the data.
const Subtype kMacroSubtypes[] = {{1, "Smooth", 1},     {2, "Rate", 2},         {3, "USoundPos", 1},
                                  {4, "RotaryPos", 2},  {5, "Derivative", 1},   {6, "Absorbance", 0},
                                  {7, "LinearConv", 2}, {13, "Temperature", 1}, {14, "CITemperature", 1},
                                  {15, "Period", 4}};

const Subtype* FindMacroSubtype(int code)
{
    for (const Subtype& subtype : kMacroSubtypes)
    {
        if (subtype.code == code)
            return &subtype;
    }
    return nullptr;
}

QString MultiInputName(int subtype)
{
    switch (subtype)
    {
    case 8:
        return QStringLiteral("TwoInputCombo");
    case 9:
        return QStringLiteral("TwoInputVector");
    case 10:
        return QStringLiteral("ThreeInputVector");
    default:
        return QStringLiteral("Unknown");
    }
}

// The polynomial header is the 2-byte input ID, and each coefficient takes 4 bytes, so the
// shortest usable length is 6.
constexpr int kCalibrationParams = 4;
constexpr int kPolynomialHeader = 2;
constexpr int kMinPolynomialLength = 6;
} // namespace

TypeDescriptor::TypeDescriptor(DataSheetMeasurement* owner) : mOwner(owner) {}

// Needs mType and mSubtype to be set already. The length matters only for a polynomial: 14 gives
// (14 - 2) / 4 = 3 coefficients, and anything below 6 gives none. An unknown macro subtype has no
// parameters.
int TypeDescriptor::ParameterCount(int length) const
{
    switch (mType)
    {
    case FactoryCal:
    case UserCal:
        return kCalibrationParams;
    case Macro:
    {
        const Subtype* subtype = FindMacroSubtype(mSubtype);
        return subtype != nullptr ? subtype->params : 0;
    }
    case Polynomial:
        return length >= kMinPolynomialLength ? (length - kPolynomialHeader) / 4 : 0;
    case MultiInput:
        return mSubtype == kTwoInputComboSubtype ? kCalibrationParams : 0;
    default:
        return 0;
    }
}

// The reads must follow the order of the bytes in the data. False means that the parser ran past
// its end; fields read up to then keep their values.
bool TypeDescriptor::Load(CMemParser& parser)
{
    mType = parser.ReadUINT1();
    const int length = parser.ReadUINT1();
    switch (mType)
    {
    case Direct:
        mDataSize = 4;
        break;
    case RawAnalog:
    case RawDigital:
        mDataSize = parser.ReadUINT1();
        break;
    case FactoryCal:
    case Polynomial:
        mInputIDs.append(parser.ReadUINT2());
        break;
    case Macro:
        mInputIDs.append(parser.ReadUINT2());
        mSubtype = parser.ReadUINT1();
        break;
    case Text:
        parser.ReadAsciiString(mText);
        break;
    case UserCal:
    {
        mInputIDs.append(parser.ReadUINT2());
        const int flags = parser.ReadUINT1();
        // Bit 0 goes to the first flag: a value of 5 sets the flags 0 and 2, which Save writes as
        // "1,0,1" at the start of CalFlags.
        for (int bit = 0; bit < kCalFlagCount; ++bit)
            mCalFlags[bit] = (flags & (1 << bit)) != 0;
        break;
    }
    case MultiInput:
    {
        const int count = parser.ReadUINT1();
        for (int i = 0; i < std::min(count, kMaxInputs); ++i)
            mInputIDs.append(parser.ReadUINT2());
        mSubtype = parser.ReadUINT1();
        break;
    }
    default:
        break;
    }
    const int params = ParameterCount(length);
    // Stops at the first overrun, so a cut-off descriptor does not fill the list with further
    // numbers.
    for (int i = 0; i < params && parser.mOverrun == 0; ++i)
        mParams.append(mOwner->ReadNumber(parser));
    return parser.mOverrun == 0;
}

// A macro or multi-input type is named by its subtype, with "Unknown" for codes not listed. An
// empty name makes Save leave out the Type attribute.
QString TypeDescriptor::TypeName() const
{
    switch (mType)
    {
    case Direct:
        return QStringLiteral("Direct");
    case RawAnalog:
        return QStringLiteral("RawAnalog");
    case RawDigital:
        return QStringLiteral("RawDigital");
    case FactoryCal:
        return QStringLiteral("FactoryCal");
    case Macro:
    {
        const Subtype* subtype = FindMacroSubtype(mSubtype);
        return subtype != nullptr ? QString::fromLatin1(subtype->name) : QStringLiteral("Unknown");
    }
    case UserCal:
        return QStringLiteral("UserCal");
    case MultiInput:
        return MultiInputName(mSubtype);
    default:
        return QString();
    }
}

bool TypeDescriptor::Save(QDomElement& element) const
{
    const QString name = TypeName();
    if (!name.isEmpty())
        DomUtils::SetAttribute(element, QStringLiteral("Type"), name);
    if (mType == Direct || mType == RawAnalog || mType == RawDigital)
        DomUtils::SetAttribute(element, QStringLiteral("DataSize"), QString::number(mDataSize));
    if (mType == UserCal)
    {
        QStringList flags;
        for (bool flag : mCalFlags)
            flags << (flag ? QStringLiteral("1") : QStringLiteral("0"));
        DomUtils::SetAttribute(element, QStringLiteral("CalFlags"), flags.join(QLatin1Char(',')));
    }
    if (!mParams.isEmpty())
    {
        QStringList params;
        // Six significant digits are kept, so 0.123456789 becomes 0.123457. QString::number uses a
        // point for decimals whatever the locale, which keeps the comma free as the separator.
        for (double value : mParams)
            params << QString::number(value, 'g', 6);
        DomUtils::SetAttribute(element, QStringLiteral("Params"), params.join(QLatin1Char(',')));
    }
    if (!mInputIDs.isEmpty())
    {
        QStringList inputs;
        for (int id : mInputIDs)
            inputs << QString::number(id);
        DomUtils::SetAttribute(element, QStringLiteral("Inputs"), inputs.join(QLatin1Char(',')));
    }
    return true;
}
