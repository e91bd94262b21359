/*
 * Checks how a set of drawing properties is written to and read from an XML element, copied, named
 * for undo and turned into a drawing colour. Save tests write a set beneath a parent element and
 * inspect the result, while restore tests build such a parent by hand or take it from an earlier
 * save. Both directions work on the parent, and the properties sit in a child named by
 * ElementName. Each test builds its own sets and documents, so no state passes from one test to
 * the next.
 */
#include "DomUtils.h"
#include "ZDataRenderBasicProperties.h"
#include "ZDataSymbol.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
// A property set as a plot object carries it, counting the hooks that run.
class CountingProperties : public ZDataRenderBasicProperties
{
public:
    // The overrides replace the base hooks without calling them, so a count shows that the hook
    // was reached and nothing else. Setters may reach the hooks too, which is why a test zeroes
    // the counters after its own setup.
    void OnActiveChanged() override { ++activeHooks; }
    void OnShowRendererChanged() override { ++showHooks; }
    int activeHooks = 0;
    int showHooks = 0;
};

// Returns the element that SaveAttributes adds beneath a fresh parent, not the parent itself. If
// the save adds no child of that name, the result is a null element whose attributes all read as
// empty, so a caller should assert isNull() before comparing values.
QDomElement Saved(ZDataRenderBasicProperties& properties, QDomDocument& document)
{
    QDomElement parent = document.createElement("Parent");
    document.appendChild(parent);
    properties.SaveAttributes(parent);
    return parent.firstChildElement(ZDataRenderBasicProperties::ElementName);
}

// A parent holding one properties element with the given attributes.
QDomElement ParentWith(QDomDocument& document, const QList<QPair<QString, QString>>& attributes)
{
    // The parent is what comes back, because RestoreAttributes is given the parent and looks for
    // the properties element below it. An attribute left out of the list is absent from the
    // element, which differs from one passed with an empty string.
    QDomElement parent = document.createElement("Parent");
    QDomElement element = document.createElement(ZDataRenderBasicProperties::ElementName);
    for (const auto& attribute : attributes)
        element.setAttribute(attribute.first, attribute.second);
    parent.appendChild(element);
    document.appendChild(parent);
    return parent;
}
} // namespace

// Pins the saved form of an untouched set. A changed default, a renamed attribute or a moved one
// fails here, since each of these alters the documents that the class writes.
TEST(ZDataRenderBasicPropertiesTest, FreshSetSavesDefaultsInOrder)
{
    ZDataRenderBasicProperties properties;
    QDomDocument document;
    const QDomElement element = Saved(properties, document);
    ASSERT_FALSE(element.isNull());

    // Attribute values are text in the document, so numbers are compared as strings; the two flags
    // checked here are spelled FALSE, while the mean statistic is written as 1.
    EXPECT_EQ(element.attribute("ZTDDRBPLineStyle"), "1");
    EXPECT_EQ(element.attribute("ZTDDRBPColorChoiceStrategy"), "2");
    EXPECT_EQ(element.attribute("ZTDDRBPDataSymbolSize"), "13");
    EXPECT_EQ(element.attribute("ZTDDRBPShowMeanStatistic"), "1");
    EXPECT_EQ(element.attribute("ZTDDRBPUseBlackForConnectingLine"), "FALSE");
    EXPECT_EQ(element.attribute("ZTDDRBPFillDescenderOrRectangle"), "FALSE");
    // This flag exists on the class but is left out of the saved element; the round trip test
    // below shows the effect on a restored set.
    EXPECT_FALSE(element.hasAttribute("ZTDDRBPShowNonTimeIndependentStatistic"));

    // The colour is a child element with one attribute per channel, so it does not appear in the
    // attribute order checked below. The default is opaque black: 0, 0, 0 with alpha 255.
    const QDomElement color = element.firstChildElement("ZTDDRBPBaseColor");
    ASSERT_FALSE(color.isNull());
    EXPECT_EQ(color.attribute("R"), "0");
    EXPECT_EQ(color.attribute("G"), "0");
    EXPECT_EQ(color.attribute("B"), "0");
    EXPECT_EQ(color.attribute("A"), "255");

    // The complete list, in writing order. A new saved attribute has to be added here at the
    // position where SaveAttributes writes it, because the comparison covers both the length and
    // the sequence.
    const QStringList expectedOrder = {"ZTDDRBPUsageName",
                                       "ZTDDRBPLineStyle",
                                       "ZTDDRBPShowRenderer",
                                       "ZTDDRBPLockRenderer",
                                       "ZTDDRBPShowCurveFits",
                                       "ZTDDRBPActive",
                                       "ZTDDRBPColorChoiceStrategy",
                                       "ZTDDRBPShowConnectingLines",
                                       "ZTDDRBPConnectingLineStyle",
                                       "ZTDDRBPLineThicknessSetting",
                                       "ZTDDRBPUseSolidLine",
                                       "ZTDDRBPShowDataPoints",
                                       "ZTDDRBPDataPointSize",
                                       "ZTDDRBPShowDataSymbol",
                                       "ZTDDRBPDataSymbolSize",
                                       "ZTDDRBPApplyMasterOpacity",
                                       "ZTDDRBPMasterOpacity",
                                       "ZTDDRBPAntialiasedDrawing",
                                       "ZTDDRBPShowSelectedStatistics",
                                       "ZTDDRBPShowMinimumStatistic",
                                       "ZTDDRBPShowMaximumStatistic",
                                       "ZTDDRBPShowMeanStatistic",
                                       "ZTDDRBPShowStandardDeviationStatistic",
                                       "ZTDDRBPShowStandardDeviationStatisticGradient",
                                       "ZTDDRBPShowModeStatistic",
                                       "ZTDDRBPShowMedianStatistic",
                                       "ZTDDRBPStatisticsOpacity",
                                       "ZTDDRBPSmoothingPointCount",
                                       "ZTDDRBPIndependentOffset",
                                       "ZTDDRBPDependentOffset",
                                       "ZTDDRBPShowUncertainty",
                                       "ZTDDRBPShowIndependentUncertainty",
                                       "ZTDDRBPShowDependentUncertainty",
                                       "ZTDDRBPShowAreaUnderCurve",
                                       "ZTDDRBPDataPointAppearance",
                                       "ZTDDRBPUseBlackForConnectingLine",
                                       "ZTDDRBPFillDescenderOrRectangle"};
    EXPECT_EQ(DomUtils::AttributeOrder(element), expectedOrder);
}

