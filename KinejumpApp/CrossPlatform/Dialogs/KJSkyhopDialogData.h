#pragma once
#include "NamedConnection.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVector>

// What the wireless interface chooser's markup lists and connects: the Bluetooth connections the
// hardware manager offers, the wireless devices strongest first, then the older wireless interfaces. Its
// rows are the listed devices' names.
class KJSkyhopDialogData : public QAbstractListModel
{
    Q_OBJECT
public:
    enum ConnectionStatus
    {
        FailedToConnect = 0xBC5C01
    };
    Q_ENUM(ConnectionStatus)

    // The interface types the chooser offers.
    enum OfferedType : int
    {
        SkyhopThird = 1024,
        Glidecart = 1029,
        WirelessMotion = 1042,
        SkyhopSecond = 17,
        GlintwireAir = 16,
        Minka = 22
    };

    enum Role
    {
        NameRole = Qt::UserRole + 1
    };

    // A search that has listed nothing after this many refreshes (about ten seconds at the dialog's pace)
    // has found nothing.
    static constexpr int kRefreshesWhileSearching = 7;

    explicit KJSkyhopDialogData(QObject* parent = nullptr);

    Q_INVOKABLE void UpdateDeviceList();
    Q_INVOKABLE int GetDeviceCount() const { return mDevices.size(); }
    Q_INVOKABLE QString GetDevicePortName(int index) const;
    // Remembers the device and connects it; false for an index outside the list.
    Q_INVOKABLE bool ConnectToSkyhop(int index);
    Q_INVOKABLE QString GetTitleString() const;
    Q_INVOKABLE QString GetNoDevicesString() const { return QString(); }
    // What stands in place of an empty list: that the search goes on, that it found nothing, or why it
    // cannot search. Empty while devices are listed.
    Q_INVOKABLE QString GetStatusText() const;
    Q_INVOKABLE QString GetConnetButtonString() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString GetSelectedPortName() const { return mSelectedPortName; }
    int GetSelectedInterfaceType() const { return mSelectedInterfaceType; }

    // The offered part of `connections`, in the chooser's order.
    static QVector<Vorlan::NamedConnection>
    SelectOffered(const QVector<Vorlan::NamedConnection>& connections);

private:
    QVector<Vorlan::NamedConnection> mDevices;
    int mRefreshes = 0;
    QString mSelectedPortName;
    int mSelectedInterfaceType = 0;
};
