/*
 * Builds the summary tree and gives typed access to what its nodes hold. The public Add methods
 * funnel into AddNode, which stores the item as an untyped pointer, and the node's type later
 * decides which accessor may cast it back. Items are not owned, but child nodes and category
 * records are.
 */
#include "ZDataSummary.h"

ZDataSummary::~ZDataSummary()
{
    // The base destructor clears again and then finds an empty list.
    Clear();
}

ZDataSummary* ZDataSummary::AddNode(ZDataSummaryType::Enum type, void* item)
{
    if (!ZDataSummaryType::IsValidChildType(type))
        return nullptr;
    auto* child = new ZDataSummary(type);
    child->mItem = item;
    // From here the base class owns the child and deletes it in Clear, so callers must not delete
    // the returned node.
    AppendChild(child);
    return child;
}

ZDataSummary* ZDataSummary::AddChildGroup(ZDataSummaryType::Enum type)
{
    return AddNode(type, nullptr);
}

ZDataSummary* ZDataSummary::GetChildAtIndex(int index) const
{
    // The cast holds because nodes enter this tree only through AddNode, which creates
    // ZDataSummary objects.
    return static_cast<ZDataSummary*>(ZDataSummaryDefinition::GetChildAtIndex(index));
}

ZDataSummary* ZDataSummary::AddSensorChild(ZDataSummaryType::Enum type, Vorlan::ISensor* sensor)
{
    return AddNode(type, sensor);
}

ZDataSummary* ZDataSummary::AddVideoSensorChild(Vorlan::IVideoSensor* sensor)
{
    return AddNode(ZDataSummaryType::VideoSensor, sensor);
}

ZDataSummary* ZDataSummary::AddAnalysisObjectChild(ZData::IAnalysisObjectInfo* info)
{
    return AddNode(ZDataSummaryType::AnalysisObject, info);
}

ZDataSummary* ZDataSummary::AddDataSourceChild(ZData::IDataSource* source)
{
    return AddNode(ZDataSummaryType::DataSource, source);
}

ZDataSummary* ZDataSummary::AddDataSetChild(ZData::IDataInfo* info)
{
    return AddNode(ZDataSummaryType::DataSet, info);
}

ZDataSummary* ZDataSummary::AddCategoryChild(ZDataSummaryType::Enum type, const QString& name,
                                             ZDataSummary* parent)
{
    if (!ZDataSummaryType::IsCategoryType(type))
        return nullptr;
    // Cannot be null here, since the category types 13 to 23 all lie within the valid child range
    // 2 to 23.
    ZDataSummary* child = AddNode(type, nullptr);
    child->mCategory.reset(
        new ZDataSummaryCategory{name, type == ZDataSummaryType::HiddenSources ? parent : nullptr});
    return child;
}

Vorlan::ISensor* ZDataSummary::GetSensor() const
{
    // A video-sensor node holds a video sensor, which is not a Vorlan::ISensor.
    const int type = GetType();
    // The range covers types 2 to 4, so VideoSensor, which is 5, falls just outside it.
    return type >= ZDataSummaryType::Sensor && type <= ZDataSummaryType::ExpansionPortSensors
               ? static_cast<Vorlan::ISensor*>(mItem)
               : nullptr;
}

Vorlan::IVideoSensor* ZDataSummary::GetVideoSensor() const
{
    return GetType() == ZDataSummaryType::VideoSensor ? static_cast<Vorlan::IVideoSensor*>(mItem) : nullptr;
}

ZData::IAnalysisObjectInfo* ZDataSummary::GetAnalysisObjectInfo() const
{
    return GetType() == ZDataSummaryType::AnalysisObject ? static_cast<ZData::IAnalysisObjectInfo*>(mItem)
                                                         : nullptr;
}

ZData::IDataSource* ZDataSummary::GetDataSource() const
{
    return GetType() == ZDataSummaryType::DataSource ? static_cast<ZData::IDataSource*>(mItem) : nullptr;
}

ZData::IDataInfo* ZDataSummary::GetDataInfo() const
{
    return GetType() == ZDataSummaryType::DataSet ? static_cast<ZData::IDataInfo*>(mItem) : nullptr;
}

ZDataSummaryCategory* ZDataSummary::GetCategory() const
{
    // Still null for a category node made through AddChildGroup, which creates no category record.
    return ZDataSummaryType::IsCategoryType(GetType()) ? mCategory.get() : nullptr;
}
