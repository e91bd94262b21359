/*
 * Answers questions about single inputs of a bundle and changes their settings: tokens, units,
 * formatters, statistics, offsets, names and typed access to the source. A method that takes an
 * index resolves it through ValidInput, and a null result turns into a neutral answer such as a
 * default token, kNoUnit, false or InputIndexInvalid. The answer then comes from the input itself,
 * from its data source or data set, or from an adapter found by type in the input. A unit change
 * has the widest effect, since it runs on through alignment and statistics and ends in an event.
 */
#include "ICalculationMeasurement.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "IIndependentMeasurement.h"
#include "ISensorMeasurement.h"
#include "ISingleValueDataSource.h"
#include "IUserEnteredDataMeasurement.h"
#include "QStringHelper.h"
#include "ZAdapterOffset.h"
#include "ZDataBundle.h"
#include "ZDataInput.h"
#include "ZDataStats.h"
#include "ZHWResourceInfo.h"
#include "ZQuickCalcAdapter.h"
#include "ZSensorMeasurement.h"
#include "ZSingleValueDataSource.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZSmoothAdapter.h"
#include "ZUnitConverterAdapter.h"
#include "ZUserEnteredDataMeasurement.h"

#include <cmath>
#include <limits>

using ZData::DataAdapterType;
using ZData::DataError;

namespace
{
// Gives arithmetic a value that marks itself as missing. NaN survives addition, so an invalid
// value plus an offset of 5 is still NaN and cannot pass for a real 5.
double NumberOrNaN(const ZDataValue& value)
{
    return value.IsValidNumber() ? value.GetValue() : std::numeric_limits<double>::quiet_NaN();
}

// True as soon as one bit is shared, so a qualifier made of several bits would match on a partial
// overlap. The casts to unsigned let the enum values be combined bitwise.
bool HasBit(ZData::NamingQualifierMask::Enum mask, ZData::NamingQualifierMask::Enum bit)
{
    return (unsigned(mask) & unsigned(bit)) != 0;
}

// The quick-calculation decoration of a name or unit text, when the input has such an adapter.
QString DecorateQuickCalc(const ZDataInput& input, const QString& text, ZData::NamingQualifierMask::Enum mask,
                          bool isUnit)
{
    // Empty text goes back untouched, so an input without a name or unit never shows a calculation
    // label around nothing.
    if (!HasBit(mask, ZData::NamingQualifierMask::DataSelector) || text.isEmpty())
        return text;
    // The const_cast is there only to make the lookup callable from const getters; the adapter
    // found is read for its type and not changed.
    auto* quick = dynamic_cast<ZQuickCalcAdapter*>(
        const_cast<ZDataInput&>(input).FindDataAdapter(DataAdapterType::QuickCalculation, true));
    return quick != nullptr ? ZQuickCalcAdapter::FormatQuickCalcName(
                                  ZData::QuickCalcType::Enum(quick->GetQuickCalcType()), text, isUnit)
                            : text;
}

// Accepts a null input and an input without a source, which lets callers hand over the result of
// ValidInput unchecked.
bool SourceTypeIs(const ZDataInput* input, ZData::DataSourceType::Enum type)
{
    return input != nullptr && input->GetDataSource() != nullptr &&
           input->GetDataSource()->GetDataSourceType() == type;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Tokens

ZDataToken ZDataBundle::GetDataTokenForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDataToken() : ZDataToken();
}

ZData::IIndependentMeasurement* ZDataBundle::ProxyOf(ZData::IDataSource* source) const
{
    for (ZData::IIndependentMeasurement* proxy : mIndependentMeasurements)
    {
        // The cast moves between two interfaces of one object so that the pointers can be
        // compared. The null test matters: a proxy that is no IDataSource casts to null and would
        // otherwise match a null source.
        if (source != nullptr && dynamic_cast<ZData::IDataSource*>(proxy) == source)
            return proxy;
    }
    return nullptr;
}

// Builds a token fit for saving. When the input reads one of the bundle's proxies, the proxy's
// source ID is replaced by the ID the store gives for that independent measurement type; the
// remainder of the input's token, such as its data set, stays.
ZDataToken ZDataBundle::GetPersistableDataTokenForInput(const ZDataInput& input) const
{
    ZDataToken token = input.GetDataToken();
    ZData::IIndependentMeasurement* proxy = ProxyOf(input.GetDataSource());
    // Without a store there is no ID to swap in, and the input's token is returned as it is.
    ZData::IDataStore* store = mStore;
    if (proxy != nullptr && store != nullptr)
        token.SetDataSourceID(
            store->GetIndependentMeasurementTypeDataToken(proxy->GetIndependentMeasurementType())
                .GetDataSourceID());
    return token;
}

ZDataToken ZDataBundle::GetPersistableDataTokenForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? GetPersistableDataTokenForInput(*in) : ZDataToken();
}

