/*
 * Checks sources that hold a single value, constants and immediate calculations, and the
 * measurement that generates a model range. Values enter a constant through its setters and a
 * calculation through its expression; the log classes subscribe to the resulting events and turn
 * them into strings, so a test compares what was announced and in which order. Refused input shows
 * up as a missing entry. The constant tests also pass state through a DOM element, and the last
 * test follows one data set across two range changes.
 */
#include "CalculationExpressionTestDouble.h"
#include "DataSourceTestSupport.h"
#include "IDataRead.h"
#include "ZDataSet.h"
#include "ZDataIdentifiers.h"
#include "ZExperimentalConstant.h"
#include "ZImmediateCalculation.h"
#include "ZImmediateCalculationValueChangedEventArgs.h"
#include "ZModelRangeMeasurement.h"

#include <QDomDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KavriTest;

namespace
{
// Records value changes as "old>new". It takes the common interface, so it works for constants and
// for immediate calculations.
class ValueLog : public ZEventHandlerHost
{
public:
    explicit ValueLog(ZData::ISingleValueDataSource& s)
    {
        s.DataValueChanged.AddDelegate(MakeDelegate(this, &ValueLog::OnValue));
    }
    void OnValue(ZData::ISingleValueDataSource&, ZData::ZSingleValueChangedEventArgs& a)
    {
        // An empty old value is spelled out because its number would read as 0; "empty>0" shows
        // that a first value of zero was a real change.
        log << QStringLiteral("%1>%2")
                   .arg(a.GetOldValue().IsEmpty() ? QStringLiteral("empty")
                                                  : QString::number(a.GetOldValue().GetValue()))
                   .arg(a.GetNewValue().GetValue());
    }

    QStringList log;
};

// Saves into an element that becomes the root of the caller's document, ready for reading its
// attributes or for Open.
QDomElement SavedElement(QDomDocument& doc, ZExperimentalConstant& constant)
{
    QDomElement element = doc.createElement("DataSource");
    doc.appendChild(element);
    constant.Save(element);
    return element;
}
} // namespace

