#pragma once

// One labelled box of a debug diagram; the scene that made it owns it.
class IDiagramItem
{
public:
    virtual ~IDiagramItem() = default;

    // A 32-bit ARGB colour.
    virtual void SetColor(unsigned int color) = 0;
};
