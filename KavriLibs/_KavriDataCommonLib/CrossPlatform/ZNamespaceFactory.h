#pragma once
#include "INamespaceFactory.h"
#include <QMap>
#include <QString>

namespace Namespaces
{
// Base namespace factory. The application installs its own subclass in sInstance before any name is
// asked for and fills mNameFormats ("%1" stands for the number).
class ZNamespaceFactory : public INamespaceFactory
{
public:
    ZNamespaceFactory() = default;
    ~ZNamespaceFactory() override = default;

    // The factory in use; a base factory is created when none is installed. It is deleted at exit.
    static ZNamespaceFactory* Instance();
    // Deletes the installed factory (tests, shutdown).
    static void FreeInstance();
    static ZNamespaceFactory* sInstance;

    void Startup() override {}
    void Reset() override;
    void Shutdown() override {}

    QString GetDefaultName(const ZNumberedObjectID& id) const override;
    QString GetDefaultName(const QString& ns) const override;
    QString GetNullObjectName(const QString& ns) const override;
    QString GetCommonObjectName(const QString& ns) const override;

protected:
    QMap<QString, QString> mNameFormats;
};
} // namespace Namespaces
