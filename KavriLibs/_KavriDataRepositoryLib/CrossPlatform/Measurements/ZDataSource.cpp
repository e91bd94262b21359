/*
 * Keeps the names, units, error bounds, display choices and relationships of one data source,
 * announces their changes, and writes and reads them as an XML element. A typical setter returns
 * on an unchanged value, stores the new one and then raises its event, so a listener that asks
 * back finds the new state. The unit methods share one piece of state, the custom unit text, which
 * outranks the unit number when the unit is named. Relationship records move between an active and
 * a deleted list as the related sources are deleted and recovered. Opening runs many values
 * through the setters and can therefore raise events.
 */
#include "ZDataSource.h"
#include "DomUtils.h"
#include "IDataStore.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZUnitManager.h"
#include "_DocumentNumberText.h"
#include <QDomElement>

namespace
{
const ZData::UnitType::Enum CustomUnit = ZData::UnitType::CustomUnit;

// Absent attributes leave the current value in place.
bool ReadDoubleInto(const QDomElement& e, const QString& name, double& value)
{
    if (!e.hasAttribute(name))
        return false;
    value = e.attribute(name).toDouble();
    return true;
}

bool ReadIntInto(const QDomElement& e, const QString& name, int& value)
{
    if (!e.hasAttribute(name))
        return false;
    // As with doubles, unreadable text counts as read and stores 0; "1.5" is such a text, since
    // toInt accepts whole numbers only.
    value = e.attribute(name).toInt();
    return true;
}
} // namespace

// The store is kept as a plain pointer and may be null; the methods below that use it test for
// that first.
ZDataSource::ZDataSource(ZData::IDataStore* store)
    : mStore(store), mMinimumErrorToken(ZDataToken::EMPTY_TOKEN), mMaximumErrorToken(ZDataToken::EMPTY_TOKEN)
{
    // The qualified name shows that no derived override is meant, which a constructor could not
    // reach anyway. ResetDefaults writes the fields directly, so no event is raised from a
    // half-built object.
    ZDataSource::ResetDefaults();
}

ZDataSource::~ZDataSource()
{
    mCustomUnitText.reset();
    mRelationships.clear();
    mDeletedRelationships.clear();
}

ZDataToken ZDataSource::GetDataToken() const
{
    // Built on each call from the identifier, type and default unit of the moment. NullSetID takes
    // the place of a data set, so the token stands for the source and not for one of its sets.
    return ZDataToken(GetDataSourceID(), ZData::NullSetID, GetDataSourceType(), GetDefaultUnit());
}

void ZDataSource::SetVisible(bool visible)
{
    if (visible == mVisible)
        return;
    // The arguments take the old value from the member, so they must be built before the
    // assignment below.
    ZData::ZVisibilityChangedEventArgs args(mVisible, visible);
    mVisible = visible;
    RaiseVisibilityChangedEvent(args);
}

// Visibility is set to the opposite without a visibility event. An earlier choice is lost: a
// source that was hidden by SetVisible(false) becomes visible again through SetInternal(false).
void ZDataSource::SetInternal(bool internal)
{
    mInternal = internal;
    mVisible = !internal;
}

// The text is kept whatever the type is, but listeners hear of it only while the generic type is
// Custom, since GetGenericName uses it only then.
void ZDataSource::SetCustomGenericMeasurementTypeString(const QString& text)
{
    mCustomGenericTypeText = text;
    if (mGenericType == ZData::GenericMeasurementType::Custom)
    {
        // Old and new unit are the same on purpose of the call: the unit event serves here as the
        // signal to refresh, although no unit has changed.
        ZData::ZUnitChangedEventArgs args(mDefaultUnit, mDefaultUnit, false);
        RaiseDefaultUnitChangedEvent(args);
    }
}

QString ZDataSource::GetDataSourceName(ZData::NamingConventionID::Enum convention) const
{
    switch (convention)
    {
    case ZData::NamingConventionID::ShortName:
        return GetShortName();
    case ZData::NamingConventionID::LongName:
        return GetLongName();
    case ZData::NamingConventionID::SymbolName:
        return GetSymbolName();
    case ZData::NamingConventionID::MeasurementName:
        return GetMeasurementName();
    // Catches every other convention, including a number without a case here that Open cast from a
    // document.
    default:
        return GetGenericName();
    }
}

QString ZDataSource::GetQualifiedName(ZData::NamingConventionID::Enum convention,
                                      ZData::NamingQualifierMask::Enum mask) const
{
    // With a null qualifier the NameQualifier bit of the mask has no effect; only the
    // MeasurementSymbol bit still counts.
    return QualifiedNameWith(convention, mask, nullptr);
}

