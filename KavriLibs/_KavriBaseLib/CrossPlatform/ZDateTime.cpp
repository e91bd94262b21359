/*
 * Adds an optional shared time zone and its own format language to QDateTime. ToString has
 * ParseFormatString turn the format into a list of field codes plus the literal texts between
 * them, then writes each field from the date and time. The format tables and the day, month and
 * AM/PM names are static and shared by all objects. The constructors fill the tables and names on
 * first use, so an object must exist before they are read.
 */
#include "ZDateTime.h"

#include "ZNumberFormatter.h"

// While this is invalid, the factory functions use local time.
QTimeZone ZDateTime::sTimeZone;
// The position of a letter here is its index in the two lists below, so all three must change
// together.
QString ZDateTime::sValidExpressionChars = QStringLiteral("dMyhHmsAa");
QList<int> ZDateTime::sExpressionCharMaxOccurance;
QList<int> ZDateTime::sExpressionCharBase;
QStringList ZDateTime::sDOWShortNames;
QStringList ZDateTime::sDOWLongNames;
QStringList ZDateTime::sMonthShortNames;
QStringList ZDateTime::sMonthLongNames;
QString ZDateTime::sAMStringLC = QStringLiteral("!am!");
QString ZDateTime::sAMStringUC = QStringLiteral("!AM!");
QString ZDateTime::sPMStringLC = QStringLiteral("!pm!");
QString ZDateTime::sPMStringUC = QStringLiteral("!PM!");

namespace
{
// The codes of one letter are consecutive and ordered by run length, because the parser computes
// them as base plus run minus one.
enum Field
{
    Literal = 0,
    Day = 1,
    Day2 = 2,
    DayShortName = 3,
    DayLongName = 4,
    Month = 5,
    Month2 = 6,
    MonthShortName = 7,
    MonthLongName = 8,
    Year2 = 9,
    Year4 = 10,
    Hour12 = 11,
    Hour12Two = 12,
    Hour24 = 13,
    Hour24Two = 14,
    Minute = 15,
    Minute2 = 16,
    Second = 17,
    Second2 = 18,
    AmPmUpper = 19,
    AmPmLower = 20
};

// Pads to at least width digits and then applies the native digit substitution, which TimeNumber
// leaves out. Longer numbers are not cut.
QString DateNumber(int value, int width)
{
    QString text = QString::number(value).rightJustified(width, QLatin1Char('0'));
    ZNumberFormatter::CheckSubstituteNativeDigits(text);
    return text;
}

QString TimeNumber(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}
} // namespace

ZDateTime::ZDateTime()
{
    InitializeDefaultStrings();
}

ZDateTime::ZDateTime(const QDateTime& other) : QDateTime(other)
{
    InitializeDefaultStrings();
}

ZDateTime& ZDateTime::operator=(const QDateTime& other)
{
    QDateTime::operator=(other);
    return *this;
}

// Conversion to the shared zone changes the displayed clock time, not the moment.
ZDateTime ZDateTime::CurrentDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    return ZDateTime(sTimeZone.isValid() ? now.toTimeZone(sTimeZone) : now);
}

// Seconds beyond the limit on either side give an invalid date-time, for which ToString answers an
// empty string.
ZDateTime ZDateTime::FromSecsSinceEpoch(qint64 seconds)
{
    // Milliseconds must fit 64 bits; such times lie far outside any date the toolkit can show anyway.
    if (seconds > kMaxSecsSinceEpoch || seconds < -kMaxSecsSinceEpoch)
        return ZDateTime(QDateTime());
    if (sTimeZone.isValid())
    {
        return ZDateTime(QDateTime::fromMSecsSinceEpoch(seconds * 1000, sTimeZone));
    }
    return ZDateTime(QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime));
}

// Does its work once; later calls leave the names alone, so names assigned afterwards are not
// overwritten by new objects.
void ZDateTime::InitializeDefaultStrings()
{
    if (!sExpressionCharMaxOccurance.isEmpty())
    {
        return;
    }
    // First field code of each format letter, in the order d M y h H m s A a.
    sExpressionCharBase = {1, 5, 9, 11, 13, 15, 17, 19, 20};
    // Day names start with Sunday at index 0.
    sDOWShortNames = QStringList{QStringLiteral("!Sun!"), QStringLiteral("!Mon!"), QStringLiteral("!Tue!"),
                                 QStringLiteral("!Wed!"), QStringLiteral("!Thur"), QStringLiteral("!Fri!"),
                                 QStringLiteral("!Sat!")};
    sDOWLongNames =
        QStringList{QStringLiteral("!Sunday!"),    QStringLiteral("!Monday!"),  QStringLiteral("!Tuesday!"),
                    QStringLiteral("!Wednesday!"), QStringLiteral("!Thursday"), QStringLiteral("!Friday!"),
                    QStringLiteral("!Saturday!")};
    sMonthShortNames = QStringList{QStringLiteral("!Jan!"), QStringLiteral("!Feb!"), QStringLiteral("!Mar!"),
                                   QStringLiteral("!Apr!"), QStringLiteral("!May!"), QStringLiteral("!Jun!"),
                                   QStringLiteral("!Jul!"), QStringLiteral("!Aug!"), QStringLiteral("!Sep!"),
                                   QStringLiteral("!Oct!"), QStringLiteral("!Nov!"), QStringLiteral("!Dec!")};
    sMonthLongNames =
        QStringList{QStringLiteral("!January!"), QStringLiteral("!February!"), QStringLiteral("!March!"),
                    QStringLiteral("!April!"),   QStringLiteral("!May!"),      QStringLiteral("!June!"),
                    QStringLiteral("!July!"),    QStringLiteral("!August!"),   QStringLiteral("!September!"),
                    QStringLiteral("!October!"), QStringLiteral("!November!"), QStringLiteral("!December!")};
    // Filled last: it is the guard that makes later calls do nothing.
    sExpressionCharMaxOccurance = {4, 4, 4, 2, 2, 2, 2, 1, 1};
}

