/*
 * Checks how KJStyleSheet adapts style sheets to the language and the screen. The scaling tests
 * feed short sheets through ScaleStyleSheetFonts and compare the text that comes out, while the
 * others load the shipped sheets and look at the application's sheet or at a painted pixel. The
 * locale is set before each scaling or load, since font sizes and the side of some paddings depend
 * on it. The application's style sheet is shared, so a test that loads one clears it again.
 */
#include "KJStyleSheet.h"
#include "LanguageFixture.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QTextStream>
#include <ostream>

namespace
{
struct ScaleCase
{
    const char* name;
    const char* language;
    const char* in;
    const char* out;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

// LanguageFixture already brings in googletest's Test class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class KJStyleSheetScaleTest : public KJTest::LanguageFixture, public ::testing::WithParamInterface<ScaleCase>
{
};

class KJStyleSheetTest : public KJTest::LanguageFixture
{
};

QString Scale(const QString& sheet, double factor)
{
    // QTextStream needs a pointer to a string it may change, hence the copy.
    QString in = sheet;
    QTextStream stream(&in);
    QString out;
    KJStyleSheet::ScaleStyleSheetFonts(stream, out, factor);
    return out;
}
} // namespace

TEST_P(KJStyleSheetScaleTest, ScalesFontSizesForTheLanguage)
{
    const ScaleCase& c = GetParam();
    Locale().Initialize(QString::fromLatin1(c.language), false);
    // Only the locale is set here, so the font factor and the mirrored padding must both follow
    // from it.
    const double factor = KJStyleSheet::FontFactor(Locale().GetApplicationLanguageAbbreviation());
    EXPECT_EQ(Scale(QString::fromUtf8(c.in), factor), QString::fromUtf8(c.out));
}

// The English sizes fit a factor of 1.25 with rounding: 12 gives 15, and 1 gives 1.25, which stays
// 1. Japanese and the right-to-left case fit 1.5, so 12 gives 18. The number is replaced
// throughout its line, even in a comment, and each line written ends with a line break. Left to
// right, the PAD_FIX lines pass unchanged; right to left, the marker line is dropped and the
// padding below it changes sides.
INSTANTIATE_TEST_SUITE_P(
    Sheets, KJStyleSheetScaleTest,
    ::testing::Values(ScaleCase{"English", "enu", "  font-size:12pt;", "  font-size:15pt;\n"},
                      ScaleCase{"Japanese", "jpn", "  font-size:12pt;", "  font-size:18pt;\n"},
                      ScaleCase{"BlankAfterColon", "enu", "font-size: 12pt;", "font-size: 15pt;\n"},
                      ScaleCase{"OnePointStays", "enu", "font-size:1pt;", "font-size:1pt;\n"},
                      ScaleCase{"KoreanIsNotLarge", "kor", "font-size:12pt;", "font-size:15pt;\n"},
                      ScaleCase{"BothOccurrences", "enu", "/* 12 */ font-size:12pt;",
                                "/* 15 */ font-size:15pt;\n"},
                      ScaleCase{"PadFixKeptLeftToRight", "enu", "/* PAD_FIX */\npadding-right:50px;\nx",
                                "/* PAD_FIX */\npadding-right:50px;\nx\n"},
                      ScaleCase{"PadFixMirroredRightToLeft", "arx",
                                "a\n/* PAD_FIX */\npadding-right:50px;\nfont-size:12pt;",
                                "a\npadding-left:50px;\nfont-size:18pt;\n"}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST_F(KJStyleSheetTest, TheShippedSheetIsAppliedScaled)
{
    Locale().Initialize(QStringLiteral("enu"), false);
    ASSERT_TRUE(KJStyleSheet::Load());
    const QString sheet = qApp->styleSheet();
    // Cleared before the checks, so the sheet does not stay on the application for later tests.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(sheet.contains(QStringLiteral("background-color: #0066b0;")));
    // 14 times 1.25 is 17.5, which rounds up to 18.
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-size:18pt;"))) << "the tool buttons' 14 pt";
    EXPECT_FALSE(sheet.contains(QStringLiteral("font-size:14pt;")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("PAD_FIX")));
}

// What the toolkit's own scaling leaves of the screen's resolution decides: a quarter above the
// standard 96 dpi takes the high-DPI sheet.
TEST(KJStyleSheetSelectorTest, AScreenAQuarterDenserThanStandardTakesTheHighDpiSheet)
{
    EXPECT_EQ(KJStyleSheet::SelectorForScreen(96.0), 1);
    // 119.9 / 96 is just under 1.25 and keeps the standard sheet; 120 / 96 is exactly 1.25 and
    // already counts as dense.
    EXPECT_EQ(KJStyleSheet::SelectorForScreen(119.9), 1);
    EXPECT_EQ(KJStyleSheet::SelectorForScreen(120.0), 2);
    EXPECT_EQ(KJStyleSheet::SelectorForScreen(144.0), 2);
}

namespace
{
class KJStyleSheetDirectionTest : public KJTest::LanguageFixture,
                                  public ::testing::WithParamInterface<std::tuple<const char*, int>>
{
};
} // namespace

// A sheet that does not parse leaves every widget in the toolkit's default look.
TEST_P(KJStyleSheetDirectionTest, BothShippedSheetsStyleTheToolBarInEitherLayoutDirection)
{
    Locale().Initialize(QString::fromLatin1(std::get<0>(GetParam())), false);
    ASSERT_TRUE(KJStyleSheet::Load(std::get<1>(GetParam())));
    QFrame toolBar;
    // The frame needs this object name for the sheet's tool bar rule to find it.
    toolBar.setObjectName(QStringLiteral("ToolBar"));
    toolBar.resize(40, 20);
    // Grabbing paints the frame without showing it. The point (20, 10) is the centre of the 40 by
    // 20 frame, away from its edges.
    const QColor middle = toolBar.grab().toImage().pixelColor(20, 10);
    qApp->setStyleSheet(QString());
    EXPECT_EQ(middle.name().toStdString(), "#0066b0");
}

INSTANTIATE_TEST_SUITE_P(Sheets, KJStyleSheetDirectionTest,
                         ::testing::Combine(::testing::Values("enu", "arx"), ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                             // The two languages and two selectors combine into four names: enu,
                             // enu_HighDpi, arx and arx_HighDpi.
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) >= 2 ? "_HighDpi" : "");
                         });
