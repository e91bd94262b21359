// Replays the kept inputs of the data-set element's fuzz target: each must run through without a fault.
#define FuzzOne FuzzDataSetElement
#include "../../../../fuzz/targets/dataset_element.cpp"
#undef FuzzOne

#include "SourcePath.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(FuzzReplay, DataSetElementInputs)
{
    const QDir dir(KavriTest::SourcePath("KavriLibs/_KavriDataRepositoryLib/Tests/Fuzz/dataset_element"));
    int count = 0;
    // Sorted by name, so the inputs run in the same order each time.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(FuzzDataSetElement(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     static_cast<size_t>(bytes.size())),
                  0);
        ++count;
    }
    // A missing or empty folder gives an empty list and the loop does not run. Without this check
    // the test would then pass with nothing replayed.
    EXPECT_GT(count, 0);
}
