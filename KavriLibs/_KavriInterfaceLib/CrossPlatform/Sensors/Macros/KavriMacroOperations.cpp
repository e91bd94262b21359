/*
 * Implements the nodes of an equation's evaluation tree and the factory that creates them from an
 * operator or function name. A node normally evaluates its children through CalcInputs, reads
 * their points and leaves its result in its own point; false from DoCalc means there is no value
 * this time. Leaves copy the point of another macro. Many nodes remember earlier samples, so they
 * must be reset before a new run and evaluated once per sample. The blood pressure readers work
 * differently: they look through a leaf into the calculator at the root of another equation.
 */
#include "KavriMacroCalc.h"
#include "KavriMacroOpBloodPressure.h"
#include "KavriMacroOpInput.h"
#include "KavriMacroOperationFactory.h"
#include "KavriMeasurementMacro.h"
#include "ZSmoothOperator.h"
#include <cmath>
#include <map>
#include <vector>

void KavriMacroOpInput::Bind(KavriMeasurementMacro* macro)
{
    mMacro = macro;
    // Binding null leaves a leaf that bears no time and whose DoCalc fails.
    timeBearing = macro && macro->GetKind() != KavriMacroKind::Constant;
}

bool KavriMacroOpInput::DoCalc()
{
    if (!mMacro)
        return false;
    // The point is copied even when the macro is invalid; only the return value tells the parent
    // whether to use it.
    point = mMacro->GetPoint();
    return mMacro->IsValid();
}

bool KavriMacroOpBloodPressure::DoCalc()
{
    if (!CalcInputs(1))
        return false;
    const ZPointEx<double>& cuff = children[0]->point;
    mCalc.AddDataPoint(cuff.y);
    // The pressure has been fed in by now, so the calculator fills up even while there is nothing
    // to give out.
    if (mCalc.GetSmoothed().empty())
        return false;
    // The time is moved back by the calculator's delay, so that the smoothed value lines up with
    // the pressure it came from.
    point.x = cuff.x - mCalc.GetDelay();
    point.y = mCalc.GetSmoothed().back();
    return true;
}