// Starts from the token of the source, or of the measurement type for a proxy, and not from the
// input's token as the persistable form does. An input without a source gives a default token.
ZDataToken ZDataBundle::GetGeneralDataTokenForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr || in->GetDataSource() == nullptr)
        return ZDataToken();
    ZData::IIndependentMeasurement* proxy = ProxyOf(in->GetDataSource());
    ZData::IDataStore* store = mStore;
    ZDataToken token =
        proxy != nullptr && store != nullptr
            ? store->GetIndependentMeasurementTypeDataToken(proxy->GetIndependentMeasurementType())
            : in->GetDataSource()->GetDataToken();
    // The unit is the one thing taken from the input, because its unit can differ from the one in
    // the source's token.
    token.SetUnitType(in->GetCurrentUnit());
    return token;
}

// ---------------------------------------------------------------------------------------------------------
// Units, symbol, smoothing

DataError::Enum ZDataBundle::SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit)
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return DataError::InputIndexInvalid;
    // The work is done by the overload below, which returns silently when there is no unit
    // converter. NoError therefore says that the index was valid, not that the unit changed.
    SetUnitForInput(*in, unit);
    return DataError::NoError;
}

// Changes the output unit of the input's converter and then updates what depends on it. The
// converter must change first, because the realignment and the restarted statistics are meant to
// work with the new unit.
void ZDataBundle::SetUnitForInput(ZDataInput& input, ZData::UnitType::Enum unit)
{
    auto* converter =
        dynamic_cast<ZUnitConverterAdapter*>(input.FindDataAdapter(DataAdapterType::UnitConverter, true));
    if (converter == nullptr)
        return;
    const ZData::UnitType::Enum previous = converter->GetConverter().GetOutUnit();
    // Setting the unit already in use stops here, which saves a realignment and keeps listeners
    // from hearing of a change that did not happen.
    if (previous == unit)
        return;
    converter->SetOutUnit(unit);
    input.SetErrorInputUnit(unit);
    // Only a connected input has values that need aligning again. The statistics below have their
    // own condition, the presence of a data set.
    if (input.IsConnectedToData())
        ResetAlignment(ZData::BundleDataChangeAction::UnitChanged, ZData::DataValueChangeAction::Undefined,
                       false);
    if (input.GetDataInfo() != nullptr)
        input.RestartStats();
    // The new unit is read back from the converter instead of taken from the parameter, so
    // listeners learn what the converter really holds. The old unit had to be saved before
    // SetOutUnit replaced it.
    ZData::ZInputUnitChangedEventArgs args(input.GetInputIndex(), unsigned(previous),
                                           unsigned(converter->GetConverter().GetOutUnit()));
    RaiseDefaultUnitChangedEvent(args);
}

ZData::UnitType::Enum ZDataBundle::GetCurrentUnitForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetCurrentUnit() : ZData::UnitType::Enum(kNoUnit);
}

// False covers both an invalid index and an input that yields no symbol. With an invalid index the
// caller's symbol is left alone.
bool ZDataBundle::GetDataSymbolForInput(unsigned int input, ZDataSymbol& symbol) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->GetDataSymbol(symbol);
}

// Zero stands for an invalid index as well as for an input without a smoothing adapter; otherwise
// the result is the adapter's span.
int ZDataBundle::GetSmoothingValueForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    auto* smoothing =
        in != nullptr ? dynamic_cast<ZSmoothAdapter*>(in->FindDataAdapter(DataAdapterType::Smoothing, true))
                      : nullptr;
    return smoothing != nullptr ? int(smoothing->GetSpan()) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Number formatters

void ZDataBundle::SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter)
{
    if (ZDataInput* in = ValidInput(input))
        in->SetNumberFormatter(formatter, false);
}

