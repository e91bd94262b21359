/*
 * Declares the provider of the plot area's action texts as a class of virtual const getters with
 * no data members. A subclass can therefore replace single texts, for example to translate them,
 * and inherit the rest.
 */
#pragma once
#include "IPlotAreaBehaviorControl.h"
#include "ZPlotAreaSupportedCurveFits.h"

#include <QString>

// The plot area's undo texts, used as they stand; callers fill "%1" to "%3" with QString::arg.
class ZPlotAreaUITextProvider
{
public:
    // Virtual, so that a subclass object can be deleted through a pointer to this class.
    virtual ~ZPlotAreaUITextProvider() = default;

    virtual QString GetCreateDependentAxisWithDataText() const;
    virtual QString GetChangeIndependentAxisMacroText() const;
    virtual QString GetChangeIndependentAxisText() const;
    virtual QString GetLinearAxisCreationText() const;
    virtual QString GetLinearAxisDeletionText() const;
    virtual QString GetLinearAxisMoveText() const;
    // An override has to keep all three markers; a value whose marker is gone would not show up in
    // the text.
    virtual QString GetChangeIndependentAxisUnitText() const;
    virtual QString GetMouseWheelZoomText() const;
    virtual QString GetDataAreaTranslateText() const;
    virtual QString GetHideActiveRenderersText() const;
    virtual QString GetHideUserEnteredDataSetText() const;
    virtual QString GetShowUserEnteredDataSetText() const;
    virtual QString GetLockUserEnteredDataSetText() const;
    virtual QString GetUnlockUserEnteredDataSetText() const;
    virtual QString GetHideRunText() const;
    virtual QString GetShowRunText() const;
    virtual QString GetLockRunText() const;
    virtual QString GetUnlockRunText() const;
    virtual QString GetHideDataStreamText() const;
    virtual QString GetShowDataStreamText() const;
    virtual QString GetLockDataStreamText() const;
    virtual QString GetUnlockDataStreamText() const;
    virtual QString GetAddCurveFitText() const;
    virtual QString GetRemoveCurveFitText() const;
    // Returns a null string for a fit value outside the name table, so callers should be ready for
    // a fit with no name.
    virtual QString GetCurveFitName(ZPlotAreaSupportedCurveFits fit) const;
    virtual QString GetShowCurveFitsText() const;
    virtual QString GetHideCurveFitsText() const;
    virtual QString GetIncrementOffsetText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const;
    virtual QString GetRemoveOffsetText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const;
    // The result still holds %1 for the offset value when the choice is one of the three known
    // ones.
    virtual QString GetSetOffsetText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const;
    virtual QString GetIncrementOffsetShortText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const;
    virtual QString GetUpdateSelectedStatisticsText() const;
    virtual QString GetAllAxesScaleTogetherText() const;
};
