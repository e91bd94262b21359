#pragma once
#include <QString>
#include <QStringList>

// What the program's arguments ask for: a document to open, a language, string names in place of texts.
struct KJCommandLine
{
    static const QString kLanguagePrefix;

    QString documentToOpen;
    QString language;
    bool showStringNames = false;

    // Every argument in order, the program path included; a later match replaces an earlier one. An
    // argument holding ".kj" names a document only when it ends so and the file exists, and is never
    // taken as a language.
    static KJCommandLine Parse(const QStringList& arguments);
};