ZNumberFormatter ZDataBundle::GetCurrentNumberFormatterForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetNumberFormatter() : ZNumberFormatter();
}

// Asks the data source and not the input, so the answer does not depend on a formatter set through
// SetNumberFormatterForInput.
ZNumberFormatter ZDataBundle::GetDefaultNumberFormatterForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->GetDataSource() != nullptr ? in->GetDataSource()->GetNumberFormatter()
                                                           : ZNumberFormatter();
}

void ZDataBundle::SetDefaultNumberFormatterForInput(unsigned int input)
{
    if (ZDataInput* in = ValidInput(input))
        in->SetDefaultNumberFormatter();
}

bool ZDataBundle::IsInputUsingDefaultFormatter(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->UsesDefaultNumberFormatter();
}

// ---------------------------------------------------------------------------------------------------------
// Statistics

ZStatisticsInfo ZDataBundle::GetStatistics(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetStatistics() : ZStatisticsInfo();
}

// Appends or fills through the caller's list during the call, without an event. When the input has
// no statistics object the list stays as it was passed in, so the caller should start with an
// empty one.
void ZDataBundle::GetImmediateStats(unsigned int input, QList<ZPhysicalQuantity>& statistics)
{
    ZDataInput* in = ValidInput(input);
    if (in != nullptr && in->GetStats() != nullptr)
        in->GetStats()->CalculateStatsInline(statistics);
}

void ZDataBundle::RequestStatisticsEvent(unsigned int input)
{
    if (ZDataInput* in = ValidInput(input))
        in->RequestStatisticsEvent();
}

void ZDataBundle::RecalculateStats(unsigned int input)
{
    if (ZDataInput* in = ValidInput(input))
        in->RecalculateStats();
}

void ZDataBundle::DoNotCalculateStats(unsigned int input, bool off)
{
    if (ZDataInput* in = ValidInput(input))
        in->DoNotCalculateStats(off);
}

void ZDataBundle::DisableBundleStatistics()
{
    // A repeated call ends here. Setting the flag before the loop means it already holds while the
    // inputs drop their statistics.
    if (mStatisticsDisabled)
        return;
    mStatisticsDisabled = true;
    for (ZDataInput* in : mInputs)
        in->DeleteStats();
}

// ---------------------------------------------------------------------------------------------------------
// Offsets and date-time conversion

DataError::Enum ZDataBundle::OffsetInputTo(ZDataInput& input, double value, bool byDelta)
{
    // Shared by the absolute and the relative form. The value arrives in the unit the input shows,
    // is converted inwards and goes to the store, which applies it to the data set of this source.
    // A missing set, source, connection or store gives NoDataConnection.
    ZData::IDataInfo* set = input.GetDataInfo();
    if (!input.IsConnectedToData() || set == nullptr || input.GetDataSource() == nullptr)
        return DataError::NoDataConnection;
    ZDataValue display(value);
    double offset = NumberOrNaN(input.UnitConvertDataIn(display));
    // The set's current offset is added after the conversion because it is already in the set's
    // own unit. If the value converts to 2 and the current offset is 5, the delta form stores 7
    // and the absolute form stores 2.
    if (byDelta)
        offset += set->GetCurrentDependentValueOffset();
    ZData::IDataStore* store = mStore;
    if (store == nullptr)
        return DataError::NoDataConnection;
    return store->OffsetDependentData(input.GetDataSource()->GetDataSourceID(), set->GetDataSetID(), offset);
}

DataError::Enum ZDataBundle::OffsetInputData(unsigned int input, double value)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? OffsetInputTo(*in, value, false) : DataError::InputIndexInvalid;
}

DataError::Enum ZDataBundle::OffsetInputDataByDelta(unsigned int input, double delta)
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? OffsetInputTo(*in, delta, true) : DataError::InputIndexInvalid;
}

// OffsetInputTo does not repeat this test, so callers should ask here before offering an offset.
bool ZDataBundle::CanOffsetInputData(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr || in->GetDataInfo() == nullptr)
        return false;
    // Any one of these adapters rules out an offset. Only when none is found does the data set
    // itself have the last word.
    for (DataAdapterType::Enum type :
         {DataAdapterType::QuickCalculation, DataAdapterType::Smoothing, DataAdapterType::Offset})
    {
        if (in->FindDataAdapter(type, true) != nullptr)
            return false;
    }
    return in->GetDataInfo()->CanOffsetDependentValues();
}