// Builds the name in a fixed order: plain name, then the caller's qualifier, then the symbol. The
// symbol is therefore combined with the already qualified name. Each of the two additions depends
// on its own bit in the mask, and with neither bit set the plain name comes back.
QString ZDataSource::QualifiedNameWith(ZData::NamingConventionID::Enum convention,
                                       ZData::NamingQualifierMask::Enum mask,
                                       const std::function<QString(const QString&)>& qualify) const
{
    QString name = GetDataSourceName(convention);
    // The test of qualify itself matters, because calling an empty std::function throws.
    if (qualify && (mask & ZData::NamingQualifierMask::NameQualifier) != 0)
        name = qualify(name);
    // The last argument tells the helper that the name asked for is itself the symbol.
    if ((mask & ZData::NamingQualifierMask::MeasurementSymbol) != 0)
        return QStringHelper::BuildDataNameWithSymbol(name, GetSymbolName(),
                                                      convention == ZData::NamingConventionID::SymbolName);
    return name;
}

QString ZDataSource::GetGenericName() const
{
    if (mGenericType == ZData::GenericMeasurementType::Custom)
        return mCustomGenericTypeText;
    return ZHWResourceInfo::Instance()->GetLocalizedGenericMeasurementName(mGenericType);
}

void ZDataSource::SetLongName(const QString& name)
{
    if (name == mLongName)
        return;
    ZData::ZNameChangedEventArgs args(mLongName, name, ZData::NamingConventionID::LongName);
    mLongName = name;
    // The store is told after the new name is in place and before the listeners are. The old name
    // comes from the arguments, because mLongName no longer holds it.
    if (mStore != nullptr)
        mStore->DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(this, args.GetOldName(),
                                                                                    name);
    RaiseNameChangedEvent(args);
}

void ZDataSource::SetShortName(const QString& name)
{
    if (name == mShortName)
        return;
    ZData::ZNameChangedEventArgs args(mShortName, name, ZData::NamingConventionID::ShortName);
    mShortName = name;
    RaiseNameChangedEvent(args);
}

void ZDataSource::SetSymbolName(const QString& name)
{
    if (name == mSymbolName)
        return;
    ZData::ZNameChangedEventArgs args(mSymbolName, name, ZData::NamingConventionID::SymbolName);
    mSymbolName = name;
    // Here the listeners hear first and the store re-examines the symbols afterwards, the reverse
    // of the order in SetLongName.
    RaiseNameChangedEvent(args);
    if (mStore != nullptr)
        mStore->DetermineWhichMeasurementsNeedToShowSymbolChannelID();
}

void ZDataSource::SetShowMeasurementSymbol(bool show)
{
    if (show == mShowMeasurementSymbol)
        return;
    mShowMeasurementSymbol = show;
    ZData::ZShowMeasurementSymbolArgs args(show);
    RaiseShowMeasurementChangedEvent(args);
}

void ZDataSource::SetNamingConvention(ZData::NamingConventionID::Enum convention)
{
    if (convention == mNamingConvention)
        return;
    // This argument class takes the new value first and the old one second, unlike the name, unit
    // and visibility arguments.
    ZData::ZNamingConventionEventArgs args(convention, mNamingConvention);
    mNamingConvention = convention;
    RaiseNamingConventionChangedEvent(args);
}

void ZDataSource::SetShowUnits(bool show)
{
    if (show == mShowUnits)
        return;
    mShowUnits = show;
    ZData::ZMeasurementShowUnitsArgs args(show);
    RaiseShowUnitsChangedEvent(args);
}

void ZDataSource::SetDefaultAccuracy(double accuracy)
{
    const double old = mDefaultAccuracy;
    mDefaultAccuracy = accuracy;
    // Written as a negated equality so that NaN counts as a change: NaN equals nothing, itself
    // included, and storing it raises the event each time.
    if (!(old == accuracy))
        DefaultErrorValuesChanged();
}

// Puts the typical range at 0 to 10 and selects DefaultAccuracy, under which
// GetMinimumErrorUncertainty answers the accuracy of 1e-6 set here. The fields are written
// directly and no event is raised, so listeners do not learn of a reset.
void ZDataSource::ResetDefaults()
{
    mMinimumTypicalValue = 0.0;
    mMaximumTypicalValue = 10.0;
    mDefaultAccuracy = 1e-6;
    mNumberFormatter.SetDefaultPrecision();
    mType1MinimumErrorUncertainty = 0.0;
    mType1MaximumErrorUncertainty = 0.0;
    mType2MinimumErrorUncertainty = 0.0;
    mType2MaximumErrorUncertainty = 0.0;
    mMinimumErrorToken = ZDataToken::EMPTY_TOKEN;
    mMaximumErrorToken = ZDataToken::EMPTY_TOKEN;
    mErrorUncertaintyType = ZData::ErrorUncertaintyType::DefaultAccuracy;
}

void ZDataSource::SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Enum type)
{
    const ZData::ErrorUncertaintyType::Enum old = mErrorUncertaintyType;
    mErrorUncertaintyType = type;
    if (old != type)
        DefaultErrorValuesChanged();
}

