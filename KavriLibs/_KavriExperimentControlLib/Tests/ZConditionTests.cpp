/*
 * Checks conditions that follow a data source: their setters, their binding to the source, their
 * document form and the start and stop variant. Setters announce effective changes through
 * ConditionChanged, which counting listeners add up. In the fixture tests the repository removes
 * and recovers sources, and the bound condition has to react by itself: it deactivates and unbinds
 * on removal and returns to its source on recovery. A source must exist before SetDataSource
 * accepts it, whereas opening from a document also takes the ID of a source that is still to come.
 */
#include "DomUtils.h"
#include "IDataSource.h"
#include "RunningRepositoryFixture.h"
#include "ZCondition.h"
#include "ZDataIdentifiers.h"
#include "ZStartStopCondition.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace
{
using ExperimentControls::Error;

// Counts its changes and the unit changes of its source.
class CountingCondition : public ZCondition
{
public:
    // Starts unbound, on the null source ID, and listens to its own notice, so changes counts from
    // the first setter call.
    CountingCondition() : ZCondition(ZData::NullDataSourceID)
    {
        ConditionChanged.AddDelegate(MakeDelegate(this, &CountingCondition::OnConditionChanged));
    }
    void OnConditionChanged(Conditions::ICondition&, Conditions::ZConditionEventArgs&) { ++changes; }
    // Takes the place of the base class's handler without calling it; the tests use it only to see
    // that the source's notice arrives, and how often.
    void OnDataUnitsChanged(ZData::IDataSource&, ZData::ZUnitChangedEventArgs&) override { ++unitChanges; }

    int changes = 0;
    int unitChanges = 0;
};

class ZConditionFixture : public KavriTest::RunningRepositoryFixture
{
protected:
    ExperimentUID AddColumn(const QString& name)
    {
        return repo->AddUserEnteredData(name, ZData::DataType::Numbers, true).GetDataSourceID();
    }
    ZData::IDataSource* Find(const ExperimentUID& id) { return repo->GetDataSource(id); }
};

TEST(ZConditionSetters, OnlyEffectiveChangesAreAnnounced)
{
    CountingCondition c;
    EXPECT_EQ(c.SetActive(true), Error::Ok);
    EXPECT_EQ(c.SetActive(true), Error::Ok);
    // OneShot false and FrameMode Off are the values already held, and the repeated calls set
    // nothing new. That leaves three changes: active, behaviour and keeping of pre-trigger data.
    EXPECT_EQ(c.SetOneShot(false), Error::Ok);
    EXPECT_EQ(c.SetBehavior(ZData::TriggerMode::PositiveEdge), Error::Ok);
    EXPECT_EQ(c.SetBehavior(ZData::TriggerMode::PositiveEdge), Error::Ok);
    EXPECT_EQ(c.SetKeepPreTriggeredData(true), Error::Ok);
    EXPECT_EQ(c.SetFrameMode(ZData::FrameMode::Off), Error::Ok);
    EXPECT_EQ(c.changes, 3);

    c.SetValueThreshold(ZPhysicalQuantity(2.0, ZData::UnitType::Unitless));
    // The same number in another unit is no change: the threshold counts once, as the fourth
    // change, and stays Unitless. The zero offset in seconds likewise changes neither value nor
    // unit.
    c.SetValueThreshold(ZPhysicalQuantity(2.0, ZData::UnitType::Seconds));
    EXPECT_EQ(c.GetValueThreshold().GetUnit(), ZData::UnitType::Unitless);
    c.SetValueOffset(ZPhysicalQuantity(0.0, ZData::UnitType::Seconds));
    EXPECT_EQ(c.GetValueOffset().GetUnit(), ZData::UnitType::Unitless);
    EXPECT_EQ(c.changes, 4);

    c.SetDataLength({ZDuration(1.0, ZData::UnitType::Seconds), ZDuration(0.0, ZData::UnitType::Seconds)});
    // Lengths are compared across units. 1000 ms equals the 1 s already set, so the call is
    // dropped, the unit stays Seconds and the count only goes from 4 to 5.
    c.SetDataLength(
        {ZDuration(1000.0, ZData::UnitType::Milliseconds), ZDuration(0.0, ZData::UnitType::Seconds)});
    EXPECT_EQ(c.GetDataLength().PreData.GetUnit(), ZData::UnitType::Seconds);
    EXPECT_EQ(c.changes, 5);
    c.SetSamplingRate(SamplingRate::Fastest);
    EXPECT_EQ(c.changes, 5);
}

TEST(ZConditionSetters, TriggerCarriesTheTime)
{
    ZCondition c{ZData::NullDataSourceID};
    double heard = 0.0;
    struct Listener : ZEventHandlerHost
    {
        double* time;
        void On(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs& a)
        {
            *time = a.Time.GetValue();
        }
    } listener;
    // The pointer has no initial value, so it must be set before Trigger runs the handler.
    listener.time = &heard;
    c.Triggered.AddDelegate(MakeDelegate(&listener, &Listener::On));
    c.Trigger(2.5);
    EXPECT_EQ(heard, 2.5);
}

TEST_F(ZConditionFixture, UnknownOrConstantSourcesAreRefused)
{
    CountingCondition c;
    const ExperimentUID column = AddColumn("Typed");
    // Binds a valid source first, so that the refusals below can be seen to leave the binding as
    // it is. This call is also the single change counted at the end.
    ASSERT_EQ(c.SetDataSource(column), Error::Ok);
    const ExperimentUID constant =
        repo->AddExperimentalConstant("k", ZDataValue(1.0), true).GetDataSourceID();

    // A fresh UUID names nothing in the repository, while the constant exists but is of a kind a
    // condition does not accept; hence the two different errors.
    EXPECT_EQ(c.SetDataSource(ExperimentUID(QUuid::createUuid())), Error::ItemDoesNotExist);
    EXPECT_EQ(c.SetDataSource(constant), Error::InvalidParameterValue);
    EXPECT_EQ(c.GetDataSource(), column);
    EXPECT_EQ(c.changes, 1);
}

TEST_F(ZConditionFixture, BindingTheSameSourceAgainKeepsFollowingIt)
{
    CountingCondition c;
    const ExperimentUID column = AddColumn("Typed");
    ASSERT_EQ(c.SetDataSource(column), Error::Ok);
    // The second binding must neither drop the handlers of the first nor add them twice: the unit
    // change below has to be heard exactly once, and the removal must still be noticed.
    ASSERT_EQ(c.SetDataSource(column), Error::Ok);
    c.SetActive(true);

    ZData::IDataSource* source = Find(column);
    source->SetDefaultUnit(ZData::UnitType::Milliseconds);
    EXPECT_EQ(c.unitChanges, 1);
    ASSERT_TRUE(repo->RemoveDataSource(column, true));
    EXPECT_FALSE(c.GetActive());
    EXPECT_TRUE(c.GetDataSource().isNull());
}

TEST_F(ZConditionFixture, ASourceLeftBehindIsNoLongerFollowed)
{
    CountingCondition c;
    const ExperimentUID first = AddColumn("First");
    const ExperimentUID second = AddColumn("Second");
    c.SetDataSource(first);
    // Rebinding has to let go of the first source; if it did not, removing that source would
    // deactivate the condition, which now watches the second.
    c.SetDataSource(second);
    c.SetActive(true);

    ASSERT_TRUE(repo->RemoveDataSource(first, true));
    EXPECT_TRUE(c.GetActive());
    EXPECT_EQ(c.GetDataSource(), second);
}

TEST_F(ZConditionFixture, UndoingTheDeletionRebindsWithTheFormerSettings)
{
    CountingCondition c;
    const ExperimentUID column = AddColumn("Typed");
    c.SetDataSource(column);
    c.SetActive(true);
    c.SetBehavior(ZData::TriggerMode::NegativeEdge);
    c.SetValueThreshold(ZPhysicalQuantity(2.5, ZData::UnitType::Seconds));
    c.SetKeepPreTriggeredData(true);
    c.SetDataLength({ZDuration(0.5, ZData::UnitType::Seconds), ZDuration(3.0, ZData::UnitType::Seconds)});

    // The flag true makes a removal that RecoverDataSource can undo.
    ASSERT_TRUE(repo->RemoveDataSource(column, true));
    EXPECT_FALSE(c.GetActive());
    EXPECT_TRUE(c.GetDataSource().isNull());
    // Changes the behaviour while unbound. NegativeEdge after the recovery therefore comes from
    // what was remembered at the removal and not from a value that was simply left in place.
    c.SetBehavior(ZData::TriggerMode::None);

    ASSERT_TRUE(repo->RecoverDataSource(column));
    EXPECT_TRUE(c.GetActive());
    EXPECT_EQ(c.GetDataSource(), column);
    EXPECT_EQ(c.GetBehavior(), ZData::TriggerMode::NegativeEdge);
    EXPECT_EQ(c.GetValueThreshold().GetValue(), 2.5);
    // The threshold was given in seconds but reads back Unitless: its number is kept and its unit
    // is not.
    EXPECT_EQ(c.GetValueThreshold().GetUnit(), ZData::UnitType::Unitless);
    EXPECT_TRUE(c.GetKeepPreTriggeredData());
    EXPECT_EQ(c.GetDataLength().PreData.GetValue(), 0.5);
    EXPECT_EQ(c.GetDataLength().PostData.GetValue(), 0.5);
    EXPECT_EQ(c.GetDataLength().PostData.GetUnit(), ZData::UnitType::Seconds);

    // Bound again: a second deletion is heard as the first was.
    ASSERT_TRUE(repo->RemoveDataSource(column, true));
    EXPECT_FALSE(c.GetActive());
}

TEST_F(ZConditionFixture, SuccessiveDeletionsUndoneInReverseRebindEachInTurn)
{
    CountingCondition c;
    const ExperimentUID first = AddColumn("First");
    const ExperimentUID second = AddColumn("Second");
    c.SetDataSource(first);
    c.SetActive(true);
    ASSERT_TRUE(repo->RemoveDataSource(first, true));
    // The condition is free after the first removal, so it can take the second source. From then
    // on it has two removals to remember, one for each source.
    c.SetDataSource(second);
    c.SetActive(true);
    ASSERT_TRUE(repo->RemoveDataSource(second, true));
    EXPECT_TRUE(c.GetDataSource().isNull());

    ASSERT_TRUE(repo->RecoverDataSource(second));
    EXPECT_EQ(c.GetDataSource(), second);
    // The condition is bound to the second source at this point. Recovering the first still moves
    // it back there, so each recovery undoes the removal of its own source, whatever is bound in
    // between.
    ASSERT_TRUE(repo->RecoverDataSource(first));
    EXPECT_EQ(c.GetDataSource(), first);
    EXPECT_TRUE(c.GetActive());
}

TEST_F(ZConditionFixture, ASourceRemovedForGoodIsNotRebound)
{
    CountingCondition c;
    const ExperimentUID column = AddColumn("Typed");
    c.SetDataSource(column);
    ASSERT_TRUE(repo->RemoveDataSource(column, true));
    // Removing the source again with false gives up the recoverable copy. The recovery then fails
    // and the condition stays unbound.
    ASSERT_TRUE(repo->RemoveDataSource(column, false));
    EXPECT_FALSE(repo->RecoverDataSource(column));
    EXPECT_TRUE(c.GetDataSource().isNull());
}

TEST(ZConditionDocument, SavesAttributesInOrderWithSecondsAndShortNumbers)
{
    ZCondition c{ZData::NullDataSourceID};
    c.SetActive(true);
    c.SetValueThreshold(ZPhysicalQuantity(0.05, ZData::UnitType::Unitless));
    c.SetValueOffset(ZPhysicalQuantity(1e-07, ZData::UnitType::Unitless));
    c.SetBehavior(ZData::TriggerMode::PositiveEdge);
    // The lengths are given in different units on purpose, as both attributes are written in
    // seconds: 500 ms becomes 0.5 and 2 s becomes 2.
    c.SetDataLength(
        {ZDuration(500.0, ZData::UnitType::Milliseconds), ZDuration(2.0, ZData::UnitType::Seconds)});
    QDomDocument doc;
    QDomElement e = doc.createElement("StartCondition");
    c.Save(e);

    // The order is checked apart from the values because QDom's own attribute map promises none.
    EXPECT_EQ(DomUtils::AttributeOrder(e),
              QStringList({"Active", "KeepPreData", "PreDataLength", "PostDataLength", "OneShot", "Threshold",
                           "Offset", "Behavior", "DataSource"}));
    EXPECT_EQ(e.attribute("Active"), "1");
    EXPECT_EQ(e.attribute("KeepPreData"), "0");
    EXPECT_EQ(e.attribute("PreDataLength"), "0.5");
    EXPECT_EQ(e.attribute("PostDataLength"), "2");
    EXPECT_EQ(e.attribute("Threshold"), "0.05");
    EXPECT_EQ(e.attribute("Offset"), "1e-07");
    EXPECT_EQ(e.attribute("Behavior"), "PositiveEdge");
    EXPECT_EQ(e.attribute("DataSource"), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(c.GetDataLength().PreData.GetUnit(), ZData::UnitType::Seconds);

    // A number outside the known behaviours is saved as a fixed text. Saving into the same element
    // again overwrites its attributes.
    c.SetBehavior(static_cast<ZData::TriggerMode::Enum>(9));
    c.Save(e);
    EXPECT_EQ(e.attribute("Behavior"), "***Bad value***");
}

// One attribute put into an otherwise empty element, and the state expected after Open. Expected
// values that the attribute does not touch are the ones the test sets beforehand.
struct OpenCase
{
    const char* name;
    const char* attribute;
    const char* text;
    bool active;
    ZData::TriggerMode::Enum behavior;
    double threshold;
};

// A behaviour is read by number or exact name, and other text gives None. Active is read as an
// integer: "5" is true, while "yes" counts as 0 and so as false. Empty text leaves the field
// alone, but an unreadable threshold becomes 0.
const OpenCase kOpenCases[] = {
    {"BehaviourByNumber", "Behavior", "2", true, ZData::TriggerMode::PositiveEdge, 7.0},
    {"BehaviourNameIsCaseSensitive", "Behavior", "positiveedge", true, ZData::TriggerMode::None, 7.0},
    {"BehaviourNotANumber", "Behavior", "Sideways", true, ZData::TriggerMode::None, 7.0},
    {"ActiveNotAnIntegerIsFalse", "Active", "yes", false, ZData::TriggerMode::IsBelow, 7.0},
    {"ActiveAnyNonZeroIsTrue", "Active", "5", true, ZData::TriggerMode::IsBelow, 7.0},
    {"EmptyAttributeLeavesTheField", "Active", "", true, ZData::TriggerMode::IsBelow, 7.0},
    {"ThresholdNotANumberIsZero", "Threshold", "abc", true, ZData::TriggerMode::IsBelow, 0.0},
};

class ZConditionOpenTable : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(ZConditionOpenTable, ReadsAttributeTextAsTheDocumentMeans)
{
    const OpenCase& oc = GetParam();
    ZCondition c{ZData::NullDataSourceID};
    // These starting values differ from false, None and 0, so a field that was left alone cannot
    // be taken for one that was read as a fallback.
    c.SetActive(true);
    c.SetBehavior(ZData::TriggerMode::IsBelow);
    c.SetValueThreshold(ZPhysicalQuantity(7.0, ZData::UnitType::Unitless));
    QDomDocument doc;
    QDomElement e = doc.createElement("StopCondition");
    e.setAttribute(oc.attribute, oc.text);
    c.Open(e);
    EXPECT_EQ(c.GetActive(), oc.active);
    EXPECT_EQ(c.GetBehavior(), oc.behavior);
    EXPECT_EQ(c.GetValueThreshold().GetValue(), oc.threshold);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(Attributes, ZConditionOpenTable, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(ZConditionFixture, OpenedConditionFollowsItsSourceOnceItArrives)
{
    const ExperimentUID id(QUuid::createUuid());
    ZCondition c{ZData::NullDataSourceID};
    QDomDocument doc;
    QDomElement e = doc.createElement("StartCondition");
    e.setAttribute("Active", "1");
    e.setAttribute("DataSource", id.toString());
    // No source has this ID yet. Open keeps it all the same, where SetDataSource would refuse it.
    c.Open(e);
    EXPECT_EQ(c.GetDataSource(), id);

    repo->AddUserEnteredData("Late", ZData::DataType::Numbers, true, id);
    // The removal deactivates the condition only if it attached itself when the source was added,
    // since nothing here binds it again.
    ASSERT_TRUE(repo->RemoveDataSource(id, true));
    EXPECT_FALSE(c.GetActive());
    ASSERT_TRUE(repo->RecoverDataSource(id));
    EXPECT_TRUE(c.GetActive());
    EXPECT_EQ(c.GetDataSource(), id);
}

TEST(ZConditionBundles, NullOrUnacceptedBundlesAreIgnored)
{
    ZCondition c{ZData::NullDataSourceID};
    EXPECT_EQ(c.AddGatedDataSource(nullptr), Error::Ignored);
    EXPECT_EQ(c.RemoveGatedDataSource(nullptr), Error::Ignored);
    EXPECT_EQ(c.SetSwitchingDataSource(nullptr, 2), Error::Ignored);
    // A value that only has to differ from null, so that the call can be seen to overwrite it;
    // input starts at 0 for the same reason and must come back as 1.
    ZData::IDataBundle* bundle = reinterpret_cast<ZData::IDataBundle*>(1);
    unsigned int input = 0;
    c.GetSwitchingDataSource(bundle, input);
    EXPECT_EQ(bundle, nullptr);
    EXPECT_EQ(input, 1u);
    EXPECT_TRUE(c.GetDataSources().isEmpty());
    EXPECT_TRUE(c.toJSON().isEmpty());
}
// Counts the changes of a start or stop condition.
class StartStopChangeCounter : public ZEventHandlerHost
{
public:
    explicit StartStopChangeCounter(Conditions::ICondition& condition)
    {
        condition.ConditionChanged.AddDelegate(MakeDelegate(this, &StartStopChangeCounter::On));
    }
    void On(Conditions::ICondition&, Conditions::ZConditionEventArgs&) { ++changes; }
    int changes = 0;
};

TEST(ZStartStopConditionTest, StaysOneShotAndStoppingDeactivatesOnlyAnActiveCondition)
{
    ZStartStopCondition condition;
    StartStopChangeCounter counter{condition};
    EXPECT_EQ(condition.GetDataSource(), ZData::NullDataSourceID);
    EXPECT_TRUE(condition.GetOneShot());
    // A start or stop condition refuses to give up being one-shot, and the refusal raises no
    // change.
    EXPECT_EQ(condition.SetOneShot(false), Error::NotSupported);
    EXPECT_TRUE(condition.GetOneShot());
    EXPECT_EQ(counter.changes, 0);

    // Stopping an inactive condition is silent. The two changes counted at the end are the
    // activation and the stop that follows it.
    condition.StopTesting();
    EXPECT_EQ(counter.changes, 0);
    condition.SetActive(true);
    condition.StopTesting();
    EXPECT_FALSE(condition.GetActive());
    EXPECT_EQ(counter.changes, 2);
}

} // namespace
