/*
 * Goes through the arguments once and gathers what they ask for in one result. Each argument is
 * tried first as a document path, then as the word that turns on string names, and last as a
 * language, so it can count as only one of these. Nothing is opened here: the pass only asks the
 * file system what a path leads to.
 */
#include "KJCommandLine.h"

#include "KJDocumentEndings.h"

#include <QFileInfo>

const QString KJCommandLine::kLanguagePrefix = QStringLiteral("lang-");

namespace
{
const QString kOpenPrefix = QStringLiteral("-Open:");
constexpr int kLanguageLength = 3;
} // namespace

KJCommandLine KJCommandLine::Parse(const QStringList& arguments)
{
    KJCommandLine result;
    for (const QString& argument : arguments)
    {
        if (argument.toLower().contains(KJDocumentEndings::kActivity))
        {
            QString path = argument;
            if (path.contains(kOpenPrefix, Qt::CaseInsensitive))
                path.remove(0, kOpenPrefix.size());
            if (!path.toLower().endsWith(KJDocumentEndings::kActivity))
                continue;
            const QFileInfo file(path);
            if (file.isFile())
            {
                // A path that opens wipes an earlier refusal, so the user hears only of one that
                // came after the last good document.
                result.documentToOpen = path;
                result.refusedDocument.clear();
                result.refused = Refused::None;
                continue;
            }
            // A device or a pipe of that name stays unmentioned.
            const Refused refused = path.contains(QChar::ReplacementCharacter) ? Refused::NotUtf8
                                    : file.isDir()                             ? Refused::Folder
                                    : !file.exists()                           ? Refused::Missing
                                                                               : Refused::None;
            if (refused != Refused::None)
            {
                result.refusedDocument = path;
                result.refused = refused;
            }
        }
        else if (argument == QLatin1String("StringID"))
        {
            result.showStringNames = true;
        }
        else
        {
            // The last prefix counts, and exactly three characters must follow it. For "-lang-deu"
            // the prefix is at 1 and 9 - 1 - 5 = 3, so "deu" is taken; "lang-de" leaves 2 and is
            // ignored.
            const int at = argument.lastIndexOf(kLanguagePrefix);
            if (at >= 0 && argument.size() - at - kLanguagePrefix.size() == kLanguageLength)
                result.language = argument.right(kLanguageLength);
        }
    }
    return result;
}
