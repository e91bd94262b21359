/*
 * Decodes one complete dongle message and calls the matching method of an IBgApiHandler. Dispatch
 * checks the lengths, wraps the payload in a LittleEndianReader and picks the event table or the
 * response table by the event bit in the first byte. Each table switches on class and number
 * folded into one key, builds the event struct straight from the reader and passes both to
 * Deliver, which makes the call only if no read ran short. The class holds no state, so each
 * packet is judged on its own.
 */
#include "BgApiDispatcher.h"

#include "BgApiCommands.h"
#include "LittleEndianReader.h"
#include "IBgApiHandler.h"

namespace
{
using C = BgApiCommands;

// Event numbers within their class.
constexpr int kSystemBootEvt = 0;       // class 0
constexpr int kConnectionStatusEvt = 0; // class 3
constexpr int kDisconnectedEvt = 4;     // class 3
constexpr int kAttributeValueEvt = 5;   // class 4
constexpr int kScanResponseEvt = 0;     // class 6

// Folds class and number into one integer so that a single switch can cover both; class 3, number
// 4 gives 0x304. The number must stay below 256 or it would spill into the class bits, which a
// packet byte cannot do. It is constexpr because the case labels need constants.
constexpr int Key(int messageClass, int number)
{
    return (messageClass << 8) | number;
}

// Hands the event to the handler when every field it needed was there; the event's fields are read in
// their order before this runs.
template <typename Event>
BgApiDispatcher::Result Deliver(const LittleEndianReader& in, IBgApiHandler& handler,
                                void (IBgApiHandler::*on)(const Event&), const Event& event)
{
    // The reader comes in by reference, so Ok() here reflects all the reads made while the event
    // argument was being built. A short payload therefore never reaches the handler as a
    // half-filled struct.
    if (!in.Ok())
        return BgApiDispatcher::Malformed;
    (handler.*on)(event);
    return BgApiDispatcher::Handled;
}

// The structs are built with braces on purpose: a braced list evaluates its reads from left to
// right, while the arguments of an ordinary call may be evaluated in any order. The order of the
// reads is thus the byte order of the payload, and must match the order of the struct's fields.
BgApiDispatcher::Result DispatchEvent(int key, LittleEndianReader& in, IBgApiHandler& handler)
{
    using H = IBgApiHandler;
    switch (key)
    {
    case Key(C::SystemClass, kSystemBootEvt):
        handler.OnSystemBoot();
        return BgApiDispatcher::Handled;
    case Key(C::GapClass, kScanResponseEvt):
        return Deliver(in, handler, &H::OnScanResponse,
                       H::ScanResponse{in.I8(), in.U8(), in.Bytes(C::kBluetoothAddressSize), in.U8(), in.U8(),
                                       in.Array()});
    case Key(C::ConnectionClass, kConnectionStatusEvt):
        return Deliver(in, handler, &H::OnConnectionStatus,
                       H::ConnectionStatus{in.U8(), in.U8(), in.Bytes(C::kBluetoothAddressSize), in.U8(),
                                           in.U16(), in.U16(), in.U16(), in.U8()});
    case Key(C::ConnectionClass, kDisconnectedEvt):
        return Deliver(in, handler, &H::OnDisconnected, H::Disconnected{in.U8(), in.U16()});
    case Key(C::AttClientClass, C::kProcedureCompletedEvt):
        return Deliver(in, handler, &H::OnProcedureCompleted,
                       H::ProcedureCompleted{in.U8(), in.U16(), in.U16()});
    case Key(C::AttClientClass, C::kGroupFoundEvt):
        return Deliver(in, handler, &H::OnGroupFound, H::GroupFound{in.U8(), in.U16(), in.U16(), in.Array()});
    case Key(C::AttClientClass, C::kInformationFoundEvt):
        return Deliver(in, handler, &H::OnInformationFound,
                       H::InformationFound{in.U8(), in.U16(), in.Array()});
    case Key(C::AttClientClass, kAttributeValueEvt):
        return Deliver(in, handler, &H::OnAttributeValue,
                       H::AttributeValue{in.U8(), in.U16(), in.U8(), in.Array()});
    default:
        return BgApiDispatcher::Unknown;
    }
}

// Kept apart from the event table because an event and a response may carry the same class and
// number. Only the two attribute results read their payload; the other listed commands count as
// Handled whatever their payload holds.
BgApiDispatcher::Result DispatchResponse(int key, LittleEndianReader& in, IBgApiHandler& handler)
{
    switch (key)
    {
    case Key(C::AttClientClass, C::AttClientReadByHandleCmd):
        return Deliver(in, handler, &IBgApiHandler::OnReadByHandleResult,
                       IBgApiHandler::AttributeResult{in.U8(), in.U16()});
    case Key(C::AttClientClass, C::AttClientAttributeWriteCmd):
        return Deliver(in, handler, &IBgApiHandler::OnAttributeWriteResult,
                       IBgApiHandler::AttributeResult{in.U8(), in.U16()});
    // The answers to the other commands the host sends carry nothing it acts on.
    case Key(C::ConnectionClass, C::ConnectionDisconnectCmd):
    case Key(C::AttClientClass, C::AttClientReadByGroupTypeCmd):
    case Key(C::AttClientClass, C::AttClientFindInformationCmd):
    case Key(C::GapClass, C::GapSetModeCmd):
    case Key(C::GapClass, C::GapDiscoverCmd):
    case Key(C::GapClass, C::GapConnectDirectCmd):
    case Key(C::GapClass, C::GapEndProcedureCmd):
    case Key(C::GapClass, C::GapSetScanParametersCmd):
    case Key(C::GapClass, C::GapSetAdvParametersCmd):
    case Key(C::GapClass, C::GapSetAdvDataCmd):
        return BgApiDispatcher::Handled;
    default:
        return BgApiDispatcher::Unknown;
    }
}
} // namespace

bool BgApiDispatcher::IsEvent(const unsigned char* packet, int length)
{
    return length >= C::kHeaderSize && (packet[0] & C::kEventBit) != 0;
}

bool BgApiDispatcher::IsListenerResponse(const unsigned char* packet, int length)
{
    // The length test has to come first, since packet[2] and packet[3] are read after it.
    if (length < C::kHeaderSize || IsEvent(packet, length) || packet[2] != C::AttClientClass)
        return false;
    return packet[3] == C::AttClientReadByHandleCmd || packet[3] == C::AttClientAttributeWriteCmd;
}

BgApiDispatcher::Result BgApiDispatcher::Dispatch(const unsigned char* packet, int length,
                                                  IBgApiHandler& handler)
{
    // The order matters: packet[1] is read only once the header is known to be there. A payload
    // shorter than packet[1] announces is Malformed, while bytes beyond it are accepted and kept
    // from the reader.
    if (packet == nullptr || length < C::kHeaderSize || length - C::kHeaderSize < packet[1])
        return Malformed;
    LittleEndianReader in(packet + C::kHeaderSize, packet[1]);
    const int key = Key(packet[2], packet[3]);
    return IsEvent(packet, length) ? DispatchEvent(key, in, handler) : DispatchResponse(key, in, handler);
}
