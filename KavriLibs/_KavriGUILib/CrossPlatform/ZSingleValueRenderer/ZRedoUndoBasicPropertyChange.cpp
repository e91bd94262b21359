#include "ZRedoUndoBasicPropertyChange.h"

#include <algorithm>

using P = ZDataRenderBasicProperties;

namespace
{
double ClampedStatisticsOpacity(double value)
{
    if (value > 1.0)
        return 1.0;
    return value <= 0.0 ? 0.05 : value;
}
} // namespace

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property)
    : mTarget(&target), mTargetObject(dynamic_cast<QObject*>(&target)), mProperty(property)
{
    mTargetIsObject = !mTargetObject.isNull();
    setText(target.GetUndoRedoName(property));
}

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property, bool value)
    : ZRedoUndoBasicPropertyChange(target, property)
{
    mNewBool = value;
}

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property, double value)
    : ZRedoUndoBasicPropertyChange(target, property)
{
    mNewDouble = value;
}

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property, int value)
    : ZRedoUndoBasicPropertyChange(target, property)
{
    mNewInt = value;
}

ZDataRenderBasicProperties* ZRedoUndoBasicPropertyChange::LiveTarget()
{
    if (mTargetIsObject && mTargetObject.isNull())
    {
        setObsolete(true);
        return nullptr;
    }
    return mTarget;
}

void ZRedoUndoBasicPropertyChange::redo()
{
    Apply(mNewBool, mNewDouble, mNewInt, true);
}

void ZRedoUndoBasicPropertyChange::undo()
{
    Apply(mOldBool, mOldDouble, mOldInt, false);
}

void ZRedoUndoBasicPropertyChange::Apply(bool b, double d, int i, bool saveOld)
{
    ZDataRenderBasicProperties* t = LiveTarget();
    if (t == nullptr)
        return;
        // Each case: remember the current value on redo, then store through the setter, which runs the hook.
#define KAVRI_BOOL_PROPERTY(Name)                                                                            \
    case P::Name:                                                                                            \
        if (saveOld)                                                                                         \
            mOldBool = t->Get##Name();                                                                       \
        t->Set##Name(b);                                                                                     \
        break;
#define KAVRI_INT_PROPERTY(Name)                                                                             \
    case P::Name:                                                                                            \
        if (saveOld)                                                                                         \
            mOldInt = t->Get##Name();                                                                        \
        t->Set##Name(i);                                                                                     \
        break;
#define KAVRI_DOUBLE_PROPERTY(Name)                                                                          \
    case P::Name:                                                                                            \
        if (saveOld)                                                                                         \
            mOldDouble = t->Get##Name();                                                                     \
        t->Set##Name(d);                                                                                     \
        break;
    switch (mProperty)
    {
        KAVRI_BOOL_PROPERTY(ShowRenderer)
        KAVRI_BOOL_PROPERTY(LockRenderer)
        KAVRI_BOOL_PROPERTY(ShowIndependentUncertainty)
        KAVRI_BOOL_PROPERTY(ShowDependentUncertainty)
        KAVRI_BOOL_PROPERTY(ShowCurveFits)
        KAVRI_BOOL_PROPERTY(Active)
        KAVRI_BOOL_PROPERTY(ShowConnectingLines)
        KAVRI_BOOL_PROPERTY(UseSolidLine)
        KAVRI_BOOL_PROPERTY(ShowDataPoints)
        KAVRI_BOOL_PROPERTY(ShowDataSymbol)
        KAVRI_BOOL_PROPERTY(ApplyMasterOpacity)
        KAVRI_BOOL_PROPERTY(AntialiasedDrawing)
        KAVRI_BOOL_PROPERTY(ShowSelectedStatistics)
        KAVRI_BOOL_PROPERTY(ShowMinimumStatistic)
        KAVRI_BOOL_PROPERTY(ShowMaximumStatistic)
        KAVRI_BOOL_PROPERTY(ShowMeanStatistic)
        KAVRI_BOOL_PROPERTY(ShowStandardDeviationStatistic)
        KAVRI_BOOL_PROPERTY(ShowStandardDeviationStatisticGradient)
        KAVRI_BOOL_PROPERTY(ShowModeStatistic)
        KAVRI_BOOL_PROPERTY(ShowMedianStatistic)
        KAVRI_BOOL_PROPERTY(ShowNonTimeIndependentStatistic)
        KAVRI_BOOL_PROPERTY(ShowUncertainty)
        KAVRI_BOOL_PROPERTY(ShowAreaUnderCurve)
        KAVRI_BOOL_PROPERTY(ShowHeadOfDataWhenRecording)
        KAVRI_BOOL_PROPERTY(UseBlackForConnectingLine)
        KAVRI_BOOL_PROPERTY(FillDescenderOrRectangle)
        KAVRI_INT_PROPERTY(LineThicknessSetting)
        KAVRI_INT_PROPERTY(DataPointSize)
        KAVRI_INT_PROPERTY(DataSmoothingSpan)
        KAVRI_DOUBLE_PROPERTY(IndependentOffset)
        KAVRI_DOUBLE_PROPERTY(DependentOffset)
    case P::MasterOpacity:
        if (saveOld)
            mOldDouble = t->GetMasterOpacity();
        t->SetMasterOpacity(std::max(d, 1.0));
        break;
    case P::StatisticsOpacity:
        if (saveOld)
            mOldDouble = t->GetStatisticsOpacity();
        t->SetStatisticsOpacity(ClampedStatisticsOpacity(d));
        break;
    default:
        break;
    }
#undef KAVRI_BOOL_PROPERTY
#undef KAVRI_INT_PROPERTY
#undef KAVRI_DOUBLE_PROPERTY
}
