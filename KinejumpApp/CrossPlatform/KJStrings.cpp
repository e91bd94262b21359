/*
 * Fetches a numbered text afresh from the resource manager on each call.
 */
#include "KJStrings.h"

#include "ZResourceManager.h"

#include <QString>

QString KJStrings::Text(unsigned int number)
{
    return ZResourceManager::sInstance.LoadStringResource(number);
}
