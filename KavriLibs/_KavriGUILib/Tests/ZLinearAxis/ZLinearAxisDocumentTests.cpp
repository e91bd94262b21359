/*
 * Checks how a ZLinearAxis writes itself to XML and how it reads itself back, including from
 * incomplete or odd documents. The first test saves an axis, compares the bytes with a stored file
 * and restores a second axis from the same element. The others build a small document from
 * attribute text, parse it and restore from its root, then look at the range, the flags and the
 * scale state. In each case the axis is handed the parent element, not its own.
 */
#include "AxisTestSupport.h"
#include "DomUtils.h"
#include "SourcePath.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <gtest/gtest.h>

namespace
{
// A change to what SaveAttributes writes, even to attribute order or indentation, needs this file
// changed with it, because the comparison is byte for byte.
const char* const kGolden = "KavriLibs/_KavriGUILib/Tests/ZLinearAxis/linear_axis_element.xml";

QDomDocument ParentDocument()
{
    QDomDocument document;
    document.appendChild(document.createElement(QStringLiteral("Parent")));
    return document;
}

QDomDocument Parse(const QString& text)
{
    QDomDocument document;
    // A fatal assertion needs a function returning void, so bad text is reported here and the
    // document is still returned.
    EXPECT_TRUE(document.setContent(text));
    return document;
}

// A controller element whose attributes a test sets; the rest read as missing.
QString ControllerDocument(const QString& attributes, const QString& axisAttributes = QString())
{
    // The placeholders run in document order, so the second parameter fills the outer element and
    // the first fills the controller. Both go in together, so a percent sign in one is not taken
    // for a placeholder.
    return QStringLiteral(
               "<Parent><ZLinearAxis %1><ZLinearAxisScaleValueController %2/></ZLinearAxis></Parent>")
        .arg(axisAttributes, attributes);
}
} // namespace

TEST(ZLinearAxisDocumentTest, ASavedAxisMatchesTheGoldenFileAndReadsBack)
{
    QGraphicsScene scene;
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 37.0);
    // These settings are made before saving so that the read-back below has values of its own to
    // find.
    axis->SetScalingLocked(true);
    axis->SetShowMinorDivisions(false);
    axis->SetMajorGridColor(Qt::red);
    axis->SetTranslationLocked(true);

    QDomDocument document = ParentDocument();
    QDomElement parent = document.documentElement();
    // A QDomElement is a handle into its document, so what the axis adds under parent is part of
    // the document serialised next.
    axis->SaveAttributes(parent);
    const QByteArray saved = DomUtils::ToByteArray(document, 1);
    QFile golden(KavriTest::SourcePath(QString::fromLatin1(kGolden)));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QByteArray expected = golden.readAll();
    // On a mismatch the bytes are left in the temporary directory for comparison with the stored
    // file; the expectation below still fails the test.
    if (saved != expected)
    {
        QFile actual(QDir::temp().filePath(QStringLiteral("linear_axis_element.actual.xml")));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(saved);
    }
    EXPECT_EQ(saved, expected);

    // Starts with a maximum of 10, so finding 37 afterwards shows that the range came from the
    // document.
    auto restored = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0);
    restored->RestoreAttributes(parent);
    EXPECT_TRUE(restored->GetScalingLocked());
    EXPECT_TRUE(restored->GetTranslationLocked());
    EXPECT_FALSE(restored->GetShowMinorDivisions());
    EXPECT_TRUE(restored->GetShowMajorDivisions());
    EXPECT_EQ(restored->GetMajorGridColor(), QColor(Qt::red));
    EXPECT_EQ(restored->GetUnitMinimum(), 0.0);
    // The range arrives although scaling and translation are restored as locked, so the locks must
    // not block a restore.
    EXPECT_EQ(restored->GetUnitMaximum(), 37.0);
    EXPECT_EQ(restored->GetScaleValues().State().MajorDivisionSize,
              axis->GetScaleValues().State().MajorDivisionSize);
}

