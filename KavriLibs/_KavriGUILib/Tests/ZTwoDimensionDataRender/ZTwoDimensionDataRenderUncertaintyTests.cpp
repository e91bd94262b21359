/*
 * Checks that a trace passes uncertainty settings on to its bundle under the right input and side,
 * and that curve fit items survive saving and restoring. For the first part a recording bundle
 * stores what it is given and logs the setter calls as text; the tests clear that log between
 * steps and compare it whole, so an extra or misplaced call fails. For the second part a derived
 * trace makes real fit items, writes them to a DOM element and a second trace reads them back.
 */
#include "TracePlot.h"
#include "ZCurveFitDisplayItem.h"

#include <QDomDocument>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

using TraceTest::TracePlot;
using Side = ZData::ErrorUncertaintyValue;

namespace
{
// A trace bundle that keeps the uncertainty type, amounts and columns it is given and writes each call down.
class UncertaintyTraceBundle : public TraceTestBundle
{
public:
    // Input 0 is the independent variable and 1 the dependent one. Setters store the value and
    // then log it, while getters log nothing, so a hook that reads an amount and writes it back
    // leaves just the write in the log.
    void SetErrorUncertaintyType(unsigned int input, ZData::ErrorUncertaintyType::Enum t) override
    {
        type[input] = t;
        calls << QStringLiteral("type %1 %2").arg(input).arg(int(t));
    }
    ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType(unsigned int input) const override
    {
        return type[input];
    }
    void SetErrorUncertainty(unsigned int input, Side::Enum side, double value) override
    {
        // Input and side index the array unchecked, so both must be 0 or 1. Maximum is side 0 and
        // Minimum side 1, which is how they appear in the log.
        amount[input][side] = value;
        calls << QStringLiteral("amount %1 %2 %3").arg(input).arg(int(side)).arg(value);
    }
    double GetErrorUncertainty(unsigned int input, Side::Enum side) const override
    {
        return amount[input][side];
    }
    void SetErrorUncertaintyDataToken(unsigned int input, Side::Enum side, const ZDataToken& token) override
    {
        column[input][side] = token;
        // Of the token only the data source ID is logged, so tokens that differ elsewhere look
        // alike in the log.
        calls << QStringLiteral("column %1 %2 %3")
                     .arg(input)
                     .arg(int(side))
                     .arg(token.GetDataSourceID().ToString());
    }
    ZDataToken GetErrorUncertaintyDataToken(unsigned int input, Side::Enum side) const override
    {
        return column[input][side];
    }

    ZData::ErrorUncertaintyType::Enum type[2] = {ZData::ErrorUncertaintyType::DefaultAccuracy,
                                                 ZData::ErrorUncertaintyType::DefaultAccuracy};
    double amount[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    ZDataToken column[2][2];
    QStringList calls;
};

class UncertaintyTracePlot : public TracePlot
{
public:
    UncertaintyTracePlot()
    {
        // The base class has already made a plain bundle. It has to be replaced before Build hands
        // the bundle to a renderer, or the renderer would keep a pointer to the deleted one.
        delete bundle;
        uncertainty = new UncertaintyTraceBundle;
        bundle = uncertainty;
    }
    // The same object as bundle, under its own type so that tests reach its fields without a cast.
    // It must not be deleted separately.
    UncertaintyTraceBundle* uncertainty;
};

struct TypeHookCase
{
    const char* name;
    bool dependent;
    ZData::ErrorUncertaintyType::Enum type;
    QStringList calls; // what the bundle hears, the amounts being 0.3 above and 0.1 below
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of TypeHookCase. It
// makes failures show the case name.
void PrintTo(const TypeHookCase& c, std::ostream* os)
{
    *os << c.name;
}

class TraceUncertaintyTypeTest : public ::testing::TestWithParam<TypeHookCase>
{
};
} // namespace

TEST_P(TraceUncertaintyTypeTest, ATypeChangeWritesTheAmountsOfAPercentageOrASpecificValueBack)
{
    const TypeHookCase& c = GetParam();
    UncertaintyTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    const unsigned int input = c.dependent ? 1 : 0;
    // The amounts go straight into the fields, past the setters. The hook can therefore have 0.3
    // and 0.1 only by reading them from the bundle.
    plot.uncertainty->amount[input][Side::Maximum] = 0.3;
    plot.uncertainty->amount[input][Side::Minimum] = 0.1;
    plot.uncertainty->calls.clear();

    if (c.dependent)
        trace.SetDependentUncertaintyType(c.type);
    else
        trace.SetIndependentUncertaintyType(c.type);
    // The first expected entry is the type itself. The setter must log that and no amounts, which
    // are left to the hook called below.
    EXPECT_EQ(plot.uncertainty->calls, QStringList{c.calls.first()}) << "the type setter runs no hook";

    plot.uncertainty->calls.clear();
    if (c.dependent)
        trace.OnDependentUncertaintyTypeChanged();
    else
        trace.OnIndependentUncertaintyTypeChanged();
    // The hook writes the type again, then for Type1 and Type2 the maximum and the minimum, in
    // that order. For the other two types the type entry stands alone.
    EXPECT_EQ(plot.uncertainty->calls, c.calls);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, TraceUncertaintyTypeTest,
    ::testing::Values(
        TypeHookCase{"DependentSpecific",
                     true,
                     ZData::ErrorUncertaintyType::Type2,
                     {"type 1 2", "amount 1 0 0.3", "amount 1 1 0.1"}},
        TypeHookCase{"DependentPercentage",
                     true,
                     ZData::ErrorUncertaintyType::Type1,
                     {"type 1 1", "amount 1 0 0.3", "amount 1 1 0.1"}},
        TypeHookCase{"DependentDefault", true, ZData::ErrorUncertaintyType::DefaultAccuracy, {"type 1 0"}},
        TypeHookCase{"DependentColumns", true, ZData::ErrorUncertaintyType::FromDataColumns, {"type 1 3"}},
        TypeHookCase{"IndependentSpecific",
                     false,
                     ZData::ErrorUncertaintyType::Type2,
                     {"type 0 2", "amount 0 0 0.3", "amount 0 1 0.1"}}),
    [](const ::testing::TestParamInfo<TypeHookCase>& info) { return info.param.name; });

TEST(TraceUncertaintyTest, AmountAndColumnHooksEachWriteTheirOwnInputAndSide)
{
    UncertaintyTracePlot plot;
    ZTwoDimensionDataRender& trace = plot.Build();
    trace.SetMaxPercentDependentUncertainty(5.0);
    trace.SetMinSpecificIndependentUncertainty(0.25);
    const ZDataToken column(ExperimentUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}")),
                            ExperimentUID(), ZData::DataSourceType::SensorMeasurement, ZData::UnitType::None);
    trace.SetMinDataSourceDependentUncertainty(column);
    // There is one stored amount for each input and side, whatever the type. The 5.0 set as a
    // percentage is therefore also read back as the specific and the default value.
    EXPECT_DOUBLE_EQ(trace.GetMaxSpecificDependentUncertainty(), 5.0) << "percent and specific share a value";
    EXPECT_DOUBLE_EQ(trace.GetMaxDefaultDependentUncertainty(), 5.0);
    EXPECT_DOUBLE_EQ(trace.GetMinPercentIndependentUncertainty(), 0.25);

