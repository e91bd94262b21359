#pragma once
#include "ExperimentUID.h"

#include <QString>
#include <QVector>

// The ten best scores of one challenge in the user's settings: a group per matched measurement, below it
// a group per target, holding the array "Scores" best first. Opened for the length of one call.
class KJHighScoreTable
{
public:
    static constexpr int kMaxEntries = 10;

    struct Entry
    {
        double score = 0.0;
        QString name;
        QString id; // brace text
    };

    KJHighScoreTable(const ExperimentUID& measurementId, const ExperimentUID& targetId);

    // Enters a score; false when it does not enter: not a finite number, the default player, or not
    // above the tenth. An equal score ranks below the one already there.
    bool Enter(double score, const QString& name, const ExperimentUID& playerId);

    // Best first, at most ten; entries without a finite score are skipped.
    QVector<Entry> Read() const;

    void Reset();

    // Gives every entry with that player's ID the new name; entries of others keep theirs.
    void RenamePlayer(const ExperimentUID& playerId, const QString& newName);

    // The default player's name in the current language.
    static QString UnknownPlayerName();

private:
    QString GroupPath() const;
    void Write(const QVector<Entry>& entries);

    ExperimentUID mMeasurementId;
    ExperimentUID mTargetId;
};
