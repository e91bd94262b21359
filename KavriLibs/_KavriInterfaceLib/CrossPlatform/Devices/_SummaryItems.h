#pragma once

#include "DatasheetManager.h"
#include "DatasheetSummaryItem.h"
#include "NameValuePairVector.h"

// Lists a sensor under its datasheet name; a sensor without a datasheet entry is left out.
inline void AddSummaryItem(NameValuePairVector& list, int sensorID)
{
    const DatasheetSummaryItem* item = DatasheetManager::instance()->FindSummaryItem(sensorID);
    if (item != nullptr)
        list.AddItem(item->name, sensorID);
}
