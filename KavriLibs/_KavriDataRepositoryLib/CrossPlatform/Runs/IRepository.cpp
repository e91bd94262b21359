/*
 * Holds the process-wide repository pointer and hands it out unchanged.
 */
#include "IRepository.h"

namespace
{
ZData::IRepository* sRepository = nullptr;
}

ZData::IRepository* ZData::Repository()
{
    return sRepository;
}

void ZData::SetRepository(IRepository* repository)
{
    // The previous repository is not deleted here.
    sRepository = repository;
}
