/*
 * Gives the fuzz targets their common surroundings: one application object, a temporary folder
 * tree, and helpers that turn raw input into XML or text. The application and the folder are made
 * on first use and kept in statics, so the path functions can be called in any order. ParseRoot
 * sends its input through the program's own reader and then has CheckXmlMeasure compare the
 * resulting tree with the limits; a broken rule ends in Fail.
 */
#include "FuzzTarget.h"

#include "DomUtils.h"
#include "ZModuleInstance.h"
#include "ZXmlShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

namespace KavriFuzz
{
// A weak symbol: a target that defines the same function replaces this one at link time without a
// clash.
__attribute__((weak)) QCoreApplication* CreateApplication(int& argc, char** argv)
{
    return new QCoreApplication(argc, argv);
}

void EnsureApplication()
{
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "kavri-fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
    {
        // Findings are told by the sanitizers; the libraries' diagnostics would only slow the run.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // Lives until the process ends: destroyed among the exit handlers it would outlive Qt's own
        // globals.
        static QCoreApplication* app = CreateApplication(argc, argv);
        (void)app;
    }
}

namespace
{
QString TemporaryRoot()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // Runs once per process. The staging path has to be set before its subdirectories are created,
    // as that call takes no path of its own.
    if (!folder)
    {
        EnsureApplication();
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kavri-fuzz-XXXXXX"));
        if (!folder->isValid())
            Fail("no temporary folder");
        QDir root(folder->path());
        root.mkdir(QStringLiteral("staging"));
        root.mkdir(QStringLiteral("outside"));
        ZModuleInstance::SetExperimentStagingPath(QDir(root.filePath(QStringLiteral("staging"))));
        ZModuleInstance::CreateStagingSubDirectories();
    }
    return folder->path();
}
} // namespace

QString StagingFolder()
{
    return TemporaryRoot() + QStringLiteral("/staging");
}

QString OutsideFolder()
{
    return TemporaryRoot() + QStringLiteral("/outside");
}

// False when the file cannot be opened or takes fewer bytes than given; an empty array leaves an
// empty file and returns true.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

void CheckXmlMeasure(const QByteArray& text, const QDomDocument& doc)
{
    ZXmlShape::Limits built;
    // An explicit stack instead of recursion, so a deeply nested tree cannot exhaust the call
    // stack.
    QList<QPair<QDomNode, int>> open{{doc, 0}};
    while (!open.isEmpty())
    {
        const QPair<QDomNode, int> at = open.takeLast();
        for (QDomNode child = at.first.firstChild(); !child.isNull(); child = child.nextSibling())
        {
            // Only elements add depth, while each attribute counts as a node: <a x="1"><b/>t</a>
            // has depth 2, at most 1 attribute and 4 nodes.
            const int depth = at.second + (child.isElement() ? 1 : 0);
            const int attributes = child.isElement() ? child.attributes().count() : 0;
            built.maxDepth = std::max(built.maxDepth, depth);
            built.maxAttributes = std::max(built.maxAttributes, attributes);
            built.maxNodes += 1 + attributes;
            open.append({child, depth});
        }
    }
    if (built.maxDepth > DomUtils::MaxElementDepth ||
        built.maxAttributes > DomUtils::MaxAttributesPerElement || built.maxNodes > DomUtils::MaxNodes)
        Fail("a tree beyond the limits was built");
    // One less than the tree holds, in any measure, must be refused.
    const QString decoded = ZXmlShape::Decode(text);
    const ZXmlShape::Limits lessDepth{built.maxDepth - 1, built.maxAttributes, built.maxNodes};
    const ZXmlShape::Limits lessAttributes{built.maxDepth, built.maxAttributes - 1, built.maxNodes};
    const ZXmlShape::Limits lessNodes{built.maxDepth, built.maxAttributes, built.maxNodes - 1};
    for (const ZXmlShape::Limits& below : {lessDepth, lessAttributes, lessNodes})
    {
        // A measure of 0 becomes -1 and is skipped, as there is nothing lower to refuse.
        if (below.maxDepth >= 0 && below.maxAttributes >= 0 && below.maxNodes >= 0 &&
            ZXmlShape::Check(decoded, below).problem.isNull())
            Fail("the measure before the tree counted less than the tree holds");
    }
}

QDomElement ParseRoot(const uint8_t* data, size_t size, QDomDocument& doc)
{
    EnsureApplication();
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    // As the program reads a document: a text beyond the limits is refused before a tree is built.
    const bool read = DomUtils::SetContent(doc, text);
    // Runs before the result is looked at, so a tree left behind by a refused text is checked too.
    CheckXmlMeasure(text, doc);
    if (!read)
        return QDomElement();
    return doc.documentElement();
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

QString TextBeforeNul(const uint8_t* data, size_t size, size_t& textSize)
{
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    // Counted in bytes, not characters, so a caller can find what follows the NUL: "ab", NUL, "cd"
    // gives 2, and the rest starts at offset 3.
    textSize = end != nullptr ? size_t(end - data) : size;
    return QString::fromUtf8(reinterpret_cast<const char*>(data), int(textSize));
}
} // namespace KavriFuzz
