#pragma once
#include "ExperimentUID.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// What the profile picker's markup reads: each profile's ID and picture, and which one is current. As a
// list it holds the picker's ten buttons, each with the picture of the profile at its place (none past
// the profiles).
class KJProfilePickerData : public QAbstractListModel
{
    Q_OBJECT
public:
    using Entry = QPair<ExperimentUID, QString>;
    static constexpr int kButtonCount = 10;
    enum Role
    {
        IconRole = Qt::UserRole + 1
    };

    KJProfilePickerData(const QList<Entry>& entries, const ExperimentUID& currentProfileId, QObject* parent);

    Q_INVOKABLE int GetNumberOfProfiles() const { return mEntries.size(); }
    Q_INVOKABLE QString GetProfileString(int index) const;
    Q_INVOKABLE QString GetIconString(int index) const;
    Q_INVOKABLE int GetCurrentProfileIndex() const { return mCurrentIndex; }
    // Outside the entries nothing changes.
    Q_INVOKABLE void SetCurrentProfileIndex(int index);

    ExperimentUID GetCurrentProfileId() const { return mCurrentProfileId; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const QList<Entry> mEntries;
    ExperimentUID mCurrentProfileId;
    int mCurrentIndex = -1;
};
