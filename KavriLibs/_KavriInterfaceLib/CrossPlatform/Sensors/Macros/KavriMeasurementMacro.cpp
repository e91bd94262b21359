/*
 * Builds measurement macros from datasheet XML and runs the processing that is common to their
 * values. BuildMacroFromDatasheet turns one element into an equation, a timer test or a
 * specialised subclass, and for the last also stores input IDs, parameters and limits. For each
 * sample DoCalc takes a point from the timer test, the equation or the virtual CalcProc, in that
 * order of preference, then applies sign, calibrations, smoothing and limits and queues the
 * result. The raw cursor, sample time and current event are static, so they must be set before
 * DoCalc runs, and macros must not be calculated on several threads at once without outside
 * locking.
 */
#include "KavriMeasurementMacro.h"
#include "DigitalEventRecord.h"
#include "KavriCalibrationData.h"
#include "KavriMacro2InCombo.h"
#include "KavriMacro2InVector.h"
#include "KavriMacro3InVector.h"
#include "KavriMacroAbsorbance.h"
#include "KavriMacroCalc.h"
#include "KavriMacroConstant.h"
#include "KavriMacroLinearConv.h"
#include "KavriMacroNone.h"
#include "KavriMacroRawReader.h"
#include "KavriMacroSelect.h"
#include "KavriMacroSimpleCal.h"
#include "KavriMeasurement.h"
#include "KavriPolynomialOffsetCalibrationData.h"
#include "KavriSensor.h"
#include "KavriTimerTest.h"
#include <QDebug>
#include <QStringList>
#include <cmath>

const unsigned char* KavriMeasurementMacro::sRawCursor = nullptr;
const unsigned char* KavriMeasurementMacro::sRawEnd = nullptr;
double KavriMeasurementMacro::sSampleTime = 0.0;
double KavriMeasurementMacro::sSamplePeriod = 0.0;
DigitalEventRecord* KavriMeasurementMacro::sCurrentEvent = nullptr;
// While set, DoCalc still computes values but neither smooths nor queues them.
bool KavriMeasurementMacro::discardData = false;

