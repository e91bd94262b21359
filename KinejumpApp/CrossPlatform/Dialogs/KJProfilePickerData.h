#pragma once
#include "ExperimentUID.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// What the profile picker's markup reads: each profile's ID and picture, and which one is current.
class KJProfilePickerData : public QObject
{
    Q_OBJECT
public:
    using Entry = QPair<ExperimentUID, QString>;

    KJProfilePickerData(const QList<Entry>& entries, const ExperimentUID& currentProfileId, QObject* parent);

    Q_INVOKABLE int GetNumberOfProfiles() const { return mEntries.size(); }
    Q_INVOKABLE QString GetProfileString(int index) const;
    Q_INVOKABLE QString GetIconString(int index) const;
    Q_INVOKABLE int GetCurrentProfileIndex() const { return mCurrentIndex; }
    // Outside the entries nothing changes.
    Q_INVOKABLE void SetCurrentProfileIndex(int index);

    ExperimentUID GetCurrentProfileId() const { return mCurrentProfileId; }

private:
    const QList<Entry> mEntries;
    ExperimentUID mCurrentProfileId;
    int mCurrentIndex = -1;
};
