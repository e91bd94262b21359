/*
 * Builds a tree of summary nodes that follows a tree of definitions. ConstructDataSummaryGroup
 * walks the children of a definition and lets a SummaryBuilder add matching nodes under the
 * current summary node. The builder then calls back into it with the new node and the child
 * definition, until a definition without children ends the branch. The filters travel down
 * unchanged, except that a hidden-sources group switches to hidden ones. The last methods create,
 * remove and rename the registered system constants.
 */
#include "ISensor.h"
#include "IVorlan.h"
#include "ZDataMeasurement.h"
#include "ZDataRepository.h"
#include "ZDataSummary.h"
#include "ZDataSummaryDefinition.h"
#include "ZExperimentUIDManager.h"
#include "ZExperimentalConstant.h"
#include "ZImmediateCalculation.h"
#include "ICalculationExpression.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZUnitManager.h"
#include "ZVideoAnalysisMeasurement.h"
#include "ZVideoDataSource.h"

#include <QDebug>
#include <QSet>

namespace
{
typedef QList<ZData::GenericMeasurementType::Enum> GenericTypeList;

// The matching functions accept this type at once, before they look at units, so a unit family has
// no effect unless a generic type is given too.
const auto AnyGenericType = ZData::GenericMeasurementType::Any;
const auto AnyUnit = ZData::UnitType::None;
const int ExpansionPortSensorID = 33002;
const QString HiddenSourcesName = QStringLiteral("!Hidden Sources!");

// Sensors that never appear in a summary.
bool IsUnlistedSensorID(int id)
{
    return id == 221 || id == 266 || id == 1129 || id == 2055;
}

// Strict means that HiddenOnly rejects visible sources. The plain listings use this test.
bool PassesStrictVisibility(DataSummaryFilter::Enum filter, const ZDataSource* source)
{
    if (filter == DataSummaryFilter::VisibleOnly)
        return source->IsVisible();
    if (filter == DataSummaryFilter::HiddenOnly)
        return !source->IsVisible();
    return true;
}

// Only VisibleOnly restricts anything here. A visible source under HiddenOnly passes this test but
// fails the strict one.
bool PassesLooseVisibility(DataSummaryFilter::Enum filter, const ZDataSource* source)
{
    return filter != DataSummaryFilter::VisibleOnly || source->IsVisible();
}

// Internal sources appear under the All filter and under no other.
bool PassesInternalTest(DataSummaryFilter::Enum filter, const ZDataSource* source)
{
    return filter == DataSummaryFilter::All || !source->IsInternal();
}

bool IsExcluded(const GenericTypeList& excluded, const ZDataSource* source)
{
    return excluded.contains(source->GetGenericMeasurementType());
}

// Gives null both for a source that isn't an immediate calculation and for one without an
// expression, so the two tests below need a single check.
ZCalculationSupport::ICalculationExpression* ExpressionOf(const ZDataSource* source)
{
    auto* calculation = dynamic_cast<const ZImmediateCalculation*>(source);
    return calculation != nullptr ? calculation->GetCalculationExpression() : nullptr;
}

bool IsEquationCalculation(const ZDataSource* source)
{
    ZCalculationSupport::ICalculationExpression* expression = ExpressionOf(source);
    return expression != nullptr && expression->IsClassifiedAsAnEquation();
}

// Not the plain opposite of IsEquationCalculation: a calculation without an expression fails both
// tests and so appears in neither group.
bool IsConstantCalculation(const ZDataSource* source)
{
    ZCalculationSupport::ICalculationExpression* expression = ExpressionOf(source);
    return expression != nullptr && !expression->IsClassifiedAsAnEquation();
}

Vorlan::ISensor* SensorOf(const ZDataSource* source)
{
    auto* measurement = dynamic_cast<const ZSensorMeasurement*>(source);
    return measurement != nullptr ? measurement->GetVorlanSensor() : nullptr;
}

// Analyses and video sources both lead to a video sensor, which lets one sensor node collect the
// two kinds.
Vorlan::IVideoSensor* VideoSensorOf(const ZDataSource* source)
{
    if (auto* analysis = dynamic_cast<const ZVideoAnalysisMeasurement*>(source))
        return analysis->GetVideoSensor();
    if (auto* video = dynamic_cast<const ZVideoDataSource*>(source))
        return video->GetVideoSensor();
    return nullptr;
}

ZData::IAnalysisObjectInfo* AnalysisObjectOf(const ZDataSource* source)
{
    auto* analysis = dynamic_cast<const ZVideoAnalysisMeasurement*>(source);
    return analysis != nullptr ? analysis->GetAnalysisObjectInfo() : nullptr;
}

// The group builders and the data-source listing of one definition node.
class SummaryBuilder
{
public:
    SummaryBuilder(ZDataRepository& repository, DataSummaryFilter::Enum filter,
                   ZData::DataSetFilter::Enum dataSetFilter, ZData::GenericMeasurementType::Enum genericType,
                   ZData::UnitType::Enum unitFamily, const GenericTypeList& excluded)
        : mRepository(repository), mFilter(filter), mDataSetFilter(dataSetFilter), mGenericType(genericType),
          mUnitFamily(unitFamily), mExcluded(excluded)
    {
    }

