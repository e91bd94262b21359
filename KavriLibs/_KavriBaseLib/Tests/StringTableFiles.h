/*
 * Builds string-table files for tests: LanguageHeader assembles the rows of a language, TableLine
 * formats one row, and WriteStringTable stores the lines on disk.
 */
#pragma once
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <utility>
#include <vector>

namespace KavriTest
{
// Writes a string table the way the shipped ones are stored (UTF-16 with a byte-order mark), or
// as plain UTF-8 when `utf16` is false.
inline bool WriteStringTable(const QString& path, const QStringList& lines, bool utf16 = true)
{
    // Opened without the Text flag, so the explicit "\r\n" reaches the file unchanged instead of
    // gaining a second carriage return on Windows.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    stream.setCodec(utf16 ? "UTF-16LE" : "UTF-8");
    if (utf16)
        stream << QChar(0xFEFF);
    for (const QString& line : lines)
        stream << line << "\r\n";
    // Flushing first makes a failed write show up in the status that is returned.
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

inline QString TableLine(const QString& name, int number, const QString& text)
{
    return name + QLatin1String("\t ") + QString::number(number) + QLatin1Char('\t') + text;
}

// The header rows of a complete language; `overrides` replace or (with an empty text) drop rows by key.
inline QStringList LanguageHeader(const QString& abbreviation, const QString& description,
                                  const std::vector<std::pair<QString, QString>>& overrides = {})
{
    std::vector<std::pair<QString, QString>> rows = {
        {"STR_PRIMARY_LANGUAGE_ID", "0x09"},
        {"STR_SUB_LANGUAGE_ID", "0x01"},
        {"STR_NATIVE_LANGUAGE_DESCRIPTION", description},
        {"STR_NATIVE_LANGUAGE_ABBREVIATION", abbreviation},
        {"STR_DECIMAL_POINT", "."},
        {"STR_NUMERIC_SEPERATOR", ","},
        {"STR_FUNCTION_ARGUMENT_SEPARATOR", ","},
        {"STR_HOURS_MINUTES_SEPARATOR", ":"},
        {"STR_MINUTES_SECONDS_SEPARATOR", ":"},
        {"STR_NUMERIC_DATE_SEPARATOR", "/"},
        {"STR_DEFAULT_DATE_COMPONENT_ORDER", "MM_DD_YYYY"},
        {"STR_24_HOUR_CLOCK_BOOLEAN", "False"},
        {"STR_NATIVE_LANGUAGE_DESCRIPTION2", description},
        {"STR_UI_LAYOUT_RIGHT_TO_LEFT", "False"},
    };
    // Overrides apply in order, and one whose key matches no row is ignored.
    for (const auto& over : overrides)
    {
        for (auto it = rows.begin(); it != rows.end(); ++it)
        {
            if (it->first == over.first)
            {
                if (over.second.isEmpty())
                    rows.erase(it);
                else
                    it->second = over.second;
                // Leaving the loop here is required, because erase invalidates the iterator.
                break;
            }
        }
    }
    QStringList lines{"// header"};
    // Numbers are given after the overrides, so they stay consecutive: dropping the second row
    // moves the third from 5002 to 5001.
    int number = 5000;
    for (const auto& row : rows)
        lines << TableLine(row.first, number++, row.second);
    return lines;
}
} // namespace KavriTest
