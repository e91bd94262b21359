/*
 * Gives the markup the profiles both through index calls and as list rows, with one current
 * profile shared by the two. The constructor finds that profile by its ID; afterwards
 * SetCurrentProfileIndex moves index and ID together.
 */
#include "KJProfilePickerData.h"

KJProfilePickerData::KJProfilePickerData(const QList<Entry>& entries, const ExperimentUID& currentProfileId,
                                         QObject* parent)
    : QAbstractListModel(parent), mEntries(entries), mCurrentProfileId(currentProfileId)
{
    for (int i = 0; i < mEntries.size(); ++i)
    {
        if (mEntries[i].first == currentProfileId)
        {
            // An ID that is not among the entries leaves the index at -1, while mCurrentProfileId
            // still holds the ID passed in.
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

int KJProfilePickerData::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kButtonCount;
}

QVariant KJProfilePickerData::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= kButtonCount || role != IconRole)
        return QVariant();
    // With 4 entries, rows 0 to 3 give their pictures and rows 4 to 9 an empty string.
    return GetIconString(index.row());
}

QHash<int, QByteArray> KJProfilePickerData::roleNames() const
{
    return {{IconRole, "icon"}};
}
