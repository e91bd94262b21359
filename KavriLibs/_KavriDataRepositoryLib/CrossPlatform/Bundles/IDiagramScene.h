#pragma once
#include "IDiagramItem.h"
#include <QString>

// A surface on which debug views draw a tree of labelled items. The application supplies it.
class IDiagramScene
{
public:
    virtual ~IDiagramScene() = default;

    // A new item at the given depth under parent (null for a root); kind tells the scene how to draw it.
    // Null when the scene makes no item.
    virtual IDiagramItem* CreateItem(int level, int kind, const QString& label, IDiagramItem* parent) = 0;
};
