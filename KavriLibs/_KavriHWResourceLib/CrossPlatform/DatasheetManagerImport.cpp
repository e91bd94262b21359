/*
 * Turns a sensor's binary data sheet into the attributes of a catalogue sensor element.
 * ImportRawDS gets a reader from RawDataSheetHook, lets it load the bytes and save them into the
 * element, and RewriteDatasheetRendering then replaces names by tags, unit texts by unit tags and
 * noisy decimals by tidy ones. A failure in either reader step ends the import before the rewrite.
 * The rewrite consumes what it reads: Name and Units are removed once their tags are made, so it
 * has to run once, on a fresh rendering.
 */
#include "DatasheetManager.h"
#include "DomUtils.h"
#include "RawDataSheetHook.h"
#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace
{
const QChar kReplacementChar(0xFFFD);
const QChar kDegreeSign(0x00B0);
const QChar kMicroSign(0x00B5);

// Unit texts of binary data sheets and the catalogue unit tags they stand for, searched in order. A
// degree or micro byte that is not UTF-8 arrives as U+FFFD; `sign` names the sign a row's U+FFFD stands
// for, so a rendering that kept the sign finds the row meant for it.
struct UnitTextRow
{
    const char* text; // UTF-8
    const char* tag;  // UTF-8
    QChar sign;
};

// Row order decides. Three rows share the text U+FFFD "C", so a lost sign reads as DegC, the first
// of them, while a kept micro sign fails on that row and gives MicroC. The literals are split
// before "C" and "F" because a hex escape would take in a following hex digit.
const UnitTextRow kUnitTextTable[] = {
    {"", "Unitless", {}},
    {"A", "A", {}},
    {"Beats/Min", "BeatsPerMin", {}},
    {"bpm", "BeatsPerMin", {}},
    {"Breath/Min", "BreathPerMin", {}},
    {"C", "C", {}},
    {"Counts/Sample", "CountsPerSample", {}},
    {"\xEF\xBF\xBD", "Deg", kDegreeSign},
    {"\xEF\xBF\xBD"
     "C",
     "DegC", kDegreeSign},
    {"\xEF\xBF\xBD"
     "F",
     "DegF", kDegreeSign},
    {"Deg C", "DegC", {}},
    {"Deg F", "DegF", {}},
    {"F", "F", {}},
    {"Hz", "Hz", {}},
    {"J", "J", {}},
    {"J*s", "Js", {}},
    {"K", "K", {}},
    {"liters", "L", {}},
    {"liters/sec", "Lps", {}},
    {"\xEF\xBF\xBD"
     "C",
     "MicroC", kMicroSign},
    {"N", "N", {}},
    {"NTU", "NTU", {}},
    {"Nm", "Nm", {}},
    {"N/m^2", "Nm2", {}},
    {"N/m\xC2\xB2", "Nm\xC2\xB2", {}},
    {"% max", "Percentmax", {}},
    {"% of scale max", "Percentofscalemax", {}},
    {"V", "V", {}},
    {"Volts", "V", {}},
    {"W", "W", {}},
    {"Ws", "Ws", {}},
    {"atm", "atm", {}},
    {"cfm", "cfm", {}},
    {"cm", "cm", {}},
    {"counts", "counts", {}},
    {"dBA", "dBA", {}},
    {"dBC", "dBC", {}},
    {"days", "days", {}},
    {"deg", "deg", {}},
    {"deg/s", "degps", {}},
    {"deg/s/s", "degps2", {}},
    {"deg/s^2", "degps2", {}},
    {"drops", "drops", {}},
    {"eV", "eV", {}},
    {"eV*s", "eVs", {}},
    {"feet", "feet", {}},
    {"ft/s", "fps", {}},
    {"ft", "ft", {}},
    {"cubic feet", "ft3", {}},
    {"ft^3", "ft3", {}},
    {"gauss", "gauss", {}},
    {"g/m^3", "gpm3", {}},
    {"g", "grav", {}},
    {"hPa", "hPa", {}},
    {"hr", "hours", {}},
    {"in", "in", {}},
    {"in Hg", "inHg", {}},
    {"kPa", "kPa", {}},
    {"kWh", "kWh", {}},
    {"kg", "kg", {}},
    {"knots", "knots", {}},
    {"km/hr", "kph", {}},
    {"k/hr", "kph", {}},
    {"lb", "lbs", {}},
    {"lux", "lux", {}},
    {"m", "m", {}},
    {"mA", "mA", {}},
    {"mBar", "mBar", {}},
    {"mF", "mF", {}},
    {"mL", "mL", {}},
    {"mV", "mV", {}},
    {"mg/L", "mgpL", {}},
    {"mil", "mil", {}},
    {"mils", "mil", {}},
    {"min", "minutes", {}},
    {"mm", "mm", {}},
    {"mmHg", "mmHg", {}},
    {"mm Hg", "mmHg", {}},
    {"mph", "mph", {}},
    {"m/s", "mps", {}},
    {"ms", "ms", {}},
    {"m/s/s", "ms2", {}},
    {"m/s^2", "ms2", {}},
    {"mT", "mtesla", {}},
    {"nC", "nC", {}},
    {"nF", "nF", {}},
    {"o.d.", "od", {}},
    {"pF", "pF", {}},
    {"%", "percent", {}},
    {"pounds", "lbs", {}},
    {"ppm", "ppm", {}},
    {"ppt", "ppt", {}},
    {"psi", "psi", {}},
    {"Pulses", "pulses", {}},
    {"rad", "rad", {}},
    {"rad/s", "radps", {}},
    {"rad/s/s", "radps2", {}},
    {"rad/s^2", "radps2", {}},
    {"respirations/min", "respirationsmin", {}},
    {"s", "s", {}},
    {"T", "tesla", {}},
    {"torr", "torr", {}},
    {"\xEF\xBF\xBD"
     "C",
     "uC", kMicroSign},
    {"\xEF\xBF\xBD"
     "F",
     "uF", kMicroSign},
    {"\xEF\xBF\xBD"
     "S/cm",
     "uSpcm", kMicroSign},
    {"\xEF\xBF\xBD"
     "W/m^2",
     "uWpm2", kMicroSign},
    {"us", "us", {}},
    {"W/m^2", "wpm2", {}},
};
// Adding or removing a row needs this count changed with it.
static_assert(std::size(kUnitTextTable) == 108, "the unit-text table has 108 rows");

bool SameText(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString UnitTagForText(const QString& units)
{
    for (const UnitTextRow& row : kUnitTextTable)
    {
        const QString text = QString::fromUtf8(row.text);
        const QString tag = QString::fromUtf8(row.tag);
        if (SameText(units, text) || SameText(units, tag))
            return tag;
        // Rows with a sign get a second try with U+FFFD turned back into it, so a micro sign
        // before "S/cm" gives uSpcm.
        if (!row.sign.isNull() && SameText(units, QString(text).replace(kReplacementChar, row.sign)))
            return tag;
    }
    return QStringLiteral("?? ") + units + QStringLiteral(" ??");
}

// An integer attribute; missing or not a number reads as 0.
int ReadFlag(const QDomElement& e, const QString& name)
{
    // Text such as "1.0" or "true" does not parse as an integer and so counts as not set.
    bool ok = false;
    const int v = e.attribute(name).toInt(&ok, 10);
    return ok ? v : 0;
}
} // namespace

QStringList DatasheetManager::GetDatasheetUnitTags()
{
    QStringList tags;
    for (const UnitTextRow& row : kUnitTextTable)
    {
        const QString tag = QString::fromUtf8(row.tag);
        // Tags keep table order. The comparison minds case, so "Deg" and "deg" are both listed,
        // while BeatsPerMin, which two rows give, comes once.
        if (!tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

// Returns true only when loading and saving both succeed. Without an installed factory the reader
// is null, which counts as a parse failure. When Save fails, nothing here undoes what it may have
// written, so the caller can be left with a partly filled element.
bool DatasheetManager::ImportRawDS(const QString& fileName, const QByteArray& rawDatasheet,
                                   QDomElement& sensor)
{
    const std::unique_ptr<IRawDataSheet> reader = RawDataSheetHook::Create();
    if (!reader || !reader->Load(rawDatasheet))
    {
        qDebug("***** Failed to parse raw datasheet data ***");
        return false;
    }
    if (!reader->Save(sensor))
    {
        qDebug("***** Failed to save datasheet to DOM ***");
        return false;
    }
    RewriteDatasheetRendering(fileName, sensor);
    return true;
}

// Edits the rendering in place. Only attributes change, never the child elements, so stepping to
// the next sibling stays valid throughout the loop.
void DatasheetManager::RewriteDatasheetRendering(const QString& fileName, QDomElement& sensor)
{
    DomUtils::SetAttribute(sensor, QStringLiteral("FileName"), QFileInfo(fileName).fileName());
    // Name is read here and removed below; the other way round the tag would be built from
    // nothing.
    DomUtils::SetAttribute(sensor, QStringLiteral("Tag"),
                           BuildTagFromName(sensor.attribute(QStringLiteral("Name"))));
    DomUtils::SetAttribute(sensor, QStringLiteral("IconID"), 0);
    sensor.removeAttribute(QStringLiteral("Name"));

    static const char* const kFlags[] = {"Visible",       "VisibleSds",    "Internal",   "InternalUnit",
                                         "RoamexDisplay", "RoamexDefault", "OffsetZero", "ZeroOnRead"};
    static const char* const kNumbers[] = {"Accuracy", "Minimum", "Maximum", "TypicalMin", "TypicalMax"};

    QStringList seenNames;
    bool anyInternal = false;
    for (QDomElement m = sensor.firstChildElement(QStringLiteral("Measurement")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Measurement")))
    {
        const QString name = m.attribute(QStringLiteral("Name"));
        bool internal = ReadFlag(m, QStringLiteral("Internal")) != 0;
        // Taken before a repeated name sets `internal` below, so only a measurement rendered with
        // Internal makes the sensor ZeroOnRead.
        anyInternal = anyInternal || internal;
        // Internal measurements do not enter seenNames, so a later plain one of the same name
        // still counts as the first and gets Visible.
        if (!internal)
        {
            // A repeated name is the same quantity in another unit: kept, but not shown.
            if (!seenNames.contains(name))
            {
                DomUtils::SetAttribute(m, QStringLiteral("Visible"), 1);
                seenNames.append(name);
            }
            else
            {
                DomUtils::SetAttribute(m, QStringLiteral("InternalUnit"), 1);
                // From here on the repeat is handled like an internal one: no SymbolTag is set and
                // Display is removed.
                internal = true;
            }
        }
        DomUtils::SetAttribute(m, QStringLiteral("NameTag"), BuildTagFromName(name));
        if (!internal)
            DomUtils::SetAttribute(m, QStringLiteral("SymbolTag"), QString());
        m.removeAttribute(QStringLiteral("Name"));

        // Runs after Visible and InternalUnit are set above. Flags that are 0 or unreadable are
        // dropped, so an absent flag means not set.
        for (const char* flag : kFlags)
        {
            if (ReadFlag(m, QLatin1String(flag)) == 0)
                m.removeAttribute(QLatin1String(flag));
        }
        if (internal || m.attribute(QStringLiteral("Display")) == QLatin1String("None"))
            m.removeAttribute(QStringLiteral("Display"));
        // A missing number reads as 0 and is written back, so the element ends up with all five.
        // Sixteen digits print 0.1 as "0.1"; seventeen would show its binary remainder.
        for (const char* number : kNumbers)
        {
            const double v = AdjustFixedRoundingError(m.attribute(QLatin1String(number)));
            DomUtils::SetAttribute(m, QLatin1String(number), QString::number(v, 'g', 16));
        }

        // Empty items are dropped and the others tidied: "1.50001,,2" becomes "1.5,2". A list
        // without items leaves the attribute as it was.
        QStringList params;
        for (const QString& item :
             m.attribute(QStringLiteral("Params")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            params.append(QString::number(AdjustFixedRoundingError(item), 'g', 6));
        if (!params.isEmpty())
            DomUtils::SetAttribute(m, QStringLiteral("Params"), params.join(QLatin1Char(',')));

        DomUtils::SetAttribute(m, QStringLiteral("UnitType"),
                               UnitTagForText(m.attribute(QStringLiteral("Units"))));
        m.removeAttribute(QStringLiteral("Units"));
    }
    if (anyInternal)
        DomUtils::SetAttribute(sensor, QStringLiteral("ZeroOnRead"), 1);
}

// Rounds to five decimals, then removes an error of one in the last digit. An ending of 99 moves
// one step away from zero and 01 one step towards it: 2.49999 gives 2.5 and -0.30001 gives -0.3.
// Other endings return the five-decimal value, so 1.234567 gives 1.23457. Text that is no number
// counts as 0.
double AdjustFixedRoundingError(QString text)
{
    constexpr double kStep = 0.00001;
    text = QString::asprintf("%.05f", text.toDouble());
    const bool negative = text.startsWith(QLatin1Char('-'));
    const double value = text.toDouble();
    double moved = value;
    if (text.endsWith(QLatin1String("99")))
        moved = negative ? value - kStep : value + kStep;
    else if (text.endsWith(QLatin1String("01")))
        moved = negative ? value + kStep : value - kStep;
    else
        return value;
    // Adding the step can leave a binary remainder; printing six decimals and parsing them again
    // gives the double nearest to the short decimal.
    return QString::asprintf("%f", moved).toDouble();
}

// Keeps letters and digits, spells out the listed characters and drops the rest, such as spaces
// and brackets: "Load (%)" becomes "Loadpercent". Different names can therefore give the same tag,
// as "Gas 1" and "Gas1" do.
QString BuildTagFromName(const QString& name)
{
    struct Spelled
    {
        ushort code;
        const char* text;
    };
    static const Spelled kSpelled[] = {
        {0x0394, "deltaU"}, {0x03A9, "omegaU"}, {0x03B1, "alphaL"}, {0x03B8, "thetaL"},
        {0x03BB, "lamdaL"}, {0x03C3, "sigmaL"}, {0x03C9, "omegaL"}, {'%', "percent"},
    };
    QString tag;
    for (const QChar c : name)
    {
        const ushort u = c.unicode();
        const auto spelled = std::find_if(std::begin(kSpelled), std::end(kSpelled),
                                          [u](const Spelled& s) { return s.code == u; });
        // Looked up before the letter test, which would let the Greek letters through unchanged
        // and drop the percent sign.
        if (spelled != std::end(kSpelled))
        {
            tag += QLatin1String(spelled->text);
            continue;
        }
        const bool asciiAlnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        // The loop goes by UTF-16 unit, so a character above U+FFFF, held as two surrogates, is
        // dropped.
        if (asciiAlnum || (u >= 0x80 && c.isLetterOrNumber()))
            tag += c;
    }
    return tag;
}