    // Goes one level deeper. The call creates a builder of its own with the same settings, and the
    // definition's children say what to put under the node.
    void Recurse(ZDataSummary* node, const ZDataSummaryDefinition* definition) const
    {
        mRepository.ConstructDataSummaryGroup(node, definition, mFilter, mDataSetFilter, mGenericType,
                                              mUnitFamily, mExcluded);
    }

    bool MatchesType(ZDataSource* source) const
    {
        return mRepository.SourceMatchesGenericMeasurementTypeAndUnitFamily(source, mGenericType,
                                                                            mUnitFamily);
    }

    // Tests the generic type alone. Groups that use this in place of MatchesType don't narrow
    // their sources by unit family.
    bool GenericTypeAccepts(const ZDataSource* source) const
    {
        return mGenericType == AnyGenericType || source->GetGenericMeasurementType() == mGenericType;
    }

    // Strict visibility, the internal test, not deleted, the generic type and unit family, not excluded.
    bool PassesListing(ZDataSource* source) const
    {
        return PassesStrictVisibility(mFilter, source) && PassesInternalTest(mFilter, source) &&
               !source->IsDeleted() && MatchesType(source) && !IsExcluded(mExcluded, source);
    }

    // Leaves the generic type and unit family to the caller, which may test them per source or for
    // the group as a whole.
    bool PassesLooseListing(const ZDataSource* source) const
    {
        return PassesLooseVisibility(mFilter, source) && PassesInternalTest(mFilter, source) &&
               !source->IsDeleted() && !IsExcluded(mExcluded, source);
    }

    // Compares object identity, not type, so other time measurements aren't taken for a master.
    bool IsMasterClock(const ZDataSource* source) const
    {
        return source == MasterTime() || source == MasterDateTime();
    }

    ZDataSource* MasterTime() const { return mRepository.GetMasterTimeMeasurement(); }
    ZDataSource* MasterDateTime() const { return mRepository.GetMasterDateTimeMeasurement(); }

    // Adds the source and then lets the definition fill the new node, for example with data sets.
    // If no child comes back, the branch ends here.
    void AddSourceNode(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                       ZDataSource* source) const
    {
        if (ZDataSummary* child = node->AddDataSourceChild(source->GetDataSourceInterface()))
            Recurse(child, definition);
    }

    void ListSourcesOfType(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                           QList<ZData::DataSourceType::Enum> types) const
    {
        for (ZDataSource* source : mRepository.GetDataSourceList())
        {
            // The master clocks are left out because the clock group adds them itself; without
            // this test they would appear there twice.
            if (types.contains(source->GetDataSourceType()) && !IsMasterClock(source) &&
                PassesListing(source))
                AddSourceNode(node, definition, source);
        }
    }

