#pragma once
#include <QSettings>

// The per-user settings file: INI format, named after the organisation and the module, so every
// short-lived instance reaches the same file.
class ZSettings : public QSettings
{
    Q_OBJECT
public:
    explicit ZSettings(QSettings::Scope scope = QSettings::UserScope);
    ~ZSettings() override;
};
