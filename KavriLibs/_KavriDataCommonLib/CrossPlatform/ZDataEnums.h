#pragma once
// The small shared enumerations of the data libraries. Values not listed are fixed by the code that
// uses them; every Enum has a fixed 32-bit underlying type so such values stay representable.
#include "ZDataError.h"
#include "ZDataParameter.h"
#include "ZDataSourceType.h"
#include "ZInterfaceType.h"
#include "ZUnitType.h"
#include <QString>

namespace ZData
{
// What changed in a column.
struct DataValueChangeAction
{
    enum Enum : int
    {
        Undefined = 0,
        Appended = 1,
        Inserted = 2,
        Modified = 3,
        Deleted = 4,
        Attribute_Selection = 5,
        Attribute_Exclusion = 6,
        Attribute_Preview = 7,
        FrameComplete = 8
    };
    static const int NameCount = 9;
    static const QString names[NameCount];
    static QString toString(Enum e);
    static bool IsAttributeChange(Enum a) { return a >= Attribute_Selection && a <= Attribute_Preview; }
};

// What changed in a data bundle.
struct BundleDataChangeAction
{
    enum Enum : int
    {
        Undefined = 0,
        MeasurementDataChanged = 1,
        UnitChanged = 2,
        AlignmentModeChanged = 3,
        InputAddedRemoved = 4,
        InputChangedDataConnection = 5,
        AdapterChanged = 6,
        FrameModeChanged = 7,
        UserRequested = 8,
        BundleOpened = 9,
        CurveFitComplete = 10
    };
    static const int NameCount = 13;
    static const QString names[NameCount];
    static QString toString(Enum e);
};

// How a bundle aligns its inputs.
struct ZAlignmentMode
{
    enum Enum : int
    {
        Undefined = 0,
        Index = 1,
        Time_Interleaved = 2,
        Time_Interpolated = 3
    };
    static const int NameCount = 4;
    static const QString names[NameCount];
    static QString toString(Enum e);
    static bool IsTimeBased(Enum m) { return m == Time_Interleaved || m == Time_Interpolated; }
};

struct FrameMode
{
    enum Enum : int
    {
        Off = 0,
        CompleteFrame = 1,
        AsDataIsAvailable = 2
    };
    static const int NameCount = 3;
    static const QString names[NameCount];
    static QString toString(Enum e);
};

// Curve-fit function kinds.
struct CurveFit
{
    enum Enum : int
    {
        POLYNOMIAL = 0,
        POWER,
        INVERSE,
        INVERSE_SQUARE,
        INVERSE_NTH,
        EXPONENTIAL,
        EXPONENTIAL_BASE_10,
        EXPONENTIAL_NATURAL,
        INVERSE_EXPONENTIAL,
        LOG,
        LOG_BASE_10,
        LOG_NATURAL,
        SINE,
        GAUSSIAN,
        GAUSSIAN_NORMALIZED,
        SINE_DAMPED,
        USER,
        COSINE_SQUARED
    };
    static const int NameCount = 18;
    static const QString funcNames[NameCount];
    static QString toString(Enum e);

    // One model parameter of a fit.
    struct Params
    {
        double value = 0.0;
        // Standard uncertainty of the fitted value; NaN when it cannot be given.
        double uncertainty = 0.0;
        // Held at its value, not fitted.
        bool fixed = false;
        // Reset from the given set before each fit, and open to the kind's starting estimate.
        bool automaticStart = false;
    };