    void ListDataSources(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    // The sensor measurements of the node's sensor, or of any expansion-port sensor.
    void ListSensorMeasurements(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    void ListDataSets(ZDataSummary* node) const;
    void ListSensors(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                     bool skipExpansionPort) const;
    void ListExpansionPortSensor(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    void BuildCalcEquationGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    void BuildCalcConstantGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    void BuildExpConstGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                            bool immediate) const;
    void BuildVideoAnalysisGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    void BuildHiddenSourcesGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    void ListHiddenDataSources(ZDataSummary* node, const ZDataSummaryDefinition* definition) const;
    QString CategoryName(ZDataSummaryType::Enum type) const;

private:
    // A sensor that is switched off still qualifies while one of its measurements holds data sets,
    // so recorded data stays reachable. In both cases it needs a measurement of the wanted type
    // and unit family.
    bool SensorQualifies(Vorlan::ISensor* sensor) const
    {
        return (sensor->IsSensorTurnedOn() || mRepository.SensorHasMeasurementWithDataSets(sensor)) &&
               mRepository.SensorHasMeasurementWithGenericTypeAndUnitFamily(sensor, mGenericType,
                                                                            mUnitFamily);
    }

    ZDataRepository& mRepository;
    DataSummaryFilter::Enum mFilter;
    ZData::DataSetFilter::Enum mDataSetFilter;
    ZData::GenericMeasurementType::Enum mGenericType;
    ZData::UnitType::Enum mUnitFamily;
    // Held by reference, so a builder must not outlive the list it was given. Builders are locals
    // of ConstructDataSummaryGroup, which keeps to that.
    const GenericTypeList& mExcluded;
};

void SummaryBuilder::ListSensors(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                                 bool skipExpansionPort) const
{
    // Without hardware no sensor nodes are made, even if the repository holds sensor measurements.
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (hardware == nullptr)
        return;
    for (Vorlan::ISensor* sensor : hardware->GetSensors())
    {
        if (sensor == nullptr || IsUnlistedSensorID(sensor->GetSensorID()))
            continue;
        // The Sensors group leaves these out because they have a group of their own; the Sensor
        // group keeps them.
        if (skipExpansionPort && sensor->IsVelkanExpansionPortSensor())
            continue;
        if (!SensorQualifies(sensor))
            continue;
        // The child has type Sensor for both kinds of definition, and ListDataSources later goes
        // by that type.
        if (ZDataSummary* child = node->AddSensorChild(ZDataSummaryType::Sensor, sensor))
            Recurse(child, definition);
    }
}

void SummaryBuilder::ListExpansionPortSensor(ZDataSummary* node,
                                             const ZDataSummaryDefinition* definition) const
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    // One sensor with a fixed ID stands for the whole expansion port and gets a single node.
    // ListSensorMeasurements then gathers the measurements of all expansion-port sensors under it.
    Vorlan::ISensor* sensor = hardware != nullptr ? hardware->GetSensor(ExpansionPortSensorID) : nullptr;
    if (sensor == nullptr || !SensorQualifies(sensor))
        return;
    if (ZDataSummary* child = node->AddSensorChild(ZDataSummaryType::ExpansionPortSensors, sensor))
        Recurse(child, definition);
}

void SummaryBuilder::ListSensorMeasurements(ZDataSummary* node,
                                            const ZDataSummaryDefinition* definition) const
{
    const bool expansionPort = node->GetType() == ZDataSummaryType::ExpansionPortSensors;
    for (ZDataSource* source : mRepository.GetDataSourceList())
    {
        if (source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement || !PassesListing(source))
            continue;
        Vorlan::ISensor* sensor = SensorOf(source);
        // A measurement without a sensor never belongs, not even when the node has no sensor
        // either.
        const bool belongs = expansionPort ? sensor != nullptr && sensor->IsVelkanExpansionPortSensor()
                                           : sensor != nullptr && sensor == node->GetSensor();
        if (belongs)
            AddSourceNode(node, definition, source);
    }
}

void SummaryBuilder::ListDataSources(ZDataSummary* node, const ZDataSummaryDefinition* definition) const
{
    const QList<ZDataSource*>& sources = mRepository.GetDataSourceList();
    // The type of the node being filled selects the sources, not the definition, which only says
    // what goes beneath each source.
    switch (node->GetType())
    {
    case ZDataSummaryType::Root:
        // At the root the master clocks are not singled out: they are listed like other sources if
        // they pass the filters.
        for (ZDataSource* source : sources)
        {
            if (PassesListing(source))
                AddSourceNode(node, definition, source);
        }
        break;
    case ZDataSummaryType::Sensor:
    case ZDataSummaryType::Sensors:
    case ZDataSummaryType::ExpansionPortSensors:
        ListSensorMeasurements(node, definition);
        break;
    case ZDataSummaryType::VideoSensor:
        for (ZDataSource* source : sources)
        {
            const auto type = source->GetDataSourceType();
            // The sensor of each source is compared with the node's own, so every video sensor
            // node gets just its own recordings and analyses.
            if ((type == ZData::DataSourceType::VideoDataSource ||
                 type == ZData::DataSourceType::VideoAnalysis) &&
                PassesListing(source) && VideoSensorOf(source) == node->GetVideoSensor())
                AddSourceNode(node, definition, source);
        }
        break;
    case ZDataSummaryType::AnalysisObject:
        for (ZDataSource* source : sources)
        {
            if (source->GetDataSourceType() == ZData::DataSourceType::VideoAnalysis &&
                PassesListing(source) && AnalysisObjectOf(source) == node->GetAnalysisObjectInfo())
                AddSourceNode(node, definition, source);
        }
        break;
    case ZDataSummaryType::IndexGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::Index});
        break;
    case ZDataSummaryType::ClockGroup:
    {
        // The master clocks are always offered, hidden or not.
        for (ZDataSource* master : {MasterTime(), MasterDateTime()})
        {
            // Visibility, the internal test and the deleted mark are skipped for the masters, but
            // the wanted type and the excluded types still apply.
            if (master != nullptr && MatchesType(master) && !IsExcluded(mExcluded, master))
                AddSourceNode(node, definition, master);
        }
        ListSourcesOfType(node, definition, {ZData::DataSourceType::TimeMeasurement});
        break;
    }
    case ZDataSummaryType::FrequencyGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::Frequency});
        break;
    case ZDataSummaryType::UserEnteredGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::UserEnteredMeasurement});
        break;
    case ZDataSummaryType::ExperimentConstantsGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::ExperimentalConstant});
        break;
    case ZDataSummaryType::VideoGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::VideoDataSource});
        break;
    case ZDataSummaryType::VideoAnalysis:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::VideoAnalysis});
        break;
    case ZDataSummaryType::HistogramGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::Snapshot});
        break;
    case ZDataSummaryType::CalculationsGroup:
        // Gathers three kinds of calculation, whereas CalculationMeasurementsGroup below lists the
        // Calculation type alone.
        ListSourcesOfType(node, definition,
                          {ZData::DataSourceType::ImmediateCalculation, ZData::DataSourceType::Calculation,
                           ZData::DataSourceType::ModelRange});
        break;
    case ZDataSummaryType::CalculationMeasurementsGroup:
        ListSourcesOfType(node, definition, {ZData::DataSourceType::Calculation});
        break;
    case ZDataSummaryType::HiddenSources:
        ListHiddenDataSources(node, definition);
        break;
    // These groups get their sources from their own builder methods, or are sources or sets
    // already, so a DataSource definition under them adds nothing and is logged.
    case ZDataSummaryType::CalculatedEquations:
    case ZDataSummaryType::CalculatedConstants:
    case ZDataSummaryType::ExperimentConstants:
    case ZDataSummaryType::ImmediateCalculations:
    case ZDataSummaryType::DataSource:
    case ZDataSummaryType::DataSet:
        qDebug().noquote() << QString("ZDataRepository::ConstructDataSummaryGroup: Unexpected data summary "
                                      "type %1 in data summary")
                                  .arg(node->GetType());
        break;
    default:
        break;
    }
}

