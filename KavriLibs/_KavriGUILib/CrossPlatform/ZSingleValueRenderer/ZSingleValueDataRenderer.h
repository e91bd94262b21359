#pragma once
#include "IDataBundleOwner.h"
#include "ZDataToken.h"
#include "ZSingleValueRenderer.h"

namespace ZData
{
class IDataBundle;
class IDataSource;
class ISingleValueDataSource;
class ZBundleDataChangedEventArgs;
class ZDataBundleDeletedEventArgs;
class ZDataSymbolChangedEventArgs;
class ZNameChangedEventArgs;
} // namespace ZData

// The value of one single-value source (a constant, an immediate calculation) as a marker beside its
// trace. It reads the value through a one-input bundle of its own and follows the source's name and
// symbol.
class ZSingleValueDataRenderer : public ZSingleValueRenderer, public ZData::IDataBundleOwner
{
public:
    ZSingleValueDataRenderer(QGraphicsWidget* parent, ZTwoDimensionDataRender* owner, ZLinearAxis* axis,
                             ZPlotArea* plotArea, QString label, ZDataValue value, ZDataValueRole role,
                             QColor colour, double opacity, QFont font,
                             ZData::ISingleValueDataSource& source);
    ~ZSingleValueDataRenderer() override;

    void SetUnitOfMeasure(ZData::UnitType::Enum unit) override;
    void SetAdapterToken(const ZAdapterToken& token) override;
    void UpdateDataValue();
    ZDataToken GetDataTokenForDisplayedDataSource() const;
    bool IsUsingThisData(ZDataToken& token) const;
    ZData::IDataBundle* GetDataBundle() const { return mBundle; }

    QString GetBundleOwnerDescription() override { return mBundleOwnerDescription; }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

private:
    void AddSingleValueDataSourceEvents();
    void RemoveSingleValueDataSourceEvents();
    void AddDataBundle1DEvents();
    void RemoveDataBundle1DEvents();
    void TakeSymbolColour();
    void OnDataSourceNameChanged(ZData::IDataSource& source, ZData::ZNameChangedEventArgs& args);
    void OnSingleValueDataSymbolChanged(ZData::ISingleValueDataSource& source,
                                        ZData::ZDataSymbolChangedEventArgs& args);
    void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args);
    void OnBundleDeleted(ZData::IDataBundle& bundle, ZData::ZDataBundleDeletedEventArgs& args);

    QString mBundleOwnerDescription = QStringLiteral("ZSingleValueDataRenderer");
    ZData::IDataBundle* mBundle = nullptr;
    ZData::ISingleValueDataSource& mSource;
    bool mSourceEventsSubscribed = false;
    bool mColourTaken = false;
};
