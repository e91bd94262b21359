/*
 * Computes the value of an expression tree for a single x, for one data row or for a run of rows.
 * Row evaluation tries a compiled row program first and falls back on a recursive walk of the
 * tree. The walk leaves constant results in the nodes, so the program is compiled after a walk,
 * and both are dropped together. A context carries the row, the x and a result code through the
 * walk; once the code is no longer HasValue, uncached nodes answer zero, so a caller has to look
 * at the code before it uses the number.
 */
#include "ZCalcEvaluator.h"
#include "ASTNode.h"
#include "IDataBundlenD.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcTransformHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataPoint2D.h"
#include "ZDataValueRun.h"
#include "ZDataValueRunVisitor.h"
#include "ZDoubleHelper.h"
#include "ZExpressionDataDependencyInfo.h"
#include "ZStoredRecord.h"
#include "symbol.h"
#include "symlist.h"
#include "_Angles.h"
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace ZCalcParserLib;

namespace
{
// The attribute bits a node passes on to its parent; the walk masks off the others at each level.
constexpr unsigned int kKeptAttributes = ZDataValue::StateMask | ZDataValue::PreviewFlag;

ZDataValue Zero()
{
    return ZDataValue(0.0);
}

// The operand's flags are merged into the result, so what marks the argument also marks the value
// computed from it.
ZDataValue Real(double value, const ZDataValue& a)
{
    return ZDataValue::MakeRaw(a.GetFlags() | ZDataValue::StateReal, value);
}

ZDataValue Real(double value, const ZDataValue& a, const ZDataValue& b)
{
    return ZDataValue::MakeRaw(a.GetFlags() | b.GetFlags() | ZDataValue::StateReal, value);
}

// Only real values are kept: a cached empty or imaginary value would come back as a real NaN.
void Cache(ASTNode* node, const ZDataValue& value)
{
    if (!value.IsReal())
        return;
    node->CacheWalked(value.GetRealOrNaN());
}

// A missing node counts as not evaluated. That keeps a call without arguments, such as a random
// number, from being cached and repeated on each row.
bool IsEvaluated(const ASTNode* node)
{
    return node && node->state == Evaluated;
}

// Callers pass one of the four arithmetic types only; the default branch is the division.
ZDataValue Binary(FuncType type, const ZDataValue& a, const ZDataValue& b)
{
    switch (type)
    {
    case FuncAdd:
        return a + b;
    case FuncSubtract:
        return a - b;
    case FuncMultiply:
        return a * b;
    default:
        return a / b;
    }
}

void ReportBadNode(const char* text, int type)
{
    ZCalcNodeHelper::LogString(1, text, type);
}
} // namespace

// The result is built from the context after the walk because the walk may change more than y: a
// transform replaces the context's x and any node may set the code. Passing true for the root
// makes a transformed call at the top compute its transform instead of reading a stored column.
ZCalcResultData ZCalcEvaluator::EvaluateAsRoot(ASTNode* root, ZCalcEvaluationData& context)
{
    context.y = RecEvaluate(root, context, true);
    return ZCalcResultData(context);
}

// Evaluation without x, row or data. This overload alone turns an empty value into NoValue; the
// others hand an empty y back with the code as the walk left it.
ZCalcResultData ZCalcEvaluator::Evaluate(ASTNode* root, bool)
{
    ZCalcEvaluationData context;
    ZCalcResultData result = EvaluateAsRoot(root, context);
    if (result.code == ZCalcResultData::HasValue && result.y.IsEmpty())
        result.code = ZCalcResultData::NoValue;
    return result;
}

ZCalcResultData ZCalcEvaluator::Evaluate(ASTNode* root, ZDataValue x)
{
    ZCalcEvaluationData context;
    context.x = x;
    // There is no bundle here, so a reference to a data column cannot be read and takes this x
    // instead. The pointer refers to the parameter of this call, which outlives the context.
    context.fallbackX = &x;
    return EvaluateAsRoot(root, context);
}

ZCalcResultData ZCalcEvaluator::Evaluate(ASTNode* root, ZDataValue x,
                                         const QVector<ZData::CurveFit::Params>& parameters)
{
    ZCalcEvaluationData context;
    context.x = x;
    context.fallbackX = &x;
    // Fit parameter symbols take their values from this vector by index; without it they evaluate
    // to an empty value.
    context.parameters = &parameters;
    return EvaluateAsRoot(root, context);
}

