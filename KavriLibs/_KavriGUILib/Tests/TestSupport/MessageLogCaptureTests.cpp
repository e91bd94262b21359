#include "MessageLogCapture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Code under test logs from threads of its own (device detectors, scanners) while the test reads the
// lines; the race checker build shows an unguarded capture.
TEST(MessageLogCaptureTest, LinesLoggedOnAnotherThreadArriveInOrderWhileTheTestReadsThem)
{
    constexpr int kLines = 200;
    KavriTest::MessageLogCapture log;
    std::thread writer(
        []
        {
            for (int i = 0; i < kLines; ++i)
                qInfo("line %d", i);
        });
    int seen = 0;
    while (seen < kLines)
    {
        const QStringList lines = log.Lines();
        ASSERT_GE(lines.size(), seen);
        seen = lines.size();
    }
    writer.join();

    QStringList expected;
    for (int i = 0; i < kLines; ++i)
        expected << QStringLiteral("line %1").arg(i);
    EXPECT_EQ(log.Lines(), expected);
}

TEST(MessageLogCaptureTest, AnInnerCaptureTakesTheLinesUntilItEnds)
{
    KavriTest::MessageLogCapture outer;
    qInfo("first");
    {
        KavriTest::MessageLogCapture inner;
        qInfo("second");
        EXPECT_EQ(inner.Lines(), QStringList{"second"});
    }
    qInfo("third");
    EXPECT_EQ(outer.Lines(), (QStringList{"first", "third"}));
}
} // namespace
