#pragma once
#include "ZAppDialog.h"

#include <QStringList>

class KJNameInputData;

// Asks for a player's name: OK or Enter (1) only for a name not in use, Cancel (0), close (-1). An empty
// initial text asks for a new name, any other renames.
class KJNameInput : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;
    static const char* const kContextName;

    KJNameInput(const QString& initialText, const QStringList& existingNames, QQmlEngine* engine,
                QWidget* parent);
    ~KJNameInput() override;

    int exec() override;
    QString GetEnteredName() const { return mEnteredName; }

private:
    QString mEnteredName;
    KJNameInputData* mData;
};
