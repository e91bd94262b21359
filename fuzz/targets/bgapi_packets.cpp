// The dongle's byte stream: messages framed as the receive thread frames them, read by the
// dispatcher, advertisements walked, and events queued in the event thread's order.
#include "BLEAdvertisement.h"
#include "BLEDScanner.h"
#include "BgApiCommands.h"
#include "BgApiDispatcher.h"
#include "IBgApiHandler.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace
{
// Adds something from each event to one sum, so that the fields the dispatcher filled in are
// really read. FuzzOne folds the sum into its return value.
class Reader : public IBgApiHandler
{
public:
    unsigned sum = 0;

    void OnSystemBoot() override { ++sum; }
    void OnScanResponse(const ScanResponse& event) override
    {
        const BLEAdvertisement advert = BLEAdvertisement::Parse(
            reinterpret_cast<const unsigned char*>(event.data.constData()), event.data.size());
        // The conversion to unsigned makes a negative total wrap instead of being an error; the
        // sum is only a sink for the values.
        sum += unsigned(advert.mName.size() + advert.mTxPower + advert.mInterfaceType);
    }
    void OnConnectionStatus(const ConnectionStatus& event) override { sum += unsigned(event.flags); }
    void OnDisconnected(const Disconnected& event) override { sum += unsigned(event.reason); }
    void OnGroupFound(const GroupFound& event) override { sum += unsigned(event.uuid.size()); }
    void OnInformationFound(const InformationFound& event) override { sum += unsigned(event.uuid.size()); }
    void OnProcedureCompleted(const ProcedureCompleted& event) override { sum += unsigned(event.result); }
    void OnAttributeValue(const AttributeValue& event) override { sum += unsigned(event.value.size()); }
    void OnReadByHandleResult(const AttributeResult& response) override { sum += unsigned(response.result); }
    void OnAttributeWriteResult(const AttributeResult& response) override
    {
        sum += unsigned(response.result);
    }
};
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    Reader reader;
    std::deque<QByteArray> queue;
    size_t at = 0;
    // The subtraction cannot wrap: at grows only by a length already found to fit in the remaining
    // bytes.
    while (size - at >= size_t(BgApiCommands::kHeaderSize))
    {
        // The second header byte is the payload length, so a value of 5 makes a message of
        // kHeaderSize + 5 bytes, and 255 is the largest payload.
        const size_t length = BgApiCommands::kHeaderSize + data[at + 1];
        // A message cut off by the end of the input ends the framing; its bytes are not
        // dispatched.
        if (size - at < length)
            break;
        // The packet owns a copy of its bytes, whereas the direct dispatch below reads the input
        // in place.
        const QByteArray packet(reinterpret_cast<const char*>(data + at), int(length));
        BLEDScanner::QueueEvent(queue, packet);
        BgApiDispatcher::Dispatch(data + at, int(length), reader);
        at += length;
    }
    // What the queue holds goes through the dispatcher a second time, now in queue order and into
    // the same reader.
    for (const QByteArray& packet : queue)
        BgApiDispatcher::Dispatch(reinterpret_cast<const unsigned char*>(packet.constData()), packet.size(),
                                  reader);
    // The advertisement walk on its own, over the whole input.
    const BLEAdvertisement advert = BLEAdvertisement::Parse(data, int(size));
    // The addition binds before the comparison, so the result is 1 only when the whole total
    // equals 0xFFFFFFFF.
    return reader.sum + unsigned(advert.mName.size()) == 0xFFFFFFFFu ? 1 : 0;
}
