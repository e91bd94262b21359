#pragma once
#include <algorithm>
#include <cmath>

// When an aligning pass's loop must stop for the pass to end within its budget. The pass spends time
// outside its loop too (preparing its task, flushing the inputs, reporting to the bundle's listeners),
// and the loop looks at the clock only between steps: the loop keeps back twice what the last passes spent
// outside it (the same report has been seen to take anything from 0.12 to 0.5 ms) and its own longest step
// so far.
class ZAligningPassBudget
{
public:
    // At the start of every pass, counted or not: it has run no loop yet.
    void BeginPass() { mLoopMs = 0.0; }

    // At the start of the loop, whose clock starts at 0.
    void BeginLoop()
    {
        mLastLookMs = 0.0;
        mLongestStepMs = 0.0;
    }

    // At a look at the loop's clock: whether the budget is used up.
    bool IsSpent(double budgetMs, double elapsedMs)
    {
        mLongestStepMs = std::max(mLongestStepMs, elapsedMs - mLastLookMs);
        mLastLookMs = elapsedMs;
        return budgetMs <= elapsedMs + GetKeptBackMs(budgetMs);
    }

    void EndLoop(double loopMs) { mLoopMs = loopMs; }

    // After a pass of `passMs` that ended at `nowMs`, with or without a loop. What it ran outside its loop
    // is kept back for the next passes while it halves every second: the first pass after a change
    // reports the most (it may start a calculation thread), and the short passes between changes must not
    // forget it.
    void EndPass(double passMs, double nowMs)
    {
        const double since = std::max(nowMs - mEndedAtMs, 0.0);
        mEndedAtMs = nowMs;
        mOutsideMs = std::max(std::max(passMs - mLoopMs, 0.0), mOutsideMs * std::exp2(-since / kHalfLifeMs));
    }

    // Never more than half the budget: listeners slower than that slow alignment down, never stop it.
    double GetKeptBackMs(double budgetMs) const
    {
        return std::min(kOutsideMargin * mOutsideMs + mLongestStepMs, budgetMs / 2.0);
    }

    // Rows the next pass may align: `firstRows` after the aligner caught up, so that the listeners (a
    // calculation thread) start on them while the next passes align the rest; then twice as many a pass
    // while the aligner lets them grow, so that a long alignment soon runs in passes as long as the budget.
    unsigned int GetRowsAllowed(unsigned int firstRows) const
    {
        return mDoublings >= 32 || firstRows > (kAnyRows >> mDoublings) ? kAnyRows : firstRows << mDoublings;
    }
    // After the loop; `grow` false keeps the rows of the pass for the next ones.
    void EndRows(bool caughtUp, bool grow)
    {
        if (caughtUp)
            mDoublings = 0;
        else if (grow)
            mDoublings = std::min(mDoublings + 1, 32u);
    }

private:
    static constexpr unsigned int kAnyRows = 0xFFFFFFFFu;
    static constexpr double kHalfLifeMs = 1000.0;
    static constexpr double kOutsideMargin = 2.0;
    // Passes since the aligner last caught up, each allowed twice the rows of the one before.
    unsigned int mDoublings = 0;
    double mOutsideMs = 0.0;
    double mEndedAtMs = 0.0;
    double mLoopMs = 0.0;
    double mLastLookMs = 0.0;
    double mLongestStepMs = 0.0;
};
