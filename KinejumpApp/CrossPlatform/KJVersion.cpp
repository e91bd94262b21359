/*
 * Converts between dotted version text and four integers, and holds the program's own version,
 * parsed at its first use.
 */
#include "KJVersion.h"

#include <QStringList>

KJVersion KJVersion::Parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        values[i] = parts[i].toInt(nullptr, 10);
    return KJVersion{values[0], values[1], values[2], values[3]};
}

QString KJVersion::ToString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(third).arg(fourth);
}

const KJVersion& KJVersion::Program()
{
    static const KJVersion version = Parse(QStringLiteral("2.2.0.2"));
    return version;
}
