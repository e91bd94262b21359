/*
 * Gives the optional operations of a port harmless defaults: bool ones answer false, strings are
 * empty and the rest do nothing, so a port overrides what it supports; reading and writing have no
 * default.
 */
#include "ISerialPort.h"

bool ISerialPort::OpenPort(const QString&)
{
    return false;
}

bool ISerialPort::OpenPort()
{
    return false;
}

bool ISerialPort::IsPortOpen() const
{
    return false;
}

bool ISerialPort::SetParams(int, Parity, int, int)
{
    return false;
}

void ISerialPort::ClosePort() {}

QString ISerialPort::GetPortName() const
{
    return QString();
}

QString ISerialPort::GetHardwareID() const
{
    return QString();
}

void ISerialPort::FlushOutput() {}

void ISerialPort::PurgeInput() {}

void ISerialPort::PurgeOutput() {}

bool ISerialPort::StartRecvThread(ISerialPortEvents*)
{
    return false;
}

bool ISerialPort::StopRecvThread()
{
    return false;
}
