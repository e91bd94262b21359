#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// An output was renamed.
class OutputNameChangedEventArgs : public ZEventArgs
{
public:
    explicit OutputNameChangedEventArgs(IOutput* output) : mOutput(output) {}

    IOutput* GetOutput() const { return mOutput; }

private:
    IOutput* mOutput;
};
} // namespace Vorlan
