/*
 * Checks how a bundle writes its settings and inputs to XML and what it takes back from there. The
 * fixture records two runs of a fake sensor and prepares an empty element to save into. Some tests
 * compare the written attributes as text, so names, order and numbers are fixed as a file format;
 * others open the element in a second bundle or restore a single input and compare the state.
 * Opening fills inputs that already exist, so the receiving bundle must have them before it opens.
 */
#include "DomUtils.h"
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "IIndependentMeasurement.h"
#include "RunningRepositoryFixture.h"
#include "ZAdapterOffset.h"
#include "ZDataBundleSeam.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZQuickCalcAdapter.h"
#include "ZSensorMeasurement.h"
#include "ZSmoothAdapter.h"
#include "ZUnitConverterAdapter.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace KavriTest;
using PersistRunGroup = ZData::DataParameter::DataGroup;

namespace
{
// Puts no limit on offset adapters or data source changes, so what a bundle restores does not
// depend on its owner.
class PersistOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("document"); }
    bool AllowsOffsetAdapter() override { return true; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// A kind that makes its inputs before opening, as the kinds with several inputs do.
class PersistBundle : public ZDataBundleSeam
{
public:
    PersistBundle(ZData::IDataStore* store, ZData::IDataBundleOwner* owner)
        : ZDataBundleSeam(store, owner, ZData::BundleType::nD)
    {
    }
    unsigned int Add(const ZDataToken& token) { return ZDataBundle::AddDataInput(token); }
    // Counts default unit changes raised while events are not suppressed; tests may set it back to
    // 0 before the step they measure.
    int unitEvents = 0;

protected:
    // The count is taken before the base class runs and leaves suppressed calls out, so it
    // reflects what listeners could be told. The call is passed on in both cases.
    void RaiseDefaultUnitChangedEvent(ZData::ZInputUnitChangedEventArgs& args) override
    {
        if (!IsEventSuppressed())
            ++unitEvents;
        ZDataBundleSeam::RaiseDefaultUnitChangedEvent(args);
    }
};

class BundlePersistenceTest : public RunningRepositoryFixture
{
protected:
    // Both runs exist before a test begins: one serves as the saved data set, the other as a
    // different one to switch to.
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        position = Plug(QStringLiteral("Position"), PositionType);
        RecordRun(1);
        RecordRun(2);
        // The document is kept as a member beside its element, and tests also use it to create
        // further elements.
        document = QDomDocument();
        element = document.createElement(QStringLiteral("Owner"));
        document.appendChild(element);
    }
    void RecordRun(unsigned int run)
    {
        repo->StartCollectingRunData(PersistRunGroup::Run, run, QStringLiteral("Run %1").arg(run),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        position->Deliver({{0.0, 1.0}, {0.05, 2.0}});
        repo->StopCollectingRunData();
    }
    // Use it for recorded runs only: neither the cast nor the data set is checked for null.
    ExperimentUID RunSet(unsigned int run) const
    {
        return dynamic_cast<ZSensorMeasurement*>(Column(position))
            ->GetDataSet(PersistRunGroup::Run, run)
            ->GetDataSetID();
    }
    static ExperimentUID SetOf(const ZDataInput* input)
    {
        // The cast lets callers pass a const input; the call is used here only to read the ID.
        ZData::IDataInfo* set = const_cast<ZDataInput*>(input)->GetDataInfo();
        return set != nullptr ? set->GetDataSetID() : ZData::NullSetID;
    }
    // Lists the types in document order, from direct children only, so adapters of other inputs
    // are not mixed in. An input without adapters gives an empty list.
    static QStringList AdapterTypes(const QDomElement& input)
    {
        QStringList types;
        for (QDomElement a = input.firstChildElement(QStringLiteral("DataAdapter")); !a.isNull();
             a = a.nextSiblingElement(QStringLiteral("DataAdapter")))
            types << a.attribute(QStringLiteral("DataAdapterType"));
        return types;
    }

    FakeMeasurement* position = nullptr;
    PersistOwner owner;
    QDomDocument document;
    QDomElement element;
};
} // namespace

