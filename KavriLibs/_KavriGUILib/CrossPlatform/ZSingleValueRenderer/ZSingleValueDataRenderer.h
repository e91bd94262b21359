/*
 * Declares a marker bound for life to one data source, adding source and bundle event handling to
 * the placing and painting it inherits. Public Add and Remove methods come in pairs for the
 * source, its single-value side and the bundle, backed by private helpers that take an add flag.
 * Several source events have empty handlers here, so they leave the marker as it is.
 */
#pragma once
#include "IDataBundleOwner.h"
#include "ZDataToken.h"
#include "ZSingleValueRenderer.h"

namespace ZData
{
// Pointers and references are enough for these types in this header, so they are just declared.
// IDataBundleOwner is a base class and needs its full definition, hence the include.
class IDataBundle;
class IDataSource;
class ISingleValueDataSource;
class ZBundleDataChangedEventArgs;
class ZDataBundleDeletedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceTypeChangingArgs;
class ZDataSourceUndeletedEventArgs;
class ZDataSymbolChangedEventArgs;
class ZInputUnitChangedEventArgs;
class ZNameChangedEventArgs;
class ZNumberFormatterChangedEventArgs;
class ZSingleValueChangedEventArgs;
class ZUnitChangedEventArgs;
class ZVisibilityChangedEventArgs;
} // namespace ZData

// The value of one single-value source (a constant, an immediate calculation) as a marker beside its
// trace. It reads the value through a one-input bundle of its own and follows the source's name, symbol
// and deletion.
class ZSingleValueDataRenderer : public ZSingleValueRenderer, public ZData::IDataBundleOwner
{
public:
    // Takes no unit, unlike the base constructor, so the implementation has to supply one to the
    // base. The source is taken by reference and therefore can't be null.
    ZSingleValueDataRenderer(QGraphicsWidget* parent, ISingleValueRendererOwner* owner, ZLinearAxis* axis,
                             IRendererPlotArea* plotArea, QString label, ZDataValue value,
                             ZDataValueRole role, QColor colour, double opacity, QFont font,
                             ZData::ISingleValueDataSource& source);
    ~ZSingleValueDataRenderer() override;

    void SetUnitOfMeasure(ZData::UnitType::Enum unit) override;
    void SetAdapterToken(const ZAdapterToken& token) override;
    void UpdateDataValue();
    ZDataToken GetDataTokenForDisplayedDataSource() const;
    bool IsUsingThisData(ZDataToken& token) const;
    // Null until a bundle has been assigned, so callers must check the result.
    ZData::IDataBundle* GetDataBundle() const { return mBundle; }
    bool IsSubscribedToSource() const { return mSourceEventsSubscribed; }

    QString GetBundleOwnerDescription() override { return mBundleOwnerDescription; }
    bool AllowsOffsetAdapter() override { return false; }
    // Refuses whatever pair of sources is offered. The source is held as a reference, which can't
    // be pointed at another object later.
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

    void AddDataSourceEvents(ZData::IDataSource& source);
    void RemoveDataSourceEvents(ZData::IDataSource& source);
    void AddSingleValueDataSourceEvents(ZData::ISingleValueDataSource& source);
    void RemoveSingleValueDataSourceEvents(ZData::ISingleValueDataSource& source);
    void AddDataBundle1DEvents();
    void RemoveDataBundle1DEvents();

private:
    void SubscribeDataSourceEvents(ZData::IDataSource& source, bool add);
    void SubscribeSingleValueEvents(ZData::ISingleValueDataSource& source, bool add);
    void SubscribeBundleEvents(bool add);
    void TakeSymbolColour(const ZDataSymbol& symbol);

    // Empty, so a change of the source's type has no effect through this handler.
    void OnDataSourceTypeChanging(ZData::IDataSource&, ZData::ZDataSourceTypeChangingArgs&) {}
    void OnDataSourceNameChanged(ZData::IDataSource& source, ZData::ZNameChangedEventArgs& args);
    // Empty as well: hiding or showing the source doesn't hide or show the marker from here.
    void OnDataSourceVisibilityChanged(ZData::IDataSource&, ZData::ZVisibilityChangedEventArgs&) {}
    void OnDataSourceDeleted(ZData::IDataSource& source, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataSourceUndeleted(ZData::IDataSource& source, ZData::ZDataSourceUndeletedEventArgs& args);
    void OnDataSourceDefaultUnitChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs&) {}
    void OnDataSourceDefaultNumberFormatterChanged(ZData::IDataSource&,
                                                   ZData::ZNumberFormatterChangedEventArgs&)
    {
    }
    // The value arrives through the bundle.
    void OnSingleValueDataValueChanged(ZData::ISingleValueDataSource&, ZData::ZSingleValueChangedEventArgs&)
    {
    }
    void OnSingleValueDataSymbolChanged(ZData::ISingleValueDataSource& source,
                                        ZData::ZDataSymbolChangedEventArgs& args);
    void OnInputBaseUnitChanged(ZData::IDataBundle& bundle, ZData::ZInputUnitChangedEventArgs& args);
    void OnInputDefaultUnitChanged(ZData::IDataBundle& bundle, ZData::ZInputUnitChangedEventArgs& args);
    void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args);
    void OnBundleDeleted(ZData::IDataBundle& bundle, ZData::ZDataBundleDeletedEventArgs& args);

    QString mBundleOwnerDescription = QStringLiteral("ZSingleValueDataRenderer");
    ZData::IDataBundle* mBundle = nullptr;
    // The source must outlive each use made of it here, as a reference can't be cleared when its
    // object goes.
    ZData::ISingleValueDataSource& mSource;
    bool mSourceEventsSubscribed = false;
};
