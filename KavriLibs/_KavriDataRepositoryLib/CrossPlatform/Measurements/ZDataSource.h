/*
 * Holds the state and default behaviour that kinds of measurement data source have in common:
 * identity, names, units, error limits, number format, run flags, colour and links to other
 * sources. Control runs both ways: a family object forwards interface calls down to the methods
 * here, and this class reaches back up through pure virtual hooks for whatever depends on the
 * family, such as its type, its run behaviour and its events. Public setters are virtual entry
 * points, while the protected assignment helpers write the same fields directly. The object refers
 * to its repository by a plain pointer and to related sources by ID, so it owns neither.
 */
#pragma once
#include "ExperimentUID.h"
#include "IDataSource.h"
#include "ZColor.h"
#include "ZDataEnums.h"
#include "ZDataParameter.h"
#include "ZDataRelationshipType.h"
#include "ZDataSourceRelationship.h"
#include "ZDataToken.h"
#include "ZEventHandlerHost.h"
#include "ZNumberFormatter.h"
#include "ZRelatedDataSourceType.h"
#include "ZUnitInfo.h"
#include "ZUnitType.h"
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Named only by reference below, so a forward declaration is enough and includers don't pull in
// the Qt XML headers. Code that calls into the element has to include them itself.
class QDomElement;

namespace ZData
{
// Only a pointer to the store is held here, so the full type is needed just where its methods are
// called.
class IDataStore;
}

// State and behaviour shared by every data source. A family class derives from this and from its
// family interface (which derives from ZData::IDataSource) and answers the interface by forwarding here;
// this class raises events only through the family's raise hooks.
class ZDataSource : public ZEventHandlerHost
{
public:
    // store keeps the source: the repository it reports to; null for a source outside any repository.
    explicit ZDataSource(ZData::IDataStore* store);
    // By the time this destructor runs, the family part of the object is already gone, so nothing
    // reached from it may call the pure virtual members. Anything that needs the family must
    // happen before destruction starts.
    ~ZDataSource() override;

    // A source carries an ID and sole ownership of its custom unit text, so a copy would be a
    // second object with the same identity. Deleting the copy operations also suppresses the
    // implicit moves, so containers have to hold sources by pointer.
    ZDataSource(const ZDataSource&) = delete;
    ZDataSource& operator=(const ZDataSource&) = delete;

    // --- Identity and kind ---
    virtual ZDataToken GetDataToken() const;
    // Where the family's interface declares the same signature, one override in the family answers
    // both bases. Such an override has to forward with a qualified call, for example
    // ZDataSource::GetDataSourceID(), because an unqualified call would dispatch to itself and
    // recurse without end.
    virtual ZData::DataSourceType::Enum GetDataSourceType() const = 0;
    virtual int GetDataSourceCategory() const = 0;
    virtual ZData::DataType::Enum GetDataType() const = 0;
    virtual ExperimentUID GetDataSourceID() const { return mDataSourceID; }
    virtual ZData::GenericMeasurementType::Enum GetGenericMeasurementType() const { return mGenericType; }
    virtual bool IsUserDefined() const { return false; }
    virtual ZData::DataParameter::DataGroup::Enum GetDataGroup() const
    {
        return ZData::DataParameter::DataGroup::NoGroup;
    }
    virtual bool IsVisible() const { return mVisible; }
    virtual void SetVisible(bool visible);
    virtual QString GetCustomGenericMeasurementTypeString() const { return mCustomGenericTypeText; }
    virtual void SetCustomGenericMeasurementTypeString(const QString& text);

