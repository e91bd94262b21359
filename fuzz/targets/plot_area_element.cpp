#include "FuzzTarget.h"

#include "IPlotAreaOwner.h"
#include "ZPlotArea.h"

#include <QApplication>

namespace
{
// The plot area as the game derives it, with the render-set callbacks left empty.
class FuzzPlotArea : public ZPlotArea
{
public:
    using ZPlotArea::ZPlotArea;

    void RenderSetPrimaryDataSourceAdded(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetPrimaryDataSourceRemoved(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetDataSourceUndeleted(ZRenderSet&, ZData::IDataSource*, const ZDataToken&) override {}
    void RenderSetDataSourceDeleted(ZRenderSet&, ZData::IDataSource*, const ZDataToken&) override {}
    void RenderSetRendererBeingCreated(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetChangingVisibilityForNewDataSet(ZRenderSet&, bool) override {}
    void RenderSetRendererRequestingActivationChange(ZRenderSet&, const ZDataToken&, bool, bool,
                                                     bool) override
    {
    }
    void RenderSetRendererActivationChanged(ZRenderSet&, const ZDataToken&, bool) override {}
    void RenderSetRendererDataAttributesChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererTypeChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererDataSetDeleted(ZRenderSet&, ZTwoDimensionDataRender*, bool) override {}
    void RenderSetMeasurementDataDeleted(ZRenderSet&, const ZDataToken&, bool) override {}
    void RenderSetMeasurementDataUndeleted(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetMeasurementDataSetAdded(ZRenderSet&, ZData::ZDataSetAddedEventArgs&) override {}
    void RenderSetCurveFitDisplayItemActivationChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemVisibilityChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemEnabledChange(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemBeingDestroyed(ZRenderSet&, ZCurveFitDisplayItem*) override {}
};

// Maps menu indices and types one to one, so that every checked fit of a document is kept.
class FuzzOwner : public IPlotAreaOwner
{
public:
    int GetCurveFitTypeFromMenuIndex(int menuIndex) override { return menuIndex; }
    int GetCurveFitMenuIndexFromType(int type) override { return type; }
    int GetCurveFitMenuIndexFromSavedIndex(int savedIndex) override { return savedIndex; }
};
} // namespace

QCoreApplication* KavriFuzz::CreateApplication(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
}

// A "ZPlotArea" element with its children as a document holds it: opened into a plot area, which saves
// itself again and must read back what it wrote.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    QDomDocument input;
    QDomElement root = KavriFuzz::ParseRoot(data, size, input);
    if (root.isNull())
        return 0;
    FuzzOwner owner;
    FuzzPlotArea plotArea(nullptr, &owner);
    plotArea.AddRenderSet(plotArea.CreateRenderSet());
    plotArea.RestoreAttributes(root);
    if (plotArea.GetLeftAxes().size() > ZPlotArea::MaximumRestoredAxesPerSide ||
        plotArea.GetRightAxes().size() > ZPlotArea::MaximumRestoredAxesPerSide)
        KavriFuzz::Fail("a document made more dependent axes than a side holds");

    QDomDocument output;
    QDomElement saved = output.createElement(QStringLiteral("Workspace"));
    output.appendChild(saved);
    plotArea.SaveAttributes(saved);
    if (saved.firstChildElement(QStringLiteral("ZPlotArea")).isNull())
        KavriFuzz::Fail("the plot area saved nothing");

    FuzzPlotArea again(nullptr, &owner);
    again.AddRenderSet(again.CreateRenderSet());
    again.RestoreAttributes(saved);
    if (again.GetRenderSets().size() != plotArea.GetRenderSets().size())
        KavriFuzz::Fail("the saved render sets do not read back");
    return 0;
}
