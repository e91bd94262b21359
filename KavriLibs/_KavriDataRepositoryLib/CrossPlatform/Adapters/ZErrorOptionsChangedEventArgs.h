/*
 * Carries the error settings of one data input, named by its index, to the handlers of a change
 * event.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
// A data input's error settings changed.
class ZErrorOptionsChangedEventArgs : public ZEventArgs
{
public:
    // Stores the six arguments as given, without checking them, so a NaN or negative value reaches
    // the handlers unchanged.
    ZErrorOptionsChangedEventArgs(unsigned int inputIndex, bool errorBarsShown, bool uncertaintyChanged,
                                  ErrorUncertaintyValue::Enum kind, double value,
                                  ErrorUncertaintyType::Enum type)
        : InputIndex(inputIndex), ErrorBarsShown(errorBarsShown), UncertaintyChanged(uncertaintyChanged),
          Kind(kind), Value(value), Type(type)
    {
    }
    unsigned int InputIndex;
    bool ErrorBarsShown;
    bool UncertaintyChanged;
    ErrorUncertaintyValue::Enum Kind;
    double Value;
    ErrorUncertaintyType::Enum Type;
};
} // namespace ZData
