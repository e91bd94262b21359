/*
 * Captures Qt's log output by installing a message handler that appends to one list shared by all
 * recorders. A mutex guards that list, because messages may come from several threads.
 */
#include "LogRecorder.h"

#include <QMutexLocker>

namespace KavriTest
{
namespace
{
QMutex sMutex;
QStringList sLines;
} // namespace

LogRecorder::LogRecorder()
{
    {
        QMutexLocker lock(&sMutex);
        sLines.clear();
    }
    // The previous handler is kept for the destructor to restore, so nested recorders must be
    // destroyed in reverse order.
    mPrevious = qInstallMessageHandler(&LogRecorder::Handle);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(mPrevious);
}

void LogRecorder::Handle(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&sMutex);
    sLines.append(message);
}

QStringList LogRecorder::Lines() const
{
    QMutexLocker lock(&sMutex);
    return sLines;
}

bool LogRecorder::Contains(const QString& line) const
{
    return Count(line) > 0;
}

int LogRecorder::Count(const QString& line) const
{
    return int(Lines().count(line));
}
} // namespace KavriTest
