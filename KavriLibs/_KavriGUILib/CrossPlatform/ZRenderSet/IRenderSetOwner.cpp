/*
 * Declines both data set questions by default and empties the list, so no old entries stand beside
 * the false result.
 */
#include "IRenderSetOwner.h"

#include "ZAvailableDataSetListItem.h"

bool IRenderSetOwner::RenderSetShouldAddNewDataSet(ZRenderSet&, const ZDataToken&)
{
    return false;
}

bool IRenderSetOwner::GetAvailableDataSetSelection(ZRenderSet&, QVector<ZAvailableDataSetListItem>& items)
{
    items.clear();
    return false;
}