ZCalcResultData ZCalcEvaluator::Evaluate(ASTNode* root, const ExperimentUID& dataSet, unsigned int row,
                                         unsigned int independentInput,
                                         QList<ZExpressionDataDependencyInfo>* dependencies,
                                         ZData::IDataBundlenD* bundle)
{
    ZCalcResultData result;
    // Without an independent column x is the row number counted from one: row 0 gets 1.0.
    if (independentInput == ZCalcEvaluationData::NoInput)
    {
        result.x = ZDataValue(double(row) + 1.0);
    }
    else if (!dependencies || !bundle || bundle->GetDataFromInput(independentInput, row, result.x) != 0)
    {
        // A row whose x cannot be read is given up before the tree is looked at, so no running
        // transform takes it in.
        result.code = ZCalcResultData::RowNotEvaluable;
        return result;
    }

    // Stale is also the outcome when no program matches the tree, so the first walk of a tree can
    // lead to a compilation below.
    ZCalcRowProgram::Outcome outcome = ZCalcRowProgram::Stale;
    // The angle mode is part of the match, since the same tree gives other numbers in degrees than
    // in radians.
    if (mRowProgram.IsCompiledFor(root, mUsesDegrees))
    {
        outcome = mRowProgram.Run(row, dependencies, bundle, result.y);
        if (outcome == ZCalcRowProgram::Computed)
            return result;
    }
    ZCalcEvaluationData context;
    context.dataSet = dataSet;
    context.row = row;
    context.dependencies = dependencies;
    context.bundle = bundle;
    context.x = result.x;
    // Replaces the whole result, including any y the program left behind and the x, which a
    // transform may have changed.
    result = EvaluateAsRoot(root, context);
    // Built after a walk, which has cached the tree's constants: at row 0, or when the same tree comes
    // twice in a row (an evaluator that takes turns between trees keeps to the walk). A tree the program
    // cannot hold is tried again when its column is recalculated from row 0.
    if (outcome == ZCalcRowProgram::Stale && root &&
        (row == 0 || (root == mLastWalkedRoot && root != mRowProgramRefused)))
        mRowProgramRefused = mRowProgram.Compile(root, mUsesDegrees) ? nullptr : root;
    // Kept for comparison by address only. It is set by walks and not by rows the program
    // computed.
    mLastWalkedRoot = root;
    return result;
}

// Fills one result per row and returns how many were filled. A code above 1 ends the run, and the
// row that caused it is counted and stored; rows with lower codes do not stop it.
unsigned int ZCalcEvaluator::EvaluateRows(ASTNode* root, const ExperimentUID& dataSet, unsigned int firstRow,
                                          unsigned int count, unsigned int independentInput,
                                          QList<ZExpressionDataDependencyInfo>* dependencies,
                                          ZData::IDataBundlenD* bundle, ZCalcResultData* results)
{
    // The scratch buffers are sized once for the largest block and reused by later calls.
    if (mBlockXs.size() < int(ZCalcRowProgram::kBlockRows))
    {
        mBlockXs.resize(int(ZCalcRowProgram::kBlockRows));
        mBlockYs.resize(int(ZCalcRowProgram::kBlockRows));
    }
    unsigned int done = 0;
    while (done < count)
    {
        const unsigned int row = firstRow + done;
        const unsigned int block = EvaluateBlock(root, dataSet, row, count - done, independentInput,
                                                 dependencies, bundle, mBlockXs.data(), mBlockYs.data());
        // No program fits the tree yet, so a single row is done the slow way. Starting at row 0
        // with a tree that compiles, row 0 is walked, the program is built after it, and blocks
        // take over from row 1.
        if (block == 0)
        {
            results[done] = Evaluate(root, dataSet, row, independentInput, dependencies, bundle);
            if (results[done++].code > 1)
                return done;
            continue;
        }
        for (unsigned int i = 0; i < block; ++i)
        {
            ZCalcResultData& result = results[done + i];
            result.code = BlockCode(i);
            result.x = mBlockXs.at(int(i));
            result.y = mBlockYs.at(int(i));
        }
        done += block;
        // Looking at the last row is enough, because EvaluateBlock cuts its block right after a
        // row that ends the run.
        if (results[done - 1].code > 1)
            return done;
    }
    return done;
}

// Like EvaluateRows, but packs only the rows that have a value into xs and ys. The return value
// counts rows consumed, while written grows by the rows kept: five rows of which one has no value
// return 5 and add 4. The caller sets written beforehand, as it is the position where writing
// starts, and both arrays need room for that many values plus count.
unsigned int ZCalcEvaluator::EvaluateRowsInto(ASTNode* root, const ExperimentUID& dataSet,
                                              unsigned int firstRow, unsigned int count,
                                              unsigned int independentInput,
                                              QList<ZExpressionDataDependencyInfo>* dependencies,
                                              ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys,
                                              unsigned int& written, int& code)
{
    code = ZCalcResultData::HasValue;
    unsigned int done = 0;
    while (done < count)
    {
        const unsigned int row = firstRow + done;
        // The block is computed straight into its final place. Since no more rows are ever kept
        // than consumed, the space left from here covers the remaining rows.
        ZDataValue* const x = xs + written;
        ZDataValue* const y = ys + written;
        const unsigned int block =
            EvaluateBlock(root, dataSet, row, count - done, independentInput, dependencies, bundle, x, y);
        if (block == 0)
        {
            // The row-by-row way, which walks the tree and may build or rebuild the program; the next
            // block checks the tree again.
            const ZCalcResultData result =
                Evaluate(root, dataSet, row, independentInput, dependencies, bundle);
            ++done;
            if (result.code == ZCalcResultData::HasValue)
            {
                *x = result.x;
                *y = result.y;
                ++written;
            }
            else if (result.code > 1)
            {
                code = result.code;
                return done;
            }
            continue;
        }
        // The rows without a value close up behind the others; most blocks have none, which one scan of
        // the flags tells.
        unsigned int kept = block;
        // The flags are bools scanned as bytes, where a zero byte is a row that the program did
        // not compute.
        if (std::memchr(mComputed, 0, block) != nullptr)
        {
            kept = 0;
            for (unsigned int i = 0; i < block; ++i)
            {
                const int rowCode = BlockCode(i);
                if (rowCode != ZCalcResultData::HasValue)
                {
                    // A row that ends the run is the last of its block, so recording its code here
                    // loses no later row. The row itself is consumed but not kept.
                    if (rowCode > 1)
                        code = rowCode;
                    continue;
                }
                // Packing in place works because the read index is never behind the write index.
                // With four rows and no value in row 1, row 2 moves to slot 1 and row 3 to slot 2,
                // which leaves kept at 3.
                if (kept != i)
                {
                    x[kept] = x[i];
                    y[kept] = y[i];
                }
                ++kept;
            }
        }
        written += kept;
        done += block;
        if (code > 1)
            return done;
    }
    return done;
}

