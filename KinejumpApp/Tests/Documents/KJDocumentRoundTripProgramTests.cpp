// Documents opened and saved by the started program, with its window shown and drawn, and hidden.
#include "DocumentFiles.h"
#include "EventPump.h"
#include "KJDocumentManager.h"
#include "MainWindow.h"
#include "MessageLogCapture.h"
#include "ProgramWindowFixture.h"
#include "WindowTest.h"
#include "ZDataSymbol.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QTemporaryDir>
#include <QtTest/QTest>

using KJTest::App;

namespace
{
// Runs under a window system in an entry of its own (the program opens and saves some fifty times).
class KJDocumentRoundTripProgramTest : public KJTest::ProgramWindowFixture
{
protected:
    void TearDown() override
    {
        // The next test starts the symbols of its runs from the beginning, as a fresh program does.
        ZDataSymbol::Reset();
        ProgramWindowFixture::TearDown();
    }

    // The root's children of a saved document.
    static QList<QDomElement> Parts(const QByteArray& mainXml)
    {
        // Bytes that do not parse leave the document without a root, and the list comes back
        // empty. Only direct children count, so nested elements stay inside their part.
        QDomDocument document;
        document.setContent(mainXml);
        QList<QDomElement> parts;
        for (QDomElement part = document.documentElement().firstChildElement(); !part.isNull();
             part = part.nextSiblingElement())
            parts.append(part);
        return parts;
    }

    // A document of the one part with the files it names, taken from `files`.
    static QByteArray Alone(const QDomElement& part)
    {
        // Builds the XML only; NamedFiles picks the files. The part belongs to another document,
        // so a deep copy is imported, with its children, and the caller's element stays where it
        // was.
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("KinejumpExperiment"));
        document.appendChild(root);
        root.appendChild(document.importNode(part, true));
        return document.toByteArray(1);
    }

    static QList<QPair<QString, QByteArray>> NamedFiles(const QByteArray& mainXml,
                                                        const QHash<QString, QByteArray>& files)
    {
        // A file counts as named when its name occurs anywhere in the XML text. This needs no
        // knowledge of which attributes hold file names, and at worst packs a file too many.
        QList<QPair<QString, QByteArray>> named;
        for (auto it = files.begin(); it != files.end(); ++it)
            if (mainXml.contains(it.key().toUtf8()))
                named.append({it.key(), it.value()});
        return named;
    }
};
} // namespace

// Each document is opened, saved, opened from that save and saved again, and the two saves are
// compared with each other. The input is not compared, since the first save may still complete or
// repair it; the second must then change nothing.
TEST_F(KJDocumentRoundTripProgramTest,
       EveryDocumentSavesToOneMainXmlFromItsSecondSaveOnWithTheWindowDrawnOrHidden)
{
    KAVRI_REQUIRE_WINDOW();
    QTemporaryDir folder;
    const QDir dir(folder.path());
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            // Documents that had to be repaired say so in a message box.
            KJTest::MessageBoxCatcher catcher;
            // Saved before any other document is opened, so it holds the activity the program
            // starts with. Its parts and files supply the single-part documents below.
            const QString builtIn = dir.filePath(QStringLiteral("built-in.kj"));
            ASSERT_TRUE(App().SaveExperiment(builtIn));
            const QByteArray builtInXml = KJTest::MainXmlOf(builtIn);
            const QHash<QString, QByteArray> builtInFiles = KJTest::FilesOf(builtIn);

            QList<QPair<QString, QString>> documents{{QStringLiteral("the built-in activity"), builtIn}};
            const auto add = [&](const QString& name, const QByteArray& mainXml,
                                 const QList<QPair<QString, QByteArray>>& files)
            {
                // The number is the list's size before the append. The built-in activity is
                // already in it, so the first document added is row1.kj.
                const QString path = dir.filePath(QStringLiteral("row%1.kj").arg(documents.size()));
                KJTest::WriteDocument(path, mainXml, files);
                documents.append({name, path});
            };
            add(QStringLiteral("an empty root"), "<KinejumpExperiment/>", {});
            // A part on its own has to open and save without the other parts it normally stands
            // beside.
            for (const QDomElement& part : Parts(builtInXml))
            {
                const QByteArray alone = Alone(part);
                add(part.tagName() + QStringLiteral(" alone"), alone, NamedFiles(alone, builtInFiles));
            }
            add(QStringLiteral("a snapshot without its image"),
                "<KinejumpExperiment><SnapshotManager NextSnapshotIndex=\"1\">"
                "<Snapshot SnapshotTitle=\"Ann\" SnapshotDateTime=\"1600000000\" SnapshotAnnotation=\"\">"
                "<SnapshotImage FileName=\"images/JournalSnapshot0.png\"/></Snapshot>"
                "</SnapshotManager></KinejumpExperiment>",
                {});
            // The run's FileName is an absolute path, not a name inside the document, and no file
            // is packed with it. Like the others, it must open and then save alike twice.
            add(QStringLiteral("a video run naming a file outside its folder"),
                "<KinejumpExperiment><DataRepository><DataSource DataMeasSourceType=\"200\" "
                "EUID=\"{5e1f0000-0000-4000-8000-000000000001}\" LongName=\"Video\">"
                "<FileSet Name=\"Run 1\" FileSetID=\"{5e1f0000-0000-4000-8000-000000000002}\" "
                "FileSetDataGroupNumber=\"1\" FileName=\"/etc/passwd\"/></DataSource></DataRepository>"
                "</KinejumpExperiment>",
                {});

            // The second pass can use the same inputs, because the loop writes only first.kj and
            // second.kj.
            for (const bool shown : {true, false})
            {
                if (shown)
                {
                    window.show();
                    // A window just shown is not on the screen yet. Waiting for its exposure makes
                    // sure the shown pass really runs with a visible window.
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, KavriTest::Scaled(5000)));
                }
                else
                {
                    window.hide();
                }
                // Whatever a drawing of the window takes from the activity, it takes before each save.
                const auto draw = [&]
                {
                    // Grabbing renders the window at once instead of at some later paint event. It
                    // would render a hidden window too, so the hidden pass must leave it out.
                    if (shown)
                        window.grab();
                    // Lets queued events and short timers run in both passes, so that work an open
                    // put off is done before the save.
                    KavriTest::PumpFor(20);
                };
                for (const auto& document : documents)
                {
                    SCOPED_TRACE(qPrintable(document.first + (shown ? " (shown)" : " (hidden)")));
                    const QString first = dir.filePath(QStringLiteral("first.kj"));
                    const QString second = dir.filePath(QStringLiteral("second.kj"));
                    ASSERT_TRUE(App().OpenExperiment(document.second));
                    draw();
                    ASSERT_TRUE(App().SaveExperiment(first));
                    // Opening the first save again makes the second one depend on what the file
                    // holds, not on what is still in memory.
                    ASSERT_TRUE(App().OpenExperiment(first));
                    draw();
                    ASSERT_TRUE(App().SaveExperiment(second));
                    // Both texts go through WithoutIdentities, so whatever it takes out does not
                    // count as a difference.
                    const QString once = KJTest::WithoutIdentities(KJTest::MainXmlOf(first));
                    const QString twice = KJTest::WithoutIdentities(KJTest::MainXmlOf(second));
                    EXPECT_EQ(once.toStdString(), twice.toStdString());
                }
            }
        });
}
