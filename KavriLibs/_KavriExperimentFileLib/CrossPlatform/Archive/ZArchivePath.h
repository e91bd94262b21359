#pragma once
#include <QString>

// The rules a path taken from a document must keep to stay inside the staging folder. Each check
// answers the rule the path breaks, or an empty text when it keeps them all.
class ZArchivePath
{
public:
    // An entry name: relative, '/' between non-empty components, no "." or "..", no backslash; a
    // folder entry ends with '/'.
    static QString EntryNameProblem(const QString& name);

    // A file a document names ("FileName"): an entry name of a file below "data", "images" or "videos".
    static QString FileReferenceProblem(const QString& reference);

    // A document's name in the staging area: one non-empty path component, neither "." nor "..".
    static bool IsDocumentName(const QString& name);
};
