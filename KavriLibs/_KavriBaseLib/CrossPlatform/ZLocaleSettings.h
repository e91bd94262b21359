#pragma once
#include "ZAvailableLanguageResource.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Which language the program speaks and which separators it writes: the available languages come
// from the string tables' header rows, the choice from the command line, the settings or the system.
class ZLocaleSettings
{
public:
    static ZLocaleSettings sLocaleSettingsInstance;

    using PreferredLanguagesSource = std::function<QStringList()>;

    ZLocaleSettings();
    virtual ~ZLocaleSettings();

    void Initialize(const QString& languageCode, bool useSystemNumberFormats);
    void SetLanguageCode(const QString& code);
    bool ChangeSelectedLanguageByAbbreviation(const QString& abbreviation);
    bool ChangeSelectedLanguageByIndex(unsigned long index);
    bool FindBestLanguageMatch(const QString& abbreviation);
    void GetSystemSettings();
    static bool ExtractLanguageDefinitionFromFile(const QString& path, ZAvailableLanguageResource& language);

    QString GetApplicationDecimalPoint() const;
    QString GetApplicationNumericSeperator() const;
    QString GetApplicationArgumentSeparator() const;
    QString GetApplicationHoursMinutesSeparator() const;
    QString GetApplicationMinutesSecondsSeparator() const;
    QString GetApplicationNumericDateSeparator() const;
    QString GetApplicationDateComponentOrder() const;
    bool GetApplication24HourClock() const;
    bool GetApplicationUsesEuropeanNumerals() const;
    bool GetApplicationUsesRightToLeftLayout() const;
    QString GetApplicationNonEuropeanNumerals() const;
    QString GetApplicationLanguageAbbreviation() const;
    // Names the string-table file of the selected language.
    QString GetCompleteFilenameSuffix() const;
    // primary + sub * 1024
    unsigned short GetApplicationLanguageID() const;
    bool GetApplicationUsesX10ExponentialNotationOnly() const;

    QString GetLanguageAbbreviation(int index) const;
    int GetNumAvailableLanguages() const { return static_cast<int>(mAvailableLanguages.size()); }
    // Answers the selected index.
    int GetAvailablePrimaryLanguageNames(QStringList& names, bool useSecondDescription) const;
    int GetSelectedIndex() const { return mSelectedIndex; }

    const ZAvailableLanguageResource& GetSystemLanguageSettings() const { return mSystemSettings; }
    const ZAvailableLanguageResource& GetApplicationSettings() const { return mApplicationSettings; }

    bool ReadSavedSensorMeasurementNamesFromFile() const { return mReadSavedSensorMeasurementNamesFromFile; }
    void SetReadSavedSensorMeasurementNamesFromFile(bool on)
    {
        mReadSavedSensorMeasurementNamesFromFile = on;
    }

    // The system's preferred user-interface languages, first the most preferred; by default the
    // toolkit's system locale. Tests put a fixed list here.
    void SetPreferredLanguagesSource(PreferredLanguagesSource source);
    // The locale whose number symbols count as the system's; by default QLocale::system().
    void SetSystemLocale(const QLocale& locale);
    void ResetSystemSources();

private:
    bool SelectByAbbreviation(const QString& abbreviation);
    void ScanLanguageTables();

    ZAvailableLanguageResource mSystemSettings;
    std::vector<ZAvailableLanguageResource> mAvailableLanguages;
    int mSelectedIndex = -1;
    ZAvailableLanguageResource mApplicationSettings;
    bool mReadSavedSensorMeasurementNamesFromFile = true;

    PreferredLanguagesSource mPreferredLanguages;
    bool mHasSystemLocaleOverride = false;
    QLocale mSystemLocaleOverride;
};
