#pragma once
#include "ZDataSummaryCategory.h"
#include "ZDataSummaryDefinition.h"
#include <memory>

namespace Vorlan
{
class ISensor;
class IVideoSensor;
} // namespace Vorlan

namespace ZData
{
class IAnalysisObjectInfo;
class IDataInfo;
class IDataSource;
} // namespace ZData

// A tree of pickable data columns built by the repository in the shape of a ZDataSummaryDefinition.
// Each node holds one item whose kind follows its type; category nodes own theirs.
class ZDataSummary : public ZDataSummaryDefinition
{
public:
    ZDataSummary() = default;
    ~ZDataSummary() override;

    // An item-less node; null for a type outside 2 to 23.
    ZDataSummary* AddChildGroup(ZDataSummaryType::Enum type) override;
    ZDataSummary* GetChildAtIndex(int index) const override;

    // Nodes with an item; each answers null, adding nothing, for a type outside 2 to 23.
    ZDataSummary* AddSensorChild(ZDataSummaryType::Enum type, Vorlan::ISensor* sensor);
    ZDataSummary* AddVideoSensorChild(Vorlan::IVideoSensor* sensor);
    ZDataSummary* AddAnalysisObjectChild(ZData::IAnalysisObjectInfo* info);
    ZDataSummary* AddDataSourceChild(ZData::IDataSource* source);
    ZDataSummary* AddDataSetChild(ZData::IDataInfo* info);
    ZDataSummary* AddCategoryChild(ZDataSummaryType::Enum type, const QString& name, ZDataSummary* parent);

    // Each accessor answers the item only for its types, else null.
    Vorlan::ISensor* GetSensor() const;
    Vorlan::IVideoSensor* GetVideoSensor() const;
    ZData::IAnalysisObjectInfo* GetAnalysisObjectInfo() const;
    ZData::IDataSource* GetDataSource() const;
    ZData::IDataInfo* GetDataInfo() const;
    ZDataSummaryCategory* GetCategory() const;

private:
    explicit ZDataSummary(ZDataSummaryType::Enum type) : ZDataSummaryDefinition(type) {}
    ZDataSummary* AddNode(ZDataSummaryType::Enum type, void* item);

    void* mItem = nullptr;
    std::unique_ptr<ZDataSummaryCategory> mCategory;
};
