/*
 * Holds the one count behind all tree revisions, starting at 1.
 */
#include "ZCalcTreeRevision.h"

std::atomic<uint64_t> ZCalcTreeRevision::sRevision{1};
