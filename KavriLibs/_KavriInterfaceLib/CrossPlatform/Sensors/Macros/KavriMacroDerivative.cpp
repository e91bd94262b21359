/*
 * Differentiates input 0 point by point through a ZDerivativeCalculator. ResetMacro loads the span
 * and algorithm from the hardware's settings, or from default ones when there is no owner or
 * hardware, and an adaptive setting picks the span by sample rate. CalcProc then feeds in each
 * valid input point and, while finalizing, draws out what the calculator still holds.
 */
#include "KavriMacroDerivative.h"
#include "ISensorHardware.h"
#include "KavriSensor.h"
#include "ZDerivativeSettings.h"
#include "ZDoubleHelper.h"
#include <QDebug>
#include <cmath>

namespace
{
constexpr int kInitialSpan = 3;
constexpr double kDefaultSampleRate = 50.0;
constexpr double kRateTolerance = 2.220446049250313e-16;

// The settings' algorithm numbers as the calculator numbers them.
ZDerivativeAlgorithm::Enum CalculatorAlgorithm(int settingsAlgorithm)
{
    switch (settingsAlgorithm)
    {
    case 1:
        return ZDerivativeAlgorithm::SavitskyGolay;
    case 2:
        return ZDerivativeAlgorithm::Kavri;
    case 3:
        return ZDerivativeAlgorithm::KavriLegacy;
    case 4:
        return ZDerivativeAlgorithm::KavriCalculatorLegacy;
    // Any number outside 1 to 4 falls back to averaging.
    default:
        return ZDerivativeAlgorithm::Averaging;
    }
}

// Rate bands and the spans that suit them, centred or not.
struct SpanBand
{
    double rate;
    int centred;
    int other;
};
// Must stay in descending order of rate, because GetDynamicSpan takes the first band the rate
// reaches.
constexpr SpanBand kSpanBands[] = {{500.0, 13, 9}, {250.0, 11, 9}, {100.0, 9, 5}};
constexpr int kSlowCentredSpan = 5;
constexpr int kSlowSpan = 3;
} // namespace

KavriMacroDerivative::KavriMacroDerivative(KavriMeasurement* owner, bool secondOrder)
    : KavriMeasurementMacro(owner)
{
    mCalculator.SetDerivativeSpan(kInitialSpan);
    mCalculator.SetDerivativeAlgorithm(ZDerivativeAlgorithm::KavriLegacy);
    mCalculator.SetEnablePrefill(true);
    if (secondOrder)
        mCalculator.SetDerivativeOrder(ZDerivativeOrder::SecondDerivative);
}

void KavriMacroDerivative::ResetMacro()
{
    ZDerivativeSettings defaults;
    ISensorHardware* hardware = GetOwner() != nullptr ? GetOwner()->GetHardware() : nullptr;
    const IDerivativeSettings& settings =
        hardware != nullptr ? static_cast<const IDerivativeSettings&>(hardware->GetDerivativeSettings())
                            : defaults;
    // The adaptive case uses the centred spans: a 100 Hz sensor gets 9 and a 20 Hz one gets 5.
    const int span =
        settings.GetIsAdaptive() ? GetDynamicSpan(GetSensorSampleRate(), true) : settings.GetSpan();
    // The span first: both reset the calculator, and the algorithm bounds the span.
    mCalculator.SetDerivativeSpan(span);
    mCalculator.SetDerivativeAlgorithm(CalculatorAlgorithm(settings.GetAlgorithm()));
    qDebug().noquote() << QStringLiteral("Derivative %1, span=%2, sampleRate=%3")
                              .arg(ZDerivativeCalculator::GetDerivativeString(
                                  mCalculator.GetDerivativeAlgorithm()))
                              .arg(span)
                              .arg(GetSensorSampleRate(), 0, 'f', 5);
}

void KavriMacroDerivative::CalcProc()
{
    // An invalid input normally gives no value. With mFinalizing set it makes the calculator give
    // up one remaining point per call, until Finalize returns false.
    const KavriMeasurementMacro* in = mInputs.empty() ? nullptr : mInputs[0];
    if (in != nullptr && in->IsValid())
        mValid = mCalculator.CalculateDerivative(in->GetPoint(), mPoint);
    else
        mValid = mFinalizing && mCalculator.Finalize(mPoint);
}

bool KavriMacroDerivative::IsFirstValueOnInterval()
{
    // Parameter 0 is truncated before the parity test, and fabs lets negative odd numbers pass:
    // 3.7 becomes 3 and is odd, -3 is odd, 4 is not.
    const bool odd = std::fabs(std::fmod(std::trunc(mParameters[0]), 2.0)) == 1.0;
    return odd && AllInputsHaveFirstValueOnTimeInterval();
}

double KavriMacroDerivative::GetSensorSampleRate() const
{
    KavriSensor* sensor = GetOwnerSensor();
    if (sensor == nullptr)
        return kDefaultSampleRate;
    const double period = sensor->GetSamplePeriod(true);
    // A zero period cannot be inverted, so it counts as the default rate; 0.02 s gives 50 Hz.
    return period == 0.0 ? kDefaultSampleRate : 1.0 / period;
}

int KavriMacroDerivative::GetDynamicSpan(double rate, bool centred) const
{
    for (const SpanBand& band : kSpanBands)
        if (ZDoubleHelper::Compare(rate, band.rate, kRateTolerance) >= 0)
            return centred ? band.centred : band.other;
    return centred ? kSlowCentredSpan : kSlowSpan;
}