TEST(ZLinearAxisDocumentTest, MissingAttributesHideDivisionsAndKeepTheRest)
{
    QGraphicsScene scene;
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0);
    // Set before the restore because a missing attribute must leave this flag as it was, whereas
    // the two missing division flags read as off.
    axis->SetShowScaleValues(false);
    QDomDocument document = Parse(ControllerDocument(QStringLiteral("ZLASVCMinimumUnitValue=\"-4\" "
                                                                    "ZLASVCMaximumUnitValue=\"6\"")));
    QDomElement parent = document.documentElement();
    axis->RestoreAttributes(parent);
    EXPECT_FALSE(axis->GetShowMajorDivisions());
    EXPECT_FALSE(axis->GetShowMinorDivisions());
    EXPECT_FALSE(axis->GetShowScaleValues());
    EXPECT_FALSE(axis->GetScalingLocked());
    EXPECT_EQ(axis->GetUnitMinimum(), -4.0);
    EXPECT_EQ(axis->GetUnitMaximum(), 6.0);
    const ZLinearScaleValuesStateControls& state = axis->GetScaleValues().State();
    // The last commanded range has to follow the restored one, not stay at 0 to 10.
    EXPECT_EQ(state.LastCommandedMinimum, -4.0);
    EXPECT_EQ(state.LastCommandedMaximum, 6.0);
}

// The highest index is 2, so a stored 7 is brought down to 2 and a stored -3 up to 0. The third
// row has the range 3 to 9, which is accepted, so its 7 ends at 0 instead of 2.
TEST(ZLinearAxisDocumentTest, TheTickIndexIsLimitedToTheTableAndRestartsWithTheRange)
{
    struct Row
    {
        const char* name;
        const char* index;
        const char* maximum;
        int expected;
    };
    // Equal ends are refused, so the index read stays; an accepted range restarts it at 0.
    const Row rows[] = {{"too large, refused range", "7", "3", 2},
                        {"negative, refused range", "-3", "3", 0},
                        {"too large, applied range", "7", "9", 0}};
    for (const Row& row : rows)
    {
        // A fresh scene and axis for each row keep one row's index and range from reaching the
        // next.
        QGraphicsScene scene;
        auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0);
        QDomDocument document = Parse(ControllerDocument(
            QStringLiteral("ZLASVCCurrentlySelectedTickSettingsIndex=\"%1\" ZLASVCMinimumUnitValue=\"3\" "
                           "ZLASVCMaximumUnitValue=\"%2\" ZLASVCMajorDivisionSize=\"2\"")
                .arg(QLatin1String(row.index), QLatin1String(row.maximum))));
        QDomElement parent = document.documentElement();
        axis->RestoreAttributes(parent);
        const ZLinearScaleValuesStateControls& state = axis->GetScaleValues().State();
        EXPECT_EQ(state.CurrentlySelectedTickSettingsIndex, row.expected) << row.name;
        // Painting walks the ticks of whatever was read.
        QVector<QLineF> majors;
        QVector<QLineF> minors;
        axis->GetTickLocations(majors, minors);
        // This is a ceiling on the tick walk, not the exact number of ticks expected.
        EXPECT_LE(majors.size(), 31) << row.name;
    }
}

TEST(ZLinearAxisDocumentTest, NonFiniteNumbersInADocumentLeaveTheRangeAsItWas)
{
    QGraphicsScene scene;
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0);
    // Qt reads "nan" and "inf" as real doubles, so they arrive as numbers and not as failed
    // conversions. A comparison with NaN is false, so a plain check for minimum below maximum
    // needs care in how it is phrased.
    QDomDocument document = Parse(
        ControllerDocument(QStringLiteral("ZLASVCMinimumUnitValue=\"nan\" ZLASVCMaximumUnitValue=\"inf\" "
                                          "ZLASVCUnitRange=\"nan\"")));
    QDomElement parent = document.documentElement();
    axis->RestoreAttributes(parent);
    EXPECT_EQ(axis->GetUnitMinimum(), 0.0);
    EXPECT_EQ(axis->GetUnitMaximum(), 10.0);
    EXPECT_EQ(axis->GetUnitRange(), 10.0);
    // Shows that the scale survived as well as the ends: 500 pixels over 10 units is 50 a unit, so
    // 5 lies at 250. A NaN in the scale would fail here, as it equals nothing.
    EXPECT_DOUBLE_EQ(axis->ValueToPixel(5.0), 250.0);
}
