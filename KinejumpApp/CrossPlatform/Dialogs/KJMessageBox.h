#pragma once
#include "ZAppDialog.h"

#include <QVariant>

// A message with OK (1) and, when given a cancel text, Cancel (-1).
class KJMessageBox : public ZAppDialog
{
    Q_OBJECT
public:
    static const QString kSource;

    KJMessageBox(const QString& title, const QString& message, const QString& okText,
                 const QString& cancelText, QQmlEngine* engine, QWidget* parent);
    KJMessageBox(const QString& title, const QString& message, const QString& okText, QQmlEngine* engine,
                 QWidget* parent);

    // Sets a property of the dialog panel; nothing when the markup has no panel.
    static void SetPanelProperty(ZAppDialog& dialog, const char* name, const QVariant& value);
};
