#pragma once

// The device's answer about its connection; the defaults stand when the answer is shorter.
struct BleConnectionInfo
{
    static constexpr int kDefaultMaxPacket = 20;

    bool mByte0Set = false;
    int mBytes1To3 = 0;
    int maxRecvPkt = kDefaultMaxPacket;
    int maxSendPkt = kDefaultMaxPacket;
    int ConnInterval = 0; // ms
    int heap = 0;
    bool ExtdPkts = false;
};
