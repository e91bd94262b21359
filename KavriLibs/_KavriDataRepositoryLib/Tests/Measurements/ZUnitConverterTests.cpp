/*
 * Checks the conversion of values between two units of one group, first in the converter alone and
 * then in the adapter that puts it between a reader and a data source. Values are stored in the in
 * unit and shown in the out unit, so reads convert out and writes convert in. Number texts take
 * the same way as numbers, depending on the adapter's data type. The units come from a small
 * catalogue loaded into the shared unit manager for each test, which has to happen before a
 * converter is given its units.
 */
#include "AdapterTestSupport.h"
#include "ZDataError.h"
#include "ZUnitConverterAdapter.h"
#include "ZUnitManager.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::DataError;
using ZData::UnitType;

namespace
{

class ZUnitConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A unit's value is the base value times Scale plus Offset: 100 degC gives 100 * 1.8 + 32
        // = 212 degF. Metres sit in another group and serve as the unit that cannot be combined
        // with a temperature.
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(
            QStringLiteral("<Catalog><Units>"
                           "<UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
                           "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/></UnitGroup>"
                           "<UnitGroup ID=\"16\"><Unit ID=\"0\" Tag=\"degC\" Scale=\"1\" Offset=\"0\"/>"
                           "<Unit ID=\"1\" Tag=\"degF\" Scale=\"1.8\" Offset=\"32\"/>"
                           "<Unit ID=\"2\" Tag=\"K\" Scale=\"1\" Offset=\"273.15\"/></UnitGroup>"
                           "</Units></Catalog>")));
        // The unit manager is shared by the whole process, so what an earlier test left is cleared
        // before loading, and TearDown clears this catalogue again.
        ZUnitManager::Reset();
        ZUnitManager::Initialize(doc.documentElement());
    }
    void TearDown() override { ZUnitManager::Reset(); }

    ApplicationNumberFormats formats;

    // The caller owns the returned adapter, and the source has to outlive it, which the tests
    // ensure by declaring the source first. EXPECT is used because ASSERT does not compile in a
    // function that returns a value.
    static ZUnitConverterAdapter* CelsiusShownInFahrenheit(ProbeSource& source)
    {
        auto* adapter = new ZUnitConverterAdapter();
        EXPECT_EQ(adapter->SetInUnit(Celsius), 0u);
        EXPECT_EQ(adapter->SetOutUnit(Fahrenheit), 0u);
        adapter->AddUpstreamAdapter(&source);
        return adapter;
    }
};
} // namespace

