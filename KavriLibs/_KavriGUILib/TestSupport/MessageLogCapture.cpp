#include "MessageLogCapture.h"

namespace KavriTest
{
namespace
{
// Guards which capture is current; a capture's own lines have its own lock.
std::mutex sCurrentMutex;
MessageLogCapture* sCurrent = nullptr;
} // namespace

MessageLogCapture::MessageLogCapture()
{
    {
        std::lock_guard<std::mutex> lock(sCurrentMutex);
        mOuter = sCurrent;
        sCurrent = this;
    }
    mPrevious = qInstallMessageHandler(&MessageLogCapture::Handle);
}

MessageLogCapture::~MessageLogCapture()
{
    qInstallMessageHandler(mPrevious);
    std::lock_guard<std::mutex> lock(sCurrentMutex);
    sCurrent = mOuter;
}

QStringList MessageLogCapture::Lines() const
{
    // A list of its own: a shared copy would leave the next line's append to see through an unordered
    // reference count whether the copy is still held.
    std::lock_guard<std::mutex> lock(mMutex);
    return QStringList(mLines.cbegin(), mLines.cend());
}

void MessageLogCapture::Handle(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> current(sCurrentMutex);
    if (sCurrent == nullptr)
        return;
    std::lock_guard<std::mutex> lines(sCurrent->mMutex);
    sCurrent->mLines.append(text);
}
} // namespace KavriTest
