/*
 * Loads the language names once and answers lookups by index, with an empty string outside the
 * list.
 */
#include "KJLanguagePickerData.h"

#include "ZLocaleSettings.h"

// mNames must stay declared before mChosenIndex, whose initializer fills it.
KJLanguagePickerData::KJLanguagePickerData(QObject* parent)
    : QObject(parent),
      mChosenIndex(ZLocaleSettings::sLocaleSettingsInstance.GetAvailablePrimaryLanguageNames(mNames, false))
{
}

QString KJLanguagePickerData::GetLanguageString(int index) const
{
    return index >= 0 && index < mNames.size() ? mNames[index] : QString();
}
