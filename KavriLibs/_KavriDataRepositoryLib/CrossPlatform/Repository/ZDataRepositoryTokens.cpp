/*
 * Answers questions about data tokens, which pair a data source ID with a data set ID, a source
 * type and a unit, and creates bundles and proxy independent measurements for callers. A lookup
 * goes from source ID to source, then to one of its sets, and only then to a token, group, name or
 * data pointer; a failed step yields a default token, a null value or false. Bundles and proxies
 * are handed out as interface pointers, and the release calls find the object again by comparing
 * that pointer. A removed proxy leaves the source list at once but is parked in a second list.
 */
#include "IDataInfo.h"
#include "IIndependentMeasurement.h"
#include "ZDataBundle1D.h"
#include "ZDataBundle2D.h"
#include "ZDataBundleCurveFit.h"
#include "ZDataBundleFFT.h"
#include "ZDataBundleHistogram.h"
#include "ZDataBundlenD.h"
#include "ZDataIdentifiers.h"
#include "ZDataMeasurement.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZExperimentUIDManager.h"
#include "ZIndexMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZVideoDataSource.h"
#include "ZWavelengthMeasurement.h"
#include <QVariant>

namespace
{
// GetDataSourceCategory of data measurements.
constexpr int kDataMeasurementCategory = 1;

// Null comes back both for a missing source and for a source whose interface is not an independent
// measurement, so callers need just one check.
ZData::IIndependentMeasurement* IndependentInterfaceOf(ZDataSource* source)
{
    return source == nullptr
               ? nullptr
               : dynamic_cast<ZData::IIndependentMeasurement*>(source->GetDataSourceInterface());
}

// A run-parameter value of a set; false when the set has none.
bool RunParameterOf(const ExperimentUID& setID, const ExperimentUID& parameter, QVariant& value)
{
    ZDataParameterManager* manager = ZDataParameterManager::Instance();
    // The order matters: the call fills value before isValid() looks at it. A lookup that succeeds
    // but leaves an invalid QVariant still counts as no value.
    return manager != nullptr &&
           manager->_GetRunParameterValue(value, setID, parameter) == ZParameterGroup::Success &&
           value.isValid();
}

// Registers the new bundle with the repository before returning it. The caller receives only the
// interface pointer and must keep it, since that is what ReleaseBundleInterface takes.
template <class TBundle>
ZData::IDataBundle* CreateLiveBundle(ZDataRepository& repository, ZData::IDataBundleOwner* owner)
{
    auto* bundle = new TBundle(&repository, owner);
    repository.AddLiveBundle(bundle);
    return bundle;
}

} // namespace

// --- Bundles ---

ZData::IDataBundle* ZDataRepository::CreateDataBundle1D(ZData::IDataBundleOwner* owner)
{
    return CreateLiveBundle<ZDataBundle1D>(*this, owner);
}

ZData::IDataBundle* ZDataRepository::CreateDataBundle2D(ZData::IDataBundleOwner* owner)
{
    return CreateLiveBundle<ZDataBundle2D>(*this, owner);
}

ZData::IDataBundle* ZDataRepository::CreateDataBundlenD(ZData::IDataBundleOwner* owner)
{
    return CreateLiveBundle<ZDataBundlenD>(*this, owner);
}

ZData::IDataBundle* ZDataRepository::CreateDataBundleFFT(ZData::IDataBundleOwner* owner)
{
    return CreateLiveBundle<ZDataBundleFFT>(*this, owner);
}

ZData::IDataBundle* ZDataRepository::CreateDataBundleHistogram(ZData::IDataBundleOwner* owner)
{
    return CreateLiveBundle<ZDataBundleHistogram>(*this, owner);
}

ZData::IDataBundle* ZDataRepository::CreateDataBundleCurveFit(ZData::IDataBundleOwner* owner)
{
    return CreateLiveBundle<ZDataBundleCurveFit>(*this, owner);
}

void ZDataRepository::ReleaseBundleInterface(ZData::IDataBundle* bundle)
{
    // Found by its interface, without touching the object: a bundle released before may be gone already.
    ReleaseBundle(mLiveBundlesByInterface.value(bundle));
}

