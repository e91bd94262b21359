/*
 * Settles which language applies, loads its string table, and then pushes texts from that table
 * into the number formatter, the data repository, the run parameters and the calculator. The order
 * is fixed: the locale settings come first, the resources second, and the texts last, since Text
 * reads what the resources loaded. Those libraries are handed their texts here, so a change of
 * language needs the whole of LoadLanguage again.
 */
#include "KJLanguage.h"

#include "IDataParameterControl.h"
#include "IDataMeasurement.h"
#include "IRepository.h"
#include "KJStrings.h"
#include "KJToolkitTranslation.h"
#include "QStringHelper.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcParserLib.h"
#include "ZDataIdentifiers.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"
#include "ZResourceManager.h"
#include "ZSettings.h"

#include <QApplication>
#include <QDebug>
#include <QStringList>

const QString KJLanguage::kLanguageSetting = QStringLiteral("Language");

using KJStrings::Text;

namespace
{
const QString kModule = QStringLiteral("Kinejump");
// The calculator's language word: primary language in the low 10 bits, sub-language above.
constexpr int kSubLanguageShift = 10;
// The shift gives 1024 - 1 = 1023, the low 10 bits set.
constexpr unsigned kPrimaryLanguageMask = (1u << kSubLanguageShift) - 1;

unsigned HexNumber(unsigned int number)
{
    // The string table holds these numbers as hexadecimal text, so "0A" gives 10. Text that is no
    // such number, for instance a string name shown in its place, gives 0.
    bool ok = false;
    const unsigned value = Text(number).trimmed().toUInt(&ok, 16);
    return ok ? value : 0;
}
} // namespace

bool KJLanguage::ReportUnknownLanguage(const QString& asked)
{
    const ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    QStringList known;
    for (int i = 0; i < locale.GetNumAvailableLanguages(); ++i)
        known << locale.GetLanguageAbbreviation(i);
    // Asking for nothing is not an unknown language. The comparison is exact, letter case
    // included.
    if (asked.isEmpty() || known.contains(asked))
        return false;
    // Sorted for the message only; the locale settings keep their own order.
    known.sort();
    // One arg call fills all three places at once, so a "%2" within the asked text is not itself
    // replaced.
    qWarning().noquote() << QStringLiteral("Unknown language \"%1\": the program knows %2. Starting in %3, "
                                           "chosen from the desktop's languages.")
                                .arg(asked, known.join(QStringLiteral(", ")),
                                     locale.GetApplicationLanguageAbbreviation());
    return true;
}

