#pragma once
#include <QSettings>
#include <QString>

// The per-user settings file: INI format, named after the organisation and the module, so every
// short-lived instance reaches the same file.
class ZSettings : public QSettings
{
    Q_OBJECT
public:
    // Longer texts are not the program's own: a folder path, a language, a name.
    static constexpr int kMaxTextLength = 4096;

    explicit ZSettings(QSettings::Scope scope = QSettings::UserScope);
    ~ZSettings() override;

    // The file is the user's to edit: a value of another type, or a text longer than `maxLength`, gives
    // `fallback` and a log line, as an absent one gives `fallback` silently.
    QString ReadText(const QString& key, const QString& fallback = QString(),
                     int maxLength = kMaxTextLength) const;
    // "true" or "false" (any case), "1" or "0".
    bool ReadBool(const QString& key, bool fallback) const;

private:
    // The file as this object found it; another one at the end means the toolkit replaced it.
    quint64 mFileDevice = 0;
    quint64 mFileNode = 0;
};
