#pragma once
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace KavriTest
{
// The log messages written while it lives, in order, as their texts. Any thread may log: a device
// detector or scanner that the code under test starts writes its lines while the test reads them.
class MessageLogCapture
{
public:
    MessageLogCapture();
    ~MessageLogCapture();
    MessageLogCapture(const MessageLogCapture&) = delete;
    MessageLogCapture& operator=(const MessageLogCapture&) = delete;

    QStringList Lines() const;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable std::mutex mMutex;
    QStringList mLines;
    QtMessageHandler mPrevious = nullptr;
    MessageLogCapture* mOuter = nullptr;
};
} // namespace KavriTest