    // The result code of a fit: the minimiser's status codes, then the system's own.
    enum Error : unsigned int
    {
        SumOfSquaresUnderflow = 0,
        RelativeReductionWithinFtol = 1,
        RelativeStepWithinXtol = 2,
        ReductionAndStepWithinTolerance = 3,
        OrthogonalToJacobian = 4,
        EvaluationLimitReached = 5,
        FtolTooSmall = 6,
        XtolTooSmall = 7,
        GtolTooSmall = 8,
        OutOfMemory = 9,
        ImproperInput = 10,
        BreakRequested = 11,
        FitNotFinished = 12
    };
};

// The kind of a data adapter.
struct DataAdapterType
{
    enum Enum : int
    {
        Undefined = 0,
        DataSet = 1000,
        ConstantData = 1001,
        Selection = 1002,
        UnitConverter = 1003,
        DataInput = 1004,
        QuickCalculation = 1006,
        Offset = 1007,
        ConditionTester = 1008,
        SoftTrigger = 1009,
        Smoothing = 1010,
        Frame = 1011,
        BundleOffset = 1012,
        PreviewFixedValue = 1013,
        PreviewFixedLength = 1014,
        PreviewSlidingWindow = 1015,
        PreviewFixedText = 1016,
        DateTimeOffset = 1017
    };
};

struct RecordingMode
{
    enum Enum : int
    {
        None = 0,
        Continuous = 1,
        Manual = 2,
        FastMonitor = 3,
        PreStart = 4
    };
};

// Catalogue generic-measurement numbers; 1000 is a custom type named elsewhere.
struct GenericMeasurementType
{
    enum Enum : int
    {
        // In a filter: every type.
        Any = -1,
        None = 0,
        Time = 1,
        Index = 2,
        Wavelength = 91,
        Custom = 1000
    };
};

struct IndependentVariableType
{
    enum Enum : int
    {
        Undefined = 0,
        Time = 1,
        RowIndex = 2,
        // The x values of a model over its model range.
        ModelValues = 4,
        // The values of another data source.
        OtherDataSource = 5,
        Wavelength = 6
    };
};

// Bit set selecting data sets of a measurement.
struct DataSetFilter
{
    enum Enum : unsigned int
    {
        NotAutoSet = 1,
        OthersDefault = 5,
        AutoSet = 8,
        AllSets = 13,
        SkipUngroupedRunSet = 0x1000
    };
};

struct NamingConventionID
{
    enum Enum : int
    {
        GenericName = 0,
        ShortName = 1,
        LongName = 2,
        SymbolName = 3,
        MeasurementName = 4,
        CustomName = 5
    };
};

struct NamingQualifierMask
{
    enum Enum : unsigned int
    {
        None = 0,
        NameQualifier = 1,
        DataSelector = 4,
        MeasurementSymbol = 8
    };
};

struct ErrorUncertaintyType
{
    enum Enum : int
    {
        DefaultAccuracy = 0,
        Type1 = 1,
        Type2 = 2,
        FromDataColumns = 3
    };
};

struct ErrorUncertaintyValue
{
    enum Enum : int
    {
        Maximum = 0,
        Minimum = 1
    };
};

struct TriggerMode
{
    enum Enum : int
    {
        None = 0,
        Immediate = 1,
        PositiveEdge = 2,
        NegativeEdge = 3,
        IsAbove = 4,
        IsBelow = 5,
        Equals = 6
    };
};

// Why a run's data sets are deleted; a typed-in column keeps a replacement except for 1 and 2.
struct DeleteRunReason
{
    enum Enum : int
    {
        Undefined = 0,
        DataSetOnly = 1,
        RunDiscarded = 2,
        RecordingFailed = 4,
        RunListUpdate = 5,
        ForcedIdle = 7
    };
};

struct DataType
{
    enum Enum : int
    {
        NotSet = 0,
        Numbers = 1,
        Text = 2,
        DecidedByValues = 3,
        Video = 4
    };
};

struct BufferStorageType
{
    enum Enum : unsigned int
    {
        Undefined = 0,
        Numbers = 1,
        Text = 0xFFFFFFFFu
    };
};

struct IndependentMeasurementType
{
    enum Enum : int
    {
        Undefined = 0,
        Time = 1,
        DateTime = 2,
        Index = 3,
        Wavelength = 4
    };
};

struct InterpolationMethod
{
    enum Enum : unsigned int
    {
        NoMethod = 0,
        Linear = 1,
        Later = 2,
        Earlier = 3,
        Nearer = 4
    };
};

struct QuickCalcType
{
    enum Enum : unsigned int
    {
        Undefined = 0xFFFFFFFFu
    };
};

struct MeasurementSnapshotType
{
    enum Enum : int
    {
        None = 0,
        Histogram = 1,
        FFT = 2
    };
};

struct RunTrackingMode
{
    enum Enum : int
    {
        Default = 0
    };
};

// Bit flags by which two data tokens are compared.
struct MatchCriteria
{
    enum Enum : unsigned int
    {
        None = 0,
        MatchGenericType = 1,
        MatchRun = 2,
        MatchSource = 16,
        MatchDataSet = 32,
        MatchUnit = 64
    };
};

struct InputLatestDataSetTrackingMode
{
    enum Enum : int
    {
        Locked = 0,
        Follow = 1,
        Default = 3
    };
};

struct ConfiguredSystemConstantType
{
    enum Enum : int
    {
        UserConstant = 0
    };
};

struct UnitFormat
{
    enum Enum : int
    {
        NotSet = -1
    };
};
} // namespace ZData