// The pointer serves purely as a key and is not dereferenced. One that is not in the map gives
// null.
IBundleDetail* ZDataRepository::GetIBundleDetailInterface(ZData::IDataBundle* bundle) const
{
    return mLiveBundlesByInterface.value(bundle);
}

// --- Tokens ---

ZDataToken ZDataRepository::GetDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID) const
{
    ZDataToken token;
    // The current-source ID is kept as a placeholder and not resolved to a source. The set ID is
    // copied only if the parameter manager knows that run set; otherwise the token keeps its
    // default set ID.
    if (sourceID == ZData::UseCurrentSourceID)
    {
        token.SetDataSourceID(sourceID);
        ZDataParameterManager* manager = ZDataParameterManager::Instance();
        if (manager != nullptr && manager->RunParameterSetExists(setID))
            token.SetDataSetID(setID);
        return token;
    }
    ZDataSource* source = FindDataSource(sourceID);
    if (source == nullptr)
        return token;
    // Sources of other categories answer with their own token, and setID is ignored.
    if (source->GetDataSourceCategory() != kDataMeasurementCategory)
        return source->GetDataToken();
    // For user-entered measurements setID is written into the token without checking that such a
    // set exists, unlike the lookup further down.
    if (source->GetDataSourceType() == ZData::DataSourceType::UserEnteredMeasurement)
    {
        token = source->GetDataToken();
        token.SetDataSetID(setID);
        return token;
    }
    auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
    ZData::IDataInfo* set = measurement == nullptr ? nullptr : measurement->GetDataInfo(setID);
    // With no matching set the result is the source's own token, not an empty one. A caller that
    // needs to know whether the set was found must compare the set ID.
    return set != nullptr ? set->GetDataToken() : source->GetDataToken();
}

ZDataToken ZDataRepository::GetDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID,
                                         ZData::UnitType::Enum unit) const
{
    ZDataToken token = GetDataToken(sourceID, setID);
    // The unit is set even when the source was not found, so an otherwise default token can carry
    // a unit.
    token.SetUnitType(unit);
    return token;
}

ZDataToken ZDataRepository::GetDataToken(const ExperimentUID& sourceID, const QString& setName,
                                         ZData::UnitType::Enum unit) const
{
    // A name can only be looked up in a concrete measurement, so the placeholder ID gives a
    // default token. Here failures return without the unit, unlike in the overload that takes a
    // set ID.
    if (sourceID == ZData::UseCurrentSourceID)
        return ZDataToken();
    ZDataMeasurement* measurement = GetActualDataMeasurement(sourceID);
    ZDataSet* set = measurement == nullptr ? nullptr : measurement->GetDataSetByName(&setName);
    if (set == nullptr)
        return ZDataToken();
    ZDataToken token = set->GetDataToken();
    token.SetUnitType(unit);
    return token;
}

ZDataToken ZDataRepository::GetTimeDataToken() const
{
    return GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Time);
}

ZDataToken ZDataRepository::GetDateTimeDataToken() const
{
    return GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::DateTime);
}

ZDataToken ZDataRepository::GetIndexDataToken() const
{
    return GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Index);
}

ZDataToken ZDataRepository::GetWavelengthDataToken() const
{
    return GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Wavelength);
}

ZDataToken ZDataRepository::GetWildCardDataToken() const
{
    return ZDataToken(ZDataToken::WildCardDataSourceID, ZData::NullSetID, ZData::DataSourceType::Undefined,
                      ZData::UnitType::None);
}

