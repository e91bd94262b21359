/*
 * Checks the magnetic model's file reader and its field calculation. The committed coefficient
 * file is read and its field compared with figures summed independently, while a small built-in
 * model serves the parser tests. Those break one thing at a time and expect a status, a line
 * number and an empty model. A model has to be read or parsed successfully before FieldAt can
 * answer; otherwise it returns false.
 */
#include "SourcePath.h"
#include "WorldMagneticModel.h"

#include <QDate>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
// Position in kilometres and degrees, field components in nanotesla, angles in degrees. The angles
// follow from the components: the first row's declination is atan2(145.89, 6521.60), about 1.2815.
// A negative north component, as at latitude 89, carries the angle past 90.
struct WmmFigure
{
    double year, heightKm, latitude, longitude, north, east, down, declination, inclination;
};

// Printed by gen_wmm_figures.py from the committed coefficient file.
const WmmFigure kWmmFigures[] = {
    {2025.0, 0, 80, 0, 6521.60, 145.89, 54791.50, 1.2815, 83.2106},
    {2025.0, 0, 0, 120, 39677.76, -109.61, -10580.17, -0.1583, -14.9306},
    {2025.0, 0, -80, -120, 6117.55, 15751.91, -52022.52, 68.7754, -72.0050},
    {2025.0, 100, 80, 0, 6216.02, 92.44, 52598.83, 0.8520, 83.2594},
    {2025.0, 100, 0, 120, 37688.58, -96.23, -10152.07, -0.1463, -15.0757},
    {2025.0, 100, -80, -120, 5907.59, 14780.26, -49540.71, 68.2137, -72.1881},
    {2027.5, 0, 80, 0, 6500.83, 294.53, 54869.35, 2.5941, 83.2363},
    {2027.5, 0, 0, 120, 39701.62, -167.37, -10381.78, -0.2415, -14.6543},
    {2027.5, 0, -80, -120, 6200.73, 15730.29, -51783.65, 68.4861, -71.9172},
    {2027.5, 100, 80, 0, 6196.74, 233.78, 52670.47, 2.1605, 83.2852},
    {2027.5, 100, 0, 120, 37711.54, -148.70, -9969.78, -0.2259, -14.8084},
    {2027.5, 100, -80, -120, 5983.98, 14760.14, -49317.66, 67.9316, -72.1023},
    {2025.0, 28, 89, -121, -255.39, -1482.46, 56194.28, -99.7746, 88.4666},
    {2025.0, 48, 80, -96, 1875.98, -1079.27, 55623.04, -29.9122, 87.7718},
    {2027.5, 28, -45, 170, 17643.87, 8420.51, -54198.11, 25.5127, -70.1647},
    // Longitude past 180 wraps.
    {2027.5, 48, 33, 250, 22883.81, 3515.17, 39080.65, 8.7329, 59.3566},
};

// Points at the coefficient file in the source tree, so the tests do not depend on the working
// directory.
QString WmmFile()
{
    return KavriTest::SourcePath(QStringLiteral("Resources/WorldMagneticModel/WMM.COF"));
}

// Header, degree 1 and 2, end marker: a whole model of degree 2.
const char kSmallCof[] = "    2025.0            TEST-1     01/01/2025\n"
                         "  1  0  -29000.0       0.0       10.0        0.0\n"
                         "  1  1   -1500.0    4500.0        9.0      -20.0\n"
                         "  2  0   -2500.0       0.0      -11.0        0.0\n"
                         "  2  1    2900.0   -3100.0       -5.0      -27.0\n"
                         "  2  2    1600.0    -800.0       -8.0      -12.0\n"
                         "999999999999999999999999999999999999999999999999\n";
} // namespace

TEST(WorldMagneticModelTest, CommittedFileIsTheDegree12ModelAtEpoch2025)
{
    WorldMagneticModel model;
    const WorldMagneticModel::ReadResult result = model.Read(WmmFile());
    // Stops here on failure, printing the offending line number, since the checks below need a
    // model.
    ASSERT_EQ(result.status, WorldMagneticModel::ReadStatus::Ok) << result.line;
    EXPECT_EQ(model.MaxDegree(), 12);
    EXPECT_DOUBLE_EQ(model.Epoch(), 2025.0);
    EXPECT_EQ(model.ModelName(), QStringLiteral("WMM-2025"));
}

