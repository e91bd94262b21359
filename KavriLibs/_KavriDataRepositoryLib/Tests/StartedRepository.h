#pragma once
#include "ZDataRepository.h"

namespace KavriTest
{
// The repository that ZData::StartRepository made and registered; null before the start and after the stop.
inline ZDataRepository* StartedRepository()
{
    return dynamic_cast<ZDataRepository*>(ZData::Repository());
}
} // namespace KavriTest
