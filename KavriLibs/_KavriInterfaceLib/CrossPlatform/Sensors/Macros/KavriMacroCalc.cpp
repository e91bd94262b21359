#include "KavriMacroCalc.h"
#include "KavriMacroOperation.h"

double KavriMacroOperation::sCurSamplePeriod = 0.0;

KavriMacroOperation::~KavriMacroOperation()
{
    for (KavriMacroOperation* child : children)
        delete child;
}

bool KavriMacroOperation::HasRegularTimeInterval()
{
    for (int i = 0; i < childCount; ++i)
        if (!children[i] || !children[i]->HasRegularTimeInterval())
            return false;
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
    const int required = n == 0 ? childCount : n;
    bool ok = true;
    for (int i = 0; i < required; ++i)
    {
        KavriMacroOperation* child = children[i];
        if (!child)
        {
            ok = false;
            continue;
        }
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
    return false;
}

bool KavriMacroCalc::ResolveInputs()
{
    return mRoot != nullptr;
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
    mRoot->point.x = point.x;
    if (!mRoot->DoCalc())
        return false;
    point = mRoot->point;
    return true;
}
