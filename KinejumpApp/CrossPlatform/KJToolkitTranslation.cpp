/*
 * Turns a string-table language code into a Qt translation file and keeps at most one translator
 * made here installed in the application. Install passes the code through LocaleName and FileFor,
 * loads the file found and notes the translator in sToolkitTranslator, which Remove later reads to
 * take it out again. Install begins with Remove, so a failed install leaves the toolkit without a
 * translation rather than with the previous language's. An application object has to exist before
 * a translator can be installed.
 */
#include "KJToolkitTranslation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

namespace
{
// The string tables' codes are not the ISO ones; the toolkit names its files by language and region.
const QHash<QString, QString>& ToolkitLocaleNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("arx"), QStringLiteral("ar")},    {QStringLiteral("ces"), QStringLiteral("cs")},
        {QStringLiteral("chx"), QStringLiteral("zh_TW")}, {QStringLiteral("chz"), QStringLiteral("zh_CN")},
        {QStringLiteral("dan"), QStringLiteral("da")},    {QStringLiteral("dex"), QStringLiteral("de")},
        {QStringLiteral("enu"), QStringLiteral("en")},    {QStringLiteral("esl"), QStringLiteral("es_419")},
        {QStringLiteral("esm"), QStringLiteral("es_MX")}, {QStringLiteral("esx"), QStringLiteral("es_ES")},
        {QStringLiteral("fin"), QStringLiteral("fi")},    {QStringLiteral("frc"), QStringLiteral("fr_CA")},
        {QStringLiteral("frf"), QStringLiteral("fr_FR")}, {QStringLiteral("ita"), QStringLiteral("it")},
        {QStringLiteral("jpn"), QStringLiteral("ja")},    {QStringLiteral("kkz"), QStringLiteral("kk")},
        {QStringLiteral("kor"), QStringLiteral("ko")},    {QStringLiteral("nlx"), QStringLiteral("nl")},
        {QStringLiteral("nor"), QStringLiteral("nb")},    {QStringLiteral("pol"), QStringLiteral("pl")},
        {QStringLiteral("ptb"), QStringLiteral("pt_BR")}, {QStringLiteral("ptp"), QStringLiteral("pt_PT")},
        {QStringLiteral("rux"), QStringLiteral("ru")},    {QStringLiteral("skx"), QStringLiteral("sk")},
        {QStringLiteral("sve"), QStringLiteral("sv")},    {QStringLiteral("tha"), QStringLiteral("th")},
        {QStringLiteral("trx"), QStringLiteral("tr")},    {QStringLiteral("vix"), QStringLiteral("vi")},
    };
    return names;
}

const QString kToolkitCatalogue = QStringLiteral("qtbase_");
const QString kToolkitCatalogueSuffix = QStringLiteral(".qm");

// Owned by the application object, which may go first.
QPointer<QTranslator> sToolkitTranslator;
} // namespace

QString KJToolkitTranslation::LocaleName(const QString& abbreviation)
{
    // An unknown code is no error here: the empty name makes FileFor return an empty path, and
    // Install then logs and answers false.
    return ToolkitLocaleNames().value(abbreviation);
}

QString KJToolkitTranslation::FileFor(const QString& localeName, const QString& folder)
{
    if (localeName.isEmpty())
        return QString();
    // Checked by name: the toolkit's own search would end at a catalogue without any language.
    for (const QString& name : {localeName, localeName.section(QLatin1Char('_'), 0, 0)})
    {
        // For "fr_CA" this tries qtbase_fr_CA.qm and then qtbase_fr.qm; a name without a region,
        // such as "de", gives the same file both times.
        const QString file = QDir(folder).filePath(kToolkitCatalogue + name + kToolkitCatalogueSuffix);
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

bool KJToolkitTranslation::Install(const QString& abbreviation)
{
    return Install(abbreviation, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

bool KJToolkitTranslation::Install(const QString& abbreviation, const QString& folder)
{
    Remove();
    if (QCoreApplication::instance() == nullptr)
        return false;
    const QString locale = LocaleName(abbreviation);
    const QString file = FileFor(locale, folder);
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // The empty path is tested first, so load runs only on a file that exists; a file that exists
    // but does not load ends in the same log line.
    if (file.isEmpty() || !translator->load(file))
    {
        qInfo().noquote() << QStringLiteral(
                                 "The toolkit has no translation for %1 (%2) in %3: its own dialogs "
                                 "speak English.")
                                 .arg(abbreviation, locale.isEmpty() ? QStringLiteral("unknown") : locale,
                                      QDir::toNativeSeparators(folder));
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // After release the application object owns the translator as its parent. The guarded pointer
    // turns null when that parent deletes it, so a later Remove does not touch a dead object.
    sToolkitTranslator = translator.release();
    return true;
}

void KJToolkitTranslation::Remove()
{
    if (sToolkitTranslator == nullptr)
        return;
    QCoreApplication::removeTranslator(sToolkitTranslator);
    // Deleting also clears the guarded pointer, so a second Remove returns at once.
    delete sToolkitTranslator;
}
