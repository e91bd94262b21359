/*
 * Runs KJCommandLine::Parse over tables of argument lists and compares the fields it returns. Each
 * case gets a fresh temporary folder with empty files in it, and that folder's path takes the
 * place of "<dir>" in the arguments, after a program path as the first element. The first table
 * covers the document, the language and the string names switch, the second the paths that are
 * refused and the reason kept for them. Expected paths are built from the same folder, so the
 * tables hold relative names only.
 */
#include "KJCommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace
{
struct CommandLineCase
{
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold only letters, digits and underscores.
    const char* name;
    // "<dir>" stands for a folder holding the files "a.KJ", "b.kj" and "a.kj.bak".
    std::vector<const char*> arguments;
    const char* document; // relative to <dir>, or "" for none
    const char* language;
    bool showStringNames;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class KJCommandLineTest : public ::testing::TestWithParam<CommandLineCase>
{
};
} // namespace

TEST_P(KJCommandLineTest, ReadsDocumentLanguageAndStringNames)
{
    QTemporaryDir dir;
    for (const char* name : {"a.KJ", "b.kj", "a.kj.bak"})
    {
        // Opening for writing is enough to create the empty file; the destructor closes it at the
        // end of the pass.
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const CommandLineCase& c = GetParam();
    QStringList arguments{QStringLiteral("/usr/bin/Kinejump")};
    // With a folder /tmp/x, "-open:<dir>/a.KJ" reaches the parser as "-open:/tmp/x/a.KJ".
    for (const char* argument : c.arguments)
        arguments << QString::fromUtf8(argument).replace(QStringLiteral("<dir>"), dir.path());

    const KJCommandLine parsed = KJCommandLine::Parse(arguments);
    const QString document = QString::fromUtf8(c.document);
    // An empty name needs its own branch, because filePath("") would give the folder's path
    // instead of nothing.
    EXPECT_EQ(parsed.documentToOpen, document.isEmpty() ? QString() : QDir(dir.path()).filePath(document));
    EXPECT_EQ(parsed.language, QString::fromUtf8(c.language));
    EXPECT_EQ(parsed.showStringNames, c.showStringNames);
}

// In LaterExistingDocumentWins a.KJ and b.kj exist and c.kj does not, so b.kj is expected: the
// last one that exists, not the last one named. A language takes exactly three letters after
// "lang-", and "x.kj-lang-enu" yields neither a language nor a document although it contains
// "lang-enu".
INSTANTIATE_TEST_SUITE_P(
    Arguments, KJCommandLineTest,
    ::testing::Values(
        CommandLineCase{"OpenPrefixAnyCase", {"-open:<dir>/a.KJ"}, "a.KJ", "", false},
        CommandLineCase{"OpenPrefixAsWritten", {"-Open:<dir>/b.kj"}, "b.kj", "", false},
        CommandLineCase{"PlainPath", {"<dir>/b.kj"}, "b.kj", "", false},
        CommandLineCase{"AnotherEndingIsNoDocument", {"<dir>/a.kj.bak"}, "", "", false},
        CommandLineCase{"MissingFileIsNoDocument", {"<dir>/missing.kj"}, "", "", false},
        CommandLineCase{
            "LaterExistingDocumentWins", {"<dir>/a.KJ", "<dir>/b.kj", "<dir>/c.kj"}, "b.kj", "", false},
        CommandLineCase{"ThreeLetterLanguage", {"lang-dex"}, "", "dex", false},
        CommandLineCase{"LaterLanguageWins", {"lang-jpn", "lang-dex"}, "", "dex", false},
        CommandLineCase{"TwoLettersAreNoLanguage", {"lang-de"}, "", "", false},
        CommandLineCase{"FourLettersAreNoLanguage", {"lang-deut"}, "", "", false},
        CommandLineCase{"DocumentArgumentIsNeverALanguage", {"x.kj-lang-enu"}, "", "", false},
        CommandLineCase{"StringNamesExactCase", {"StringID"}, "", "", true},
        CommandLineCase{"StringNamesLowerCaseIgnored", {"stringid"}, "", "", false}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

namespace
{
using Refused = KJCommandLine::Refused;

struct RefusedCase
{
    const char* name;
    // "<dir>" as above, with a folder "folder.kj" beside the files.
    std::vector<QByteArray> arguments;
    const char* document;
    // Relative to <dir> and given as raw bytes, or "" when no refusal is expected. It can be set
    // together with a document that opens.
    const char* refused;
    Refused reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class KJCommandLineRefusedTest : public ::testing::TestWithParam<RefusedCase>
{
};
} // namespace

TEST_P(KJCommandLineRefusedTest, APathEndingInTheExtensionThatNamesNoFileIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    for (const char* name : {"b.kj", "a.kj.bak"})
    {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The name ends like a document's, so only its being a folder can make the parser refuse it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.kj")));
    const RefusedCase& c = GetParam();
    QStringList arguments{QStringLiteral("/usr/bin/Kinejump")};
    // As the toolkit decodes the process's arguments.
    for (const QByteArray& argument : c.arguments)
        arguments << QString::fromLocal8Bit(argument).replace(QStringLiteral("<dir>"), dir.path());

    const KJCommandLine parsed = KJCommandLine::Parse(arguments);
    const auto inDir = [&dir](const char* name)
    {
        // Decoded by the same call as the arguments, so the bytes that are not UTF-8 become the
        // same characters on both sides, whatever the local encoding makes of them.
        const QString relative = QString::fromLocal8Bit(name);
        return relative.isEmpty() ? QString() : QDir(dir.path()).filePath(relative);
    };
    EXPECT_EQ(parsed.documentToOpen, inDir(c.document));
    EXPECT_EQ(parsed.refusedDocument, inDir(c.refused));
    // Cast to int so that a mismatch is printed as two numbers.
    EXPECT_EQ(int(parsed.refused), int(c.reason));
}

// The order of the arguments matters in the last two cases. A missing.kj followed by b.kj opens
// b.kj and leaves no refusal, while b.kj followed by folder.kj opens b.kj and still reports the
// folder.
INSTANTIATE_TEST_SUITE_P(
    Arguments, KJCommandLineRefusedTest,
    ::testing::Values(
        RefusedCase{"AFolder", {"<dir>/folder.kj"}, "", "folder.kj", Refused::Folder},
        RefusedCase{"AMissingFile", {"-Open:<dir>/missing.kj"}, "", "missing.kj", Refused::Missing},
        RefusedCase{"BytesThatAreNotUtf8", {"<dir>/\xff\xfe.kj"}, "", "\xff\xfe.kj", Refused::NotUtf8},
        RefusedCase{"AnotherEndingIsNoDocumentPath", {"<dir>/missing.kj.bak"}, "", "", Refused::None},
        RefusedCase{
            "ALaterDocumentOpensInstead", {"<dir>/missing.kj", "<dir>/b.kj"}, "b.kj", "", Refused::None},
        RefusedCase{"AnEarlierDocumentStillOpens",
                    {"<dir>/b.kj", "<dir>/folder.kj"},
                    "b.kj",
                    "folder.kj",
                    Refused::Folder}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });
