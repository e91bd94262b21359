#include "KJProfilePickerData.h"

KJProfilePickerData::KJProfilePickerData(const QList<Entry>& entries, const ExperimentUID& currentProfileId,
                                         QObject* parent)
    : QObject(parent), mEntries(entries), mCurrentProfileId(currentProfileId)
{
    for (int i = 0; i < mEntries.size(); ++i)
    {
        if (mEntries[i].first == currentProfileId)
        {
            mCurrentIndex = i;
            break;
        }
    }
}

QString KJProfilePickerData::GetProfileString(int index) const
{
    return index >= 0 && index < mEntries.size() ? mEntries[index].first.ToString() : QString();
}

QString KJProfilePickerData::GetIconString(int index) const
{
    return index >= 0 && index < mEntries.size() ? mEntries[index].second : QString();
}

void KJProfilePickerData::SetCurrentProfileIndex(int index)
{
    if (index < 0 || index >= mEntries.size())
        return;
    mCurrentIndex = index;
    mCurrentProfileId = mEntries[index].first;
}
