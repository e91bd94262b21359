/*
 * Makes a document with many runs out of a recorded one with a single run. The constructor keeps
 * the archive's other entries as they are, while Learn finds each stretch of main.xml that belongs
 * to the run and cuts it into fixed text and the values that differ between runs. Write then has
 * MainXml repeat those stretches for each wanted run and packs the result with block files of
 * computed values. Runs and rows are counted from 1 and 0, and a column's number is its place
 * among the run's file-backed columns. Problems are kept as text in mProblem.
 */
#include "ManyRunsDocument.h"

#include "FileException.h"
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"
#include "ZDataParameter.h"
#include "ZDataValue.h"
#include "ZStoredRecord.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>

#include <cstring>
#include <utility>

namespace KJTest
{
namespace
{
const QString kMainXml = QStringLiteral("main.xml");
const QString kDataSource = QStringLiteral("DataSource");
const QString kDataSet = QStringLiteral("DataSet");
const QString kDataSetAttributes = QStringLiteral("DataSetAttributes");
const QString kDataSetId = QStringLiteral("DataSetID");
const QString kDataGroup = QStringLiteral("DataGroup");
const QString kDataGroupNumber = QStringLiteral("DataGroupNumber");
const QString kRunParameterSet = QStringLiteral("RunParameterSet");
const QString kRunParameterId = QStringLiteral("RunParameterID");
const QString kRunNumber = QStringLiteral("RunNumber");
const QString kRunName = QStringLiteral("RunName");
const QString kDependentStorage = QStringLiteral("DependentStorageElement");
const QString kIndependentStorage = QStringLiteral("IndependentStorageElement");
const QString kFileName = QStringLiteral("FileName");
const QString kDataCacheDataSize = QStringLiteral("DataCacheDataSize");
const QString kCacheDataCount = QStringLiteral("CacheDataCount");
const QString kNamespace = QStringLiteral("namespace");
const QString kNameId = QStringLiteral("nameID");
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");
const QString kRunNamespace = QStringLiteral("Run");
const QString kRuns = QStringLiteral("Runs");
const QString kCurrentRunId = QStringLiteral("CurrentRunId");
const QString kEuid = QStringLiteral("EUID");

// An element whose end tag has not been read yet. A list of these serves as the stack of
// ancestors, outermost first.
struct Open
{
    QString tag;
    QXmlStreamAttributes attributes;
};

// A block file's name as the storages make them, with a hexadecimal part longer than any they make.
QString BlockFileName(int index)
{
    // The index appears twice, in hexadecimal with eight digits and in decimal: 17 gives
    // "data/Z_4b4a000000000011_17.tmp".
    return QStringLiteral("data/Z_4b4a0000%1_%2.tmp").arg(index, 8, 16, QLatin1Char('0')).arg(index);
}

QByteArray Records(int run, int column, int rows)
{
    // Fixed-size records lie one after another, and row r starts at r times the record size. The
    // buffer is not initialised, so the loop has to write each of its rows. Zero rows give an
    // empty file.
    QByteArray bytes(rows * int(ZStoredRecord::Size), Qt::Uninitialized);
    for (int row = 0; row < rows; ++row)
        ZStoredRecord::Write(reinterpret_cast<unsigned char*>(bytes.data()) + row * int(ZStoredRecord::Size),
                             ZDataValue::StateReal, ManyRunsDocument::Value(run, column, row));
    return bytes;
}
} // namespace

ManyRunsDocument::ManyRunsDocument(const QString& oneRunDocument)
{
    QByteArray mainXml;
    try
    {
        ZArchiveReader reader;
        reader.Open(oneRunDocument);
        for (int entry = 0; entry < reader.GetEntryCount(); ++entry)
        {
            const QString name = reader.GetEntryName(entry);
            // The description is set apart to be rewritten. Names ending in a slash are folders
            // and hold no data, so they are left out.
            if (name == kMainXml)
                mainXml = reader.ReadEntry(entry);
            else if (!name.endsWith(QLatin1Char('/')))
                mFiles.append({name, reader.ReadEntry(entry)});
        }
    }
    catch (const FileException& e)
    {
        mProblem = QStringLiteral("%1 does not open: code %2").arg(oneRunDocument).arg(e.GetErrorCode());
        return;
    }
    // An archive without main.xml passes an empty text, in which Learn finds no run, and so it
    // ends here as well.
    if (!Learn(QString::fromUtf8(mainXml)))
        mProblem = oneRunDocument + QStringLiteral(": ") + mProblem;
}

// Reads the text twice. The first pass makes sure there is exactly one run and collects its ID,
// number and columns; the second needs these to recognise the run's elements and note where they
// lie. A last loop cuts the elements at the values that change. False leaves the reason in
// mProblem.
bool ManyRunsDocument::Learn(const QString& mainXml)
{
    mTemplate = mainXml;
    const QString run = QString::number(ZData::DataParameter::DataGroup::Run);
    QSet<QString> runIds;
    QSet<QString> runNumbers;
    QStringList runFiles;
    {
        QXmlStreamReader xml(mTemplate);
        QVector<Open> open;
        while (!xml.atEnd())
        {
            const QXmlStreamReader::TokenType token = xml.readNext();
            // Elements are pushed only after they have been examined, so during the checks the top
            // of the stack is the parent.
            if (token == QXmlStreamReader::EndElement)
                open.removeLast();
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QString tag = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (tag == kDataSet && attributes.value(kDataGroup) == run)
            {
                runIds.insert(attributes.value(kDataSetId).toString());
                runNumbers.insert(attributes.value(kDataGroupNumber).toString());
            }
            // The storage must lie two levels below a data set of the run, which itself lies
            // directly in a data source. The size check keeps the index three places back inside
            // the list.
            if (tag == kDependentStorage && attributes.hasAttribute(kFileName) && open.size() >= 3 &&
                open[open.size() - 2].tag == kDataSet &&
                open[open.size() - 2].attributes.value(kDataGroup) == run &&
                open[open.size() - 3].tag == kDataSource)
            {
                // The order of this list gives the columns their numbers, used by the shape, by
                // Value and for the block files.
                mColumnIds.append(open[open.size() - 3].attributes.value(kEuid).toString());
                runFiles.append(attributes.value(kFileName).toString());
            }
            // Block files are generated only for dependent columns, so a document that keeps an
            // independent one in a file cannot be multiplied.
            if (tag == kIndependentStorage && attributes.hasAttribute(kFileName))
            {
                mProblem = QStringLiteral("a run's independent column is stored in a file");
                return false;
            }
            open.append({tag, attributes});
        }
        if (xml.hasError())
        {
            mProblem = QStringLiteral("main.xml does not read: %1").arg(xml.errorString());
            return false;
        }
    }
    // As sets, these count a run once however many data sets name it, so any size but one means no
    // run or several.
    if (runIds.size() != 1 || runNumbers.size() != 1 || mColumnIds.isEmpty())
    {
        mProblem = QStringLiteral("%1 runs in %2 columns, not one").arg(runIds.size()).arg(mColumnIds.size());
        return false;
    }
    mRunId = *runIds.begin();
    mRunNumber = *runNumbers.begin();
    // The run's recorded block files go, since generated ones take their place. Going backwards
    // keeps the indexes still to be visited unchanged by a removal.
    for (int i = mFiles.size() - 1; i >= 0; --i)
        if (runFiles.contains(mFiles[i].first))
            mFiles.removeAt(i);

    // Where each of the run's elements lies in the text, with the white space before it.
    QXmlStreamReader xml(mTemplate);
    QVector<Open> open;
    // The number of open elements when the current run element began, or -1 outside one. Elements
    // inside it belong to its text and are not cut out on their own.
    int runElementDepth = -1;
    int tokenStart = 0;
    // Start of the white space directly before the current token, or -1 when something else stands
    // there.
    int spaceStart = -1;
    RunElement element;
    while (!xml.atEnd())
    {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The reader reports the end of a token with the '<' of the next one, if any: a start tag is
        // found from its end, which it reports right.
        const int tokenEnd = int(xml.characterOffset());
        if (token == QXmlStreamReader::StartElement)
        {
            // A raw '<' cannot stand inside an attribute's value, so the last one before the tag's
            // end is where the tag begins.
            const int elementStart = int(mTemplate.lastIndexOf(QLatin1Char('<'), tokenEnd - 1));
            const QString tag = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            const Open* parent = open.isEmpty() ? nullptr : &open.last();
            // Most elements name the run by its ID. Attributes without a data set ID, and names in
            // the run namespace, know it only by its number, so these are compared with the number
            // and only in their own places.
            const bool ofTheRun =
                attributes.value(kDataSetId) == mRunId ||
                (tag == kRunParameterSet && attributes.value(kRunParameterId) == mRunId) ||
                (tag == kDataSetAttributes && !attributes.hasAttribute(kDataSetId) &&
                 attributes.value(kDataGroupNumber) == mRunNumber) ||
                (tag == kNameId && parent != nullptr && parent->tag == kNamespace &&
                 parent->attributes.value(kName) == kRunNamespace && attributes.value(kValue) == mRunNumber);
            if (runElementDepth < 0 && ofTheRun)
            {
                // Noted before the element is pushed: with three elements open this is 3, the push
                // makes it four, and the matching end tag brings it back to 3.
                runElementDepth = open.size();
                element = RunElement();
                // The white space before the element is part of the cut, so each copy brings its
                // own line break and indentation.
                element.begin = spaceStart >= 0 ? spaceStart : elementStart;
                element.separator = mTemplate.mid(element.begin, elementStart - element.begin);
                // The column is -1 for a data source without a block file; MainXml then repeats
                // the element whichever columns are wanted.
                if (tag == kDataSet && parent != nullptr && parent->tag == kDataSource)
                    element.column = int(mColumnIds.indexOf(parent->attributes.value(kEuid).toString()));
            }
            if (runElementDepth >= 0 && attributes.hasAttribute(kRunName))
                mRunName = attributes.value(kRunName).toString();
            if (runElementDepth < 0 && tag == kRuns && attributes.value(kCurrentRunId) == mRunNumber)
            {
                // The current run becomes the last one: a cut of its own, with no text.
                const QString attribute =
                    kCurrentRunId + QStringLiteral("=\"") + mRunNumber + QLatin1Char('"');
                const int at = mTemplate.indexOf(attribute, elementStart);
                // The search runs on through the whole text, so a match beyond this tag's end
                // belongs to another element.
                if (at >= 0 && at < tokenEnd)
                {
                    RunElement current;
                    // Skips the attribute's name, the equals sign and the opening quote: found at
                    // 100, the 12 letters of the name put the value at 114.
                    current.begin = at + kCurrentRunId.size() + 2;
                    current.end = current.begin + mRunNumber.size();
                    // Having a piece already, this cut is passed over by the loop below, which
                    // would look for attributes in it.
                    current.pieces.append({Piece::Runs, QString()});
                    mRunElements.append(current);
                }
            }
            open.append({tag, attributes});
        }
        else if (token == QXmlStreamReader::EndElement)
        {
            open.removeLast();
            // The element was popped just before, so an equal depth means that this end tag closes
            // the run element itself.
            if (runElementDepth == open.size())
            {
                runElementDepth = -1;
                element.end = tokenEnd;
                mRunElements.append(element);
            }
        }
        // Needs the token's start, so it must come before the next line moves that on to the
        // token's end.
        spaceStart = token == QXmlStreamReader::Characters && xml.isWhitespace() ? tokenStart : -1;
        tokenStart = tokenEnd;
    }

    // Each element's text, cut at the values its copies change.
    static const QRegularExpression attribute(QStringLiteral("([A-Za-z]+)=\"([^\"]*)\""));
    // The pieces are compared with the raw text of the file, where special characters are escaped;
    // the reader gave the name unescaped.
    const QString runNameText = mRunName.toHtmlEscaped();
    for (RunElement& cut : mRunElements)
    {
        if (!cut.pieces.isEmpty())
            continue;
        const int from = cut.begin + cut.separator.size();
        const QString text = mTemplate.mid(from, cut.end - from);
        // An attribute called "value" is too common to be taken for a run number anywhere but in
        // these elements.
        const bool nameId = text.startsWith(QLatin1Char('<') + kNameId);
        int at = 0;
        auto match = attribute.globalMatch(text);
        while (match.hasNext())
        {
            const QRegularExpressionMatch found = match.next();
            const QString name = found.captured(1);
            const QString value = found.captured(2);
            Piece::Kind kind = Piece::Text;
            // Identifiers, numbers and names change only where they hold this run's own value, so
            // an equal attribute about something else stays. File names and row counts have no
            // value to compare with and change only inside a numbered column.
            if ((name == kDataSetId || name == kRunParameterId) && value == mRunId)
                kind = Piece::Id;
            else if ((name == kDataGroupNumber || name == kRunNumber || (nameId && name == kValue)) &&
                     value == mRunNumber)
                kind = Piece::Number;
            else if (name == kRunName && value == runNameText)
                kind = Piece::Name;
            else if (name == kFileName && cut.column >= 0)
                kind = Piece::File;
            else if ((name == kDataCacheDataSize || name == kCacheDataCount) && cut.column >= 0)
                kind = Piece::Rows;
            // The position stays where it was, so an attribute that does not change becomes part
            // of the next fixed text.
            if (kind == Piece::Text)
                continue;
            // Only the value between the quotes is replaced. The fixed text before it ends with
            // the opening quote, and the next one begins with the closing quote.
            cut.pieces.append({Piece::Text, text.mid(at, found.capturedStart(2) - at)});
            cut.pieces.append({kind, QString()});
            at = found.capturedEnd(2);
        }
        cut.pieces.append({Piece::Text, text.mid(at)});
    }
    // MainXml goes through the text once from front to back and copies what lies between the cuts,
    // so they must be in ascending order.
    std::sort(mRunElements.begin(), mRunElements.end(),
              [](const RunElement& a, const RunElement& b) { return a.begin < b.begin; });
    return true;
}

double ManyRunsDocument::Value(int run, int column, int row)
{
    // Makes a value that tells where it belongs: run 2, column 1, row 3 gives 2.002003. Runs a
    // thousand apart share their values, and row 1000 of a run comes to the same as row 0 of the
    // next.
    return 1.0 + column + 0.001 * (run % 1000) + 1e-6 * row;
}

QString ManyRunsDocument::RunName(int run) const
{
    // A recorded "Run 1" with number 1 gives "Run 12" for run 12. A name that does not end in the
    // number is the same for all runs.
    if (!mRunName.endsWith(mRunNumber))
        return mRunName;
    return mRunName.left(mRunName.size() - mRunNumber.size()) + QString::number(run);
}

QByteArray ManyRunsDocument::MainXml(const RunsShape& shape, QVector<BlockFile>* blockFiles) const
{
    QVector<QString> ids;
    QVector<QString> numbers;
    QVector<QString> names;
    for (int run = 1; run <= shape.runs; ++run)
    {
        // Derived from the recorded ID and the run's number, so the IDs differ between runs but
        // come out the same each time the document is made.
        ids.append(QUuid::createUuidV5(QUuid(mRunId), QString::number(run)).toString());
        numbers.append(QString::number(run));
        names.append(RunName(run).toHtmlEscaped());
    }
    const QString rows = QString::number(shape.rows);
    QString out;
    // Only an estimate to spare reallocations; the text may grow beyond it.
    out.reserve(mTemplate.size() + shape.runs * (mTemplate.size() / 16));
    int at = 0;
    for (const RunElement& cut : mRunElements)
    {
        out += QStringView(mTemplate).mid(at, cut.begin - at);
        // Moved past the recorded element before anything can skip the rest of the loop, so a
        // column that is not wanted disappears from the text altogether.
        at = cut.end;
        // The current run's number stands once in the document and is not repeated for each run.
        if (cut.pieces.size() == 1 && cut.pieces[0].kind == Piece::Runs)
        {
            out += QString::number(shape.runs);
            continue;
        }
        // With a first column of 2 and three columns, columns 2 to 4 stay. Elements without a
        // column are always kept.
        if (cut.column >= 0 &&
            (cut.column < shape.firstColumn || cut.column >= shape.firstColumn + shape.columns))
            continue;
        for (int run = 1; run <= shape.runs; ++run)
        {
            out += cut.separator;
            for (const Piece& piece : cut.pieces)
            {
                switch (piece.kind)
                {
                case Piece::Text:
                    out += piece.text;
                    break;
                case Piece::Id:
                    out += ids[run - 1];
                    break;
                case Piece::Number:
                    out += numbers[run - 1];
                    break;
                case Piece::Name:
                    out += names[run - 1];
                    break;
                case Piece::File:
                {
                    // Numbers the files from 1, run after run: with three columns from column 2
                    // on, column 3 of run 2 gets (2 - 1) * 3 + 3 - 2 + 1 = 5.
                    const int index = (run - 1) * shape.columns + cut.column - shape.firstColumn + 1;
                    out += BlockFileName(index);
                    if (blockFiles != nullptr)
                        blockFiles->append({BlockFileName(index), run, cut.column});
                    break;
                }
                case Piece::Rows:
                    out += rows;
                    break;
                // Such a piece stands alone in its cut and was dealt with before this loop.
                case Piece::Runs:
                    break;
                }
            }
        }
    }
    out += QStringView(mTemplate).mid(at);
    return out.toUtf8();
}

bool ManyRunsDocument::Write(const QString& path, const RunsShape& shape)
{
    if (!IsValid())
        return false;
    // Of four recorded columns, two from column 2 on are possible and three are not. Zero rows are
    // allowed and give empty block files.
    if (shape.runs < 1 || shape.columns < 1 || shape.firstColumn < 0 ||
        shape.firstColumn + shape.columns > mColumnIds.size() || shape.rows < 0)
    {
        mProblem = QStringLiteral("the recorded run has %1 columns").arg(mColumnIds.size());
        return false;
    }
    QVector<BlockFile> blockFiles;
    // Also fills the list of block files, so it has to run before they are written; the names in
    // the text and in the archive thus come from one place.
    const QByteArray mainXml = MainXml(shape, &blockFiles);
    try
    {
        ZArchiveWriter writer(path);
        writer.AddData(mainXml, kMainXml);
        for (const auto& file : std::as_const(mFiles))
            writer.AddData(file.second, file.first);
        // Each file's bytes are made only when it is added, so the data of all runs is not built
        // up here beforehand.
        for (const BlockFile& file : std::as_const(blockFiles))
            writer.AddData(Records(file.run, file.column, shape.rows), file.name);
        // Inside the try block, so that a failure on finishing the archive is reported like one on
        // adding to it.
        writer.Commit();
    }
    catch (const FileException& e)
    {
        mProblem = QStringLiteral("%1 cannot be written: code %2").arg(path).arg(e.GetErrorCode());
        return false;
    }
    return true;
}
} // namespace KJTest
