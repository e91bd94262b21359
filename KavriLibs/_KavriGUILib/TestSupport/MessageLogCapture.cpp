#include "MessageLogCapture.h"

namespace KavriTest
{
namespace
{
MessageLogCapture* sCurrent = nullptr;
}

MessageLogCapture::MessageLogCapture() : mOuter(sCurrent)
{
    sCurrent = this;
    mPrevious = qInstallMessageHandler(&MessageLogCapture::Handle);
}

MessageLogCapture::~MessageLogCapture()
{
    qInstallMessageHandler(mPrevious);
    sCurrent = mOuter;
}

void MessageLogCapture::Handle(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (sCurrent != nullptr)
        sCurrent->mLines.append(text);
}
} // namespace KavriTest