void SummaryBuilder::ListDataSets(ZDataSummary* node) const
{
    // Data sets are attached under a source node. Under the group types named below the request is
    // passed over quietly, and under other types it is logged.
    switch (node->GetType())
    {
    case ZDataSummaryType::DataSource:
    {
        ZData::IDataSource* source = node->GetDataSource();
        // Single values and videos aren't data measurements, so their nodes stay without data
        // sets.
        if (source == nullptr || !ZData::DataSourceType::IsDataMeasurement(source->GetDataSourceType()))
            return;
        auto* measurement = dynamic_cast<ZData::IDataMeasurement*>(source);
        if (measurement == nullptr)
            return;
        QList<ExperimentUID> ids;
        // The caller's data-set filter takes effect here, when the IDs are collected; the loop
        // then adds each ID without further tests.
        measurement->GetDataSetIDList(ids, mDataSetFilter);
        for (const ExperimentUID& id : ids)
            node->AddDataSetChild(measurement->GetDataInfo(id));
        break;
    }
    case ZDataSummaryType::CalculatedEquations:
    case ZDataSummaryType::UserEnteredGroup:
    case ZDataSummaryType::CalculationsGroup:
    case ZDataSummaryType::CalculationMeasurementsGroup:
    case ZDataSummaryType::VideoGroup:
        break;
    default:
        qDebug().noquote()
            << QString("ZDataRepository::ConstructDataSummaryGroup: Unexpected data summary type %1 "
                       "in data summary for data set.")
                   .arg(node->GetType());
        break;
    }
}

void SummaryBuilder::BuildCalcEquationGroup(ZDataSummary* node,
                                            const ZDataSummaryDefinition* definition) const
{
    // This group is created even when no source qualifies, unlike the groups for constants.
    ZDataSummary* group = node->AddChildGroup(ZDataSummaryType::CalculatedEquations);
    for (ZDataSource* source : mRepository.GetDataSourceList())
    {
        const auto type = source->GetDataSourceType();
        // An immediate calculation must be classified as an equation to belong here, while model
        // ranges and calculations belong by their type alone.
        const bool kind =
            (type == ZData::DataSourceType::ImmediateCalculation && IsEquationCalculation(source)) ||
            type == ZData::DataSourceType::ModelRange || type == ZData::DataSourceType::Calculation;
        if (kind && PassesLooseListing(source) && GenericTypeAccepts(source))
            AddSourceNode(group, definition, source);
    }
}

void SummaryBuilder::BuildCalcConstantGroup(ZDataSummary* node,
                                            const ZDataSummaryDefinition* definition) const
{
    // The generic type and unit family decide whether the group appears at all. Once it does, the
    // loop lists the constant calculations that pass the loose listing without testing type or
    // unit again.
    if (!mRepository.ConstantsHasMeasurementWithGenericTypeAndUnitFamily(
            mFilter, mGenericType, mUnitFamily, ZData::DataSourceType::ImmediateCalculation))
        return;
    ZDataSummary* group = node->AddChildGroup(ZDataSummaryType::CalculatedConstants);
    for (ZDataSource* source : mRepository.GetDataSourceList())
    {
        if (source->GetDataSourceType() == ZData::DataSourceType::ImmediateCalculation &&
            PassesLooseListing(source) && IsConstantCalculation(source))
            AddSourceNode(group, definition, source);
    }
}

