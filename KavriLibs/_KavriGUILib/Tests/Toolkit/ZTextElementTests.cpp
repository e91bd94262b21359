/*
 * Checks how a ZTextElement sizes its font to its box, measures its text, paints it and treats a
 * minus sign before native digits. The fitting tests do not compare with fixed font sizes alone:
 * they measure the text again and require that the chosen size fits and the next one does not. The
 * digit tests change process-wide locale and module settings, which their fixture puts back
 * afterwards.
 */
#include "QFontHelper.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZTextElement.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
const QString kSample = QStringLiteral("Score 87");

// Measures the element's text at a trial size on a copy of its font, so the element itself stays
// unchanged. Text that just touches the edge of the box still counts as fitting.
bool FitsAt(const ZTextElement& element, int pixels)
{
    QFont font = element.font();
    font.setPixelSize(pixels);
    const QRectF bounds(QPointF(0, 0), element.size());
    return bounds.contains(QFontHelper::MeasureTextContentBounds(
        font, element.text(), 0, element.text().size(), Qt::AlignCenter, bounds));
}

struct FitRow
{
    const char* name;
    QSizeF box;
};

class ZTextElementFitTest : public ::testing::TestWithParam<FitRow>
{
};
} // namespace

TEST(ZTextElementTest, TestProgramsMeasureInDejaVuSans)
{
    // Sizes such as 12 or 11 in the tests below depend on the font's metrics, so another default
    // font should show up here first.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "DejaVu Sans");
    ZTextElement element(kSample);
    EXPECT_EQ(QFontInfo(element.font()).family(), "DejaVu Sans");
}

TEST(ZTextElementTest, SizeHintsAreTheTwelvePixelTextPlusTheMargins)
{
    ZTextElement element(kSample);
    EXPECT_EQ(element.font().pixelSize(), 12);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    const QSizeF text = QFontMetricsF(font).boundingRect(QRectF(), Qt::AlignCenter, kSample).size();
    // The 4 is a margin of two pixels on each side.
    EXPECT_EQ(element.effectiveSizeHint(Qt::PreferredSize), text + QSizeF(4, 4));
    // 16777215 is Qt's largest widget size, so the element sets no upper limit of its own.
    EXPECT_EQ(element.effectiveSizeHint(Qt::MaximumSize), QSizeF(16777215, 16777215));
    EXPECT_EQ(element.effectiveSizeHint(Qt::MinimumSize), QSizeF(0, 0));
}

TEST_P(ZTextElementFitTest, FittedTextFitsAndOnePixelMoreDoesNot)
{
    ZTextElement element(kSample);
    element.SetScaleFontToFitBounds(true);
    element.resize(GetParam().box);
    const int n = element.font().pixelSize();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 500);
    // At 1 pixel nothing smaller is left to choose, so the text may overflow; at 500 nothing
    // larger is tried, so the next size might still fit. Both ends are therefore exempt from their
    // check.
    if (n > 1)
    {
        EXPECT_TRUE(FitsAt(element, n));
    }
    if (n < 500)
    {
        EXPECT_FALSE(FitsAt(element, n + 1));
    }
}

// Wide is limited by the height of its box and Tall by the width, so both directions of the fit
// are covered.
INSTANTIATE_TEST_SUITE_P(Boxes, ZTextElementFitTest,
                         ::testing::Values(FitRow{"Wide", {400, 40}}, FitRow{"Tall", {60, 300}},
                                           FitRow{"Fractional", {123.5, 61.25}}, FitRow{"Large", {1500, 700}},
                                           FitRow{"Small", {30, 8}}),
                         [](const ::testing::TestParamInfo<FitRow>& info)
                         { return std::string(info.param.name); });

TEST(ZTextElementTest, FittingStopsAtItsLimits)
{
    ZTextElement element(kSample);
    element.SetScaleFontToFitBounds(true);
    element.resize(2, 2);
    EXPECT_EQ(element.font().pixelSize(), 1);
    element.resize(100000, 100000);
    EXPECT_EQ(element.font().pixelSize(), 500);
}

TEST(ZTextElementTest, OnlyResizingAVisibleElementOrAnExplicitRequestRefits)
{
    ZTextElement element(kSample);
    element.SetScaleFontToFitBounds(true);
    element.hide();
    element.resize(400, 100);
    // The box would allow a much larger font, but a resize while hidden leaves it at 12.
    EXPECT_EQ(element.font().pixelSize(), 12);

    element.show();
    element.setText("A much longer text than before");
    // Neither showing the element nor changing its text refits it; that takes the call below.
    EXPECT_EQ(element.font().pixelSize(), 12);
    element.ScaleFontToFitBounds();
    EXPECT_TRUE(FitsAt(element, element.font().pixelSize()));
    EXPECT_FALSE(FitsAt(element, element.font().pixelSize() + 1));

    const int fitted = element.font().pixelSize();
    element.SetScaleFontToFitBounds(false);
    element.resize(800, 200);
    // With scaling switched off even the explicit request does nothing, and the last fitted size
    // stays.
    element.ScaleFontToFitBounds();
    EXPECT_EQ(element.font().pixelSize(), fitted);
}

TEST(ZTextElementTest, EmptyTextOrANearFitLeavesTheFont)
{
    ZTextElement empty{QString()};
    empty.SetScaleFontToFitBounds(true);
    empty.resize(300, 300);
    EXPECT_EQ(empty.font().pixelSize(), 12);

    // 0.2 % too small for the text: within the tolerance, so the font stays although the text overflows.
    ZTextElement element(kSample);
    // The boxes below are derived from the text's real size at 12 pixels, so the percentages hold
    // whatever the font's metrics are.
    const QRectF measured = QFontHelper::MeasureText(element.font(), kSample, Qt::AlignCenter, QRectF());
    element.SetScaleFontToFitBounds(true);
    element.resize(measured.size() * 0.998);
    EXPECT_EQ(element.font().pixelSize(), 12);
    // One percent too small is beyond the tolerance, so the font drops by one pixel to 11.
    element.resize(measured.size() * 0.99);
    EXPECT_EQ(element.font().pixelSize(), 11);
}