TEST_F(BundlePersistenceTest, SaveWritesTheBundleAttributesAndOneInputElementWithTheMastersID)
{
    PersistBundle bundle(repo, &owner);
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
    bundle.Add(repo->GetTimeDataToken());
    bundle.SetAlignmentMode(ZData::ZAlignmentMode::Time_Interpolated);
    bundle.SetGenericTokenMode(3);
    bundle.SetFrameMode(ZData::FrameMode::CompleteFrame);
    // The time input must have given the bundle an independent measurement of its own, or the ID
    // comparison at the end would have nothing to tell apart.
    ASSERT_FALSE(bundle.GetIndependentMeasurements().isEmpty());

    bundle.Save(element);
    // The order is checked as well as the names, so moving a write in the save code fails here.
    EXPECT_EQ(DomUtils::AttributeOrder(element), QStringList({"BundleAlignmentMode", "BundleGenericTokenMode",
                                                              "BundleBurstMode", "AllInputTrackingMode"}));
    // Modes are stored as plain numbers: Time_Interpolated becomes 3 and CompleteFrame becomes 1.
    // Renumbering an enum would change the meaning of saved documents.
    EXPECT_EQ(element.attribute("BundleAlignmentMode"), "3");
    EXPECT_EQ(element.attribute("BundleGenericTokenMode"), "3");
    EXPECT_EQ(element.attribute("BundleBurstMode"), "1");
    // This mode was not set above, so 3 is what an untouched bundle writes.
    EXPECT_EQ(element.attribute("AllInputTrackingMode"), "3");
    EXPECT_EQ(element.elementsByTagName("BundleInput").size(), 2);

    const QDomElement first = element.firstChildElement("BundleInput");
    EXPECT_EQ(DomUtils::AttributeOrder(first),
              QStringList({"BundleIndex", "BundleMeasID", "BundleDataSetID", "InputDataSetTrackingMode",
                           "InputUsingDefaultNumberFormat", "AccuracyType", "MinAccuracy", "MaxAccuracy",
                           "UsingGlobalDefaultAccuracy"}));
    EXPECT_EQ(first.attribute("BundleMeasID"), position->GetEUID().ToString());
    EXPECT_EQ(first.attribute("BundleDataSetID"), RunSet(1).ToString());
    // The number formatter comes first among the children, ahead of the adapters.
    EXPECT_EQ(first.firstChildElement().tagName(), "InputNumberFormatter");
    EXPECT_EQ(AdapterTypes(first), QStringList({"1003"}));

    const QDomElement time = first.nextSiblingElement("BundleInput");
    EXPECT_EQ(time.attribute("BundleIndex"), "1");
    // The time input is saved under the ID from the repository's time token. The bundle's own
    // source has a different ID, which another bundle could not be expected to know.
    EXPECT_EQ(time.attribute("BundleMeasID"), repo->GetTimeDataToken().GetDataSourceID().ToString());
    EXPECT_NE(time.attribute("BundleMeasID"),
              bundle.GetInput(1)->GetDataSource()->GetDataSourceID().ToString());
    EXPECT_FALSE(AdapterTypes(time).contains("1000"));
    EXPECT_FALSE(AdapterTypes(time).contains("1001"));
}

