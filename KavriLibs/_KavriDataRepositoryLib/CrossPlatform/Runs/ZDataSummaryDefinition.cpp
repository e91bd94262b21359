/*
 * Manages the ownership side of the definition tree: nodes are created under a parent, which
 * deletes them with all their descendants.
 */
#include "ZDataSummaryDefinition.h"

ZDataSummaryDefinition::~ZDataSummaryDefinition()
{
    Clear();
}

void ZDataSummaryDefinition::Clear()
{
    // Taken out first so that a child's destructor never sees a half-emptied list.
    const QList<ZDataSummaryDefinition*> children = mChildren;
    mChildren.clear();
    qDeleteAll(children);
}

ZDataSummaryDefinition* ZDataSummaryDefinition::AddChildGroup(ZDataSummaryType::Enum type)
{
    if (!ZDataSummaryType::IsValidChildType(type))
        return nullptr;
    auto* child = new ZDataSummaryDefinition(type);
    mChildren.append(child);
    return child;
}

ZDataSummaryDefinition* ZDataSummaryDefinition::GetChildAtIndex(int index) const
{
    // QList::at requires a valid index, so a negative or too large one is answered before the
    // call.
    if (index < 0 || index >= mChildren.size())
        return nullptr;
    return mChildren.at(index);
}