// Returns the number of rows finished from firstRow on, or 0 when the program cannot take them and
// the caller has to go row by row. The codes of the finished rows are asked through BlockCode
// until the next block overwrites them.
unsigned int ZCalcEvaluator::EvaluateBlock(ASTNode* root, const ExperimentUID& dataSet, unsigned int firstRow,
                                           unsigned int count, unsigned int independentInput,
                                           QList<ZExpressionDataDependencyInfo>* dependencies,
                                           ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys)
{
    const unsigned int block = RunRowProgram(root, dataSet, firstRow, count, independentInput, dependencies,
                                             bundle, xs, ys, mComputed);
    if (block == 0)
        return 0;
    // The rows the program left are walked after it, in their order, each as the row-by-row way walks it;
    // a running transform in a walked node has already folded each row in, and is replayed. Most blocks
    // leave none, which one scan of the flags tells.
    const bool replays = mRowProgram.WalksNodes();
    const bool anyLeft = std::memchr(mComputed, 0, block) != nullptr;
    for (unsigned int i = 0; anyLeft && i < block; ++i)
    {
        if (mComputed[i])
            continue;
        // Hands the walk the transform outcome noted for this very row, so that the transform is
        // not fed the row a second time.
        if (replays)
            mBlockTransform = &mBlockTransforms[int(i)];
        const ZCalcResultData result =
            Evaluate(root, dataSet, firstRow + i, independentInput, dependencies, bundle);
        // Cleared after each row; otherwise a later evaluation outside the block would replay this
        // row's outcome or write into its slot.
        mBlockTransform = nullptr;
        mBlockCodes[i] = result.code;
        xs[i] = result.x;
        ys[i] = result.y;
        // The rows behind the stopping one are left out of the count even where the program had
        // already computed them.
        if (result.code > 1)
            return i + 1;
    }
    // A walked assignment sets its symbol's running value itself. When the last row came from the
    // program instead, its value is passed on here, so the block ends with the value of its last
    // row and not of an earlier walked one.
    if (mComputed[block - 1])
        mRowProgram.Assign(ys[block - 1].GetValue());
    return block;
}

// A block's x values straight into xs, in place where the bundle lends them; false when they cannot be read.
// A lent -0.0 or NaN without an offset is read again by copy: a copying read may answer it otherwise.
bool ZCalcEvaluator::ReadBlockX(ZData::IDataBundlenD& bundle, unsigned int input, unsigned int firstRow,
                                unsigned int& count, ZDataValue* xs)
{
    bool exact = true;
    unsigned int covered = 0;
    // May be called several times, once for each stretch of the range, with the offset counted
    // from the start of the block.
    auto take = [xs, count, &exact, &covered](unsigned int offset, const ZDataValueRun& run)
    {
        // Compared by subtraction because offset plus run.count could wrap around in unsigned
        // arithmetic. With a count of 100, a run of 20 at offset 90 is refused, as only 10 places
        // are left.
        if (offset > count || run.count > count - offset)
        {
            exact = false;
            return;
        }
        // Summed up so that a stretch the bundle did not hand over shows as a total below count.
        covered += run.count;
        ZDataValue* const out = xs + offset;
        if (run.records == nullptr)
        {
            run.CopyTo(out);
            return;
        }
        // The records lie stride bytes apart and the number may sit unaligned inside them, hence
        // the memcpy instead of a cast pointer.
        const unsigned char* record = run.records;
        for (unsigned int k = 0; k < run.count; ++k, record += run.stride)
        {
            double number;
            std::memcpy(&number, record + run.valueOffset, sizeof number);
            // Once false, exact stays false: a single doubtful number sends the whole block to the
            // copying read.
            exact = exact &&
                    (run.addend != 0.0 || !(std::isnan(number) || (number == 0.0 && std::signbit(number))));
            out[k] = ZDataValue::MakeRaw(ZStoredRecord::ReadAttributes(record), number + run.addend);
        }
    };
    if (bundle.LendDataRangeOfInput(input, firstRow, count, ZDataValueRunVisitor(take)) && exact &&
        covered == count)
        return true;
    // Starts over from the first row, so whatever an incomplete lend has already written into xs
    // is overwritten.
    if (bundle.GetDataRangeAtIndexFromInput(input, firstRow, count, mBlockX) != 0)
        return false;
    // The copying read may deliver fewer rows than asked for. The count is a reference, so the
    // caller's block shrinks with it.
    count = std::min(count, unsigned(mBlockX.size()));
    std::copy(mBlockX.constData(), mBlockX.constData() + count, xs);
    return true;
}