// The names are looked up by the number of the property, so the rows use plain integers and cast
// them. That also lets the test ask for numbers that have no name of their own.
TEST(ZDataRenderBasicPropertiesTest, UndoNamesFollowTheTableAndFallBackToNoneSelected)
{
    ZDataRenderBasicProperties properties;
    using P = ZDataRenderBasicProperties;
    // Samples from the table and its edges: 0 is the name for no selection, 38 is the last number
    // here with a name of its own, and 39, 40 and -1 fall back to the name of 0. Inserting a
    // property in the middle of the enumeration would shift the rows after it.
    const QList<QPair<int, QString>> rows = {{0, "ZTDDR_NoneSelected"},
                                             {1, "ZTDDR_ShowRenderer"},
                                             {26, "ZTDDR_ShowNonTimeIndependentStatistics"},
                                             {30, "ZTDDR_ZTDDR_ShowUncertainty"},
                                             {33, "ZTDDR_ZTDDR_ShowAreaUnderCurve"},
                                             {38, "ZTDDR_LockRenderer"},
                                             {39, "ZTDDR_NoneSelected"},
                                             {40, "ZTDDR_NoneSelected"},
                                             {-1, "ZTDDR_NoneSelected"}};
    for (const auto& row : rows)
        EXPECT_EQ(properties.GetUndoRedoName(static_cast<P::AvailableProperties>(row.first)), row.second)
            << row.first;
}

// The two ways into a set treat the same value differently: reading a document keeps an opacity of
// 7, while copying from another set brings it into the range 0.05 to 1.
TEST(ZDataRenderBasicPropertiesTest, StatisticsOpacityIsKeptOnRestoreAndClampedOnCopy)
{
    QDomDocument document;
    QDomElement parent = ParentWith(document, {{"ZTDDRBPStatisticsOpacity", "7"}});
    ZDataRenderBasicProperties restored;
    restored.RestoreAttributes(parent);
    EXPECT_DOUBLE_EQ(restored.GetStatisticsOpacity(), 7.0);

    // Pairs of source value and copied value. 7 drops to the upper bound 1, both -1 and 0 rise to
    // the lower bound 0.05, so a copy is never fully transparent, and 0.5 lies inside the range
    // and passes unchanged.
    const QList<QPair<double, double>> copies = {{7.0, 1.0}, {-1.0, 0.05}, {0.0, 0.05}, {0.5, 0.5}};
    for (const auto& copy : copies)
    {
        ZDataRenderBasicProperties source;
        source.SetStatisticsOpacity(copy.first);
        ZDataRenderBasicProperties target;
        target.CopyBasicProperties(source);
        EXPECT_DOUBLE_EQ(target.GetStatisticsOpacity(), copy.second) << copy.first;
    }
}

