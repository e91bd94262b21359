/*
 * These tests check the picture a bundle draws of itself by handing it a scene that records each
 * requested item instead of drawing it. The bundle comes first, then for each input a chain of its
 * adapters and its data set, each hanging under the one before. Labels, kinds, levels, colours and
 * parents are then compared with the live objects, whose addresses appear in the labels. A bundle
 * and its inputs must therefore still exist when the labels are checked.
 */
#include "ColumnInputTestSupport.h"
#include "IDiagramItem.h"
#include "IDiagramScene.h"
#include "ZAdapterOffset.h"
#include "ZDataBundle.h"
#include "ZDataBundleSeam.h"
#include "ZQuickCalcAdapter.h"
#include "ZSmoothAdapter.h"
#include "ZUnitConverterAdapter.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KavriTest;

namespace
{
// Keeps every item it is asked for, in order, with its parent's position (-1 for a root).
class RecordingDiagramScene : public IDiagramScene
{
public:
    // The scene owns the items through unique pointers, so the addresses handed out as parents
    // stay valid while the vector grows.
    struct Item : IDiagramItem
    {
        void SetColor(unsigned int c) override { color = c; }
        int level = 0;
        int kind = 0;
        QString label;
        int parent = -1;
        unsigned int color = 0;
    };

    IDiagramItem* CreateItem(int level, int kind, const QString& label, IDiagramItem* parent) override
    {
        items.push_back(std::make_unique<Item>());
        Item& item = *items.back();
        item.level = level;
        item.kind = kind;
        item.label = label;
        // Looks the parent up by address among the earlier items; the bound leaves out the one
        // just added. A null or unknown parent leaves the position at -1, so both read as a root.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (items[i].get() == parent)
                item.parent = int(i);
        return &item;
    }

    const Item& At(size_t i) const { return *items.at(i); }
    std::vector<std::unique_ptr<Item>> items;
};

// Lower-case digits without prefix or padding, to match the addresses in the labels, which write
// the 0x themselves.
QString Hex(const void* p)
{
    return QString::number(quintptr(p), 16);
}

class BundleDiagramTest : public ColumnInputFixture
{
protected:
    RecordingDiagramScene scene;
};
} // namespace

TEST_F(BundleDiagramTest, EachInputDrawsItsChainUnderTheBundle)
{
    // The column is needed for its source and set ID only. The bundle's own input is connected to
    // the same data below, so the column itself never appears in the scene.
    ZDataInput* column = AddColumn({1.0, 2.0, 3.0});
    ZDataBundle bundle(nullptr, nullptr);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 1u);
    ZDataInput* input = bundle.GetInput(0);
    input->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    input->AddUpstreamAdapter(new ZAdapterOffset(ZData::DataAdapterType::Offset, 2.5));

    bundle.ConstructBundleDiagram(&scene, nullptr, 3, 0xFF112233u);

    ASSERT_GE(scene.items.size(), 4u);
    const auto& top = scene.At(0);
    // 4294967295 is 0xFFFFFFFF, the last aligned index of a bundle that has not aligned any rows.
    EXPECT_EQ(top.label, QString("Bundle(0x%1)\nAligned:Index\nlast index=4294967295").arg(Hex(&bundle)));
    EXPECT_EQ(top.kind, 1);
    EXPECT_EQ(top.level, 3);
    EXPECT_EQ(top.parent, -1);
    EXPECT_EQ(top.color, 0xFF112233u);

    // Input 0: itself, the offset, then its data set, each one level deeper under the previous.
    const auto& in0 = scene.At(1);
    EXPECT_TRUE(in0.label.startsWith(QString("Input 0(0x%1)\n").arg(Hex(input)))) << in0.label.toStdString();
    EXPECT_EQ(in0.kind, 0);
    // Inputs stand two levels below their bundle, 3 + 2 = 5, while each later link in the chain
    // goes down by one.
    EXPECT_EQ(in0.level, 5);
    EXPECT_EQ(in0.parent, 0);
    ZDataSymbol* symbol = input->GetDataInfo()->GetDataSetSymbol();
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(in0.color, symbol->GetColor().GetARGB());
    const ExperimentUID sourceID = input->GetDataSource()->GetDataSourceID();
    EXPECT_TRUE(in0.label.endsWith("\n" + sourceID.ToString().left(10)));

    // Searches for the offset's label instead of relying on a fixed position, as other adapters
    // may stand before it. The check inside ends the test before the index can pass the last item.
    int i = 2;
    for (; scene.At(i).label != "+2.5"; ++i)
        ASSERT_LT(size_t(i + 1), scene.items.size());
    EXPECT_EQ(scene.At(i).kind, 3);
    const auto& set = scene.At(i + 1);
    auto* info = dynamic_cast<ZDataSet*>(input->GetDataInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(set.kind, 2);
    EXPECT_EQ(set.parent, i);
    // The set's label ends in 3, the number of values in the column.
    EXPECT_EQ(set.label, QString("%1 (0x%2)\n%3/%4:%5\n3")
                             .arg(info->GetName(), Hex(info), info->GetDataSetID().ToString().left(10))
                             .arg(int(info->GetDataGroup()))
                             .arg(info->GetDataGroupNumber()));

    // Input 1 has no data: its own item alone, without colour.
    const RecordingDiagramScene::Item* in1 = nullptr;
    // Found by its label, since its position depends on how many items input 0 has drawn before
    // it.
    for (const auto& item : scene.items)
        if (item->label.startsWith("Input 1("))
            in1 = item.get();
    ASSERT_NE(in1, nullptr);
    EXPECT_EQ(in1->label, QString("Input 1(0x%1)").arg(Hex(bundle.GetInput(1))));
    EXPECT_EQ(in1->parent, 0);
    EXPECT_EQ(in1->color, 0u);
}

