#pragma once
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

namespace KavriTest
{
// Callbacks recorded as text lines, from any thread.
class EventLog
{
public:
    QStringList Events() const
    {
        QMutexLocker lock(&mMutex);
        return mEvents;
    }

protected:
    void Add(const QString& event)
    {
        QMutexLocker lock(&mMutex);
        mEvents.append(event);
    }

    mutable QMutex mMutex;

private:
    QStringList mEvents;
};
} // namespace KavriTest
