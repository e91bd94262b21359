#include "DeviceTestIDs.h"
#include "SourcePath.h"
#include "UsbDeviceIDs.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

#include <set>
#include <utility>

// The shipped udev rules must open to the user exactly the watched devices of the fixed vendors; the
// maker's vendor number is a setting, so its line is a template the user completes.
TEST(UdevRules, TheShippedRulesOpenEveryWatchedDeviceOfTheFixedVendorsAndNoOther)
{
    UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
    QFile file(KavriTest::SourcePath(QStringLiteral("Resources/udev/60-kavri.rules")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const char* const pattern =
        R"re(^ATTR\{idVendor\}=="([0-9a-f]{4})", ATTR\{idProduct\}=="([0-9a-f]{4})", )re"
        R"re(TAG\+="uaccess", GROUP="plugdev", MODE="0660"$)re";
    const QRegularExpression rule(QString::fromLatin1(pattern));
    std::set<std::pair<int, int>> opened;
    QTextStream in(&file);
    while (!in.atEnd())
    {
        const QString line = in.readLine();
        if (!line.startsWith(QLatin1String("ATTR{")))
            continue;
        const QRegularExpressionMatch match = rule.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        opened.insert({match.captured(1).toInt(nullptr, 16), match.captured(2).toInt(nullptr, 16)});
    }

    std::set<std::pair<int, int>> watched;
    for (const UsbDeviceIDs::Pair& pair : UsbDeviceIDs::WatchedPairs())
    {
        if (pair.vendorID != KavriTest::kMaker)
            watched.insert({pair.vendorID, pair.productID});
    }
    EXPECT_EQ(opened, watched);
}