// Type1 and Type2 each have a bound of their own, so switching between them loses nothing. A type
// without a case gets the bound that was set last. For example, after 0.1 is set for Type1 and
// then 0.2 for Type2, Type1 still answers 0.1, while Type2 and FromDataColumns answer 0.2.
double ZDataSource::GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::Enum type) const
{
    switch (type)
    {
    case ZData::ErrorUncertaintyType::DefaultAccuracy:
        return mDefaultAccuracy;
    case ZData::ErrorUncertaintyType::Type1:
        return mType1MinimumErrorUncertainty;
    case ZData::ErrorUncertaintyType::Type2:
        return mType2MinimumErrorUncertainty;
    default:
        return mCurrentMinimumErrorUncertainty;
    }
}

double ZDataSource::GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::Enum type) const
{
    switch (type)
    {
    case ZData::ErrorUncertaintyType::Type1:
        return mType1MaximumErrorUncertainty;
    case ZData::ErrorUncertaintyType::Type2:
        return mType2MaximumErrorUncertainty;
    // As for the minimum, types without a case share the bound that was set last for whichever
    // type.
    default:
        return mCurrentMaximumErrorUncertainty;
    }
}

void ZDataSource::SetMinimumErrorUncertainty(double value, ZData::ErrorUncertaintyType::Enum type)
{
    double old = 0.0;
    if (type == ZData::ErrorUncertaintyType::Type1)
    {
        old = mType1MinimumErrorUncertainty;
        mType1MinimumErrorUncertainty = value;
    }
    else if (type == ZData::ErrorUncertaintyType::Type2)
    {
        old = mType2MinimumErrorUncertainty;
        mType2MinimumErrorUncertainty = value;
    }
    // Written for whatever type is given. A call for DefaultAccuracy changes this field alone and
    // leaves mDefaultAccuracy and the bounds of Type1 and Type2 as they are.
    mCurrentMinimumErrorUncertainty = value;
    if (!(old == value))
        DefaultErrorValuesChanged();
}

void ZDataSource::SetMaximumErrorUncertainty(double value, ZData::ErrorUncertaintyType::Enum type)
{
    double old = 0.0;
    if (type == ZData::ErrorUncertaintyType::Type1)
    {
        old = mType1MaximumErrorUncertainty;
        mType1MaximumErrorUncertainty = value;
    }
    else if (type == ZData::ErrorUncertaintyType::Type2)
    {
        old = mType2MaximumErrorUncertainty;
        mType2MaximumErrorUncertainty = value;
    }
    // The shared upper bound follows each call, so it can differ from the field of the type that
    // is currently selected.
    mCurrentMaximumErrorUncertainty = value;
    if (!(old == value))
        DefaultErrorValuesChanged();
}

void ZDataSource::SetMininumErrorUncertaintyDataToken(ZDataToken token)
{
    // The comparison has to come before the assignment; afterwards the two tokens would no longer
    // show a change.
    const bool changed = token != mMinimumErrorToken;
    mMinimumErrorToken = token;
    if (changed)
        DefaultErrorValuesChanged();
}

void ZDataSource::SetMaximumErrorUncertaintyDataToken(ZDataToken token)
{
    const bool changed = token != mMaximumErrorToken;
    mMaximumErrorToken = token;
    if (changed)
        DefaultErrorValuesChanged();
}

// Common end of the accuracy, uncertainty and token setters. Experimental constants stop here, so
// those setters change their values without an event.
void ZDataSource::DefaultErrorValuesChanged()
{
    if (GetDataSourceType() == ZData::DataSourceType::ExperimentalConstant)
        return;
    ZData::ZErrorChangedEventArgs args;
    RaiseDefaultErrorChangedEvent(args);
}