// Splits the format into runs of one letter. There is no quoting: a format letter inside a word is
// still read as a field, so "at" becomes an AM/PM field followed by the text "t".
void ZDateTime::ParseFormatString(const QString& format, QList<int>& fields, QMap<int, QString>& literals,
                                  bool& hasAmPm) const
{
    fields.clear();
    literals.clear();
    hasAmPm = false;

    auto appendLiteral = [&](const QString& text)
    {
        // Keyed by the index the Literal code is about to get, so insert must come before append;
        // ToString looks the text up by that index.
        literals.insert(fields.size(), text);
        fields.append(Literal);
    };

    const int length = format.size();
    int pos = 0;
    while (pos < length)
    {
        const QChar ch = format.at(pos);
        const int charIndex = sValidExpressionChars.indexOf(ch);
        if (charIndex < 0)
        {
            // Gathers everything up to the next format letter into one literal.
            int end = pos + 1;
            while (end < length && !sValidExpressionChars.contains(format.at(end)))
            {
                ++end;
            }
            appendLiteral(format.mid(pos, end - pos));
            pos = end;
            continue;
        }

        // A longer run is split: "ddddd" gives the long day name, then the day number.
        const int maxRun = sExpressionCharMaxOccurance.value(charIndex, 1);
        int run = 1;
        while (run < maxRun && pos + run < length && format.at(pos + run) == ch)
        {
            ++run;
        }

        if (ch == QLatin1Char('A') || ch == QLatin1Char('a'))
        {
            hasAmPm = true;
        }

        // Years have only two-digit and four-digit fields, so the run length cannot be added to
        // the base: a lone "y" stays text, and "yyy" is a two-digit year followed by "y".
        if (ch == QLatin1Char('y'))
        {
            switch (run)
            {
            case 1:
                appendLiteral(QStringLiteral("y"));
                break;
            case 2:
                fields.append(Year2);
                break;
            case 3:
                fields.append(Year2);
                appendLiteral(QStringLiteral("y"));
                break;
            default:
                fields.append(Year4);
                break;
            }
        }
        else
        {
            // "MMM" gives 5 + 3 - 1 = 7, the short month name.
            fields.append(sExpressionCharBase.value(charIndex) + run - 1);
        }
        pos += run;
    }
}

QString ZDateTime::ToString(const QString& format) const
{
    if (!isValid())
    {
        return QString();
    }

    QList<int> fields;
    QMap<int, QString> literals;
    bool hasAmPm = false;
    ParseFormatString(format, fields, literals, hasAmPm);

    const QDate d = GetDate();
    const QTime t = GetTime();
    // Depends on the whole format: an AM/PM field anywhere turns 15 into 3 for "h", while without
    // one "h" shows 15.
    const int hour12 = (hasAmPm && t.hour() > 12) ? t.hour() - 12 : t.hour();

    QString result;
    for (int i = 0; i < fields.size(); ++i)
    {
        switch (fields.at(i))
        {
        case Literal:
            result += literals.value(i);
            break;
        case Day:
            result += DateNumber(d.day(), 1);
            break;
        case Day2:
            result += DateNumber(d.day(), 2);
            break;
        case DayShortName:
            // Qt numbers Monday 1 to Sunday 7; the remainder moves Sunday to index 0 of the names.
            result += sDOWShortNames.value(d.dayOfWeek() % 7);
            break;
        case DayLongName:
            result += sDOWLongNames.value(d.dayOfWeek() % 7);
            break;
        case Month:
            result += DateNumber(d.month(), 1);
            break;
        case Month2:
            result += DateNumber(d.month(), 2);
            break;
        case MonthShortName:
            // Months count from 1 and the list from 0. value() gives an empty text if the list is
            // too short.
            result += sMonthShortNames.value(d.month() - 1);
            break;
        case MonthLongName:
            result += sMonthLongNames.value(d.month() - 1);
            break;
        case Year2:
            // The added 100 keeps the result from 0 to 99 for negative years too: -5 gives 95.
            result += DateNumber(((d.year() % 100) + 100) % 100, 2);
            break;
        case Year4:
            // Not padded, so the year 987 is written with three digits.
            result += DateNumber(d.year(), 1);
            break;
        case Hour12:
            result += TimeNumber(hour12, 1);
            break;
        case Hour12Two:
            result += TimeNumber(hour12, 2);
            break;
        case Hour24:
            result += TimeNumber(t.hour(), 1);
            break;
        case Hour24Two:
            result += TimeNumber(t.hour(), 2);
            break;
        case Minute:
            result += TimeNumber(t.minute(), 1);
            break;
        case Minute2:
            result += TimeNumber(t.minute(), 2);
            break;
        case Second:
            result += TimeNumber(t.second(), 1);
            break;
        case Second2:
            result += TimeNumber(t.second(), 2);
            break;
        case AmPmUpper:
            // The PM text starts at 12, so noon counts as PM.
            result += t.hour() > 11 ? sPMStringUC : sAMStringUC;
            break;
        case AmPmLower:
            result += t.hour() > 11 ? sPMStringLC : sAMStringLC;
            break;
        default:
            break;
        }
    }
    return result;
}