    // --- Names ---
    virtual QString GetQualifiedName(ZData::NamingConventionID::Enum convention,
                                     ZData::NamingQualifierMask::Enum mask) const;
    virtual QString GetGenericName() const;
    // The plain name the naming convention picks.
    QString GetDataSourceName(ZData::NamingConventionID::Enum convention) const;
    virtual QString GetMeasurementName() const { return mMeasurementName; }
    // Only assigns; no name event is raised from this default.
    virtual void SetMeasurementName(const QString& name) { mMeasurementName = name; }
    virtual QString GetLongName() const { return mLongName; }
    // The qualified getters default to the plain ones through a virtual call. A family that
    // overrides GetLongName therefore changes GetQualifiedLongName too, unless it overrides that
    // as well. The short name and symbol pairs work the same way.
    virtual QString GetQualifiedLongName() const { return GetLongName(); }
    virtual void SetLongName(const QString& name);
    virtual QString GetShortName() const { return mShortName; }
    virtual QString GetQualifiedShortName() const { return GetShortName(); }
    virtual void SetShortName(const QString& name);
    virtual QString GetSymbolName() const { return mSymbolName; }
    virtual void SetSymbolName(const QString& name);
    virtual QString GetQualifiedSymbolName() const { return GetSymbolName(); }
    virtual void SetShowMeasurementSymbol(bool show);
    virtual bool GetShowMeasurementSymbol() const { return mShowMeasurementSymbol; }
    // The base keeps no qualifier: these setters drop their argument and the getters answer with
    // an empty string or false. A family that supports qualifiers has to override setter and
    // getter together and provide its own storage, or a value that was set will not be read back.
    virtual void SetDataSourceNameQualifier(const QString&) {}
    virtual QString GetDataSourceNameQualifier() const { return QString(); }
    virtual void SetShowDataSourceNameQualifier(bool) {}
    virtual bool GetShowDataSourceNameQualifier() const { return false; }
    virtual void SetShowSymbolQualifierName(bool) {}
    virtual bool GetShowSymbolQualifierName() const { return false; }
    virtual ZData::NamingConventionID::Enum GetNamingConvention() const { return mNamingConvention; }
    virtual void SetNamingConvention(ZData::NamingConventionID::Enum convention);
    virtual void SetShowUnits(bool show);
    virtual bool GetShowUnits() const { return mShowUnits; }

