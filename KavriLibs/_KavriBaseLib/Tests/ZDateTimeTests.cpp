/*
 * Checks how a date-time wrapper formats values, splits format strings into field codes and
 * literals, and converts from epoch seconds. Formatting takes its names from static string lists
 * and its time zone from a static member, so tests that change either put the old value back. The
 * exclamation marks in the expected texts belong to the default strings.
 */
#include "ZDateTime.h"

#include <gtest/gtest.h>

namespace
{
ZDateTime At(int year, int month, int day, int hour, int minute, int second)
{
    return ZDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

struct FormatCase
{
    ZDateTime value;
    const char* format;
    const char* expected;
};
} // namespace

TEST(ZDateTimeTest, FormatsFieldsNamesAndLiterals)
{
    const ZDateTime thursday = At(2018, 3, 1, 14, 5, 9);
    // With an am/pm marker, hours above 12 are reduced by 12 (23 gives 11), but midnight stays 00
    // instead of becoming 12.
    const FormatCase cases[] = {
        {thursday, "ddd d MMM yyyy h:mm:ss A", "!Thur 1 !Mar! 2018 2:05:09 !PM!"},
        {thursday, "dd/MM/yy HH:mm", "01/03/18 14:05"},
        {thursday, "dddd MMMM", "!Thursday !March!"},
        // Runs longer than a field split into a full field and the rest.
        {thursday, "ddddd", "!Thursday1"},
        {thursday, "AA", "!PM!!PM!"},
        // Without an am/pm marker the h fields keep the 24-hour clock.
        {thursday, "h hh", "14 14"},
        {At(2018, 3, 1, 9, 5, 3), "H:m:s HH:mm:ss", "9:5:3 09:05:03"},
        {At(2018, 3, 1, 0, 30, 0), "hh:mm a", "00:30 !am!"},
        {At(2018, 3, 1, 12, 30, 0), "hh:mm a", "12:30 !pm!"},
        {At(2018, 3, 1, 23, 59, 0), "h:mm A", "11:59 !PM!"},
        // Sunday is weekday 7 and takes the first name.
        {At(2018, 3, 4, 8, 0, 0), "ddd dddd", "!Sun! !Sunday!"},
        {At(2018, 12, 31, 8, 0, 0), "MMM MMMM M", "!Dec! !December! 12"},
        {At(2005, 7, 9, 8, 0, 0), "yy yyyy d M", "05 2005 9 7"},
        {thursday, "yyy", "18y"},
        {thursday, "y", "y"},
        {thursday, "yyyyy", "2018y"},
        // No quoting: D, t and e are literal, a is a field.
        {thursday, "Date:", "D!pm!te:"},
        {thursday, "", ""},
    };
    for (const FormatCase& c : cases)
    {
        EXPECT_EQ(c.value.ToString(QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;
    }
}

TEST(ZDateTimeTest, InvalidValueWritesNothing)
{
    EXPECT_EQ(ZDateTime().ToString("dd/MM/yyyy"), QString());
    // February 30 makes the value invalid; the result is empty, so even the literal D is not
    // written.
    EXPECT_EQ(ZDateTime(QDateTime(QDate(2018, 2, 30), QTime(1, 0))).ToString("yyyy D"), QString());
}

TEST(ZDateTimeTest, ParseKeepsLiteralsUnderTheirFieldIndex)
{
    const ZDateTime value;
    QList<int> fields;
    QMap<int, QString> literals;
    // Starts as true so that the first parse, which has no marker, must reset it.
    bool hasAmPm = true;

    value.ParseFormatString("yyy", fields, literals, hasAmPm);
    // Code 0 marks a literal, and its text is stored in the map under its index in this list:
    // "yyy" is a two-digit year followed by "y" at index 1.
    EXPECT_EQ(fields, (QList<int>{9, 0}));
    EXPECT_EQ(literals, (QMap<int, QString>{{1, "y"}}));
    EXPECT_FALSE(hasAmPm);

    value.ParseFormatString("Date:", fields, literals, hasAmPm);
    // The same containers are reused, so a parse must replace earlier results and not add to them.
    // Neighbouring literal characters are joined into one entry, as in "te:".
    EXPECT_EQ(fields, (QList<int>{0, 20, 0}));
    EXPECT_EQ(literals, (QMap<int, QString>{{0, "D"}, {2, "te:"}}));
    EXPECT_TRUE(hasAmPm);

    value.ParseFormatString("dMMMMMyyyyhhHHmmssA", fields, literals, hasAmPm);
    // A run of five M splits greedily into the four-letter field (8) and a single M (5).
    EXPECT_EQ(fields, (QList<int>{1, 8, 5, 10, 12, 14, 16, 18, 19}));
    EXPECT_TRUE(literals.isEmpty());
}

TEST(ZDateTimeTest, EpochSecondsAndClassZone)
{
    const ZDateTime epoch = ZDateTime::FromSecsSinceEpoch(0);
    EXPECT_EQ(epoch.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(epoch.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(epoch.ToMSecsSinceEpoch(), 0);
    EXPECT_EQ(ZDateTime::FromSecsSinceEpoch(86400).GetDate(), QDateTime::fromSecsSinceEpoch(86400).date());

    const QTimeZone saved = ZDateTime::sTimeZone;
    // A fixed offset of five hours makes the results independent of the machine's zone.
    ZDateTime::sTimeZone = QTimeZone(5 * 3600);
    const ZDateTime inZone = ZDateTime::FromSecsSinceEpoch(0);
    const ZDateTime utcMidnight(QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(inZone.GetTime(), QTime(5, 0));
    EXPECT_EQ(utcMidnight.GetDate(), QDate(1970, 1, 2));
    EXPECT_EQ(utcMidnight.ToString("dd HH:mm"), "02 05:00");
    // The zone changes what is displayed, not the instant: one day is still 86,400,000 ms.
    EXPECT_EQ(utcMidnight.ToMSecsSinceEpoch(), 86400000);
    // Later tests share this static zone, so it must be put back.
    ZDateTime::sTimeZone = saved;
}

TEST(ZDateTimeTest, DefaultStringsAreFilledOnce)
{
    const ZDateTime first;
    ASSERT_EQ(ZDateTime::sMonthShortNames.size(), 12);
    // If each construction refilled the list, the next object would overwrite this change.
    ZDateTime::sMonthShortNames[0] = "!Changed!";
    const ZDateTime second;
    EXPECT_EQ(ZDateTime::sMonthShortNames[0], "!Changed!");
    ZDateTime::sMonthShortNames[0] = "!Jan!";
}

TEST(ZDateTimeTest, SecondsWhoseMillisecondsOverflowGiveAnInvalidTime)
{
    // Seconds are multiplied by 1000, and 1e16 would become 1e19, above the 64-bit limit of about
    // 9.22e18. Such input must give an invalid time and not a wrapped, plausible-looking date.
    for (qint64 seconds : {qint64(1e16), qint64(-6.2e16), std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()})
        EXPECT_FALSE(ZDateTime::FromSecsSinceEpoch(seconds).isValid()) << seconds;
    EXPECT_TRUE(ZDateTime::FromSecsSinceEpoch(4102444800).isValid()); // 2100
}