void SummaryBuilder::BuildExpConstGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                                        bool immediate) const
{
    if (!mRepository.ConstantsHasMeasurementWithGenericTypeAndUnitFamily(
            mFilter, mGenericType, mUnitFamily, ZData::DataSourceType::ExperimentalConstant))
        return;
    ZDataSummary* group = node->AddChildGroup(immediate ? ZDataSummaryType::ImmediateCalculations
                                                        : ZDataSummaryType::ExperimentConstants);
    // The flag selects the group's type and the kind of source together, so the two must be kept
    // in step.
    const auto wanted =
        immediate ? ZData::DataSourceType::ImmediateCalculation : ZData::DataSourceType::ExperimentalConstant;
    for (ZDataSource* source : mRepository.GetDataSourceList())
    {
        // Here the type and unit family are tested for each source as well, so a constant of
        // another type isn't listed next to a matching one.
        if (source->GetDataSourceType() != wanted || !PassesLooseVisibility(mFilter, source) ||
            !PassesInternalTest(mFilter, source) || source->IsDeleted() || !MatchesType(source))
            continue;
        // Constants are offered whatever generic types the caller leaves out.
        if (immediate && IsExcluded(mExcluded, source))
            continue;
        AddSourceNode(group, definition, source);
    }
}

void SummaryBuilder::BuildVideoAnalysisGroup(ZDataSummary* node,
                                             const ZDataSummaryDefinition* definition) const
{
    ZDataSummary* group = node->AddChildGroup(ZDataSummaryType::VideoAnalysis);
    const QList<ZDataSource*>& sources = mRepository.GetDataSourceList();
    for (int c = 0; c < definition->GetNumberOfChildren(); ++c)
    {
        const ZDataSummaryDefinition* child = definition->GetChildAtIndex(c);
        // Other kinds of child become plain groups below the video analysis group and are filled
        // by the ordinary recursion.
        if (child->GetType() != ZDataSummaryType::AnalysisObject)
        {
            if (ZDataSummary* other = group->AddChildGroup(child->GetType()))
                Recurse(other, child);
            continue;
        }
        // Several measurements can belong to one analysis object, and this set keeps the object
        // from getting a second node. It starts empty for each child definition, so two such
        // definitions each get their own nodes.
        QSet<ZData::IAnalysisObjectInfo*> objectsWithNode;
        for (int i = 0; i < sources.size(); ++i)
        {
            ZDataSource* source = sources.at(i);
            if (source->GetDataSourceType() != ZData::DataSourceType::VideoAnalysis ||
                !PassesLooseListing(source))
                continue;
            ZData::IAnalysisObjectInfo* object = AnalysisObjectOf(source);
            if (objectsWithNode.contains(object))
                continue;
            // The object gets a node if this source or a later one of the same object has the
            // wanted type. With three sources of which just the third matches, the look-ahead from
            // the first reaches it, so the node is placed in the first one's position.
            bool accepted = GenericTypeAccepts(source);
            for (int j = i + 1; !accepted && j < sources.size(); ++j)
            {
                ZDataSource* later = sources.at(j);
                accepted = later->GetDataSourceType() == ZData::DataSourceType::VideoAnalysis &&
                           AnalysisObjectOf(later) == object && GenericTypeAccepts(later);
            }
            if (!accepted)
                continue;
            objectsWithNode.insert(object);
            // The recursion lists the object's sources with the full filters; the look-ahead only
            // settled that the node exists.
            if (ZDataSummary* objectNode = group->AddAnalysisObjectChild(object))
                Recurse(objectNode, child);
        }
    }
}

void SummaryBuilder::BuildHiddenSourcesGroup(ZDataSummary* node,
                                             const ZDataSummaryDefinition* definition) const
{
    // The current node is passed on as the category's parent. ListHiddenDataSources reads it back
    // to learn which analysis object it is working for.
    ZDataSummary* group = node->AddCategoryChild(ZDataSummaryType::HiddenSources, HiddenSourcesName, node);
    // Hidden sources are listed whatever the caller's filter.
    mRepository.ConstructDataSummaryGroup(group, definition, DataSummaryFilter::HiddenOnly, mDataSetFilter,
                                          mGenericType, mUnitFamily, mExcluded);
}

