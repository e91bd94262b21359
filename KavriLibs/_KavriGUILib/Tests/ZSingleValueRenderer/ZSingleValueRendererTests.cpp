/*
 * Tests the marker that draws one value across a plot: its label text, arrow outline, placement,
 * painting and band width. Each test builds a TracePlot, whose axes show 0 to 10 over a data area
 * of 400 by 300 pixels, and hangs a marker on one of its axes through MakeMarker. Text is checked
 * against fixed strings, so the fixture first sets up English locale settings and a plain minus
 * sign. Drawing is checked by reading single pixels of the rendered scene, with positions worked
 * out from the plot's size.
 */
#include "ZArrowHead.h"
#include "ZDataArea.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZSingleValueRenderer.h"
#include "ZTwoDimensionDataRender/TracePlot.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

using TraceTest::TracePlot;
using Role = ZSingleValueRenderer::ZDataValueRole;

namespace
{
// Keep the result in a variable declared after the plot: locals die in reverse order, so the
// marker goes before the area and axis it was given. A null axis is allowed and gives a marker
// without placement.
std::unique_ptr<ZSingleValueRenderer> MakeMarker(TracePlot& plot, ZLinearAxis* axis, const QString& label,
                                                 double value, Role role,
                                                 ZTwoDimensionDataRender* owner = nullptr)
{
    return std::make_unique<ZSingleValueRenderer>(plot.plotArea.GetDataArea(), owner, axis, &plot.plotArea,
                                                  label, ZDataValue(value), ZData::UnitType::None, role,
                                                  QColor(255, 0, 0), 1.0, QFont());
}

// Restores the application's layout direction when a test changed it.
struct LayoutDirectionGuard
{
    // Sets left to right whatever was in force before, and does so too when a failed assertion
    // leaves the test early.
    ~LayoutDirectionGuard() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

class ZSingleValueRendererTest : public ::testing::Test
{
protected:
    // The number text takes its decimal point and minus sign from the language's locale settings.
    void SetUp() override
    {
        mModule = ZModuleInstance::GetModuleName();
        mResources = ZModuleInstance::GetResourcePath();
        ZModuleInstance::SetModuleName(QStringLiteral("Kinejump"));
        ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
        // Runs after the module name and resource path are set, and before the formatter takes
        // over the locale's signs.
        ZLocaleSettings::sLocaleSettingsInstance.Initialize(QStringLiteral("enu"), false);
        ZNumberFormatter::UpdateCurrentLocaleSettings();
        // The application takes the sign from the language's string table.
        mNegativeSign = ZNumberFormatter::mNegativeSign;
        // The member saved above holds the sign that was in force after the locale refresh;
        // TearDown puts that one back. The formatter's sign is static, so the change would
        // otherwise reach later tests.
        ZNumberFormatter::mNegativeSign = QStringLiteral("-");
    }
    void TearDown() override
    {
        ZNumberFormatter::mNegativeSign = mNegativeSign;
        ZModuleInstance::SetModuleName(mModule);
        ZModuleInstance::SetResourcePath(mResources);
    }

private:
    QString mModule;
    QDir mResources;
    QString mNegativeSign;
};

// One fixed decimal makes the expected texts exact: 1.5 is written as 1.5, without further digits.
ZNumberFormatter OneDecimal()
{
    ZNumberFormatter formatter;
    formatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
    formatter.SetFixedPrecision(1);
    return formatter;
}

// Gives both sides of a comparison the same type, a plain vector of points.
QVector<QPointF> Points(const QPolygonF& polygon)
{
    return QVector<QPointF>(polygon.begin(), polygon.end());
}
} // namespace

TEST_F(ZSingleValueRendererTest, AnEmptyLabelTakesTheRolesNameAndAGivenOneStays)
{
    TracePlot plot;
    // The label is passed empty for each row, so the text can come from the role alone.
    const struct
    {
        Role role;
        const char* label;
    } rows[] = {{ZSingleValueRenderer::HardThreshold, "Hard Threshold"},
                {ZSingleValueRenderer::SoftThreshold, "Soft Threshold"},
                {ZSingleValueRenderer::UpperLimit, "Upper Limit"},
                {ZSingleValueRenderer::LowerLimit, "Lower Limit"}};
    for (const auto& row : rows)
        EXPECT_EQ(MakeMarker(plot, plot.vertical, QString(), 1.0, row.role)->GetLabelText(),
                  QLatin1String(row.label));
    EXPECT_EQ(MakeMarker(plot, plot.vertical, QStringLiteral("Mean"), 1.0, ZSingleValueRenderer::UpperLimit)
                  ->GetLabelText(),
              QStringLiteral("Mean"));
}

TEST_F(ZSingleValueRendererTest, TheAnnotationUsesTheOwnersFormatAndNamesTheUnitOnlyWhenAsked)
{
    TracePlot plot;
    auto alone =
        MakeMarker(plot, plot.vertical, QStringLiteral("Mean"), 1.5, ZSingleValueRenderer::HardThreshold);
    EXPECT_TRUE(alone->GetLabel().isEmpty()) << "no text before the first annotation";
    // Setting the formatter is enough to produce the text; no call of UpdateValueAnnotation is
    // made here.
    alone->SetNumberFormatter(OneDecimal());
    EXPECT_EQ(alone->GetLabel(), QStringLiteral("SVR Mean: 1.5"));

    alone->SetShowUnit(true);
    alone->SetUnitOfMeasure(ZData::UnitType::Enum(0x0101));
    // The unit's name is fetched from the resources and not spelled out, so the test does not
    // depend on its wording.
    EXPECT_EQ(alone->GetLabel(),
              QStringLiteral("SVR %1: %2 %3")
                  .arg(QStringLiteral("Mean"), QStringLiteral("1.5"),
                       ZHWResourceInfo::Instance()->GetLocalizedUnitName(ZData::UnitType::Enum(0x0101))));

    ZTwoDimensionDataRender& trace = plot.Build();
    // With a trace as owner the text starts with ZTDDR, where the marker on its own had SVR.
    auto owned = MakeMarker(plot, plot.vertical, QStringLiteral("Mean"), 1.5,
                            ZSingleValueRenderer::HardThreshold, &trace);
    owned->SetNumberFormatter(OneDecimal());
    EXPECT_EQ(owned->GetLabel(), QStringLiteral("ZTDDR Mean: 1.5"));

    // From here the text shows the deviation, 0.5, while the marked value is still 1.5.
    owned->SetAnnotationValueChoice(ZSingleValueRenderer::AnnotateFirstBandValue);
    owned->SetDeviation(ZDataValue(0.5));
    EXPECT_EQ(owned->GetLabel(), QStringLiteral("ZTDDR Mean: 0.5")) << "the band value, not the marked one";
}

TEST_F(ZSingleValueRendererTest, RightToLeftKeepsTheMinusSignInFrontOfTheDigits)
{
    // Declared first and so destroyed last, after the marker and the plot.
    LayoutDirectionGuard guard;
    TracePlot plot;
    auto marker =
        MakeMarker(plot, plot.vertical, QStringLiteral("Mean"), -1.5, ZSingleValueRenderer::HardThreshold);
    marker->SetNumberFormatter(OneDecimal());
    EXPECT_EQ(marker->GetLabel(), QStringLiteral("SVR Mean: -1.5"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The text is asked for again because it was built under the old direction.
    marker->UpdateValueAnnotation();
    // U+200E is the left-to-right mark. It is invisible and keeps the minus sign to the left of
    // the digits in right-to-left text; the positive value below gets none.
    EXPECT_EQ(marker->GetLabel(), QStringLiteral("SVR Mean: ") + QChar(0x200E) + QStringLiteral("-1.5"));
    marker->SetDataValue(ZDataValue(1.5));
    EXPECT_EQ(marker->GetLabel(), QStringLiteral("SVR Mean: 1.5"));
}

TEST_F(ZSingleValueRendererTest, ArrowsOfDifferentSizesKeepTheirOwnOutlines)
{
    // Outlines start at the tip, at the origin, and run round the head and shaft. Here the head is
    // 4 to each side and 7 long, the shaft 2 to each side, and the whole arrow 19 long.
    const QVector<QPointF> marker = {{0, 0}, {4, 7}, {2, 7}, {2, 19}, {-2, 19}, {-2, 7}, {-4, 7}};
    const QVector<QPointF> standard = {{0, 0}, {7, 9}, {3, 9}, {3, 25}, {-3, 25}, {-3, 9}, {-7, 9}};
    const QVector<QPointF> game = {{0, 0}, {20, 18}, {10, 18}, {10, 50}, {-10, 50}, {-10, 18}, {-20, 18}};

    ZArrowHead defaults;
    // The arguments are half the head's width, the full length, the head's length and half the
    // shaft's width, which gives the points (20, 18), (10, 18) and (10, 50) of the outline above.
    ZArrowHead large(20.0, 50.0, 18.0, 10.0);
    TracePlot plot;
    auto single = MakeMarker(plot, plot.vertical, QString(), 1.0, ZSingleValueRenderer::HardThreshold);

    // Drawing one first must not fix the outline of the others.
    QImage image(40, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    large.DrawArrowHead(painter, QPointF(20, 0), 0.0, Qt::red, Qt::red);
    painter.end();
    EXPECT_EQ(Points(single->GetArrowHead().GetOutline()), marker);
    EXPECT_EQ(Points(defaults.GetOutline()), standard);
    EXPECT_EQ(Points(large.GetOutline()), game);
    EXPECT_EQ(defaults.GetSize(), 5.0);
}

TEST_F(ZSingleValueRendererTest, WithoutAnAxisNothingIsPlacedOrPainted)
{
    TracePlot plot;
    auto marker = MakeMarker(plot, nullptr, QString(), 5.0, ZSingleValueRenderer::HardThreshold);
    EXPECT_EQ(marker->GetPlacement(), ZSingleValueRenderer::NoPlacement);
    // Gives the marker an area to paint on, so that an untouched image is due to the missing axis
    // and not to an empty size.
    marker->resize(100.0, 40.0);
    QImage image(100, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // The copy shares its pixels until the painter writes to image, which then detaches; before
    // stays white.
    QImage before = image;
    QPainter painter(&image);
    marker->paint(&painter, nullptr, nullptr);
    painter.end();
    EXPECT_EQ(image, before);
    EXPECT_EQ(marker->GetPlacement(), ZSingleValueRenderer::NoPlacement);
}

TEST_F(ZSingleValueRendererTest, AHardThresholdOnTheLeftAxisDrawsItsLineAndAnArrowIntoThePlot)
{
    TracePlot plot; // data area 400 x 300, axes 0 to 10
    auto marker =
        MakeMarker(plot, plot.vertical, QStringLiteral("T"), 5.0, ZSingleValueRenderer::HardThreshold);
    marker->UpdateValueAnnotation();
    marker->UpdateGeometry();
    EXPECT_EQ(marker->GetPlacement(), ZSingleValueRenderer::PlacementFour);
    EXPECT_GE(marker->size().height(), 19.0);
    const QImage image = plot.SceneImage();
    // Lighter than the marker's own colour of 255, 0, 0, so the search below does not take the
    // fully red pixels of an arrow for the line.
    const QRgb line = qRgb(255, 55, 55);
    int lineRow = -1;
    // The value 5.0 lies halfway up an axis of 0 to 10, at row 150 of 300. The search covers two
    // rows to either side; if no row matches, lineRow stays -1 and the assertion ends the test
    // before it is used as a coordinate.
    for (int y = 148; y <= 152 && lineRow < 0; ++y)
        if (image.pixel(300, y) == line)
            lineRow = y;
    ASSERT_GE(lineRow, 149) << "the line lies within one pixel of row 150";
    EXPECT_LE(lineRow, 151);
    // Three rows up the plot is white again, so the line is thin and a hard threshold has no band
    // around it.
    EXPECT_EQ(image.pixel(300, lineRow - 3), qRgb(255, 255, 255));

    // The arrow lies at the axis end; its head, the wide end, points right into the plot.
    EXPECT_TRUE(TraceTest::IsRed(image.pixel(8, lineRow)) || qRed(image.pixel(8, lineRow)) == 255);
    // White has a green of 255 and red lowers it, so partly covered pixels at the arrow's edge
    // count as tinted as well.
    auto tinted = [&image](int x, int y) { return qGreen(image.pixel(x, y)) < 200; };
    // Four rows off the line is as far as the head reaches and beyond the shaft's 2, so this row
    // is tinted at the head and plain at the tail.
    EXPECT_TRUE(tinted(13, lineRow - 4)) << "the head's wide end, seven pixels before the tip";
    EXPECT_FALSE(tinted(4, lineRow - 4)) << "only the shaft at the tail";
    EXPECT_FALSE(tinted(24, lineRow - 1)) << "nothing beyond the tip but the line";
}

TEST_F(ZSingleValueRendererTest, ASoftThresholdWithoutUsableBandValuesKeepsTheDefaultBand)
{
    TracePlot plot;
    auto marker = MakeMarker(plot, plot.horizontal, QString(), 5.0, ZSingleValueRenderer::SoftThreshold);
    // A value without content gives no band width, and the marker falls back to 40 pixels.
    marker->SetDeviation(ZDataValue());
    EXPECT_EQ(marker->GetBandPixels(), 40.0);
    EXPECT_GE(marker->size().width(), 40.0);
    marker->SetDeviation(ZDataValue(1.0));
    // The band reaches one deviation to either side: 2 times 1 unit times 40 pixels makes 80.
    EXPECT_NEAR(marker->GetBandPixels(), 80.0, 1e-9) << "one unit is 40 pixels on a 400-pixel axis of 10";
}

TEST_F(ZSingleValueRendererTest, InfiniteValuesStandJustInsideTheVisibleEnds)
{
    TracePlot plot;
    auto marker = MakeMarker(plot, plot.vertical, QStringLiteral("T"), 0.0, ZSingleValueRenderer::UpperLimit);
    marker->UpdateValueAnnotation();
    marker->SetDataValue(ZDataValue(std::numeric_limits<double>::infinity()));
    // Measured once with the label for infinity; the check for minus infinity uses the same
    // height.
    const double th = marker->MeasureText(marker->GetLabel()).height();
    // The top edge stands one text height below the upper end. With a height of 15.6, cut to 15
    // whole pixels, and 30 pixels per unit, that is half a unit: value 9.5, pixel 15.
    EXPECT_NEAR(marker->geometry().top(),
                plot.vertical->ValueToPixel(10.0 - plot.vertical->PixelChangeToValueChange(int(th))), 1e-6);
    marker->SetDataValue(ZDataValue(-std::numeric_limits<double>::infinity()));
    // At the lower end it is half the text height above the end: 15.6 gives 7.8, cut to 7, so
    // pixel 293 of 300.
    EXPECT_NEAR(marker->geometry().top(),
                plot.vertical->ValueToPixel(0.0 + plot.vertical->PixelChangeToValueChange(int(th * 0.5))),
                1e-6);
}
