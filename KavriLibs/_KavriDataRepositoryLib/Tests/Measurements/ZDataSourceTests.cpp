/*
 * Checks what a data source says about itself: names, units, error uncertainty, visibility,
 * colour, links to other sources, and how this survives saving and opening. The tests build
 * TestDataSource objects on the fixture's FakeRepository, which records the questions it is asked
 * and finds related sources through its map. SourceEventLog writes events down as short texts, and
 * comparing the whole list shows both the order of events and that an unchanged value raised none.
 * Document tests save one source to an XML element and open it in a second one.
 */
#include "DataSourceTestSupport.h"
#include "DomUtils.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace KavriTest;

namespace
{
// In the event texts this unit appears as 32768, Seconds as 256 and a source without a unit as -1.
const ZData::UnitType::Enum Custom = ZData::UnitType::CustomUnit;
const ZData::UnitType::Enum Seconds = ZData::UnitType::Seconds;

class ZDataSourceTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so recorded calls and registered
    // sources do not carry over.
    FakeRepository repository;
};

// Mirrors a document round trip through a fresh element.
QDomElement SaveToElement(QDomDocument& doc, ZData::IDataSource& source)
{
    QDomElement e = doc.createElement("DataSource");
    doc.appendChild(e);
    source.Save(e);
    // A QDomElement is a handle, so the caller gets the node inside its own document and not a
    // copy.
    return e;
}
} // namespace

TEST_F(ZDataSourceTest, NameSettersRaiseOnlyOnChangeAndAskTheRepository)
{
    TestDataSource source{&repository};
    SourceEventLog events(source);

    source.SetLongName("Position");
    // Setting the same name again must raise nothing and ask nothing; the symbol below is repeated
    // for the same reason.
    source.SetLongName("Position");
    source.SetShortName("Pos");
    source.SetSymbolName("x");
    source.SetSymbolName("x");

    // The number tells the kind of name (2 long, 1 short, 3 symbol). The old and the new text
    // stand on either side of the > sign.
    EXPECT_EQ(events.log, QStringList({"Name 2:>Position", "Name 1:>Pos", "Name 3:>x"}));
    // The long name asks before the event, the symbol after; the short name not at all.
    EXPECT_EQ(repository.calls, QStringList({"ChannelID >Position", "SymbolChannelID"}));
}

TEST_F(ZDataSourceTest, InternalHidesQuietlyAndVisibleRaisesOnChange)
{
    TestDataSource source{&repository};
    SourceEventLog events(source);

    // Making the source internal also hides it, but without an event. The first event is therefore
    // the later change from 0 to 1, and repeating SetVisible(true) adds none.
    source.SetInternal(true);
    EXPECT_TRUE(source.IsInternal());
    EXPECT_FALSE(source.IsVisible());
    EXPECT_TRUE(events.log.isEmpty());

    source.SetVisible(true);
    source.SetVisible(true);
    EXPECT_EQ(events.log, QStringList({"Visible 0>1"}));
}

TEST_F(ZDataSourceTest, CustomUnitAndDefaultUnitSequence)
{
    TestDataSource source{&repository};
    SourceEventLog events(source);

    // One call sets both the base and the default unit, which gives two events, base first. The
    // texts end in 0 here, where false is passed, and in 1 in the generic-type test further down,
    // where true is passed.
    EXPECT_TRUE(source.SetCustomUnit("widgets", false));
    EXPECT_EQ(source.GetBaseUnit(), Custom);
    EXPECT_EQ(source.GetDefaultUnit(), Custom);
    EXPECT_EQ(source.GetDefaultUnitString(), "widgets");
    EXPECT_EQ(events.log, QStringList({"Base -1>32768:0", "Default -1>32768:0"}));

    events.log.clear();
    // The unit is the same as before, so there is no event even though the flag differs.
    source.SetCustomUnit("widgets", true);
    EXPECT_TRUE(events.log.isEmpty());

    QList<ZData::UnitInfo> units;
    // A source with a custom unit offers that unit as its single choice.
    source.GetListOfValidUnits(units);
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0], ZData::UnitInfo(Custom, "widgets"));

    // Choosing a standard unit ends the custom one and takes the base unit along, so both events
    // go from 32768 to 256.
    source.SetDefaultUnit(Seconds);
    EXPECT_FALSE(source.HasCustomUnit());
    EXPECT_EQ(source.GetBaseUnit(), Seconds);
    EXPECT_EQ(events.log, QStringList({"Base 32768>256:0", "Default 32768>256:0"}));
}

