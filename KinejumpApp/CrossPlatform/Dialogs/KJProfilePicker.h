#pragma once
#include "KJProfilePickerData.h"
#include "ZAppDialog.h"

// Lets the player pick one of the current set's challenges by its picture. exec() answers the button's
// index (0 to 9), or -1 when closed without a choice.
class KJProfilePicker : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;
    static const char* const kContextName;

    KJProfilePicker(const QList<KJProfilePickerData::Entry>& entries, const ExperimentUID& currentProfileId,
                    QQmlEngine* engine, QWidget* parent);
    ~KJProfilePicker() override;

    ExperimentUID GetSelectedProfileId() const;

private:
    KJProfilePickerData* mData;
};