bool ZDataRepository::CompareTokens(const ZDataToken& a, const ZDataToken& b,
                                    ZData::MatchCriteria::Enum criteria) const
{
    // Empty tokens are settled before the criteria are read: two empty ones match under any
    // criteria, and one empty one never matches a filled one.
    const bool aEmpty = a.GetDataSourceID() == ZData::NullDataSourceID;
    const bool bEmpty = b.GetDataSourceID() == ZData::NullDataSourceID;
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty;

    // Source and generic type are alternatives. If both bits are set, the source test alone
    // decides.
    if (criteria & ZData::MatchCriteria::MatchSource)
    {
        if (!ZData::DataSourceType::IsIndependentMeasurementType(a.GetDataSourceType()))
        {
            // Differing IDs are accepted if either side holds the wild card ID.
            if (a.GetDataSourceID() != b.GetDataSourceID() &&
                a.GetDataSourceID() != ZDataToken::WildCardDataSourceID &&
                b.GetDataSourceID() != ZDataToken::WildCardDataSourceID)
                return false;
        }
        else
        {
            if (!ZData::DataSourceType::IsIndependentMeasurementType(b.GetDataSourceType()))
                return false;
            // Independent measurements are compared by kind, not by ID, because each proxy gets an
            // ID of its own. Two index proxies with different IDs thus match, while a token whose
            // source can no longer be found does not, even against itself.
            ZData::IIndependentMeasurement* first =
                IndependentInterfaceOf(FindDataSource(a.GetDataSourceID()));
            ZData::IIndependentMeasurement* second =
                IndependentInterfaceOf(FindDataSource(b.GetDataSourceID()));
            if (first == nullptr || second == nullptr ||
                first->GetIndependentMeasurementType() != second->GetIndependentMeasurementType())
                return false;
        }
    }
    else if (criteria & ZData::MatchCriteria::MatchGenericType)
    {
        ZDataSource* first = FindDataSource(a.GetDataSourceID());
        ZDataSource* second = FindDataSource(b.GetDataSourceID());
        if (first == nullptr || second == nullptr ||
            first->GetGenericMeasurementType() != second->GetGenericMeasurementType())
            return false;
    }

    // MatchDataSet takes precedence over MatchRun in the same way. Set IDs are compared directly,
    // without checking that the sets exist.
    if (criteria & ZData::MatchCriteria::MatchDataSet)
    {
        if (a.GetDataSetID() != b.GetDataSetID())
            return false;
    }
    else if (criteria & ZData::MatchCriteria::MatchRun)
    {
        QVariant first;
        QVariant second;
        // Both sets need a run number, so two sets without one do not match. Different sets that
        // both have run number 3 match; 3 and 4 do not.
        if (!RunParameterOf(a.GetDataSetID(), ZData::DataParameter::RunNumber, first) ||
            !RunParameterOf(b.GetDataSetID(), ZData::DataParameter::RunNumber, second) || first != second)
            return false;
    }

    if ((criteria & ZData::MatchCriteria::MatchUnit) && a.GetUnitType() != b.GetUnitType())
        return false;
    // With no criteria bits set, any two non-empty tokens end up here and match.
    return true;
}

ExperimentUID ZDataRepository::GetDataSetIDFromDataGroupID(const ExperimentUID& sourceID,
                                                           ZData::DataParameter::DataGroup::Enum group,
                                                           unsigned int number) const
{
    ZData::IDataInfo* set = nullptr;
    // The video source is tried only if the ID gives no measurement. A measurement that lacks the
    // requested group and number does not fall through to it.
    if (ZDataMeasurement* measurement = GetActualDataMeasurement(sourceID))
        set = measurement->GetDataInfo(group, number);
    else if (auto* video = dynamic_cast<ZVideoDataSource*>(FindDataSource(sourceID)))
        set = video->GetDataInfo(group, number);
    return set == nullptr ? ZData::NullSetID : set->GetDataSetID();
}

void ZDataRepository::GetDataGroupAndNumber(const ZDataToken& token,
                                            ZData::DataParameter::DataGroup::Enum& group,
                                            unsigned int& number) const
{
    GetDataGroupAndNumber(token.GetDataSourceID(), token.GetDataSetID(), group, number);
}

void ZDataRepository::GetDataGroupAndNumber(const ExperimentUID& sourceID, const ExperimentUID& setID,
                                            ZData::DataParameter::DataGroup::Enum& group,
                                            unsigned int& number) const
{
    // Both outputs are reset first, so an unknown source or set leaves NoGroup and NoDataIndex
    // instead of the caller's old values.
    group = ZData::DataParameter::DataGroup::NoGroup;
    number = ZData::NoDataIndex;
    ZDataSource* source = FindDataSource(sourceID);
    if (source == nullptr)
        return;
    if (source->GetDataSourceCategory() != kDataMeasurementCategory)
    {
        // Only the group is known for these sources; number stays at NoDataIndex.
        group = source->GetDataSourceInterface()->GetDataGroup();
        return;
    }
    auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
    if (ZData::IDataInfo* set = measurement == nullptr ? nullptr : measurement->GetDataInfo(setID))
    {
        group = set->GetDataGroup();
        number = set->GetDataGroupNumber();
    }
}