// A block of rows through the row program, with the x the row-by-row way gives them.
unsigned int ZCalcEvaluator::RunRowProgram(const ASTNode* root, const ExperimentUID& dataSet,
                                           unsigned int firstRow, unsigned int count,
                                           unsigned int independentInput,
                                           QList<ZExpressionDataDependencyInfo>* dependencies,
                                           ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys,
                                           bool* computed)
{
    // Only checks for a matching program and never compiles one; that is left to the single-row
    // Evaluate, which the callers use when this answers 0.
    if (!dependencies || !bundle || !mRowProgram.IsCompiledFor(root, mUsesDegrees))
        return 0;
    // The limit keeps a block within the per-block buffers for flags, codes and transform
    // outcomes.
    count = std::min(count, ZCalcRowProgram::kBlockRows);
    // x for every row of the block first: rows the program leaves are written again the row-by-row way.
    if (independentInput != ZCalcEvaluationData::NoInput)
    {
        if (!ReadBlockX(*bundle, independentInput, firstRow, count, xs))
            return 0;
    }
    else
    {
        // Counted from one over the whole column and not within the block: a block that starts at
        // row 256 begins with x = 257.
        for (unsigned int i = 0; i < count; ++i)
            xs[i] = ZDataValue(double(firstRow + i) + 1.0);
    }
    return mRowProgram.RunRows(*this, dataSet, firstRow, count, dependencies, bundle, xs, ys, computed);
}

ZDataValue ZCalcEvaluator::WalkNode(const ASTNode* node, bool isRoot, ZCalcEvaluationData& context)
{
    // The walk writes only the caches of constant nodes.
    return RecEvaluate(const_cast<ASTNode*>(node), context, isRoot);
}

// From here on a transform evaluated by a walk notes its outcome in the slot of this block row,
// until the call with kNoBlockRow ends it. EvaluateBlock later replays the notes for rows it has
// to walk again.
void ZCalcEvaluator::RecordBlockRow(unsigned int index)
{
    if (index == kNoBlockRow)
    {
        mBlockTransform = nullptr;
        return;
    }
    // Resized to a full block at once, because growing the vector row by row could move the slots
    // while mBlockTransform points at one.
    if (mBlockTransforms.size() < int(ZCalcRowProgram::kBlockRows))
        mBlockTransforms.resize(int(ZCalcRowProgram::kBlockRows));
    // The slot is emptied first. A note left by an earlier block would match the same call node
    // and be taken for this row's outcome.
    mBlockTransform = &mBlockTransforms[int(index)];
    *mBlockTransform = TransformOutcome();
}

// Continues inside an evaluation already under way, using its context. The node is not treated as
// the root, so a transformed call with a column of its own is read from that column.
ZDataValue ZCalcEvaluator::ResumeEvaluation(ASTNode* node, ZCalcEvaluationData& context)
{
    return RecEvaluate(node, context, false);
}

void ZCalcEvaluator::Unevaluate(ASTNode* root)
{
    // The program was built from the constants cached in the tree, so it must not outlive them.
    mRowProgram.Clear();
    RecUnevaluate(root);
}

void ZCalcEvaluator::RecUnevaluate(ASTNode* node)
{
    ZCalcNodeVisitor::Walk(node,
                           [](ASTNode* visited)
                           {
                               // Constants and references are passed over and keep what they hold;
                               // the caches of computed nodes are what is forgotten.
                               if (IsConstantOrRef(visited->type))
                                   return false;
                               if (visited->state == Evaluated)
                                   visited->Forget();
                               return true;
                           });
}

