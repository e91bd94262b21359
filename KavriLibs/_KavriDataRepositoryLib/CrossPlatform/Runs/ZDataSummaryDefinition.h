#pragma once
#include "ZDataSummaryType.h"
#include <QList>

// The shape of a data summary: which kinds of groups, in which order, nested how. Owns its children.
class ZDataSummaryDefinition
{
public:
    ZDataSummaryDefinition() = default;
    explicit ZDataSummaryDefinition(ZDataSummaryType::Enum type) : mType(type) {}
    virtual ~ZDataSummaryDefinition();

    ZDataSummaryDefinition(const ZDataSummaryDefinition&) = delete;
    ZDataSummaryDefinition& operator=(const ZDataSummaryDefinition&) = delete;

    // Deletes every child (recursively); the node's own type and item stay.
    virtual void Clear();
    // Null, and nothing added, for a type outside 2 to 23.
    virtual ZDataSummaryDefinition* AddChildGroup(ZDataSummaryType::Enum type);
    // Null when index is out of range.
    virtual ZDataSummaryDefinition* GetChildAtIndex(int index) const;

    ZDataSummaryType::Enum GetType() const { return mType; }
    int GetNumberOfChildren() const { return mChildren.size(); }

protected:
    void AppendChild(ZDataSummaryDefinition* child) { mChildren.append(child); }

private:
    ZDataSummaryType::Enum mType = ZDataSummaryType::Root;
    QList<ZDataSummaryDefinition*> mChildren;
};
