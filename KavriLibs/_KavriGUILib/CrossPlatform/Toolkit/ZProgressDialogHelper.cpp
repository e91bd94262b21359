/*
 * Turns the reports of nested tasks into movements of one bar, using two stacks. mSectionSizes
 * holds the bar's full length and, above it, the size of one step for each running task;
 * mProgressValues holds how far each task has come within its own part. The dialog must exist
 * before the first TaskStarted, or the reports are ignored, and every start needs its completion
 * to keep the stacks level.
 */
#include "ZProgressDialogHelper.h"

#include "IWorkspace.h"
#include "ProgressCancelException.h"
#include "ZProgressTask.h"
#include "ZSystemUtility.h"

#include <QProgressDialog>

ZProgressDialogHelper::ZProgressDialogHelper() : mPause(&ZSystemUtility::SleepMilliseconds) {}

ZProgressDialogHelper::~ZProgressDialogHelper() = default;

QProgressDialog* ZProgressDialogHelper::GetProgressDialog(bool cancelable, const QString& /*title*/,
                                                          const QString& label, const QString& cancelText,
                                                          QWidget* parent)
{
    if (mDialog)
        return mDialog.get();
    mDialog = std::make_unique<QProgressDialog>(label, cancelText, 0, kMaximum, parent,
                                                Qt::Dialog | Qt::FramelessWindowHint);
    if (!cancelable)
        mDialog->setCancelButton(nullptr);
    // The helper closes the dialog when the outermost task completes, not the bar on reaching its end.
    mDialog->setAutoReset(false);
    mDialog->setAutoClose(false);
    mDialog->setWindowModality(Qt::WindowModal);
    mDialog->setModal(true);
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->ShowModalOverlay();
    mDialog->setMinimumDuration(500);
    // The bottom entry is the whole bar, which the outermost task divides by its steps.
    mSectionSizes.append(kMaximum);
    mDialog->setValue(0);
    return mDialog.get();
}

void ZProgressDialogHelper::RemoveProgressDialog()
{
    if (IWorkspace::sInstance != nullptr)
        IWorkspace::sInstance->HideModalOverlay();
    // Both stacks and the flag are reset, so that a later dialog starts from an empty state.
    mSectionSizes.clear();
    mProgressValues.clear();
    mCompleted = false;
    mDialog.reset();
}

double ZProgressDialogHelper::GetProgressSectionSize() const
{
    if (!mSectionSizes.isEmpty())
        return mSectionSizes.last();
    return mDialog ? double(mDialog->maximum()) : -1.0;
}

double ZProgressDialogHelper::PopOrZero(QList<double>& stack)
{
    return stack.isEmpty() ? 0.0 : stack.takeLast();
}

void ZProgressDialogHelper::ThrowIfCanceled() const
{
    if (mDialog && mDialog->wasCanceled())
        throw ProgressCancelException();
}

void ZProgressDialogHelper::MoveBar(int from, int to, bool checkCancel)
{
    // With from 25 and to 27 this sets 25, 26 and 27 and pauses twice; with from above to it does
    // nothing. The dialog is modal, so setValue also processes events, which is how a press on
    // Cancel gets noticed.
    for (int value = from; value <= to; ++value)
    {
        mDialog->setValue(value);
        if (checkCancel)
            ThrowIfCanceled();
        if (value < to && mPause)
            mPause(kPausePerUnitMs);
    }
}

void ZProgressDialogHelper::TaskStarted(ZProgressTask* task)
{
    if (task == nullptr || !mDialog)
        return;
    const int steps = task->GetTotalSteps();
    double share = 0.0;
    // A task without steps still pushes a share of 0, since its completion pops one.
    if (steps != 0)
    {
        if (mSectionSizes.isEmpty())
            mSectionSizes.append(kMaximum);
        share = mSectionSizes.last() / steps;
    }
    mProgressValues.append(0.0);
    mSectionSizes.append(share);
    mCompleted = false;
}

void ZProgressDialogHelper::TaskUpdated(ZProgressTask* task)
{
    if (task == nullptr || !mDialog || task->GetTotalSteps() == 0)
        return;
    const int current = mDialog->value();
    const double section = GetProgressSectionSize();
    double level = 0.0;
    if (!mCompleted)
    {
        const double reached = PopOrZero(mProgressValues);
        level = section + reached;
        MoveBar(current, current - int(reached) + int(level), true);
    }
    else
    {
        // The first step after an inner task ended: the inner task has already moved the bar over this
        // step's share, unless it overran it.
        mCompleted = false;
        // With an outer step of 25 and an inner task that stopped at 15, the bar stands at 40 and
        // reached is 25. The level becomes 50 and the bar moves to 40 - (15 + 25) + 50 = 50. Had
        // the inner task used its full 25, the bar would already be there.
        const double inner = PopOrZero(mProgressValues);
        const double reached = PopOrZero(mProgressValues);
        level = section + reached;
        if (int(inner * 10000) <= int(section * 10000))
            MoveBar(current, current - (int(inner) + int(reached)) + int(level), true);
    }
    mProgressValues.append(level);
    ThrowIfCanceled();
}

void ZProgressDialogHelper::TaskCompleted(ZProgressTask* task)
{
    if (task == nullptr || !mDialog)
        return;
    mCompleted = true;
    PopOrZero(mSectionSizes);
    // The size test matters when tasks have a single step: an inner one also leaves 100 on top,
    // but two progress values remain, so the dialog stays open.
    if (!mSectionSizes.isEmpty() && int(mSectionSizes.last()) == mDialog->maximum() &&
        mProgressValues.size() == 1)
    {
        // Fills what rounding or skipped steps left over; Cancel no longer counts, as the work is
        // done.
        MoveBar(int(mProgressValues.first()), kMaximum, false);
        mDialog->accept();
        RemoveProgressDialog();
    }
}
