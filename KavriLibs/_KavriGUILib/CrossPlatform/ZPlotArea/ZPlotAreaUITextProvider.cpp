/*
 * Supplies the fixed texts that name the plot area's undoable actions. Most getters return one
 * literal, and where a name or value belongs in the text the literal holds numbered markers that
 * the caller fills. Two kinds of text are picked by an argument: curve-fit names come from a table
 * indexed by the fit's enum value, and offset texts go through ByChoice, which selects among
 * wordings for both axes, the dependent ones or the independent one. No state is kept, so the
 * getters can be called in any order.
 */
#include "ZPlotAreaUITextProvider.h"

namespace
{
// Index: the axis choice 0 (both), 1 (dependent), 2 (independent); other choices get `fallback`.
QString ByChoice(IPlotAreaBehaviorControl::AffectedAxisChoice choice, const char* both, const char* dependent,
                 const char* independent, const char* fallback = "")
{
    // There is no default label: a value outside the three choices, such as one made by a cast,
    // leaves the switch and reaches the fallback below. Markers like %1 pass through unchanged,
    // since nothing is filled in here.
    switch (choice)
    {
    case IPlotAreaBehaviorControl::AllAxes:
        return QString::fromLatin1(both);
    case IPlotAreaBehaviorControl::DependentAxes:
        return QString::fromLatin1(dependent);
    case IPlotAreaBehaviorControl::IndependentAxis:
        return QString::fromLatin1(independent);
    }
    return QString::fromLatin1(fallback);
}

// Index = ZPlotAreaSupportedCurveFits value; every name but the cosine-squared one ends in a blank.
const char* const kCurveFitNames[] = {"ZPA CurvefitProportionalFit ",
                                      "ZPA CurvefitLinearFit ",
                                      "ZPA CurvefitQuadraticFit ",
                                      "ZPA CurvefitPolynomialFit ",
                                      "ZPA CurvefitPowerFit ",
                                      "ZPA CurvefitInverseFit ",
                                      "ZPA CurvefitInverseSquareFit ",
                                      "ZPA CurvefitInverseNth ",
                                      "ZPA CurvefitNaturalExponentialFit ",
                                      "ZPA CurvefitNaturalLogarithmicFit ",
                                      "ZPA CurvefitBase10ExponentialFit ",
                                      "ZPA CurvefitBase10LogarithmicFit ",
                                      "ZPA CurvefitInverseExponential ",
                                      "ZPA CurvefitSineFit ",
                                      "ZPA CurvefitSineSeries ",
                                      "ZPA CurvefitGaussian ",
                                      "ZPA CurvefitUserDefined ",
                                      "",
                                      "ZPA CubicFit ",
                                      "ZPA CurveFitNormalizedGaussian ",
                                      "ZPA CurveFitDampedSine ",
                                      "ZPA CurveFitWeightedLinear ",
                                      "ZPA CurveFitCosineSquared",
                                      "ZPA CurvefitInverseFitNoXOffset ",
                                      "ZPA CurvefitInverseSquareFitNoXOffset "};
// Derived from the table, so a row added at its end widens the range check in GetCurveFitName by
// itself. The 25 rows make 24 the largest valid index.
const int kCurveFitNameCount = sizeof(kCurveFitNames) / sizeof(kCurveFitNames[0]);
} // namespace

