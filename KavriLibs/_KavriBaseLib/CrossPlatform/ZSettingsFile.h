#pragma once
#include <QString>
#include <QtGlobal>

// The user's settings file before the program reads it. The toolkit decodes every value of a section
// as soon as one of them is asked for, and a damaged or hostile value can ask it for more memory than
// exists or nest deeper than the stack reaches: either ends the program before any window. So the file
// is read once in a child process at start-up, and one that cannot be read is kept aside.
class ZSettingsFile
{
public:
    // A settings file of the program holds some kilobytes; a larger one is not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    enum class State
    {
        Absent,
        Readable,
        Unreadable,
        // The reading could not be tried or did not end in time; the file is left as it is.
        Unknown
    };

    // The file the settings of `organisation` and `module` live in (as the toolkit places it for the
    // user scope, following `QSettings::setPath`).
    static QString Path(const QString& organisation, const QString& module);

    // Moves the settings kept under `formerOrganisation` to `organisation` when there are none there
    // yet; true when a file was moved.
    static bool MoveFrom(const QString& formerOrganisation, const QString& organisation,
                         const QString& module);

    // Reads every value of the file in a child process. Call it before other threads exist.
    static State Check(const QString& path);

    // When `Check` finds the file unreadable, renames it aside and says so in the log once, so that the
    // program starts with default settings; answers the backup's path, empty when nothing moved. A file
    // that cannot be renamed stays untouched and this run's settings go to a private temporary folder.
    static QString SetAsideIfUnreadable(const QString& path);
};
