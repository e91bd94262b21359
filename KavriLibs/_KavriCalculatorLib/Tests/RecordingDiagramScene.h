/*
 * Stands in for a real diagram scene in tests, recording labels and colours instead of drawing.
 */
#pragma once
#include "IDiagramItem.h"
#include "IDiagramScene.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace CalcTest
{
class RecordingDiagramItem : public IDiagramItem
{
public:
    void SetColor(unsigned int c) override { color = c; }
    unsigned int color = 0;
};

// Keeps each item's label, indented by its level.
class RecordingDiagramScene : public IDiagramScene
{
public:
    // Ignores the second parameter and the parent item; the level survives as leading spaces, so
    // level 2 with "x" gives "  x".
    IDiagramItem* CreateItem(int level, int, const QString& label, IDiagramItem*) override
    {
        labels.append(QString(level, QLatin1Char(' ')) + label);
        // Held by pointer, so items returned earlier stay valid when the vector grows.
        items.push_back(std::make_unique<RecordingDiagramItem>());
        return items.back().get();
    }
    QStringList labels;
    std::vector<std::unique_ptr<RecordingDiagramItem>> items;
};
} // namespace CalcTest
