/*
 * Defines the shared object for events without data and the base class's virtual destructor.
 */
#include "ZEventArgs.h"

const ZEventArgs ZEventArgs::Empty;

ZEventArgs::~ZEventArgs() = default;