// Copies the whole error description, typical range included, and raises at most one event on the
// target. A null target, or copying onto itself, does nothing.
void ZDataSource::CopyErrorProperties(ZDataSource* target)
{
    if (target == nullptr || target == this)
        return;
    // Doubles compare bitwise-equal or both NaN, so a copy of NaN is not a change.
    auto same = [](double a, double b) { return a == b || (a != a && b != b); };
    // Has to be worked out before the copying starts, since afterwards every pair would match. A
    // new field among the copies below needs its line here too, or a change in it alone would go
    // unannounced.
    const bool unchanged = same(target->mDefaultAccuracy, mDefaultAccuracy) &&
                           same(target->mCurrentMinimumErrorUncertainty, mCurrentMinimumErrorUncertainty) &&
                           same(target->mCurrentMaximumErrorUncertainty, mCurrentMaximumErrorUncertainty) &&
                           same(target->mType1MinimumErrorUncertainty, mType1MinimumErrorUncertainty) &&
                           same(target->mType1MaximumErrorUncertainty, mType1MaximumErrorUncertainty) &&
                           same(target->mType2MinimumErrorUncertainty, mType2MinimumErrorUncertainty) &&
                           same(target->mType2MaximumErrorUncertainty, mType2MaximumErrorUncertainty) &&
                           target->mErrorUncertaintyType == mErrorUncertaintyType &&
                           same(target->mMinimumTypicalValue, mMinimumTypicalValue) &&
                           same(target->mMaximumTypicalValue, mMaximumTypicalValue) &&
                           target->mMinimumErrorToken == mMinimumErrorToken &&
                           target->mMaximumErrorToken == mMaximumErrorToken;
    // Direct assignments instead of the setters: a listener is called once, with all twelve values
    // in place, and not several times with a mixture of old and new.
    target->mDefaultAccuracy = mDefaultAccuracy;
    target->mCurrentMinimumErrorUncertainty = mCurrentMinimumErrorUncertainty;
    target->mCurrentMaximumErrorUncertainty = mCurrentMaximumErrorUncertainty;
    target->mType1MinimumErrorUncertainty = mType1MinimumErrorUncertainty;
    target->mType1MaximumErrorUncertainty = mType1MaximumErrorUncertainty;
    target->mType2MinimumErrorUncertainty = mType2MinimumErrorUncertainty;
    target->mType2MaximumErrorUncertainty = mType2MaximumErrorUncertainty;
    target->mErrorUncertaintyType = mErrorUncertaintyType;
    target->mMinimumTypicalValue = mMinimumTypicalValue;
    target->mMaximumTypicalValue = mMaximumTypicalValue;
    target->mMinimumErrorToken = mMinimumErrorToken;
    target->mMaximumErrorToken = mMaximumErrorToken;
    if (unchanged)
        return;
    ZData::ZErrorChangedEventArgs args;
    // Raised on the target itself and not through DefaultErrorValuesChanged, so the exception for
    // experimental constants does not apply here.
    target->RaiseDefaultErrorChangedEvent(args);
}

QString ZDataSource::GetDefaultUnitString() const
{
    // The text wins whenever it exists, without a look at mDefaultUnit. Code that leaves the
    // custom unit must therefore discard the text, or the old name would still be shown.
    if (mCustomUnitText)
        return *mCustomUnitText;
    return ZHWResourceInfo::Instance()->GetLocalizedUnitName(mDefaultUnit);
}

void ZDataSource::GetListOfValidUnits(QList<ZData::UnitInfo>& units) const
{
    units.clear();
    // A custom unit offers only itself as a choice. Without a text even CustomUnit goes on to the
    // unit manager.
    if (mDefaultUnit == CustomUnit && mCustomUnitText)
    {
        units.append(ZData::UnitInfo(CustomUnit, *mCustomUnitText));
        return;
    }
    ZUnitManager::GetUnitInfoListForMeasurement(mDefaultUnit, units);
}

void ZDataSource::SetDefaultUnit(ZData::UnitType::Enum unit)
{
    if (unit == mDefaultUnit)
        return;
    ZData::ZUnitChangedEventArgs args(mDefaultUnit, unit, false);
    // Leaving the custom unit drops its text; otherwise GetDefaultUnitString would go on answering
    // it under the new unit.
    if (mDefaultUnit == CustomUnit)
        DiscardCustomUnit();
    // A base unit that is still custom cannot stay without its text, so it takes the new unit as
    // well. Its event comes first, at a moment when mDefaultUnit has not yet received the new
    // unit.
    if (mBaseUnit == CustomUnit)
    {
        ZData::ZUnitChangedEventArgs baseArgs(mBaseUnit, unit, false);
        mBaseUnit = unit;
        RaiseBaseUnitChangedEvent(baseArgs);
    }
    mDefaultUnit = unit;
    RaiseDefaultUnitChangedEvent(args);
}

// The result says whether a custom unit is permitted, not whether something changed: setting the
// text already held returns true as well.
bool ZDataSource::SetCustomUnit(const QString& text, bool flag)
{
    if (!CanSetCustomUnit())
        return false;
    _SetCustomUnit(text, true, flag);
    return true;
}

void ZDataSource::_SetCustomUnit(const QString& text, bool raise, bool flag)
{
    // An equal text ends the call before anything is stored or raised, even when raise is true.
    if (mCustomUnitText && *mCustomUnitText == text)
        return;
    const ZData::UnitType::Enum oldBase = mBaseUnit;
    // Only the first text moves base and default unit to CustomUnit. While a text is held, a
    // further call replaces the words and leaves both unit numbers alone.
    if (!mCustomUnitText)
    {
        mCustomUnitText.reset(new QString);
        mBaseUnit = CustomUnit;
        mDefaultUnit = CustomUnit;
    }
    *mCustomUnitText = text;
    // With raise off the change is complete but silent, and the caller has to see to any
    // announcement.
    if (!raise)
        return;
    ZData::ZUnitChangedEventArgs baseArgs(oldBase, mDefaultUnit, flag);
    RaiseBaseUnitChangedEvent(baseArgs);
    ZData::ZUnitChangedEventArgs defaultArgs(oldBase, mDefaultUnit, flag);
    RaiseDefaultUnitChangedEvent(defaultArgs);
}