namespace
{
// The operators over two inputs: the value from the children's values.
template <double (*F)(double, double)> class KavriMacroOpBinary : public KavriMacroOperation
{
public:
    bool DoCalc() override
    {
        if (!CalcInputs(2))
            return false;
        // Only y is computed here; x stays as CalcInputs left it.
        point.y = F(children[0]->point.y, children[1]->point.y);
        return true;
    }
};

double AddValues(double a, double b)
{
    return a + b;
}
double SubtractValues(double a, double b)
{
    return a - b;
}
double MultiplyValues(double a, double b)
{
    return a * b;
}
double DivideValues(double a, double b)
{
    // Floating-point division by zero gives an infinity or NaN, and the node still reports a
    // value.
    return a / b;
}
double PowerValues(double a, double b)
{
    return std::pow(a, b);
}
double ModValues(double a, double b)
{
    // fmod works on fractions and keeps the sign of the first operand: 5.5 % 2 is 1.5 and -7 % 3
    // is -1.
    return std::fmod(a, b);
}

// Temperature in °C and relative humidity in %.
double DewPoint(double t, double rh)
{
    const double l = std::log(std::pow(10.0, 7.5 * t / (t + 237.7)) * 6.11 * rh / 100.0);
    return (237.7 * l - 443.22) / (19.08 - l);
}

// Temperature in °C and wind speed in m/s; the index itself is defined in °F and mph.
double WindChill(double t, double v)
{
    double f = 9.0 * t / 5.0 + 32.0;
    const double mph = 2.237 * v;
    // The formula holds only from 3 mph up and at or below 50 °F; elsewhere the temperature comes
    // back as it was, apart from rounding. At 0 °C and 10 m/s, f is 32 and mph 22.37, which gives
    // about 19.3 °F or -7.0 °C.
    if (mph >= 3.0 && f <= 50.0)
    {
        const double m = std::pow(mph, 0.16);
        f = 35.74 + 0.6215 * f - 35.75 * m + 0.4275 * f * m;
    }
    return (f - 32.0) * 5.0 / 9.0;
}

double HeatIndex(double t, double rh)
{
    // This is the humidex form: e is the vapour pressure in hPa, and each hPa above 10 adds about
    // 0.56 degrees. At 30 °C and 70 % e is about 29.6, so the result is about 40.9.
    const double e = std::pow(10.0, 7.5 * t / (237.7 + t)) * 6.11 * rh / 100.0;
    return (e - 10.0) * 0.55555 + t;
}

using KavriMacroOpAdd = KavriMacroOpBinary<AddValues>;
using KavriMacroOpSubtract = KavriMacroOpBinary<SubtractValues>;
using KavriMacroOpMultiply = KavriMacroOpBinary<MultiplyValues>;
using KavriMacroOpDivide = KavriMacroOpBinary<DivideValues>;
using KavriMacroOpPower = KavriMacroOpBinary<PowerValues>;
using KavriMacroOpMod = KavriMacroOpBinary<ModValues>;
using KavriMacroOpDewPoint = KavriMacroOpBinary<DewPoint>;
using KavriMacroOpWindChill = KavriMacroOpBinary<WindChill>;
using KavriMacroOpHeatIndex = KavriMacroOpBinary<HeatIndex>;

class KavriMacroOpSquareRoot : public KavriMacroOperation
{
public:
    bool DoCalc() override
    {
        if (!CalcInputs(1))
            return false;
        // A negative input gives NaN, which is still reported as a value.
        point.y = std::sqrt(children[0]->point.y);
        return true;
    }
};

class KavriMacroOpDerivative : public KavriMacroOperation
{
public:
    void Reset() override { started = false; }
    bool IsFirstValueOnInterval() override { return false; }
    bool DoCalc() override
    {
        if (!CalcInputs(1))
            return false;
        // The slope between two successive points is placed at the middle of their times: (0, 0)
        // then (2, 10) gives (1, 5). The first point after a reset is only stored.
        const ZPointEx<double> c0 = children[0]->point;
        const bool had = started;
        if (had)
        {
            point.x = (c0.x + mPrevious.x) / 2;
            point.y = (c0.y - mPrevious.y) / (c0.x - mPrevious.x);
        }
        mPrevious = c0;
        started = true;
        return had;
    }

private:
    ZPointEx<double> mPrevious;
};

class KavriMacroOpCombine : public KavriMacroOperation
{
public:
    bool DoCalc() override
    {
        // The first child with a value wins, and the later ones are not evaluated that time, so
        // any state they keep does not advance. Calling the children directly lets one fail
        // without failing the node.
        for (int i = 0; i < 3; ++i)
        {
            if (children[i] && children[i]->DoCalc())
            {
                point = children[i]->point;
                return true;
            }
        }
        return false;
    }
};

class KavriMacroOpChgFilter : public KavriMacroOperation
{
public:
    void Reset() override { started = false; }
    bool HasRegularTimeInterval() override { return false; }
    bool DoCalc() override
    {
        if (!CalcInputs(2))
            return false;
        const ZPointEx<double>& signal = children[1]->point;
        // Child 0 is the threshold. The comparison is with the last value passed on, not the last
        // one seen, so a slow drift gets through in the end: threshold 2 and signal 10, 11, 12, 13
        // pass 10 and 13.
        if (started && std::abs(mLastEmitted - signal.y) <= children[0]->point.y)
            return false;
        point = signal;
        mLastEmitted = signal.y;
        started = true;
        return true;
    }

private:
    double mLastEmitted = 0.0;
};

class KavriMacroOpSum : public KavriMacroOperation
{
public:
    void Reset() override { mSum = 0.0; }
    bool DoCalc() override
    {
        if (!CalcInputs(1))
            return false;
        // The total runs until the next reset; an evaluation whose input fails adds nothing.
        mSum += children[0]->point.y;
        point.x = children[0]->point.x;
        point.y = mSum;
        return true;
    }

private:
    double mSum = 0.0;
};

class KavriMacroOpCount : public KavriMacroOperation
{
public:
    void Reset() override
    {
        mSum = 0.0;
        mLastEmission = 0.0;
    }
    bool DoCalc() override
    {
        if (!CalcInputs(2))
            return false;
        mSum += children[0]->point.y;
        // A sample covers the period after its time stamp, so t is the end of that period.
        const double t = children[0]->point.x + sCurSamplePeriod;
        // Child 1 is the interval in seconds. With interval 1 and period 0.25, the samples at 0,
        // 0.25, 0.5 and 0.75 are added up and given out at time 1, when the sum starts again from
        // zero.
        if (children[1]->point.y + mLastEmission > t)
            return false;
        point.x = t;
        point.y = mSum;
        mLastEmission = t;
        mSum = 0.0;
        return true;
    }

private:
    double mSum = 0.0;
    double mLastEmission = 0.0;
};

class KavriMacroOpLast : public KavriMacroOperation
{
public:
    void Reset() override { started = false; }
    bool DoCalc() override
    {
        if (!CalcInputs(2))
            return false;
        // Gives child 1's previous value at its current time: 5, 6, 9 yields nothing, then 5, then
        // 6. Child 0 must succeed, but its value is not read.
        const ZPointEx<double> c1 = children[1]->point;
        point.x = c1.x;
        point.y = mPrevious.y;
        mPrevious = c1;
        const bool had = started;
        started = true;
        return had;
    }

private:
    ZPointEx<double> mPrevious;
};

class KavriMacroOpCache : public KavriMacroOperation
{
public:
    void Reset() override { started = false; }
    bool DoCalc() override
    {
        const bool ok = CalcInputs(1);
        if (ok)
        {
            mCached = children[0]->point;
            started = true;
        }
        // Once the input has succeeded, the node has a value at every evaluation; while the input
        // fails, the held point keeps its old time as well as its old value.
        point = mCached;
        return ok || started;
    }

private:
    ZPointEx<double> mCached;
};

class KavriMacroOpLimit : public KavriMacroOperation
{
public:
    bool DoCalc() override
    {
        if (!CalcInputs(3))
            return false;
        const double value = children[0]->point.y;
        const double low = children[1]->point.y;
        const double high = children[2]->point.y;
        // A value of 12 with limits 0 and 10 gives 10. The lower limit is tested first, so it wins
        // if the limits are crossed.
        point.y = low > value ? low : (value > high ? high : value);
        return true;
    }
};

class KavriMacroOpSmooth : public KavriMacroOperation
{
public:
    void Reset() override
    {
        mCount = 0;
        mBuffer.clear();
        mBuffer.shrink_to_fit();
    }
    bool AcceptsConstant(int index, double value) const override
    {
        // Only argument 0, the window, is restricted; a constant outside the range is turned down
        // before it is ever evaluated.
        return index != 0 || WindowInRange(value);
    }
    bool DoCalc() override
    {
        if (!CalcInputs(2))
            return false;
        const double window = children[0]->point.y;
        // A window that is computed rather than constant can only be checked here, before it sizes
        // the buffer.
        if (!WindowInRange(window))
            return false;
        const ZPointEx<double>& signal = children[1]->point;
        point.x = signal.x;
        if (window + kWindowRounding < 2.0)
        {
            point.y = signal.y;
            return true;
        }
        // The small addition keeps a window such as 4.9995 from being cut down to 4.
        const int n = static_cast<int>(window + kWindowRounding);
        // A window that changed since the buffer was sized starts over at its new length.
        if (mBuffer.size() != static_cast<size_t>(n))
        {
            mBuffer.assign(n, 0.0);
            mCount = 0;
        }
        // The buffer is a ring in which the newest sample overwrites the oldest.
        mBuffer[mCount % n] = signal.y;
        ++mCount;
        // Until the ring is full, the mean covers only the samples present: window 3 with 3, 6, 9,
        // 12 gives 3, 4.5, 6 and 9.
        const int used = mCount < n ? mCount : n;
        double sum = 0.0;
        for (int i = 0; i < used; ++i)
            sum += mBuffer[i];
        point.y = sum / used;
        return true;
    }

private:
    static constexpr double kWindowRounding = 0.001;
    // A window shorter than two passes the signal through; a longer one is bounded as the data side's
    // smoothing bounds its span, so its buffer stays small.
    static bool WindowInRange(double window)
    {
        // The limit keeps the truncated length at kMaxSpan or less. A NaN window fails the
        // comparison and is rejected.
        return window + kWindowRounding < ZSmoothOperator::kMaxSpan + 1.0;
    }