// The walk itself. A node that is already evaluated answers its cached number; any other is
// computed from its children and, where its inputs turn out constant, cached for the next row.
// Attributes outside kKeptAttributes are removed before the value goes up.
ZDataValue ZCalcEvaluator::RecEvaluate(ASTNode* node, ZCalcEvaluationData& context, bool isRoot)
{
    if (!node)
    {
        ZCalcNodeHelper::LogString(1, "internal error: null RecEvaluate\n");
        return Zero();
    }
    if (node->state == Evaluated)
        return ZDataValue(node->value);
    // An earlier node has ended the row. Skipping the rest saves work and keeps a running
    // transform further along from taking in a row that will be thrown away.
    if (context.code != ZCalcResultData::HasValue)
        return Zero();

    ZDataValue value = Zero();
    // Operators share their arithmetic with the function calls of the same meaning. The function
    // does its own caching, so this branch only trims the attributes.
    if (IsBinaryOperation(node->type))
    {
        value = RecEvaluateFunction(OperatorFunction(node->type), node, context);
        value.SetAttributes(value.GetAttributes() & kKeptAttributes);
        return value;
    }
    switch (node->type)
    {
    case NumberLiteral:
        value = ZDataValue(node->left.number);
        Cache(node, value);
        break;
    case DegreesLiteral:
        // The literal is written in degrees and converted to the current angle mode: 90 stays 90
        // in degree mode and becomes about 1.5708 in radian mode.
        value = ZDataValue(mUsesDegrees ? node->left.number : node->left.number * kRadiansPerDegree);
        Cache(node, value);
        break;
    case Reference:
        value = RecEvaluateReference(node, context);
        break;
    case AbsoluteValue:
    case UnaryPlus:
    case Negate:
    case Parentheses:
    {
        const ZDataValue operand = RecEvaluate(node->left.node, context, false);
        if (node->type == AbsoluteValue)
            value = ZDataValue(std::fabs(operand.GetRealOrNaN()));
        else if (node->type == Negate)
            value = operand * -1.0;
        else
            value = operand;
        // The node follows its operand, so a constant operand makes this node constant too. An
        // evaluated operand with a result that is not real is skipped for the same reason as in
        // Cache.
        if (node->left.node && (node->left.node->state != Evaluated || value.IsReal()))
        {
            node->TakeWalked(*node->left.node, value.GetRealOrNaN());
        }
        break;
    }
    case FunctionCall:
        if (node->left.sym)
            value = RecEvaluateFunction(node->left.sym->functionType, node, context);
        break;
    case UserFunctionCall:
        value = RecEvaluateFunction(node->left.sym, node->right.node, context);
        Cache(node, value);
        break;
    case UserFunctionDeclaration:
    case InfinityLiteral:
    case EmptyParameter:
        break;
    case TransformedCall:
        value = RecEvaluateTransformedCall(node, context, isRoot);
        break;
    case ArgumentList:
        // The value of the left argument is not used, but walking it fills its cache. The list as
        // a whole answers its last argument.
        RecEvaluate(node->left.node, context, false);
        value = RecEvaluate(node->right.node, context, false);
        break;
    case StatementList:
        // Statements run from left to right, so a value assigned by an earlier one is in place for
        // the later ones. The last statement gives the result; with no right side the left one
        // does.
        value = RecEvaluate(node->left.node, context, false);
        if (node->right.node)
            value = RecEvaluate(node->right.node, context, false);
        break;
    case Assignment:
    {
        ASTNode* right = node->right.node;
        value = RecEvaluate(right, context, false);
        // The symbol changes at once, within the same walk. A value that is not real is stored as
        // NaN.
        if (node->left.sym)
            node->left.sym->SetRunningValue(value.GetRealOrNaN());
        if (right)
        {
            node->TakeWalked(*right, right->value);
        }
        break;
    }
    case ModelRange:
        // Bounds are walked for what that leaves in their nodes; the range node itself answers
        // zero.
        RecEvaluate(node->left.node, context, false);
        if (node->right.node)
            RecEvaluate(node->right.node, context, false);
        break;
    case RangeBounds:
        RecEvaluate(node->left.node, context, false);
        RecEvaluate(node->right.node, context, false);
        break;
    case IfThen:
    {
        const ZDataValue condition = RecEvaluate(node->left.node, context, false);
        const double number = condition.GetRealOrNaN();
        // NaN counts as true, and so does an empty condition, which reads as NaN. A false
        // condition is itself the result, so the expression gives 0 when there is nothing to
        // choose.
        value =
            (number != 0.0 || std::isnan(number)) ? RecEvaluate(node->right.node, context, false) : condition;
        break;
    }
    case IfThenElse:
    {
        ASTNode* branches = node->right.node;
        if (!branches || branches->type != ThenElse)
            break;
        const double number = RecEvaluate(node->left.node, context, false).GetRealOrNaN();
        // Only the chosen branch is walked. A running transform in the other branch does not see
        // this row.
        value =
            RecEvaluate((number != 0.0 || std::isnan(number)) ? branches->left.node : branches->right.node,
                        context, false);
        break;
    }
    default:
        ReportBadNode("internal error: bad node %d\n", int(node->type));
        break;
    }
    value.SetAttributes(value.GetAttributes() & kKeptAttributes);
    return value;
}

