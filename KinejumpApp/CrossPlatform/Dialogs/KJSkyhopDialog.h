#pragma once
#include "ZAppDialog.h"

#include <QString>

class KJSkyhopDialogData;

// Lists the wireless interfaces and sensors seen over Bluetooth while it is open and connects the one the
// user clicks. exec() answers -1 after a connection or when closed, KJSkyhopDialogData::FailedToConnect
// when the connection failed. Bluetooth discovery runs as long as the dialog exists.
class KJSkyhopDialog : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    KJSkyhopDialog(QQmlEngine* engine, QWidget* parent);
    ~KJSkyhopDialog() override;

    // The chosen device's connection name; empty until one was clicked.
    QString GetSelectedPortName() const;
    // The chosen device's interface type; 0 until one was clicked.
    int GetSelectedInterfaceType() const;

private:
    KJSkyhopDialogData* Data() const;
};
