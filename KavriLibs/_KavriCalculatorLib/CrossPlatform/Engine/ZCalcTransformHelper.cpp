/*
 * Turns calls of data functions into transformed calls and runs their transforms.
 * CreateFunctionTransforms builds a holder for a call; the holder flattens the argument list,
 * fixes the number arguments and makes a prototype, and the call is converted only if that
 * succeeds. Evaluation then goes through GetOrCreateTransform, which hands out the prototype
 * itself or a clone kept for the data set, depending on what the prototype asks for. The clones
 * carry state from row to row and are shared with the recalculation question, so the map is
 * changed under a lock.
 */
#include "ZCalcTransformHelper.h"
#include "ASTNode.h"
#include "ZCalcAverageFilterTransform.h"
#include "ZCalcAverageTransform.h"
#include "ZCalcChangeFilterTransform.h"
#include "ZCalcCountTransform.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcDerivativeTransform.h"
#include "ZCalcFilterTransform.h"
#include "ZCalcFirstTransform.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcInRangeTransform.h"
#include "ZCalcIntegralTransform.h"
#include "ZCalcIndexedTransform.h"
#include "ZCalcManager.h"
#include "ZCalcMaximumTransform.h"
#include "ZCalcMinimumTransform.h"
#include "ZCalcNodeArray.h"
#include "ZCalcParser.h"
#include "ZCalcPeakAmpTransform.h"
#include "ZCalcPreviousTransform.h"
#include "ZCalcSmoothTransform.h"
#include "ZCalcStandardDeviationTransform.h"
#include "ZCalcSumTransform.h"
#include "ZCalcTimeAtValueTransform.h"
#include "ZCalcTimeFilterTransform.h"
#include "ZCalcTimeofTransform.h"
#include "ZCalcWaveTransform.h"
#include "ZDataPoint2D.h"
#include "symbol.h"

using namespace ZCalcParserLib;

namespace
{
constexpr int kNoTransform = 7;

// A count argument truncated toward zero, held inside the range of int.
int Count(double value)
{
    // Written as a negated test so that NaN lands here too and gives 0. Values at or below the
    // lowest int give that lowest int.
    if (!(value > -2147483648.0))
        return value < 0 ? -2147483647 - 1 : 0;
    if (value >= 2147483647.0)
        return 2147483647;
    // Both range tests must come first, since converting an out-of-range double to int is
    // undefined. Here 2.9 becomes 2 and -0.5 becomes 0.
    return int(value);
}
} // namespace

// Any early return leaves the holder without a prototype, which CreateFunctionTransforms takes as
// the sign to discard it.
ZCalcTransformHelper::ZCalcTransformHelper(ASTNode* callNode)
{
    if (!callNode || callNode->type != FunctionCall)
        return;
    ZCalcNodeArray arguments;
    RecCacheArgumentNodes(callNode->right.node, arguments);
    if (arguments.IsEmpty())
        return;
    // The function symbol has to be read now, because a converted call's left link is replaced by
    // the holder.
    mFunction = callNode->left.sym;
    if (mFunction)
        CreateTransform(mFunction->functionType, arguments);
}

// The casts check nothing, so the node must already have been converted to a transformed call.
ZCalcTransformHelper* ZCalcTransformHelper::Of(const ASTNode& callNode)
{
    return static_cast<ZCalcTransformHelper*>(static_cast<ZCalcTransformedCall*>(callNode.left.transform));
}

int ZCalcTransformHelper::CreateFunctionTransforms(ZCalcNodeArray* array)
{
    if (!array)
        return 0;
    int converted = 0;
    for (int i = 0; i < array->GetNodeCount(); ++i)
    {
        ASTNode* node = (*array)[i];
        if (!node || node->type != FunctionCall)
            continue;
        auto* holder = new ZCalcTransformHelper(node);
        if (holder->GetDataArgumentNode() && holder->HasPrototype())
        {
            // From here the node owns the holder. Retyping it also means a second pass over the
            // same nodes skips this call instead of wrapping it again.
            node->SetLeft(ASTNodeLink::Transform(holder));
            node->Retype(TransformedCall);
            ++converted;
        }
        else
        {
            // The call stays an ordinary function call, for example when a number argument can't
            // be worked out or is too small.
            delete holder;
        }
    }
    return converted;
}