TEST_F(ZDataSourceTest, UnitSettersRefuseWhenTheFamilyGateIsClosed)
{
    // The last argument closes the gate that the unit setters ask first. They must then return
    // false before touching anything: the unit and the generic type stay None and no event is
    // raised.
    TestDataSource source(&repository, ZData::DataSourceType::Calculation, false);
    SourceEventLog events(source);

    EXPECT_FALSE(source.SetCustomUnit("widgets", false));
    EXPECT_FALSE(
        source.SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Custom, Seconds, true, false));
    EXPECT_FALSE(source.SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Custom, "widgets", false));
    EXPECT_EQ(source.GetBaseUnit(), ZData::UnitType::None);
    EXPECT_EQ(source.GetGenericMeasurementType(), ZData::GenericMeasurementType::None);
    EXPECT_TRUE(events.log.isEmpty());
}

TEST_F(ZDataSourceTest, GenericTypeAndBaseUnitRaisesTheRepositoryEvent)
{
    struct Listener : ZEventHandlerHost
    {
        void On(ZData::IRepository&, ZData::ZDataSourceGenericTypeUnitChangedArgs& a)
        {
            oldUnit = a.GetOldBaseUnit();
            source = a.GetDataSource();
        }
        // Starts at a value other than the expected None, so the check cannot pass unless the
        // handler has really run.
        ZData::UnitType::Enum oldUnit = Custom;
        ZData::IDataSource* source = nullptr;
    } listener;
    // This event belongs to the repository, not to the source, and is observed separately from the
    // two unit events in the log. It carries the base unit from before the change.
    repository.DataSourceGenericTypeUnitChanged.AddDelegate(MakeDelegate(&listener, &Listener::On));
    TestDataSource source{&repository};
    SourceEventLog events(source);

    EXPECT_TRUE(source.SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Time, Seconds, true, true));
    EXPECT_EQ(events.log, QStringList({"Base -1>256:1", "Default -1>256:1"}));
    EXPECT_EQ(listener.oldUnit, ZData::UnitType::None);
    EXPECT_EQ(listener.source, static_cast<ZData::IDataSource*>(&source));
}

TEST_F(ZDataSourceTest, ErrorUncertaintyBookkeeping)
{
    TestDataSource source{&repository};
    SourceEventLog events(source);

    source.SetMinimumErrorUncertainty(0.5, ZData::ErrorUncertaintyType::FromDataColumns);
    // The minimum is answered per type. The value set for FromDataColumns does not leak into the
    // others: DefaultAccuracy gives 1e-6 and Type1 gives 0.
    EXPECT_EQ(source.GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::FromDataColumns), 0.5);
    EXPECT_EQ(source.GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::DefaultAccuracy), 1e-6);
    EXPECT_EQ(source.GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::Type1), 0.0);

    source.SetMaximumErrorUncertainty(2.0, ZData::ErrorUncertaintyType::Type2);
    source.SetMaximumErrorUncertainty(2.0, ZData::ErrorUncertaintyType::Type2);
    EXPECT_EQ(source.GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::Type2), 2.0);
    // Unlike the minimum, the maximum set for Type2 is also the answer for DefaultAccuracy.
    EXPECT_EQ(source.GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::DefaultAccuracy), 2.0);

    // NaN never equals itself, so setting it twice is two changes.
    source.SetDefaultAccuracy(std::numeric_limits<double>::quiet_NaN());
    source.SetDefaultAccuracy(std::numeric_limits<double>::quiet_NaN());
    // Four events: one for the minimum, one for the maximum, whose repeat is silent, and two for
    // the NaN pair.
    EXPECT_EQ(events.log, QStringList({"Error", "Error", "Error", "Error"}));

    // An experimental constant stays silent, both when its accuracy really changes and when the
    // change notice is called directly.
    TestDataSource constant(&repository, ZData::DataSourceType::ExperimentalConstant);
    SourceEventLog constantEvents(constant);
    constant.SetDefaultAccuracy(0.25);
    constant.DefaultErrorValuesChanged();
    EXPECT_TRUE(constantEvents.log.isEmpty());
}

TEST_F(ZDataSourceTest, ReferenceCountNeverGoesBelowZero)
{
    TestDataSource source{&repository};
    // Removing at zero must have no effect. If the count went down to -1, the calls below would
    // end at 0 and not at 1.
    source.RemoveMeasurementReference();
    source.AddMeasurementReference();
    source.AddMeasurementReference();
    source.RemoveMeasurementReference();
    EXPECT_EQ(source.GetMeasurementReferenceCount(), 1);
}

