/*
 * Judges path text alone, without touching the file system. The reference check runs the entry
 * name check first and then narrows the result to files below three folders, so a rule added to
 * the former binds both.
 */
#include "ZArchivePath.h"

#include <QStringList>

QString ZArchivePath::EntryNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("empty name");
    // A reader on another system would take it for a separator.
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("backslash in name");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("absolute path");
    QStringList parts = name.split(QLatin1Char('/'));
    // A single trailing '/' marks a folder: "a/b/" splits into "a", "b" and an empty part, which
    // is dropped. "a//" still keeps one empty part and is refused.
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& part : parts)
    {
        if (part.isEmpty())
            return QStringLiteral("empty path component");
        if (part == QLatin1String(".."))
            return QStringLiteral("parent folder component");
        if (part == QLatin1String("."))
            return QStringLiteral("current folder component");
        if (part.contains(QChar(0)))
            return QStringLiteral("NUL in name");
    }
    return QString();
}

QString ZArchivePath::FileReferenceProblem(const QString& reference)
{
    const QString problem = EntryNameProblem(reference);
    if (!problem.isEmpty())
        return problem;
    const QStringList parts = reference.split(QLatin1Char('/'));
    static const QStringList folders = {QStringLiteral("data"), QStringLiteral("images"),
                                        QStringLiteral("videos")};
    // "data" has one part and "data/" ends in an empty one, so neither names a file. The folder
    // name must match in case.
    if (parts.size() < 2 || parts.last().isEmpty() || !folders.contains(parts.first()))
        return QStringLiteral("not a file below data, images or videos");
    return QString();
}

bool ZArchivePath::IsDocumentName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