void SummaryBuilder::ListHiddenDataSources(ZDataSummary* node, const ZDataSummaryDefinition* definition) const
{
    // The group itself carries no analysis object, so it is taken from the parent. Under a parent
    // of another type the hidden group stays empty.
    ZDataSummaryCategory* category = node->GetCategory();
    ZDataSummary* parent = category != nullptr ? category->parent : nullptr;
    if (parent == nullptr || parent->GetType() != ZDataSummaryType::AnalysisObject)
        return;
    for (ZDataSource* source : mRepository.GetDataSourceList())
    {
        // When reached through BuildHiddenSourcesGroup the filter is HiddenOnly, so the strict
        // test lets hidden sources through and drops visible ones. The unit family isn't tested
        // here.
        if (source->GetDataSourceType() == ZData::DataSourceType::VideoAnalysis &&
            AnalysisObjectOf(source) == parent->GetAnalysisObjectInfo() &&
            PassesStrictVisibility(mFilter, source) && PassesInternalTest(mFilter, source) &&
            !source->IsDeleted() && !IsExcluded(mExcluded, source) && GenericTypeAccepts(source))
            AddSourceNode(node, definition, source);
    }
}

QString SummaryBuilder::CategoryName(ZDataSummaryType::Enum type) const
{
    // The names come from the repository's defaults, and the two calculation groups share one. A
    // type without a name of its own gets an empty string.
    switch (type)
    {
    case ZDataSummaryType::IndexGroup:
        return mRepository.GetIndexDefaultName();
    case ZDataSummaryType::ClockGroup:
        return mRepository.GetClockDefaultName();
    case ZDataSummaryType::FrequencyGroup:
        return mRepository.GetFrequencyGroupDefaultName();
    case ZDataSummaryType::UserEnteredGroup:
        return mRepository.GetUserEnteredDataDefaultName();
    case ZDataSummaryType::CalculationsGroup:
    case ZDataSummaryType::CalculationMeasurementsGroup:
        return mRepository.GetCalculationsDefaultName();
    case ZDataSummaryType::ExperimentConstantsGroup:
        return mRepository.GetExperimentConstantsDefaultName();
    case ZDataSummaryType::VideoGroup:
        return mRepository.GetVideoDefaultName();
    case ZDataSummaryType::HistogramGroup:
        return mRepository.GetHistogramDefaultName();
    default:
        return QString();
    }
}
} // namespace

void ZDataRepository::GetDataSummaryList(ZDataSummary& summary, const ZDataSummaryDefinition& definition,
                                         DataSummaryFilter::Enum filter,
                                         ZData::DataSetFilter::Enum dataSetFilter,
                                         ZData::GenericMeasurementType::Enum genericType,
                                         ZData::UnitType::Enum unitFamily, const GenericTypeList& excluded)
{
    // The summary is emptied first, so the same object can be filled again without keeping nodes
    // from the last call.
    summary.Clear();
    ConstructDataSummaryGroup(&summary, &definition, filter, dataSetFilter, genericType, unitFamily,
                              excluded);
}

void ZDataRepository::GetStockMeasurementGroupDefinition(ZDataSummaryDefinition& definition) const
{
    // AddChildGroup returns the new child, so a chained call nests one level deeper while a call
    // on the same object adds a sibling. The order of the calls is the order in which the groups
    // are built.
    definition.Clear();
    definition.AddChildGroup(ZDataSummaryType::Sensors)->AddChildGroup(ZDataSummaryType::DataSource);
    definition.AddChildGroup(ZDataSummaryType::ExpansionPortSensors)
        ->AddChildGroup(ZDataSummaryType::DataSource);
    ZDataSummaryDefinition* object = definition.AddChildGroup(ZDataSummaryType::VideoAnalysis)
                                         ->AddChildGroup(ZDataSummaryType::AnalysisObject);
    object->AddChildGroup(ZDataSummaryType::DataSource);
    // Hidden sources are placed below the analysis object because ListHiddenDataSources needs a
    // parent of that type.
    object->AddChildGroup(ZDataSummaryType::HiddenSources)->AddChildGroup(ZDataSummaryType::DataSource);
    definition.AddChildGroup(ZDataSummaryType::UserEnteredGroup)->AddChildGroup(ZDataSummaryType::DataSource);
    // The three groups below have no DataSource child, because their builder methods attach the
    // sources themselves.
    ZDataSummaryDefinition* calculations = definition.AddChildGroup(ZDataSummaryType::CalculationsGroup);
    calculations->AddChildGroup(ZDataSummaryType::CalculatedEquations);
    calculations->AddChildGroup(ZDataSummaryType::CalculatedConstants);
    calculations->AddChildGroup(ZDataSummaryType::ExperimentConstants);
    definition.AddChildGroup(ZDataSummaryType::HistogramGroup)->AddChildGroup(ZDataSummaryType::DataSource);
    definition.AddChildGroup(ZDataSummaryType::ClockGroup)->AddChildGroup(ZDataSummaryType::DataSource);
}