ZDataValue ZCalcEvaluator::RecEvaluateReference(ASTNode* node, ZCalcEvaluationData& context)
{
    symbol* sym = node->left.sym;
    if (!sym)
        return Zero();
    switch (sym->type)
    {
    case FitParameterSymbol:
    {
        const int index = sym->GetParameterIndex();
        // An index outside the vector gives an empty value and leaves the code alone, so the row
        // is not ended by it.
        if (!context.parameters || index < 0 || index >= context.parameters->size())
            return ZDataValue();
        return ZDataValue(context.parameters->at(index).value);
    }
    case VolatileValueSymbol:
        // Read anew on each walk and not cached, unlike the fixed value below, since it may change
        // between rows.
        return ZDataValue(sym->value);
    case FixedValueSymbol:
    {
        ZDataValue value(sym->value);
        const ASTNode* qualifier = node->right.node;
        // A unit written behind the name asks for the value in that unit. If the conversion fails,
        // the value stays in the source's base unit and is used and cached like that.
        if (qualifier && qualifier->type == UnitQualifier && !sym->GetDataSourceID().IsNull())
            ZCalcDataSourceManager::UnitConvertDataSourceValue(
                ZCalcManager::StartedRepository(), sym->GetDataSourceID(),
                static_cast<ZData::UnitType::Enum>(qualifier->left.i32), value);
        Cache(node, value);
        return value;
    }
    default:
    {
        if (node->state != ReadsDataColumn)
            return Zero();
        ZDataValue value;
        // The sources are tried in a fixed order: the column at the current row, then the x given
        // by the caller, and the symbol's own value only when there is neither x nor bundle.
        if (context.GetDataAtMeasurementIndex(node->GetMeasurementIndex(), 0, value) == 0)
            return value;
        if (context.fallbackX)
            return *context.fallbackX;
        // A row whose column cannot be read has no value; a stale number would pass for data.
        if (context.bundle)
        {
            context.code = ZCalcResultData::NoValue;
            return Zero();
        }
        return ZDataValue(sym->value);
    }
    }
}

ZDataValue ZCalcEvaluator::RecEvaluateTransformedCall(ASTNode* node, ZCalcEvaluationData& context,
                                                      bool isRoot)
{
    auto* holder = ZCalcTransformHelper::Of(*node);
    if (!holder)
    {
        context.code = ZCalcResultData::CallWithoutTransform;
        return Zero();
    }
    // Below the root, a call with a data source reads the result already stored in that column.
    // The root must compute, because its own result is what is being asked for.
    if (!isRoot && !holder->GetDataSourceID().IsNull())
    {
        ZDataValue value;
        if (context.GetDataAtMeasurementIndex(node->GetMeasurementIndex(), 0, value) == 0)
            return value;
        // A hidden column that cannot be read must not score as a perfect match.
        if (context.bundle)
            context.code = ZCalcResultData::NoValue;
        return Zero();
    }
    ZDataPoint2D in;
    // A transform without an x argument works on the x of the row.
    in.x = holder->GetIndependentArgumentNode()
               ? RecEvaluate(holder->GetIndependentArgumentNode(), context, false)
               : context.x;
    const bool span = holder->TransformRequiresDataSpan();
    // A span transform evaluates its data argument itself, over the rows of its window; evaluating the
    // row here too would read every row twice.
    if (!span)
        in.y = RecEvaluate(holder->GetDataArgumentNode(), context, false);
    // An argument that ended the row keeps its code; a running transform must not fold that row in.
    if (context.code != ZCalcResultData::HasValue)
        return Zero();
    ZDataPoint2D out;
    int code;
    // Compared by node, so a note is replayed only for the call that made it. The code is replayed
    // as well, which repeats a failed row as a failure.
    if (mBlockTransform && mBlockTransform->call == node)
    {
        code = mBlockTransform->code;
        out = mBlockTransform->out;
    }
    else
    {
        // A span transform gets the evaluator and the context because it evaluates its data
        // argument at other rows than the current one. The other two forms receive their input
        // ready in the point.
        if (span)
            code = holder->EvaluateTransform(context.dataSet, this, &context, in, out);
        else if (holder->TransformAlsoRequiresIndependentData())
            code = holder->EvaluateTransform(context.dataSet, context.row, context.x, in, out);
        else
            code = holder->EvaluateTransform(context.dataSet, context.row, in, out);
        if (mBlockTransform)
            *mBlockTransform = {node, code, out};
    }
    context.code = code;
    if (code != ZCalcResultData::HasValue)
        return Zero();
    // The transform decides the x of its result. Written into the context, it is what
    // EvaluateAsRoot returns as the row's x, and nodes walked later in the same row see it too.
    context.x = out.x;
    context.x.SetAttributes(context.x.GetAttributes() & kKeptAttributes);
    return out.y;
}

bool ZCalcEvaluator::RecEvaluateNode(ASTNode* node, ZCalcEvaluationData& context, ZDataValue& value)
{
    value = RecEvaluate(node, context, false);
    return value.IsValidNumber();
}

// The right side is not walked when the left has no valid number. The callers then leave their
// result empty.
bool ZCalcEvaluator::RecEvaluateNodes(ASTNode* left, ASTNode* right, ZCalcEvaluationData& context,
                                      ZDataValue& a, ZDataValue& b)
{
    return RecEvaluateNode(left, context, a) && RecEvaluateNode(right, context, b);
}

