#pragma once
#include "ZSaveFile.h"

#include <QString>
#include <QVector>

// A table written as comma-separated text: UTF-8, one line feed per row. A field holding a comma, a
// quote or a line break is quoted, its quotes doubled; a field that a spreadsheet would take for a
// formula ("=", "+", "-" or "@" first once blanks and line breaks are trimmed, or a leading tab or
// carriage return) gets a leading "'", unless it is a number field holding a plain number.
class KJCsvTable
{
public:
    struct Cell
    {
        QString text;
        bool isNumber = false;
    };

    void AddRow(const QVector<Cell>& row) { mRows.append(row); }
    // A row of text cells.
    void AddTextRow(const QStringList& texts);

    static QString Field(const Cell& cell);
    QByteArray ToUtf8() const;
    // Replaces the file only once the whole table is written; false, with the reason in `error` when
    // given, when it cannot be. `hook` is handed to the save file.
    bool Write(const QString& path, QString* error = nullptr,
               const ZSaveFile::StepHook& hook = ZSaveFile::StepHook()) const;

private:
    QVector<QVector<Cell>> mRows;
};
