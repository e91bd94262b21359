/*
 * Builds small objects of the program, lets their own save code turn them into XML, and stores
 * each result as one file in a folder per fuzz target. main creates the application object, sets
 * the output root and then calls one function per kind of input, each of which ends in Write. The
 * functions that use a manager or the repository bring it up and reset or stop it themselves, so
 * they do not build on each other's state. The block file seeds are sample files behind a short
 * header, and the pasted HTML is a fixed text.
 */
#include "FuzzTarget.h"
#include "StorageExercise.h"

#include "DomUtils.h"
#include "IDataStore.h"
#include "Namespace.h"
#include "QtMmlDocument.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZClockTimerMeasurement.h"
#include "ZDataCache.h"
#include "ZDataParameterManager.h"
#include "ZDataSegment.h"
#include "ZDataValue.h"
#include "ZExperimentalConstant.h"
#include "ZIndexCache.h"
#include "ZIntervalCache.h"
#include "ZModelRangeCache.h"
#include "ZNumberedObjectID.h"
#include "ZSensorMeasurement.h"
#include "ZStringCache.h"
#include "ZTimeMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <cstdio>
#include <memory>

// Writes seed inputs for the fuzz targets from elements the program itself saves:
//   kavri_fuzz_seeds <corpus folder>
// The block file names are then pointed at the sample files every storage input is opened against.
namespace
{
// Set once in main before the first seed is written; Write puts it in front of each path.
QString gOut;

// Creates the target's folder, and the corpus folder above it, when missing. A seed of the same
// name is replaced, so names must be unique within a target.
void Write(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(gOut + QLatin1Char('/') + target);
    KavriFuzz::WriteFile(gOut + QLatin1Char('/') + target + QLatin1Char('/') + name, bytes);
}

// Copies the element with its whole subtree into a document of its own, where it becomes the root;
// the caller's element stays where it was. The indent of -1 keeps the writer from adding white
// space, so the seeds stay small.
QByteArray Text(const QDomElement& element)
{
    QDomDocument doc;
    doc.appendChild(doc.importNode(element, true));
    return doc.toByteArray(-1);
}

void Segments()
{
    QDomDocument doc;
    // Saves one segment over the two stores and then replaces the block file names in its XML.
    // Names are given out in the order of the child elements that have a FileName attribute; a
    // child beyond the end of the list keeps the name it was saved with.
    auto save =
        [&](const QString& name, IDataStorage* dependent, IDataStorage* independent, const QStringList& files)
    {
        ZDataSegment segment(dependent, independent, nullptr);
        QDomElement element = doc.createElement(QStringLiteral("DataSegmentElement"));
        segment.Save(element);
        int k = 0;
        for (QDomElement part = element.firstChildElement(); !part.isNull(); part = part.nextSiblingElement())
            if (part.hasAttribute(QStringLiteral("FileName")) && k < files.size())
                part.setAttribute(QStringLiteral("FileName"), files[k++]);
        Write(QStringLiteral("storage_xml"), name, Text(element));
    };
    // Sixteen numbers, 0 to 7.5 in steps of 0.5, the same count as the interval and model range
    // stores they are paired with.
    auto numbers = []
    {
        auto* cache = new ZDataCache(false);
        cache->Initialize(0);
        for (int i = 0; i < 16; ++i)
            cache->AddData(ZDataValue(i * 0.5));
        return cache;
    };
    // Four texts, one of them empty, to match the four rows of the index store.
    auto texts = []
    {
        auto* cache = new ZStringCache(false);
        cache->Initialize(0);
        for (const char* t : {"alpha", "b", "", "x"})
            cache->AddData(ZStringValue(QString::fromUtf8(t)));
        return cache;
    };
    // The values follow the 0.05 spacing given to the constructor, from 0 to 0.75. The exclusion
    // makes the saved element describe excluded data as well as plain rows; the recovery records
    // are not needed here.
    auto interval = []
    {
        auto* cache = new ZIntervalCache(0.05);
        cache->AddData(ZDataValue(0.0));
        for (int i = 1; i < 16; ++i)
            cache->AddData(ZDataValue(i * 0.05));
        QVector<IncludeExcludeRecoveryRec> records;
        cache->ExcludeDataRange(3, 2, records);
        return cache;
    };
    auto index = []
    {
        auto* cache = new ZIndexCache();
        for (int i = 0; i < 4; ++i)
            cache->AddData(ZDataValue(double(i)));
        return cache;
    };
    const QString a = KavriFuzz::SampleBlockFile(0);
    const QString b = KavriFuzz::SampleBlockFile(1);
    save(QStringLiteral("numbers_over_interval"), numbers(), interval(), {a});
    save(QStringLiteral("texts_over_index"), texts(), index(), {b});
    save(QStringLiteral("numbers_over_model_range"), numbers(), new ZModelRangeCache(0.0, 1.5, 16u), {a});
    save(QStringLiteral("empty_file"), numbers(), numbers(), {KavriFuzz::SampleBlockFile(2), a});
    // The stores differ in length here, sixteen numbers over four texts, unlike the pairs above.
    save(QStringLiteral("linked_files"), numbers(), texts(),
         {KavriFuzz::SampleBlockFile(3), KavriFuzz::SampleBlockFile(4)});
    // Both stores are pointed at the same block file, so a reader meets one file opened for two
    // columns.
    save(QStringLiteral("one_file_twice"), numbers(), numbers(), {a, a});
}

// The sample files have to be written first, since read() takes their bytes back from the staging
// folder.
void BlockFiles()
{
    KavriFuzz::WriteSampleBlockFiles();
    const QString data = KavriFuzz::StagingFolder() + QStringLiteral("/data/");
    auto read = [&](int k)
    {
        QFile file(KavriFuzz::StagingFolder() + QLatin1Char('/') + KavriFuzz::SampleBlockFile(k));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    // A seed is one kind byte, the row count as four bytes in the machine's own order, then the
    // file. On a little-endian machine the numbers seed begins 00 10 00 00 00 and the texts seed
    // 01 04 00 00 00.
    auto seed = [](char kind, quint32 count, const QByteArray& file)
    {
        QByteArray bytes(1, kind);
        bytes.append(reinterpret_cast<const char*>(&count), 4);
        return bytes + file;
    };
    Write(QStringLiteral("block_file"), QStringLiteral("numbers"), seed(0, 16, read(0)));
    Write(QStringLiteral("block_file"), QStringLiteral("texts"), seed(1, 4, read(1)));
    // The same file as the numbers seed under another kind byte, so the same bytes are read in a
    // second way.
    Write(QStringLiteral("block_file"), QStringLiteral("references"), seed(2, 16, read(0)));
}

void RunParameters()
{
    using namespace ZData;
    ZDataParameterManager::Start();
    ZDataParameterManager* manager = ZDataParameterManager::Instance();
    // The manager is shared by the whole process: it is emptied here so that only the two runs
    // below are saved, and again after saving.
    manager->Reset();
    // Fixed identifiers, here and for the runs, keep the seed from changing each time the tool is
    // run.
    const ExperimentUID player(
        QUuid(0x8a4f3b2e, 0x5c6d, 0x4e7f, 0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7));
    const ExperimentUID tags(
        QUuid(0x1b2c3d4e, 0x5f60, 0x4172, 0x83, 0x94, 0xa5, 0xb6, 0xc7, 0xd8, 0xe9, 0xfa));
    manager->AddRunParameter(player, QStringLiteral("KJUserName"), DataParameter::Attribute::Custom);
    manager->AddRunParameter(tags, QStringLiteral("Tags"), DataParameter::Attribute::Custom);
    for (unsigned int run = 1; run <= 2; ++run)
    {
        // The run number is the last byte of the identifier, which keeps the two sets apart. The
        // set is created before any value is stored under it.
        const ExperimentUID set(
            QUuid(0x2c3d4e5f, 0x6071, 0x4283, 0x94, 0xa5, 0xb6, 0xc7, 0xd8, 0xe9, 0xfa, quint8(run)));
        manager->CreateRunParameterSet(set);
        manager->_SetRunParameterValue(set, DataParameter::RunNumber, run, true);
        manager->_SetRunParameterValue(set, DataParameter::RunName, QStringLiteral("Run %1").arg(run), true);
        // A constant time instead of the current one, again so that the seed stays the same. The
        // values around it cover a number, text, a time, a map and a list.
        manager->_SetRunParameterValue(set, DataParameter::RunStartTime,
                                       QDateTime::fromSecsSinceEpoch(1700000000), true);
        manager->_SetRunParameterValue(set, DataParameter::SampleRates,
                                       QVariantMap{{QStringLiteral("{sensor}"), 0.05}}, true);
        manager->_SetRunParameterValue(set, DataParameter::RecordingMode, 1, true);
        manager->_SetRunParameterValue(set, player, QStringLiteral("Ann"), true);
        manager->_SetRunParameterValue(set, tags, QStringList{QStringLiteral("a"), QStringLiteral("b")},
                                       true);
    }
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("RunParameters"));
    manager->Save(element);
    Write(QStringLiteral("run_parameters"), QStringLiteral("two_runs"), Text(element));
    manager->Reset();
}

void DataSources()
{
    ZDataValue::InitializeEnvironment();
    ZData::StartRepository();
    const ExperimentUID id(QUuid(0x6b1d0c4e, 0x1f2a, 0x4c3b, 0x9d, 0x8e, 0x7f, 0x60, 0x51, 0x42, 0x33, 0x24));
    struct Kind
    {
        char code;
        const char* name;
        std::unique_ptr<ZDataSource> source;
    };
    ZData::IDataStore* store = dynamic_cast<ZData::IDataStore*>(ZData::Repository());
    // The sources are built on the running repository's store, so StartRepository has to come
    // first. The code becomes the first byte of the seed and is not the array position: the
    // constant is at index 4 but has code 5.
    Kind kinds[] = {{0, "user_entered", std::make_unique<ZUserEnteredDataMeasurement>(store)},
                    {1, "sensor", std::make_unique<ZSensorMeasurement>(store, id)},
                    {2, "time", std::make_unique<ZTimeMeasurement>(store, id, false)},
                    {4, "clock_timer", std::make_unique<ZClockTimerMeasurement>(store)},
                    {5, "constant", std::make_unique<ZExperimentalConstant>(store, id, true)}};
    for (Kind& kind : kinds)
    {
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("DataSource"));
        kind.source->Save(element);
        Write(QStringLiteral("data_source"), QString::fromLatin1(kind.name),
              QByteArray(1, kind.code) + Text(element));
        // Destroyed here because the array itself lives until the function returns, which is after
        // the repository has been stopped.
        kind.source.reset();
    }
    ZData::StopRepository();
}