TEST_F(ZDataSourceTest, QualifiedNames)
{
    TestDataSource source{&repository};
    source.SetLongName("Velocity");
    source.SetSymbolName("v");
    const auto withSymbol = ZData::NamingQualifierMask::MeasurementSymbol;

    // Asking for the symbol name together with the symbol qualifier must not show the symbol
    // twice.
    EXPECT_EQ(source.GetQualifiedName(ZData::NamingConventionID::SymbolName, withSymbol), "v");
    EXPECT_EQ(source.GetQualifiedName(ZData::NamingConventionID::LongName, ZData::NamingQualifierMask::None),
              "Velocity");
    // Compared with the helper's result and not with a fixed text, so a change of the combined
    // format has to be made in one place.
    EXPECT_EQ(source.GetQualifiedName(ZData::NamingConventionID::LongName, withSymbol),
              QStringHelper::BuildDataNameWithSymbol("Velocity", "v", false));

    // The generic type is switched to Custom before its text is set, and the generic name is then
    // that text.
    source.SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Custom, "u", false);
    source.SetCustomGenericMeasurementTypeString("Flux");
    EXPECT_EQ(
        source.GetQualifiedName(ZData::NamingConventionID::GenericName, ZData::NamingQualifierMask::None),
        "Flux");
}

TEST_F(ZDataSourceTest, RelationshipsFollowTheRelatedSource)
{
    TestDataSource source{&repository};
    TestDataSource related{&repository};
    // Only this source is registered, so the repository can resolve it by identifier. The other
    // one below stays unregistered, and its relationship must be kept all the same.
    repository.sources.insert(related.GetDataSourceID(), &related);
    const auto type = ZDataRelationshipType::RemovedTogether;
    const auto relatedType = static_cast<ZRelatedDataSourceType::Enum>(7);

    TestDataSource other{&repository};
    source.AddDataSourceRelationship(type, relatedType, related.GetDataSourceID());
    source.AddDataSourceRelationship(type, relatedType, other.GetDataSourceID());
    // A repeated relationship is dropped, and the list keeps the order of adding.
    source.AddDataSourceRelationship(type, relatedType, related.GetDataSourceID());
    EXPECT_EQ(source.GetRelatedDataSourceIDs(type, false),
              QList<ExperimentUID>({related.GetDataSourceID(), other.GetDataSourceID()}));

    // The true marks a deletion that can be undone. The relationship moves from the list asked for
    // with false to the one asked for with true and is not lost.
    ZData::ZDataSourceDeletedEventArgs deleted(&related, true);
    related.RaiseSourceDeletedEvent(deleted);
    EXPECT_EQ(source.GetRelatedDataSourceIDs(type, false), QList<ExperimentUID>({other.GetDataSourceID()}));
    EXPECT_EQ(source.GetRelatedDataSourceIDs(type, true), QList<ExperimentUID>({related.GetDataSourceID()}));

    ZData::ZDataSourceUndeletedEventArgs undeleted(&related);
    related.RaiseSourceUndeletedEvent(undeleted);
    // A repeated undelete must not add the relationship twice. The restored source goes to the
    // end, so it now stands after the other one.
    related.RaiseSourceUndeletedEvent(undeleted);
    EXPECT_EQ(source.GetRelatedDataSourceIDs(type, relatedType),
              QList<ExperimentUID>({other.GetDataSourceID(), related.GetDataSourceID()}));
    EXPECT_TRUE(source.GetRelatedDataSourceIDs(type, true).isEmpty());

    // With false the deletion is final, and the related source disappears from both lists.
    ZData::ZDataSourceDeletedEventArgs gone(&related, false);
    related.RaiseSourceDeletedEvent(gone);
    EXPECT_EQ(source.GetRelatedDataSourceIDs(type, false), QList<ExperimentUID>({other.GetDataSourceID()}));
    EXPECT_TRUE(source.GetRelatedDataSourceIDs(type, true).isEmpty());
}