    // --- Accuracy and error uncertainty ---
    virtual double GetDefaultAccuracy() const { return mDefaultAccuracy; }
    virtual void SetDefaultAccuracy(double accuracy);
    virtual double GetMinimumTypicalValue() const { return mMinimumTypicalValue; }
    // Typical values are stored independently. Moving the range from 0 to 10 up to 20 to 50 takes
    // two calls, and after setting only the minimum the pair reads 20 and 10 for a moment.
    virtual void SetMinimumTypicalValue(double value) { mMinimumTypicalValue = value; }
    virtual double GetMaximumTypicalValue() const { return mMaximumTypicalValue; }
    virtual void SetMaximumTypicalValue(double value) { mMaximumTypicalValue = value; }
    virtual void ResetDefaults();
    virtual ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType() const
    {
        return mErrorUncertaintyType;
    }
    virtual void SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Enum type);
    // The uncertainty type is an argument, separate from the selected mErrorUncertaintyType, so a
    // caller can ask about a type that is not the current one. Pass GetErrorUncertaintyType() to
    // ask about the selected one.
    virtual double GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::Enum type) const;
    virtual void SetMinimumErrorUncertainty(double value, ZData::ErrorUncertaintyType::Enum type);
    virtual double GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::Enum type) const;
    virtual void SetMaximumErrorUncertainty(double value, ZData::ErrorUncertaintyType::Enum type);
    virtual ZDataToken GetMinimumErrorUncertaintyDataToken() const { return mMinimumErrorToken; }
    virtual void SetMininumErrorUncertaintyDataToken(ZDataToken token);
    virtual ZDataToken GetMaximumErrorUncertaintyDataToken() const { return mMaximumErrorToken; }
    virtual void SetMaximumErrorUncertaintyDataToken(ZDataToken token);
    virtual void DefaultErrorValuesChanged();

    // --- Units ---
    virtual QString GetDefaultUnitString() const;
    virtual ZData::UnitType::Enum GetBaseUnit() const { return mBaseUnit; }
    virtual ZData::UnitType::Enum GetDefaultUnit() const { return mDefaultUnit; }
    virtual void SetDefaultUnit(ZData::UnitType::Enum unit);
    virtual bool CanSetCustomUnit() const = 0;
    virtual bool SetCustomUnit(const QString& text, bool flag);
    virtual void GetListOfValidUnits(QList<ZData::UnitInfo>& units) const;
    virtual bool CanSetGenericTypeAndBaseUnit() const = 0;
    virtual bool CanSetGenericTypeAndCustomUnit() const = 0;
    virtual bool SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type,
                                           ZData::UnitType::Enum unit, bool setDefaultToo, bool flag);
    virtual bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                             bool flag);

    // --- Number formatter and references ---
    virtual void SetNumberFormatter(ZNumberFormatter& formatter);
    // Returns a copy, so changing the result leaves the source's own format untouched.
    virtual ZNumberFormatter GetNumberFormatter() const { return mNumberFormatter; }
    // A bare counter starting at 0: two users that each add once bring it to 2. It does not
    // control the lifetime of the object.
    virtual void AddMeasurementReference() { ++mReferenceCount; }
    virtual void RemoveMeasurementReference();
    virtual int GetMeasurementReferenceCount() const { return mReferenceCount; }

    // --- Runs ---
    virtual bool DataSetsTrackRuns() const = 0;
    // The three run policies follow DataSetsTrackRuns until overridden. If a family returns true
    // there, creation, deletion and copying of the prior set all answer true; overriding only
    // NewDataSetCopiesPriorDataSet to return false leaves the other two at true.
    virtual bool DataSetCreationFollowsRuns() const { return DataSetsTrackRuns(); }
    virtual bool DataSetDeletionFollowsRuns() const { return DataSetsTrackRuns(); }
    virtual bool NewDataSetCopiesPriorDataSet() const { return DataSetsTrackRuns(); }
    virtual bool IsCalculationDerived() const = 0;
    // Two separate flags: setting one does not touch the other, so callers have to maintain both.
    virtual bool IsStopTimeSet() const { return mStopTimeSet; }
    virtual bool HasReceivedStopTime() const { return mReceivedStopTime; }

    // --- Document ---
    virtual void Save(QDomElement& element);
    virtual void Open(QDomElement& element);

    // The match is exact and case-sensitive, and it reads the stored field rather than the virtual
    // getter. A family that overrides GetLongName to build its name must override this too if
    // lookups should find the built name. A name not yet set matches an empty argument.
    virtual bool MatchesLongName(const QString& name) const { return name == mLongName; }
    virtual bool MatchesShortName(const QString& name) const { return name == mShortName; }
    virtual bool MatchesSymbolName(const QString& name) const { return name == mSymbolName; }
    // This class does not derive from IDataSource, so it cannot pass itself where an interface
    // pointer is wanted. The family, which has both bases, supplies the pointer.
    virtual ZData::IDataSource* GetDataSourceInterface() = 0;
    // Takes no argument, so callers can switch the flag on but not off. It is virtual so that a
    // family can add its own preparation; an override has to call this version or IsTearDownBegun
    // stays false.
    virtual void SetTearDownBegun() { mTearDownBegun = true; }

    // --- Colour ---
    virtual bool GetUsePreferredColor() const { return mUsePreferredColor; }
    virtual void SetUsePreferredColor(bool use) { mUsePreferredColor = use; }
    virtual ZColor GetPreferredColor() const { return mPreferredColor; }
    // Storing a colour does not switch its use on: after this call alone GetUsePreferredColor
    // still returns its earlier value, false by default. There is no raise hook for colour, so
    // observers are not told by these setters.
    virtual void SetPreferredColor(ZColor color) { mPreferredColor = color; }

    // --- Raise hooks: each family raises the event member of its interface, sender its interface ---
    virtual void RaiseDataSourceTypeChangingEvent(ZData::ZDataSourceTypeChangingArgs& args) = 0;
    virtual void RaiseSourceDeletedEvent(ZData::ZDataSourceDeletedEventArgs& args) = 0;
    virtual void RaiseSourceUndeletedEvent(ZData::ZDataSourceUndeletedEventArgs& args) = 0;
    virtual void RaiseBaseUnitChangedEvent(ZData::ZUnitChangedEventArgs& args) = 0;
    virtual void RaiseDefaultUnitChangedEvent(ZData::ZUnitChangedEventArgs& args) = 0;
    virtual void RaiseDefaultNumberFormatterEvent(ZData::ZNumberFormatterChangedEventArgs& args) = 0;
    virtual void RaiseNameChangedEvent(ZData::ZNameChangedEventArgs& args) = 0;
    virtual void RaiseVisibilityChangedEvent(ZData::ZVisibilityChangedEventArgs& args) = 0;
    virtual void RaiseNamingConventionChangedEvent(ZData::ZNamingConventionEventArgs& args) = 0;
    virtual void RaiseShowUnitsChangedEvent(ZData::ZMeasurementShowUnitsArgs& args) = 0;
    virtual void RaiseShowMeasurementChangedEvent(ZData::ZShowMeasurementSymbolArgs& args) = 0;
    virtual void RaiseQualifierNameChangedEvent() = 0;
    virtual void RaiseDefaultErrorChangedEvent(ZData::ZErrorChangedEventArgs& args) = 0;

    // --- Non-virtual operations ---
    bool IsInternal() const { return mInternal; }
    void SetInternal(bool internal);
    bool IsDeleted() const { return mDeleted; }
    // Only marks the source; the object stays alive, which leaves room for an undelete. No event
    // is raised here, so the deleted and undeleted hooks have to be called separately.
    void SetDeleted(bool deleted) { mDeleted = deleted; }
    bool IsToBeSaved() const { return mToBeSaved; }
    void SetToBeSaved(bool save) { mToBeSaved = save; }
    bool IsSavedInThisPass() const { return mSavedInThisPass; }
    // Reading the flag does not clear it. It must be set back to false before another save pass,
    // or the source still counts as saved from the pass before.
    void SetSavedInThisPass(bool saved) { mSavedInThisPass = saved; }
    bool IsTearDownBegun() const { return mTearDownBegun; }
    void SetStopTimeSet(bool set) { mStopTimeSet = set; }
    void SetReceivedStopTime(bool received) { mReceivedStopTime = received; }
    ExperimentUID GetReplacedByDataSourceID() const { return mReplacedByID; }
    // Each setter writes only this object's end of a replacement. When B takes the place of A, A
    // needs B's ID here and B needs A's ID in SetReplacedDataSourceID, as two separate calls.
    void SetReplacedByDataSourceID(const ExperimentUID& id) { mReplacedByID = id; }
    ExperimentUID GetReplacedDataSourceID() const { return mReplacedID; }
    void SetReplacedDataSourceID(const ExperimentUID& id) { mReplacedID = id; }
    // Tests for the presence of the text, not its content, so a custom unit with an empty string
    // still counts as one.
    bool HasCustomUnit() const { return mCustomUnitText != nullptr; }

    // Unguarded unit workers for families that set their units themselves.
    void _SetCustomUnit(const QString& text, bool raise, bool flag);
    void _SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type, ZData::UnitType::Enum unit,
                                    bool setDefaultToo, bool raise, bool flag);
    void _SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                      bool raise, bool flag);

    void CopyErrorProperties(ZDataSource* target);

    // Relationships name the other source by ID, not by pointer, so a link neither keeps that
    // source alive nor dangles when it goes away.
    void AddDataSourceRelationship(ZDataRelationshipType::Enum type, ZRelatedDataSourceType::Enum relatedType,
                                   const ExperimentUID& id);
    QList<ExperimentUID> GetRelatedDataSourceIDs(ZDataRelationshipType::Enum type, bool deleted) const;
    // Passing a relatedType enumerator selects this overload and passing a bool selects the one
    // above.
    QList<ExperimentUID> GetRelatedDataSourceIDs(ZDataRelationshipType::Enum type,
                                                 ZRelatedDataSourceType::Enum relatedType) const;
    void OnRelatedDataSourceDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args);
    void OnRelatedDataSourceUndeleted(ZData::IDataSource& sender, ZData::ZDataSourceUndeletedEventArgs& args);

    // Whether Open takes the names from the document rather than keeping the family's.
    bool ReadSourceNamesFromFile();

    // The repository the source reports to; null outside any.
    ZData::IDataStore* GetDataStore() const { return mStore; }

