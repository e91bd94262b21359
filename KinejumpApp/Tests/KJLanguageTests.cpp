#include "KJLanguage.h"
#include "LanguageFixture.h"
#include "QStringHelper.h"
#include "ZNumberFormatter.h"

#include <QApplication>

namespace
{
class KJLanguageTest : public KJTest::LanguageFixture
{
protected:
    void TearDown() override
    {
        QApplication::setLayoutDirection(Qt::LeftToRight);
        LanguageFixture::TearDown();
    }
};
} // namespace

TEST_F(KJLanguageTest, LoadsTheTableAndHandsItsTextsToTheLibraries)
{
    Locale().Initialize(QStringLiteral("jpn"), false);
    QString language = QStringLiteral("jpn");
    KJLanguage::LoadLanguage(true, language, false);

    EXPECT_EQ(language, "jpn");
    EXPECT_EQ(Manager().LoadStringResource(5014), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(QStringHelper::mNameUnitsFormat, Manager().LoadStringResource(10010));
    EXPECT_EQ(QStringHelper::mDelimitedUnitFormat, "(%1)");
    EXPECT_EQ(ZNumberFormatter::mNotANumber, "NAN");
    EXPECT_EQ(ZNumberFormatter::mScientificENotationFormat, "%1E%2");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(KJLanguageTest, RightToLeftLanguagesTurnTheLayoutAndStringNamesReplaceTexts)
{
    Locale().Initialize(QStringLiteral("arx"), false);
    QString language = QStringLiteral("arx");
    KJLanguage::LoadLanguage(true, language, true);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(Manager().LoadStringResource(5013).contains("STR_OK"));

    Locale().Initialize(QStringLiteral("kor"), false);
    language = QStringLiteral("kor");
    KJLanguage::LoadLanguage(true, language, false);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}
