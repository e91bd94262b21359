#pragma once
#include <QString>

class QGraphicsWidget;
class ZSingleValueDataRenderer;

// The trace renderer as its markers see it: where they hang, how their labels read, and that one of them
// goes away.
class ISingleValueRendererOwner
{
public:
    virtual ~ISingleValueRendererOwner() = default;

    virtual QGraphicsWidget* GetMarkerParent() const = 0;
    virtual QString GetMarkerAnnotationFormat() const = 0;
    virtual QString GetMarkerAnnotationFormatWithUnit() const = 0;
    virtual void SingleValueRendererBeingDestroyed(ZSingleValueDataRenderer* marker) = 0;
};
