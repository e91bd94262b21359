#pragma once
#include <QObject>
#include <QStringList>

// What the language picker's markup reads: the languages' own names in the locale settings' order and
// the chosen one, first the current language.
class KJLanguagePickerData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList languageNames READ GetLanguageNames CONSTANT)
public:
    explicit KJLanguagePickerData(QObject* parent);

    Q_INVOKABLE int GetCurrentLanguageIndex() const { return mChosenIndex; }
    Q_INVOKABLE int GetNumberOfLanguages() const { return mNames.size(); }
    Q_INVOKABLE QString GetLanguageString(int index) const;
    Q_INVOKABLE void ChooseLanguage(int index) { mChosenIndex = index; }
    QStringList GetLanguageNames() const { return mNames; }

private:
    QStringList mNames;
    int mChosenIndex = -1;
};
