#include "ManyRunsDocument.h"

#include "FileException.h"
#include "ZArchiveReader.h"
#include "ZArchiveWriter.h"
#include "ZDataParameter.h"
#include "ZDataValue.h"
#include "ZStoredRecord.h"

#include <QDomElement>
#include <QSet>
#include <QUuid>
#include <QVector>

#include <cstring>
#include <utility>

namespace KJTest
{
namespace
{
const QString kMainXml = QStringLiteral("main.xml");
const QString kDataSet = QStringLiteral("DataSet");
const QString kDataSetAttributes = QStringLiteral("DataSetAttributes");
const QString kDataSetId = QStringLiteral("DataSetID");
const QString kDataGroup = QStringLiteral("DataGroup");
const QString kDataGroupNumber = QStringLiteral("DataGroupNumber");
const QString kRunParameterSet = QStringLiteral("RunParameterSet");
const QString kRunParameterId = QStringLiteral("RunParameterID");
const QString kRunNumber = QStringLiteral("RunNumber");
const QString kRunName = QStringLiteral("RunName");
const QString kDataSegment = QStringLiteral("DataSegmentElement");
const QString kDependentStorage = QStringLiteral("DependentStorageElement");
const QString kIndependentStorage = QStringLiteral("IndependentStorageElement");
const QString kFileName = QStringLiteral("FileName");
const QString kDataCacheDataSize = QStringLiteral("DataCacheDataSize");
const QString kCacheDataCount = QStringLiteral("CacheDataCount");
const QString kNamespace = QStringLiteral("namespace");
const QString kNameId = QStringLiteral("nameID");
const QString kRuns = QStringLiteral("Runs");
const QString kCurrentRunId = QStringLiteral("CurrentRunId");
const QString kEuid = QStringLiteral("EUID");

// Every element below `root`, itself included, in document order.
template <typename Visit> void EachElement(QDomElement root, Visit visit)
{
    QVector<QDomElement> stack{root};
    while (!stack.isEmpty())
    {
        QDomElement element = stack.takeLast();
        visit(element);
        QVector<QDomElement> children;
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            children.append(child);
        for (int i = children.size() - 1; i >= 0; --i)
            stack.append(children[i]);
    }
}

QString StorageFileOf(const QDomElement& dataSet)
{
    return dataSet.firstChildElement(kDataSegment).firstChildElement(kDependentStorage).attribute(kFileName);
}

// A block file's name as the storages make them, with a hexadecimal part longer than any they make.
QString BlockFileName(int index)
{
    return QStringLiteral("data/Z_4b4a0000%1_%2.tmp").arg(index, 8, 16, QLatin1Char('0')).arg(index);
}

QByteArray Records(int run, int column, int rows)
{
    QByteArray bytes(rows * int(ZStoredRecord::Size), Qt::Uninitialized);
    for (int row = 0; row < rows; ++row)
        ZStoredRecord::Write(reinterpret_cast<unsigned char*>(bytes.data()) + row * int(ZStoredRecord::Size),
                             ZDataValue::StateReal, ManyRunsDocument::Value(run, column, row));
    return bytes;
}

struct BlockFile
{
    QString name;
    int run = 0;
    int column = 0;
};
} // namespace

ManyRunsDocument::ManyRunsDocument(const QString& oneRunDocument)
{
    try
    {
        ZArchiveReader reader;
        reader.Open(oneRunDocument);
        for (int entry = 0; entry < reader.GetEntryCount(); ++entry)
        {
            const QString name = reader.GetEntryName(entry);
            if (name == kMainXml)
                mTemplate = reader.ReadEntry(entry);
            else if (!name.endsWith(QLatin1Char('/')))
                mFiles.append({name, reader.ReadEntry(entry)});
        }
    }
    catch (const FileException& e)
    {
        mProblem = QStringLiteral("%1 does not open: code %2").arg(oneRunDocument).arg(e.GetErrorCode());
        return;
    }
    QDomDocument xml;
    if (!xml.setContent(mTemplate))
    {
        mProblem = QStringLiteral("%1 holds no readable main.xml").arg(oneRunDocument);
        return;
    }
    const QString run = QString::number(ZData::DataParameter::DataGroup::Run);
    QSet<QString> runIds;
    QSet<QString> runNumbers;
    QStringList runFiles;
    EachElement(xml.documentElement(),
                [&](const QDomElement& element)
                {
                    if (element.tagName() != kDataSet || element.attribute(kDataGroup) != run)
                        return;
                    runIds.insert(element.attribute(kDataSetId));
                    runNumbers.insert(element.attribute(kDataGroupNumber));
                    const QString file = StorageFileOf(element);
                    if (!file.isEmpty())
                    {
                        mColumnIds.append(element.parentNode().toElement().attribute(kEuid));
                        runFiles.append(file);
                    }
                });
    if (runIds.size() != 1 || runNumbers.size() != 1 || mColumnIds.isEmpty())
    {
        mProblem = QStringLiteral("%1 holds %2 runs in %3 columns, not one")
                       .arg(oneRunDocument)
                       .arg(runIds.size())
                       .arg(mColumnIds.size());
        return;
    }
    mRunId = *runIds.begin();
    mRunNumber = *runNumbers.begin();
    EachElement(xml.documentElement(),
                [&](const QDomElement& element)
                {
                    if (element.hasAttribute(kRunName) &&
                        element.parentNode().toElement().attribute(kRunParameterId) == mRunId)
                        mRunName = element.attribute(kRunName);
                });
    for (int i = mFiles.size() - 1; i >= 0; --i)
        if (runFiles.contains(mFiles[i].first))
            mFiles.removeAt(i);
}

double ManyRunsDocument::Value(int run, int column, int row)
{
    return 1.0 + column + 0.001 * (run % 1000) + 1e-6 * row;
}

QString ManyRunsDocument::RunName(int run) const
{
    if (!mRunName.endsWith(mRunNumber))
        return mRunName;
    return mRunName.left(mRunName.size() - mRunNumber.size()) + QString::number(run);
}

namespace
{
bool Within(const QDomNode& node, const QDomNode& ancestor)
{
    for (QDomNode parent = node.parentNode(); !parent.isNull(); parent = parent.parentNode())
        if (parent == ancestor)
            return true;
    return false;
}

// The elements of the recorded run, each to be repeated once per run in its place.
QVector<QDomElement> RunElements(const QDomElement& root, const QString& runId, const QString& runNumber)
{
    QVector<QDomElement> elements;
    EachElement(
        root,
        [&](const QDomElement& element)
        {
            const bool ofTheRun =
                element.attribute(kDataSetId) == runId ||
                (element.tagName() == kRunParameterSet && element.attribute(kRunParameterId) == runId) ||
                (element.tagName() == kDataSetAttributes && !element.hasAttribute(kDataSetId) &&
                 element.attribute(kDataGroupNumber) == runNumber) ||
                (element.tagName() == kNameId && element.parentNode().toElement().tagName() == kNamespace &&
                 element.parentNode().toElement().attribute(QStringLiteral("name")) == QLatin1String("Run") &&
                 element.attribute(QStringLiteral("value")) == runNumber);
            if (ofTheRun && (elements.isEmpty() || !Within(element, elements.last())))
                elements.append(element);
        });
    return elements;
}
} // namespace

QByteArray ManyRunsDocument::MainXml(const RunsShape& shape, QList<QPair<QString, int>>* blockFiles)
{
    QDomDocument xml;
    xml.setContent(mTemplate);
    const QDomElement root = xml.documentElement();
    const QStringList columns = mColumnIds.mid(0, shape.columns);
    int fileIndex = 0;
    for (QDomElement element : RunElements(root, mRunId, mRunNumber))
    {
        QDomNode parent = element.parentNode();
        const QDomNode next = element.nextSibling();
        parent.removeChild(element);
        const bool dataSet = element.tagName() == kDataSet;
        const int column = dataSet ? columns.indexOf(parent.toElement().attribute(kEuid)) : -1;
        if (dataSet && !StorageFileOf(element).isEmpty() && column < 0)
            continue;
        for (int run = 1; run <= shape.runs; ++run)
        {
            QDomElement copy = element.cloneNode(true).toElement();
            const QString id = QUuid::createUuidV5(QUuid(mRunId), QString::number(run)).toString();
            EachElement(copy,
                        [&](QDomElement part)
                        {
                            if (part.attribute(kDataSetId) == mRunId)
                                part.setAttribute(kDataSetId, id);
                            if (part.attribute(kRunParameterId) == mRunId)
                                part.setAttribute(kRunParameterId, id);
                            if (part.attribute(kDataGroupNumber) == mRunNumber)
                                part.setAttribute(kDataGroupNumber, run);
                            if (part.attribute(kRunNumber) == mRunNumber)
                                part.setAttribute(kRunNumber, run);
                            if (part.hasAttribute(kRunName) && part.attribute(kRunName) == mRunName)
                                part.setAttribute(kRunName, RunName(run));
                            if (part.tagName() == kNameId)
                                part.setAttribute(QStringLiteral("value"), run);
                            if (part.tagName() == kDependentStorage && part.hasAttribute(kFileName))
                            {
                                const QString name = BlockFileName(++fileIndex);
                                part.setAttribute(kFileName, name);
                                part.setAttribute(kDataCacheDataSize, shape.rows);
                                if (blockFiles != nullptr)
                                    blockFiles->append({name, (run - 1) * columns.size() + column});
                            }
                            if (part.tagName() == kIndependentStorage && part.hasAttribute(kCacheDataCount))
                                part.setAttribute(kCacheDataCount, shape.rows);
                        });
            parent.insertBefore(copy, next);
        }
    }
    EachElement(root,
                [&](QDomElement element)
                {
                    if (element.tagName() == kRuns && element.attribute(kCurrentRunId) == mRunNumber)
                        element.setAttribute(kCurrentRunId, shape.runs);
                });
    return xml.toByteArray(1);
}

bool ManyRunsDocument::Write(const QString& path, const RunsShape& shape)
{
    if (!IsValid())
        return false;
    if (shape.runs < 1 || shape.columns < 1 || shape.columns > mColumnIds.size() || shape.rows < 0)
    {
        mProblem = QStringLiteral("the recorded run has %1 columns").arg(mColumnIds.size());
        return false;
    }
    QList<QPair<QString, int>> blockFiles;
    const QByteArray mainXml = MainXml(shape, &blockFiles);
    try
    {
        ZArchiveWriter writer(path);
        writer.AddData(mainXml, kMainXml);
        for (const auto& file : std::as_const(mFiles))
            writer.AddData(file.second, file.first);
        for (const auto& file : std::as_const(blockFiles))
            writer.AddData(Records(file.second / shape.columns + 1, file.second % shape.columns, shape.rows),
                           file.first);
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