TEST_F(ZDataSourceTest, SaveAndOpenRoundTripEveryAttribute)
{
    TestDataSource source{&repository};
    source.SetLongName("Pressure");
    source.SetShortName("P");
    source.SetSymbolName("p");
    source.SetMeasurementName("Gas Pressure");
    source.SetShowMeasurementSymbol(true);
    // Fills the base and default units as well, and makes the generic type Custom so that the type
    // text set next applies.
    source.SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Custom, "psi-ish", false);
    source.SetCustomGenericMeasurementTypeString("Squeeze");
    source.SetNamingConvention(ZData::NamingConventionID::ShortName);
    source.SetShowUnits(false);
    source.SetVisible(false);
    source.SetMinimumTypicalValue(-3.5);
    // Fifteen significant digits, compared exactly after reopening, so the saved text must not
    // shorten the number.
    source.SetMaximumTypicalValue(123.456789012345);
    source.SetDefaultAccuracy(0.125);
    source.SetUsePreferredColor(true);
    source.SetPreferredColor(ZColor(0xFF336699u));
    source.SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Type2);
    source.SetMinimumErrorUncertainty(0.01, ZData::ErrorUncertaintyType::Type2);
    source.SetMaximumErrorUncertainty(0.02, ZData::ErrorUncertaintyType::Type2);
    ZNumberFormatter formatter;
    formatter.SetFixedPrecision(5);
    source.SetNumberFormatter(formatter);
    // No source with this identifier is registered in the repository. The relationship has to be
    // saved and restored from the identifier alone.
    const ExperimentUID relatedID(QUuid::createUuid());
    source.AddDataSourceRelationship(ZDataRelationshipType::RemovedTogether,
                                     static_cast<ZRelatedDataSourceType::Enum>(3), relatedID);

    QDomDocument doc;
    QDomElement e = SaveToElement(doc, source);
    EXPECT_EQ(e.attribute("GenericType"), "1000");
    EXPECT_EQ(e.attribute("Visible"), "FALSE");
    // The colour is stored as a plain decimal number of its ARGB value, not in hexadecimal.
    EXPECT_EQ(e.attribute("PreferredColor"), QString::number(0xFF336699u));

    TestDataSource copy{&repository};
    copy.Open(e);
    // The copy was built as a separate source; opening replaces its identifier with the saved one.
    EXPECT_EQ(copy.GetDataSourceID(), source.GetDataSourceID());
    EXPECT_EQ(copy.GetLongName(), "Pressure");
    EXPECT_EQ(copy.GetShortName(), "P");
    EXPECT_EQ(copy.GetSymbolName(), "p");
    EXPECT_EQ(copy.GetMeasurementName(), "Gas Pressure");
    EXPECT_TRUE(copy.GetShowMeasurementSymbol());
    EXPECT_EQ(copy.GetGenericMeasurementType(), ZData::GenericMeasurementType::Custom);
    EXPECT_EQ(copy.GetCustomGenericMeasurementTypeString(), "Squeeze");
    EXPECT_EQ(copy.GetBaseUnit(), Custom);
    EXPECT_EQ(copy.GetDefaultUnit(), Custom);
    EXPECT_EQ(copy.GetDefaultUnitString(), "psi-ish");
    EXPECT_EQ(copy.GetNamingConvention(), ZData::NamingConventionID::ShortName);
    EXPECT_FALSE(copy.GetShowUnits());
    EXPECT_FALSE(copy.IsVisible());
    EXPECT_EQ(copy.GetMinimumTypicalValue(), -3.5);
    EXPECT_EQ(copy.GetMaximumTypicalValue(), 123.456789012345);
    EXPECT_EQ(copy.GetDefaultAccuracy(), 0.125);
    EXPECT_TRUE(copy.GetUsePreferredColor());
    EXPECT_EQ(copy.GetPreferredColor(), ZColor(0xFF336699u));
    EXPECT_EQ(copy.GetErrorUncertaintyType(), ZData::ErrorUncertaintyType::Type2);
    EXPECT_EQ(copy.GetMinimumErrorUncertainty(ZData::ErrorUncertaintyType::Type2), 0.01);
    EXPECT_EQ(copy.GetMaximumErrorUncertainty(ZData::ErrorUncertaintyType::Type2), 0.02);
    EXPECT_EQ(copy.GetNumberFormatter().GetFixedPrecision(), 5);
    EXPECT_EQ(copy.GetRelatedDataSourceIDs(ZDataRelationshipType::RemovedTogether, false),
              QList<ExperimentUID>({relatedID}));
}