TEST(WorldMagneticModelTest, FieldMatchesTheIndependentSumAtHeightsYearsAndPoles)
{
    WorldMagneticModel model;
    ASSERT_EQ(model.Read(WmmFile()).status, WorldMagneticModel::ReadStatus::Ok);
    for (const WmmFigure& f : kWmmFigures)
    {
        SCOPED_TRACE(testing::Message()
                     << f.year << " " << f.heightKm << " km " << f.latitude << " " << f.longitude);
        WorldMagneticModel::FieldElements e;
        ASSERT_TRUE(model.FieldAt(f.latitude, f.longitude, f.heightKm, f.year, e));
        // The table is rounded to 0.01 nT and 0.0001 degrees, and the tolerances leave twice that.
        EXPECT_NEAR(e.north, f.north, 0.02);
        EXPECT_NEAR(e.east, f.east, 0.02);
        EXPECT_NEAR(e.down, f.down, 0.02);
        EXPECT_NEAR(e.declination, f.declination, 0.0002);
        EXPECT_NEAR(e.inclination, f.inclination, 0.0002);
        // Horizontal and total strength are not in the table and are derived here from its rounded
        // components, hence the slightly wider tolerance.
        EXPECT_NEAR(e.horizontal, std::hypot(f.north, f.east), 0.03);
        EXPECT_NEAR(e.total, std::sqrt(f.north * f.north + f.east * f.east + f.down * f.down), 0.03);
    }
    // On the poles the east component stays finite.
    for (double latitude : {90.0, -90.0})
    {
        WorldMagneticModel::FieldElements e;
        ASSERT_TRUE(model.FieldAt(latitude, 0, 0, 2025.0, e));
        EXPECT_TRUE(std::isfinite(e.declination) && std::isfinite(e.total));
        EXPECT_GT(e.total, 50000);
    }
}

TEST(WorldMagneticModelTest, MinneapolisInSummer2025HasDeclinationMinusPoint3)
{
    WorldMagneticModel model;
    ASSERT_EQ(model.Read(WmmFile()).status, WorldMagneticModel::ReadStatus::Ok);
    WorldMagneticModel::FieldElements e;
    // Joins DecimalYear and FieldAt: 2 July 2025 becomes about 2025.4986, between the years in the
    // table. A negative declination points slightly west of true north.
    ASSERT_TRUE(model.FieldAt(45, -93, 0, WorldMagneticModel::DecimalYear(QDate(2025, 7, 2)), e));
    EXPECT_NEAR(e.declination, -0.30, 0.01);
}

TEST(WorldMagneticModelTest, DecimalYearCountsElapsedDaysOfThatYear)
{
    EXPECT_DOUBLE_EQ(WorldMagneticModel::DecimalYear(QDate(2025, 1, 1)), 2025.0);
    // January to June have 181 days, so 182 days have passed when 2 July begins.
    EXPECT_DOUBLE_EQ(WorldMagneticModel::DecimalYear(QDate(2025, 7, 2)), 2025 + 182.0 / 365);
    // 2024 is a leap year, so the divisor is 366 and its last day still stays below 2025.
    EXPECT_DOUBLE_EQ(WorldMagneticModel::DecimalYear(QDate(2024, 12, 31)), 2024 + 365.0 / 366);
}

