#pragma once
#include <QStringList>
#include <QtGlobal>

namespace KavriTest
{
// The log messages written while it lives, in order, as their texts.
class MessageLogCapture
{
public:
    MessageLogCapture();
    ~MessageLogCapture();
    MessageLogCapture(const MessageLogCapture&) = delete;
    MessageLogCapture& operator=(const MessageLogCapture&) = delete;

    const QStringList& Lines() const { return mLines; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QStringList mLines;
    QtMessageHandler mPrevious = nullptr;
    MessageLogCapture* mOuter = nullptr;
};
} // namespace KavriTest
