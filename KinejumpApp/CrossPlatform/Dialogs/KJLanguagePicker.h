#pragma once
#include "ZAppDialog.h"

class KJLanguagePickerData;

// Lets the user choose the language of the next start. exec() answers 1 for OK and -1 otherwise; the
// choice is read afterwards.
class KJLanguagePicker : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;
    static const char* const kContextName;

    KJLanguagePicker(QQmlEngine* engine, QWidget* parent);
    ~KJLanguagePicker() override;

    // The index in the locale settings' order; -1 without a data object.
    int GetSelectedLanguageIndex() const;

private:
    KJLanguagePickerData* mData;
};
