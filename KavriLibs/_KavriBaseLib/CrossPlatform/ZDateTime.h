#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <limits>

// The system's date-time: QDateTime with a class-wide zone and a small format language whose names and
// am/pm markers are user-interface tokens ("!Jan!", "!AM!") translated later.
class ZDateTime : public QDateTime
{
public:
    ZDateTime();
    ZDateTime(const QDateTime& other);

    ZDateTime& operator=(const ZDateTime& other) = default;
    ZDateTime& operator=(const QDateTime& other);

    static ZDateTime CurrentDateTime();
    // Invalid beyond +-kMaxSecsSinceEpoch.
    static ZDateTime FromSecsSinceEpoch(qint64 seconds);
    static constexpr qint64 kMaxSecsSinceEpoch = std::numeric_limits<qint64>::max() / 1000;

    QDate GetDate() const { return sTimeZone.isValid() ? toTimeZone(sTimeZone).date() : date(); }
    QTime GetTime() const { return sTimeZone.isValid() ? toTimeZone(sTimeZone).time() : time(); }
    qint64 ToMSecsSinceEpoch() const
    {
        return sTimeZone.isValid() ? toTimeZone(sTimeZone).toMSecsSinceEpoch() : toMSecsSinceEpoch();
    }

    QString ToString(const QString& format) const;
    void ParseFormatString(const QString& format, QList<int>& fields, QMap<int, QString>& literals,
                           bool& hasAmPm) const;

    static void InitializeDefaultStrings();

    // Invalid by default: values are then read as they are (local time).
    static QTimeZone sTimeZone;
    static QString sValidExpressionChars;
    static QList<int> sExpressionCharMaxOccurance;
    static QList<int> sExpressionCharBase;
    static QStringList sDOWShortNames;
    static QStringList sDOWLongNames;
    static QStringList sMonthShortNames;
    static QStringList sMonthLongNames;
    static QString sAMStringLC;
    static QString sAMStringUC;
    static QString sPMStringLC;
    static QString sPMStringUC;
};
