#pragma once
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace KavriTest
{
// Collects the log lines written while it lives, from any thread.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QStringList Lines() const;
    bool Contains(const QString& line) const;
    int Count(const QString& line) const;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QtMessageHandler mPrevious;
};
} // namespace KavriTest
