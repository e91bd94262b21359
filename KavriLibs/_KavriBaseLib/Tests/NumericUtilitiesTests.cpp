/*
 * Pins down the edge behaviour of small numeric and value types: tolerant double comparison,
 * point-to-segment geometry, ARGB colours and experiment identifiers. The groups are independent
 * of one another, except that the identifier manager hands out the ExperimentUID values whose
 * parsing, text form, ordering, hashing and streaming are checked before it. Identifier ordering
 * is compared directly with QUuid, because code that mixes both key types relies on the two
 * agreeing.
 */
#include "ExperimentUID.h"
#include "QLineHelper.h"
#include "ZColor.h"
#include "ZDoubleHelper.h"
#include "ZExperimentUIDManager.h"
#include "ZKVXLine.h"
#include <gtest/gtest.h>
#include <QDataStream>
#include <QMap>
#include <cfloat>
#include <vector>
#include <cmath>
#include <limits>
#include <set>

TEST(ZDoubleHelper, CompareWithTolerance)
{
    EXPECT_EQ(ZDoubleHelper::Compare(1.0, 1.0 + 1e-10, 1e-9), 0);
    EXPECT_EQ(ZDoubleHelper::Compare(1.0, 2.0, 1e-9), -1);
    EXPECT_EQ(ZDoubleHelper::Compare(2.0, 1.0, 1e-9), 1);
    EXPECT_EQ(ZDoubleHelper::Compare(1.0, 1.0 + 1e-9, 1e-9), -1); // the tolerance itself is not equal
    // NaN gives 1 on either side, so swapping the arguments does not flip the sign. A sort that
    // uses Compare on data with NaN would have no consistent order.
    EXPECT_EQ(ZDoubleHelper::Compare(std::nan(""), 1.0, 1e-9), 1);
    EXPECT_EQ(ZDoubleHelper::Compare(1.0, std::nan(""), 1e-9), 1);
}

TEST(ZDoubleHelper, Classification)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_TRUE(ZDoubleHelper::IsNan(nan));
    EXPECT_FALSE(ZDoubleHelper::IsNan(inf));

    EXPECT_TRUE(ZDoubleHelper::IsInfinite(inf));
    EXPECT_TRUE(ZDoubleHelper::IsInfinite(-inf));
    // NaN counts as infinite here, so this check really means "not finite"; callers that must tell
    // the two apart have to ask IsNan first.
    EXPECT_TRUE(ZDoubleHelper::IsInfinite(nan));
    EXPECT_FALSE(ZDoubleHelper::IsInfinite(DBL_MAX));

    // Both extremes of the double range count as invalid, although they are finite. The limit is
    // exact: the next value towards zero is accepted.
    EXPECT_FALSE(ZDoubleHelper::IsValid(DBL_MAX));
    EXPECT_FALSE(ZDoubleHelper::IsValid(-DBL_MAX));
    EXPECT_TRUE(ZDoubleHelper::IsValid(std::nextafter(DBL_MAX, 0.0)));
    EXPECT_FALSE(ZDoubleHelper::IsValid(nan));
    EXPECT_FALSE(ZDoubleHelper::IsValid(-inf));
    EXPECT_TRUE(ZDoubleHelper::IsValid(0.0));

    // The distance to the nearest integer decides, on either side: 2.9999999 is 1e-7 below 3,
    // inside the tolerance of 1e-6.
    EXPECT_TRUE(ZDoubleHelper::IsInteger(2.9999999, 1e-6));
    EXPECT_TRUE(ZDoubleHelper::IsInteger(-4.0000001, 1e-6));
    EXPECT_FALSE(ZDoubleHelper::IsInteger(2.5, 1e-6));
    EXPECT_FALSE(ZDoubleHelper::IsInteger(nan, 1e-6));
}

