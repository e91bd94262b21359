#pragma once

#include <QList>
#include <QVector>

class QFocusEvent;
class QGraphicsSceneMouseEvent;
class UndoDataAreaTranslate;
class UndoDataAreaZoom;
class ZLinearAxis;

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

    // The axes the data area draws its grid against and snaps to.
    virtual ZLinearAxis* GetHorizontalAxis() const = 0;
    virtual ZLinearAxis* GetMasterDependentAxis() const = 0;
    virtual const QList<ZLinearAxis*>& GetLeftAxes() const = 0;
    virtual void GetAllAxes(QVector<ZLinearAxis*>& axes, ZLinearAxis* unused) const = 0;
    // The mode as the axes see it, and the application's own, which keeps its numbering.
    virtual int GetAxisRearrangementMode() const = 0;
    virtual int GetApplicationAxisRearrangementMode() const = 0;
};
