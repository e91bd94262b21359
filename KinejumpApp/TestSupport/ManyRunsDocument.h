#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace KJTest
{
// How many runs a document holds, in how many columns, with how many rows each.
struct RunsShape
{
    int runs = 1;
    int columns = 1;
    int rows = 1;
};

// Writes ".kj" documents of many runs, learnt from a document that the program saved with one recorded
// run: its run's elements (the data sets of each column, the run's parameters, attributes and number) are
// repeated once per run with fresh identifiers, run numbers and block files, and everything else is kept
// as saved, so that the program opens the result as a class's own saved activity.
class ManyRunsDocument
{
public:
    // Learns the run of `oneRunDocument`; IsValid tells whether it found exactly one.
    explicit ManyRunsDocument(const QString& oneRunDocument);

    bool IsValid() const { return mProblem.isEmpty(); }
    QString Problem() const { return mProblem; }

    // The columns the recorded run fills, in document order: the identifiers of their data sources.
    QStringList ColumnIds() const { return mColumnIds; }

    // Writes the document of that shape; runs are numbered from 1, columns are the first
    // `shape.columns` of ColumnIds. False, with Problem set, when it could not be written.
    bool Write(const QString& path, const RunsShape& shape);

    // The value of a row: run numbers from 1, columns and rows from 0.
    static double Value(int run, int column, int row);
    // The name the program gives a run of the document.
    QString RunName(int run) const;
    // The "main.xml" of the document of that shape, as Write writes it.
    QByteArray MainXml(const RunsShape& shape, QList<QPair<QString, int>>* blockFiles = nullptr);

private:
    QByteArray mTemplate;
    QList<QPair<QString, QByteArray>> mFiles;
    QStringList mColumnIds;
    QString mRunId;
    QString mRunNumber;
    QString mRunName;
    QString mProblem;
};
} // namespace KJTest
