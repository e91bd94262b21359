#pragma once
#include "ZAppDialog.h"

// Unsaved changes: Save (1), Discard (0) or Cancel (-1).
class KJSaveWarningBox : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    KJSaveWarningBox(const QString& title, const QString& message, QQmlEngine* engine, QWidget* parent);
};
