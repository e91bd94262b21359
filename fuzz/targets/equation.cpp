#include "FuzzTarget.h"

#include "KavriMacroCalc.h"
#include "KavriMacroOperation.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"

#include <memory>

namespace
{
constexpr int kInputs = 4;
} // namespace

// A catalogue or document equation over measurements 1 to 4, then a series of records: the text runs to
// the first NUL byte (UTF-8); each following byte sets the four inputs' values and validity for one
// evaluation, with a reset at every zero byte.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    size_t textSize = 0;
    const QString text = KavriFuzz::TextBeforeNul(data, size, textSize);

    KavriSensor sensor(nullptr, 9000);
    KavriMeasurementMacro* inputs[kInputs] = {};
    for (int id = 1; id <= kInputs; ++id)
    {
        KavriMeasurement* m = sensor.AddMeasurement(id);
        m->SetMacro(std::make_unique<KavriMeasurementMacro>(m));
        inputs[id - 1] = m->GetMacro();
    }
    KavriMacroCalc calc;
    calc.SetSensor(&sensor);
    if (!calc.BuildCalculation(text))
        return 0;
    if (!calc.ResolveInputs() && calc.GetRoot() != nullptr)
        KavriFuzz::Fail("a tree kept after a failed binding");
    calc.Reset();
    KavriMacroOperation::sCurSamplePeriod = 0.01;
    double time = 0.0;
    for (size_t i = textSize + 1; i < size; ++i)
    {
        if (data[i] == 0)
        {
            calc.Reset();
            continue;
        }
        time += 0.01;
        for (int k = 0; k < kInputs; ++k)
        {
            inputs[k]->Point() = ZPointEx<double>{time, static_cast<double>(data[i] >> k)};
            inputs[k]->SetValid(((data[i] >> k) & 1) != 0);
        }
        ZPointEx<double> point{time, 0.0};
        calc.DoCalc(point);
        calc.HasRegularTimeInterval();
        calc.IsFirstValueOnInterval();
    }
    return 0;
}
