/*
 * Pairs an experiment-control error code with its message text, so that event handlers receive
 * both in one object.
 */
#pragma once
#include "ExperimentControlError.h"
#include "ZEventArgs.h"
#include <QString>

namespace ExperimentControls
{
class ZExperimentControlErrorEventArgs : public ZEventArgs
{
public:
    ZExperimentControlErrorEventArgs(Error::Enum code, const QString& message) : Code(code), Message(message)
    {
    }

    Error::Enum Code;
    QString Message;
};
} // namespace ExperimentControls