    int mCount = 0;
    std::vector<double> mBuffer;
};

class KavriMacroOpDiff : public KavriMacroOperation
{
public:
    void Reset() override { mHaveA = mHaveB = false; }
    bool DoCalc() override
    {
        // The two inputs may deliver in different evaluations. Each one's latest value is held
        // until the other has one too, then both are used up together by Reset.
        Evaluate(0, mA, mHaveA);
        Evaluate(1, mB, mHaveB);
        if (!mHaveA || !mHaveB)
            return false;
        bool divide = false;
        if (KavriMacroOperation* mode = children[2])
        {
            // The optional third child selects the mode: exactly 1 turns the difference into a
            // slope, and anything else, or no value, leaves the plain difference.
            mode->point.x = point.x;
            divide = mode->DoCalc() && mode->point.y == 1.0;
        }
        // With A at (1, 10) and B at (3, 4) the result is 6 at time 2, or 6 / -2 = -3 as a slope.
        point.x = (mA.x + mB.x) / 2;
        point.y = divide ? (mA.y - mB.y) / (mA.x - mB.x) : mA.y - mB.y;
        Reset();
        return true;
    }

private:
    void Evaluate(int slot, ZPointEx<double>& stored, bool& flag)
    {
        KavriMacroOperation* child = children[slot];
        if (!child)
            return;
        // The child starts with the node's current time. Only a time-bearing child may change it,
        // so a constant does not replace the time of the real signal.
        child->point.x = point.x;
        const bool ok = child->DoCalc();
        if (child->timeBearing)
            point.x = child->point.x;
        if (ok)
        {
            stored = child->point;
            flag = true;
        }
    }

