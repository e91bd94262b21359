#pragma once
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

namespace KJTest
{
// Writes a ".kj" archive of "main.xml" and the given (entry name, content) files.
inline void WriteDocument(const QString& path, const QByteArray& mainXml,
                          const QList<QPair<QString, QByteArray>>& files = {})
{
    ZArchiveWriter writer(path);
    writer.AddData(mainXml, QStringLiteral("main.xml"));
    for (const auto& file : files)
        writer.AddData(file.second, file.first);
    writer.Commit();
}

inline QByteArray MainXmlOf(const QString& path)
{
    ZArchiveReader reader;
    reader.Open(path);
    const int entry = reader.FindEntry(QStringLiteral("main.xml"));
    return entry < 0 ? QByteArray() : reader.ReadEntry(entry);
}

// The entries of the archive other than "main.xml", by name.
inline QHash<QString, QByteArray> FilesOf(const QString& path)
{
    QHash<QString, QByteArray> files;
    ZArchiveReader reader;
    reader.Open(path);
    for (int entry = 0; entry < reader.GetEntryCount(); ++entry)
    {
        const QString name = reader.GetEntryName(entry);
        if (name != QLatin1String("main.xml"))
            files.insert(name, reader.ReadEntry(entry));
    }
    return files;
}

// The text with every identifier and every data file name replaced by its number in the order of
// first appearance: two saves of one activity may differ in those alone.
inline QString WithoutIdentities(const QByteArray& mainXml)
{
    static const QRegularExpression identity(
        QStringLiteral("\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}|"
                       "Z_[0-9a-fA-F]{8}_[0-9]+\\.tmp"));
    const QString text = QString::fromUtf8(mainXml);
    QHash<QString, int> numbers;
    QString out;
    int from = 0;
    auto match = identity.globalMatch(text);
    while (match.hasNext())
    {
        const QRegularExpressionMatch found = match.next();
        out += text.mid(from, found.capturedStart() - from);
        const int number = numbers.value(found.captured(), numbers.size());
        numbers.insert(found.captured(), number);
        out += QStringLiteral("#%1").arg(number);
        from = found.capturedEnd();
    }
    return out + text.mid(from);
}
} // namespace KJTest
