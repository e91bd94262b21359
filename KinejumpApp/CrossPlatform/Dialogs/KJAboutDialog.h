#pragma once
#include "ZAppDialog.h"

// The program's name, version and rights notice; only the close button ends it (-1).
class KJAboutDialog : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    KJAboutDialog(QQmlEngine* engine, QWidget* parent);
};
