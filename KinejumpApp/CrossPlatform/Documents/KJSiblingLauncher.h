#pragma once
#include <QString>
#include <QStringList>

// Finds and starts the maker's sibling applications. Each has one launcher: the executable or desktop
// file that its setting names, by default its desktop file in the standard application folders. A
// desktop file gives the program (its "Exec" line) and the version ("X-KAVRI-Version"); an executable
// gives its version as the first number it prints for "--version". The sibling is started on a file
// with that file as its one argument, never through a shell.
class KJSiblingLauncher
{
public:
    enum class Sibling
    {
        Glintora,
        Summitor
    };

    static constexpr int kGlintoraMinimumVersion = 2;
    static constexpr int kVersionQueryMilliseconds = 2000;

    // The setting that names the sibling's launcher.
    static QString SettingKey(Sibling sibling);
    static QString DefaultDesktopFileName(Sibling sibling);

    // The launchers to try in order: the configured one alone, else every copy of the default desktop
    // file in the standard application folders, the user's first.
    static QStringList Candidates(Sibling sibling);

    // The program of the first candidate that is usable (Glintora: of version 2 or later); false, with
    // `program` untouched, when there is none.
    static bool Find(Sibling sibling, QString& program);

    // The program and version a launcher gives; false when it names no executable program.
    static bool ReadLauncher(const QString& launcher, QString& program, QString& version);
    static bool ReadDesktopFile(const QString& path, QString& program, QString& version);

    // The whole number a version text starts with ("10.0" gives 10); -1 when it starts with none.
    static int LeadingNumber(const QString& version);

    // Starts the program detached with `file` as its only argument; false with the reason otherwise.
    static bool Start(const QString& program, const QString& file, QString* error = nullptr);
};
