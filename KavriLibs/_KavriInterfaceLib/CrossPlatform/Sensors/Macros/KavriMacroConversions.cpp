/*
 * Computes one output point per call from the points of the wired input macros. The calculating
 * kinds go through TakeInputs, which sets the validity and the time; on failure they leave the
 * previous point in place. Select forwards a chosen input instead, and None only moves the shared
 * raw cursor.
 */
#include "KavriMacro2InCombo.h"
#include "KavriMacro2InVector.h"
#include "KavriMacro3InVector.h"
#include "KavriMacroAbsorbance.h"
#include "KavriMacroLinearConv.h"
#include "KavriMacroNone.h"
#include "KavriMacroSelect.h"
#include <algorithm>
#include <cmath>

// The stateless kinds read inputs 0 to n-1: with fewer wired, or one not valid, nothing is computed.
namespace
{
bool TakeInputs(const std::vector<KavriMeasurementMacro*>& inputs, size_t needed, bool& valid, double& time)
{
    valid = inputs.size() >= needed;
    // Every wired input has to be valid, including any beyond the needed ones. The time is that of
    // input 0.
    for (size_t i = 0; valid && i < inputs.size(); ++i)
        valid = inputs[i] && inputs[i]->IsValid();
    if (valid)
        time = inputs[0]->GetPoint().x;
    return valid;
}

double In(const std::vector<KavriMeasurementMacro*>& inputs, size_t i)
{
    return inputs[i]->GetValue();
}
} // namespace

void KavriMacroNone::CalcProc()
{
    mValid = false;
    // The remaining length is compared first, so the cursor stops at the end: with 3 left and a
    // size of 4 it lands on sRawEnd.
    if (mRawSize > 0 && sRawCursor)
        sRawCursor = sRawEnd - sRawCursor < mRawSize ? sRawEnd : sRawCursor + mRawSize;
}

void KavriMacroLinearConv::CalcProc()
{
    if (TakeInputs(mInputs, 1, mValid, mPoint.x))
        mPoint.y = mParameters[0] * In(mInputs, 0) + mParameters[1];
}

void KavriMacroAbsorbance::CalcProc()
{
    // The clamp keeps log10 away from zero and negative input: 100 gives 0, 10 gives 1, and 0 is
    // raised to 0.1 and gives 3.
    if (TakeInputs(mInputs, 1, mValid, mPoint.x))
        mPoint.y = 2.0 - std::log10(std::clamp(In(mInputs, 0), kMinTransmittance, kMaxTransmittance));
}

void KavriMacro2InCombo::CalcProc()
{
    if (!TakeInputs(mInputs, 2, mValid, mPoint.x))
        return;
    const double a = In(mInputs, 0);
    const double b = In(mInputs, 1);
    const double value = mParameters[0] * a * b + mParameters[1] * a + mParameters[2] * b;
    mPoint.y = mParameters[3] > 0 ? std::fabs(value) : value;
}

void KavriMacro2InVector::CalcProc()
{
    if (!TakeInputs(mInputs, 2, mValid, mPoint.x))
        return;
    const double a = In(mInputs, 0);
    const double b = In(mInputs, 1);
    mPoint.y = std::sqrt(b * b + a * a);
}

void KavriMacro3InVector::CalcProc()
{
    if (!TakeInputs(mInputs, 3, mValid, mPoint.x))
        return;
    const double a = In(mInputs, 0);
    const double b = In(mInputs, 1);
    const double c = In(mInputs, 2);
    mPoint.y = std::sqrt(c * c + b * b + a * a);
}

void KavriMacroSelect::CalcProc()
{
    mValid = mSelected && mSelected->IsValid();
    // The point is copied even when the input is not valid; mValid alone tells them apart.
    if (mSelected)
        mPoint = mSelected->GetPoint();
}

void KavriMacroSelect::SetIndex(int i)
{
    // An index out of range keeps the earlier selection, so the inputs must be wired before one is
    // chosen.
    if (i < 0 || i >= static_cast<int>(mInputs.size()))
        return;
    mSelectedIndex = i;
    mSelected = mInputs[i];
}
