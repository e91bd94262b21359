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
        KavriTest::FileSizeLimit limit(4096);
        EXPECT_FALSE(table.Write(path));
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old\n"));
}