bool ZDataSource::SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type,
                                            ZData::UnitType::Enum unit, bool setDefaultToo, bool flag)
{
    // Both permissions are needed, although no custom unit is set here. A refusal leaves type and
    // units untouched.
    if (!CanSetGenericTypeAndBaseUnit() || !CanSetGenericTypeAndCustomUnit())
        return false;
    _SetGenericTypeAndBaseUnit(type, unit, setDefaultToo, true, flag);
    return true;
}

void ZDataSource::_SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type,
                                             ZData::UnitType::Enum unit, bool setDefaultToo, bool raise,
                                             bool flag)
{
    // The custom text goes first, since a text left behind would outrank the unit being set. This
    // happens even if the unit turns out to be the same.
    DiscardCustomUnit();
    // Records the type and base unit from before the change, so it must stand above the assignment
    // to mGenericType.
    ZData::ZDataSourceGenericTypeUnitChangedArgs repositoryArgs(GetDataSourceInterface(), mGenericType,
                                                                mBaseUnit);
    mGenericType = type;
    if (unit != mBaseUnit)
    {
        const ZData::UnitType::Enum oldBase = mBaseUnit;
        const ZData::UnitType::Enum oldDefault = mDefaultUnit;
        mBaseUnit = unit;
        bool defaultChanged = false;
        // The default unit follows only on request. Without setDefaultToo the base changes and
        // values go on being shown in the unit chosen before.
        if (mDefaultUnit != unit && setDefaultToo)
        {
            mDefaultUnit = unit;
            defaultChanged = true;
        }
        if (raise)
        {
            // Both members already hold their new values when the first event goes out, so a
            // listener to the base unit sees a matching default unit.
            ZData::ZUnitChangedEventArgs baseArgs(oldBase, unit, flag);
            RaiseBaseUnitChangedEvent(baseArgs);
            if (defaultChanged)
            {
                ZData::ZUnitChangedEventArgs defaultArgs(oldDefault, unit, flag);
                RaiseDefaultUnitChangedEvent(defaultArgs);
            }
        }
    }
    // The repository's event is independent of raise and of whether the unit changed: it goes out
    // whenever there is a store and someone listens. It comes after the source's own unit events.
    ZData::IRepository* repository = mStore;
    if (repository != nullptr && repository->DataSourceGenericTypeUnitChanged.HasDelegates())
        repository->DataSourceGenericTypeUnitChanged.Raise(*repository, repositoryArgs);
}

bool ZDataSource::SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                              bool flag)
{
    if (!CanSetGenericTypeAndBaseUnit() || !CanSetCustomUnit())
        return false;
    _SetGenericTypeAndCustomUnit(type, text, true, flag);
    return true;
}

void ZDataSource::_SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                               bool raise, bool flag)
{
    // The type is stored first so that listeners to the unit events raised by the next call
    // already find the new type.
    mGenericType = type;
    _SetCustomUnit(text, raise, flag);
}

void ZDataSource::SetNumberFormatter(ZNumberFormatter& formatter)
{
    if (!(formatter != mNumberFormatter))
        return;
    // Old and new formatter are handed over while the member still holds the old one. The caller's
    // formatter is then assigned to the member.
    ZData::ZNumberFormatterChangedEventArgs args(mNumberFormatter, formatter);
    mNumberFormatter = formatter;
    RaiseDefaultNumberFormatterEvent(args);
}

void ZDataSource::RemoveMeasurementReference()
{
    --mReferenceCount;
    // A surplus removal is not kept as a debt: from 0 the count goes to -1 and is put back to 0.
    if (mReferenceCount < 0)
        mReferenceCount = 0;
}

void ZDataSource::AddDataSourceRelationship(ZDataRelationshipType::Enum type,
                                            ZRelatedDataSourceType::Enum relatedType, const ExperimentUID& id)
{
    ZDataSourceRelationship record;
    record.relationshipType = type;
    record.relatedType = relatedType;
    record.relatedID = id;
    // A record equal to one in the list ends the call here, before the subscription below, so
    // repeating a call does not add the handler again.
    if (mRelationships.contains(record))
        return;
    mRelationships.append(record);
    // The record stays in the list even if there is no store or the store does not find the
    // source; only the subscription to its deletion is left out then.
    ZData::IDataSource* related = mStore != nullptr ? mStore->GetDataSource(id) : nullptr;
    if (related != nullptr)
        related->SourceDeleted.AddDelegate(MakeDelegate(this, &ZDataSource::OnRelatedDataSourceDeleted));
}

// The flag chooses between the active records and those set aside for a deleted but recoverable
// source; the two lists are not mixed.
QList<ExperimentUID> ZDataSource::GetRelatedDataSourceIDs(ZDataRelationshipType::Enum type,
                                                          bool deleted) const
{
    QList<ExperimentUID> ids;
    for (const ZDataSourceRelationship& r : deleted ? mDeletedRelationships : mRelationships)
        if (r.relationshipType == type)
            ids.append(r.relatedID);
    return ids;
}

