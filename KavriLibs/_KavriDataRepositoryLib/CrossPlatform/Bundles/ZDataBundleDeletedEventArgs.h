/*
 * Carries the deleted bundle's address to the event's handlers as a plain pointer, without owning
 * it.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataBundle;

class ZDataBundleDeletedEventArgs : public ZEventArgs
{
public:
    explicit ZDataBundleDeletedEventArgs(IDataBundle* bundle) : mBundle(bundle) {}
    IDataBundle* GetBundle() const { return mBundle; }

private:
    IDataBundle* mBundle;
};
} // namespace ZData
