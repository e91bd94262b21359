/*
 * Turns enumeration values into fixed texts. Most of the conversions use the value as an index
 * into a name table through one bounds-checked helper, so the order of each table must follow the
 * numbering of its enumeration. Unit types are numbered with wide gaps and are looked up in a list
 * of number ranges instead. An unknown value gives an empty text from the tables, but a visible
 * marker text from the unit lookup.
 */
#include "ZDataEnums.h"

namespace
{
// N is deduced from the array, so the bound follows each table's declared size. The index is a
// signed int, which lets a negative enumeration value be caught before it reaches the table.
template <int N> QString Lookup(const QString (&table)[N], int index)
{
    return (index >= 0 && index < N) ? table[index] : QString();
}
} // namespace

namespace ZData
{
// The position is the code: InvalidIndex is 2 and reads the third entry. The enumeration ends at
// 14, so the empty sixteenth entry makes 15 give the same empty text as a code outside the table.
const QString DataError::names[DataError::NameCount] = {
    QStringLiteral("NoError"),
    QStringLiteral("UnitializedStorage"),
    QStringLiteral("InvalidIndex"),
    QStringLiteral("DataIsReadOnly"),
    QStringLiteral("StorageBufferError"),
    QStringLiteral("ValueNotFound"),
    QStringLiteral("InputIndexInvalid"),
    QStringLiteral("InputValueOutOfRange"),
    QStringLiteral("NoDataConnection"),
    QStringLiteral("FileSystemError"),
    QStringLiteral("InvalidOperation"),
    QStringLiteral("UndefinedResult"),
    QStringLiteral("InvalidValue"),
    QStringLiteral("StorageBufferOverflow"),
    QStringLiteral("TransactionIDNotFound"),
    QString(),
};
QString DataError::toString(Enum e)
{
    return Lookup(names, e);
}

const QString DataValueChangeAction::names[DataValueChangeAction::NameCount] = {
    QStringLiteral("Undefined"),
    QStringLiteral("Appended"),
    QStringLiteral("Inserted"),
    QStringLiteral("Modified"),
    QStringLiteral("Deleted"),
    QStringLiteral("Attribute_Selection"),
    QStringLiteral("Attribute_Exclusion"),
    QStringLiteral("Attribute_Preview"),
    QStringLiteral("FrameComplete"),
};
QString DataValueChangeAction::toString(Enum e)
{
    return Lookup(names, e);
}

// The enumeration stops at 10; the two empty entries fill positions 11 and 12, which NameCount
// includes.
const QString BundleDataChangeAction::names[BundleDataChangeAction::NameCount] = {
    QStringLiteral("Undefined"),
    QStringLiteral("MeasurementDataChanged"),
    QStringLiteral("UnitChanged"),
    QStringLiteral("AlignmentModeChanged"),
    QStringLiteral("InputAddedRemoved"),
    QStringLiteral("InputChangedDataConnection"),
    QStringLiteral("AdapterChanged"),
    QStringLiteral("FrameModeChanged"),
    QStringLiteral("UserRequested"),
    QStringLiteral("BundleOpened"),
    QStringLiteral("CurveFitComplete"),
    QString(),
    QString(),
};
QString BundleDataChangeAction::toString(Enum e)
{
    return Lookup(names, e);
}

const QString ZAlignmentMode::names[ZAlignmentMode::NameCount] = {
    QStringLiteral("Undefined"),
    QStringLiteral("Index"),
    QStringLiteral("Time_Interleaved"),
    QStringLiteral("Time_Interpolated"),
};
QString ZAlignmentMode::toString(Enum e)
{
    return Lookup(names, e);
}

const QString FrameMode::names[FrameMode::NameCount] = {
    QStringLiteral("Off"),
    QStringLiteral("CompleteFrame"),
    QStringLiteral("AsDataIsAvailable"),
};
QString FrameMode::toString(Enum e)
{
    return Lookup(names, e);
}

// The enumerators after POLYNOMIAL have no explicit numbers, so a kind inserted in the middle
// renumbers the later ones, and its text must go in at the same place here. LOG, for example, is 9
// and reads the tenth entry.
const QString CurveFit::funcNames[CurveFit::NameCount] = {
    QStringLiteral("POLYNOMIAL"),
    QStringLiteral("POWER"),
    QStringLiteral("INVERSE"),
    QStringLiteral("INVERSE_SQUARE"),
    QStringLiteral("INVERSE_NTH"),
    QStringLiteral("EXPONENTIAL"),
    QStringLiteral("EXPONENTIAL_BASE_10"),
    QStringLiteral("EXPONENTIAL_NATURAL"),
    QStringLiteral("INVERSE_EXPONENTIAL"),
    QStringLiteral("LOG"),
    QStringLiteral("LOG_BASE_10"),
    QStringLiteral("LOG_NATURAL"),
    QStringLiteral("SINE"),
    QStringLiteral("GAUSSIAN"),
    QStringLiteral("GAUSSIAN_NORMALIZED"),
    QStringLiteral("SINE_DAMPED"),
    QStringLiteral("USER"),
    QStringLiteral("COSINE_SQUARED"),
};
QString CurveFit::toString(Enum e)
{
    return Lookup(funcNames, e);
}

// Entries count from left to right, then down, so Computer is entry 14.
const QString InterfaceType::names[InterfaceType::NameCount] = {
    QStringLiteral("None"),          QStringLiteral("DigitalAdapter"),
    QStringLiteral("AnalogAdapter"), QStringLiteral("Tethra"),
    QStringLiteral("Voltaro"),       QStringLiteral("Roamex"),
    QStringLiteral("Helvix"),        QStringLiteral("Glintwire"),
    QStringLiteral("GlintBNX"),      QStringLiteral("Quarto"),
    QStringLiteral("Trio"),          QStringLiteral("DigitalFunctionGenerator"),
    QStringLiteral("OceanOptics"),   QStringLiteral("Velka"),
    QStringLiteral("Computer"),      QStringLiteral("DigitalInterface"),
    QStringLiteral("Glintwire Air"), QStringLiteral("Skyhop2"),
};
QString InterfaceType::toString(Enum e)
{
    return Lookup(names, e);
}

const QString InterfaceSubType::names[InterfaceSubType::NameCount] = {
    QStringLiteral("None"),
    QStringLiteral("RedGlidecart"),
    QStringLiteral("BlueGlidecart"),
};
QString InterfaceSubType::toString(Enum e)
{
    return Lookup(names, e);
}

QString UnitType::toString(Enum u)
{
    const int v = static_cast<int>(u);
    // One block of consecutive unit numbers: the number of its first unit, the texts in number
    // order, and how many there are.
    struct Range
    {
        int first;
        const char* const* texts;
        int count;
    };
    // This block starts at -1, so -1 gives "None" and 0 gives "Unitless".
    static const char* const none[] = {"None", "Unitless"};
    static const char* const time[] = {"Seconds", "Milliseconds", "Microseconds", "Minutes", "Hours", "Days"};
    static const char* const length1[] = {"m", "cm", "mm", "in", "ft"};
    // Lengths need two blocks because 1285 has no text: the first covers 1280 to 1284 and this one
    // 1286 to 1288.
    static const char* const length2[] = {"km", "um", "nm"};
    static const char* const force[] = {"N", "lbs"};
    static const char* const accel[] = {"ms2", "grav", "fts2", "cms2", "mms2", "ums2", "ins2", "nms2"};
    static const char* const speed[] = {"mps",  "fps",  "kph",  "mph",  "knots",
                                        "cmps", "inps", "mmps", "umps", "nmps"};
    static const char* const angle[] = {"Rad", "Deg"};
    static const char* const angSpeed[] = {"Radps", "Degps"};
    static const char* const angAccel[] = {"Radps2", "Degps2"};
    static const char* const freq[] = {"Hertz", "KiloHertz", "MegaHertz", "GigaHertz"};
    // The counts are written by hand, as a pointer does not carry the length of its array. A count
    // larger than its array would read past the end, so change both together. The blocks do not
    // overlap, which makes their order irrelevant to the result.
    static const Range ranges[] = {
        {-1, none, 2},       {256, time, 6},      {1280, length1, 5}, {1286, length2, 3},
        {1536, force, 2},    {2048, accel, 8},    {2304, speed, 10},  {2560, angle, 2},
        {2816, angSpeed, 2}, {3072, angAccel, 2}, {7936, freq, 4},
    };
    for (const Range& r : ranges)
    {
        // The offset into the block picks the text: 2050 falls in the block starting at 2048 and
        // reads entry 2, "fts2".
        if (v >= r.first && v < r.first + r.count)
            return QString::fromLatin1(r.texts[v - r.first]);
    }
    return QStringLiteral("***Bad value***");
}
} // namespace ZData
