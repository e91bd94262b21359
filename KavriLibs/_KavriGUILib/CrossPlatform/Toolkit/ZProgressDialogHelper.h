#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;
class ZProgressTask;

// Drives the one progress dialog of nested progress tasks: the outermost task's steps share the bar of
// 0 to 100, an inner task's steps share the part of the bar that one step of its parent owns. The bar
// moves one unit at a time with a short pause per unit, so that it visibly runs, and a press on Cancel
// ends the operation with ProgressCancelException.
class ZProgressDialogHelper
{
public:
    // Blocks the reporting thread between two values of the bar.
    using Pause = std::function<void(unsigned int milliseconds)>;

    ZProgressDialogHelper();
    ~ZProgressDialogHelper();
    ZProgressDialogHelper(const ZProgressDialogHelper&) = delete;
    ZProgressDialogHelper& operator=(const ZProgressDialogHelper&) = delete;

    // The dialog, made on the first call; later calls answer it unchanged. The title is not shown.
    QProgressDialog* GetProgressDialog(bool cancelable, const QString& title, const QString& label,
                                       const QString& cancelText, QWidget* parent);
    void RemoveProgressDialog();
    QProgressDialog* GetCurrentDialog() const { return mDialog.get(); }

    // The bar share of one step of the innermost running task; -1 without a dialog.
    double GetProgressSectionSize() const;

    // Each does nothing without a task or without a dialog; TaskUpdated throws ProgressCancelException
    // when Cancel was pressed.
    void TaskStarted(ZProgressTask* task);
    void TaskUpdated(ZProgressTask* task);
    void TaskCompleted(ZProgressTask* task);

    // Tests pace the bar without waiting.
    void SetPause(Pause pause) { mPause = std::move(pause); }

    static constexpr int kMaximum = 100;
    static constexpr unsigned int kPausePerUnitMs = 5;

private:
    static double PopOrZero(QList<double>& stack);
    // Sets every value from `from` to `to` in turn; throws when Cancel was pressed and `cancelable`.
    void MoveBar(int from, int to, bool checkCancel);
    void ThrowIfCanceled() const;

    std::unique_ptr<QProgressDialog> mDialog;
    bool mCompleted = false;
    QList<double> mSectionSizes;
    QList<double> mProgressValues;
    Pause mPause;
};