void ZDataRepository::ConstructDataSummaryGroup(ZDataSummary* node, const ZDataSummaryDefinition* definition,
                                                DataSummaryFilter::Enum filter,
                                                ZData::DataSetFilter::Enum dataSetFilter,
                                                ZData::GenericMeasurementType::Enum genericType,
                                                ZData::UnitType::Enum unitFamily,
                                                const GenericTypeList& excluded)
{
    // This is where the recursion ends. In the stock definition DataSource has no children, so the
    // tree stops at the sources and shows no data sets.
    if (node == nullptr || definition == nullptr || definition->GetType() == ZDataSummaryType::Undefined ||
        definition->GetNumberOfChildren() == 0)
        return;
    const SummaryBuilder builder(*this, filter, dataSetFilter, genericType, unitFamily, excluded);
    for (int i = 0; i < definition->GetNumberOfChildren(); ++i)
    {
        const ZDataSummaryDefinition* child = definition->GetChildAtIndex(i);
        const ZDataSummaryType::Enum type = child->GetType();
        switch (type)
        {
        case ZDataSummaryType::Sensor:
        case ZDataSummaryType::Sensors:
            // The last argument is true for Sensors alone, which is what keeps expansion-port
            // sensors out of that group.
            builder.ListSensors(node, child, type == ZDataSummaryType::Sensors);
            break;
        case ZDataSummaryType::ExpansionPortSensors:
            builder.ListExpansionPortSensor(node, child);
            break;
        case ZDataSummaryType::VideoSensor:
            if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
            {
                // Video sensors get a node without a test for type or data, so one with no
                // matching source can stay empty.
                for (Vorlan::IVideoSensor* sensor : hardware->GetAllVideoSensors())
                {
                    if (ZDataSummary* sensorNode = node->AddVideoSensorChild(sensor))
                        builder.Recurse(sensorNode, child);
                }
            }
            break;
        // Analysis objects are expanded by BuildVideoAnalysisGroup. Met directly under another
        // node, the definition adds nothing.
        case ZDataSummaryType::AnalysisObject:
            break;
        case ZDataSummaryType::CalculatedEquations:
            builder.BuildCalcEquationGroup(node, child);
            break;
        case ZDataSummaryType::CalculatedConstants:
            builder.BuildCalcConstantGroup(node, child);
            break;
        case ZDataSummaryType::ExperimentConstants:
            builder.BuildExpConstGroup(node, child, false);
            break;
        case ZDataSummaryType::ImmediateCalculations:
            builder.BuildExpConstGroup(node, child, true);
            break;
        // No group node is made for this type; the sources go straight under the current node.
        case ZDataSummaryType::DataSource:
            builder.ListDataSources(node, child);
            break;
        case ZDataSummaryType::DataSet:
            builder.ListDataSets(node);
            break;
        case ZDataSummaryType::VideoAnalysis:
            builder.BuildVideoAnalysisGroup(node, child);
            break;
        case ZDataSummaryType::HiddenSources:
            builder.BuildHiddenSourcesGroup(node, child);
            break;
        default:
            // Index, clock, video and the other named groups come through here and are filled by
            // the recursion. A type that isn't a category adds nothing.
            if (ZDataSummaryType::IsCategoryType(type))
            {
                if (ZDataSummary* group = node->AddCategoryChild(type, builder.CategoryName(type), node))
                    builder.Recurse(group, child);
            }
            break;
        }
    }
}

bool ZDataRepository::SensorHasMeasurementWithDataSets(Vorlan::ISensor* sensor) const
{
    for (ZDataSource* source : mDataSources)
    {
        auto* measurement = dynamic_cast<ZSensorMeasurement*>(source);
        // Sets created automatically don't count, so a sensor that is off and has nothing but
        // those isn't kept in the list by them.
        if (measurement != nullptr && measurement->GetVorlanSensor() == sensor &&
            measurement->GetNumberOfDataSets(ZData::DataSetFilter::NotAutoSet) >= 1)
            return true;
    }
    return false;
}

bool ZDataRepository::SensorHasMeasurementWithGenericTypeAndUnitFamily(
    Vorlan::ISensor* sensor, ZData::GenericMeasurementType::Enum genericType,
    ZData::UnitType::Enum unitFamily) const
{
    // Any type is accepted before the measurements are searched, so a sensor without a measurement
    // passes too.
    if (genericType == AnyGenericType)
        return true;
    for (ZDataSource* source : mDataSources)
    {
        auto* measurement = dynamic_cast<ZSensorMeasurement*>(source);
        if (measurement == nullptr || measurement->GetVorlanSensor() != sensor ||
            measurement->GetGenericMeasurementType() != genericType)
            continue;
        // Here the measurement's default unit must be convertible to the family, whereas the test
        // for a single source compares the group of its base unit.
        if (unitFamily == AnyUnit ||
            ZUnitManager::UnitsAreConvertable(measurement->GetDefaultUnit(), unitFamily))
            return true;
    }
    return false;
}