TEST(SingleValueSourceTest, OnlyPlainNumbersThatDifferChangeTheValue)
{
    ZExperimentalConstant constant(nullptr, ExperimentUID(QUuid::createUuid()), true);
    ValueLog values(constant);

    // Has the number 2 and a real state but one more attribute bit set, which is enough to be
    // refused. The plain 2.0 set later is accepted.
    ZDataValue flagged(2.0);
    flagged.SetAttributes(0x10000000u | ZDataValue::StateReal);
    ZDataValue imaginary(3.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    // A refused value still returns NoError, so the empty log is what proves that nothing was
    // stored.
    for (const ZDataValue& refused :
         {ZDataValue(std::numeric_limits<double>::quiet_NaN()), ZDataValue(), flagged, imaginary})
        EXPECT_EQ(constant.SetDataValue(refused), ZData::DataError::NoError);
    EXPECT_TRUE(values.log.isEmpty());

    constant.SetDataValue(ZDataValue(2.0));
    // Equal to the stored value, hence no entry: three calls leave two changes.
    constant.SetDataValue(ZDataValue(2.0));
    constant.SetDataValue(ZDataValue(5.0));
    EXPECT_EQ(values.log, QStringList({"empty>2", "2>5"}));
    // A constant has no spread, so both ends of its typical range are the current value 5 and its
    // accuracy is 0.
    EXPECT_DOUBLE_EQ(constant.GetMinimumTypicalValue(), 5.0);
    EXPECT_DOUBLE_EQ(constant.GetMaximumTypicalValue(), 5.0);
    EXPECT_DOUBLE_EQ(constant.GetDefaultAccuracy(), 0.0);

    // Asking twice must give the same symbol, so that references to the constant stay valid.
    const ZDataSymbol first = constant.GetDataSymbol();
    EXPECT_TRUE(constant.GetDataSymbol() == first);
}

// The double of a new source's empty value is 0, yet setting 0 must store it.
TEST(SingleValueSourceTest, SettingZeroOnANewSourceStoresIt)
{
    ZExperimentalConstant constant(nullptr, ExperimentUID(QUuid::createUuid()), true);
    ValueLog values(constant);
    constant.SetDataValue(ZDataValue(0.0));
    // By now a real 0 is stored, so this second call is no change and the log keeps one entry.
    constant.SetDataValue(ZDataValue(0.0));
    ZDataValue stored;
    constant.GetDataValue(stored);
    EXPECT_TRUE(stored.IsReal());
    EXPECT_EQ(values.log, QStringList({"empty>0"}));
}

TEST(SingleValueSourceTest, ImmediateCalculationRefusesValueSetters)
{
    ZImmediateCalculation calculation{nullptr, ExperimentUID(QUuid::createUuid())};
    // The calls go through the interface, as the setters are refused there in all three unit
    // variants: the value belongs to the expression.
    ZData::IImmediateCalculation& face = calculation;
    EXPECT_EQ(face.SetDataValue(ZDataValue(1.0)), ZData::DataError::DataIsReadOnly);
    EXPECT_EQ(face.SetDataValueInDefaultUnit(ZDataValue(1.0)), ZData::DataError::DataIsReadOnly);
    EXPECT_EQ(face.SetDataValueInSpecifiedUnit(ZDataValue(1.0), ZData::UnitType::None),
              ZData::DataError::DataIsReadOnly);
    EXPECT_EQ(face.GetDataSourceType(), ZData::DataSourceType::ImmediateCalculation);
    EXPECT_EQ(face.GetCalculationExpression(), nullptr);
}

namespace
{
// An immediate expression with a current result that pushes its later results.
class ImmediateExpression : public CalculationExpressionTestDouble
{
public:
    // Gives the result that is current at the time of binding; later ones arrive through the event
    // raised in Push.
    bool IsImmediateCalculation(bool& valid, ZDataValue& value) override
    {
        valid = true;
        value = current;
        return true;
    }
    void Push(const ZDataValue& value)
    {
        // Built before current is replaced, so the arguments carry the previous result as the old
        // value.
        ZImmediateCalculationValueChangedEventArgs args(current, value);
        current = value;
        ImmediateCalculationValueChanged.Raise(*this, args);
    }
    ZDataValue current{2.5};
};

// Notes which binding event came and in what order, and whether a change of source type was
// announced.
class BindingLog : public ZEventHandlerHost
{
public:
    void OnCommon(ZData::ICommonCalculationSource&) { log << QStringLiteral("common"); }
    void OnImmediate(ZData::IImmediateCalculation&) { log << QStringLiteral("immediate"); }
    void OnTypeChanging(ZData::IDataSource&, ZData::ZDataSourceTypeChangingArgs&)
    {
        log << QStringLiteral("morph");
    }
    QStringList log;
};
} // namespace

TEST(SingleValueSourceTest, AnImmediateCalculationTakesEachNewValidResultOfItsExpression)
{
    ZImmediateCalculation calculation{nullptr, ExperimentUID(QUuid::createUuid())};
    ZData::IImmediateCalculation& face = calculation;
    ValueLog values(face);
    BindingLog bindings;
    // The event exists under the same name in the common and in the immediate interface, with
    // different argument types. The cast is needed to reach the common one, which the other hides.
    static_cast<ZData::ICommonCalculationSource&>(face).CalculationExpressionSet.AddDelegate(
        MakeDelegate(&bindings, &BindingLog::OnCommon));
    face.CalculationExpressionSet.AddDelegate(MakeDelegate(&bindings, &BindingLog::OnImmediate));
    face.DataSourceTypeChanging.AddDelegate(MakeDelegate(&bindings, &BindingLog::OnTypeChanging));

    ImmediateExpression expression;
    // Set before binding, which hands the precision to the number formatter.
    expression.hintPrecision = 4;
    face.SetCalculationExpression(&expression, true, true);
    // Binding again announces the expression again, the common event before the immediate one, but
    // the value 2.5 is unchanged and is logged once.
    face.SetCalculationExpression(&expression, true, true);
    EXPECT_EQ(values.log, QStringList{QStringLiteral("empty>2.5")}) << "the same value twice changes nothing";
    EXPECT_EQ(bindings.log, (QStringList{"common", "immediate", "common", "immediate"}));
    EXPECT_EQ(face.GetCalculationExpression(), &expression);

    values.log.clear();
    // The double's own current result becomes NaN and then empty, while the calculation keeps 2.5.
    // The next entry therefore reads "2.5>3": the old value is the last one stored, not the last
    // one pushed.
    expression.Push(ZDataValue(std::numeric_limits<double>::quiet_NaN()));
    expression.Push(ZDataValue());
    EXPECT_TRUE(values.log.isEmpty()) << "no number, no change";
    expression.Push(ZDataValue(3.0));
    EXPECT_EQ(face.SetDataValueInDefaultUnit(ZDataValue(7.0)), ZData::DataError::DataIsReadOnly);
    ZDataValue value;
    face.GetDataValueInBaseUnit(value);
    EXPECT_EQ(value.GetValue(), 3.0);
    EXPECT_EQ(values.log, QStringList{QStringLiteral("2.5>3")});

    // Unbinds the expression. The 4 pushed afterwards no longer arrives, and both the value 3 and
    // the precision taken from the hint remain.
    face.SetCalculationExpression(nullptr, true, false);
    expression.Push(ZDataValue(4.0));
    face.GetDataValueInBaseUnit(value);
    EXPECT_EQ(value.GetValue(), 3.0) << "unbound: the value stays";
    face.NotifyCalculationMorphing(ExperimentUID(QUuid::createUuid()), true);
    EXPECT_FALSE(bindings.log.contains(QStringLiteral("morph"))) << "an unknown source raises nothing";
    EXPECT_EQ(face.GetDataGroup(), ZData::DataParameter::DataGroup::SingleValue);
    EXPECT_EQ(face.GetNumberFormatter().GetFixedPrecision(), 4) << "the expression's hint";
}

TEST(ExperimentalConstantTest, DocumentRoundTripKeepsTypeIdentityAndValue)
{
    ZExperimentalConstant user(nullptr, ExperimentUID(QUuid::createUuid()), true);
    user.SetDataValue(ZDataValue(9.81));
    QDomDocument doc;
    QDomElement element = SavedElement(doc, user);
    EXPECT_EQ(element.attribute("ConstantType"), QStringLiteral("0"));
    EXPECT_EQ(element.attribute("IsUserDefined"), QStringLiteral("TRUE"));
    EXPECT_FALSE(element.firstChildElement("DataSymbol").isNull());

    // Created without an ID, so the identity compared below can have come from the element alone.
    ZExperimentalConstant read{nullptr};
    read.Open(element);
    EXPECT_TRUE(read.IsUserDefinedConstant());
    EXPECT_EQ(read.GetConstantType(), ZData::ConfiguredSystemConstantType::UserConstant);
    EXPECT_EQ(read.GetDataSourceID(), user.GetDataSourceID());
    ZDataValue value;
    read.GetDataValue(value);
    EXPECT_DOUBLE_EQ(value.GetValue(), 9.81);
}

TEST(ExperimentalConstantTest, MissingOrUnreadableAttributesFallBack)
{
    QDomDocument doc;
    // A null pointer leaves the attribute out. "1" counts as true but "yes" does not, an
    // unreadable type falls back to 0, and a negative number such as -2 is taken as it is.
    const struct
    {
        const char* isUserDefined;
        const char* constantType;
        bool user;
        int type;
    } cases[] = {{nullptr, nullptr, false, 0},
                 {"1", "7", true, 7},
                 {"yes", "abc", false, 0},
                 {"FALSE", "-2", false, -2}};
    for (const auto& c : cases)
    {
        QDomElement e = doc.createElement("DataSource");
        if (c.isUserDefined != nullptr)
            e.setAttribute("IsUserDefined", c.isUserDefined);
        if (c.constantType != nullptr)
            e.setAttribute("ConstantType", c.constantType);
        ZExperimentalConstant opened{nullptr};
        opened.Open(e);
        EXPECT_EQ(opened.IsUserDefinedConstant(), c.user) << c.isUserDefined;
        EXPECT_EQ(opened.GetConstantType(), c.type) << c.constantType;
    }
}

TEST(ModelRangeMeasurementTest, ARangeChangeKeepsItsOneDataSet)
{
    ZModelRangeMeasurement range{nullptr, ExperimentUID(QUuid::createUuid())};
    EXPECT_FALSE(range.HasModelRange());
    // The integer 4 counts intervals, not points: 0 to 10 in four parts gives five points, the
    // last at index 4 with the value 10.
    range.SetModelRange(0.0, 10.0, 4);
    ASSERT_TRUE(range.HasModelRange());
    const ExperimentUID id = range.GetRangeDataSetID();
    ZData::IDataRead* read = range.GetData(id);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDataSize(), 5u);
    ZDataValue x;
    read->GetDataAtIndex(4, x);
    EXPECT_DOUBLE_EQ(x.GetValue(), 10.0);
    EXPECT_EQ(range.GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    EXPECT_EQ(range.GetDataSet(id)->GetName(), ZModelRangeMeasurement::GetRangeDataSetDefaultName());

    // Here 0.5 is a step, which gives 0, 0.5 and 1. The set is refilled under its old ID, so
    // whatever refers to that ID stays connected.
    range.SetModelRange(0.0, 1.0, 0.5);
    EXPECT_TRUE(range.IsStepMode());
    EXPECT_EQ(range.GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    EXPECT_EQ(range.GetRangeDataSetID(), id);
    EXPECT_EQ(range.GetData(id)->GetDataSize(), 3u);
}
