/*
 * Lets one object serve two class branches at once: the implementation sits in TBase, while
 * callers may hold the object through TInterface. A call through the interface lands on an
 * override here, unless the family replaces it, and a qualified call carries it on into TBase.
 * Events go the other way, from a raise hook through Sender() to the event members of the
 * interface branch. The template adds no data of its own, so names, units and error limits stay in
 * the base. A few members answer by themselves or name ZDataSource directly, so the list is not
 * uniform forwarding.
 */
#pragma once
#include "IDataSource.h"
#include "ZDataSource.h"
#include <type_traits>

// Joins a data-source base class (ZDataSource or a class built on it) with a family interface: every
// interface operation that the base answers is forwarded to the base member of the same name, and the
// raise hooks raise the interface's event members with the interface as sender. A family derives from
// this and answers the operations that stay pure (kind, category, data type, unit gates, run tracking,
// resolution).
template <class TBase, class TInterface> class ZDataSourceFamily : public TBase, public TInterface
{
    // is_base_of also accepts the class itself, so ZDataSource can be used directly as TBase.
    // SetNumberFormatter names ZDataSource outright and depends on this relation.
    static_assert(std::is_base_of<ZDataSource, TBase>::value, "TBase must be a ZDataSource");
    // GetDataSourceInterface and Sender() convert this object to IDataSource, which needs the
    // interface branch to lead there.
    static_assert(std::is_base_of<ZData::IDataSource, TInterface>::value,
                  "TInterface must be an IDataSource");

public:
    using TBase::TBase;

    // The TBase:: prefix matters in this and the following forwarders: it binds the call to the
    // base's implementation. Without it the name would resolve to this override again, and the
    // call would recurse without end.
    void Save(QDomElement& element) override { TBase::Save(element); }
    void Open(QDomElement& element) override { TBase::Open(element); }
    ZDataToken GetDataToken() const override { return TBase::GetDataToken(); }
    ExperimentUID GetDataSourceID() const override { return TBase::GetDataSourceID(); }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() const override
    {
        return TBase::GetGenericMeasurementType();
    }
    bool IsUserDefined() const override { return TBase::IsUserDefined(); }
    bool IsVisible() const override { return TBase::IsVisible(); }
    void SetVisible(bool visible) override { TBase::SetVisible(visible); }
    bool IsInternal() const override { return TBase::IsInternal(); }
    void SetInternal(bool internal) override { TBase::SetInternal(internal); }
    // A fixed answer that never asks the base. A family whose data is not discrete has to override
    // it.
    bool IsDiscreteData() const override { return true; }
    // Writes the out parameter as well as returning false, so a caller that reads timerBased
    // without looking at the result still finds a defined value. A timer-based family has to
    // override this and set both.
    bool IsTimerBased(bool& timerBased) const override
    {
        timerBased = false;
        return false;
    }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override { return TBase::GetDataGroup(); }
    QString GetCustomGenericMeasurementTypeString() const override
    {
        return TBase::GetCustomGenericMeasurementTypeString();
    }
    void SetCustomGenericMeasurementTypeString(const QString& text) override
    {
        TBase::SetCustomGenericMeasurementTypeString(text);
    }
    QString GetQualifiedName(ZData::NamingConventionID::Enum convention,
                             ZData::NamingQualifierMask::Enum mask) const override
    {
        return TBase::GetQualifiedName(convention, mask);
    }
    QString GetGenericName() const override { return TBase::GetGenericName(); }
    QString GetMeasurementName() const override { return TBase::GetMeasurementName(); }
    QString GetLongName() const override { return TBase::GetLongName(); }
    QString GetQualifiedLongName() const override { return TBase::GetQualifiedLongName(); }
    void SetLongName(const QString& name) override { TBase::SetLongName(name); }
    QString GetShortName() const override { return TBase::GetShortName(); }
    QString GetQualifiedShortName() const override { return TBase::GetQualifiedShortName(); }
    void SetShortName(const QString& name) override { TBase::SetShortName(name); }
    QString GetSymbolName() const override { return TBase::GetSymbolName(); }
    QString GetQualifiedSymbolName() const override { return TBase::GetQualifiedSymbolName(); }
    void SetSymbolName(const QString& name) override { TBase::SetSymbolName(name); }
    void SetShowMeasurementSymbol(bool show) override { TBase::SetShowMeasurementSymbol(show); }
    bool GetShowMeasurementSymbol() const override { return TBase::GetShowMeasurementSymbol(); }
    QString GetDataSourceNameQualifier() const override { return TBase::GetDataSourceNameQualifier(); }
    bool GetShowDataSourceNameQualifier() const override { return TBase::GetShowDataSourceNameQualifier(); }
    void SetShowDataSourceNameQualifier(bool show) override { TBase::SetShowDataSourceNameQualifier(show); }
    ZData::NamingConventionID::Enum GetNamingConvention() const override
    {
        return TBase::GetNamingConvention();
    }
    void SetNamingConvention(ZData::NamingConventionID::Enum convention) override
    {
        TBase::SetNamingConvention(convention);
    }
    void SetShowUnits(bool show) override { TBase::SetShowUnits(show); }
    bool GetShowUnits() const override { return TBase::GetShowUnits(); }
    QString GetDefaultUnitString() const override { return TBase::GetDefaultUnitString(); }
    ZData::UnitType::Enum GetBaseUnit() const override { return TBase::GetBaseUnit(); }
    ZData::UnitType::Enum GetDefaultUnit() const override { return TBase::GetDefaultUnit(); }
    void SetDefaultUnit(ZData::UnitType::Enum unit) override { TBase::SetDefaultUnit(unit); }
    // The base's result is handed back unchanged, so a caller on the interface sees the same
    // success or failure as one that calls the base.
    bool SetCustomUnit(const QString& text, bool flag) override { return TBase::SetCustomUnit(text, flag); }
    // The caller's list goes straight to the base, which alone decides how existing entries are
    // treated.
    void GetListOfValidUnits(QList<ZData::UnitInfo>& units) const override
    {
        TBase::GetListOfValidUnits(units);
    }
    // Both bool parameters sit side by side and would convert silently if swapped, so the order
    // setDefaultToo, flag has to be kept when this is edited.
    bool SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type, ZData::UnitType::Enum unit,
                                   bool setDefaultToo, bool flag) override
    {
        return TBase::SetGenericTypeAndBaseUnit(type, unit, setDefaultToo, flag);
    }
    bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                     bool flag) override
    {
        return TBase::SetGenericTypeAndCustomUnit(type, text, flag);
    }
    // The interface slot raises; a data measurement's own override assigns quietly.
    void SetNumberFormatter(ZNumberFormatter& formatter) override
    {
        // Naming ZDataSource instead of TBase skips a SetNumberFormatter declared in a class
        // between the two. Changing this to TBase would bring that quiet version back for callers
        // on the interface.
        ZDataSource::SetNumberFormatter(formatter);
    }
    ZNumberFormatter GetNumberFormatter() const override { return TBase::GetNumberFormatter(); }
    void AddMeasurementReference() override { TBase::AddMeasurementReference(); }
    void RemoveMeasurementReference() override { TBase::RemoveMeasurementReference(); }
    int GetMeasurementReferenceCount() const override { return TBase::GetMeasurementReferenceCount(); }
    double GetDefaultAccuracy() const override { return TBase::GetDefaultAccuracy(); }
    void SetDefaultAccuracy(double accuracy) override { TBase::SetDefaultAccuracy(accuracy); }
    double GetMinimumTypicalValue() const override { return TBase::GetMinimumTypicalValue(); }
    void SetMinimumTypicalValue(double value) override { TBase::SetMinimumTypicalValue(value); }
    double GetMaximumTypicalValue() const override { return TBase::GetMaximumTypicalValue(); }
    void SetMaximumTypicalValue(double value) override { TBase::SetMaximumTypicalValue(value); }
    void ResetDefaults() override { TBase::ResetDefaults(); }
    ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType() const override
    {
        return TBase::GetErrorUncertaintyType();
    }
    void SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Enum type) override
    {
        TBase::SetErrorUncertaintyType(type);
    }
    void SetMinimumErrorUncertainty(double value, ZData::ErrorUncertaintyType::Enum type) override
    {
        TBase::SetMinimumErrorUncertainty(value, type);
    }
    void SetMaximumErrorUncertainty(double value, ZData::ErrorUncertaintyType::Enum type) override
    {
        TBase::SetMaximumErrorUncertainty(value, type);
    }
    double GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::Enum type) const override
    {
        return TBase::GetMinimumErrorUncertainty(type);
    }
    double GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::Enum type) const override
    {
        return TBase::GetMaximumErrorUncertainty(type);
    }
    ZDataToken GetMinimumErrorUncertaintyDataToken() const override
    {
        return TBase::GetMinimumErrorUncertaintyDataToken();
    }
    // The spelling of the name has to equal the interface's slot letter by letter. Because of
    // override, a different spelling here alone would not compile.
    void SetMininumErrorUncertaintyDataToken(ZDataToken token) override
    {
        TBase::SetMininumErrorUncertaintyDataToken(token);
    }
    ZDataToken GetMaximumErrorUncertaintyDataToken() const override
    {
        return TBase::GetMaximumErrorUncertaintyDataToken();
    }
    void SetMaximumErrorUncertaintyDataToken(ZDataToken token) override
    {
        TBase::SetMaximumErrorUncertaintyDataToken(token);
    }
    void DefaultErrorValuesChanged() override { TBase::DefaultErrorValuesChanged(); }
    ExperimentUID GetReplacedByDataSourceID() const override { return TBase::GetReplacedByDataSourceID(); }
    ExperimentUID GetReplacedDataSourceID() const override { return TBase::GetReplacedDataSourceID(); }
    bool GetUsePreferredColor() const override { return TBase::GetUsePreferredColor(); }
    void SetUsePreferredColor(bool use) override { TBase::SetUsePreferredColor(use); }
    ZColor GetPreferredColor() const override { return TBase::GetPreferredColor(); }
    void SetPreferredColor(ZColor color) override { TBase::SetPreferredColor(color); }

    // The conversion from this to the interface pointer may shift the address, since TInterface is
    // a second base next to TBase. Compare sources through pointers of the same type, and don't
    // reinterpret a TBase pointer as this one.
    ZData::IDataSource* GetDataSourceInterface() override { return this; }

    // Sender() is used twice here and in the hooks below: first to reach the event member in the
    // interface branch, then as the sender. Handlers therefore receive an IDataSource reference
    // and not the concrete family type.
    void RaiseDataSourceTypeChangingEvent(ZData::ZDataSourceTypeChangingArgs& args) override
    {
        Sender().DataSourceTypeChanging.Raise(Sender(), args);
    }
    // A family may still raise this from its own destructor body, because the base parts, and with
    // them the event members, are destroyed only after that body has ended. Handlers then see an
    // object that is already being taken down.
    void RaiseSourceDeletedEvent(ZData::ZDataSourceDeletedEventArgs& args) override
    {
        Sender().SourceDeleted.Raise(Sender(), args);
    }
    void RaiseSourceUndeletedEvent(ZData::ZDataSourceUndeletedEventArgs& args) override
    {
        Sender().SourceUndeleted.Raise(Sender(), args);
    }
    // Base and default unit changes share one argument type. A handler attached to both events
    // can't tell them apart by the type of args, so the event member chosen here carries that
    // distinction.
    void RaiseBaseUnitChangedEvent(ZData::ZUnitChangedEventArgs& args) override
    {
        Sender().BaseUnitChanged.Raise(Sender(), args);
    }
    void RaiseDefaultUnitChangedEvent(ZData::ZUnitChangedEventArgs& args) override
    {
        Sender().DefaultUnitChanged.Raise(Sender(), args);
    }
    // The hook's name lacks the word Changed that the event member has, so a search for one name
    // does not find the other.
    void RaiseDefaultNumberFormatterEvent(ZData::ZNumberFormatterChangedEventArgs& args) override
    {
        Sender().DefaultNumberFormatterChanged.Raise(Sender(), args);
    }
    void RaiseNameChangedEvent(ZData::ZNameChangedEventArgs& args) override
    {
        Sender().NameChanged.Raise(Sender(), args);
    }
    void RaiseVisibilityChangedEvent(ZData::ZVisibilityChangedEventArgs& args) override
    {
        Sender().VisibilityChanged.Raise(Sender(), args);
    }
    void RaiseNamingConventionChangedEvent(ZData::ZNamingConventionEventArgs& args) override
    {
        Sender().NamingConventionChanged.Raise(Sender(), args);
    }
    void RaiseShowUnitsChangedEvent(ZData::ZMeasurementShowUnitsArgs& args) override
    {
        Sender().ShowUnitsChanged.Raise(Sender(), args);
    }
    void RaiseShowMeasurementChangedEvent(ZData::ZShowMeasurementSymbolArgs& args) override
    {
        Sender().ShowMeasurementChanged.Raise(Sender(), args);
    }
    // This event has no argument object. A handler that needs the new qualifier has to read it
    // from the sender, so the base must have stored it before this hook is called.
    void RaiseQualifierNameChangedEvent() override { Sender().QualifierNameChanged.Raise(Sender()); }
    void RaiseDefaultErrorChangedEvent(ZData::ZErrorChangedEventArgs& args) override
    {
        Sender().DefaultErrorChanged.Raise(Sender(), args);
    }

protected:
    // Gives one fixed view of the object for both event access and sender identity. The conversion
    // is implicit and checked at compile time: an interface that inherits IDataSource twice
    // without virtual inheritance would be ambiguous and fail to compile here.
    ZData::IDataSource& Sender() { return *this; }
};
