#pragma once
#include <QString>

// A program version of four decimal components.
struct KJVersion
{
    int major = 0;
    int minor = 0;
    int third = 0;
    int fourth = 0;

    // Up to four "."-separated parts; a part that is no number, and a missing one, count 0.
    static KJVersion Parse(const QString& text);
    // "%1.%2.%3.%4", each component in decimal without padding.
    QString ToString() const;

    // The program's own version.
    static const KJVersion& Program();
};