TEST(ZTextElementTest, ContentBoundsMeasureAPartOfTheText)
{
    ZTextElement element(kSample);
    element.resize(200, 40);
    // The two numbers are a start and an end, not a length: 0 to 5 measures "Score", while 5 to 3
    // runs backwards and gives an empty rectangle.
    EXPECT_EQ(element.MeasureTextContentBounds(5, 3), QRectF());
    EXPECT_EQ(element.MeasureTextContentBounds(0, 0), element.MeasureText(QString()));
    EXPECT_EQ(element.MeasureTextContentBounds(0, 5), element.MeasureText("Score"));
    const QRectF bare =
        QFontHelper::MeasureText(element.font(), "Score", Qt::AlignCenter, QRectF(0, 0, 200, 40));
    // The element adds its two pixel margin on every side to what the helper measures.
    EXPECT_EQ(element.MeasureText("Score"), bare.adjusted(-2, -2, 2, 2));
    EXPECT_EQ(QFontHelper::MeasureTextContentBounds(element.font(), kSample, 2, 1, 0, QRectF()), QRectF());
}

TEST(ZTextElementTest, PaintDrawsTextFrameAndUnderlineInTheTextColour)
{
    ZTextElement element("__");
    element.resize(60, 30);
    element.SetTextColor(Qt::red);
    element.SetDrawFrame(true);
    element.SetUnderline(true);
    QImage image(60, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&image);
        element.paint(&painter, nullptr, nullptr);
    }
    // Halfway down the left edge, away from the centred text, only the frame can be red.
    EXPECT_EQ(image.pixelColor(0, 15), QColor(Qt::red));
    const QRectF text = QFontHelper::MeasureText(element.font(), "__", Qt::AlignCenter, QRectF(0, 0, 60, 30));
    // The underline runs two pixels below the text's bounds.
    bool underlined = false;
    // Three rows are searched because the text's bounds are fractional and the line may round to a
    // neighbouring row.
    for (int y = int(text.bottom()) + 1; y <= int(text.bottom()) + 3; ++y)
        underlined = underlined || image.pixelColor(int(text.center().x()), y) == QColor(Qt::red);
    EXPECT_TRUE(underlined);
    EXPECT_EQ(image.pixelColor(int(text.center().x()), int(text.bottom()) + 6), QColor(Qt::white));
}

namespace
{
// A language whose digits are its own: Arabic with the system's Egyptian digits.
class ZTextElementNativeDigitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QLocale egypt(QLocale::Arabic, QLocale::Egypt);
        // Skipping here happens before anything is saved or changed; TearDown still runs and sees
        // mRestore as false.
        if (egypt.zeroDigit() == QLatin1Char('0'))
            GTEST_SKIP() << "this Qt build has no Arabic-Indic digits for Egypt";
        mOldName = ZModuleInstance::GetModuleName();
        mOldPath = ZModuleInstance::GetResourcePath();
        ZModuleInstance::SetModuleName("Kinejump");
        ZModuleInstance::SetResourcePath(QDir(":/Resources"));
        ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
        // A fixed language list keeps the result independent of the machine's own settings.
        locale.SetPreferredLanguagesSource([] { return QStringList{"ar-EG"}; });
        locale.SetSystemLocale(egypt);
        locale.Initialize("arx", true);
        mRestore = true;
    }
    void TearDown() override
    {
        // After a skip the saved name and path are still empty, and restoring them would wipe the
        // real ones.
        if (!mRestore)
            return;
        // The settings return to a newly constructed state, not to a saved copy.
        ZLocaleSettings::sLocaleSettingsInstance = ZLocaleSettings();
        ZModuleInstance::SetModuleName(mOldName);
        ZModuleInstance::SetResourcePath(mOldPath);
    }

    QString mOldName;
    QDir mOldPath;
    bool mRestore = false;
};
} // namespace

TEST_F(ZTextElementNativeDigitsTest, MinusBeforeANativeDigitGetsARightToLeftMark)
{
    ASSERT_FALSE(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationUsesEuropeanNumerals());
    // U+0665 is the Arabic-Indic digit five and U+200F the right-to-left mark.
    const QChar five(0x0665);
    const QString mark(QChar(0x200F));
    ZTextElement element{QString()};
    // Only a minus directly before a native digit gets the mark. A European digit, a minus alone
    // and a minus after the digit are stored as given.
    const struct
    {
        QString in;
        QString out;
    } rows[] = {{QString("-") + five, mark + "-" + five},
                {QString("-5"), QString("-5")},
                {QString("-"), QString("-")},
                {QString(five) + "-", QString(five) + "-"}};
    for (const auto& row : rows)
    {
        element.setText(row.in);
        EXPECT_EQ(element.text(), row.out) << row.in.toStdString();
    }
}

TEST(ZTextElementTest, EuropeanDigitsLanguageStoresTheTextUnchanged)
{
    // Needs the settings in their normal state, so it also depends on the fixture above having
    // restored them.
    ASSERT_TRUE(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationUsesEuropeanNumerals());
    ZTextElement element{QString()};
    element.setText(QString("-") + QChar(0x0665));
    EXPECT_EQ(element.text(), QString("-") + QChar(0x0665));
}