// Reverse direction of OffsetInputTo: the offset kept by the set is converted outwards into the
// shown unit. Without a data set, 0.0 is put through the same conversion; a result that is no
// valid number comes back as NaN.
double ZDataBundle::GetCurrentOffsetValueForInput(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return 0.0;
    ZData::IDataInfo* set = in->GetDataInfo();
    ZDataValue offset(set != nullptr ? set->GetCurrentDependentValueOffset() : 0.0);
    return NumberOrNaN(in->UnitConvertDataOut(offset));
}

// The amount held by the input's DateTimeOffset adapter. A result of 0.0 can also mean that the
// index is invalid or that there is no such adapter.
double ZDataBundle::GetDateTimeToRelativeTimeConversion(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    auto* offset =
        in != nullptr
            ? dynamic_cast<ZAdapterOffset*>(in->FindDataAdapter(DataAdapterType::DateTimeOffset, true))
            : nullptr;
    return offset != nullptr ? offset->GetOffset() : 0.0;
}

// ---------------------------------------------------------------------------------------------------------
// Unit texts and qualified names

ZData::UnitType::Enum ZDataBundle::GetCurrentUnitForInput(unsigned int input, QString& text) const
{
    // On an invalid index the caller's text is not touched, and the same holds for a custom unit
    // without a source. Callers that need a defined text must initialise it.
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return ZData::UnitType::Enum(kNoUnit);
    const ZData::UnitType::Enum unit = in->GetCurrentUnit();
    // A custom unit has its text in the data source, while other units are looked up as localized
    // names in the resource catalogue.
    if (unit == ZData::UnitType::CustomUnit)
    {
        if (in->GetDataSource() != nullptr)
            text = in->GetDataSource()->GetDefaultUnitString();
    }
    else if (ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance())
    {
        text = catalogue->GetLocalizedUnitName(unit);
    }
    return unit;
}

QString ZDataBundle::GetQualifiedSourceNameForInput(unsigned int input,
                                                    ZData::NamingConventionID::Enum convention,
                                                    ZData::NamingQualifierMask::Enum mask) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr || in->GetDataSource() == nullptr)
        return QString();
    // The mask is used twice: the source applies it to build the name, then the DataSelector bit
    // decides whether the quick calculation is added around that result.
    return DecorateQuickCalc(*in, in->GetDataSource()->GetQualifiedName(convention, mask), mask, false);
}

// Same idea as the source name, but for a name chosen by the caller. The qualifier is joined on
// first and the quick calculation last, so the calculation label encloses the qualified name.
QString ZDataBundle::GetQualifiedCustomNameForInput(unsigned int input, const QString& name,
                                                    ZData::NamingQualifierMask::Enum mask) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return QString();
    QString result = name;
    if (HasBit(mask, ZData::NamingQualifierMask::NameQualifier) && in->GetDataSource() != nullptr)
    {
        const QString qualifier = in->GetDataSource()->GetDataSourceNameQualifier();
        if (!qualifier.isEmpty())
            result = QStringHelper::BuildDataName(result, qualifier, false);
    }
    return DecorateQuickCalc(*in, result, mask, false);
}

QString ZDataBundle::GetQualifiedUnitNameForInput(unsigned int input,
                                                  ZData::NamingQualifierMask::Enum mask) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return QString();
    // Starts empty because the unit lookup may leave it alone; the decoration then passes empty
    // text straight through.
    QString text;
    GetCurrentUnitForInput(input, text);
    return DecorateQuickCalc(*in, text, mask, true);
}

// ---------------------------------------------------------------------------------------------------------
// Kinds of source and typed access

bool ZDataBundle::IsInputARunTrackedMeasurement(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->GetDataSource() != nullptr && in->GetDataSource()->DataSetsTrackRuns();
}

bool ZDataBundle::InputIsSingleValueType(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->GetDataSource() != nullptr &&
           ZData::DataSourceType::IsConstant(in->GetDataSource()->GetDataSourceType());
}

