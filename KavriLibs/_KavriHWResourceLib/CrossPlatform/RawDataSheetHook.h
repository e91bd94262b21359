#pragma once
#include "IRawDataSheet.h"

#include <memory>

// The way from the catalogue to the binary data-sheet reader of the device layer, which sits above
// it: the device layer installs its factory by an explicit call at start-up.
class RawDataSheetHook
{
public:
    using Factory = std::unique_ptr<IRawDataSheet> (*)();

    // A null factory uninstalls.
    static void Install(Factory factory);
    static bool IsInstalled();
    // A new reader, or null while none is installed.
    static std::unique_ptr<IRawDataSheet> Create();
};