    ZPointEx<double> mA;
    ZPointEx<double> mB;
    bool mHaveA = false;
    bool mHaveB = false;
};

class KavriMacroOpUSound : public KavriMacroOperation
{
public:
    static constexpr double kMicroseconds = 1000000.0;
    // From this sample period on, the echo is taken as it comes, without correcting for the motion.
    static constexpr double kSlowPeriod = 0.5;

    void Reset() override { mPrimed = false; }
    bool HasRegularTimeInterval() override { return true; }
    bool IsFirstValueOnInterval() override { return true; }
    bool DoCalc() override
    {
        if (!CalcInputs(2))
            return false;
        const ZPointEx<double>& echo = children[0]->point;
        const double speed = children[1]->point.y;
        const double t = echo.y / kMicroseconds;
        if (sCurSamplePeriod >= kSlowPeriod)
        {
            point.x = echo.x;
            // Half, because the sound travels out and back: an echo of 10000 µs at 340 m/s gives
            // 0.5 × 0.01 × 340 = 1.7 m.
            point.y = 0.5 * t * speed;
            return true;
        }
        const bool had = mPrimed;
        if (had)
        {
            const double dt = t - mPreviousEcho;
            point.x = mPreviousTime;
            // The factor equals 2P / (2P + dt) for period P, so a steady echo is left alone. With
            // P = 0.1 and echoes of 0.010 s then 0.012 s it is about 0.990, which turns 2.04 into
            // about 2.02.
            point.y = (1.0 - dt / (2.0 * sCurSamplePeriod + dt)) * 0.5 * t * speed;
        }
        // Stored on every fast evaluation, including the first after a reset, which gives no value
        // because it has nothing to compare with.
        mPreviousTime = echo.x;
        mPreviousEcho = t;
        mPrimed = true;
        return had;
    }

private:
    bool mPrimed = false;
    double mPreviousTime = 0.0;
    double mPreviousEcho = 0.0;
};

// The readers of a "bloodpressure" measurement's results, named by their first argument. They read the
// calculator and do not evaluate their children.
class KavriMacroOpBPReader : public KavriMacroOperation
{
public:
    // The pointer is borrowed from another equation's tree, so a reset drops it and the next
    // evaluation looks it up again.
    void Reset() override { mSource = nullptr; }
    bool HasRegularTimeInterval() override { return false; }

protected:
    const BPCalc* Source()
    {
        if (mSource)
            return &mSource->GetCalc();
        // The path is first argument, its macro, that macro's equation, the equation's root node.
        // A break anywhere gives null, and the lookup is tried again at the next call.
        const auto* input = childCount > 0 ? dynamic_cast<KavriMacroOpInput*>(children[0]) : nullptr;
        const KavriMeasurementMacro* macro = input ? input->GetMacro() : nullptr;
        const KavriMacroCalc* calc = macro ? macro->GetCalculation() : nullptr;
        mSource = calc ? dynamic_cast<KavriMacroOpBloodPressure*>(calc->GetRoot()) : nullptr;
        return mSource ? &mSource->GetCalc() : nullptr;
    }

private:
    KavriMacroOpBloodPressure* mSource = nullptr;
};

// Reports one result once per reset, when it is there.
template <double (BPCalc::*Value)() const, double (BPCalc::*Time)() const>
class KavriMacroOpBPResult : public KavriMacroOpBPReader
{
public:
    void Reset() override
    {
        KavriMacroOpBPReader::Reset();
        mReported = false;
    }
    bool DoCalc() override
    {
        const BPCalc* calc = Source();
        // A result of 0 means the calculator has not found it yet, so the node keeps asking and
        // sets mReported only once it has something to give.
        if (!calc || mReported || (calc->*Value)() == 0)
            return false;
        mReported = true;
        point.x = (calc->*Time)();
        point.y = (calc->*Value)();
        return true;
    }

private:
    bool mReported = false;
};

using KavriMacroOpBPMAP = KavriMacroOpBPResult<&BPCalc::GetMAP, &BPCalc::GetMAPTime>;
using KavriMacroOpSystolic = KavriMacroOpBPResult<&BPCalc::GetSystolic, &BPCalc::GetSystolicTime>;
using KavriMacroOpDiastolic = KavriMacroOpBPResult<&BPCalc::GetDiastolic, &BPCalc::GetDiastolicTime>;
using KavriMacroOpBPPulse = KavriMacroOpBPResult<&BPCalc::GetPulse, &BPCalc::GetMAPTime>;

// One detected peak per evaluation, in detection order.
class KavriMacroOpBPPeak : public KavriMacroOpBPReader
{
public:
    void Reset() override
    {
        KavriMacroOpBPReader::Reset();
        mNext = 0;
    }
    bool DoCalc() override
    {
        const BPCalc* calc = Source();
        // Peaks lie flat in pairs, x at 2k and y at 2k + 1, and the test requires both halves.
        // With four entries mNext = 1 reads entries 2 and 3, and mNext = 2 stops since 5 >= 4.
        if (!calc || 2 * mNext + 1 >= calc->GetPeaks().size())
            return false;
        point.x = calc->GetPeaks()[2 * mNext];
        point.y = calc->GetPeaks()[2 * mNext + 1];
        ++mNext;
        return true;
    }

private:
    size_t mNext = 0;
};

// Gives every operation a creator of one and the same function pointer type, which is what lets
// the tables hold them.
template <class Op> std::unique_ptr<KavriMacroOperation> Make()
{
    return std::make_unique<Op>();
}

using Maker = std::unique_ptr<KavriMacroOperation> (*)();

const std::map<QString, Maker>& Operators()
{
    // Built once, at the first call, and shared from then on.
    static const std::map<QString, Maker> table{
        {QStringLiteral("+"), &Make<KavriMacroOpAdd>},
        {QStringLiteral("-"), &Make<KavriMacroOpSubtract>},
        {QStringLiteral("*"), &Make<KavriMacroOpMultiply>},
        {QStringLiteral("/"), &Make<KavriMacroOpDivide>},
        {QStringLiteral("^"), &Make<KavriMacroOpPower>},
        {QStringLiteral("%"), &Make<KavriMacroOpMod>},
    };
    return table;
}

// Keyed in lower case.
const std::map<QString, Maker>& Functions()
{
    static const std::map<QString, Maker> table{
        {QStringLiteral("sqrt"), &Make<KavriMacroOpSquareRoot>},
        {QStringLiteral("deriv"), &Make<KavriMacroOpDerivative>},
        {QStringLiteral("combine"), &Make<KavriMacroOpCombine>},
        {QStringLiteral("chgfilter"), &Make<KavriMacroOpChgFilter>},
        {QStringLiteral("sum"), &Make<KavriMacroOpSum>},
        {QStringLiteral("count"), &Make<KavriMacroOpCount>},
        {QStringLiteral("last"), &Make<KavriMacroOpLast>},
        {QStringLiteral("cache"), &Make<KavriMacroOpCache>},
        {QStringLiteral("limit"), &Make<KavriMacroOpLimit>},
        {QStringLiteral("smooth"), &Make<KavriMacroOpSmooth>},
        {QStringLiteral("diff"), &Make<KavriMacroOpDiff>},
        {QStringLiteral("dewpoint"), &Make<KavriMacroOpDewPoint>},
        {QStringLiteral("windchill"), &Make<KavriMacroOpWindChill>},
        {QStringLiteral("heatindex"), &Make<KavriMacroOpHeatIndex>},
        {QStringLiteral("usound"), &Make<KavriMacroOpUSound>},
        {QStringLiteral("bloodpressure"), &Make<KavriMacroOpBloodPressure>},
        {QStringLiteral("bpmap"), &Make<KavriMacroOpBPMAP>},
        {QStringLiteral("systolic"), &Make<KavriMacroOpSystolic>},
        {QStringLiteral("diastolic"), &Make<KavriMacroOpDiastolic>},
        {QStringLiteral("bppulse"), &Make<KavriMacroOpBPPulse>},
        {QStringLiteral("bppeak"), &Make<KavriMacroOpBPPeak>},
    };
    return table;
}
} // namespace

std::unique_ptr<KavriMacroOperation> KavriMacroOperationFactory::Create(const QString& text)
{
    // Each call makes a new node, so two uses of the same function in equations do not share sums
    // or windows.
    const auto op = Operators().find(text);
    if (op != Operators().end())
        return op->second();
    // Lowering the case here is what makes "Sqrt" match the key "sqrt"; a new key must be in lower
    // case to be found.
    const auto function = Functions().find(text.toLower());
    if (function != Functions().end())
        return function->second();
    return nullptr;
}