void KJLanguage::LoadLanguage(bool atStartup, QString& language, bool showStringNames)
{
    ZLocaleSettings& locale = ZLocaleSettings::sLocaleSettingsInstance;
    // The setting is read on each call, which is how a language chosen while the program runs is
    // noticed. With no setting, the language the locale settings already use stands in.
    QString chosen = ZSettings().ReadText(kLanguageSetting);
    if (chosen.isEmpty())
        chosen = locale.GetApplicationLanguageAbbreviation();
    // Three cases. An empty field takes the chosen language and initializes the locale settings. A
    // filled field at start-up is left as it is, so a language given beforehand wins over the
    // setting. Later on, a field that differs from the setting is changed to it. When both agree,
    // the locale settings are not touched, but all the texts below are still loaded again.
    if (language.isEmpty())
    {
        language = chosen;
        locale.Initialize(language, true);
    }
    else if (!atStartup && language != chosen)
    {
        language = chosen;
        locale.SetLanguageCode(language);
    }

    ZResourceManager& resources = ZResourceManager::sInstance;
    // Set before the first text is fetched, so that the texts handed out below follow it as well.
    resources.SetShowStringNames(showStringNames);
    resources.LoadLanguageResources(kModule);
    resources.LoadCalculatorTokenResources(kModule);
    ZHWResourceInfo::Instance()->Initialize();
    // Asks the locale settings rather than using `language`, since they may have settled on
    // another language than the one asked for.
    KJToolkitTranslation::Install(locale.GetApplicationLanguageAbbreviation());

    // Both directions are handled because a switch at run time can leave a right-to-left language;
    // the second branch then turns the layout back.
    if (locale.GetApplicationUsesRightToLeftLayout())
        QApplication::setLayoutDirection(Qt::RightToLeft);
    else if (QApplication::layoutDirection() != Qt::LeftToRight)
        QApplication::setLayoutDirection(Qt::LeftToRight);

    QStringHelper::mNameUnitsFormat = Text(KJStrings::NameUnitsFormat);
    QStringHelper::mMLNameUnitsFormat = Text(KJStrings::MultiLineNameUnitsFormat);
    // The brackets are the same in every language, so this format does not come from the string
    // table.
    QStringHelper::mDelimitedUnitFormat = QStringLiteral("(%1)");

    ZNumberFormatter::UpdateCurrentLocaleSettings();
    ZNumberFormatter::SetNonNumericResultStrings(
        Text(KJStrings::PositiveInfinity), Text(KJStrings::NegativeInfinity), Text(KJStrings::NotANumber));
    ZNumberFormatter::mPositiveSign = Text(KJStrings::PositiveSign);
    ZNumberFormatter::mNegativeSign = Text(KJStrings::NegativeSign);
    ZNumberFormatter::mScientificExponentSign = Text(KJStrings::ScientificExponentSign);
    ZNumberFormatter::mMultiplicationXSign = Text(KJStrings::MultiplicationXSign);
    ZNumberFormatter::mMultiplicationStarSign = Text(KJStrings::MultiplicationStarSign);
    ZNumberFormatter::mPositiveInfinity = Text(KJStrings::PositiveInfinity);
    ZNumberFormatter::mNegativeInfinity = Text(KJStrings::NegativeInfinity);
    ZNumberFormatter::mNotANumber = Text(KJStrings::NotANumber);
    ZNumberFormatter::mScientificStar10ToTheFormat = Text(KJStrings::ScientificStar10ToTheFormat);
    ZNumberFormatter::mScientificX10ToTheFormat = Text(KJStrings::ScientificX10ToTheFormat);
    ZNumberFormatter::mScientificENotationFormat = Text(KJStrings::ScientificENotationFormat);
    ZNumberFormatter::mExponentionSign = Text(KJStrings::ExponentiationSign);

    // The repository, the run parameters and the calculator may each be absent. Their part is then
    // skipped, and they get their names from a call made once they exist.
    if (ZData::IRepository* repository = ZData::Repository())
    {
        // One text serves as the long, short, measurement and generic name of time; only the
        // symbol has its own.
        const QString time = Text(KJStrings::Time);
        repository->SetTimeDefaultLongName(time);
        repository->SetTimeDefaultShortName(time);
        repository->SetTimeDefaultMeasurementName(time);
        repository->SetTimeDefaultGenericName(time);
        repository->SetTimeDefaultSymbolName(Text(KJStrings::TimeSymbol));
        // Comes after the new default names are set, so that a reset which draws on them finds the
        // new language. The lookup may give no measurement, hence the check.
        if (ZData::IDataMeasurement* measurement =
                repository->GetDataMeasurement(repository->GetTimeDataToken().GetDataSourceID()))
            measurement->ResetDefaults();
    }

    if (ZData::IDataParameterControl* parameters = ZData::RunParameterControl())
    {
        using namespace ZData::DataParameter;
        parameters->SetSystemParameterName(RunNumber, Text(KJStrings::RunParameterNumber));
        parameters->SetSystemParameterName(RunName, Text(KJStrings::RunParameterName));
        parameters->SetSystemParameterName(RunStartTime, Text(KJStrings::RunParameterStartTime));
        parameters->SetSystemParameterName(RunStopTime, Text(KJStrings::RunParameterStopTime));
        parameters->SetSystemParameterName(RecordingStartTime, Text(KJStrings::RunParameterRecordingStart));
        parameters->SetSystemParameterName(SampleRates, Text(KJStrings::RunParameterSampleRates));
        parameters->SetSystemParameterName(RecordingMode, Text(KJStrings::RunParameterRecordingMode));
    }

    if (ZCalcManager* calculator = ZCalcManager::Instance())
    {
        ZCalcFunctionInfo* functions = calculator->GetCalcFunctionInfo();
        // The mask keeps an oversized primary number from spilling into the sub-language bits.
        // Primary 0x09 and sub-language 0x01 give 9 | (1 << 10) = 1033, or 0x0409.
        const unsigned primary = HexNumber(KJStrings::PrimaryLanguageId) & kPrimaryLanguageMask;
        const unsigned sub = HexNumber(KJStrings::SubLanguageId);
        functions->SetLanguageID(static_cast<uint16_t>(primary | (sub << kSubLanguageShift)));
        functions->LocalizeFunctionName(ZCalcParserLib::FuncAbs, Text(KJStrings::FunctionAbs));
        functions->LocalizeFunctionName(ZCalcParserLib::FuncSum, Text(KJStrings::FunctionSum));
        functions->LocalizeFunctionName(ZCalcParserLib::FuncLimit, Text(KJStrings::FunctionLimit));
    }
}