QList<ExperimentUID> ZDataSource::GetRelatedDataSourceIDs(ZDataRelationshipType::Enum type,
                                                          ZRelatedDataSourceType::Enum relatedType) const
{
    QList<ExperimentUID> ids;
    for (const ZDataSourceRelationship& r : mRelationships)
        if (r.relationshipType == type && r.relatedType == relatedType)
            ids.append(r.relatedID);
    return ids;
}

// Takes the record of the deleted source out of the active list. A recoverable deletion sets it
// aside until the source comes back, a final one drops it. One call handles one record.
void ZDataSource::OnRelatedDataSourceDeleted(ZData::IDataSource& sender,
                                             ZData::ZDataSourceDeletedEventArgs& args)
{
    const ExperimentUID id = sender.GetDataSourceID();
    for (int i = 0; i < mRelationships.size(); ++i)
    {
        if (mRelationships[i].relatedID != id)
            continue;
        // takeAt shifts the later entries down, which does no harm to the loop because the method
        // returns after this record.
        ZDataSourceRelationship record = mRelationships.takeAt(i);
        if (args.IsRecoverable())
        {
            mDeletedRelationships.append(record);
            // The source still exists as the sender, so its recovery can be watched from here.
            sender.SourceUndeleted.AddDelegate(
                MakeDelegate(this, &ZDataSource::OnRelatedDataSourceUndeleted));
        }
        return;
    }
    // Reached when no active record names the source. In a typical course a recoverable deletion
    // has already set the record aside, and the final deletion that follows finds it in the second
    // list and removes it there.
    if (args.IsRecoverable())
        return;
    for (int i = 0; i < mDeletedRelationships.size(); ++i)
    {
        if (mDeletedRelationships[i].relatedID == id)
        {
            mDeletedRelationships.removeAt(i);
            return;
        }
    }
}

void ZDataSource::OnRelatedDataSourceUndeleted(ZData::IDataSource& sender,
                                               ZData::ZDataSourceUndeletedEventArgs&)
{
    const ExperimentUID id = sender.GetDataSourceID();
    for (int i = 0; i < mDeletedRelationships.size(); ++i)
    {
        if (mDeletedRelationships[i].relatedID != id)
            continue;
        // The record returns at the end of the active list, so its place among the others, and
        // with it the order in which Save writes them, can change.
        mRelationships.append(mDeletedRelationships.takeAt(i));
        // Removed because the next recoverable deletion subscribes again; otherwise the handler
        // would be added a second time.
        sender.SourceUndeleted.RemoveDelegate(MakeDelegate(this, &ZDataSource::OnRelatedDataSourceUndeleted));
        return;
    }
}

// Decides whether OpenNames may take the names from the document. The locale setting outranks the
// type: when it asks for saved names, the answer is true for each type of source.
bool ZDataSource::ReadSourceNamesFromFile()
{
    if (ZLocaleSettings::sLocaleSettingsInstance.ReadSavedSensorMeasurementNamesFromFile())
        return true;
    switch (GetDataSourceType())
    {
    case ZData::DataSourceType::SensorMeasurement:
    {
        bool timerBased = false;
        ZData::IDataSource* source = GetDataSourceInterface();
        // IsTimerBased gives two answers, its result and the flag it fills in, and both must be
        // true. A sensor without an interface pointer keeps the names it has.
        return source != nullptr && source->IsTimerBased(timerBased) && timerBased;
    }
    case ZData::DataSourceType::TimeMeasurement:
    case ZData::DataSourceType::ExperimentalConstant:
        return false;
    default:
        return true;
    }
}

