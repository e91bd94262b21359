#pragma once
#include "DataSourceTestSupport.h"
#include "RunningRepositoryFixture.h"
#include "ZDataParameterManager.h"
#include "ZDataStorageFactory.h"
#include "TraceTestBundle.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"

#include <QGraphicsScene>
#include <memory>
#include <vector>

namespace RenderSetTest
{
// The test plot area that lets its render sets follow new data sets, as the game's does.
class FollowingPlotArea : public PlotAreaTest::TestPlotArea
{
public:
    using TestPlotArea::TestPlotArea;
    bool RenderSetShouldAddNewDataSet(ZRenderSet&, const ZDataToken&) override { return true; }
};

// A plot area with both axes, one render set on its left axis and bundles the test fills; the render
// set is the real one.
class RenderSetPlot
{
public:
    RenderSetPlot()
    {
        plotArea.DeleteHorizontalAxis();
        horizontal = new PlotAreaTest::FixedAxis(&plotArea, true, 20.0);
        plotArea.AddHorizontalAxis(horizontal);
        vertical = new PlotAreaTest::FixedAxis(&plotArea, false, 30.0);
        plotArea.AddVerticalAxis(vertical, ZAxisUsage(&plotArea, ZAxisUsage::LeftDependentAxis, 0));
        plotArea.resize(600.0, 500.0);
        renderSet = std::make_unique<ZRenderSet>(&plotArea, plotArea.GetRenderSetAggregator());
        renderSet->SetPlotArea(&plotArea);
        renderSet->SetDependentAxis(vertical);
        scene.addItem(&plotArea);
    }

    ~RenderSetPlot()
    {
        renderSet.reset();
        scene.removeItem(&plotArea);
    }

    // A renderer the render set owns over a new test bundle.
    ZTwoDimensionDataRender* Add(bool discrete = true, bool show = true)
    {
        bundles.push_back(std::make_unique<TraceTestBundle>());
        bundles.back()->discrete = discrete;
        return renderSet->CreateDataRenderer(plotArea.GetDataArea(), bundles.back().get(), horizontal,
                                             vertical, &plotArea, false, show);
    }

    // Declared first so that they outlive the renderers reading them.
    std::vector<std::unique_ptr<TraceTestBundle>> bundles;
    QGraphicsScene scene;
    FollowingPlotArea plotArea{nullptr, nullptr};
    PlotAreaTest::FixedAxis* horizontal = nullptr;
    PlotAreaTest::FixedAxis* vertical = nullptr;
    std::unique_ptr<ZRenderSet> renderSet;
};

// A measurement the real repository knows, whose data sets the test adds, over a plot with a real render
// set.
class RenderSetDataTest : public KavriTest::RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        measurement = new KavriTest::TestMeasurement(repo);
        ASSERT_TRUE(repo->_AddDataSource(measurement));
        plot = std::make_unique<RenderSetPlot>();
    }
    void TearDown() override
    {
        plot.reset();
        RunningRepositoryFixture::TearDown();
    }

    ExperimentUID AddSet(ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                         KavriTest::TestMeasurement* target = nullptr)
    {
        IDataStorage* independent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 10, 1e-9, false, false);
        IDataStorage* dependent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 10, 1e-9, false, false);
        const QString name = QStringLiteral("Set %1").arg(number);
        // A run's data sets take their name from the run's parameters.
        ZDataParameterManager* parameters = ZDataParameterManager::Instance();
        if (group == ZData::DataParameter::DataGroup::Run && parameters != nullptr &&
            !parameters->RunParameterSetExists(number))
        {
            const ExperimentUID run(QUuid::createUuid());
            parameters->CreateRunParameterSet(run);
            parameters->_SetRunParameterValue(run, ZData::DataParameter::RunNumber, number, true);
            parameters->_SetRunParameterValue(run, ZData::DataParameter::RunName, name, true);
        }
        return (target != nullptr ? target : measurement)
            ->AddSpecialDataSet(group, number, ExperimentUID(), name, ZData::IndependentVariableType::Time,
                                false, independent, dependent, 0.0);
    }

    ZDataToken General() const { return measurement->GetDataToken().ToGeneralToken(); }

    ZRenderSet& Set() { return *plot->renderSet; }

    QList<ExperimentUID> ShownSets()
    {
        QList<ExperimentUID> ids;
        for (ZTwoDimensionDataRender* renderer : Set().GetCurrentRenderers())
        {
            if (renderer->GetShowRenderer())
                ids << renderer->GetDataBundle()->GetDataTokenForInput(1).GetDataSetID();
        }
        return ids;
    }

    QList<ExperimentUID> RendererSets()
    {
        QList<ExperimentUID> ids;
        for (ZTwoDimensionDataRender* renderer : Set().GetCurrentRenderers())
            ids << renderer->GetDataBundle()->GetDataTokenForInput(1).GetDataSetID();
        return ids;
    }

    KavriTest::TestMeasurement* measurement = nullptr;
    std::unique_ptr<RenderSetPlot> plot;
};
} // namespace RenderSetTest
