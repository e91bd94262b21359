/*
 * Builds a tree of operations from an equation and evaluates it one sample at a time. The parser's
 * nodes are turned into operations recursively, and '[n]' leaves are also listed in mInputs, so
 * that ResolveInputs can bind them without walking the tree. Set the sensor and build first, then
 * resolve, then calculate. The root owns the whole tree through its children; mInputs only borrows
 * leaves and must be emptied whenever the tree goes.
 */
#include "KavriMacroCalc.h"
#include "EquationParser.h"
#include "KavriMacroOpInput.h"
#include "KavriMacroOperation.h"
#include "KavriMacroOperationFactory.h"
#include "KavriMeasurement.h"
#include "KavriSensor.h"
#include <QDebug>

namespace
{
// Deeper trees are refused rather than risking the stack.
constexpr int kMaxTreeDepth = 512;

// A leaf that hands on a fixed value and no time.
class KavriMacroOpConst : public KavriMacroOperation
{
public:
    // Not time bearing, so CalcInputs ignores the 0 this leaf reports as its time and the sample's
    // own time survives.
    explicit KavriMacroOpConst(double value) : mValue(value) { timeBearing = false; }
    bool DoCalc() override
    {
        point.x = 0.0;
        point.y = mValue;
        return true;
    }

private:
    double mValue;
};

// The digits after the "[" of a '[n]' leaf.
int LeadingMeasurementID(const QString& text)
{
    // Starts behind the bracket: "[12]" gives 12, and text with no digits there gives 0.
    int end = 1;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.mid(1, end - 1).toInt();
}
} // namespace

double KavriMacroOperation::sCurSamplePeriod = 0.0;

KavriMacroOperation::~KavriMacroOperation()
{
    for (KavriMacroOperation* child : children)
        delete child;
}

bool KavriMacroOperation::HasRegularTimeInterval()
{
    // The answer is true only if all children agree; a node without children answers true here
    // unless its class overrides this.
    for (int i = 0; i < childCount; ++i)
        if (!children[i] || !children[i]->HasRegularTimeInterval())
            return false;
    return true;
}

bool KavriMacroOperation::AcceptsConstant(int, double) const
{
    return true;
}

bool KavriMacroOperation::IsFirstValueOnInterval()
{
    for (int i = 0; i < childCount; ++i)
        if (!children[i] || !children[i]->IsFirstValueOnInterval())
            return false;
    return true;
}

void KavriMacroOperation::ResetAll()
{
    point = ZPointEx<double>();
    Reset();
    for (KavriMacroOperation* child : children)
        if (child)
            child->ResetAll();
}

bool KavriMacroOperation::CalcInputs(int n)
{
    if (n > kMaxChildren || n < 0)
        return false;
    // An n of 0 means all attached children; otherwise the first n are required, and a null one
    // among them makes the result false.
    const int required = n == 0 ? childCount : n;
    bool ok = true;
    for (int i = 0; i < required; ++i)
    {
        KavriMacroOperation* child = children[i];
        if (!child)
        {
            // The loop goes on after a failure, so the remaining children are still calculated for
            // this sample.
            ok = false;
            continue;
        }
        // Time passes down to the child and, if the child bears time, back up. The next sibling
        // therefore starts from that time, and the last time-bearing child decides the parent's.
        child->point.x = point.x;
        if (!child->DoCalc())
            ok = false;
        if (child->timeBearing)
            point.x = child->point.x;
    }
    return ok;
}

bool KavriMacroOperation::AddChild(KavriMacroOperation* child)
{
    if (childCount >= kMaxChildren)
        return false;
    children[childCount++] = child;
    return true;
}

KavriMacroCalc::KavriMacroCalc() = default;
KavriMacroCalc::~KavriMacroCalc() = default;

bool KavriMacroCalc::HasRegularTimeInterval()
{
    return mRoot && mRoot->HasRegularTimeInterval();
}

bool KavriMacroCalc::IsFirstValueOnInterval()
{
    return mRoot && mRoot->IsFirstValueOnInterval();
}