// Enumerations are written as plain numbers and read back by a cast, so the values of their
// enumerators are part of the document format and cannot be renumbered freely.
void ZDataSource::Save(QDomElement& e)
{
    DomUtils::SetAttribute(e, "MeasurementName", GetMeasurementName());
    DomUtils::SetAttribute(e, "LongName", GetLongName());
    DomUtils::SetAttribute(e, "ShortName", GetShortName());
    DomUtils::SetAttribute(e, "SymbolName", GetSymbolName());
    DomUtils::WriteBool(e, "ShowMeasurementSymbol", GetShowMeasurementSymbol());
    DomUtils::SetAttribute(e, "BaseUnit", static_cast<int>(GetBaseUnit()));
    DomUtils::SetAttribute(e, "DefaultUnit", static_cast<int>(GetDefaultUnit()));
    DomUtils::SetAttribute(e, "NamingConvention", static_cast<int>(GetNamingConvention()));
    DomUtils::SetAttribute(e, "EUID", GetDataSourceID().ToString());
    DomUtils::SetAttribute(e, "GenericType", static_cast<int>(mGenericType));
    if (mGenericType == ZData::GenericMeasurementType::Custom)
        DomUtils::SetAttribute(e, "CustomGenMeasTypeString", mCustomGenericTypeText);
    DomUtils::WriteBool(e, "Visible", mVisible);
    // The mere presence of this attribute carries meaning: Open discards a custom unit when it is
    // absent.
    if (mCustomUnitText)
        DomUtils::SetAttribute(e, "CustomUnitString", *mCustomUnitText);
    DomUtils::WriteBool(e, "ShowUnits", mShowUnits);
    DomUtils::SetAttribute(e, "DefaultMinimumDisplayValue", DoubleText(GetMinimumTypicalValue()));
    DomUtils::SetAttribute(e, "DefaultMaximumDisplayValue", DoubleText(GetMaximumTypicalValue()));
    DomUtils::SetAttribute(e, "DefaultAccuracy", DoubleText(GetDefaultAccuracy()));
    DomUtils::WriteBool(e, "UsePreferredColor", mUsePreferredColor);
    // Written as an unsigned decimal number, the form that toUInt reads back in Open.
    DomUtils::SetAttribute(e, "PreferredColor", QString::number(mPreferredColor.GetARGB()));
    const ZData::ErrorUncertaintyType::Enum type = GetErrorUncertaintyType();
    DomUtils::SetAttribute(e, "AccuracyType", static_cast<int>(type));
    // MinAccuracy and MaxAccuracy have two meanings, source identifiers or numbers, and
    // AccuracyType tells the reader which. Of a token only the identifier of its data source is
    // kept.
    if (type == ZData::ErrorUncertaintyType::FromDataColumns)
    {
        DomUtils::SetAttribute(e, "MinAccuracy",
                               GetMinimumErrorUncertaintyDataToken().GetDataSourceID().ToString());
        DomUtils::SetAttribute(e, "MaxAccuracy",
                               GetMaximumErrorUncertaintyDataToken().GetDataSourceID().ToString());
    }
    else
    {
        DomUtils::SetAttribute(e, "MinAccuracy", DoubleText(GetMinimumErrorUncertainty(type)));
        DomUtils::SetAttribute(e, "MaxAccuracy", DoubleText(GetMaximumErrorUncertainty(type)));
    }
    DomUtils::WriteNumberFormatter(e, "DataSourceNumberFormatter", GetNumberFormatter());
    // Only active relationships are saved; those set aside for a deleted source are left out.
    for (const ZDataSourceRelationship& r : mRelationships)
    {
        QDomElement child = e.ownerDocument().createElement("DataSourceRelationship");
        DomUtils::SetAttribute(child, "RelationshipType", static_cast<int>(r.relationshipType));
        DomUtils::SetAttribute(child, "RelationshipDataSourceType", static_cast<int>(r.relatedType));
        DomUtils::SetAttribute(child, "RelationshipDataSourceID", r.relatedID.ToString());
        e.appendChild(child);
    }
}

void ZDataSource::Open(QDomElement& e)
{
    // Names come first and have rules of their own for when the document counts; the values below
    // do not depend on that decision.
    OpenNames(e);

    int genericType = 0;
    if (ReadIntInto(e, "GenericType", genericType))
    {
        // Documents of an older form carry 71 for what is now 34.
        if (genericType == 71)
            genericType = 34;
        mGenericType = static_cast<ZData::GenericMeasurementType::Enum>(genericType);
    }
    // Looks at the type just read, so it has to follow GenericType.
    if (mGenericType == ZData::GenericMeasurementType::Custom && e.hasAttribute("CustomGenMeasTypeString"))
        mCustomGenericTypeText = e.attribute("CustomGenMeasTypeString");

    if (e.hasAttribute("EUID"))
        mDataSourceID = ExperimentUID(e.attribute("EUID"));

    // Unlike a missing number, a missing text changes the state: an earlier custom unit is
    // dropped. It is stored directly, without the events of _SetCustomUnit.
    if (e.hasAttribute("CustomUnitString"))
    {
        if (!mCustomUnitText)
            mCustomUnitText.reset(new QString);
        *mCustomUnitText = e.attribute("CustomUnitString");
    }
    else
        DiscardCustomUnit();

    // Starts from false and not from the current value, as ShowUnits does further down.
    bool showSymbol = false;
    DomUtils::ReadBool(e, "ShowMeasurementSymbol", showSymbol);
    SetShowMeasurementSymbol(showSymbol);
    // Read straight into the member, so opening raises no visibility event, while the two display
    // flags around it go through their setters.
    DomUtils::ReadBool(e, "Visible", mVisible);

    int value = 0;
    // The base unit is stored first and without an event, because SetDefaultUnit looks at it: a
    // base that is custom at that point would be replaced by a different default unit.
    if (ReadIntInto(e, "BaseUnit", value))
        mBaseUnit = static_cast<ZData::UnitType::Enum>(value);
    if (ReadIntInto(e, "DefaultUnit", value))
        SetDefaultUnit(static_cast<ZData::UnitType::Enum>(value));
    if (ReadIntInto(e, "NamingConvention", value))
        SetNamingConvention(static_cast<ZData::NamingConventionID::Enum>(value));
    bool showUnits = mShowUnits;
    DomUtils::ReadBool(e, "ShowUnits", showUnits);
    SetShowUnits(showUnits);

    double number = 0.0;
    if (ReadDoubleInto(e, "DefaultMinimumDisplayValue", number))
        SetMinimumTypicalValue(number);
    if (ReadDoubleInto(e, "DefaultMaximumDisplayValue", number))
        SetMaximumTypicalValue(number);
    if (ReadDoubleInto(e, "DefaultAccuracy", number))
        SetDefaultAccuracy(number);

    OpenErrorUncertainty(e);

    ZNumberFormatter formatter;
    DomUtils::ReadNumberFormatter(e, "DataSourceNumberFormatter", formatter);
    SetNumberFormatter(formatter);

    // Both go back to their starting values first, so a document without PreferredColor does not
    // leave an earlier colour behind.
    mUsePreferredColor = false;
    mPreferredColor = ZColor();
    DomUtils::ReadBool(e, "UsePreferredColor", mUsePreferredColor);
    if (e.hasAttribute("PreferredColor"))
        mPreferredColor = ZColor(e.attribute("PreferredColor").toUInt());

    OpenRelationships(e);
}

