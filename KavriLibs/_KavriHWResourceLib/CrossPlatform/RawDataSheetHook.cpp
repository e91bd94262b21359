/*
 * Holds the one process-wide reader factory; Create returns null until Install stores it.
 */
#include "RawDataSheetHook.h"

#include <atomic>

namespace
{
std::atomic<RawDataSheetHook::Factory> sFactory{nullptr};
}

void RawDataSheetHook::Install(Factory factory)
{
    sFactory = factory;
}

bool RawDataSheetHook::IsInstalled()
{
    return sFactory.load() != nullptr;
}

std::unique_ptr<IRawDataSheet> RawDataSheetHook::Create()
{
    // One load, so Install cannot null the pointer between test and call.
    const Factory factory = sFactory.load();
    return factory != nullptr ? factory() : nullptr;
}
