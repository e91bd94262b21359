#pragma once
#include <QString>

namespace Namespaces
{
// Names of the numbering namespaces the system uses.
struct Namespace
{
    static const QString None;
    static const QString Run;
    static const QString Trial;
    static const QString RunParameter;
    static const QString TrialParameter;
    static const QString CalibrationRun;
};
} // namespace Namespaces