ZCalcTransformHelper::~ZCalcTransformHelper()
{
    mPrototype.reset();
    FreeDataSetTransforms();
}

// Drops the running state of all data sets but keeps the prototype, so the next evaluation starts
// from a new clone. Pointers handed out by GetOrCreateTransform for those sets become invalid, so
// no evaluation may be using one.
void ZCalcTransformHelper::FreeDataSetTransforms()
{
    std::lock_guard<std::mutex> guard(mDataSetTransformsLock);
    mDataSetTransforms.clear();
}

symbol* ZCalcTransformHelper::GetDataSourceSymbol() const
{
    if (mDataSource.IsNull())
        return nullptr;
    ZCalcManager* manager = ZCalcManager::Instance();
    ZCalcParser* parser = manager ? manager->GetCalcParserObject() : nullptr;
    ZCalcDataSourceManager* sources = parser ? parser->GetDataSourceManager() : nullptr;
    return sources ? sources->FindDataSource(mDataSource) : nullptr;
}

bool ZCalcTransformHelper::TransformIsImmediate() const
{
    // Without a prototype the call counts as immediate, whereas the two questions below then
    // answer false.
    return !mPrototype || mPrototype->TransformIsImmediate();
}

bool ZCalcTransformHelper::TransformRequiresDataSpan() const
{
    return mPrototype && mPrototype->TransformRequiresDataSpan();
}

bool ZCalcTransformHelper::TransformAlsoRequiresIndependentData() const
{
    return mPrototype && mPrototype->TransformAlsoRequiresIndependentData();
}

bool ZCalcTransformHelper::TransformRequiresRecalculationFromIndex(const ExperimentUID& dataSet,
                                                                   unsigned int index,
                                                                   unsigned int& fromIndex)
{
    if (!mPrototype)
        return false;
    // A transform that needs no instance for this set, or a null set, is answered by the shared
    // prototype, matching the choice made in GetOrCreateTransform.
    if (!mPrototype->TransformRequiresDataSetInstance(dataSet) || dataSet.IsNull())
        return mPrototype->TransformRequiresRecalculationFromIndex(index, fromIndex);
    {
        // The lock is held through the call below, so the map can't change and the found instance
        // can't be freed during the answer. The block ends before the cloning, which needs no
        // lock.
        std::lock_guard<std::mutex> guard(mDataSetTransformsLock);
        const auto found = mDataSetTransforms.find(dataSet);
        if (found != mDataSetTransforms.end())
            return found->second->TransformRequiresRecalculationFromIndex(index, fromIndex);
    }
    // A set that has folded in no row yet answers as its transform will when it starts.
    const std::unique_ptr<ZCalcFunctionBaseTransform> fresh = mPrototype->Clone();
    return fresh && fresh->TransformRequiresRecalculationFromIndex(index, fromIndex);
}

// Returns a pointer the holder keeps owning, or null when there is no prototype or cloning fails.
// A clone is made on a set's first evaluation and found again for later rows, which is how running
// state carries on.
ZCalcFunctionBaseTransform* ZCalcTransformHelper::GetOrCreateTransform(const ExperimentUID& dataSet)
{
    if (!mPrototype)
        return nullptr;
    if (!mPrototype->TransformRequiresDataSetInstance(dataSet) || dataSet.IsNull())
        return mPrototype.get();
    // Evaluating threads come one at a time, under the expression's evaluation lock, and the owner's thread
    // only looks in (the question above): a find here needs no lock.
    const auto found = mDataSetTransforms.find(dataSet);
    if (found != mDataSetTransforms.end())
        return found->second.get();
    std::unique_ptr<ZCalcFunctionBaseTransform> clone = mPrototype->Clone();
    if (!clone)
        return nullptr;
    // Taken before the move, which empties clone. The pointer stays good as other sets are added,
    // because the map stores owning pointers and the transform itself doesn't move.
    ZCalcFunctionBaseTransform* transform = clone.get();
    std::lock_guard<std::mutex> guard(mDataSetTransformsLock);
    mDataSetTransforms.emplace(dataSet, std::move(clone));
    return transform;
}

