/*
 * Fills four lookup tables that translate the system's measurement types and units into the
 * numbers of a Glint file, and answers queries from them. A unit goes through MapUnit first; the
 * result is the key for GetConversionPair and GetUnitFamilyVector. The two numberings overlap and
 * must not be mixed: system unit 1025 maps to 769 with the pair (1000, 0), while 1025 taken as a
 * sibling unit has (1.8, 32). The build methods must run before the lookups, which otherwise
 * search empty tables; running them again leaves the same content.
 */
#include "GlintExperimentFile.h"

// The sibling's own numbers: its units (family × 256 + unit, like the system's unit types), their
// scales against each family's base unit, and its standard measurement numbers.

namespace
{
constexpr int kUnitFamilyShift = 8;
constexpr int kUnitFamilyMask = 0xFF;
constexpr int kNoUnit = 0;
constexpr int kInvalidUnit = -1;
constexpr int kMappedMeasurementTypes = 12;

// Drops the unit number and keeps the family: 1026 gives 4, as do 1024 and 1025. A negative number
// gets a family too, since the shift keeps the sign and the mask cuts it: -1 gives 255, the family
// of 65280.
int UnitFamily(int unit)
{
    return (unit >> kUnitFamilyShift) & kUnitFamilyMask;
}
} // namespace

void GlintExperimentFile::BuildSummitorToGlintMeasurementIDList()
{
    // Types 0 to 11 move down by one, so 0 becomes -1 and 11 becomes 10. From 12 up there is no
    // entry, and MapMeasurementType returns the number unchanged.
    for (int type = 0; type < kMappedMeasurementTypes; ++type)
        mMeasurementIdMap.insert(type, type - 1);
}

void GlintExperimentFile::BuildSummitorUnitToGlintUnitList()
{
    // System unit on the left, sibling unit on the right. The right side cannot be computed from
    // the left: 257 becomes 260 within the same family, while 1024 becomes 768 in another. A
    // system unit absent on the left, such as 1283, counts as not exported, even though 1283
    // occurs on the right as the target of 1284.
    static const int pairs[][2] = {
        {0, 0},       {256, 256},   {257, 260},   {258, 261},   {259, 257},     {260, 258},     {261, 259},
        {512, 1024},  {513, 1025},  {514, 1026},  {768, 2048},  {769, 2049},    {770, 2050},    {771, 2051},
        {772, 2052},  {773, 2053},  {774, 2054},  {775, 2055},  {776, 2056},    {1024, 768},    {1025, 769},
        {1280, 1280}, {1281, 1281}, {1282, 1282}, {1284, 1283}, {1536, 1536},   {1537, 1537},   {1792, 1792},
        {1793, 1793}, {1794, 1794}, {2048, 2305}, {2049, 2304}, {2304, 2560},   {2305, 2561},   {2306, 2562},
        {2307, 2563}, {2308, 2564}, {2560, 2816}, {2561, 2817}, {2816, 3072},   {2817, 3073},   {3072, 3328},
        {3073, 3329}, {3328, 4096}, {3329, 4097}, {3584, 5376}, {3585, 5377},   {3840, 6912},   {3841, 6913},
        {3842, 6914}, {4096, 7168}, {4097, 7169}, {4352, 7936}, {4353, 7937},   {4354, 7938},   {4355, 7939},
        {4608, 8192}, {4609, 8193}, {4610, 8194}, {4864, 8448}, {4865, 8449},   {4866, 8450},   {4867, 8451},
        {4868, 8452}, {5120, 3584}, {5121, 3585}, {5376, 4352}, {5632, 4608},   {5888, 9216},   {6144, 5632},
        {6656, 8704}, {6912, 4864}, {7168, 8960}, {7680, 6144}, {7936, 512},    {8192, 5120},   {8448, 3840},
        {8704, 7424}, {9472, 7680}, {9473, 7681}, {9728, 5121}, {10496, 10496}, {10497, 10497}, {11008, 5889},
    };
    for (const auto& pair : pairs)
        mUnitMap.insert(pair[0], pair[1]);
}