// A virtual sensor measurement, and a family that asks for it, takes its names from the document.
void ZDataSource::OpenNames(QDomElement& e)
{
    bool readNames = false;
    if (GetDataSourceType() == ZData::DataSourceType::SensorMeasurement)
        DomUtils::ReadBool(e, "MeasurementIsVirtual", readNames);
    // Without permission from either side all four names stay as they are, whatever the document
    // holds.
    if (!readNames && !ReadSourceNamesFromFile())
        return;
    // The first three names go through their setters, so listeners and, for long name and symbol,
    // the store hear of a change. The measurement name is stored without an event.
    if (e.hasAttribute("LongName"))
        SetLongName(e.attribute("LongName"));
    if (e.hasAttribute("ShortName"))
        SetShortName(e.attribute("ShortName"));
    if (e.hasAttribute("SymbolName"))
        SetSymbolName(e.attribute("SymbolName"));
    if (e.hasAttribute("MeasurementName"))
        mMeasurementName = e.attribute("MeasurementName");
}

void ZDataSource::OpenErrorUncertainty(QDomElement& e)
{
    int value = 0;
    // Without a type the two bounds could not be told apart as identifiers or numbers, so they are
    // not read at all.
    if (!ReadIntInto(e, "AccuracyType", value))
        return;
    const auto type = static_cast<ZData::ErrorUncertaintyType::Enum>(value);
    SetErrorUncertaintyType(type);
    if (type == ZData::ErrorUncertaintyType::FromDataColumns)
    {
        // The document holds only the source's identifier, so the rebuilt token gets NullSetID, an
        // undefined source type and no unit.
        if (e.hasAttribute("MaxAccuracy"))
            SetMaximumErrorUncertaintyDataToken(ZDataToken(ExperimentUID(e.attribute("MaxAccuracy")),
                                                           ZData::NullSetID, ZData::DataSourceType::Undefined,
                                                           ZData::UnitType::None));
        if (e.hasAttribute("MinAccuracy"))
            SetMininumErrorUncertaintyDataToken(ZDataToken(ExperimentUID(e.attribute("MinAccuracy")),
                                                           ZData::NullSetID, ZData::DataSourceType::Undefined,
                                                           ZData::UnitType::None));
        return;
    }
    double number = 0.0;
    // The bounds are stored under the type just read, so a Type1 document leaves the Type2 bounds
    // as they were.
    if (ReadDoubleInto(e, "MaxAccuracy", number))
        SetMaximumErrorUncertainty(number, type);
    if (ReadDoubleInto(e, "MinAccuracy", number))
        SetMinimumErrorUncertainty(number, type);
}

void ZDataSource::OpenRelationships(QDomElement& e)
{
    // Children are visited in document order, so the records keep the order in which Save wrote
    // them.
    for (QDomElement child = e.firstChildElement("DataSourceRelationship"); !child.isNull();
         child = child.nextSiblingElement("DataSourceRelationship"))
    {
        // A record without an identifier could not be matched to a source, so it is passed over
        // and the next child is read.
        if (!child.hasAttribute("RelationshipDataSourceID"))
            continue;
        // Any number is a type: its meaning belongs to the code that recorded it.
        ZDataSourceRelationship record;
        // A missing attribute falls back to "-1", which toInt turns into -1, the value of
        // Undefined.
        record.relationshipType =
            static_cast<ZDataRelationshipType::Enum>(child.attribute("RelationshipType", "-1").toInt());
        record.relatedType = static_cast<ZRelatedDataSourceType::Enum>(
            child.attribute("RelationshipDataSourceType", "-1").toInt());
        record.relatedID = ExperimentUID(child.attribute("RelationshipDataSourceID"));
        mRelationships.append(record);
    }
}
