/*
 * Answers questions about the repository's data sources: which one has a name, whether a name is
 * taken, which runs and data groups hold data, and which token belongs to a master column. It also
 * keeps two things on the sources up to date, the qualifier that sensor columns show when names
 * clash and the reference counts that can block a removal. Name searches walk mDataSources in
 * order and pass over deleted sources, and a failed lookup gives null, false or an empty result.
 */
#include "QStringHelper.h"
#include "ZDataMeasurement.h"
#include "ZDataRepository.h"
#include "ZIndexMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZWavelengthMeasurement.h"
#include "_IsSensorMeasurement.h"

#include <QSet>

// The first live match in list order wins, and the comparison is exact and case-sensitive.
// Conventions without a case of their own are compared by long name.
ZData::IDataSource* ZDataRepository::FindDataSource(const QString& name,
                                                    ZData::NamingConventionID::Enum convention) const
{
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted())
            continue;
        QString candidate;
        switch (convention)
        {
        case ZData::NamingConventionID::GenericName:
            candidate = source->GetGenericName();
            break;
        case ZData::NamingConventionID::ShortName:
            candidate = source->GetShortName();
            break;
        case ZData::NamingConventionID::SymbolName:
            candidate = source->GetSymbolName();
            break;
        default:
            candidate = source->GetLongName();
            break;
        }
        if (candidate == name)
            return source->GetDataSourceInterface();
    }
    return nullptr;
}

// Only the generic convention compares generic names; a symbol name is checked against long names,
// like the remaining conventions. An empty name is never a duplicate.
bool ZDataRepository::CheckDuplicateMeasurementName(const QString& name,
                                                    ZData::NamingConventionID::Enum convention) const
{
    if (name.isEmpty())
        return false;
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted())
            continue;
        switch (convention)
        {
        case ZData::NamingConventionID::GenericName:
            if (source->GetGenericName() == name)
                return true;
            break;
        case ZData::NamingConventionID::SymbolName:
            // Constants may share a symbol with another column's long name.
            if (source->GetDataSourceType() != ZData::DataSourceType::ExperimentalConstant &&
                source->MatchesLongName(name))
                return true;
            break;
        default:
            if (source->MatchesLongName(name))
                return true;
            break;
        }
    }
    return false;
}

// Adds a softer rule for long names; other conventions go to the simpler overload. If
// sensorsMayShare is set and the candidate is not a sensor, a match with a sensor column does not
// count. With a live sensor column "Force", a calculated "Force" gives false, while a second
// sensor "Force" gives true.
bool ZDataRepository::CheckDuplicateMeasurementName(const QString& name,
                                                    ZData::NamingConventionID::Enum convention,
                                                    bool candidateIsSensor, bool sensorsMayShare) const
{
    if (name.isEmpty())
        return false;
    if (convention != ZData::NamingConventionID::LongName)
        return CheckDuplicateMeasurementName(name, convention);
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted() || !source->MatchesLongName(name))
            continue;
        if (!sensorsMayShare || candidateIsSensor)
            return true;
        // A sensor match is passed over without ending the loop, because a later column that is
        // not a sensor may still have the same name.
        if (!IsSensorMeasurement(source))
            return true;
    }
    return false;
}

// Tests the name in the form the source would show, with its qualifier built in when that is
// displayed. An unknown ID falls back to the strict test, in which sensor columns count as well.
bool ZDataRepository::CheckDuplicateMeasurementNameWithID(const QString& name,
                                                          ZData::NamingConventionID::Enum convention,
                                                          const ExperimentUID& id) const
{
    ZData::IDataSource* source = GetDataSource(id);
    if (source == nullptr)
        return CheckDuplicateMeasurementName(name, convention);
    QString candidate = name;
    if (source->GetShowDataSourceNameQualifier())
        candidate = QStringHelper::BuildDataName(name, source->GetDataSourceNameQualifier(), false);
    return CheckDuplicateMeasurementName(
        candidate, convention, ZData::DataSourceType::IsSensorMeasurement(source->GetDataSourceType()), true);
}

// A null source gives an empty string. Unlisted conventions fall back to the generic name here,
// whereas the search by name falls back to the long name.
QString ZDataRepository::GetNamingConventionName(ZData::IDataSource* source)
{
    if (source == nullptr)
        return QString();
    switch (source->GetNamingConvention())
    {
    case ZData::NamingConventionID::ShortName:
        return source->GetShortName();
    case ZData::NamingConventionID::LongName:
        return source->GetLongName();
    case ZData::NamingConventionID::SymbolName:
        return source->GetSymbolName();
    case ZData::NamingConventionID::MeasurementName:
        return source->GetMeasurementName();
    default:
        return source->GetGenericName();
    }
}