bool KavriMacroCalc::BuildCalculation(const QString& equation)
{
    mEquation = equation;
    mRoot.reset();
    mInputs.clear();
    mBuildDepth = 0;
    EquationParser parser;
    // The recursion attaches nodes as it goes, so a failure can leave a partial tree under mRoot;
    // the lines below discard it together with the leaf pointers.
    if (parser.Parse(equation) && BuildCalculation(parser.GetRoot(), nullptr))
        return true;
    mRoot.reset();
    mInputs.clear();
    return false;
}

KavriMacroOperation* KavriMacroCalc::BuildCalculation(const EquationParserNode* node,
                                                      KavriMacroOperation* parent)
{
    if (!node)
        return nullptr;
    // The root is built at depth 0, so 512 nested levels pass and the next one is refused.
    if (mBuildDepth >= kMaxTreeDepth)
    {
        qDebug().noquote() << QStringLiteral("Equation nested too deep");
        return nullptr;
    }

    // An argument past the fourth is built (so that it is checked) and then dropped with its leaves.
    const size_t inputsBefore = mInputs.size();
    std::unique_ptr<KavriMacroOperation> op;
    switch (node->kind)
    {
    case EquationParserNode::kOperator:
    case EquationParserNode::kFunction:
        op = KavriMacroOperationFactory::Create(node->text);
        if (!op)
            qDebug().noquote() << QStringLiteral("Unrecognized operator/function '%1'").arg(node->text);
        break;
    case EquationParserNode::kNumber:
    {
        const double value = node->text.toDouble();
        // childCount is the index this constant is about to take, so the parent can check each
        // argument by position; the second argument is asked about as index 1.
        if (parent && !parent->AcceptsConstant(parent->childCount, value))
        {
            qDebug().noquote() << QStringLiteral("Argument %1 out of range").arg(node->text);
            return nullptr;
        }
        op = std::make_unique<KavriMacroOpConst>(value);
        break;
    }
    case EquationParserNode::kVariable:
        if (node->text.startsWith(QLatin1Char('[')))
        {
            auto input = std::make_unique<KavriMacroOpInput>(LeadingMeasurementID(node->text));
            mInputs.push_back(input.get());
            op = std::move(input);
        }
        else
        {
            qDebug().noquote() << QStringLiteral("Variable '%1' does not start with '['").arg(node->text);
        }
        break;
    default:
        break;
    }
    if (!op)
        return nullptr;

    // Attached before its own children are built, so that they find their parent in place.
    // Ownership leaves op only once AddChild has accepted it; a refused operation stays in
    // unattached and is destroyed on return.
    std::unique_ptr<KavriMacroOperation> unattached;
    KavriMacroOperation* result = op.get();
    if (!parent)
        mRoot = std::move(op);
    else if (parent->AddChild(op.get()))
        op.release();
    else
        unattached = std::move(op);

    ++mBuildDepth;
    bool ok = true;
    for (const EquationParserNode* child : node->children)
    {
        if (!BuildCalculation(child, result))
        {
            ok = false;
            break;
        }
    }
    --mBuildDepth;
    // The refused subtree is about to be destroyed, so the leaves it added to mInputs are removed,
    // or ResolveInputs would follow dangling pointers.
    if (unattached)
        mInputs.resize(inputsBefore);
    return ok ? result : nullptr;
}

bool KavriMacroCalc::ResolveInputs()
{
    if (!mRoot)
        return false;
    for (KavriMacroOpInput* input : mInputs)
    {
        KavriMeasurement* measurement =
            mSensor ? mSensor->FindMeasurement(input->GetMeasurementID()) : nullptr;
        KavriMeasurementMacro* macro = measurement ? measurement->GetMacro() : nullptr;
        if (!macro)
        {
            // The message has to come before the reset, because input is itself a leaf of the tree
            // being deleted.
            qDebug().noquote()
                << QStringLiteral("Failed to find measurement id %1").arg(input->GetMeasurementID());
            mRoot.reset();
            mInputs.clear();
            return false;
        }
        input->Bind(macro);
    }
    return true;
}

void KavriMacroCalc::Reset()
{
    if (mRoot)
        mRoot->ResetAll();
}

bool KavriMacroCalc::DoCalc(ZPointEx<double>& point)
{
    if (!mRoot)
        return false;
    // The caller's time enters at the root and is handed down from there by CalcInputs.
    mRoot->point.x = point.x;
    if (!mRoot->DoCalc())
        return false;
    point = mRoot->point;
    return true;
}