protected:
    // GetQualifiedName with qualify applied to the name under mask bit NameQualifier.
    QString QualifiedNameWith(ZData::NamingConventionID::Enum convention,
                              ZData::NamingQualifierMask::Enum mask,
                              const std::function<QString(const QString&)>& qualify) const;
    void SetDataSourceID(const ExperimentUID& id) { mDataSourceID = id; }
    void SetGenericMeasurementType(ZData::GenericMeasurementType::Enum type) { mGenericType = type; }
    void AssignLongName(const QString& name) { mLongName = name; }
    // Leaves mDefaultUnit and any custom unit text as they were. A family that changes the base
    // unit this way has to bring those into line itself.
    void SetBaseUnit(ZData::UnitType::Enum unit) { mBaseUnit = unit; }
    // Plain assignments for families that manage the events themselves.
    void AssignDefaultUnit(ZData::UnitType::Enum unit) { mDefaultUnit = unit; }
    void AssignNumberFormatter(const ZNumberFormatter& formatter) { mNumberFormatter = formatter; }
    // Gives direct access to the stored formatter, so edits take effect at once and without an
    // event. The reference is valid only as long as the source.
    ZNumberFormatter& NumberFormatter() { return mNumberFormatter; }
    void AssignVisible(bool visible) { mVisible = visible; }
    // Same assignment as the public setter but not virtual, so a family can use it without running
    // an override of SetUsePreferredColor.
    void AssignUsePreferredColor(bool use) { mUsePreferredColor = use; }
    void AssignPreferredColor(ZColor color) { mPreferredColor = color; }