bool ZDataRepository::SourceMatchesGenericMeasurementTypeAndUnitFamily(
    ZDataSource* source, ZData::GenericMeasurementType::Enum genericType,
    ZData::UnitType::Enum unitFamily) const
{
    // Stands before the null check, so with any type wanted even a null source counts as a match.
    if (genericType == AnyGenericType)
        return true;
    if (source == nullptr || source->GetGenericMeasurementType() != genericType)
        return false;
    return unitFamily == AnyUnit || ZUnitManager::UnitsAreInSameGroup(unitFamily, source->GetBaseUnit());
}

bool ZDataRepository::ConstantsHasMeasurementWithGenericTypeAndUnitFamily(
    DataSummaryFilter::Enum filter, ZData::GenericMeasurementType::Enum genericType,
    ZData::UnitType::Enum unitFamily, ZData::DataSourceType::Enum type) const
{
    // A type of 0 asks for constants and calculations together; another value narrows the search
    // to that one kind, or finds nothing if it is neither.
    const bool wantConstants = type == ZData::DataSourceType::ExperimentalConstant || type == 0;
    const bool wantCalculations = type == ZData::DataSourceType::ImmediateCalculation || type == 0;
    for (ZDataSource* source : mDataSources)
    {
        // The caller's excluded types aren't known here, so a group can pass this check and still
        // end up with fewer sources than were counted.
        if (!PassesLooseVisibility(filter, source) || !PassesInternalTest(filter, source) ||
            source->IsDeleted() ||
            !SourceMatchesGenericMeasurementTypeAndUnitFamily(source, genericType, unitFamily))
            continue;
        const auto sourceType = source->GetDataSourceType();
        if (wantConstants && sourceType == ZData::DataSourceType::ExperimentalConstant)
            return true;
        // Immediate calculations count only when they are constants; equations are listed in their
        // own group.
        if (wantCalculations && sourceType == ZData::DataSourceType::ImmediateCalculation &&
            IsConstantCalculation(source))
            return true;
    }
    return false;
}

void ZDataRepository::AddRegisteredSystemConstant(RegisteredSystemConstant& registration)
{
    auto* constant = new ZExperimentalConstant(
        this, ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID(), false);
    constant->SetConstantType(registration.constantType);
    // With an empty symbol the constant keeps the symbol it was created with.
    if (!registration.symbol.isEmpty())
        constant->ZDataSource::SetSymbolName(registration.symbol);
    // A custom unit is passed as its own value together with the generic type, while other units
    // are set as the base unit.
    if (registration.unit == ZData::UnitType::CustomUnit)
        constant->_SetGenericTypeAndCustomUnit(registration.genericType, registration.customUnit, false,
                                               false);
    else
        constant->_SetGenericTypeAndBaseUnit(registration.genericType, registration.unit, true, false, false);
    // Must come last: it hands the constant over to the list and raises the added event, so type,
    // symbol and unit have to be set by then.
    AddNewSingleValueDataSource(registration.name, constant, registration.value);
}

void ZDataRepository::RemoveRegisteredSystemConstants()
{
    // The IDs are gathered first because removing sources while looping over the list would
    // disturb the loop. Constants kept for undo are gathered too.
    QList<ExperimentUID> ids;
    for (ZDataSource* source : mDataSources)
    {
        auto* constant = dynamic_cast<ZExperimentalConstant*>(source);
        if (constant != nullptr && !constant->IsUserDefinedConstant())
            ids.append(constant->GetDataSourceID());
    }
    // Goes past RemoveDataSource, which refuses constants that aren't user defined. With false
    // nothing is kept for undo, and an ID that has only a deleted constant is cleared through
    // RemoveDeletedDataSource.
    for (const ExperimentUID& id : ids)
        RemoveDataSourceFromList(id, false);
}

void ZDataRepository::ResetRegisteredSystemConstantNames(ZExperimentalConstant* constant)
{
    if (constant == nullptr)
        return;
    // The first registration with the same constant type wins, and without a match the names stay
    // as they are. Value and unit aren't reset.
    for (const RegisteredSystemConstant& registration : mRegisteredSystemConstants)
    {
        if (registration.constantType != constant->GetConstantType())
            continue;
        // The qualified calls run the ZDataSource versions even if the constant's class overrides
        // them. Unlike on adding, an empty registered symbol is written too.
        constant->ZDataSource::SetMeasurementName(registration.name);
        constant->ZDataSource::SetLongName(registration.name);
        constant->ZDataSource::SetSymbolName(registration.symbol);
        return;
    }
}
