#include "KJCsvTable.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{
// Spreadsheets trim blanks and line breaks before they look for a formula, and take a leading tab or
// carriage return as one of its starts.
bool StartsFormula(const QString& text)
{
    for (const QChar c : text)
    {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            return true;
        if (c.isSpace())
            continue;
        return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
               c == QLatin1Char('@');
    }
    return false;
}

// As the number formatter writes values: a sign, digits with one decimal point or comma, an exponent.
bool IsPlainNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}
} // namespace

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
    if (StartsFormula(text) && !(cell.isNumber && IsPlainNumber(text)))
        text.prepend(QLatin1Char('\''));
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

bool KJCsvTable::Write(const QString& path, QString* error, const ZSaveFile::StepHook& hook) const
{
    ZSaveFile file(path, hook);
    if (file.Open() && file.Write(ToUtf8()) && file.Commit())
        return true;
    if (error != nullptr)
        *error = file.GetErrorString();
    return false;
}
