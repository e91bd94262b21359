#include "KJCsvTable.h"

#include <QSaveFile>
#include <QStringList>

void KJCsvTable::AddTextRow(const QStringList& texts)
{
    QVector<Cell> row;
    row.reserve(texts.size());
    for (const QString& text : texts)
        row.append(Cell{text, false});
    mRows.append(row);
}

QString KJCsvTable::Field(const Cell& cell)
{
    QString text = cell.text;
    if (!cell.isNumber && !text.isEmpty())
    {
        const QChar first = text.at(0);
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@'))
            text.prepend(QLatin1Char('\''));
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
    {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QByteArray KJCsvTable::ToUtf8() const
{
    QString out;
    for (const QVector<Cell>& row : mRows)
    {
        for (int i = 0; i < row.size(); ++i)
        {
            if (i > 0)
                out += QLatin1Char(',');
            out += Field(row[i]);
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

bool KJCsvTable::Write(const QString& path, QString* error) const
{
    QSaveFile file(path);
    const auto failed = [&file, error]
    {
        if (error != nullptr)
            *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    const QByteArray bytes = ToUtf8();
    // The save file's commit does not see a failure of its last buffered write (a full disk): flush first.
    if (file.write(bytes) != bytes.size() || !file.flush())
    {
        failed();
        file.cancelWriting();
        return false;
    }
    return file.commit() || failed();
}