// An input without a source counts as a measurement here, while InputIsSingleValueType requires a
// source. For such an input this returns true and the other false; for an invalid index both
// return false.
bool ZDataBundle::InputIsMeasurementType(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && (in->GetDataSource() == nullptr || ZData::DataSourceType::IsDataMeasurement(
                                                                   in->GetDataSource()->GetDataSourceType()));
}

bool ZDataBundle::IsInputConnectedToDateTime(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    // A null source is no special case, since dynamic_cast of a null pointer gives null.
    auto* independent =
        in != nullptr ? dynamic_cast<ZData::IIndependentMeasurement*>(in->GetDataSource()) : nullptr;
    return independent != nullptr &&
           independent->GetIndependentMeasurementType() == ZData::IndependentMeasurementType::DateTime;
}

// Takes the question as a pointer to a const member of IDataInfo, so collecting and replaying
// share one loop. It stops at the first set that answers yes, and a bundle without inputs gives
// false.
bool ZDataBundle::AnyInputReadsSetThat(bool (ZData::IDataInfo::*state)() const) const
{
    for (ZDataInput* in : mInputs)
    {
        // Inputs that carry information only do not count, even if their set is collecting or
        // replaying.
        ZData::IDataInfo* set = in->IsInfoOnly() ? nullptr : in->GetDataInfo();
        if (set != nullptr && (set->*state)())
            return true;
    }
    return false;
}

bool ZDataBundle::IsActivelyCollectingData() const
{
    return AnyInputReadsSetThat(&ZData::IDataInfo::IsCollectingData);
}

bool ZDataBundle::IsActivelyReplayingData() const
{
    return AnyInputReadsSetThat(&ZData::IDataInfo::IsReplaying);
}

// The source type and the interface must both fit. The type is tested first, so an object that
// merely implements the interface under another type gives null. The next two accessors follow the
// same pattern.
ZData::ISensorMeasurement* ZDataBundle::GetSensorMeasurementAccess(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return SourceTypeIs(in, ZData::DataSourceType::SensorMeasurement)
               ? dynamic_cast<ZData::ISensorMeasurement*>(in->GetDataSource())
               : nullptr;
}

ZData::ICalculationMeasurement* ZDataBundle::GetCalculationMeasurementAccess(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return SourceTypeIs(in, ZData::DataSourceType::Calculation)
               ? dynamic_cast<ZData::ICalculationMeasurement*>(in->GetDataSource())
               : nullptr;
}

ZData::IUserEnteredDataMeasurement* ZDataBundle::GetUserEnteredDataMeasurementAccess(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return SourceTypeIs(in, ZData::DataSourceType::UserEnteredMeasurement)
               ? dynamic_cast<ZData::IUserEnteredDataMeasurement*>(in->GetDataSource())
               : nullptr;
}

ZData::ISingleValueDataSource* ZDataBundle::GetSingleValueAccess(unsigned int input) const
{
    // InputIsSingleValueType has already established that the input and its source exist, which is
    // why GetInput is dereferenced without a further test.
    return InputIsSingleValueType(input)
               ? dynamic_cast<ZData::ISingleValueDataSource*>(GetInput(input)->GetDataSource())
               : nullptr;
}

ZData::IDataMeasurement* ZDataBundle::GetDataMeasurementAccess(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    ZData::IDataStore* store = mStore;
    if (in == nullptr || store == nullptr)
        return nullptr;
    // The measurement is looked up in the store by ID and not cast from the source. An input
    // without a source asks with a default ExperimentUID.
    return store->GetDataMeasurement(in->GetDataSource() != nullptr ? in->GetDataSource()->GetDataSourceID()
                                                                    : ExperimentUID());
}

ZData::IDataSource* ZDataBundle::GetDataSourceAccess(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDataSource() : nullptr;
}

ZData::IDataInfo* ZDataBundle::GetInputDataInfo(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDataInfo() : nullptr;
}

void ZDataBundle::SetDataAccessDuringReplay(bool access)
{
    // An unchanged setting must not reach the inputs, as each would be handed its access mode
    // again.
    if (access == mDataAccessDuringReplay)
        return;
    mDataAccessDuringReplay = access;
    // Asked for after the flag is stored, so the mode is worked out with the new setting. It is
    // fetched once and applies to all inputs alike.
    const ZDataSetAdapterAccessMode::Enum mode = GetCurrentDataAccessMode();
    for (ZDataInput* in : mInputs)
        in->SetDataAccessMode(mode);
}
