#pragma once
#include <QString>

class ZDataSummary;

// The item of a category node of a data summary: the group's display name and, for the hidden-sources
// group only, the node under which the group hangs.
struct ZDataSummaryCategory
{
    QString name;
    ZDataSummary* parent = nullptr;
};