TEST_F(BundlePersistenceTest, OpeningReadsMissingAttributesAsZeroAndTheOlderLockedFlagFirst)
{
    // A missing tracking entry leaves the mode set before opening, here Follow. If the older flag
    // is present it wins: TRUE with a mode of 0 gives Default, and FALSE with a mode of 3 gives
    // Locked. The text 1 counts as TRUE.
    const struct
    {
        QStringList attributes; // name, value pairs
        ZData::InputLatestDataSetTrackingMode::Enum tracking;
    } cases[] = {
        {{}, ZData::InputLatestDataSetTrackingMode::Follow},
        {{"AllInputTrackingMode", "0"}, ZData::InputLatestDataSetTrackingMode::Locked},
        {{"BundleAllInputLocked", "TRUE", "AllInputTrackingMode", "0"},
         ZData::InputLatestDataSetTrackingMode::Default},
        {{"BundleAllInputLocked", "FALSE", "AllInputTrackingMode", "3"},
         ZData::InputLatestDataSetTrackingMode::Locked},
        {{"BundleAllInputLocked", "1"}, ZData::InputLatestDataSetTrackingMode::Default},
    };
    for (const auto& c : cases)
    {
        PersistBundle bundle(repo, &owner);
        // Starts from other values than the expected ones, so the checks show that opening
        // overwrites the alignment and frame modes even when their attributes are missing.
        bundle.SetAlignmentMode(ZData::ZAlignmentMode::Time_Interleaved);
        bundle.SetFrameMode(ZData::FrameMode::AsDataIsAvailable);
        bundle.SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Follow);
        QDomElement e = document.createElement("Case");
        // Takes the list two entries at a time; an empty list sets nothing and leaves a bare
        // element.
        for (int i = 0; i + 1 < c.attributes.size(); i += 2)
            e.setAttribute(c.attributes.at(i), c.attributes.at(i + 1));
        bundle.Open(e);
        EXPECT_EQ(bundle.GetAlignmentMode(), ZData::ZAlignmentMode::Undefined)
            << c.attributes.join(' ').toStdString();
        EXPECT_EQ(bundle.GetGenericTokenMode(), 0u);
        EXPECT_EQ(bundle.GetFrameMode(), ZData::FrameMode::Off);
        EXPECT_EQ(bundle.GetAllInputsTrackingMode(), c.tracking) << c.attributes.join(' ').toStdString();
        // Opening must not leave event suppression switched on, or the bundle would stay silent
        // afterwards.
        EXPECT_FALSE(bundle.IsEventSuppressed());
    }
}

TEST_F(BundlePersistenceTest, SaveThenOpenRestoresTheInputsButNotTheirSmoothing)
{
    PersistBundle saved(repo, &owner);
    saved.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
    saved.Add(repo->GetTimeDataToken());
    saved.LockInputDataSetTracking(0);
    saved.SetUnitForInput(0, ZData::UnitType::Centimeters);
    saved.AddAdapter(0, new ZQuickCalcAdapter(ZQuickCalcAdapter::DefaultRank, ZData::QuickCalcType::Enum(1)));
    // The two offsets differ in value and sign, so a mix-up between the two adapter types would
    // show after opening.
    saved.AddAdapter(0, new ZAdapterOffset(ZData::DataAdapterType::Offset, 2.5));
    saved.AddAdapter(0, new ZAdapterOffset(ZData::DataAdapterType::BundleOffset, -1.0));
    saved.AddAdapter(0, new ZSmoothAdapter(60));
    ZNumberFormatter formatter;
    // A mode and precision set by hand make this a formatter of the input's own, which has to come
    // back as such and not as the default.
    formatter.SetNumericOutputFormatMode(ZNumberFormatter::FixedDecimalsMode);
    formatter.SetFixedPrecision(4);
    saved.SetNumberFormatterForInput(0, formatter);
    ZDataInput* in = saved.GetInput(0);
    in->SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Type2);
    // Minimum and maximum get different values so that swapping them on the way out or in is
    // noticed.
    in->SetErrorUncertainty(ZData::ErrorUncertaintyValue::Minimum, 0.25);
    in->SetErrorUncertainty(ZData::ErrorUncertaintyValue::Maximum, 0.75);
    saved.Save(element);
    EXPECT_TRUE(AdapterTypes(element.firstChildElement("BundleInput")).contains("1010"));

    PersistBundle opened(repo, &owner);
    // Two inputs with empty tokens stand ready for the two saved ones; an index without an input
    // would be skipped on opening.
    opened.Add(ZDataToken());
    opened.Add(ZDataToken());
    // Clears what adding the inputs may have counted, so the later check covers the opening alone.
    opened.unitEvents = 0;
    opened.Open(element);

    ZDataInput* back = opened.GetInput(0);
    EXPECT_EQ(back->GetDataSource()->GetDataSourceID(), position->GetEUID());
    EXPECT_EQ(SetOf(back), RunSet(1));
    EXPECT_EQ(back->GetLatestDataSetTrackingMode(), ZData::InputLatestDataSetTrackingMode::Locked);
    EXPECT_EQ(back->GetCurrentUnit(), ZData::UnitType::Centimeters);
    // The unit did change to centimeters, yet no unsuppressed event was raised: restoring a
    // document is not reported as a unit change.
    EXPECT_EQ(opened.unitEvents, 0);
    auto* quick = dynamic_cast<ZQuickCalcAdapter*>(
        back->FindDataAdapter(ZData::DataAdapterType::QuickCalculation, true));
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->GetQuickCalcType(), 1);
    auto* offset = dynamic_cast<ZAdapterOffset*>(back->FindDataAdapter(ZData::DataAdapterType::Offset, true));
    auto* bundleOffset =
        dynamic_cast<ZAdapterOffset*>(back->FindDataAdapter(ZData::DataAdapterType::BundleOffset, true));
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(bundleOffset, nullptr);
    EXPECT_EQ(offset->GetOffset(), 2.5);
    EXPECT_EQ(bundleOffset->GetOffset(), -1.0);
    // Smoothing is the one adapter added above that does not come back; the quick calculation and
    // both offsets do.
    EXPECT_EQ(back->FindDataAdapter(ZData::DataAdapterType::Smoothing, true), nullptr);
    EXPECT_FALSE(back->UsesDefaultNumberFormatter());
    EXPECT_EQ(back->GetNumberFormatter(), formatter);
    EXPECT_EQ(back->GetErrorUncertaintyType(), ZData::ErrorUncertaintyType::Type2);
    EXPECT_EQ(back->GetErrorUncertainty(ZData::ErrorUncertaintyValue::Minimum), 0.25);
    EXPECT_EQ(back->GetErrorUncertainty(ZData::ErrorUncertaintyValue::Maximum), 0.75);

    // The time input comes back on the reopened bundle's own proxy.
    ZData::IDataSource* time = opened.GetInput(1)->GetDataSource();
    ASSERT_NE(time, nullptr);
    auto* proxy = dynamic_cast<ZData::IIndependentMeasurement*>(time);
    ASSERT_NE(proxy, nullptr);
    // The input must use a proxy, not the master, and the proxy must be listed among the
    // measurements of this bundle.
    EXPECT_FALSE(proxy->IsMaster());
    EXPECT_TRUE(opened.GetIndependentMeasurements().contains(proxy));
    // Each bundle has its own object for time, so the reopened one must not share the source of
    // the bundle that was saved.
    EXPECT_NE(time, saved.GetInput(1)->GetDataSource());
}