// An incomplete element affects the properties in two ways: some keep the value they had before
// the restore, others are overwritten with zero or an invalid colour. The setup gives three of
// them values other than their defaults so that the two cases can be told apart.
TEST(ZDataRenderBasicPropertiesTest, RestoreKeepsWhatIsMissingOnlyWhereTheDocumentMayOmitIt)
{
    QDomDocument document;
    // The size is present but empty, and the other attributes are missing altogether. An empty
    // size counts as not given, so the 7 set below survives instead of becoming 0.
    QDomElement parent = ParentWith(document, {{"ZTDDRBPDataPointSize", ""}});
    CountingProperties properties;
    properties.SetShowRenderer(false);
    properties.SetDataPointSize(7);
    properties.SetDataPointAppearance(3);
    // Cleared after the setters so that the counts below belong to the restore alone.
    properties.activeHooks = 0;
    properties.showHooks = 0;

    properties.RestoreAttributes(parent);

    EXPECT_FALSE(properties.GetShowRenderer());
    EXPECT_EQ(properties.showHooks, 0);
    EXPECT_EQ(properties.GetDataPointSize(), 7);
    // Nothing set the symbol size here, so 13 is the default of a fresh set left in place.
    EXPECT_EQ(properties.GetDataSymbolSize(), 13);
    // The line style belongs to the second group: a fresh set saves 1, yet a restore without the
    // attribute leaves 0. In the same way the appearance set to 3 goes to 0, and the missing
    // colour element gives an invalid colour instead of the default black.
    EXPECT_EQ(properties.GetLineStyle(), 0);
    EXPECT_EQ(properties.GetDataPointAppearance(), 0);
    EXPECT_FALSE(properties.GetBaseColor().isValid());
    // The active hook runs once although the element says nothing about activity, whereas the
    // renderer hook stays silent when its attribute is missing.
    EXPECT_EQ(properties.activeHooks, 1);
}

// Sends a set through a document and back. Most values are chosen to differ from what a fresh set
// holds, so a property that is skipped on either side shows up as its default.
TEST(ZDataRenderBasicPropertiesTest, SavedSetComesBackExceptTheUnsavedFlag)
{
    ZDataRenderBasicProperties original;
    original.SetUsageName("Trace");
    original.SetBaseColor(QColor(10, 20, 30, 40));
    original.SetLineStyle(4);
    original.SetShowRenderer(false);
    original.SetLockRenderer(true);
    original.SetShowCurveFits(true);
    original.SetActive(false);
    original.SetColorChoiceStrategy(1);
    original.SetConnectingLineStyle(2);
    original.SetLineThicknessSetting(3);
    original.SetDataPointSize(9);
    original.SetDataPointAppearance(2);
    original.SetShowDataSymbol(true);
    original.SetDataSymbolSize(17);
    original.SetApplyMasterOpacity(true);
    original.SetMasterOpacity(55.5);
    original.SetShowMedianStatistic(true);
    original.SetStatisticsOpacity(0.25);
    // Set to true on purpose: the flag is not saved, so the restored set must still report false
    // further down.
    original.SetShowNonTimeIndependentStatistic(true);
    original.SetDataSmoothingSpan(5);
    original.SetIndependentOffset(-1.5);
    original.SetDependentOffset(2.25);
    original.SetShowUncertainty(false);
    original.SetShowDependentUncertainty(true);
    original.SetShowAreaUnderCurve(true);
    original.SetUseBlackForConnectingLine(true);
    QDomDocument document;
    // Built here instead of through Saved, because the restore needs the parent and that helper
    // returns the child.
    QDomElement parent = document.createElement("Parent");
    document.appendChild(parent);
    original.SaveAttributes(parent);

    ZDataRenderBasicProperties restored;
    restored.RestoreAttributes(parent);

    EXPECT_EQ(restored.GetUsageName(), "Trace");
    EXPECT_EQ(restored.GetBaseColor(), QColor(10, 20, 30, 40));
    EXPECT_EQ(restored.GetLineStyle(), 4);
    EXPECT_FALSE(restored.GetShowRenderer());
    EXPECT_TRUE(restored.GetLockRenderer());
    EXPECT_TRUE(restored.GetShowCurveFits());
    EXPECT_FALSE(restored.GetActive());
    EXPECT_EQ(restored.GetColorChoiceStrategy(), 1);
    EXPECT_EQ(restored.GetConnectingLineStyle(), 2);
    EXPECT_EQ(restored.GetLineThicknessSetting(), 3);
    EXPECT_EQ(restored.GetDataPointSize(), 9);
    EXPECT_EQ(restored.GetDataPointAppearance(), 2);
    EXPECT_TRUE(restored.GetShowDataSymbol());
    EXPECT_EQ(restored.GetDataSymbolSize(), 17);
    EXPECT_TRUE(restored.GetApplyMasterOpacity());
    EXPECT_DOUBLE_EQ(restored.GetMasterOpacity(), 55.5);
    EXPECT_TRUE(restored.GetShowMedianStatistic());
    // Not touched on the original, so this checks that a default of true also survives next to the
    // median flag that was switched on.
    EXPECT_TRUE(restored.GetShowMeanStatistic());
    EXPECT_DOUBLE_EQ(restored.GetStatisticsOpacity(), 0.25);
    EXPECT_FALSE(restored.GetShowNonTimeIndependentStatistic());
    EXPECT_EQ(restored.GetDataSmoothingSpan(), 5);
    EXPECT_DOUBLE_EQ(restored.GetIndependentOffset(), -1.5);
    EXPECT_DOUBLE_EQ(restored.GetDependentOffset(), 2.25);
    EXPECT_FALSE(restored.GetShowUncertainty());
    EXPECT_TRUE(restored.GetShowDependentUncertainty());
    EXPECT_FALSE(restored.GetShowIndependentUncertainty());
    EXPECT_TRUE(restored.GetShowAreaUnderCurve());
    EXPECT_TRUE(restored.GetUseBlackForConnectingLine());
    EXPECT_FALSE(restored.GetFillDescenderOrRectangle());
}

