/*
 * Passes decoded messages to one handler as small structs, a callback for each kind, so that
 * reading the bytes stays apart from acting on them. The structs arrive by const reference, so a
 * handler that needs their values after the call has to copy them. From ConnectionStatus on they
 * name the connection concerned, which lets one handler serve several links.
 */
#pragma once
#include <QByteArray>

// The dongle's responses and events the host acts on, as BgApiDispatcher reads them. Addresses and
// UUIDs are as sent, least significant byte first.
class IBgApiHandler
{
public:
    struct ScanResponse
    {
        int rssi;
        int packetType;
        QByteArray sender;
        int addressType;
        int bond;
        QByteArray data;
    };
    struct ConnectionStatus
    {
        int connection;
        int flags;
        QByteArray address;
        int addressType;
        int interval;
        int timeout;
        int latency;
        int bonding;
    };
    struct Disconnected
    {
        int connection;
        int reason;
    };
    struct GroupFound
    {
        int connection;
        int first;
        int last;
        QByteArray uuid;
    };
    struct InformationFound
    {
        int connection;
        int handle;
        QByteArray uuid;
    };
    struct ProcedureCompleted
    {
        int connection;
        int result;
        int handle;
    };
    struct AttributeValue
    {
        int connection;
        int handle;
        int type;
        QByteArray value;
    };
    // The answer to a read by handle or an attribute write.
    struct AttributeResult
    {
        int connection;
        int result;
    };

    virtual void OnSystemBoot() = 0;
    virtual void OnScanResponse(const ScanResponse& event) = 0;
    virtual void OnConnectionStatus(const ConnectionStatus& event) = 0;
    virtual void OnDisconnected(const Disconnected& event) = 0;
    virtual void OnGroupFound(const GroupFound& event) = 0;
    virtual void OnInformationFound(const InformationFound& event) = 0;
    virtual void OnProcedureCompleted(const ProcedureCompleted& event) = 0;
    virtual void OnAttributeValue(const AttributeValue& event) = 0;
    // Takes the same struct as the write result, so the method called is what tells the two
    // answers apart.
    virtual void OnReadByHandleResult(const AttributeResult& response) = 0;
    virtual void OnAttributeWriteResult(const AttributeResult& response) = 0;

protected:
    // Protected and not virtual: a handler cannot be deleted through this interface, its owner
    // destroys it by its own type.
    ~IBgApiHandler() = default;
};
