#pragma once
#include "KavriMeasurementMacro.h"

// Never yields a value. With a raw size (an unsupported field size) it skips that many bytes of the
// record, so that the readers after it stay aligned.
class KavriMacroNone : public KavriMeasurementMacro
{
public:
    explicit KavriMacroNone(KavriMeasurement* owner = nullptr, int rawSize = 0)
        : KavriMeasurementMacro(owner, rawSize)
    {
    }

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::None; }
};
