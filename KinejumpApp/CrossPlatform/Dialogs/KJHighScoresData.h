#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QMultiMap>
#include <QStringList>

// What the high-score dialog's markup lists: at most ten rows of a name and a score text, highest first.
class KJHighScoresData : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ GetCount CONSTANT)
public:
    static constexpr int kMaxRows = 10;
    enum Role
    {
        NameRole = Qt::UserRole + 1,
        ScoreRole
    };

    // Equal scores keep the order in which they were inserted into `scores`.
    KJHighScoresData(const QMultiMap<double, QString>& scores, QObject* parent);

    Q_INVOKABLE QStringList GetNames() const { return mNames; }
    Q_INVOKABLE QStringList GetScores() const { return mScores; }
    Q_INVOKABLE QString GetNameColumnLabel() const;
    Q_INVOKABLE QString GetScoreColumnLabel() const;
    Q_INVOKABLE QString GetResetScoresLabel() const;
    int GetCount() const { return mNames.size(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList mNames;
    QStringList mScores;
};
