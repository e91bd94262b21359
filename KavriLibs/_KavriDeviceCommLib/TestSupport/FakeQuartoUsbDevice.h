#pragma once
#include "OpenedFakeUsbDevice.h"

#include <QByteArray>
#include <QMutex>

namespace KavriTest
{
// The larger older interface on the fake bus: command blocks arrive as vendor requests, the inquiry
// is answered with the answer the test set, and the sample stream is queued on the device's bulk IN.
class FakeQuartoUsbDevice : public OpenedFakeUsbDevice
{
public:
    static constexpr int kProductID = 5;
    static constexpr int kStreamWaitMs = 10000;

    FakeQuartoUsbDevice();

    void SetInquiryAnswer(const QByteArray& answer);

    // A 36-byte inquiry answer holding the three texts, blank-padded, at their places.
    static QByteArray InquiryAnswer(const QByteArray& vendor, const QByteArray& product,
                                    const QByteArray& revision);

private:
    mutable QMutex mMutex;
    QByteArray mInquiry;
};
} // namespace KavriTest
