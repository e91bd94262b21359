/*
 * Defines the common face of a data column, so that code handling names, units or errors need not
 * know which kind of column it holds. State is reached through getters and setters, and the public
 * events let other parts follow changes instead of polling. Unit changes run along two paths: the
 * default unit can be set alone, while the base unit is set together with the generic type. Error
 * limits can be given as numbers for an uncertainty type or as data tokens. All methods except the
 * destructor are pure virtual, so a concrete column must supply each one.
 */
#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include "ZColor.h"
#include "ZDataEnums.h"
#include "ZDataParameter.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceType.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZDataToken.h"
#include "ZErrorChangedEventArgs.h"
#include "ZEvent.h"
#include "ZMeasurementShowUnitsArgs.h"
#include "ZNameChangedEventArgs.h"
#include "ZNamingConventionEventArgs.h"
#include "ZNumberFormatter.h"
#include "ZNumberFormatterChangedEventArgs.h"
#include "ZShowMeasurementSymbolArgs.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitInfo.h"
#include "ZUnitType.h"
#include "ZVisibilityChangedEventArgs.h"
#include <QList>
#include <QString>

namespace ZData
{
// Every column of data: its identity and kind, names, units, number format, error settings and colour.
// The sender of every event is this interface.
class IDataSource : public ISavable
{
public:
    ZEvent<IDataSource&, ZDataSourceTypeChangingArgs&> DataSourceTypeChanging;
    ZEvent<IDataSource&, ZNameChangedEventArgs&> NameChanged;
    // Carries no arguments, so a handler has to ask the sender for the new qualifier, for example
    // with GetDataSourceNameQualifier.
    ZEvent<IDataSource&> QualifierNameChanged;
    ZEvent<IDataSource&, ZVisibilityChangedEventArgs&> VisibilityChanged;
    ZEvent<IDataSource&, ZDataSourceDeletedEventArgs&> SourceDeleted;
    ZEvent<IDataSource&, ZDataSourceUndeletedEventArgs&> SourceUndeleted;
    // This event and the next share one argument type, so a handler attached to both cannot tell
    // them apart by its parameter types.
    ZEvent<IDataSource&, ZUnitChangedEventArgs&> BaseUnitChanged;
    ZEvent<IDataSource&, ZUnitChangedEventArgs&> DefaultUnitChanged;
    ZEvent<IDataSource&, ZNumberFormatterChangedEventArgs&> DefaultNumberFormatterChanged;
    ZEvent<IDataSource&, ZNamingConventionEventArgs&> NamingConventionChanged;
    ZEvent<IDataSource&, ZMeasurementShowUnitsArgs&> ShowUnitsChanged;
    ZEvent<IDataSource&, ZShowMeasurementSymbolArgs&> ShowMeasurementChanged;
    ZEvent<IDataSource&, ZErrorChangedEventArgs&> DefaultErrorChanged;

    // Virtual through ISavable, so deleting a column by a base pointer runs the destructor of the
    // concrete class.
    ~IDataSource() override = default;

