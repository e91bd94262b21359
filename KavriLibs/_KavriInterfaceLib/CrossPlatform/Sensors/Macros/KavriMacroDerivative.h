#pragma once
#include "KavriMeasurementMacro.h"
#include "ZDerivativeCalculator.h"

// Derivative of input 0 by the hardware manager's derivative settings, taken at each reset.
class KavriMacroDerivative : public KavriMeasurementMacro
{
public:
    // Catalogue "MeasType" texts containing this take the second derivative.
    static constexpr const char* kSecondOrderMeasType = "Acceleration";

    explicit KavriMacroDerivative(KavriMeasurement* owner = nullptr, bool secondOrder = false);

    void ResetMacro() override;
    void CalcProc() override;
    bool IsFirstValueOnInterval() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::Derivative; }
    void SetFinalizing(bool finalizing) override { mFinalizing = finalizing; }

    double GetSensorSampleRate() const;
    int GetDynamicSpan(double rate, bool centred) const;
    const ZDerivativeCalculator& GetCalculator() const { return mCalculator; }

private:
    ZDerivativeCalculator mCalculator;
    bool mFinalizing = false;
};