void GlintExperimentFile::BuildUnitConversionScaleOffsetPairMap()
{
    // Units with scale 1 and offset 0. Besides base units such as 256 the list holds others, such
    // as 8449 and 8452: they need an entry because a unit without one reads as (0, 0).
    static const int identities[] = {-3,   -1,   0,    256,  512,  768,  1024, 1280, 1536, 1792, 2048,
                                     2304, 2560, 2816, 3072, 3328, 3584, 3840, 4096, 4352, 4608, 4864,
                                     5120, 5376, 5632, 5888, 6144, 6656, 6912, 7168, 7424, 7680, 7936,
                                     8192, 8448, 8449, 8452, 8704, 8960, 9216, 9472};
    for (int unit : identities)
        mUnitConversionMap.insert(unit, qMakePair(1.0, 0.0));

    struct Pair
    {
        int unit;
        double scale;
        double offset;
    };
    // The quotients are written with doubles because 1 / 60 in integers would be 0, the scale that
    // GetConversionPair returns for an unknown unit.
    static const Pair pairs[] = {
        {257, 1.0 / 60.0, 0},
        {258, 1.0 / 3600.0, 0},
        {260, 1000, 0},
        {261, 1000000, 0},
        {769, 1000, 0},
        {1025, 1.8, 32},
        {1026, 1, 273.15},
        {1281, 100, 0},
        {1282, 1000, 0},
        {1283, 3.280839895, 0},
        {1537, 0.2248089431, 0},
        {1793, 0.1, 0},
        {1794, 0.0001, 0},
        {2049, 6894.75729317, 0},
        {2050, 6.89475729317, 0},
        {2051, 0.0680459639099, 0},
        {2052, 51.7149203222, 0},
        {2053, 68.9475729317, 0},
        {2054, 2.036021, 0},
        {2055, 51.7149203222, 0},
        {2056, 68.9475729317, 0},
        {2305, 9.80665, 0},
        {2561, 3.28083989501, 0},
        {2562, 3.6, 0},
        {2563, 2.236936292, 0},
        {2564, 1.943844492, 0},
        {2817, 57.2957795, 0},
        {3073, 57.2957795, 0},
        {3329, 57.2957795, 0},
        {4097, 1000, 0},
        {5121, 0.001496, 0},
        {5377, 1000, 0},
        {6913, 1000, 0},
        {6914, 0.035314667, 0},
        {7169, 2.118879973, 0},
        {7681, 1000, 0},
        {7937, 0.001, 0},
        {7938, 1e-06, 0},
        {7939, 1000, 0},
        {8193, 1000, 0},
        {8194, 1000000, 0},
        {8450, 6.241506479963234e+18, 0},
        {8451, 1.0 / 3600000.0, 0},
    };
    // Insert replaces an existing key, so a unit listed both here and among the identities would
    // end up with the pair from this table.
    for (const Pair& pair : pairs)
        mUnitConversionMap.insert(pair.unit, qMakePair(pair.scale, pair.offset));
}

void GlintExperimentFile::BuildStandardUnitVector()
{
    // Ascending within each family, so a family's first unit is its base; family 0 is the exception
    // and never exported.
    mStandardUnits = {256,  257,  258,  259,  260,  261,   512,  768,   769,  1024, 1025, 1026, 1280,
                      1281, 1282, 1283, 1536, 1537, 10496, 1792, 1793,  1794, 2048, 2049, 2050, 2051,
                      2052, 2053, 2054, 2055, 2056, 2304,  2305, 2560,  2561, 2562, 2563, 2564, 2816,
                      2817, 3072, 3073, 3328, 3329, 3584,  3840, 4096,  4097, 4352, 4608, 4864, 5120,
                      5121, 5376, 5377, 5632, 5888, 5889,  6144, 6400,  6656, 6912, 6913, 6914, 7168,
                      7169, 7424, 7680, 7681, 7936, 7937,  7938, 7939,  8192, 8193, 8194, 8448, 8449,
                      8450, 8451, 8452, 8704, 8960, 9216,  9472, 65280, 255,  0};
}

bool GlintExperimentFile::MapUnit(int unitType, int& glintUnit) const
{
    // Searched by iterator because 0 is a valid target: system unit 0 maps to 0 and returns true.
    // On a miss glintUnit keeps the caller's value, so the return value has to be checked first.
    const auto found = mUnitMap.constFind(unitType);
    if (found == mUnitMap.constEnd())
        return false;
    glintUnit = found.value();
    return true;
}

QPair<double, double> GlintExperimentFile::GetConversionPair(int glintUnit) const
{
    // No stored pair has scale 0, so a zero scale reliably marks a unit without a pair. Test for
    // it before dividing by the scale.
    return mUnitConversionMap.value(glintUnit, qMakePair(0.0, 0.0));
}

int GlintExperimentFile::MapMeasurementType(int genericType) const
{
    // Negative types pass through as well, so -1 can come from type 0 or from -1 itself.
    return mMeasurementIdMap.value(genericType, genericType);
}

QVector<int> GlintExperimentFile::GetUnitFamilyVector(int glintUnit) const
{
    QVector<int> family;
    // Both values need this test, as the family filter below would find matches for them: 0 shares
    // family 0 with the entries 255 and 0, and -1 falls into family 255 with 65280.
    if (glintUnit == kNoUnit || glintUnit == kInvalidUnit)
        return family;
    // Keeps the order of the list and includes the given unit itself if listed: 1025 yields 1024,
    // 1025 and 1026, base unit first. A family that is not in the list yields an empty vector.
    for (int unit : mStandardUnits)
        if (UnitFamily(unit) == UnitFamily(glintUnit))
            family.append(unit);
    return family;
}