    // Save and Open come from ISavable.
    virtual ZDataToken GetDataToken() const = 0;
    virtual DataSourceType::Enum GetDataSourceType() const = 0;
    // 0 single value, 1 data measurement, 2 video data source, 3 index.
    virtual int GetDataSourceCategory() const = 0;
    virtual DataType::Enum GetDataType() const = 0;
    virtual ExperimentUID GetDataSourceID() const = 0;
    virtual GenericMeasurementType::Enum GetGenericMeasurementType() const = 0;
    virtual bool IsUserDefined() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsInternal() const = 0;
    virtual void SetInternal(bool internal) = 0;
    virtual bool IsDiscreteData() const = 0;
    // Gives two separate answers, the return value and timerBased, so a caller must not take one
    // for the other.
    virtual bool IsTimerBased(bool& timerBased) const = 0;
    virtual DataParameter::DataGroup::Enum GetDataGroup() const = 0;
    virtual QString GetCustomGenericMeasurementTypeString() const = 0;
    virtual void SetCustomGenericMeasurementTypeString(const QString& text) = 0;
    // The convention and mask belong to this one call, so a caller can ask for a name in another
    // convention without calling SetNamingConvention first.
    virtual QString GetQualifiedName(NamingConventionID::Enum convention,
                                     NamingQualifierMask::Enum mask) const = 0;
    // There is no setter here for this name, the measurement name or the qualified forms; only the
    // long, short and symbol names can be assigned.
    virtual QString GetGenericName() const = 0;
    virtual QString GetMeasurementName() const = 0;
    virtual QString GetLongName() const = 0;
    virtual QString GetQualifiedLongName() const = 0;
    virtual void SetLongName(const QString& name) = 0;
    virtual QString GetShortName() const = 0;
    virtual QString GetQualifiedShortName() const = 0;
    virtual void SetShortName(const QString& name) = 0;
    virtual QString GetSymbolName() const = 0;
    virtual QString GetQualifiedSymbolName() const = 0;
    virtual void SetSymbolName(const QString& name) = 0;
    virtual void SetShowMeasurementSymbol(bool show) = 0;
    virtual bool GetShowMeasurementSymbol() const = 0;
    virtual QString GetDataSourceNameQualifier() const = 0;
    virtual bool GetShowDataSourceNameQualifier() const = 0;
    virtual void SetShowDataSourceNameQualifier(bool show) = 0;
    virtual NamingConventionID::Enum GetNamingConvention() const = 0;
    virtual void SetNamingConvention(NamingConventionID::Enum convention) = 0;
    virtual void SetShowUnits(bool show) = 0;
    virtual bool GetShowUnits() const = 0;
    virtual QString GetDefaultUnitString() const = 0;
    // Has no setter of its own: through this interface a base unit is given together with a
    // generic type, by SetGenericTypeAndBaseUnit.
    virtual UnitType::Enum GetBaseUnit() const = 0;
    virtual UnitType::Enum GetDefaultUnit() const = 0;
    virtual void SetDefaultUnit(UnitType::Enum unit) = 0;
    virtual bool CanSetCustomUnit() const = 0;
    // The bool result can report a refusal, so test it even after asking CanSetCustomUnit.
    virtual bool SetCustomUnit(const QString& text, bool flag) = 0;
    virtual void GetListOfValidUnits(QList<UnitInfo>& units) const = 0;
    virtual bool CanSetGenericTypeAndBaseUnit() const = 0;
    virtual bool CanSetGenericTypeAndCustomUnit() const = 0;
    virtual bool SetGenericTypeAndBaseUnit(GenericMeasurementType::Enum type, UnitType::Enum unit,
                                           bool setDefaultToo, bool flag) = 0;
    virtual bool SetGenericTypeAndCustomUnit(GenericMeasurementType::Enum type, const QString& text,
                                             bool flag) = 0;
    // Takes a non-const reference, so a temporary does not bind: keep the result of
    // GetNumberFormatter in a variable, adjust it, then pass that variable.
    virtual void SetNumberFormatter(ZNumberFormatter& formatter) = 0;
    virtual ZNumberFormatter GetNumberFormatter() const = 0;
    // Nothing here pairs the calls automatically, so a holder that adds a reference must also
    // remove it on every early return, or the count stays too high.
    virtual void AddMeasurementReference() = 0;
    virtual void RemoveMeasurementReference() = 0;
    virtual int GetMeasurementReferenceCount() const = 0;
    virtual bool HasDataSets() const = 0;
    virtual bool IsLiveDataSource() const = 0;
    // The matching event, DataSetsTrackRunsChanged, is declared on IDataMeasurement, so code
    // holding only this interface can ask but not subscribe.
    virtual bool DataSetsTrackRuns() const = 0;
    virtual bool IsCalculationDerived() const = 0;
    virtual double GetResolution() const = 0;
    virtual double GetDefaultAccuracy() const = 0;
    virtual void SetDefaultAccuracy(double accuracy) = 0;
    virtual double GetMinimumTypicalValue() const = 0;
    // The two limits are set by separate calls, so the order can matter. Going from 0 to 10 up to
    // 20 to 30, setting the minimum first would leave 20 to 10 in between where values are stored
    // as given; setting the maximum first passes through 0 to 30.
    virtual void SetMinimumTypicalValue(double value) = 0;
    virtual double GetMaximumTypicalValue() const = 0;
    virtual void SetMaximumTypicalValue(double value) = 0;
    virtual void ResetDefaults() = 0;
    virtual ErrorUncertaintyType::Enum GetErrorUncertaintyType() const = 0;
    virtual void SetErrorUncertaintyType(ErrorUncertaintyType::Enum type) = 0;
    // The limit is addressed by the type passed in, not by the type currently selected, so read it
    // back with the same type.
    virtual void SetMinimumErrorUncertainty(double value, ErrorUncertaintyType::Enum type) = 0;
    virtual void SetMaximumErrorUncertainty(double value, ErrorUncertaintyType::Enum type) = 0;
    virtual double GetMinimumErrorUncertainty(ErrorUncertaintyType::Enum type) const = 0;
    virtual double GetMaximumErrorUncertainty(ErrorUncertaintyType::Enum type) const = 0;
    // Takes no uncertainty type, unlike the numeric limits, so a source answers with one minimum
    // token whatever type is selected.
    virtual ZDataToken GetMinimumErrorUncertaintyDataToken() const = 0;
    // Spelled so: callers across the system use this name.
    virtual void SetMininumErrorUncertaintyDataToken(ZDataToken token) = 0;
    virtual ZDataToken GetMaximumErrorUncertaintyDataToken() const = 0;
    virtual void SetMaximumErrorUncertaintyDataToken(ZDataToken token) = 0;
    // A method to call, despite its event-like name; subscribers attach to DefaultErrorChanged
    // instead.
    virtual void DefaultErrorValuesChanged() = 0;
    // Both ends of a replacement are given as identifiers, not pointers, so the caller still has
    // to look the source up, for instance through IRepository::GetDataSource.
    virtual ExperimentUID GetReplacedByDataSourceID() const = 0;
    virtual ExperimentUID GetReplacedDataSourceID() const = 0;
    // GetPreferredColor returns a plain colour with no separate sign for none, so ask this flag
    // whether that colour is to be used.
    virtual bool GetUsePreferredColor() const = 0;
    virtual void SetUsePreferredColor(bool use) = 0;
    virtual ZColor GetPreferredColor() const = 0;
    virtual void SetPreferredColor(ZColor color) = 0;
};
} // namespace ZData
