#pragma once
#include <QStandardPaths>
#include <QString>

// Where the program's file dialogs start, and the ending a chosen name is completed with. Each kind of
// file remembers the folder of the last one chosen in a setting; its dialog starts there while that
// folder exists, else in a standard folder, made when missing: a dialog given a folder that does not
// exist would take the folder's last part for the file name.
class KJFileDialogFolder
{
public:
    // The folder of the last document or export opened or saved.
    static const QString kDocumentsSetting;

    // The remembered folder while it exists, else the standard folder followed by the separator.
    static QString StartFolder(const QString& setting, QStandardPaths::StandardLocation standard);
    static void Remember(const QString& setting, const QString& file);
    // The name with `ending` added unless it ends so already, in any letter case.
    static QString WithEnding(const QString& name, const QString& ending);
};