TEST_F(ZUnitConverterTest, ConvertsBetweenUnitsOfOneGroup)
{
    ZUnitConverter converter;
    EXPECT_EQ(converter.SetInUnit(Celsius), unsigned(ZUnitConverter::Ready));
    // With only the in unit set, the out unit follows it. The converter is ready but not active,
    // and values pass unchanged.
    EXPECT_EQ(converter.GetOutUnit(), Celsius);
    EXPECT_FALSE(converter.IsActive());
    ZDataValue v(100.0);
    converter.ConvertDataValueOut(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 100.0);

    EXPECT_EQ(converter.SetOutUnit(Fahrenheit), unsigned(ZUnitConverter::Ready));
    EXPECT_TRUE(converter.IsActive());
    converter.ConvertDataValueOut(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 212.0);
    converter.ConvertDataValueIn(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 100.0);

    // Neither unit the group's base: both parameters take part.
    ZUnitConverter kelvin;
    kelvin.SetInUnit(Kelvin);
    kelvin.SetOutUnit(Fahrenheit);
    ZDataValue k(373.15);
    // Goes through the base unit: 373.15 - 273.15 = 100 degC, then 100 * 1.8 + 32 = 212. The
    // subtraction can round, hence the tolerance.
    kelvin.ConvertDataValueOut(k);
    EXPECT_NEAR(k.GetValue(), 212.0, 1e-9);

    ZDataValue empty;
    // An empty value stays empty in both directions; adding the offset to it would turn a missing
    // reading into a real one.
    converter.ConvertDataValueOut(empty);
    converter.ConvertDataValueIn(empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(ZUnitConverterTest, UnitsOfDifferentGroupsOrUnsetLeaveItInert)
{
    ZUnitConverter converter;
    converter.SetInUnit(Celsius);
    // A unit from another group is reported by the return code, and the converter passes values
    // through. It recovers as soon as a fitting unit is set, and setting the same unit twice is
    // harmless.
    EXPECT_EQ(converter.SetOutUnit(UnitType::Meters), unsigned(ZUnitConverter::DifferentGroups));
    EXPECT_FALSE(converter.IsActive());
    ZDataValue v(10.0);
    converter.ConvertDataValueOut(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 10.0);

    EXPECT_EQ(converter.SetOutUnit(UnitType::None), unsigned(ZUnitConverter::UnitUnset));
    EXPECT_EQ(converter.SetOutUnit(Fahrenheit), unsigned(ZUnitConverter::Ready));
    EXPECT_EQ(converter.SetOutUnit(Fahrenheit), unsigned(ZUnitConverter::Ready));
    EXPECT_TRUE(converter.IsActive());
}

TEST_F(ZUnitConverterTest, AdapterReadsOutAndWritesIn)
{
    ProbeSource source;
    std::unique_ptr<ZUnitConverterAdapter> adapter(CelsiusShownInFahrenheit(source));
    source.answer = ZDataValue(100.0);
    ZDataValue v;
    ASSERT_EQ(adapter->GetDataAtIndex(0, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 212.0);
    ASSERT_EQ(adapter->EvaluateAt(ZDataValue(1.0), v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 212.0);
    QVector<ZDataValue> range;
    unsigned int count = 3;
    ASSERT_EQ(adapter->GetDataRangeAtIndex(0, count, range), 0u);
    ASSERT_EQ(range.size(), 3);
    EXPECT_DOUBLE_EQ(range[2].GetValue(), 212.0);
    // Shown in its own unit, a range comes as stored.
    ASSERT_EQ(adapter->SetOutUnit(Celsius), 0u);
    ASSERT_EQ(adapter->GetDataRangeAtIndex(0, count, range), 0u);
    EXPECT_DOUBLE_EQ(range[2].GetValue(), 100.0);
    ASSERT_EQ(adapter->SetOutUnit(Fahrenheit), 0u);

    // A failed read is returned as it came.
    source.code = DataError::InvalidIndex;
    // The source's 100.0 comes through unconverted together with the error code, so a caller must
    // check the code before using the value.
    ASSERT_EQ(adapter->GetCurrentDataValue(v), unsigned(DataError::InvalidIndex));
    EXPECT_DOUBLE_EQ(v.GetValue(), 100.0);
    source.code = 0;

    // Only the second value is converted, 212 back to 100. The first one, 3.0, belongs to the
    // independent variable and reaches the source as given.
    ASSERT_EQ(adapter->SetDataAtIndex(0, ZDataValue(3.0), ZDataValue(212.0)), 0u);
    EXPECT_DOUBLE_EQ(source.writtenX.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(source.written.GetValue(), 100.0);

    // Range writes convert the caller's own vector.
    QVector<ZDataValue> xs{ZDataValue(0.0), ZDataValue(1.0)};
    QVector<ZDataValue> ys{ZDataValue(32.0), ZDataValue(212.0)};
    // The conversion happens in place: after the call ys holds 0 and 100 instead of 32 and 212. A
    // caller that still needs the shown values has to copy them first.
    ASSERT_EQ(adapter->AppendDataRange(xs, ys), 0u);
    EXPECT_DOUBLE_EQ(ys[0].GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(ys[1].GetValue(), 100.0);
    EXPECT_DOUBLE_EQ(xs[1].GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(source.writtenRange[1].GetValue(), 100.0);
}

TEST_F(ZUnitConverterTest, NumberTextsAreConvertedWithTheirDecimals)
{
    ProbeSource source;
    std::unique_ptr<ZUnitConverterAdapter> adapter(CelsiusShownInFahrenheit(source));
    struct Case
    {
        unsigned int dataType;
        QString written;
        QString stored;
    };
    // Data types 0, 1 and 3 convert and keep the number of decimals, as in (41 - 32) / 1.8 = 5 and
    // 50.0 to 10.0. Types 2 and 4 leave the text alone, and so does a text that is not a number.
    const Case cases[] = {
        {0, QStringLiteral("212.00"), QStringLiteral("100.00")},
        {1, QStringLiteral("41"), QStringLiteral("5")},
        {3, QStringLiteral("50.0"), QStringLiteral("10.0")},
        {1, QStringLiteral("hot"), QStringLiteral("hot")},
        {2, QStringLiteral("212.00"), QStringLiteral("212.00")},
        {4, QStringLiteral("212.00"), QStringLiteral("212.00")},
    };
    for (const Case& c : cases)
    {
        adapter->SetDataType(c.dataType);
        ASSERT_EQ(adapter->SetDataAtIndex(0, ZDataValue(1.0), ZStringValue(c.written)), 0u);
        EXPECT_EQ(source.writtenText.GetString(), c.stored)
            << c.written.toStdString() << " type " << c.dataType;
    }
    ZStringValue empty;
    EXPECT_TRUE(adapter->ConditionallyConvertStringValueIn(empty).IsEmpty());

    // A copy converts numbers alike but has no data type yet, so it converts every number text.
    std::unique_ptr<ZDataAdapter> copy(adapter->CopyAdapter());
    auto* copied = static_cast<ZUnitConverterAdapter*>(copy.get());
    EXPECT_EQ(copied->GetDataType(), 0u);
    EXPECT_EQ(copied->ConditionallyConvertStringValueIn(ZStringValue(QStringLiteral("212.00"))).GetString(),
              QStringLiteral("100.00"));
    ZDataValue v(100.0);
    copied->GetConverter().ConvertDataValueOut(v);
    EXPECT_DOUBLE_EQ(v.GetValue(), 212.0);
}

TEST_F(ZUnitConverterTest, TokenSaveAndOpen)
{
    ZUnitConverterAdapter adapter;
    adapter.SetInUnit(Celsius);
    adapter.SetOutUnit(Fahrenheit);
    // The token carries the in unit first and the out unit second.
    const ZAdapterToken token = adapter.GetAdapterToken();
    EXPECT_EQ(token.GetAdapterType(), ZData::DataAdapterType::UnitConverter);
    EXPECT_EQ(token.GetCode(), 50);
    EXPECT_EQ(token.GetFirstParameter().toInt(), int(Celsius));
    EXPECT_EQ(token.GetSecondParameter().toInt(), int(Fahrenheit));

    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DataAdapter"));
    adapter.Save(element);
    EXPECT_EQ(element.attribute(QStringLiteral("ConverterBaseUnit")), QString::number(int(Celsius)));
    EXPECT_EQ(element.attribute(QStringLiteral("ConverterConverterUnit")), QString::number(int(Fahrenheit)));
    // The 9 passed here is not the rank it ends up with: once opened, the adapter reports 50. Both
    // units are read back from the saved attributes, which is enough to make the converter active
    // again.
    ZUnitConverterAdapter opened(9);
    opened.Open(element);
    EXPECT_EQ(opened.GetRank(), 50u);
    EXPECT_EQ(opened.GetConverter().GetInUnit(), Celsius);
    EXPECT_EQ(opened.GetConverter().GetOutUnit(), Fahrenheit);
    EXPECT_TRUE(opened.GetConverter().IsActive());
}
