#pragma once
#include <cstdint>

struct ASTNode;
struct ExpressionResultInfo;
class ZCalcTreeBuilder;

// The calculator language's shared vocabulary: node kinds, symbol kinds, scopes, validity codes and the
// pure functions that classify them.
namespace ZCalcParserLib
{
enum NodeType : int
{
    InvalidNode = 0,
    NumberLiteral = 1,
    DegreesLiteral = 2,
    Reference = 3,
    UnitQualifier = 4,
    Add = 5,
    Subtract = 6,
    Multiply = 7,
    Divide = 8,
    ImpliedMultiply = 9,
    AbsoluteValue = 10,
    UnaryPlus = 11,
    Negate = 12,
    Power = 13,
    SuperscriptPower = 14,
    Greater = 15,
    Less = 16,
    NotEqual = 17,
    Equal = 18,
    GreaterEqual = 19,
    LessEqual = 20,
    FunctionCall = 21,
    UserFunctionCall = 22,
    UserFunctionDeclaration = 23,
    TransformedCall = 24,
    ArgumentList = 25,
    StatementList = 26,
    Assignment = 27,
    Parentheses = 28,
    ExpressionText = 29,
    BadAssignment = 30,
    ModelRange = 31,
    RangeBounds = 32,
    IfThen = 33,
    IfThenElse = 34,
    ThenElse = 35,
    InfinityLiteral = 36,
    DataSetGroup = 37,
    EmptyParameter = 38
};

enum SymbolType : int
{
    UndefinedSymbol = 0,
    DeclaredSymbol = 1,
    FixedValueSymbol = 2,
    VolatileValueSymbol = 3,
    FitParameterSymbol = 4,
    DataColumnSymbol = 5,
    ModelRangeColumnSymbol = 6,
    SensorColumnSymbol = 7,
    TimeColumnSymbol = 8,
    CalculationColumnSymbol = 9,
    UserEnteredColumnSymbol = 10,
    OtherColumnSymbol = 11,
    FunctionSymbol = 12,
    UserFunctionSymbol = 13,
    InvalidatingSymbol = 14
};

enum ResultType : int
{
    NoResult = 0,
    SingleValueResult = 1,
    DataColumnResult = 2,
    ModelRangeResult = 3,
    AssignedSingleValueResult = 4,
    AssignedDataColumnResult = 5,
    AssignedModelRangeResult = 6
};

enum ScopeType : int
{
    NoScope = -1,
    InnerScope = 0,
    DocumentScope = 1,
    ConstantScope = 2,
    CurveFitScope = 3,
    DataSourceScope = 4,
    SandboxScope = 5
};

enum EvaluationState : int
{
    NotEvaluated = 0,
    Evaluated = 1,
    WaitingForSymbol = 2,
    ReadsDataColumn = 3,
    EvaluationError = 4
};

enum DelimiterUse : int
{
    NoDelimiter = 0,
    QuotedName = 1,
    QuotedOperatorName = 2
};

enum ExpressionValidity : int
{
    Valid = 0,
    ValidPending = 1,
    IncompleteAssignment = 2,
    SyntaxError = 3,
    EmptyExpression = 4,
    FunctionWithoutArguments = 5,
    UnknownFunction = 6,
    WrongArgumentCount = 7,
    BadArgument = 8,
    NumberExpected = 9,
    MeasurementExpected = 10,
    NumberLiteralExpected = 11,
    IntegerAtLeastOneExpected = 12,
    IntegerAtLeastTwoExpected = 13,
    OddIntegerExpected = 14,
    MeasurementReferenceExpected = 15,
    NumberWithoutDigits = 16,
    MisplacedDecimalSeparator = 17,
    IllegalAssignment = 18,
    AssignmentToConstant = 19,
    CircularReference = 20,
    MisplacedAssignment = 21,
    BadPointCount = 22,
    RangeDirectionUp = 23,
    RangeDirectionDown = 24,
    BadRangeForm = 25,
    BadRangeBound = 26,
    BadRangeThirdPart = 27,
    MixedRangeUnits = 28,
    RangeWithExtraText = 29,
    UnterminatedName = 30,
    UnterminatedReference = 31,
    UnknownCharacter = 32,
    UnknownMeasurement = 33,
    MissingCloseParenthesis = 34,
    ExtraCloseParenthesis = 35,
    MissingCloseBracket = 36,
    ExtraCloseBracket = 37,
    MissingCloseBrace = 38,
    ExtraCloseBrace = 39,
    MissingLeftOperand = 40,
    MissingRightOperand = 41,
    AmbiguousDataSets = 42,
    DataColumnNotAllowed = 43,
    OutputSwitchInExpression = 44,
    OutputVoltageInExpression = 45,
    OutputStateInExpression = 46
};

// A built-in function or operator; the row numbers of the function table differ from these past 26.
enum FuncType : int
{
    FuncAdd = 0,
    FuncSubtract = 1,
    FuncMultiply = 2,
    FuncDivide = 3,
    FuncLess = 4,
    FuncGreater = 5,
    FuncLessEqual = 6,
    FuncGreaterEqual = 7,
    FuncEqual = 8,
    FuncNotEqual = 9,
    FuncPower = 10,
    FuncSin = 11,
    FuncCos = 12,
    FuncTan = 13,
    FuncArcsin = 14,
    FuncArccos = 15,
    FuncArctan = 16,
    FuncExp = 17,
    FuncTenPower = 18,
    FuncPow = 19,
    FuncReciprocal = 20,
    FuncAbs = 21,
    FuncSquare = 22,
    FuncLn = 23,
    FuncLog = 24,
    FuncSqrt = 25,
    FuncFactorial = 26,
    FuncWithoutRow = 27,
    FuncNot = 28,
    FuncAnd = 29,
    FuncOr = 30,
    FuncXor = 31,
    FuncNand = 32,
    FuncNor = 33,
    FuncMin = 34,
    FuncMax = 35,
    FuncAvg = 36,
    FuncStddev = 37,
    FuncCount = 38,
    FuncSum = 39,
    FuncIntegral = 40,
    FuncDerivative = 41,
    FuncFirst = 42,
    FuncPrevious = 43,
    FuncPeriod = 44,
    FuncAmplitude = 45,
    FuncPeakamp = 46,
    FuncLimit = 47,
    FuncFilter = 48,
    FuncSmooth = 49,
    FuncAvgfilter = 50,
    FuncChgfilter = 51,
    FuncTimefilter = 52,
    FuncRandom = 53,
    FuncMod = 54,
    FuncInrange = 55,
    FuncTimeof = 56,
    FuncValueAt = 57,
    FuncTimeAt = 58,
    FuncTimeAtValue = 59,
    FuncOutputswitch = 60,
    FuncOutputvoltage = 61,
    FuncOutputstate = 62,
    FuncNeg = 63,
    FuncDiff = 64,
    // What a row out of range answers.
    FuncNoRow = 65,
    // A transform holder without function symbol (0xFFFFFFFE read unsigned).
    FuncNoSymbol = -2
};

// The kind an argument must have; the return kinds use 1 to 3 of the same numbering.
enum ArgType : int
{
    NoArgument = 0,
    SingleValueArgument = 1,
    DataColumnArgument = 2,
    ValueOrColumnArgument = 3,
    NumberLiteralArgument = 4,
    IntegerAtLeastOneArgument = 5,
    IntegerAtLeastTwoArgument = 6,
    OddIntegerArgument = 7,
    MeasurementReferenceArgument = 8
};

// The texts the calculation manager holds for the generators.
enum CalcStringResourceID : int
{
    // What the MathML writer shows for a value that is not a number.
    NotANumberString = 0,
    // Added after ", " to a data-column reference that names no run.
    LatestRunString = 1
};

// How the evaluator computes a function: 0 never, 1 point by point, 2 to 8 by a data transform.
enum ProcessingType : int
{
    NotEvaluatedProcessing = 0,
    PointProcessing = 1,
    RowTransformProcessing = 2,
    RunningStatisticsProcessing = 3,
    HistoryProcessing = 4,
    FilterProcessing = 5,
    PeakProcessing = 6,
    WaveProcessing = 7,
    SmoothProcessing = 8
};

// Bounds of what the parser and the document reader take in: longer texts and deeper trees are refused
// as syntax errors, so that no walk of a tree recurses without limit.
constexpr int MaxExpressionTextLength = 65536;
constexpr int MaxTreeDepth = 512;

bool IsConstant(NodeType type);
bool IsRealConstant(NodeType type);
bool IsReference(NodeType type);
bool IsConstantOrRef(NodeType type);
bool IsSimpleOperation(NodeType type);
bool IsUnaryOperation(NodeType type);
bool IsBinaryOperation(NodeType type);
bool IsFactorOperation(NodeType type);
// The built-in function a two-operand node computes and names.
FuncType OperatorFunction(NodeType type);

bool UsesLeftNode(NodeType type);
bool UsesRightNode(NodeType type);
bool UsesLeftNode(const ASTNode* node);
// Also true for a reference with a symbol: its right link is then the unit qualifier or none.
bool UsesRightNode(const ASTNode* node);

// Higher binds tighter; -1 for the types that never meet an operator and for unknown ones.
int64_t GetNodePrecedence(NodeType type);
int ComparePrecedence(NodeType a, NodeType b);

bool IsValidExpression(ExpressionValidity validity);
bool IsInvalidModelRange(ExpressionValidity validity);
bool IsSingleValueData(ResultType type);
bool IsMultiValueData(ResultType type);
bool IsModelRangeData(ResultType type);
inline bool IsSingleValueData(SymbolType type)
{
    return type >= FixedValueSymbol && type <= FitParameterSymbol;
}
inline bool IsMultiValueData(SymbolType type)
{
    return type >= DataColumnSymbol && type <= OtherColumnSymbol;
}

// A name spelled like one of the front end's functions needs quotes; without a front end none does.
DelimiterUse NameRequiresDelimiter(const char* name, ZCalcTreeBuilder* functions);
// A quoted name with an underscore keeps its quotes: unquoted underscores mean subscripts.
bool KeepDelimitersForDelimitedString(const char* name);
bool FindLHSLength(const char* text, int& length);
bool RequiresLHSTrimming(const char* text, int length, int& start, int& end);
DelimiterUse LHSRequiresDelimiterAndOrTrim(const char* text, int& length, bool& trim, int& start, int& end,
                                           ZCalcTreeBuilder* functions);
// New texts owned by the caller (delete[]).
char* GetDelimitedString(const char* text, int length, int start, int end, bool addLineEnd);
char* GetTrimmedString(const char* text, int length, int start, int end, bool addLineEnd);

void InitializeExpressionResultInfo(ExpressionResultInfo& info);
} // namespace ZCalcParserLib
