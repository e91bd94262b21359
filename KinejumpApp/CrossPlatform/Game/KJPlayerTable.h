#pragma once
#include "ExperimentUID.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The players of one document by name, and the current one. The default player has no entry; its
// name is the text the caller passes as `unknownName`. Kept sorted by name, so every listing and every
// saved document lists them in the same order.
class KJPlayerTable
{
public:
    explicit KJPlayerTable(const QString& unknownName = QString());

    // Adds a player and makes it current; false (and nothing changes) for the default player's name and
    // for a name in the table.
    bool AddUser(const QString& name);
    // Renames the current player, keeping its ID; refused like AddUser, and for the default player.
    bool RenameCurrentUser(const QString& newName);
    // Makes a listed player current; any other name leaves the default player current.
    void SelectUser(const QString& name);
    // Forgets every player; the default player becomes current.
    void Clear();
    // Takes a document's players; a repeated name keeps the last ID. The current player is the named
    // one when listed, else the default player.
    void Restore(const QList<QPair<QString, ExperimentUID>>& players, const QString& currentName);

    bool IsEmpty() const { return mPlayers.isEmpty(); }
    bool Contains(const QString& name) const { return mPlayers.contains(name); }
    QStringList Names() const { return mPlayers.keys(); }
    ExperimentUID IdOf(const QString& name) const { return mPlayers.value(name); }
    const QMap<QString, ExperimentUID>& Players() const { return mPlayers; }

    QString CurrentName() const { return mCurrentName; }
    ExperimentUID CurrentId() const { return mCurrentId; }
    bool CurrentIsUnknown() const { return mCurrentName == mUnknownName; }
    QString UnknownName() const { return mUnknownName; }
    void SetUnknownName(const QString& name);

private:
    bool Accepts(const QString& name) const;

    QString mUnknownName;
    QMap<QString, ExperimentUID> mPlayers;
    QString mCurrentName;
    ExperimentUID mCurrentId;
};
