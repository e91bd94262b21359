/*
 * Turns a multi-map of scores into a read-only list of at most ten rows for the dialog's markup.
 * The constructor copies names and formatted scores into two parallel lists, which the model
 * functions then read; later changes to the map do not show.
 */
#include "KJHighScoresData.h"

#include "KJStrings.h"
#include "ZNumberFormatter.h"
#include "ZResourceManager.h"

// The map is sorted ascending, so with 12 scores the two lowest are left out.
KJHighScoresData::KJHighScoresData(const QMultiMap<double, QString>& scores, QObject* parent)
    : QAbstractListModel(parent)
{
    ZNumberFormatter formatter;
    formatter.SetDefaultPrecision();
    // A multi-map keeps the latest insertion first among equal keys, so walking down from the end gives
    // equal scores in insertion order.
    for (auto it = scores.cend(); it != scores.cbegin() && mNames.size() < kMaxRows;)
    {
        --it;
        mNames.append(it.value());
        mScores.append(formatter.FormatString(it.key()));
    }
}

QString KJHighScoresData::GetNameColumnLabel() const
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::HighScoresNameColumn);
}

QString KJHighScoresData::GetScoreColumnLabel() const
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::HighScoresScoreColumn);
}

QString KJHighScoresData::GetResetScoresLabel() const
{
    return ZResourceManager::sInstance.LoadStringResource(KJStrings::HighScoresReset);
}

int KJHighScoresData::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, which has no children.
    return parent.isValid() ? 0 : mNames.size();
}

QVariant KJHighScoresData::data(const QModelIndex& index, int role) const
{
    // Both lists have equal length, so checking against the names covers the scores too.
    if (!index.isValid() || index.row() >= mNames.size())
        return QVariant();
    switch (role)
    {
    case NameRole:
        return mNames[index.row()];
    case ScoreRole:
        return mScores[index.row()];
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> KJHighScoresData::roleNames() const
{
    return {{NameRole, "name"}, {ScoreRole, "score"}};
}
