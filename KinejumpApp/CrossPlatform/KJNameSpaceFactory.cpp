/*
 * Supplies the texts for the run namespace and leaves the other namespaces to the base class.
 */
#include "KJNameSpaceFactory.h"

#include "KJStrings.h"
#include "Namespace.h"
#include "ZResourceManager.h"

void KJNameSpaceFactory::CreateInstance()
{
    if (sInstance == nullptr)
        sInstance = new KJNameSpaceFactory();
}

void KJNameSpaceFactory::Startup()
{
    // The format is stored when this runs, so the string table must be loaded by then. The "no
    // run" text below is instead fetched on each call and follows a later change of language.
    mNameFormats[Namespaces::Namespace::Run] =
        ZResourceManager::sInstance.LoadStringResource(KJStrings::RunNameFormat);
}

QString KJNameSpaceFactory::GetDefaultName(const QString& namespaceName) const
{
    if (namespaceName == Namespaces::Namespace::Run)
        return ZResourceManager::sInstance.LoadStringResource(KJStrings::NoRun);
    return ZNamespaceFactory::GetDefaultName(namespaceName);
}

QString KJNameSpaceFactory::GetNullObjectName(const QString& namespaceName) const
{
    if (namespaceName == Namespaces::Namespace::Run)
        return ZResourceManager::sInstance.LoadStringResource(KJStrings::NoRun);
    return ZNamespaceFactory::GetNullObjectName(namespaceName);
}