TEST(WorldMagneticModelTest, MalformedTextIsRefusedAtItsLineAndLeavesNoModel)
{
    using Status = WorldMagneticModel::ReadStatus;
    const QByteArray good(kSmallCof);
    const QByteArray header = good.left(good.indexOf('\n') + 1);
    const QByteArray end("999999999999999999999999999999999999999999999999\n");
    struct Case
    {
        const char* what;
        QByteArray text;
        Status status;
        // Line counting starts at 1. Zero means that no single line is to blame, as with empty
        // text, missing terms or a missing end marker.
        int line;
    };
    const Case cases[] = {
        {"empty", QByteArray(), Status::BadHeader, 0},
        {"header without date", "2025.0 WMM-2025\n" + end, Status::BadHeader, 1},
        {"epoch not a number", "abc WMM-2025 01/01/2025\n" + end, Status::BadHeader, 1},
        {"epoch out of range", "1e300 WMM-2025 01/01/2025\n" + end, Status::BadHeader, 1},
        {"five fields", header + "1 0 -29000 0 10\n" + end, Status::BadLine, 2},
        {"not a number", header + "1 0 -29000 x 10 0\n" + end, Status::BadLine, 2},
        {"infinite", header + "1 0 inf 0 10 0\n" + end, Status::BadLine, 2},
        {"huge", header + "1 0 1e9 0 10 0\n" + end, Status::BadLine, 2},
        {"fractional degree", header + "1.5 0 -29000 0 10 0\n" + end, Status::BadLine, 2},
        {"degree 0", header + "0 0 1 0 0 0\n" + end, Status::BadDegree, 2},
        {"degree 13", header + "13 0 1 0 0 0\n" + end, Status::BadDegree, 2},
        {"order above degree", header + "1 2 1 0 0 0\n" + end, Status::BadDegree, 2},
        {"negative order", header + "1 -1 1 0 0 0\n" + end, Status::BadDegree, 2},
        {"twice", header + "1 0 1 0 0 0\n1 1 1 0 0 0\n1 0 1 0 0 0\n" + end, Status::DuplicateDegree, 4},
        {"a term missing", header + "1 0 1 0 0 0\n1 1 1 0 0 0\n2 0 1 0 0 0\n" + end, Status::MissingTerms, 0},
        {"cut short", good.left(good.indexOf("9999")), Status::NoEndMarker, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WorldMagneticModel model;
        // A good model is loaded first, so the checks below prove that a refused text also
        // discards what was there before.
        ASSERT_EQ(model.Parse(good).status, Status::Ok);
        const WorldMagneticModel::ReadResult result = model.Parse(c.text);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(model.MaxDegree(), 0);
        WorldMagneticModel::FieldElements e;
        EXPECT_FALSE(model.FieldAt(45, -93, 0, 2025.0, e));
    }
}

TEST(WorldMagneticModelTest, CarriageReturnsBlankLinesAndTextAfterTheEndAreAccepted)
{
    QByteArray text(kSmallCof);
    // Line ends are converted first. The inserted "\r\n" then lands at the start of the first
    // degree 2 row and forms a blank line of its own.
    text.replace("\n", "\r\n");
    text.insert(text.indexOf("  2  0"), "\r\n");
    text += "trailing notes\n";
    WorldMagneticModel model;
    ASSERT_EQ(model.Parse(text).status, WorldMagneticModel::ReadStatus::Ok);
    EXPECT_EQ(model.MaxDegree(), 2);
    EXPECT_EQ(model.ReleaseDate(), QStringLiteral("01/01/2025"));
    // A header and end marker alone make a model of degree 0, which cannot be summed.
    ASSERT_EQ(model.Parse("2025.0 EMPTY 01/01/2025\n9999\n").status, WorldMagneticModel::ReadStatus::Ok);
    EXPECT_EQ(model.MaxDegree(), 0);
}

TEST(WorldMagneticModelTest, UnusablePositionsAndMissingFilesAnswerFalse)
{
    WorldMagneticModel model;
    // The same object parses successfully right afterwards, so a failed read does not spoil it for
    // later use.
    EXPECT_EQ(model.Read(QStringLiteral("/nonexistent/WMM.COF")).status,
              WorldMagneticModel::ReadStatus::Unreadable);
    ASSERT_EQ(model.Parse(kSmallCof).status, WorldMagneticModel::ReadStatus::Ok);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    WorldMagneticModel::FieldElements e;
    // Each call spoils one argument and keeps the others valid. A height of -7000 km lies deeper
    // than the Earth's centre, about 6371 km down.
    EXPECT_FALSE(model.FieldAt(90.5, 0, 0, 2025.0, e));
    EXPECT_FALSE(model.FieldAt(nan, 0, 0, 2025.0, e));
    EXPECT_FALSE(model.FieldAt(0, nan, 0, 2025.0, e));
    EXPECT_FALSE(model.FieldAt(0, 0, nan, 2025.0, e));
    EXPECT_FALSE(model.FieldAt(0, 0, -7000, 2025.0, e));
    EXPECT_FALSE(model.FieldAt(0, 0, 0, nan, e));
    // With every argument valid the same model answers, so the refusals above came from the
    // inputs.
    EXPECT_TRUE(model.FieldAt(0, 0, 0, 2025.0, e));
}
