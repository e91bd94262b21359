#pragma once
#include <QString>

class QDirHelper
{
public:
    // Deletes everything inside the folder, hidden entries included, and keeps the folder. A symbolic link
    // is removed itself, never followed. Answers false when anything could not be removed.
    static bool ClearDirectory(const QString& path);

    // Creates the folder and its missing parents, each new one private to the user (0700).
    static bool MakePrivatePath(const QString& path);

    // The per-user data folder of the module: the generic data location, the maker's folder and the
    // module name, with a trailing separator; the fixed machine-wide folder when no data location is known.
    static QString ModuleDataFolder(const QString& moduleName);
};
