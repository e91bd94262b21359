/*
 * Loads the program's language and checks that its texts reach the libraries that keep names of
 * their own: string helpers, number formatting, time measurements, run parameters and calculator
 * functions. Each test sets the locale first and then calls KJLanguage::LoadLanguage with the same
 * abbreviation. Most expectations are read back from the string table by number, so they follow
 * the table's wording. Much of what is changed belongs to the whole process, so the fixture and
 * the last test put it back.
 */
#include "IDataParameterControl.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "KJLanguage.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "SourcePath.h"
#include "ZDataIdentifiers.h"
#include "ZHWResourceInfo.h"
#include "ZModuleInstance.h"
#include "ZTimeMeasurement.h"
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
        // The layout direction belongs to the application, so a right-to-left test that stopped
        // early would otherwise mirror the tests after it.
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
    // The literal text proves that the Japanese table was loaded; a comparison with
    // LoadStringResource, as on the next line, proves only that a text was handed on.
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
    // The last argument of the load was true, so the entry gives the name of the string where its
    // text would stand.
    EXPECT_TRUE(Manager().LoadStringResource(5013).contains("STR_OK"));

    // A second load in the same process shows that the direction is also turned back, not just set
    // for right-to-left languages.
    Locale().Initialize(QStringLiteral("kor"), false);
    language = QStringLiteral("kor");
    KJLanguage::LoadLanguage(true, language, false);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(KJLanguageTest, TimeRunParametersAndCalculatorFunctionsSpeakTheLanguage)
{
    const QString oldCommon = ZModuleInstance::GetCommonResourcePath();
    ZModuleInstance::SetCommonResourcePath(KavriTest::CommonResourcePath());
    // Kept in the order long, short, measurement, generic, symbol; the restoring calls at the end
    // pick them by index.
    const QStringList oldDefaults{
        ZTimeMeasurement::GetDefaultLongName(), ZTimeMeasurement::GetDefaultShortName(),
        ZTimeMeasurement::GetDefaultMeasurementName(), ZTimeMeasurement::GetDefaultGenericName(),
        ZTimeMeasurement::GetDefaultSymbolName()};
    // The repository has to run before the calculation manager, which is handed it. Both run
    // before the language is loaded, so that the load finds existing objects to rename.
    ZData::StartRepository();
    ZCalcParserLib::StartCalculationManager(ZData::Repository());
    ZCalcManager::Instance()->Reset();
    Locale().Initialize(QStringLiteral("jpn"), false);
    QString language = QStringLiteral("jpn");
    KJLanguage::LoadLanguage(true, language, false);

    const QString timeText = Manager().LoadStringResource(10007);
    // Without this the comparisons below could pass with the English text still in place.
    EXPECT_NE(timeText, "Time");
    EXPECT_EQ(ZTimeMeasurement::GetDefaultLongName(), timeText);
    EXPECT_EQ(ZTimeMeasurement::GetDefaultShortName(), timeText);
    EXPECT_EQ(ZTimeMeasurement::GetDefaultMeasurementName(), timeText);
    EXPECT_EQ(ZTimeMeasurement::GetDefaultGenericName(), timeText);
    EXPECT_EQ(ZTimeMeasurement::GetDefaultSymbolName(), Manager().LoadStringResource(11041));
    // The repository's own time column took its names anew, from the catalogue's texts of the language.
    ZData::IRepository* repository = ZData::Repository();
    const ZData::IDataSource* time =
        repository->GetDataSource(repository->GetTimeDataToken().GetDataSourceID());
    ASSERT_NE(time, nullptr);
    const QString catalogueTime = ZHWResourceInfo::Instance()->GetLocalizedSensorMeasurementName("Time");
    EXPECT_FALSE(catalogueTime.contains('?')) << qPrintable(catalogueTime);
    EXPECT_EQ(time->GetLongName(), catalogueTime);

    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    EXPECT_EQ(parameters->GetSystemParameterName(ZData::DataParameter::RunNumber),
              Manager().LoadStringResource(10000));
    EXPECT_EQ(parameters->GetSystemParameterName(ZData::DataParameter::RecordingMode),
              Manager().LoadStringResource(10006));

    ZCalcFunctionInfo* functions = ZCalcManager::Instance()->GetCalcFunctionInfo();
    // The primary language 0x11 fills the low ten bits and the sublanguage 1 stands above them:
    // 0x11 + 0x400 = 0x411, the Windows identifier for Japanese.
    EXPECT_EQ(functions->GetLanguageID(), 0x11 | (0x01 << 10));
    // The function names come back as UTF-8 bytes and are decoded before they are compared.
    EXPECT_EQ(QString::fromUtf8(functions->GetLocalizedFunctionName(ZCalcParserLib::FuncSum)),
              Manager().LoadStringResource(9019));
    EXPECT_EQ(QString::fromUtf8(functions->GetLocalizedFunctionName(ZCalcParserLib::FuncLimit)),
              Manager().LoadStringResource(9036));

    // Stopped in the reverse of the starting order, so the manager does not outlive the repository
    // it was given.
    ZCalcParserLib::StopCalculationManager();
    ZData::StopRepository();
    ZTimeMeasurement::SetDefaultLongName(oldDefaults[0]);
    ZTimeMeasurement::SetDefaultShortName(oldDefaults[1]);
    ZTimeMeasurement::SetDefaultMeasurementName(oldDefaults[2]);
    ZTimeMeasurement::SetDefaultGenericName(oldDefaults[3]);
    ZTimeMeasurement::SetDefaultSymbolName(oldDefaults[4]);
    ZModuleInstance::SetCommonResourcePath(oldCommon);
    // Comes after the old resource path is back, so that the initialisation runs with the restored
    // path and not with this test's.
    ZHWResourceInfo::Instance()->Initialize();
}
