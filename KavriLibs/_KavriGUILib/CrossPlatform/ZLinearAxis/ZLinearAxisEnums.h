#pragma once

// The axis' enumerations apart from the axis, so that interfaces can name them without the concrete
// class; ZLinearAxis carries them under the same names.
struct ZLinearAxisEnums
{
    // How an axis follows its master axis.
    enum SynchronizationMode : int
    {
        NotSynchronized = 0,
        SameScale = 1,
        SameZeroPixel = 2,
        NotSynchronizedEither = 3,
        SharedGridlines = 4
    };

    // What an axis tells its customers.
    enum MappingAxisNotification : int
    {
        ScalingChanged = 0,
        ScalingChangedForAutoScale = 1,
        TranslationChanged = 2,
        DivisionSettingsChanged = 3,
        RemovedFromPlotArea = 4,
        AddedToPlotArea = 5,
        BeingDestroyed = 6,
        ChangingOwners = 7,
        BeginningChangeMeasurement = 8,
        EndingChangeMeasurement = 9,
        UnitOfMeasureChanging = 10,
        FocusChanged = 11,
        HoverChanged = 12
    };

    // Where a range lies relative to zero.
    enum ScaleValueDistribution : int
    {
        AllPositive = 0,
        AllNegative = 1,
        MostlyNegative = 2,
        MostlyPositive = 3
    };

    // How a commanded range lies against a view.
    enum ViewableStatus : int
    {
        InView = 0,
        AboveView = 1,
        MinimumOnlyInView = 2,
        PartialClippedExtremes = 3,
        MaximumOnlyInView = 4,
        BelowView = 5
    };

    static ScaleValueDistribution DistributionOf(double minimum, double maximum)
    {
        if (minimum <= 0.0 && 0.0 <= maximum)
            return maximum >= -minimum ? MostlyPositive : MostlyNegative;
        return maximum < 0.0 ? AllNegative : AllPositive;
    }
};