ZDataValue ZCalcEvaluator::RecEvaluateFunction(FuncType type, ASTNode* node, ZCalcEvaluationData& context)
{
    const bool isCall = node->type == FunctionCall;
    // Operator nodes hold their operands; a call holds its argument, or its two in an argument list.
    ASTNode* left = node->left.node;
    ASTNode* right = node->right.node;
    ASTNode* argument = right;
    if (isCall)
    {
        left = right && right->type == ArgumentList ? right->left.node : right;
        right = right && right->type == ArgumentList ? right->right.node : nullptr;
    }

    // Starts empty, which is the answer when an operand is no valid number or the type has no case
    // below.
    ZDataValue result;
    ZDataValue a;
    ZDataValue b;
    switch (type)
    {
    case FuncAdd:
    case FuncSubtract:
    case FuncMultiply:
    case FuncDivide:
        // The four arithmetic types do not test their operands first; the ZDataValue operators
        // settle how empty values combine.
        a = RecEvaluate(left, context, false);
        b = RecEvaluate(right, context, false);
        result = Binary(type, a, b);
        break;
    case FuncLess:
    case FuncGreater:
    case FuncLessEqual:
    case FuncGreaterEqual:
    case FuncEqual:
    case FuncNotEqual:
        if (RecEvaluateNodes(left, right, context, a, b))
        {
            switch (type)
            {
            case FuncLess:
                result = ZDataValue::LT(a, b);
                break;
            case FuncGreater:
                result = ZDataValue::GT(a, b);
                break;
            case FuncLessEqual:
                result = ZDataValue::LTE(a, b);
                break;
            case FuncGreaterEqual:
                result = ZDataValue::GTE(a, b);
                break;
            case FuncEqual:
                result = ZDataValue::EQ(a, b);
                break;
            default:
                result = ZDataValue::NEQ(a, b);
                break;
            }
        }
        break;
    case FuncPower:
    case FuncPow:
        if (RecEvaluateNodes(left, right, context, a, b))
        {
            // Squaring is exact either way; the multiplication spares the general power routine.
            result = b.GetValue() == 2.0 ? Real(a.GetValue() * a.GetValue(), a, b) : ZDataValue::Pow(a, b);
        }
        break;
    case FuncSin:
    case FuncCos:
    case FuncTan:
        if (RecEvaluateNode(left, context, a))
        {
            // In degree mode an argument of 90 is first turned into about 1.5708, so its sine is
            // 1.
            const double angle = mUsesDegrees ? a.GetValue() * kRadiansPerDegree : a.GetValue();
            const double r =
                type == FuncSin ? std::sin(angle) : (type == FuncCos ? std::cos(angle) : std::tan(angle));
            result = Real(r, a);
        }
        break;
    case FuncArcsin:
    case FuncArccos:
    case FuncArctan:
        if (RecEvaluateNode(left, context, a))
        {
            // Arcsine and arccosine of a number outside -1 to 1 are NaN, which is returned as a
            // real value and not as an empty one.
            double r = type == FuncArcsin
                           ? std::asin(a.GetValue())
                           : (type == FuncArccos ? std::acos(a.GetValue()) : std::atan(a.GetValue()));
            // Back from radians to the angle mode: the arcsine of 1 is about 1.5708, which gives
            // 90 degrees.
            if (mUsesDegrees)
                r /= kRadiansPerDegree;
            result = Real(r, a);
        }
        break;
    case FuncExp:
        if (RecEvaluateNode(left, context, a))
            result = ZDataValue::Exp(a);
        break;
    case FuncTenPower:
        if (RecEvaluateNode(left, context, a))
            result = ZDataValue::Pow(ZDataValue(10.0), a);
        break;
    case FuncReciprocal:
        if (RecEvaluateNode(left, context, a))
            result = 1.0 / a;
        break;
    case FuncAbs:
        if (RecEvaluateNode(left, context, a))
            result = Real(std::fabs(a.GetValue()), a);
        break;
    case FuncSquare:
        if (RecEvaluateNode(left, context, a))
            result = a * a;
        break;
    case FuncLn:
        if (RecEvaluateNode(left, context, a))
            result = ZDataValue::Log(a);
        break;
    case FuncLog:
        // Zero gives minus infinity and a negative number NaN, both flagged as real.
        if (RecEvaluateNode(left, context, a))
            result = Real(std::log10(a.GetValue()), a);
        break;
    case FuncSqrt:
        if (RecEvaluateNode(left, context, a))
            result = ZDataValue::Sqrt(a);
        break;
    case FuncFactorial:
        result = CalculateFactorial(RecEvaluate(left, context, false));
        break;
    case FuncNot:
        if (RecEvaluateNode(left, context, a))
            result = ZDataValue::NOT(a);
        break;
    case FuncAnd:
    case FuncOr:
    case FuncXor:
    case FuncNand:
    case FuncNor:
        if (RecEvaluateNodes(left, right, context, a, b))
        {
            if (type == FuncAnd)
                result = ZDataValue::AND(a, b);
            else if (type == FuncOr)
                result = ZDataValue::OR(a, b);
            else if (type == FuncXor)
                result = ZDataValue::XOR(a, b);
            else if (type == FuncNand)
                result = ZDataValue::NOT(ZDataValue::AND(a, b));
            else
                result = ZDataValue::NOT(ZDataValue::OR(a, b));
        }
        // The arguments were walked one by one, so the list node holding them has no state yet.
        // Caching the result there lets the test at the end find an evaluated argument and cache
        // the call as well.
        if (argument && argument->type == ArgumentList && IsEvaluated(argument->left.node) &&
            IsEvaluated(argument->right.node))
            Cache(argument, result);
        break;
    case FuncMin:
    case FuncMax:
    case FuncAvg:
    case FuncStddev:
    case FuncCount:
    case FuncSum:
        // Without a transform these have no data to fold: no value rather than a made-up number.
        context.code = ZCalcResultData::NoValue;
        break;
    case FuncRandom:
        // Reseeds at row 0, which is also the row of a context that was given none. The argument,
        // if there is one, is never walked, so the call is not cached and each row draws a new
        // number.
        if (context.row == 0)
            std::srand(unsigned(std::time(nullptr)));
        result = ZDataValue(double(std::rand()) / 2147483647.0);
        break;
    case FuncMod:
        if (RecEvaluateNodes(left, right, context, a, b))
            result = ZDataValue::FMod(a, b);
        break;
    case FuncOutputswitch:
        if (RecEvaluateNode(left, context, a))
            result = ZDataValue(a.GetValue() == 0.0 ? 0.0 : 1.0);
        break;
    case FuncOutputvoltage:
        result = RecEvaluate(left, context, false);
        break;
    case FuncOutputstate:
        // Needs both arguments. Walking the list answers its second one, so with the arguments 3
        // and 5 the 5 decides and the result is 1.
        if (argument && argument->type == ArgumentList && argument->right.node &&
            RecEvaluateNode(argument, context, a))
            result = ZDataValue(a.GetValue() == 0.0 ? 0.0 : 1.0);
        break;
    default:
        break;
    }

    // A result is kept only if its inputs were constant. For a two-operand operator both sides
    // must be: 2 * 3 is stored as 6, while 2 * x is computed again for each row.
    const uint32_t arguments = ZCalcFunctionInfo::GetFunctionArgCountOfType(type);
    if (isCall || arguments == 1)
    {
        if (IsEvaluated(node->right.node))
            Cache(node, result);
    }
    else if (arguments == 2 && IsEvaluated(node->left.node) && IsEvaluated(node->right.node))
    {
        Cache(node, result);
    }
    return result;
}

