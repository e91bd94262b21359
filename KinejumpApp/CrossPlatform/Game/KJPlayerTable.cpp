/*
 * Keeps the players' names and IDs together with the current player. Adding and renaming both pass
 * through Accepts, which keeps the default player's name and duplicates out, while Restore ends in
 * SelectUser to settle the current player.
 */
#include "KJPlayerTable.h"

#include <QUuid>

KJPlayerTable::KJPlayerTable(const QString& unknownName)
    : mUnknownName(unknownName), mCurrentName(unknownName)
{
}

void KJPlayerTable::SetUnknownName(const QString& name)
{
    // Compared before the default name is replaced, so a current default player takes the new
    // name.
    if (mCurrentName == mUnknownName)
        mCurrentName = name;
    mUnknownName = name;
}

bool KJPlayerTable::Accepts(const QString& name) const
{
    return name != mUnknownName && !mPlayers.contains(name);
}

bool KJPlayerTable::AddUser(const QString& name)
{
    if (!Accepts(name))
        return false;
    const ExperimentUID id(QUuid::createUuid());
    mPlayers.insert(name, id);
    mCurrentName = name;
    mCurrentId = id;
    return true;
}

bool KJPlayerTable::RenameCurrentUser(const QString& newName)
{
    if (!Accepts(newName) || !mPlayers.contains(mCurrentName))
        return false;
    const ExperimentUID id = mPlayers.take(mCurrentName);
    mPlayers.insert(newName, id);
    mCurrentName = newName;
    mCurrentId = id;
    return true;
}

void KJPlayerTable::SelectUser(const QString& name)
{
    mCurrentName = mPlayers.contains(name) ? name : mUnknownName;
    // The default player has no entry, so the lookup gives a default-constructed ID.
    mCurrentId = mPlayers.value(mCurrentName);
}

void KJPlayerTable::Clear()
{
    mPlayers.clear();
    mCurrentName = mUnknownName;
    mCurrentId = ExperimentUID();
}

void KJPlayerTable::Restore(const QList<QPair<QString, ExperimentUID>>& players, const QString& currentName)
{
    mPlayers.clear();
    for (const auto& player : players)
    {
        // Skipped because the default player must have no entry.
        if (player.first != mUnknownName)
            mPlayers.insert(player.first, player.second);
    }
    SelectUser(currentName);
}
