/*
 * Writes a render set into a QDomDocument, reads it back into a new set, and compares element
 * order and restored state. The fixture holds the document and the second measurement, and its
 * helpers fill the set and save it under a parent element. Restoring takes that same parent, not
 * the set's own element. The axis usage tests parse literal XML instead, so reading is checked
 * apart from writing. The last test joins the two: a set reads literal XML and must find the axis
 * it names on the plot.
 */
#include "ZLinearAxis.h"
#include "ZRenderSet/RenderSetTestSupport.h"

#include <QDomDocument>
#include <QDomElement>
#include <gtest/gtest.h>
#include <ostream>

using Group = ZData::DataParameter::DataGroup;
using RenderSetTest::RenderSetDataTest;

namespace
{
QStringList ChildNames(const QDomElement& element)
{
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    return names;
}

class RenderSetDocumentTest : public RenderSetDataTest
{
protected:
    // Two measurements, three runs shown: two of the first, one of the second.
    void ShowTwoMeasurements()
    {
        other = new KavriTest::TestMeasurement(repo);
        ASSERT_TRUE(repo->_AddDataSource(other));
        // Adding a token is what makes the renderers, so the runs and the show-all behaviour must
        // be in place before the tokens. Two runs for the first token and one for the second give
        // the 3 asserted below.
        AddSet(Group::Run, 1);
        AddSet(Group::Run, 2);
        AddSet(Group::Run, 1, other);
        plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
        Set().AddPrimaryDataSourceToken(General(), true, false);
        Set().AddPrimaryDataSourceToken(other->GetDataToken(), true, false);
        ASSERT_EQ(3, Set().GetCurrentRenderers().size());
    }

    // The set appends its own element beneath the returned parent. RestoreAttributes expects the
    // same parent, so a test can pass the result straight on.
    QDomElement Save()
    {
        QDomElement parent = document.createElement(QStringLiteral("Parent"));
        document.appendChild(parent);
        Set().SaveAttributes(parent);
        return parent;
    }

    QDomDocument document;
    // Null until ShowTwoMeasurements runs, so a test must call that before it uses this pointer.
    KavriTest::TestMeasurement* other = nullptr;
};
} // namespace

TEST_F(RenderSetDocumentTest, SavedSetHoldsItsUsageAxisTokensAndRenderersInOrder)
{
    ShowTwoMeasurements();
    const QDomElement element = Save().firstChildElement(QStringLiteral("ZRenderSet"));
    ASSERT_FALSE(element.isNull());
    EXPECT_EQ(QString::number(Set().GetInstanceIdentifier()), element.attribute("ZRSInstanceIdentifier"));
    const QString token = QStringLiteral("ZRSNonDataSelectorProvidedInputs");
    const QString renderer = QStringLiteral("ZRSIndividualRenederer");
    // Comparing whole lists fixes the order as well as the number: one usage, one axis, two tokens
    // for the two measurements and three renderers, seven children together.
    EXPECT_EQ((QStringList{"ZAxisUsage", "ZLinearAxis", token, token, renderer, renderer, renderer}),
              ChildNames(element));
    const QDomElement usage = element.firstChildElement(QStringLiteral("ZAxisUsage"));
    // Index and role are stored as plain numbers, so the numeric values of the roles are part of
    // the saved format and renumbering them would change what saved documents mean.
    EXPECT_EQ(QStringLiteral("0"), usage.attribute("ZAUIndex"));
    EXPECT_EQ(QStringLiteral("1"), usage.attribute("ZAUAxisRole"));
}

TEST_F(RenderSetDocumentTest, RestoringGivesBackTheMeasurementsAndRenderersButNotADeletedOne)
{
    ShowTwoMeasurements();
    QDomElement parent = Save();
    // The token and the data set identifiers are copied now because the set they come from is
    // destroyed two lines down.
    const ZDataToken first = General();
    const QList<ExperimentUID> sets = RendererSets();
    plot->renderSet.reset();
    // Removing the source after saving leaves the document naming a measurement the repository no
    // longer has.
    ASSERT_TRUE(repo->RemoveDataSource(other->GetDataSourceID(), true));

    // The new set is given no dependent axis here, so the one found after restoring must come from
    // the saved elements.
    plot->renderSet = std::make_unique<ZRenderSet>(&plot->plotArea, plot->plotArea.GetRenderSetAggregator());
    Set().RestoreAttributes(parent);
    EXPECT_EQ(plot->vertical, Set().GetDependentAxis());
    // The removed measurement's token is dropped on restoring, while its renderer still counts
    // towards the 3 below. That is why just the first two identifiers, those of the surviving
    // measurement, are compared.
    EXPECT_EQ(QList<ZDataToken>{first}, Set().GetPrimaryDataSourceTokens());
    EXPECT_EQ(QList<ZData::IDataMeasurement*>{measurement}, Set().GetSubscribedMeasurements());
    ASSERT_EQ(3, Set().GetCurrentRenderers().size()) << "each saved renderer restores what it names";
    EXPECT_EQ(sets.mid(0, 2), RendererSets().mid(0, 2));
    for (ZTwoDimensionDataRender* renderer : Set().GetCurrentRenderers())
        EXPECT_EQ(plot->plotArea.GetDataArea(), renderer->parentItem());
}

