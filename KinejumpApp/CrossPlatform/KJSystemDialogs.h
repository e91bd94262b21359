#pragma once
#include "IKJSystemDialogs.h"

// The toolkit's file dialogs and print dialog, with no options beyond what the callers pass.
class KJSystemDialogs : public IKJSystemDialogs
{
public:
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override;
    bool ExecPrintDialog(QPrinter& printer, QWidget* parent) override;
    bool IsPrinterInstalled() override;
};
