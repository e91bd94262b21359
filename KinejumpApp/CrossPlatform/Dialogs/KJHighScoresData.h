#pragma once
#include <QMultiMap>
#include <QObject>
#include <QStringList>

// What the high-score dialog's markup lists: at most ten names and score texts, highest first.
class KJHighScoresData : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 10;

    // Equal scores keep the order in which they were inserted into `scores`.
    KJHighScoresData(const QMultiMap<double, QString>& scores, QObject* parent);

    Q_INVOKABLE QStringList GetNames() const { return mNames; }
    Q_INVOKABLE QStringList GetScores() const { return mScores; }
    Q_INVOKABLE QString GetNameColumnLabel() const;
    Q_INVOKABLE QString GetScoreColumnLabel() const;
    Q_INVOKABLE QString GetResetScoresLabel() const;

private:
    QStringList mNames;
    QStringList mScores;
};
