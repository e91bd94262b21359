#pragma once
#include <QString>

// The endings of the program's documents and of the sibling programs' files it writes.
struct KJDocumentEndings
{
    static inline const QString kActivity = QStringLiteral(".kj");
    static inline const QString kGlintora = QStringLiteral(".gnt2");
    static inline const QString kSummitor = QStringLiteral(".smt");
};