// Reacts when a column that is not a sensor is renamed, and updates the sensor columns it affects.
// If it goes from "Force" to "Speed" with one sensor column of each name, the Force column loses
// its qualifier because it is alone again, and the Speed column gains one because its name is now
// shared.
void ZDataRepository::DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(
    ZDataSource* source, const QString& oldName, const QString& newName)
{
    if (mBusy || source == nullptr || IsSensorMeasurement(source))
        return;
    QList<ZDataSource*> oldMatches;
    QList<ZDataSource*> newMatches;
    for (ZDataSource* candidate : mDataSources)
    {
        if (candidate->IsDeleted() || !IsSensorMeasurement(candidate))
            continue;
        if (candidate->MatchesLongName(oldName))
            oldMatches.append(candidate);
        if (candidate->MatchesLongName(newName))
            newMatches.append(candidate);
    }
    for (ZDataSource* measurement : oldMatches)
        measurement->SetShowDataSourceNameQualifier(oldMatches.size() > 1);
    // This pass runs second, so a sensor column that matches both names ends up showing its
    // qualifier.
    for (ZDataSource* measurement : newMatches)
        measurement->SetShowDataSourceNameQualifier(true);
}

// The list is cleared first, so an unknown ID gives an empty result. A source without data sets
// that pass the NotAutoSet filter reports its own data group, or nothing for NoGroup; otherwise
// the groups come from the keys of the grouped data sets.
void ZDataRepository::GetListOfDataGroupsForDataSource(const ExperimentUID& id,
                                                       QList<ZData::DataParameter::DataGroup::Enum>& groups)
{
    groups.clear();
    ZDataSource* source = FindDataSource(id);
    if (source == nullptr)
        return;
    ZDataMeasurement* measurement = IsRunDataMeasurementType(source->GetDataSourceType())
                                        ? dynamic_cast<ZDataMeasurement*>(source)
                                        : nullptr;
    if (measurement == nullptr || measurement->GetNumberOfDataSets(ZData::DataSetFilter::NotAutoSet) < 1)
    {
        const ZData::DataParameter::DataGroup::Enum group = source->GetDataGroup();
        if (group != ZData::DataParameter::DataGroup::NoGroup)
            groups.append(group);
        return;
    }
    ZDataMeasurement::GroupedIDMap grouped;
    measurement->GetGroupedOrderedDataSetIDList(grouped, ZData::DataSetFilter::NotAutoSet);
    for (auto it = grouped.constBegin(); it != grouped.constEnd(); ++it)
        groups.append(it.key());
}

void ZDataRepository::GetListOfRunsForSensorMeasurements(QVector<unsigned int>& runs) const
{
    // Removed measurements count too: their runs still exist.
    for (ZDataSource* source : mDataSources)
    {
        if (!IsSensorMeasurement(source))
            continue;
        // The same vector goes to one measurement after another and is not cleared in this method.
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
            measurement->GetDataSetRunNumberList(runs, ZData::DataSetFilter::NotAutoSet);
    }
}

// A type without a master column, or a master that does not exist, gives a default token, so
// callers have to allow for one that names no source.
ZDataToken
ZDataRepository::GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Enum type) const
{
    ZDataSource* master = nullptr;
    switch (type)
    {
    case ZData::IndependentMeasurementType::Time:
        master = mMasterTime;
        break;
    case ZData::IndependentMeasurementType::DateTime:
        master = mMasterDateTime;
        break;
    case ZData::IndependentMeasurementType::Index:
        master = mMasterIndex;
        break;
    case ZData::IndependentMeasurementType::Wavelength:
        master = mMasterWavelength;
        break;
    default:
        break;
    }
    return master != nullptr ? master->GetDataToken() : ZDataToken();
}

// Tokens of unknown sources are ignored. The count matters when hardware is to be removed, as a
// measurement that is still referenced makes the repository refuse.
void ZDataRepository::AddMeasurementReference(const ZDataToken& token)
{
    if (ZDataSource* source = FindDataSource(token.GetDataSourceID()))
        source->AddMeasurementReference();
}

void ZDataRepository::RemoveMeasurementReference(const ZDataToken& token)
{
    if (ZDataSource* source = FindDataSource(token.GetDataSourceID()))
        source->RemoveMeasurementReference();
}

void ZDataRepository::SetAutoReferenceSensorMeasurements(bool on)
{
    // Without this test a second switch to on would add another reference to the sensor columns,
    // and a single switch to off would not release it.
    if (on == mAutoReferenceSensorMeasurements)
        return;
    mAutoReferenceSensorMeasurements = on;
    for (ZDataSource* source : mDataSources)
    {
        // Only live sensor columns are adjusted here; those added later get their reference in
        // OnMeasurementAdded.
        if (source->IsDeleted() || !IsSensorMeasurement(source))
            continue;
        if (on)
            source->AddMeasurementReference();
        else
            source->RemoveMeasurementReference();
    }
}
