#include "FuzzTarget.h"

#include "IPlotAreaOwner.h"
#include "PlotAreaTestSupport.h"
#include "ZPlotArea.h"

#include <QApplication>

namespace
{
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
    PlotAreaTest::TestPlotArea plotArea(nullptr, &owner);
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

    PlotAreaTest::TestPlotArea again(nullptr, &owner);
    again.AddRenderSet(again.CreateRenderSet());
    again.RestoreAttributes(saved);
    if (again.GetRenderSets().size() != plotArea.GetRenderSets().size())
        KavriFuzz::Fail("the saved render sets do not read back");
    return 0;
}
