/*
 * Interface for naming things, either from a complete numbered ID or from a namespace alone.
 */
#pragma once
#include "IMajorSubsystem.h"
#include "ZNumberedObjectID.h"
#include <QString>

namespace Namespaces
{
// Turns numbered objects and namespaces into display names.
class INamespaceFactory : public IMajorSubsystem
{
public:
    ~INamespaceFactory() override = default;
    virtual QString GetDefaultName(const ZNumberedObjectID& id) const = 0;
    // No number is passed to this overload, so its result cannot tell objects of a namespace
    // apart.
    virtual QString GetDefaultName(const QString& ns) const = 0;
    virtual QString GetNullObjectName(const QString& ns) const = 0;
    virtual QString GetCommonObjectName(const QString& ns) const = 0;
};
} // namespace Namespaces
