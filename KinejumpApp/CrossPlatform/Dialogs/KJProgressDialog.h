#pragma once
#include "ZAppDialog.h"

// A progress bar shown over the window while the caller works on; it stays until the caller deletes it.
class KJProgressDialog : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    // Shows itself at once.
    KJProgressDialog(const QString& title, const QString& message, QQmlEngine* engine, QWidget* parent);

    // Shows the dialog and returns 1 at once, without a nested event loop.
    int exec() override;
    // 0 to 100; lets pending events run once so that the bar repaints during a long task.
    void SetProgressValue(float value);
};
