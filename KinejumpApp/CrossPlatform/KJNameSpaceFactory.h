#pragma once
#include "ZNamespaceFactory.h"

// The application's namespace factory: runs are named by the string table's run-name format, and the
// empty run by its "No Run" text.
class KJNameSpaceFactory : public Namespaces::ZNamespaceFactory
{
public:
    // Installs a KJNameSpaceFactory as the singleton unless a factory exists already.
    static void CreateInstance();

    void Startup() override;

    using ZNamespaceFactory::GetDefaultName;
    QString GetDefaultName(const QString& namespaceName) const override;
    QString GetNullObjectName(const QString& namespaceName) const override;
};