TEST_F(ZDataSourceTest, SaveWritesAttributesInTheDocumentedOrder)
{
    TestDataSource source{&repository};
    source.SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Custom, "psi-ish", false);

    QDomDocument doc;
    const QDomElement e = SaveToElement(doc, source);
    // A QDom attribute map promises no order, so the sequence is read through
    // DomUtils::AttributeOrder. The list is complete: adding, dropping or moving an attribute in
    // Save makes this check fail.
    EXPECT_EQ(DomUtils::AttributeOrder(e), QStringList({"MeasurementName",
                                                        "LongName",
                                                        "ShortName",
                                                        "SymbolName",
                                                        "ShowMeasurementSymbol",
                                                        "BaseUnit",
                                                        "DefaultUnit",
                                                        "NamingConvention",
                                                        "EUID",
                                                        "GenericType",
                                                        "CustomGenMeasTypeString",
                                                        "Visible",
                                                        "CustomUnitString",
                                                        "ShowUnits",
                                                        "DefaultMinimumDisplayValue",
                                                        "DefaultMaximumDisplayValue",
                                                        "DefaultAccuracy",
                                                        "UsePreferredColor",
                                                        "PreferredColor",
                                                        "AccuracyType",
                                                        "MinAccuracy",
                                                        "MaxAccuracy"}));
}

TEST_F(ZDataSourceTest, ErrorColumnsRoundTripWithNullSetIDs)
{
    TestDataSource source{&repository};
    // The two source identifiers differ, so mixing up the minimum and the maximum column would
    // show.
    const ExperimentUID minSource(QUuid::createUuid());
    const ExperimentUID maxSource(QUuid::createUuid());
    const ExperimentUID someSet(QUuid::createUuid());
    source.SetErrorUncertaintyType(ZData::ErrorUncertaintyType::FromDataColumns);
    source.SetMininumErrorUncertaintyDataToken(
        ZDataToken(minSource, someSet, ZData::DataSourceType::Calculation, Seconds));
    source.SetMaximumErrorUncertaintyDataToken(
        ZDataToken(maxSource, someSet, ZData::DataSourceType::Calculation, Seconds));

    QDomDocument doc;
    QDomElement e = SaveToElement(doc, source);
    TestDataSource copy{&repository};
    copy.Open(e);

    // Only the source identifier survives the round trip. The set, the source type Calculation and
    // the unit Seconds given above come back as the null set, Undefined and None.
    EXPECT_EQ(
        copy.GetMinimumErrorUncertaintyDataToken(),
        ZDataToken(minSource, ZData::NullSetID, ZData::DataSourceType::Undefined, ZData::UnitType::None));
    EXPECT_EQ(
        copy.GetMaximumErrorUncertaintyDataToken(),
        ZDataToken(maxSource, ZData::NullSetID, ZData::DataSourceType::Undefined, ZData::UnitType::None));
}

TEST_F(ZDataSourceTest, OpenKeepsWhatTheDocumentLeavesOut)
{
    TestDataSource source{&repository};
    const ExperimentUID id = source.GetDataSourceID();
    source.SetMinimumTypicalValue(-5.0);
    source.SetMaximumTypicalValue(50.0);
    source.SetLongName("Kept");

    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    // The single attribute in this element. The number in the document is not the enum value in
    // memory: 71 is read as 34, so Open has to translate it and must not cast it.
    e.setAttribute("GenericType", "71");
    source.Open(e);

    EXPECT_EQ(source.GetGenericMeasurementType(), static_cast<ZData::GenericMeasurementType::Enum>(34));
    // What the element does not mention keeps the value it had before Open, including the
    // identifier and the limits set above.
    EXPECT_EQ(source.GetMinimumTypicalValue(), -5.0);
    EXPECT_EQ(source.GetMaximumTypicalValue(), 50.0);
    EXPECT_EQ(source.GetDataSourceID(), id);
    EXPECT_EQ(source.GetLongName(), "Kept");
    EXPECT_TRUE(source.GetShowUnits());
}

TEST_F(ZDataSourceTest, CopyErrorPropertiesRaisesOnlyWhenSomethingChanges)
{
    TestDataSource from{&repository};
    TestDataSource to(&repository, ZData::DataSourceType::ExperimentalConstant);
    SourceEventLog events(to);

    // Both sources still hold equal error properties, so copying changes nothing and raises
    // nothing.
    from.CopyErrorProperties(&to);
    EXPECT_TRUE(events.log.isEmpty());

    from.SetDefaultAccuracy(0.5);
    from.SetMaximumTypicalValue(99.0);
    // Two values differ now, the accuracy and the typical maximum, but the copy announces them
    // with a single event on the target.
    from.CopyErrorProperties(&to);
    EXPECT_EQ(to.GetDefaultAccuracy(), 0.5);
    EXPECT_EQ(to.GetMaximumTypicalValue(), 99.0);
    // Raised even for an experimental constant on this path.
    EXPECT_EQ(events.log, QStringList({"Error"}));
}