// Reading limits each of the three sizes to 0 through 100: 5000 becomes 100, -3 becomes 0, and the
// largest 32-bit integer becomes 100.
TEST(ZDataRenderBasicPropertiesTest, SizesFromADocumentAreBoundedToAHundredPixels)
{
    QDomDocument document;
    QDomElement parent = ParentWith(document, {{"ZTDDRBPDataPointSize", "5000"},
                                               {"ZTDDRBPDataSymbolSize", "-3"},
                                               {"ZTDDRBPLineThicknessSetting", "2147483647"}});
    ZDataRenderBasicProperties properties;
    properties.RestoreAttributes(parent);
    EXPECT_EQ(properties.GetDataPointSize(), 100);
    EXPECT_EQ(properties.GetDataSymbolSize(), 0);
    EXPECT_EQ(properties.GetLineThicknessSetting(), 100);
}

// The order of the calls matters to this test: the size 20 is already in place when the symbol
// arrives, and the symbol is given that size while keeping its own shape.
TEST(ZDataRenderBasicPropertiesTest, DataSymbolTakesTheCurrentSymbolSize)
{
    ZDataRenderBasicProperties properties;
    properties.SetDataSymbolSize(20);
    properties.SetDataSymbol(ZDataSymbol(ZDataSymbol::Diamond));
    EXPECT_EQ(properties.GetDataSymbolRenderer().GetDataSymbol().GetSize(), 20);
    EXPECT_EQ(properties.GetDataSymbolRenderer().GetDataSymbol().GetShape(), ZDataSymbol::Diamond);
}

// The colour depends on three settings together: whether the set is active, which strategy applies
// to inactive sets, and whether the master opacity is used. The opacity itself stays at its
// default.
TEST(ZDataRenderBasicPropertiesTest, DrawingColourFollowsActivityAndStrategy)
{
    struct Row
    {
        bool active;
        int strategy;
        bool applyOpacity;
        QColor expected;
    };
    const QColor base(10, 20, 30);
    // For an active set under strategy 2, the opacity only lowers alpha to 25. Inactive under
    // strategy 2 keeps the base colour at alpha 80, or 12 with the opacity, which is below either
    // effect alone. Strategy 1 swaps the base for the grey 235, and strategy 0 returns the base
    // untouched even with the opacity switched on.
    const QList<Row> rows = {{true, 2, false, base},
                             {true, 2, true, QColor(10, 20, 30, 25)},
                             {false, 2, false, QColor(10, 20, 30, 80)},
                             {false, 2, true, QColor(10, 20, 30, 12)},
                             {false, 1, false, QColor(235, 235, 235)},
                             {false, 1, true, QColor(235, 235, 235, 25)},
                             {false, 0, true, base}};
    for (const Row& row : rows)
    {
        ZDataRenderBasicProperties properties;
        properties.SetBaseColor(base);
        properties.SetActive(row.active);
        properties.SetColorChoiceStrategy(row.strategy);
        properties.SetApplyMasterOpacity(row.applyOpacity);
        EXPECT_EQ(properties.GetDrawingColor(), row.expected)
            << row.active << " " << row.strategy << " " << row.applyOpacity;
    }
}