ZDataValue ZCalcEvaluator::RecEvaluateFunction(symbol* function, ASTNode* arguments,
                                               ZCalcEvaluationData& context)
{
    // All arguments are evaluated before any parameter is bound. In f(f(2)) the inner call has
    // therefore finished, and restored the parameter, before the outer call binds it.
    const int count = RecNumArguments(arguments);
    QVarLengthArray<double, 8> values;
    for (ASTNode* node = arguments; node;)
    {
        if (node->type == ArgumentList)
        {
            if (node->left.node)
                values.append(RecEvaluate(node->left.node, context, false).GetRealOrNaN());
            node = node->right.node;
        }
        else
        {
            values.append(RecEvaluate(node, context, false).GetRealOrNaN());
            node = nullptr;
        }
    }
    if (!function)
        return Zero();

    struct Saved
    {
        symbol* parameter;
        double value;
        SymbolType type;
    };
    QVarLengthArray<Saved, 8> saved;
    int i = 0;
    // Parameters are paired with values in list order until either runs out. Surplus values are
    // ignored, and a parameter without a value keeps the one it has.
    for (symlist* cell = function->dependencies; cell && i < count && i < values.size();
         cell = cell->next, ++i)
    {
        if (!cell->sym)
            continue;
        // Value and type are saved before binding, as the binding may change both. Restoring them
        // after the body gives an enclosing call of the same function its own arguments back.
        saved.append({cell->sym, cell->sym->value, cell->sym->type});
        cell->sym->BindCallArgument(values[i]);
    }
    const ZDataValue value = RecEvaluate(function->definition, context, false);
    for (const Saved& entry : saved)
    {
        entry.parameter->RestoreAfterCall(entry.type, entry.value);
    }
    return value;
}

// Counts the leaves of nested lists: three arguments stored as a list of 1 and a list of 2 and 3
// give 0 + 1 + 1 + 1 = 3. A missing argument counts as none.
int ZCalcEvaluator::RecNumArguments(const ASTNode* node)
{
    if (!node)
        return 0;
    if (node->type != ArgumentList)
        return 1;
    return RecNumArguments(node->left.node) + RecNumArguments(node->right.node);
}

ZDataValue ZCalcEvaluator::CalculateFactorial(const ZDataValue& value)
{
    // An empty or otherwise invalid operand is handed back unchanged.
    if (!value.IsValidNumber())
        return value;
    // Rounds to a whole number by adding a half and cutting off: 4.6 becomes 5.1, then 5, and the
    // result is 120, while 4.4 gives 4 and 24. The limits are tested before the cast because
    // converting a double outside the range of int is undefined.
    const double shifted = value.GetValue() + 0.5;
    const int n =
        shifted >= 2147483647.0 ? 2147483647 : (shifted <= -2147483648.0 ? -2147483647 - 1 : int(shifted));
    return ZDataValue(RecCalcFactorial(n));
}

double ZCalcEvaluator::RecCalcFactorial(int n)
{
    // 170! is the largest factorial a double can hold. Answering here also keeps the loop short
    // for a huge n.
    if (n >= 171)
        return ZDoubleHelper::Infinity;
    // For n below 2 the loop does not run, so 0, 1 and negative numbers give 1.
    double product = 1.0;
    for (int k = 2; k <= n; ++k)
        product *= k;
    return product;
}