TEST_F(BundlePersistenceTest, InputContextsRoundTripOneInputAndRefuseABadIndex)
{
    PersistBundle bundle(repo, &owner);
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
    QDomElement context = document.createElement("Context");
    // With one input, index 1 is just past the end. The call reports failure and leaves the
    // element without attributes, so a refused save cannot leave half a context behind.
    EXPECT_FALSE(bundle.SaveInputContext(1, context));
    EXPECT_FALSE(context.hasAttributes());
    ASSERT_TRUE(bundle.SaveInputContext(0, context));
    // Remembered before the change to feet, as the value the restore has to bring back.
    const ZData::UnitType::Enum unit = bundle.GetInput(0)->GetCurrentUnit();

    // Both the data set and the unit are moved away from the saved state; otherwise a restore that
    // did nothing would pass.
    bundle.ChangeInputDataConnection(0, RunSet(2));
    bundle.SetUnitForInput(0, ZData::UnitType::Feet);
    // The refused call comes first, so the valid restore after it also shows that the context can
    // still be used.
    EXPECT_FALSE(bundle.RestoreInputContext(3, context));
    ASSERT_TRUE(bundle.RestoreInputContext(0, context));
    EXPECT_EQ(SetOf(bundle.GetInput(0)), RunSet(1));
    EXPECT_EQ(bundle.GetInput(0)->GetCurrentUnit(), unit);

    // An index beyond the inputs is skipped when a bundle opens.
    context.setAttribute("BundleIndex", "4");
    QDomElement holder = document.createElement("Holder");
    holder.appendChild(context);
    // Back on run 2, because the context holds run 1: if opening applied it to input 0 after all,
    // the last check would find run 1.
    bundle.ChangeInputDataConnection(0, RunSet(2));
    bundle.Open(holder);
    EXPECT_EQ(SetOf(bundle.GetInput(0)), RunSet(2));
}