ZData::IDataRead* ZDataRepository::GetDataFromToken(const ZDataToken& token) const
{
    if (token.GetDataSetID() == ZData::NullSetID)
        return nullptr;
    ZDataMeasurement* measurement = GetActualDataMeasurement(token.GetDataSourceID());
    return measurement == nullptr ? nullptr : measurement->GetData(token.GetDataSetID());
}

ExperimentUID ZDataRepository::GetCurrentMonitorSetID() const
{
    ZDataParameterManager* manager = ZDataParameterManager::Instance();
    // Without a manager this gives NullUniqueGroupID, not the NullSetID that
    // GetDataSetIDFromDataGroupID returns.
    return manager == nullptr ? ZData::NullUniqueGroupID : manager->GetUniqueRunGroupID(kMonitorRunNumber);
}

bool ZDataRepository::GetDataSetName(QString& name, const ZDataToken& token) const
{
    // Cleared up front so that name is empty whenever the result is false.
    name.clear();
    if (token.GetDataSetID() == ZData::NullSetID)
        return false;
    QVariant runName;
    // The run name wins over the set's own name. It needs only the set ID, so a token with a null
    // source ID can still get a name this way.
    if (RunParameterOf(token.GetDataSetID(), ZData::DataParameter::RunName, runName))
    {
        name = runName.toString();
        return true;
    }
    if (token.GetDataSourceID() == ZData::NullDataSourceID)
        return false;
    ZDataMeasurement* measurement = GetActualDataMeasurement(token.GetDataSourceID());
    ZDataSet* set = measurement == nullptr ? nullptr : measurement->GetDataSet(token.GetDataSetID());
    if (set == nullptr)
        return false;
    name = set->GetName();
    return true;
}

// --- Proxy independent measurements ---

ZData::IIndependentMeasurement*
ZDataRepository::AddProxyIndependentMeasurement(ZData::IndependentMeasurementType::Enum type,
                                                ZDataBundle* bundle)
{
    const ExperimentUID id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    ZDataSource* proxy = nullptr;
    switch (type)
    {
    // Time and DateTime share one class; the flag and the master passed in tell them apart.
    case ZData::IndependentMeasurementType::Time:
        proxy = new ZTimeMeasurement(this, id, false, mMasterTime, bundle);
        break;
    case ZData::IndependentMeasurementType::DateTime:
        proxy = new ZTimeMeasurement(this, id, true, mMasterDateTime, bundle);
        break;
    case ZData::IndependentMeasurementType::Index:
    {
        // The index proxy is given neither a master nor the bundle, so its hidden, non-master
        // state is set by hand.
        auto* index = new ZIndexMeasurement(this, id);
        index->SetVisible(false);
        index->SetMaster(false);
        proxy = index;
        break;
    }
    case ZData::IndependentMeasurementType::Wavelength:
        proxy = new ZWavelengthMeasurement(this, id, mMasterWavelength, bundle);
        proxy->SetVisible(false);
        break;
    default:
        return nullptr;
    }
    // The list takes ownership here. The caller gets a non-owning pointer, to be handed back
    // through ReleaseIndependentMeasurementType.
    mDataSources.append(std::unique_ptr<ZDataSource>(proxy));
    return IndependentInterfaceOf(proxy);
}

void ZDataRepository::ReleaseIndependentMeasurementType(ZData::IIndependentMeasurement* measurement)
{
    if (measurement == nullptr)
        return;
    for (int i = 0; i < mDataSources.size(); ++i)
    {
        // Only pointer values are compared, so measurement itself is not dereferenced. If nothing
        // matches, both lists and the timer are left alone.
        if (IndependentInterfaceOf(mDataSources.at(i)) != measurement)
            continue;
        // Ownership moves to the released list instead of the object being deleted here, so
        // pointers still in use stay valid until that list drops it. Returning straight after also
        // avoids continuing the loop with shifted indices.
        mReleasedProxyMeasurements.append(mDataSources.takeAt(i));
        mGarbageCollectionTimer.Start();
        return;
    }
}