void Numbering()
{
    using Namespaces::ZNumberedObjectID;
    // The numbering is static state, so it is cleared before the seed is built and again once it
    // has been saved.
    ZNumberedObjectID::Reset();
    for (int i = 0; i < 3; ++i)
        ZNumberedObjectID::Create(Namespaces::Namespace::Run);
    ZNumberedObjectID::Create(Namespaces::Namespace::Trial);
    // Deleting number 2 out of three runs gives the saved state a deletion as well as objects
    // still in use.
    ZNumberedObjectID(Namespaces::Namespace::Run, 2).Delete(true);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("NameFactory"));
    ZNumberedObjectID::Save(element);
    Write(QStringLiteral("namespaces"), QStringLiteral("runs_and_trials"), Text(element));
    ZNumberedObjectID::Reset();
}

// What a copied equation puts on the clipboard, as UTF-8 and as another program's UTF-16 with its mark.
void Equations()
{
    const struct
    {
        const char* name;
        const char* source;
    } equations[] = {
        {"tokens", "<math><mi>x</mi><mo>=</mo><mn>2</mn></math>"},
        {"fraction_and_root", "<math><mfrac bevelled=\"true\"><mn>1</mn><msqrt><mi>y</mi><mo>+</mo><mn>1</mn>"
                              "</msqrt></mfrac></math>"},
        {"scripts_and_rows", "<math><mrow><msubsup><mi>a</mi><mn>0</mn><mn>2</mn></msubsup><mover><mi>v</mi>"
                             "<mo>&#x2192;</mo></mover></mrow><mroot><mi>z</mi><mn>3</mn></mroot></math>"},
        {"table_and_style",
         "<math><mstyle mathcolor=\"red\"><mtable><mtr><mtd><mi>&alpha;</mi><mo>,</mo></mtd>"
         "<mtd><mtext>t &lt; 5 s</mtext></mtd></mtr></mtable><mspace width=\"1em\"/></mstyle>"
         "<munderover><mo>&sum;</mo><mi>i</mi><mi>n</mi></munderover></math>"},
    };
    for (const auto& equation : equations)
    {
        // The markup goes through the document class and back, so the seed holds what toString
        // writes and not the literal above.
        QtMmlDocument document;
        document.setContent(QString::fromUtf8(equation.source));
        const QString written = document.toString();
        Write(QStringLiteral("mathml_paste"), QString::fromLatin1(equation.name), written.toUtf8());
        // FF FE is the byte order mark of little-endian UTF-16. The length is passed explicitly,
        // and each unit then follows low byte first: the arrow U+2192 becomes 92 21.
        QByteArray utf16("\xFF\xFE", 2);
        for (const QChar c : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + written)
        {
            utf16.append(char(c.unicode() & 0xFF));
            utf16.append(char(c.unicode() >> 8));
        }
        Write(QStringLiteral("mathml_paste"), QString::fromLatin1(equation.name) + QStringLiteral("_utf16"),
              utf16);
    }
}

