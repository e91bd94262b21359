#pragma once
#include <QByteArray>

// Packs the dongle's commands: a 4-byte header (message type and length, payload length, class,
// number) and a little-endian payload; byte arrays go with a leading length byte.
class BgApiCommands
{
public:
    static constexpr int kHeaderSize = 4;
    static constexpr int kMaxPayload = 255;
    static constexpr int kEventBit = 0x80;
    // Attribute client event numbers (class 4) that more than the dispatcher look for.
    static constexpr int kProcedureCompletedEvt = 1;
    static constexpr int kGroupFoundEvt = 2;
    static constexpr int kInformationFoundEvt = 4;

    enum Class : int
    {
        SystemClass = 0,
        ConnectionClass = 3,
        AttClientClass = 4,
        GapClass = 6
    };
    // Command numbers within their class.
    enum Command : int
    {
        ConnectionDisconnectCmd = 0,     // class 3
        AttClientReadByGroupTypeCmd = 1, // class 4
        AttClientFindInformationCmd = 3, // class 4
        AttClientReadByHandleCmd = 4,    // class 4
        AttClientAttributeWriteCmd = 5,  // class 4
        GapSetModeCmd = 1,               // class 6
        GapDiscoverCmd = 2,              // class 6
        GapConnectDirectCmd = 3,         // class 6
        GapEndProcedureCmd = 4,          // class 6
        GapSetScanParametersCmd = 7,     // class 6
        GapSetAdvParametersCmd = 8,      // class 6
        GapSetAdvDataCmd = 9             // class 6
    };

    static constexpr int kGenericDiscovery = 1;
    static constexpr int kUserDataMode = 4;
    static constexpr int kNonDiscoverable = 0;
    static constexpr int kNotConnectable = 0;
    static constexpr int kAdvertisingData = 0;
    static constexpr int kPrimaryServiceUuid = 0x2800;
    static constexpr int kBluetoothAddressSize = 6;

    // An empty array when the payload does not fit the header's length byte.
    static QByteArray Command(int commandClass, int number, const QByteArray& payload);

    static QByteArray ConnectionDisconnect(int connection);
    static QByteArray AttClientReadByGroupType(int connection, int first, int last, int groupUuid);
    static QByteArray AttClientFindInformation(int connection, int first, int last);
    static QByteArray AttClientReadByHandle(int connection, int handle);
    static QByteArray AttClientAttributeWrite(int connection, int handle, const QByteArray& data);
    static QByteArray GapSetMode(int discover, int connect);
    static QByteArray GapDiscover(int mode);
    // The address least significant byte first, as the dongle reports it.
    static QByteArray GapConnectDirect(const QByteArray& address, int addressType, int minInterval,
                                       int maxInterval, int timeout, int latency);
    static QByteArray GapEndProcedure();
    static QByteArray GapSetScanParameters(int interval, int window, bool active);
    static QByteArray GapSetAdvParameters(int minInterval, int maxInterval, int channels);
    static QByteArray GapSetAdvData(int which, const QByteArray& data);
};