int ZCalcTransformHelper::EvaluateTransform(const ExperimentUID& dataSet, unsigned int index,
                                            const ZDataPoint2D& in, ZDataPoint2D& out)
{
    ZCalcFunctionBaseTransform* transform = GetOrCreateTransform(dataSet);
    return transform ? transform->EvaluateTransform(index, in, out) : kNoTransform;
}

int ZCalcTransformHelper::EvaluateTransform(const ExperimentUID& dataSet, unsigned int index,
                                            const ZDataValue& x, const ZDataPoint2D& in, ZDataPoint2D& out)
{
    ZCalcFunctionBaseTransform* transform = GetOrCreateTransform(dataSet);
    return transform ? transform->EvaluateTransform(index, x, in, out) : kNoTransform;
}

int ZCalcTransformHelper::EvaluateTransform(const ExperimentUID& dataSet, ZCalcEvaluator* evaluator,
                                            const ZCalcEvaluationData* context, const ZDataPoint2D& in,
                                            ZDataPoint2D& out)
{
    ZCalcFunctionBaseTransform* transform = GetOrCreateTransform(dataSet);
    // This form also passes the data argument's node and the evaluator, so the transform has what
    // it needs to evaluate the argument itself.
    return transform ? transform->EvaluateTransform(evaluator, mDataArgument, context, in, out)
                     : kNoTransform;
}

// Leaves value untouched when it answers false. For -(3) it goes through Negate and Parentheses to
// the literal 3 and comes back with -3; a sum such as 1 + 2 is not worked out and answers false.
bool ZCalcTransformHelper::QuickEvaluateNumberArgument(const ASTNode* node, double& value)
{
    if (!node)
        return false;
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
        value = node->left.number;
        return true;
    case Reference:
        if (!node->left.sym)
            return false;
        // Reads the symbol's number as it stands now. The transform is built with that copy, so a
        // later change of the symbol doesn't reach it.
        value = node->left.sym->value;
        return true;
    case UnaryPlus:
    case Parentheses:
        return QuickEvaluateNumberArgument(node->left.node, value);
    case Negate:
        if (!QuickEvaluateNumberArgument(node->left.node, value))
            return false;
        value = -value;
        return true;
    default:
        return false;
    }
}

// Adds the arguments from left to right by recursing into the left side and looping along the
// right, so a, (b, c) and (a, b), c nested as lists both give a, b, c. An empty side adds nothing.
void ZCalcTransformHelper::RecCacheArgumentNodes(ASTNode* node, ZCalcNodeArray& arguments)
{
    while (node)
    {
        if (node->type != ArgumentList)
        {
            arguments.AddNode(node);
            return;
        }
        RecCacheArgumentNodes(node->left.node, arguments);
        node = node->right.node;
    }
}

