#pragma once
#include <QString>

class QPrinter;
class QWidget;

// The platform's file and print dialogs. Commands ask through Current(), so that tests can answer in
// place of the user.
class IKJSystemDialogs
{
public:
    virtual ~IKJSystemDialogs() = default;

    // The chosen file, or empty text when the user cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;
    // Lets the user set up `printer` for the current page; true when accepted.
    virtual bool ExecPrintDialog(QPrinter& printer, QWidget* parent) = 0;
    // Whether the system knows a printer to print on.
    virtual bool IsPrinterInstalled() = 0;

    // The installed dialogs, else the platform's.
    static IKJSystemDialogs& Current();
    // Replaces the platform's dialogs until called with null; the caller keeps ownership.
    static void Install(IKJSystemDialogs* dialogs);
};
