#pragma once
#include "ZAppDialog.h"

// A warning with OK (1) and, when `cancelVisible`, Cancel (-1).
class KJWarningBox : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    KJWarningBox(const QString& title, const QString& message, QQmlEngine* engine, QWidget* parent,
                 bool cancelVisible);
};