void ZCalcTransformHelper::CreateTransform(FuncType type, ZCalcNodeArray& arguments)
{
    const int count = arguments.GetNodeCount();
    // This check is what makes the fixed argument indexes below valid; a new case may only use
    // indexes under the function's registered count.
    if (uint32_t(count) != ZCalcFunctionInfo::GetFunctionArgCountOfType(type))
        return;
    double numbers[2] = {0.0, 0.0};
    auto number = [&arguments, &numbers](int argument, int slot)
    { return QuickEvaluateNumberArgument(arguments[argument], numbers[slot]); };
    int dataArgument = 0;
    int independentArgument = -1;
    switch (type)
    {
    case FuncIntegral:
        mPrototype = std::make_unique<ZCalcIntegralTransform>();
        independentArgument = 1;
        break;
    case FuncDerivative:
        // The number is read first, and Count sees it only if that worked. A span of 5.7 becomes 5
        // and is accepted, while 1.9 becomes 1 and is refused, leaving no prototype.
        if (number(0, 0) && Count(numbers[0]) >= 2)
            mPrototype = std::make_unique<ZCalcDerivativeTransform>(Count(numbers[0]));
        dataArgument = 1;
        independentArgument = 2;
        // The x argument is known even when the span is not.
        mIndependentArgument = arguments[independentArgument];
        break;
    case FuncPrevious:
    case FuncDiff:
        // A count of at least 1 also keeps its value in the cast to unsigned. Both functions share
        // one transform class, told apart by the flag.
        if (number(0, 0) && Count(numbers[0]) >= 1)
            mPrototype =
                std::make_unique<ZCalcPreviousTransform>(unsigned(Count(numbers[0])), type == FuncDiff);
        dataArgument = 1;
        break;
    case FuncAvgfilter:
        if (number(0, 0) && Count(numbers[0]) >= 2)
            mPrototype = std::make_unique<ZCalcAverageFilterTransform>(unsigned(Count(numbers[0])));
        dataArgument = 1;
        break;
    case FuncSmooth:
        if (number(0, 0) && ZCalcSmoothTransform::AcceptsSpan(Count(numbers[0])))
            mPrototype = std::make_unique<ZCalcSmoothTransform>(Count(numbers[0]));
        dataArgument = 1;
        break;
    case FuncPeriod:
    case FuncAmplitude:
    {
        // The shared array has two slots, so the third number needs its own variable; the data
        // argument follows as the fourth.
        double c = 0.0;
        if (number(0, 0) && number(1, 1) && QuickEvaluateNumberArgument(arguments[2], c))
            mPrototype = std::make_unique<ZCalcWaveTransform>(type, numbers[0], numbers[1], c);
        dataArgument = 3;
        break;
    }
    // This case and those down to FuncTimeof take no number, so the data argument stays at index
    // 0.
    case FuncMin:
        mPrototype = std::make_unique<ZCalcMinimumTransform>();
        break;
    case FuncMax:
        mPrototype = std::make_unique<ZCalcMaximumTransform>();
        break;
    case FuncAvg:
        mPrototype = std::make_unique<ZCalcAverageTransform>();
        break;
    case FuncStddev:
        mPrototype = std::make_unique<ZCalcStandardDeviationTransform>();
        break;
    case FuncCount:
        mPrototype = std::make_unique<ZCalcCountTransform>();
        break;
    case FuncSum:
        mPrototype = std::make_unique<ZCalcSumTransform>();
        break;
    case FuncFirst:
        mPrototype = std::make_unique<ZCalcFirstTransform>();
        break;
    case FuncTimeof:
        mPrototype = std::make_unique<ZCalcTimeofTransform>();
        break;
    case FuncPeakamp:
        if (number(0, 0))
            mPrototype = std::make_unique<ZCalcPeakAmpTransform>(numbers[0]);
        dataArgument = 1;
        break;
    case FuncChgfilter:
        if (number(0, 0))
            mPrototype = std::make_unique<ZCalcChangeFilterTransform>(numbers[0]);
        dataArgument = 1;
        break;
    case FuncTimefilter:
        if (number(0, 0))
            mPrototype = std::make_unique<ZCalcTimeFilterTransform>(numbers[0]);
        dataArgument = 1;
        break;
    case FuncValueAt:
    case FuncTimeAt:
        // The index is passed as the double it was read as, without going through Count, so a
        // fraction or a huge value reaches the transform unchanged.
        if (number(0, 0))
            mPrototype = std::make_unique<ZCalcIndexedTransform>(type == FuncValueAt, numbers[0]);
        dataArgument = 1;
        break;
    case FuncLimit:
    case FuncFilter:
        if (number(0, 0) && number(1, 1))
            mPrototype =
                std::make_unique<ZCalcFilterTransform>(type, numbers[0], numbers[1], type == FuncFilter);
        dataArgument = 2;
        break;
    case FuncInrange:
        if (number(0, 0) && number(1, 1))
            mPrototype = std::make_unique<ZCalcInRangeTransform>(numbers[0], numbers[1]);
        dataArgument = 2;
        break;
    case FuncTimeAtValue:
        // Here the data comes first and the number second, so argument 1 is read into slot 0.
        if (number(1, 0))
            mPrototype = std::make_unique<ZCalcTimeAtValueTransform>(numbers[0]);
        dataArgument = 0;
        break;
    // Other function types get no prototype, and their calls are left as they are.
    default:
        break;
    }
    if (!mPrototype)
        return;
    // Set only once a prototype exists. The holder keeps plain pointers to argument nodes, so
    // those nodes must live as long as it does.
    mDataArgument = arguments[dataArgument];
    if (independentArgument >= 0)
        mIndependentArgument = arguments[independentArgument];
}
