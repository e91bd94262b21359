/*
 * Copies the separators and numeral settings between languages; identity, date, time and layout
 * settings stay as they were.
 */
#include "ZAvailableLanguageResource.h"

bool ZAvailableLanguageResource::CopyLocaleFormatStrings(const ZAvailableLanguageResource& other)
{
    mDecimalPoint = other.mDecimalPoint;
    mNumericSeperator = other.mNumericSeperator;
    mArgumentSeparator = other.mArgumentSeparator;
    mUsesEuropeanNumerals = other.mUsesEuropeanNumerals;
    mNonEuropeanNumerals = other.mNonEuropeanNumerals;
    return true;
}
