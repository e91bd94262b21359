/*
 * Answers the control requests of a fake USB device through a script installed at construction.
 * The script runs on the thread making the transfer, so the inquiry answer has a mutex of its own.
 * A stop command queues an empty block, which a waiting bulk read returns as a success of zero
 * bytes.
 */
#include "FakeQuartoUsbDevice.h"

#include "QuartoDriver.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace KavriTest
{
FakeQuartoUsbDevice::FakeQuartoUsbDevice()
    : OpenedFakeUsbDevice(kProductID), mInquiry(InquiryAnswer("MAKER", "QUARTO", "U1.0"))
{
    // Reads wait for the stream as a device does; the stop command ends it with an empty packet.
    Device().SetBulkInWaitMs(kStreamWaitMs);
    Device().SetControlScript(
        [this](const FakeUsbDevice::Control& request, unsigned char* buffer)
        {
            if ((request.requestType & 0x80) == 0)
            {
                if (request.request == QuartoDriver::kCommandStop)
                    Device().QueueBulkIn(QByteArray());
                return request.length;
            }
            if (request.request != QuartoDriver::kCommandInquiry)
                return 0;
            QMutexLocker lock(&mMutex);
            // A host asking for fewer bytes than the answer holds gets only its start.
            const int count = std::min(request.length, int(mInquiry.size()));
            std::memcpy(buffer, mInquiry.constData(), size_t(count));
            return count;
        });
}

void FakeQuartoUsbDevice::SetInquiryAnswer(const QByteArray& answer)
{
    QMutexLocker lock(&mMutex);
    mInquiry = answer;
}

QByteArray FakeQuartoUsbDevice::InquiryAnswer(const QByteArray& vendor, const QByteArray& product,
                                              const QByteArray& revision)
{
    // Eight zero bytes put the texts at offsets 8, 16 and 32, 36 bytes in all; longer texts are
    // cut.
    QByteArray answer(8, '\0');
    answer += vendor.leftJustified(8, ' ', true);
    answer += product.leftJustified(16, ' ', true);
    answer += revision.leftJustified(4, ' ', true);
    return answer;
}
} // namespace KavriTest