namespace
{
// Sensors whose user calibration outputs each value one record late.
constexpr std::initializer_list<int> kDelayedCalSensorIDs = {207, 21013};
// Largest field a raw entry may declare; keeps a sensor's record size far from overflowing.
constexpr int kMaxRawFieldSize = 65536;

// Empty parts are dropped, so later entries move up: "2,,5" gives two entries, and 5 lands at
// index 1.
QStringList SplitList(const QString& text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

std::unique_ptr<KavriMeasurementMacro> MakeNone(KavriMeasurement* owner, int rawSize)
{
    return std::make_unique<KavriMacroNone>(owner, rawSize);
}

// The reader of a "RawAnalog" entry; an unsupported size skips its bytes.
std::unique_ptr<KavriMeasurementMacro> MakeRawAnalog(int size, KavriMeasurement* owner)
{
    switch (size)
    {
    // ReadDataSize has refused the size, so the placeholder claims no bytes of the record.
    case -1:
        return MakeNone(owner, 0);
    case 1:
        return std::make_unique<KavriMacroRawAnalog1>(owner);
    case 2:
        return std::make_unique<KavriMacroRawAnalog2>(owner);
    case 4:
        return std::make_unique<KavriMacroRawAnalog4>(owner);
    default:
        return MakeNone(owner, size);
    }
}

// The two's complement flag matters only for size 2. The one-byte reader is unsigned and the
// four-byte integer reader is signed whatever the flag says.
std::unique_ptr<KavriMeasurementMacro> MakeRawDigital(int size, bool twosComp, KavriMeasurement* owner)
{
    switch (size)
    {
    case -1:
        return MakeNone(owner, 0);
    case 0:
        return std::make_unique<KavriMacroRawDigital0>(owner);
    case 1:
        return std::make_unique<KavriMacroRawDigital1>(owner);
    case 2:
        if (twosComp)
            return std::make_unique<KavriMacroRaw2sComp2>(owner);
        return std::make_unique<KavriMacroRawDigital2>(owner);
    case 4:
        return std::make_unique<KavriMacroRawDigital4>(owner);
    // Here 5 is a code and not a width: it selects the float reader, which takes four bytes from
    // the record.
    case 5:
        return std::make_unique<KavriMacroRawFloat4>(owner);
    case 8:
        return std::make_unique<KavriMacroRawFloat8>(owner);
    default:
        return MakeNone(owner, size);
    }
}

// The field size of a raw entry; -1 (logged) for a size no record can hold.
int ReadDataSize(const QDomElement& measurement)
{
    // A missing or non-numeric attribute converts to 0, which passes the check below as a field
    // without bytes.
    const int size = measurement.attribute(QStringLiteral("DataSize")).toInt();
    if (size < 0 || size > kMaxRawFieldSize)
    {
        qDebug().noquote() << QStringLiteral("Unsupported data size %1").arg(size);
        return -1;
    }
    return size;
}

bool SensorIDIn(KavriSensor* sensor, std::initializer_list<int> ids)
{
    if (!sensor)
        return false;
    const int id = sensor->GetSensorID();
    for (int candidate : ids)
        if (candidate == id)
            return true;
    return false;
}
} // namespace

KavriMeasurementMacro::KavriMeasurementMacro(KavriMeasurement* owner, int rawSize)
    : mOwner(owner), mRawSize(rawSize)
{
    mDataQueue.SetMeasurement(owner);
}

KavriMeasurementMacro::~KavriMeasurementMacro()
{
    // The macro owns its timer test through a raw pointer, so it has to be released here.
    KavriTimerTest::Destroy(mTimerTest);
}

// Returns a macro for any element: an unknown type or a text that fails to parse is logged and
// still gives an object, so the caller need not handle null.
std::unique_ptr<KavriMeasurementMacro>
KavriMeasurementMacro::BuildMacroFromDatasheet(const QDomElement& measurement, KavriMeasurement* owner)
{
    const QString type = measurement.attribute(QStringLiteral("Type"));
    const QString equation = measurement.attribute(QStringLiteral("Equation"));
    const int visible = measurement.attribute(QStringLiteral("Visible"), QStringLiteral("1")).toInt();
    const QString timerTest = measurement.attribute(QStringLiteral("TimerTest"));

    // An equation or timer test takes precedence over Type, and the early return means that
    // Inputs, Params and Limits are not read for it. When both are present and parse, DoCalc uses
    // the timer test.
    if (!equation.isEmpty() || !timerTest.isEmpty())
    {
        auto macro = std::make_unique<KavriMeasurementMacro>(owner);
        if (!equation.isEmpty())
            macro->BuildFromEquation(equation);
        if (!timerTest.isEmpty())
            macro->BuildFromTimerTest(timerTest);
        return macro;
    }

    std::unique_ptr<KavriMeasurementMacro> macro;
    int vantixType = kTypeDerived;
    if (type == QLatin1String("Direct"))
    {
        macro = std::make_unique<KavriMacroDirect4>(owner);
        vantixType = kTypeDirect;
    }
    else if (type == QLatin1String("RawAnalog"))
    {
        macro = MakeRawAnalog(ReadDataSize(measurement), owner);
        vantixType = kTypeRawAnalog;
    }
    else if (type == QLatin1String("RawDigital"))
    {
        macro = MakeRawDigital(ReadDataSize(measurement),
                               measurement.attribute(QStringLiteral("TwosComp")).toInt() != 0, owner);
        vantixType = kTypeRawDigital;
    }
    else if (type == QLatin1String("UserCal"))
    {
        auto cal = std::make_unique<KavriMacroSimpleCal>(owner, false);
        const QStringList flags = SplitList(measurement.attribute(QStringLiteral("CalFlags")));
        // Flags are taken only as a complete set; a list of any other length leaves them all off.
        if (flags.size() == KavriMacroSimpleCal::kCalFlagCount)
            for (int k = 0; k < KavriMacroSimpleCal::kCalFlagCount; ++k)
                cal->SetCalFlag(k, flags[k].toInt() != 0);
        // The delay depends on the sensor ID, so the owner must already be attached to its sensor
        // when the macro is built. Without a sensor the delay is off.
        cal->SetDelayMode(SensorIDIn(cal->GetOwnerSensor(), kDelayedCalSensorIDs));
        macro = std::move(cal);
        vantixType = kTypeUserCal;
    }
    else if (type == QLatin1String("FactoryCal"))
    {
        macro = std::make_unique<KavriMacroSimpleCal>(owner, true);
        vantixType = kTypeFactoryCal;
    }
    else if (type == QLatin1String("Derivative") && visible == 0)
    {
        // A hidden derivative gets a placeholder that takes no raw bytes. A visible one falls
        // through to CreateSignalMacro.
        macro = MakeNone(owner, 0);
    }
    else if (type == QLatin1String("Absorbance"))
    {
        macro = std::make_unique<KavriMacroAbsorbance>(owner);
    }
    else if (type == QLatin1String("LinearConv"))
    {
        macro = std::make_unique<KavriMacroLinearConv>(owner);
    }
    else if (type == QLatin1String("TwoInputCombo"))
    {
        macro = std::make_unique<KavriMacro2InCombo>(owner);
        vantixType = kTypeCombined;
    }
    else if (type == QLatin1String("TwoInputVector"))
    {
        macro = std::make_unique<KavriMacro2InVector>(owner);
        vantixType = kTypeCombined;
    }
    else if (type == QLatin1String("ThreeInputVector"))
    {
        macro = std::make_unique<KavriMacro3InVector>(owner);
        vantixType = kTypeCombined;
    }
    else if (type == QLatin1String("Select"))
    {
        macro = std::make_unique<KavriMacroSelect>(owner);
    }
    else if (type == QLatin1String("Constant"))
    {
        macro = std::make_unique<KavriMacroConstant>(owner);
        macro->SetValue(measurement.attribute(QStringLiteral("Value")).toDouble());
    }
    else
    {
        macro = CreateSignalMacro(type, measurement, owner);
        // The placeholder keeps the code below from dereferencing null, and the measurement still
        // has a macro.
        if (!macro)
        {
            qDebug().noquote() << QStringLiteral("Unrecognized measurement type '%1'").arg(type);
            macro = MakeNone(owner, 0);
        }
    }

    macro->SetOwner(owner);
    macro->mVantixMeasType = vantixType;
    // Only the IDs are recorded at this point; this function does not connect them to macro
    // pointers.
    for (const QString& part : SplitList(measurement.attribute(QStringLiteral("Inputs"))))
        macro->mInputIDs.push_back(part.toInt());
    const QStringList params = SplitList(measurement.attribute(QStringLiteral("Params")));
    // Parameters beyond the end of the list keep the values the constructor gave them.
    for (int i = 0; i < params.size() && i < kParameterCount; ++i)
        macro->mParameters[i] = params[i].toDouble();
    if (params.size() > kParameterCount)
        qDebug().noquote() << QStringLiteral("Measurement '%1': %2 parameters past the first %3 ignored")
                                  .arg(measurement.attribute(QStringLiteral("ID")))
                                  .arg(params.size() - kParameterCount)
                                  .arg(kParameterCount);
    const QStringList limits = SplitList(measurement.attribute(QStringLiteral("Limits")));
    // A single number is not enough to switch limits on; entries after the second are ignored.
    if (limits.size() >= 2)
        macro->SetLimits(limits[0].toDouble(), limits[1].toDouble());
    return macro;
}

bool KavriMeasurementMacro::BuildFromEquation(const QString& equation)
{
    mCalculation = std::make_unique<KavriMacroCalc>();
    // The sensor is set before parsing, so it is available while the equation is built.
    mCalculation->SetSensor(GetOwnerSensor());
    if (mCalculation->BuildCalculation(equation))
        return true;
    qDebug().noquote() << QStringLiteral("Failed to parse macro equation '%1'").arg(equation);
    // Dropping the failed calculation makes DoCalc fall back to CalcProc, which in this base class
    // marks the value invalid.
    mCalculation.reset();
    return false;
}

bool KavriMeasurementMacro::BuildFromTimerTest(const QString& tests)
{
    DigitalEventDetector* test = KavriTimerTest::Create(mOwner, tests);
    if (!test)
    {
        qDebug().noquote() << QStringLiteral("Failed to parse timer test '%1'").arg(tests);
        return false;
    }
    SetTimerTest(test);
    return true;
}

void KavriMeasurementMacro::SetTimerTest(DigitalEventDetector* test)
{
    // Setting the same test again must do nothing, since otherwise it would be destroyed and its
    // dangling pointer kept.
    if (test == mTimerTest)
        return;
    KavriTimerTest::Destroy(mTimerTest);
    mTimerTest = test;
}

// Reads the value back only from an element of type Constant; for any other it returns false and
// changes nothing.
bool KavriMeasurementMacro::RestoreConstant(const QDomElement& measurement)
{
    if (measurement.attribute(QStringLiteral("Type")) != QLatin1String("Constant"))
        return false;
    SetValue(measurement.attribute(QStringLiteral("Value")).toDouble());
    return true;
}

KavriSensor* KavriMeasurementMacro::GetOwnerSensor() const
{
    // Gives null when there is no owner, and also when the owner's sensor is of another class, so
    // callers must check.
    return mOwner ? dynamic_cast<KavriSensor*>(mOwner->GetSensor()) : nullptr;
}

void KavriMeasurementMacro::SetParameter(int i, double value)
{
    if (i >= 0 && i < kParameterCount)
        mParameters[i] = value;
}

void KavriMeasurementMacro::SetLimits(double minimum, double maximum)
{
    mLimitsOn = true;
    mMinimum = minimum;
    mMaximum = maximum;
}

void KavriMeasurementMacro::SetPolynomialCalibration(
    std::unique_ptr<KavriPolynomialOffsetCalibrationData> cal)
{
    mPolynomialCal = std::move(cal);
}

void KavriMeasurementMacro::SetZeroCalibration(std::unique_ptr<KavriCalibrationData> cal)
{
    mZeroCal = std::move(cal);
}

// Restarts the equation and timer test state. Subclasses that keep state of their own clear it and
// then call this, as KavriMacroSimpleCal does.
void KavriMeasurementMacro::ResetMacro()
{
    if (mCalculation)
        mCalculation->Reset();
    if (mTimerTest)
        KavriTimerTest::Restart(*mTimerTest);
}

// A plain base macro has no source of its own, so it yields no value unless a subclass overrides
// this.
void KavriMeasurementMacro::CalcProc()
{
    mValid = false;
}

void KavriMeasurementMacro::SetHasRegularTimeInterval(bool regular)
{
    mIrregular = !regular;
}

bool KavriMeasurementMacro::HasRegularTimeInterval()
{
    // A timer test produces values when events occur, so its presence rules out a regular
    // interval.
    if (mIrregular || !AllInputsHaveRegularTimeInterval() || mTimerTest)
        return false;
    return mCalculation ? mCalculation->HasRegularTimeInterval() : true;
}

bool KavriMeasurementMacro::IsFirstValueOnInterval()
{
    if (mIrregular || !AllInputsHaveFirstValueOnTimeInterval() || mTimerTest)
        return false;
    return mCalculation ? mCalculation->IsFirstValueOnInterval() : true;
}

// Asks the question of each input and stops at the first no. The question can recurse through the
// inputs' own inputs, and mAsking breaks loops: if A feeds B and B feeds A, the second visit to A
// answers false instead of recursing without end.
template <class Question> bool KavriMeasurementMacro::AllInputsAnswer(Question question)
{
    if (!IsFullyWired() || mAsking)
        return false;
    mAsking = true;
    bool all = true;
    // A macro wired to itself is passed over, because asking it would hit the guard and turn the
    // answer to false.
    for (KavriMeasurementMacro* input : mInputs)
        if (input != this && (!input || !question(*input)))
        {
            all = false;
            break;
        }
    // Must be cleared on both outcomes, or every later question to this macro would be answered
    // false.
    mAsking = false;
    return all;
}

bool KavriMeasurementMacro::AllInputsHaveRegularTimeInterval()
{
    return AllInputsAnswer([](KavriMeasurementMacro& input) { return input.HasRegularTimeInterval(); });
}

bool KavriMeasurementMacro::AllInputsHaveFirstValueOnTimeInterval()
{
    return AllInputsAnswer([](KavriMeasurementMacro& input) { return input.IsFirstValueOnInterval(); });
}

// A macro without inputs passes, as there is nothing to fail.
bool KavriMeasurementMacro::InputsValid() const
{
    for (const KavriMeasurementMacro* input : mInputs)
        if (!input || !input->mValid)
            return false;
    return true;
}

// The order of the steps matters: calibrations see the value after the sign change, smoothing
// averages calibrated values, and limits act on the average, so the queued value lies within them.
void KavriMeasurementMacro::DoCalc()
{
    if (mTimerTest)
    {
        // Without a current event the test is not run and the value is invalid, though time and
        // value are still copied from the test.
        mValid = sCurrentEvent && KavriTimerTest::TestEvent(*mTimerTest, *sCurrentEvent);
        mPoint.x = KavriTimerTest::EventTime(*mTimerTest);
        mPoint.y = KavriTimerTest::Value(*mTimerTest);
    }
    else if (mCalculation)
    {
        mValid = mCalculation->DoCalc(mPoint);
    }
    else
    {
        CalcProc();
    }

    if (mChangeSign)
        mPoint.y = -mPoint.y;

    if (mValid)
    {
        if (mZeroCal)
            mPoint.y = mZeroCal->Apply(mPoint.y);
        // Runs on the zero-corrected value and uses the independent macro's latest value, so that
        // macro should be calculated before this one in the same pass.
        if (mPolynomialCal && mPolynomialCal->GetIndependentMacro())
            mPoint.y = mPolynomialCal->DoCal(mPoint.y, mPolynomialCal->GetIndependentMacro()->GetValue());
        const int n = static_cast<int>(mSmoothing.size());
        if (n >= 2 && !discardData)
        {
            // The buffer is a ring. With n = 3 the first points fill slots 0, 1 and 2, and the
            // count reaches 3; the next go to slots 0, 1 and 2 again, and at 6 the count drops
            // back to 3, which still maps to slot 0.
            mSmoothing[mSmoothingCount % n] = mPoint;
            // Kept within [n, 2n) once full, so the slot sequence goes on without overflowing.
            if (++mSmoothingCount == 2 * n)
                mSmoothingCount = n;
            if (mSmoothingCount < n)
            {
                // Until the ring is full there is no average, so the point is withheld: with n = 3
                // the first two samples produce nothing, and limits and queue are skipped.
                mValid = false;
                return;
            }
            ZPointEx<double> sum;
            for (const ZPointEx<double>& p : mSmoothing)
            {
                sum.x += p.x;
                sum.y += p.y;
            }
            // Time is averaged along with the value, so the point sits in the middle of its
            // window: times 1, 2 and 3 give 2.
            mPoint.x = sum.x / n;
            mPoint.y = sum.y / n;
        }
    }

    // The maximum is applied last and wins if the two are swapped: with minimum 5 and maximum 3, a
    // value of 4 becomes 5 and then 3. NaN fails both comparisons and passes through.
    if (mLimitsOn)
    {
        if (mPoint.y < mMinimum)
            mPoint.y = mMinimum;
        if (mPoint.y > mMaximum)
            mPoint.y = mMaximum;
    }

    if (mValid && IsQueued())
        mDataQueue.AddData(mPoint);
}

// True when DoCalc would do nothing beyond CalcProc and queueing. A new processing step in DoCalc
// needs its condition added here as well.
bool KavriMeasurementMacro::IsPlain() const
{
    return !mTimerTest && !mCalculation && !mChangeSign && !mZeroCal && !mPolynomialCal &&
           mSmoothing.size() < 2 && !mLimitsOn;
}

// Values of internal measurements, and of macros without an owner, are not stored.
bool KavriMeasurementMacro::IsQueued() const
{
    return !discardData && mOwner && !mOwner->IsInternal();
}

// A window of 1 or less empties the ring, which makes DoCalc pass points on unsmoothed.
bool KavriMeasurementMacro::SetSmoothing(int n)
{
    if (n > 1)
        mSmoothing.resize(n);
    else
        mSmoothing.clear();
    return true;
}

void KavriMeasurementMacro::SetDataQueueSize(int size, bool fastQueue)
{
    mDataQueue.SetSize(size);
    mDataQueue.SetFastQueueMode(fastQueue);
}

// Follows the first or selected input back through calibrations, linear conversions and selectors
// to a macro without inputs, and returns that macro's owner. Any other kind on the way gives null.
// Both output pointers are optional and are written only on success.
KavriMeasurement* KavriMeasurementMacro::GetRootMeasurement(double* scale, double* offset)
{
    double s = 1.0;
    double o = 0.0;
    KavriMeasurementMacro* current = this;
    // A chain longer than this holds a cycle.
    constexpr int kMaxChain = 256;
    for (int step = 0; !current->mInputs.empty(); ++step)
    {
        if (step == kMaxChain)
            return nullptr;
        double k = 1.0;
        double b = 0.0;
        KavriMeasurementMacro* next = nullptr;
        switch (current->GetKind())
        {
        case KavriMacroKind::SimpleCal:
            if (!static_cast<KavriMacroSimpleCal*>(current)->GetLine(k, b))
                return nullptr;
            // Replaces the intercept from GetLine with the one through the first point; for (1, 3)
            // and (3, 7) with slope 2 it is 3 - 1 × 2 = 1.
            b = current->mParameters[1] - current->mParameters[0] * k;
            next = current->mInputs[0];
            break;
        case KavriMacroKind::LinearConv:
            k = current->mParameters[0];
            b = current->mParameters[1];
            next = current->mInputs[0];
            break;
        case KavriMacroKind::Select:
            // A selector passes its input on unchanged, so slope 1 and intercept 0 stand.
            next = static_cast<KavriMacroSelect*>(current)->GetSelected();
            break;
        default:
            return nullptr;
        }
        // A slope of 0 cannot be inverted, and an input slot or selection may still be null.
        if (!next || k == 0.0 || !std::isfinite(k) || !std::isfinite(b))
            return nullptr;
        o -= (b / k) * s;
        s *= 1.0 / k;
        current = next;
    }
    if (scale)
        *scale = s;
    if (offset)
        *offset = o;
    return current->mOwner;
}
