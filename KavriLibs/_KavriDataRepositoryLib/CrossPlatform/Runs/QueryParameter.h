#pragma once
#include "ExperimentUID.h"
#include <QVariant>

namespace ZData
{
// One term of a run-parameter query: the parameter must have exactly this value.
struct QueryParameter
{
    QueryParameter() = default;
    QueryParameter(const ExperimentUID& id, const QVariant& wanted) : parameterID(id), value(wanted) {}

    ExperimentUID parameterID;
    QVariant value;
};
} // namespace ZData
