/*
 * Turns command parameters into byte packets for the dongle. The public makers write their fields
 * in wire order with LittleEndianWriter, and Command puts the header in front. Nothing is sent or
 * remembered here, and input that cannot be packed gives an empty array, which callers have to
 * check for.
 */
#include "BgApiCommands.h"

#include "LittleEndianWriter.h"

namespace
{
using Payload = LittleEndianWriter;
} // namespace

// ConnectionDisconnect(2), for example, becomes 00 01 03 00 02: a zero byte, payload length 1,
// class 3, number 0, then the connection.
QByteArray BgApiCommands::Command(int commandClass, int number, const QByteArray& payload)
{
    if (payload.size() > kMaxPayload)
        return QByteArray();
    QByteArray packet;
    packet.reserve(kHeaderSize + payload.size());
    packet.append(char(0)).append(char(payload.size())).append(char(commandClass)).append(char(number));
    packet.append(payload);
    return packet;
}

QByteArray BgApiCommands::ConnectionDisconnect(int connection)
{
    return Command(ConnectionClass, ConnectionDisconnectCmd, Payload().U8(connection).Get());
}

// The group UUID travels as a byte array with its length in front: 0x2800 goes out as 02 00 28,
// which makes the payload 8 bytes.
QByteArray BgApiCommands::AttClientReadByGroupType(int connection, int first, int last, int groupUuid)
{
    const QByteArray uuid = Payload().U16(groupUuid).Get();
    return Command(AttClientClass, AttClientReadByGroupTypeCmd,
                   Payload().U8(connection).U16(first).U16(last).Array(uuid).Get());
}

QByteArray BgApiCommands::AttClientFindInformation(int connection, int first, int last)
{
    return Command(AttClientClass, AttClientFindInformationCmd,
                   Payload().U8(connection).U16(first).U16(last).Get());
}

QByteArray BgApiCommands::AttClientReadByHandle(int connection, int handle)
{
    return Command(AttClientClass, AttClientReadByHandleCmd, Payload().U8(connection).U16(handle).Get());
}

// Connection, handle and length byte take 4 bytes of the payload, so `data` may hold up to 251
// bytes; 252 give an empty packet.
QByteArray BgApiCommands::AttClientAttributeWrite(int connection, int handle, const QByteArray& data)
{
    return Command(AttClientClass, AttClientAttributeWriteCmd,
                   Payload().U8(connection).U16(handle).Array(data).Get());
}

QByteArray BgApiCommands::GapSetMode(int discover, int connect)
{
    return Command(GapClass, GapSetModeCmd, Payload().U8(discover).U8(connect).Get());
}

QByteArray BgApiCommands::GapDiscover(int mode)
{
    return Command(GapClass, GapDiscoverCmd, Payload().U8(mode).Get());
}

QByteArray BgApiCommands::GapConnectDirect(const QByteArray& address, int addressType, int minInterval,
                                           int maxInterval, int timeout, int latency)
{
    // The address is a fixed field ahead of the others, so another size would shift all that
    // follow. With 6 bytes the payload is 15.
    if (address.size() != kBluetoothAddressSize)
        return QByteArray();
    return Command(GapClass, GapConnectDirectCmd,
                   Payload()
                       .Bytes(address)
                       .U8(addressType)
                       .U16(minInterval)
                       .U16(maxInterval)
                       .U16(timeout)
                       .U16(latency)
                       .Get());
}

QByteArray BgApiCommands::GapEndProcedure()
{
    return Command(GapClass, GapEndProcedureCmd, QByteArray());
}

// Interval 75, window 50 and an active scan give the payload 4B 00 32 00 01.
QByteArray BgApiCommands::GapSetScanParameters(int interval, int window, bool active)
{
    return Command(GapClass, GapSetScanParametersCmd,
                   Payload().U16(interval).U16(window).U8(active ? 1 : 0).Get());
}

QByteArray BgApiCommands::GapSetAdvParameters(int minInterval, int maxInterval, int channels)
{
    return Command(GapClass, GapSetAdvParametersCmd,
                   Payload().U16(minInterval).U16(maxInterval).U8(channels).Get());
}

// Three bytes of data make a payload of 5: `which`, the length 3 and the data.
QByteArray BgApiCommands::GapSetAdvData(int which, const QByteArray& data)
{
    return Command(GapClass, GapSetAdvDataCmd, Payload().U8(which).Array(data).Get());
}
