#pragma once
#include "KavriUsbInterface.h"

#include <QList>
#include <QString>

class VantixDriver;
class ZTimer;
class ZTimerElapsedEventArgs;

// The digital-sensor interfaces on a cable or the wireless link.
class VantixInterface : public KavriUsbInterface
{
public:
    explicit VantixInterface(ZData::InterfaceType::Enum type);

    // Logger slots: the handheld logger's files (overridden by HelvixInterface) and the data
    // logger's download.
    virtual void PollBatteryLevel(ZTimer& timer, ZTimerElapsedEventArgs& args);
    virtual VantixDriver* GetVantixDriver();
    virtual void LoadHelvixFileTree() {}
    virtual void GetFileList(QString /*storage*/, QList<QString>& /*names*/) {}
    virtual bool DownloadHelvixFile(const QString& /*storage*/, const QString& /*name*/,
                                    const QString& /*localFolder*/, bool /*appendName*/)
    {
        return false;
    }
    virtual bool UploadHelvixFile(const QString& /*storage*/, const QString& /*localFolder*/,
                                  const QString& /*name*/)
    {
        return false;
    }
    virtual bool DeleteHelvixFile(const QString& /*storage*/, const QString& /*name*/) { return false; }
    virtual QString GetFullFilePathForComputer(const QString& /*localFolder*/, const QString& /*name*/)
    {
        return QString();
    }
    virtual QString GetFullFilePathForHelvix(const QString& /*storage*/, const QString& /*fileName*/)
    {
        return QString();
    }
    virtual bool CheckFileExistsOnHelvix(const QString& /*path*/) { return false; }
    // Replays the data logger's log files as runs of the sensors they name; false when there was
    // nothing to download, no sensor was found or the answer was no.
    bool RetrieveLoggedRoamexData();
    // End of the logger slots.
};
