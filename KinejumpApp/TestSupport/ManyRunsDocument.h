#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace KJTest
{
// How many runs a document holds, in how many columns from which one of the recorded run's, with how
// many rows each.
struct RunsShape
{
    int runs = 1;
    int columns = 1;
    int rows = 1;
    int firstColumn = 0;
};

// Writes ".kj" documents of many runs, learnt from a document that the program saved with one recorded
// run: the text of its run's elements (the data sets of each column, the run's parameters, attributes
// and number) is repeated once per run with fresh identifiers, run numbers and block files, and the rest
// of what the program saved is kept as it is, so that the program opens the result as a class's own
// saved activity.
class ManyRunsDocument
{
public:
    // Learns the run of `oneRunDocument`; IsValid tells whether it found exactly one.
    explicit ManyRunsDocument(const QString& oneRunDocument);

    bool IsValid() const { return mProblem.isEmpty(); }
    QString Problem() const { return mProblem; }

    // The columns the recorded run fills, in document order: the identifiers of their data sources.
    QStringList ColumnIds() const { return mColumnIds; }

    // Writes the document of that shape; runs are numbered from 1, and the columns are `shape.columns`
    // of ColumnIds from `shape.firstColumn` on. False, with Problem set, when it could not be written.
    bool Write(const QString& path, const RunsShape& shape);

    // The value of a row: run numbers from 1, rows from 0, columns by their place in ColumnIds.
    static double Value(int run, int column, int row);
    // The name the program gives a run of the document.
    QString RunName(int run) const;

    // A block file of a written document: its entry name, and the run and column it holds.
    struct BlockFile
    {
        QString name;
        int run = 0;
        int column = 0;
    };
    // The "main.xml" of the document of that shape, as Write writes it.
    QByteArray MainXml(const RunsShape& shape, QVector<BlockFile>* blockFiles = nullptr) const;

private:
    // A run element's text cut where its copies differ.
    struct Piece
    {
        enum Kind
        {
            Text,
            Id,
            Number,
            Name,
            File,
            Rows,
            Runs
        };
        Kind kind = Text;
        QString text;
    };
    struct RunElement
    {
        int begin = 0; // of the white space before it
        int end = 0;
        QString separator;
        int column = -1; // for a data set of a column
        QVector<Piece> pieces;
    };

    bool Learn(const QString& mainXml);

    QString mTemplate;
    QList<QPair<QString, QByteArray>> mFiles;
    QVector<RunElement> mRunElements;
    QStringList mColumnIds;
    QString mRunId;
    QString mRunNumber;
    QString mRunName;
    QString mProblem;
};
} // namespace KJTest
