#pragma once
#include "ZDataEnums.h"

class QGraphicsWidget;

// The display options of a data selector, as its owners and render sets set and read them without
// knowing the graphics class. Every request signal of a selector carries it as this interface.
class IDataSelector
{
public:
    virtual void SetKeepOwnDisplaySettings(bool keep) = 0;
    virtual bool GetKeepOwnDisplaySettings() const = 0;
    virtual void SetRunNameVisible(bool visible) = 0;
    virtual bool GetRunNameVisible() const = 0;
    virtual void SetRunSymbolVisible(bool visible) = 0;
    virtual bool GetRunSymbolVisible() const = 0;
    virtual void SetMeasurementSymbolVisible(bool visible) = 0;
    virtual bool GetMeasurementSymbolVisible() const = 0;
    virtual void SetUnitsVisible(bool visible) = 0;
    virtual bool GetUnitsVisible() const = 0;
    virtual void SetQualifierVisible(bool visible) = 0;
    virtual bool GetQualifierVisible() const = 0;
    virtual void SetNamingConvention(ZData::NamingConventionID::Enum convention) = 0;
    virtual ZData::NamingConventionID::Enum GetNamingConvention() const = 0;
    virtual bool DataTracksRuns() const = 0;
    virtual QGraphicsWidget* GetGraphicsWidget() = 0;

protected:
    // Owners never delete a selector through this interface.
    ~IDataSelector() = default;
};