QString ZPlotAreaUITextProvider::GetCreateDependentAxisWithDataText() const
{
    return QStringLiteral("ZPA Create Dependent Axis with Data");
}
// Same wording as GetChangeIndependentAxisText, yet a separate virtual, so a subclass can word the
// two differently. Editing one literal does not change the other.
QString ZPlotAreaUITextProvider::GetChangeIndependentAxisMacroText() const
{
    return QStringLiteral("ZPA Change Independent Axis from '%1' to '%2'");
}
// %1 takes the old measurement name and %2 the new one; swapping them would describe the change
// backwards.
QString ZPlotAreaUITextProvider::GetChangeIndependentAxisText() const
{
    return QStringLiteral("ZPA Change Independent Axis from '%1' to '%2'");
}
QString ZPlotAreaUITextProvider::GetLinearAxisCreationText() const
{
    return QStringLiteral("ZPA Linear Axis Creation");
}
QString ZPlotAreaUITextProvider::GetLinearAxisDeletionText() const
{
    return QStringLiteral("ZPA Linear Axis Deletion");
}
QString ZPlotAreaUITextProvider::GetLinearAxisMoveText() const
{
    return QStringLiteral("ZPA Linear Axis Move");
}
// The markers are, in order, the measurement, the old unit and the new unit. All three should be
// passed in one arg() call: that replaces them in a single pass, so a name that itself contains a
// percent marker isn't expanded again.
QString ZPlotAreaUITextProvider::GetChangeIndependentAxisUnitText() const
{
    return QStringLiteral("ZPA Change Independent Axis Unit of Measure for '%1' from '%2' to '%3'");
}
QString ZPlotAreaUITextProvider::GetMouseWheelZoomText() const
{
    return QStringLiteral("ZPA Data Area Mousewheel Zoom");
}
QString ZPlotAreaUITextProvider::GetDataAreaTranslateText() const
{
    return QStringLiteral("ZPA Data Area Translate");
}
QString ZPlotAreaUITextProvider::GetHideActiveRenderersText() const
{
    return QStringLiteral("ZPA Hide Active Renderers");
}
// The next twelve getters form three groups, for user-entered data sets, runs and data streams,
// each with hide, show, lock and unlock. In each text %1 is the name of the item.
QString ZPlotAreaUITextProvider::GetHideUserEnteredDataSetText() const
{
    return QStringLiteral("ZPA Hide this user entered data set: %1");
}
QString ZPlotAreaUITextProvider::GetShowUserEnteredDataSetText() const
{
    return QStringLiteral("ZPA Show this user entered data set: %1");
}
QString ZPlotAreaUITextProvider::GetLockUserEnteredDataSetText() const
{
    return QStringLiteral("ZPA Lock this user entered data set: %1");
}
QString ZPlotAreaUITextProvider::GetUnlockUserEnteredDataSetText() const
{
    return QStringLiteral("ZPA Unlock this user entered data set: %1");
}
QString ZPlotAreaUITextProvider::GetHideRunText() const
{
    return QStringLiteral("ZPA Hide this run of data: %1");
}
QString ZPlotAreaUITextProvider::GetShowRunText() const
{
    return QStringLiteral("ZPA Show this run of data: %1");
}
QString ZPlotAreaUITextProvider::GetLockRunText() const
{
    return QStringLiteral("ZPA Lock this run of data: %1");
}
QString ZPlotAreaUITextProvider::GetUnlockRunText() const
{
    return QStringLiteral("ZPA Unlock this run of data: %1");
}
QString ZPlotAreaUITextProvider::GetHideDataStreamText() const
{
    return QStringLiteral("ZPA Hide data stream: %1");
}
QString ZPlotAreaUITextProvider::GetShowDataStreamText() const
{
    return QStringLiteral("ZPA Show data stream: %1");
}
QString ZPlotAreaUITextProvider::GetLockDataStreamText() const
{
    return QStringLiteral("ZPA Lock data stream: %1");
}
QString ZPlotAreaUITextProvider::GetUnlockDataStreamText() const
{
    return QStringLiteral("ZPA Unlock data stream: %1");
}
// %1 is the name of the fit. Names from GetCurveFitName can end in a blank, which then ends the
// whole text too.
QString ZPlotAreaUITextProvider::GetAddCurveFitText() const
{
    return QStringLiteral("ZPA Add Curve Fit: %1");
}
QString ZPlotAreaUITextProvider::GetRemoveCurveFitText() const
{
    return QStringLiteral("ZPA Remove Curve Fit: %1");
}

// The enum value is the table index, so the rows must stay in enum order: value 18 gives "ZPA
// CubicFit ", and a row inserted before it would shift each later name by one.
QString ZPlotAreaUITextProvider::GetCurveFitName(ZPlotAreaSupportedCurveFits fit) const
{
    const int index = static_cast<int>(fit);
    // Tested before indexing, because an enum value from a cast could lie outside the table; such
    // a value gives a null string.
    if (index < 0 || index >= kCurveFitNameCount)
        return QString();
    return QString::fromLatin1(kCurveFitNames[index]);
}

QString ZPlotAreaUITextProvider::GetShowCurveFitsText() const
{
    return QStringLiteral("ZPA Show Curvefits for active data");
}
QString ZPlotAreaUITextProvider::GetHideCurveFitsText() const
{
    return QStringLiteral("ZPA Hide Curvefits for active data");
}

// Passes no fallback, so an unexpected choice gives an empty text.
QString
ZPlotAreaUITextProvider::GetIncrementOffsetText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const
{
    return ByChoice(choice, "ZPA Increment Both Dependent and Independent Offsets",
                    "ZPA Increment Dependent Offset", "ZPA Increment Independent Offset");
}

// Unlike the other offset texts, this one names an unexpected choice with a visible text instead
// of an empty one.
QString
ZPlotAreaUITextProvider::GetRemoveOffsetText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const
{
    return ByChoice(choice, "ZPA Remove Both Dependent and Independent Offsets",
                    "ZPA Remove Dependent Offset", "ZPA Remove Independent Offset",
                    "ZPA Unexpected Axis for Offset");
}

// One %1 even for both axes: the text has room for a single offset value, whichever choice is
// made.
QString ZPlotAreaUITextProvider::GetSetOffsetText(IPlotAreaBehaviorControl::AffectedAxisChoice choice) const
{
    return ByChoice(choice, "ZPA Set Both Offsets to %1", "ZPA Set Dependent Offset to %1",
                    "ZPA Set Independent Offset to %1");
}

// Shorter than GetIncrementOffsetText only for the both-axes choice; the dependent and independent
// wordings are the same in the two, so a change to one of those belongs in both places.
QString ZPlotAreaUITextProvider::GetIncrementOffsetShortText(
    IPlotAreaBehaviorControl::AffectedAxisChoice choice) const
{
    return ByChoice(choice, "ZPA Increment Both Offsets", "ZPA Increment Dependent Offset",
                    "ZPA Increment Independent Offset");
}

QString ZPlotAreaUITextProvider::GetUpdateSelectedStatisticsText() const
{
    return QStringLiteral("ZPA Update Selected Statistics");
}
QString ZPlotAreaUITextProvider::GetAllAxesScaleTogetherText() const
{
    return QStringLiteral("ZPA All Axes Scale Together");
}
