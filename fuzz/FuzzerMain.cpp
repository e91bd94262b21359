#include "FuzzTarget.h"

// Every target runs with the application object, as it does when its inputs are replayed.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KavriFuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzOne(data, size);
}
