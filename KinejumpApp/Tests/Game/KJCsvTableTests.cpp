/*
 * Checks what a KJCsvTable puts on disk, first by its content and then by what survives a failed
 * or killed write. For content, Python's csv module reads the file back, so quoting and line
 * breaks are judged by a separate parser. AddTextRow takes plain text, while AddRow pairs each
 * cell with a flag that claims it is a number; text that could start a formula must return with a
 * leading apostrophe. The failure tests put "old\n" at the path first and then compare the whole
 * file.
 */
#include "ChildProcess.h"
#include "CsvOracle.h"
#include "FileSizeLimit.h"
#include "KJCsvTable.h"
#include "SourcePath.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace
{
// Python's csv module's reading of the file, row by row.
QList<QStringList> ReadWithPython(const QString& path)
{
    QList<QStringList> rows;
    for (const QJsonValue& row : KJTest::ReadCsvWithPython(path))
    {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}
} // namespace

TEST(CsvTableTest, PythonReadsBackEveryCellWithFormulaTextDefused)
{
    QTemporaryDir dir;
    KJCsvTable table;
    table.AddTextRow({"Set", "Ann, \"the\" fast - Position 1", "=HYPERLINK(\"x\")", "+1", "@SUM(A1)", "-x"});
    table.AddTextRow({"Kinejump Time (s)", "line\nbreak", "cr\rhere", "Ünïcödé", "", "plain"});
    // The flag decides here: "-0.25" and "+3" keep their sign untouched because they are given as
    // numbers, whereas "+1" in the first text row comes back as "'+1".
    table.AddRow({{"0", true}, {"-0.25", true}, {"1,5", true}, {"+3", true}, {"", true}, {"-", false}});
    const QString path = dir.filePath("runs.csv");
    ASSERT_TRUE(table.Write(path));

    const QList<QStringList> rows = ReadWithPython(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"Set", "Ann, \"the\" fast - Position 1", "'=HYPERLINK(\"x\")", "'+1",
                                    "'@SUM(A1)", "'-x"}));
    EXPECT_EQ(rows[1], (QStringList{"Kinejump Time (s)", "line\nbreak", "cr\rhere", "Ünïcödé", "", "plain"}));
    EXPECT_EQ(rows[2], (QStringList{"0", "-0.25", "1,5", "+3", "", "'-"}));
}

TEST(CsvTableTest, AnUnopenablePathOrAFullDiskAnswersFalseAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    KJCsvTable table;
    table.AddTextRow({"Set"});
    // The rows run from 0 to 99.95. 1900 of them need at least three characters and a line end,
    // the 100 whole numbers at least two bytes, so the file would exceed 7800 bytes, well over the
    // 4096 allowed below.
    for (int row = 0; row < 2000; ++row)
        table.AddRow({{QString::number(row * 0.05), true}});
    EXPECT_FALSE(table.Write(dir.filePath("missing/folder/runs.csv")));
    EXPECT_FALSE(table.Write(dir.path()));

    const QString path = dir.filePath("runs.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    {
        // The limit lives only in this block, so it strikes during Write and is gone before the
        // file is read back.
        KavriTest::FileSizeLimit limit(4096);
        EXPECT_FALSE(table.Write(path));
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old\n"));
}

TEST(CsvTableTest, AWriteKilledAtEachStepLeavesTheOldFileOrTheWholeNewOneAndTheNextWriteNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("runs.csv");
    KJCsvTable table;
    table.AddTextRow({"Set"});
    for (int row = 0; row < 2000; ++row)
        table.AddRow({{QString::number(row * 0.05), true}});
    const QByteArray expected = table.ToUtf8();
    const struct
    {
        const char* name;
        ZSaveFile::Step step;
        bool keepsOld;
    } rows[] = {
        {"before the sync", ZSaveFile::Step::BeforeSync, true},
        {"before the rename", ZSaveFile::Step::BeforeRename, true},
        {"after the rename", ZSaveFile::Step::AfterRename, false},
    };
    // An unreadable file gives a marker text that equals neither the old nor the new content, so a
    // missing file cannot pass for an empty one.
    const auto read = [&path]()
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    for (const auto& row : rows)
    {
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old\n");
        }
        const ZSaveFile::Step step = row.step;
        // SIGKILL cannot be caught, so the write runs in a child and the parent stays alive to
        // inspect the folder. If the chosen step is never reported, the child returns 0 and the
        // check for 128 + SIGKILL fails.
        const int ended = KavriTest::RunInChild(
            [&table, &path, step]()
            {
                table.Write(path, nullptr,
                            [step](ZSaveFile::Step at)
                            {
                                if (at == step)
                                    ::raise(SIGKILL);
                            });
                return 0;
            });
        ASSERT_EQ(ended, 128 + SIGKILL) << row.name;
        EXPECT_EQ(read(), row.keepsOld ? QByteArray("old\n") : expected) << row.name;
        const QDir::Filters everything = QDir::Files | QDir::Hidden | QDir::System;
        // Before the rename the folder must hold two entries, the old file and the temporary. This
        // proves there is a leftover for the next Write to clear away.
        if (row.keepsOld)
        {
            ASSERT_EQ(QDir(dir.path()).entryList(everything).size(), 2) << row.name << ": no temporary left";
        }

        ASSERT_TRUE(table.Write(path)) << row.name;
        EXPECT_EQ(read(), expected) << row.name;
        EXPECT_EQ(QDir(dir.path()).entryList(everything), QStringList{"runs.csv"}) << row.name;
    }
}

// A leading tab is defused even before a harmless name such as "\tAnn", while "Bea =1" stays as it
// is because its equals sign is not at the start.
TEST(CsvTableTest, APlayerNameThatAFormulaFollowsBlanksOrLineBreaksIsDefusedAndNumbersStayNumbers)
{
    // Each name as a run column's title, as the export writes it, and as it must read back.
    const struct
    {
        const char* name;
        const char* title;
    } rows[] = {
        {"Ann", "Ann - Position 1"},
        {"\t=HYPERLINK(\"http://x\",\"y\")", "'\t=HYPERLINK(\"http://x\",\"y\") - Position 1"},
        {"\r@SUM(A1)", "'\r@SUM(A1) - Position 1"},
        {" =1+1", "' =1+1 - Position 1"},
        {"\n\n+cmd", "'\n\n+cmd - Position 1"},
        {"\tAnn", "'\tAnn - Position 1"},
        {"Bea =1", "Bea =1 - Position 1"},
    };
    QStringList titles{"Set"};
    QStringList expected{"Set"};
    for (const auto& row : rows)
    {
        titles << QString::fromUtf8(row.name) + " - Position 1";
        expected << QString::fromUtf8(row.title);
    }
    QTemporaryDir dir;
    KJCsvTable table;
    table.AddTextRow(titles);
    // The number flag alone does not spare a cell: " =1" and "-" carry it but are no numbers, so
    // they still gain the apostrophe.
    table.AddRow({{"-0.25", true}, {"+1.5e-3", true}, {"-3,75", true}, {" =1", true}, {"-", true}});
    const QString path = dir.filePath("runs.csv");
    ASSERT_TRUE(table.Write(path));

    const QList<QStringList> read = ReadWithPython(path);
    ASSERT_EQ(read.size(), 2);
    ASSERT_EQ(read[0].size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(read[0][i], expected[i]) << i;
    EXPECT_EQ(read[1], (QStringList{"-0.25", "+1.5e-3", "-3,75", "' =1", "'-"}));
}