TEST_F(RenderSetDocumentTest, ARestoredIdentifierRaisesTheCounterButNeverLowersIt)
{
    // The temporary set takes one number from the shared counter. If it gets 10, then restored is
    // built with 11, reads 14, and the next new set gets 15. Reading 1 afterwards changes that one
    // set, and the next new set gets 16, not 2.
    const int counter = ZRenderSet(nullptr, nullptr).GetInstanceIdentifier();
    QDomElement parent = document.createElement(QStringLiteral("Parent"));
    QDomElement element = document.createElement(QStringLiteral("ZRenderSet"));
    element.setAttribute(QStringLiteral("ZRSInstanceIdentifier"), counter + 4);
    parent.appendChild(element);
    ZRenderSet restored(&plot->plotArea, nullptr);
    restored.RestoreAttributes(parent);
    EXPECT_EQ(counter + 4, restored.GetInstanceIdentifier());
    EXPECT_EQ(counter + 5, ZRenderSet(nullptr, nullptr).GetInstanceIdentifier());

    element.setAttribute(QStringLiteral("ZRSInstanceIdentifier"), 1);
    restored.RestoreAttributes(parent);
    EXPECT_EQ(1, restored.GetInstanceIdentifier());
    EXPECT_EQ(counter + 6, ZRenderSet(nullptr, nullptr).GetInstanceIdentifier());
}

namespace
{
struct UsageCase
{
    const char* name;
    const char* element; // the attributes of "ZAxisUsage", or null for no such child
    // Role and index are what the usage must report after Open.
    ZAxisUsage::AxisRole role;
    int index;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class AxisUsageDocumentTest : public ::testing::TestWithParam<UsageCase>
{
};
} // namespace

TEST_P(AxisUsageDocumentTest, AUsageReadsWhatItsElementSays)
{
    QDomDocument document;
    QString text = QStringLiteral("<Parent>");
    if (GetParam().element != nullptr)
        text += QStringLiteral("<ZAxisUsage %1/>").arg(QString::fromUtf8(GetParam().element));
    text += QStringLiteral("</Parent>");
    ASSERT_TRUE(document.setContent(text));
    QDomElement parent = document.documentElement();
    // The starting role and index differ from what the two cases with an element expect, so a
    // usage left untouched cannot pass for one that was read.
    ZAxisUsage usage(nullptr, ZAxisUsage::LeftDependentAxis, 3);
    usage.Open(parent);
    EXPECT_EQ(GetParam().role, usage.GetAxisRole());
    EXPECT_EQ(GetParam().index, usage.GetIndex());
}

// In the second case "x" is not a number and the role attribute is absent. Both read as 0, which
// is NoRole for the role, and they replace the starting values. Without an element the usage keeps
// LeftDependentAxis and 3.
INSTANTIATE_TEST_SUITE_P(
    Elements, AxisUsageDocumentTest,
    ::testing::Values(UsageCase{"FirstRightAxis", "ZAUIndex=\"0\" ZAUAxisRole=\"2\"",
                                ZAxisUsage::RightDependentAxis, 0},
                      UsageCase{"UnreadableNumbersReadAsZero", "ZAUIndex=\"x\"", ZAxisUsage::NoRole, 0},
                      UsageCase{"NoElementLeavesTheUsage", nullptr, ZAxisUsage::LeftDependentAxis, 3}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(RenderSetDocumentTest, AUsageOfTheFirstRightAxisFindsThatAxis)
{
    // The axis has to be on the plot area before restoring, since the saved usage holds a role and
    // an index, not the axis itself. Role 2 with index 0 then leads to this one.
    auto* right = new PlotAreaTest::FixedAxis(&plot->plotArea, false, 30.0);
    plot->plotArea.AddVerticalAxis(right, ZAxisUsage(&plot->plotArea, ZAxisUsage::RightDependentAxis, 0));
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<Parent><ZRenderSet ZRSInstanceIdentifier=\"1\"><ZAxisUsage ZAUIndex=\"0\" ZAUAxisRole=\"2\"/>"
        "</ZRenderSet></Parent>")));
    QDomElement parent = document.documentElement();
    ZRenderSet restored(&plot->plotArea, nullptr);
    restored.RestoreAttributes(parent);
    EXPECT_EQ(right, restored.GetDependentAxis());
}
