/*
 * Turns a catalogue keyword into the macro object of a stateful signal kind, comparing the keyword
 * exactly, case included. Most kinds need only the owner; a few also take a setting from the
 * owner's sensor or from the Measurement element, which is fixed here at creation.
 */
#include "KavriMacroCustomTimer.h"
#include "KavriMacroDerivative.h"
#include "KavriMacroPeriod.h"
#include "KavriMacroRate.h"
#include "KavriMacroRotaryPos.h"
#include "KavriMacroTemperature.h"
#include "KavriMacroUSoundPos.h"
#include "KavriMacroVexoTemperature.h"
#include "KavriSensor.h"

std::unique_ptr<KavriMeasurementMacro>
KavriMeasurementMacro::CreateSignalMacro(const QString& type, const QDomElement& measurement,
                                         KavriMeasurement* owner)
{
    if (type == QLatin1String("Rate"))
        return std::make_unique<KavriMacroRate>(owner);
    if (type == QLatin1String("USoundPos"))
        return std::make_unique<KavriMacroUSoundPos>(owner);
    if (type == QLatin1String("RotaryPos"))
    {
        auto rotary = std::make_unique<KavriMacroRotaryPos>(owner);
        KavriSensor* sensor = rotary->GetOwnerSensor();
        // The sensor is reached through the owner, so a macro without one keeps its zero steps.
        rotary->SetSkipZero(sensor != nullptr && KavriMacroRotaryPos::SkipsZeroSteps(sensor->GetSensorID()));
        return rotary;
    }
    if (type == QLatin1String("Derivative"))
    {
        const bool second = measurement.attribute(QStringLiteral("MeasType"))
                                .contains(QLatin1String(KavriMacroDerivative::kSecondOrderMeasType));
        return std::make_unique<KavriMacroDerivative>(owner, second);
    }
    if (type == QLatin1String("Temperature"))
    {
        const QStringList params =
            measurement.attribute(QStringLiteral("Params")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The constructor derives its thresholds from this value, so it is passed in here rather
        // than left to the common fields set later. Without parameters it is 0, and CalcProc then
        // finds no valid logarithm and yields no reading.
        return std::make_unique<KavriMacroTemperature>(owner,
                                                       params.isEmpty() ? 0.0 : params.front().toDouble());
    }
    if (type == QLatin1String("VexoTemperature"))
        return std::make_unique<KavriMacroVexoTemperature>(owner);
    if (type == QLatin1String("Period"))
        return std::make_unique<KavriMacroPeriod>(owner);
    if (type == QLatin1String("CustomTimer"))
        return std::make_unique<KavriMacroCustomTimer>(owner);
    return nullptr;
}
