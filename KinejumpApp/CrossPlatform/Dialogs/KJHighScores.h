#pragma once
#include "ZAppDialog.h"

#include <QMultiMap>
#include <QString>

class KJHighScoresData;

// The best scores of the selected challenge with the players' names. exec() answers kResetConfirmed when
// the user confirmed resetting them, else -1.
class KJHighScores : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;
    static const char* const kContextName;
    static constexpr int kResetConfirmed = 0xBC5C01;

    KJHighScores(const QMultiMap<double, QString>& scores, QQmlEngine* engine, QWidget* parent);
    ~KJHighScores() override;

private:
    KJHighScoresData* mData;
};
