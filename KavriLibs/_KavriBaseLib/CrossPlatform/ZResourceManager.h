#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// The numbered texts of the current language, and the calculator's function tokens in all
// languages, loaded from the built-in resources.
class ZResourceManager
{
public:
    static ZResourceManager sInstance;

    ZResourceManager();
    virtual ~ZResourceManager();

    // Loads Strings/<baseName>_<current language suffix>.txt under the resource folder.
    bool LoadLanguageResources(const QString& baseName);
    // Loads one string table; `languageSuffix` chooses the invisible mark that stands for "~".
    bool LoadStringTableFile(const QString& path, const QString& languageSuffix);
    void UnloadStringTable() { mStrings.clear(); }
    // The text of `number`, or "bad resource ID".
    QString LoadStringResource(unsigned int number) const;
    bool HasStringResource(unsigned int number) const { return mStrings.contains(static_cast<int>(number)); }
    // The numbers of the loaded table, ascending.
    QList<int> GetStringNumbers() const;

    bool LoadCalculatorTokenResources(const QString& baseName);
    bool LoadCalculatorTokenFile(const QString& path);

    static QString BuildResourceFileName(const QString& name, const QString& extension, const QString& suffix,
                                         bool withSuffix);

    QList<unsigned short> GetLanguageIDList() const { return mLanguageIDs; }
    int GetNumCalculatorTokenIDs() const { return mCalculatorTokens.size(); }
    QStringList GetCalculatorTokenListByID(unsigned int number) const;
    QStringList GetCalculatorTokenListByIndex(int index, unsigned int& number) const;
    int GetNumCalculatorLegacyTokens() const { return static_cast<int>(mLegacyTokens.size()); }
    bool GetCalculatorLegacyTokenByIndex(int index, QString& name, unsigned short& language,
                                         QString& legacyText) const;

    // Set before loading: each text then carries its string name, for translators.
    void SetShowStringNames(bool on) { mShowStringNames = on; }
    bool GetShowStringNames() const { return mShowStringNames; }

private:
    // Language identifier = sub-language * kPrimaryLanguageLimit + primary language.
    static constexpr int kPrimaryLanguageLimit = 1024;
    static constexpr int kSubLanguageLimit = 64;

    struct LegacyToken
    {
        int number = 0;
        unsigned short language = 0;
        QString text;
    };

    QHash<int, QString> mStrings;
    QList<unsigned short> mLanguageIDs;
    QHash<unsigned int, QStringList> mCalculatorTokens;
    std::vector<LegacyToken> mLegacyTokens;
    bool mShowStringNames = false;
};
