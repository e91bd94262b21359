#pragma once
#include <QString>
#include <QStringList>

// What the program's arguments ask for: a document to open, a language, string names in place of texts.
struct KJCommandLine
{
    static const QString kLanguagePrefix;

    // Why a path ending in ".kj" names no document the program can open.
    enum class Refused
    {
        None,
        Folder,
        Missing,
        // The system decoded bytes that are not UTF-8, so the name no longer leads to the file.
        NotUtf8,
    };

    QString documentToOpen;
    // The last such path when no document named after it opens, and why; the user is told once.
    QString refusedDocument;
    Refused refused = Refused::None;
    QString language;
    bool showStringNames = false;

    // Every argument in order, the program path included; a later match replaces an earlier one. An
    // argument holding ".kj" names a document only when it ends so and the file exists (else it is the
    // refused document when it ends so), and is never taken as a language.
    static KJCommandLine Parse(const QStringList& arguments);
};
