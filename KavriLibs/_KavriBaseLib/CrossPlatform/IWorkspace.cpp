/*
 * Defines the one shared workspace pointer, null until something assigns it.
 */
#include "IWorkspace.h"

IWorkspace* IWorkspace::sInstance = nullptr;
