#include "FuzzTarget.h"

#include "ZDateTime.h"
#include "ZNumberFormatter.h"

#include <cstring>

// Eight bytes of a time (seconds since 1970 as a double), then a format text (UTF-8): the time is shown
// in that format and in every built-in date-time form.
int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < sizeof(double))
        return 0;
    KavriFuzz::EnsureApplication();
    double seconds = 0;
    std::memcpy(&seconds, data, sizeof seconds);
    qint64 whole = 0;
    std::memcpy(&whole, data, sizeof whole);
    const QString format =
        QString::fromUtf8(reinterpret_cast<const char*>(data + sizeof seconds), int(size - sizeof seconds));

    ZNumberFormatter formatter;
    for (int form = 0; form < DateTimeFormat::Count; ++form)
    {
        formatter.SetDateTimeFormat(static_cast<DateTimeFormat::Enum>(form));
        formatter.ConvertToDateTime(seconds);
    }
    formatter.ConvertToDateTimeDelta(seconds);

    const ZDateTime time = ZDateTime::FromSecsSinceEpoch(whole);
    time.ToString(format);
    ZDateTime::FromSecsSinceEpoch(qint64(whole % 4000000000000LL)).ToString(format);

    QList<int> fields;
    QMap<int, QString> literals;
    bool hasAmPm = false;
    time.ParseFormatString(format, fields, literals, hasAmPm);
    return 0;
}
