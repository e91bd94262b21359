/*
 * Gives callers one place to get their dialogs from: Current hands out the installed object, or
 * the toolkit's own when none is installed.
 */
#include "KJSystemDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace
{
// Not owned: nothing here deletes it, so an installed object must outlive its use or be replaced
// first. Installing null brings the toolkit's dialogs back.
IKJSystemDialogs* sInstalled = nullptr;
} // namespace

IKJSystemDialogs& IKJSystemDialogs::Current()
{
    static KJSystemDialogs platform;
    return sInstalled != nullptr ? *sInstalled : platform;
}

void IKJSystemDialogs::Install(IKJSystemDialogs* dialogs)
{
    sInstalled = dialogs;
}

QString KJSystemDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString KJSystemDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

bool KJSystemDialogs::ExecPrintDialog(QPrinter& printer, QWidget* parent)
{
    // The dialog works on the caller's printer, so the choices made in it are there once this
    // returns true.
    QPrintDialog dialog(&printer, parent);
    // Empty options switch off the extras the dialog offers by default.
    dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions());
    dialog.setPrintRange(QAbstractPrintDialog::CurrentPage);
    return dialog.exec() == QDialog::Accepted;
}

bool KJSystemDialogs::IsPrinterInstalled()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}