TEST(ZDoubleHelper, NumberOfSignificantDigits)
{
    // What is counted is decimals after the point, not significant digits: 123.456 gives 3 and
    // 0.000125 gives 6. The count stops at 15, as 1/3 shows, so the 4e-16 excess in
    // 3.0000000000000004 is ignored, and infinity gives 0.
    const struct
    {
        double x;
        int digits;
    } cases[] = {
        {1.25, 2},       {0.1, 1},
        {3.0, 0},        {3.0000000000000004, 0},
        {-1.25, 2},      {0.0, 0},
        {123.456, 3},    {0.000125, 6},
        {1e20, 0},       {999999999999999.0, 0},
        {1.0 / 3.0, 15}, {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZDoubleHelper::GetNumberOfSignificantDigits(c.x), c.digits) << c.x;
}

TEST(QLineHelper, ClosestPointOnSegment)
{
    const QLineF line(QPointF(0, 0), QPointF(10, 0));
    QPointF closest;

    // The return value tells whether the perpendicular foot falls on the segment, while the output
    // is clamped to the nearer end. For (15, 3) the foot is at 1.5 times the length, so the result
    // is false with (10, 0).
    EXPECT_FALSE(QLineHelper::ClosestPointOnLineSegment(QPointF(15, 3), line, closest));
    EXPECT_EQ(closest, QPointF(10, 0));

    EXPECT_TRUE(QLineHelper::ClosestPointOnLineSegment(QPointF(5, 4), line, closest));
    EXPECT_EQ(closest, QPointF(5, 0));

    EXPECT_FALSE(QLineHelper::ClosestPointOnLineSegment(QPointF(-2, 1), line, closest));
    EXPECT_EQ(closest, QPointF(0, 0));

    EXPECT_FALSE(
        QLineHelper::ClosestPointOnLineSegment(QPointF(10, 5), line, closest)); // P2 counts as outside
    EXPECT_EQ(closest, QPointF(10, 0));

    // A segment of zero length has no direction to project on; it reports true and yields its
    // single point.
    const QLineF point(QPointF(3, 4), QPointF(3, 4));
    EXPECT_TRUE(QLineHelper::ClosestPointOnLineSegment(QPointF(100, -7), point, closest));
    EXPECT_EQ(closest, QPointF(3, 4));

    // The parameter is the projection divided by the squared length: (1 * 2 + 2 * 4) / (4 + 16) =
    // 0.5.
    EXPECT_DOUBLE_EQ(ZKVXLine(QPointF(1, 1), QPointF(3, 5)).Compute_t(QPointF(2, 3)), 0.5);
    // No root is taken: 3 * 3 + 4 * 4 = 25, not 5.
    EXPECT_DOUBLE_EQ(QLineHelper::SumOfSquaresDistanceBetweenPoints(QPointF(1, 2), QPointF(4, -2)), 25.0);
}

TEST(ZColor, DefaultIsOpaqueWhiteAndChannelsSplit)
{
    EXPECT_EQ(ZColor().GetARGB(), 0xFFFFFFFFu);
    // The packed value is laid out as alpha, red, green, blue from the top byte down, and the
    // four-argument constructor takes the channels in that order.
    const ZColor c(0x80112233u);
    EXPECT_EQ(c.Alpha(), 0x80u);
    EXPECT_EQ(c.Red(), 0x11u);
    EXPECT_EQ(c.Green(), 0x22u);
    EXPECT_EQ(c.Blue(), 0x33u);
    EXPECT_EQ(ZColor(0x80, 0x11, 0x22, 0x33), c);
    EXPECT_NE(ZColor(), c);
}

TEST(ExperimentUID, TextFormIsBracedLowerCase)
{
    const ExperimentUID id(0x220b6554, 0xb900, 0x48d4, 0xaf, 0x7c, 0xc2, 0x6c, 0x71, 0x5b, 0x1d, 0x8a);
    EXPECT_EQ(id.ToString(), QStringLiteral("{220b6554-b900-48d4-af7c-c26c715b1d8a}"));
    EXPECT_EQ(ExperimentUID::Null.ToString(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_TRUE(ExperimentUID::Null.isNull());
    EXPECT_TRUE(ExperimentUID().isNull());
}

TEST(ExperimentUID, Parsing)
{
    const ExperimentUID expected(0x220b6554, 0xb900, 0x48d4, 0xaf, 0x7c, 0xc2, 0x6c, 0x71, 0x5b, 0x1d, 0x8a);
    // Braces are optional, an opening one need not be closed, hex digits may be upper case, and
    // text after the last digit is ignored.
    const char* valid[] = {
        "{220b6554-b900-48d4-af7c-c26c715b1d8a}", "220b6554-b900-48d4-af7c-c26c715b1d8a",
        "{220B6554-B900-48D4-AF7C-C26C715B1D8A}", "220b6554-b900-48d4-af7c-c26c715b1d8a and more",
        "{220b6554-b900-48d4-af7c-c26c715b1d8a",
    };
    for (const char* text : valid)
    {
        EXPECT_EQ(ExperimentUID::FromString(QString::fromLatin1(text)), expected) << text;
        EXPECT_EQ(ExperimentUID(text), expected) << text;
    }

    // Nothing may precede the identifier except one brace, not even a space. Hyphens must stand in
    // their places, and one missing or non-hex digit is enough to fail.
    const char* invalid[] = {
        "",
        "{}",
        " {220b6554-b900-48d4-af7c-c26c715b1d8a}",
        "220b6554-b900-48d4-af7c-c26c715b1d8",
        "220b6554b900-48d4-af7c-c26c715b1d8a0",
        "220b6554-b900-48d4-af7c-c26c715b1dxa",
        "{{220b6554-b900-48d4-af7c-c26c715b1d8a}",
    };
    for (const char* text : invalid)
    {
        // Starts as a non-null value to show that a failed parse overwrites the output with the
        // null identifier; a caller's earlier value is lost.
        ExperimentUID parsed = expected;
        EXPECT_FALSE(ExperimentUID::TryParse(QString::fromLatin1(text), parsed)) << text;
        EXPECT_TRUE(parsed.isNull()) << text;
    }

    EXPECT_EQ(ExperimentUID(expected.ToString()), expected);
}

TEST(ExperimentUID, OrderingHashAndStreamAreQUuids)
{
    const ExperimentUID a("{00000001-0000-0000-0000-000000000000}");
    const ExperimentUID b("{00000002-0000-0000-0000-000000000000}");
    EXPECT_LT(a, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, ExperimentUID(QUuid(a)));

    QMap<ExperimentUID, int> map;
    // The larger key goes in first, so a correct firstKey comes from the ordering and not from
    // insertion.
    map[b] = 2;
    map[a] = 1;
    EXPECT_EQ(map.firstKey(), a);
    // Equal identifiers built in different ways must hash alike, or lookups in unordered
    // containers would miss them.
    EXPECT_EQ(std::hash<ExperimentUID>()(a), std::hash<ExperimentUID>()(ExperimentUID(a.ToString())));

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << b;
    }
    ExperimentUID read;
    QDataStream in(bytes);
    in >> read;
    EXPECT_EQ(read, b);
}

// The identifiers' own order must be QUuid's to the pair: documents list sets in it, and maps keyed by
// QUuid and by ExperimentUID meet in the repository. Every variant, the null identifier, and pairs that
// differ in one field only.
TEST(ExperimentUID, TheOrderIsQUuidsForEveryVariantAndField)
{
    std::vector<ExperimentUID> ids{ExperimentUID::Null};
    // The top bits of this byte select the UUID variant (0, 10, 110 and 111). The values are the
    // lowest and highest byte of each of the four groups.
    const uchar variantBytes[] = {0x00, 0x7f, 0x80, 0xbf, 0xc0, 0xdf, 0xe0, 0xff};
    for (uchar top : variantBytes)
        for (uint data1 : {0u, 1u, 0xffffffffu})
            for (uchar last : {uchar(0), uchar(1)})
                ids.emplace_back(data1, 0, 0, top, 0, 0, 0, 0, 0, 0, last);
    // These three set a single later field or byte apart from the variant, so a comparison that
    // skips or reorders fields is noticed.
    ids.emplace_back(0u, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    ids.emplace_back(0u, 1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0);
    ids.emplace_back(0u, 0, 0, 0x80, 0, 0, 0, 2, 0, 0, 0);
    // Random identifiers add combinations that were not thought of. They differ from run to run,
    // which is why the assertions below print both operands.
    for (int i = 0; i < 200; ++i)
        ids.emplace_back(QUuid::createUuid());
    for (const ExperimentUID& a : ids)
        for (const ExperimentUID& b : ids)
        {
            const QUuid& qa = a;
            const QUuid& qb = b;
            // With 252 identifiers there are over 63,000 pairs, including each identifier with
            // itself; ASSERT stops at the first mismatch instead of reporting thousands.
            ASSERT_EQ(a < b, qa < qb) << a.ToString().toStdString() << " " << b.ToString().toStdString();
            ASSERT_EQ(a > b, qa > qb) << a.ToString().toStdString() << " " << b.ToString().toStdString();
        }
}

TEST(ZExperimentUIDManager, HandsOutDistinctRandomVersion4Identifiers)
{
    ZExperimentUIDManager* manager = ZExperimentUIDManager::Instance();
    ASSERT_EQ(manager, ZExperimentUIDManager::Instance());
    EXPECT_TRUE(ZExperimentUIDManager::NULL_EUID.isNull());

    std::set<QString> seen;
    for (int i = 0; i < 100; ++i)
    {
        const ExperimentUID id = manager->GetNextExperimentUniqueID();
        EXPECT_NE(id, ZExperimentUIDManager::NULL_EUID);
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(id.variant(), QUuid::DCE);
        // insert reports false in second when the text is already in the set, so a repeated
        // identifier fails at once.
        EXPECT_TRUE(seen.insert(id.ToString()).second);
    }
}