// HTML as other programs put it on the clipboard: a copied selection with a table, a list and loose tags.
void PastedHtml()
{
    // Written as it stands, with no parsing. It holds unclosed p, td and li tags, an attribute
    // without quotes, a table inside a cell and a ">" inside a quoted title.
    Write(QStringLiteral("mathml_paste"), QStringLiteral("html_fragment"),
          "<html><head><meta charset=\"utf-8\"><style>td { padding: 2px }</style></head><body>"
          "<!--StartFragment--><p style=\"font-size:12pt\">Run <b>3<br>speed</b> &amp; time<p>next"
          "<table border=1><tr><td>t<td>x<tr><th>1</th><td><table><tr><td>0.5</td></tr></table>"
          "</table><ul><li>one<li>two <img src=\"a.png\"/></ul><span title=\"a>b\">c</span>"
          "<!--EndFragment--></body></html>");
}

// Trees of typed expressions as a scope saves them into its "Expression" elements, one under the old rules.
void CalcTrees()
{
    // The rules text goes into the saved element as an attribute and does not affect the parse
    // below. The bytes C2 B0 are the degree sign in UTF-8.
    const struct
    {
        const char* name;
        const char* text;
        const char* rules;
    } trees[] = {
        {"sum", "b = a + 1", "1.1"},
        {"powers_and_calls", "y=2*(x+1)^2-abs(x)", "1.1"},
        {"arguments", "m = mod(7, 3)", "1.1"},
        {"comparison_and_exponent", "z = 3.25e-3*x <= 7", "1.1"},
        {"degrees_and_implied_product", "w=sin(30\xC2\xB0)*2x", "1.1"},
        {"smooth_old_rules", "s = smooth(6, x)", "1.0"},
        {"unparsed_text", "u = 2 +* 3", "1.1"},
    };
    ZCalcManager::Start(nullptr);
    ZCalcManager::Instance()->Reset();
    ZCalcParser* parser = ZCalcManager::Instance()->GetCalcParserObject();
    for (const auto& tree : trees)
    {
        // Clears what the previous text left behind, so that the staged root saved below belongs
        // to this text. The last entry, "u = 2 +* 3", takes the same path and is saved from
        // whatever the parser staged for it.
        parser->ClearParseState(true);
        parser->ParseFromString(tree.text, false);
        QDomDocument doc;
        QDomElement expression = doc.createElement(QStringLiteral("Expression"));
        DomUtils::SetAttribute(expression, QStringLiteral("RulesVersion"), QString::fromLatin1(tree.rules));
        DomUtils::SetAttribute(expression, QStringLiteral("UsesDC"), QStringLiteral("FALSE"));
        doc.appendChild(expression);
        ZCalcSaveOpenHelper helper(parser, ZCalcParserLib::DocumentScope, 1.1);
        helper.SaveAbstractSyntaxTree(expression, parser->GetStagedExpressionRoot());
        Write(QStringLiteral("calc_tree_element"), QString::fromLatin1(tree.name),
              DomUtils::ToByteArray(doc, -1));
    }
    // The parser is obtained from the manager, so its state is cleared before the manager is
    // stopped.
    parser->ClearParseState(true);
    ZCalcManager::Stop();
}
} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted; otherwise nothing is written and the exit code is 2.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kavri_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    KavriFuzz::EnsureApplication();
    // Must come before the calls below, which all write under this folder.
    gOut = QString::fromLocal8Bit(argv[1]);
    Segments();
    BlockFiles();
    RunParameters();
    DataSources();
    Numbering();
    Equations();
    PastedHtml();
    CalcTrees();
    return 0;
}
