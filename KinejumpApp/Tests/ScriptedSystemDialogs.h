#pragma once
#include "IKJSystemDialogs.h"

#include <QPrinter>
#include <QString>
#include <QStringList>

namespace KJTest
{
// Answers the file and print dialogs in place of the user while it lives: each file dialog takes the
// next scripted answer (none left: cancelled) and notes how it was asked; the print dialog turns the
// printer into a PDF writer of a portrait Letter page. A printer is installed unless the test says not.
class ScriptedSystemDialogs : public IKJSystemDialogs
{
public:
    struct Asked
    {
        QString caption;
        QString folder;
        QString filter;
    };

    ScriptedSystemDialogs() { Install(this); }
    ~ScriptedSystemDialogs() override { Install(nullptr); }

    QString GetOpenFileName(QWidget*, const QString& caption, const QString& folder,
                            const QString& filter) override
    {
        return Answer(caption, folder, filter);
    }
    QString GetSaveFileName(QWidget*, const QString& caption, const QString& folder,
                            const QString& filter) override
    {
        return Answer(caption, folder, filter);
    }
    bool ExecPrintDialog(QPrinter& printer, QWidget*) override
    {
        ++printDialogs;
        if (pdf.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    }
    bool IsPrinterInstalled() override { return printerInstalled; }

    QStringList answers;
    QList<Asked> asked;
    // Where an accepted print goes; empty: the print dialog is cancelled.
    QString pdf;
    int printDialogs = 0;
    bool printerInstalled = true;

private:
    QString Answer(const QString& caption, const QString& folder, const QString& filter)
    {
        asked.append({caption, folder, filter});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
} // namespace KJTest
