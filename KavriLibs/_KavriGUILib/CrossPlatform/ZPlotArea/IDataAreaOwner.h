#pragma once

class QFocusEvent;
class QGraphicsSceneMouseEvent;
class UndoDataAreaTranslate;
class UndoDataAreaZoom;

// What a data area asks of and reports to its plot area.
class IDataAreaOwner
{
public:
    virtual ~IDataAreaOwner() = default;

    virtual void DataAreaTranslationCompleted(UndoDataAreaTranslate* record) = 0;
    virtual void DataAreaTranslationCancelled(UndoDataAreaTranslate* record) = 0;
    virtual void DataAreaZoomCompleted(UndoDataAreaZoom* record) = 0;
    virtual bool IsDataAreaFocused() = 0;
    virtual bool GetShowDataAreaFocus() = 0;
    virtual void DataAreaMousePress(QGraphicsSceneMouseEvent* event) = 0;
    virtual void DataAreaFocusIn(QFocusEvent* event) = 0;
    virtual void DataAreaFocusOut(QFocusEvent* event) = 0;
    // True when an axis moved.
    virtual bool TranslateDataAreaPixelSpace(double pixels, bool flag, bool horizontal) = 0;
};