TEST_F(BundleDiagramTest, AdapterLabelsAndKinds)
{
    ZDataInput* column = AddColumn({1.0});
    ZDataBundle bundle(nullptr, nullptr);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    ZDataInput* input = bundle.GetInput(0);
    input->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    auto* smoothing = new ZSmoothAdapter(5);
    // The span differs from the 5 given to the constructor, so the label must show the current
    // span.
    smoothing->SetSpan(7);
    input->AddUpstreamAdapter(smoothing);
    // Shown with six significant digits, so -1.23456789 becomes -1.23457. The minus sign comes
    // with the number, whereas a positive offset gets a plus put before it.
    input->AddUpstreamAdapter(new ZAdapterOffset(ZData::DataAdapterType::BundleOffset, -1.23456789));
    input->AddUpstreamAdapter(new ZAdapterOffset(ZData::DataAdapterType::Offset, 0.1));
    input->AddUpstreamAdapter(
        new ZQuickCalcAdapter(ZQuickCalcAdapter::DefaultRank, ZData::QuickCalcType::Enum(5)));
    input->AddUpstreamAdapter(new ZAdapterOffset(ZData::DataAdapterType::DateTimeOffset, 3.0));

    bundle.ShowBundleDiagram(&scene, 7u);

    // Keyed by label, because the order in the chain is not what this test is about. The default
    // of -1 in the lookups is no valid kind, so a missing label fails.
    QMap<QString, int> kinds;
    for (const auto& item : scene.items)
        kinds.insert(item->label, item->kind);
    EXPECT_EQ(kinds.value("smooth(7)", -1), 5);
    EXPECT_EQ(kinds.value("-1.23457", -1), 5) << "a negative offset carries its own sign";
    EXPECT_EQ(kinds.value("+0.1", -1), 3);
    EXPECT_EQ(kinds.value("1/q²", -1), 4);
    EXPECT_EQ(kinds.value("", -1), 7) << "a kind the diagram does not know";
    EXPECT_EQ(scene.At(0).level, 0);
    EXPECT_EQ(scene.At(0).color, 7u);
    // With a single input everything forms one chain: item 2 hangs under item 1 at level 3, item 3
    // under item 2 at level 4, and so on.
    for (size_t i = 2; i < scene.items.size(); ++i)
    {
        EXPECT_EQ(scene.At(i).parent, int(i) - 1);
        EXPECT_EQ(scene.At(i).level, int(i) + 1);
    }
}

TEST_F(BundleDiagramTest, ConverterTextsShowUnitsInBrackets)
{
    ZDataInput* column = AddColumn({1.0});
    ZDataBundle bundle(nullptr, nullptr);
    ASSERT_EQ(bundle.AddDataInput(ZDataToken()), 0u);
    ZDataInput* input = bundle.GetInput(0);
    input->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(), false);
    // The unit is set on the measurement, not on the converter. The converter knows just that its
    // input is a custom unit, and the name in the label has to be found through the data it is
    // connected to.
    ASSERT_TRUE(measurements.front()->SetCustomUnit("furlong", false));
    auto* converter = new ZUnitConverterAdapter();
    converter->SetInUnit(ZData::UnitType::CustomUnit);
    input->AddUpstreamAdapter(converter);

    EXPECT_EQ(ZDataBundle::GetUnitConverterAdapterString(converter, true), "[furlong]");
    bundle.ShowBundleDiagram(&scene, 0u);
    bool found = false;
    for (const auto& item : scene.items)
    {
        // Only the input side is compared, so the test does not depend on which unit the converter
        // puts out.
        if (item->label.startsWith("[furlong]->["))
        {
            found = true;
            EXPECT_EQ(item->kind, 6);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(BundleDiagramTest, ABundleListHangsUnderOneRootInItsColours)
{
    ZDataBundleSeam first(nullptr, nullptr, ZData::BundleType::nD);
    ZDataBundleSeam second(nullptr, nullptr, ZData::BundleType::nD);

    // Without bundles not even the root is drawn, so the scene is still empty for the call that
    // follows.
    first.ShowBundlesDiagram(&scene, {}, {});
    EXPECT_TRUE(scene.items.empty());

    // Colours go with bundles by position: the first gets 0xA and the second 0xB. The bundle that
    // is asked to draw appears because it is in the list, not because it was called.
    first.ShowBundlesDiagram(&scene, {&first, &second}, {0xAu, 0xBu});
    ASSERT_EQ(scene.items.size(), 3u);
    EXPECT_EQ(scene.At(0).label, "BundleSet");
    EXPECT_EQ(scene.At(0).kind, 2);
    EXPECT_EQ(scene.At(0).level, 0);
    EXPECT_EQ(scene.At(0).parent, -1);
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(scene.At(i).level, 1);
        EXPECT_EQ(scene.At(i).parent, 0);
        EXPECT_EQ(scene.At(i).color, i == 1 ? 0xAu : 0xBu);
    }
    // The cast matters because the label prints the address of the ZDataBundle part, which need
    // not equal the address of the derived object.
    EXPECT_TRUE(
        scene.At(2).label.startsWith(QString("Bundle(0x%1)").arg(Hex(static_cast<ZDataBundle*>(&second)))));
}