    plot.uncertainty->calls.clear();
    trace.OnMaxPercentDependentUncertaintyChanged();
    trace.OnMinSpecificIndependentUncertaintyChanged();
    trace.OnMinDataSourceDependentUncertaintyChanged();
    // No column was set for this side, so the hook writes a default token, and the log ends with
    // the text of a default ExperimentUID.
    trace.OnMaxDataSourceIndependentUncertaintyChanged();
    EXPECT_EQ(
        plot.uncertainty->calls,
        QStringList({"amount 1 0 5", "amount 0 1 0.25", "column 1 1 {11111111-2222-3333-4444-555555555555}",
                     QStringLiteral("column 0 0 %1").arg(ExperimentUID().ToString())}));
}

namespace
{
// A trace that makes a real item for every curve fit asked for, as a deriving renderer may.
class FittingTrace : public ZTwoDimensionDataRender
{
public:
    using ZTwoDimensionDataRender::ZTwoDimensionDataRender;
    // The base class returns null here and makes no item. This override ignores both flags and has
    // the trace adopt the item, so that later queries and saving find it.
    ZCurveFitDisplayItem* AddCurveFit(ZPlotAreaSupportedCurveFits type, bool, bool) override
    {
        auto* item = new ZCurveFitDisplayItem(this, type, nullptr);
        AdoptCurveFitDisplayItem(item);
        return item;
    }
};

FittingTrace* BuildFittingTrace(TracePlot& plot)
{
    auto* trace = new FittingTrace(nullptr, plot.bundle, nullptr, nullptr, plot.horizontal, plot.vertical,
                                   &plot.plotArea, nullptr, false, true);
    // The plot takes ownership, so the returned pointer is good only while plot.renderer holds
    // this trace.
    plot.renderer.reset(trace);
    return trace;
}
} // namespace

TEST(TraceDocumentTest, CurveFitItemsKeepTheirKindAndTheUsersChoicesAndUnsavedOnesAreLeftOut)
{
    TracePlot plot;
    FittingTrace* trace = BuildFittingTrace(plot);
    ZCurveFitDisplayItem* hidden = trace->AddCurveFit(QuadraticFit, true, true);
    hidden->SetShowCurveFit(false);
    // Two fits with different fates: the quadratic one is hidden but saved, the linear one is
    // marked as not to be saved.
    trace->AddCurveFit(LinearFit, true, true)->SetSaved(false);

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("ZRenderSetRenderer"));
    document.appendChild(element);
    trace->SaveAttributes(element);
    QDomElement fit = element.firstChildElement(QStringLiteral("ZRSCurveFit"));
    ASSERT_FALSE(fit.isNull());
    EXPECT_TRUE(fit.nextSiblingElement(QStringLiteral("ZRSCurveFit")).isNull())
        << "the unsaved fit is left out";
    // The kind is stored as a number in text form, while the two switches below are stored as the
    // words TRUE and FALSE.
    EXPECT_EQ(fit.attribute(QStringLiteral("ZCFDICurveFitType")), QStringLiteral("2"));
    EXPECT_EQ(fit.attribute(QStringLiteral("ZCFDIShowCurveFit")), QStringLiteral("FALSE"));
    EXPECT_EQ(fit.attribute(QStringLiteral("ZCFDIEnableCurveFit")), QStringLiteral("TRUE"));

    TracePlot other;
    FittingTrace* restored = BuildFittingTrace(other);
    // A QDomElement is a handle to a shared node, so this edits the child that RestoreAttributes
    // is about to read. With FALSE in the document, the enabled state expected below cannot have
    // come from this attribute, whereas the hidden state does come from the saved one.
    fit.setAttribute(QStringLiteral("ZCFDIEnableCurveFit"), QStringLiteral("FALSE"));
    restored->RestoreAttributes(element);
    EXPECT_FALSE(restored->GetShowCurveFits(QuadraticFit)) << "the item takes its choices back";
    EXPECT_TRUE(restored->GetEnableCurveFits(QuadraticFit)) << "and a restored fit is enabled";
    EXPECT_FALSE(restored->GetEnableCurveFits(LinearFit)) << "no item for the fit that was not saved";
}