private:
    // Frees the text, after which HasCustomUnit returns false. Calling it with no custom unit set
    // does nothing.
    void DiscardCustomUnit() { mCustomUnitText.reset(); }
    // The steps of Open.
    void OpenNames(QDomElement& e);
    void OpenErrorUncertainty(QDomElement& e);
    void OpenRelationships(QDomElement& e);

    // Not owned: the repository outlives the sources it keeps.
    ZData::IDataStore* mStore;
    ExperimentUID mDataSourceID;
    ZData::GenericMeasurementType::Enum mGenericType = ZData::GenericMeasurementType::None;
    QString mCustomGenericTypeText;
    QString mMeasurementName;
    QString mLongName;
    QString mShortName;
    QString mSymbolName;
    ZData::UnitType::Enum mBaseUnit = ZData::UnitType::None;
    ZData::UnitType::Enum mDefaultUnit = ZData::UnitType::None;
    ZNumberFormatter mNumberFormatter;
    bool mVisible = true;
    bool mInternal = false;
    bool mDeleted = false;
    int mReferenceCount = 0;
    // Null means that no custom unit is set, which a plain QString could not tell apart from an
    // empty one.
    std::unique_ptr<QString> mCustomUnitText;
    bool mToBeSaved = true;
    bool mSavedInThisPass = false;
    ZData::NamingConventionID::Enum mNamingConvention = ZData::NamingConventionID::LongName;
    bool mShowUnits = true;
    bool mShowMeasurementSymbol = false;
    double mDefaultAccuracy = 1e-6;
    // Limits are kept in three minimum and maximum pairs, all starting at 0.0, so values held for
    // one uncertainty type need not be lost when another is selected.
    double mCurrentMinimumErrorUncertainty = 0.0;
    double mCurrentMaximumErrorUncertainty = 0.0;
    double mType2MinimumErrorUncertainty = 0.0;
    double mType2MaximumErrorUncertainty = 0.0;
    double mType1MinimumErrorUncertainty = 0.0;
    double mType1MaximumErrorUncertainty = 0.0;
    // A new source starts on the default accuracy, 1e-6, rather than on the limit pairs above,
    // which are still zero.
    ZData::ErrorUncertaintyType::Enum mErrorUncertaintyType = ZData::ErrorUncertaintyType::DefaultAccuracy;
    double mMinimumTypicalValue = 0.0;
    double mMaximumTypicalValue = 10.0;
    ZDataToken mMinimumErrorToken;
    ZDataToken mMaximumErrorToken;
    bool mTearDownBegun = false;
    QList<ZDataSourceRelationship> mRelationships;
    QList<ZDataSourceRelationship> mDeletedRelationships;
    bool mStopTimeSet = false;
    bool mReceivedStopTime = false;
    ExperimentUID mReplacedByID;
    ExperimentUID mReplacedID;
    // Off by default, so mPreferredColor can hold a value that is not in use.
    bool mUsePreferredColor = false;
    ZColor mPreferredColor;
};
