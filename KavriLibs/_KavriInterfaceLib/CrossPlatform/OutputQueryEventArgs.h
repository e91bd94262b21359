#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Asks whether an output may be removed; the answer starts true.
class OutputQueryEventArgs : public ZEventArgs
{
public:
    explicit OutputQueryEventArgs(IOutput* output) : mOutput(output), mAnswer(true) {}

    IOutput* GetOutput() const { return mOutput; }
    bool GetAnswer() const { return mAnswer; }
    void SetAnswer(bool value) { mAnswer = value; }

private:
    IOutput* mOutput;
    bool mAnswer;
};
} // namespace Vorlan
