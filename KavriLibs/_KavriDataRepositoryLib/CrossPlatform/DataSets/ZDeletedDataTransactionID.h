#pragma once
#include "ExperimentUID.h"

namespace ZData
{
// The identifier of one undoable data-set edit; the null identifier means none.
typedef ExperimentUID ZDeletedDataTransactionID;
} // namespace ZData
