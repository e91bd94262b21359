/*
 * Pins the outside forms of two tokens: the data token's 40-byte array, its drag-and-drop payload
 * and its XML attributes, and the action, type, code and parameters that the adapter token
 * factories fill in. Most data token tests start from one helper that builds a sensor token, pass
 * it through a writer or reader, and compare the result with literal bytes or texts. Because token
 * equality leaves out the data source type, tests that depend on the type compare it separately.
 * The last test walks through how an undo token follows from a request and the adapter that was
 * there before it.
 */
#include "ZAdapterToken.h"
#include "ZDataIdentifiers.h"
#include "ZDataToken.h"
#include "ZDataValue.h"
#include "ZStringValue.h"

#include <QDataStream>
#include <QDomDocument>
#include <QMimeData>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Both identifiers appear again as literal hex and text in the tests below, so changing one here
// means changing those literals too.
const ExperimentUID SourceID("{220b6554-b900-48d4-af7c-c26c715b1d8a}");
const ExperimentUID SetID("{6146dbbd-4655-4ef2-8e97-41077f540fc8}");

// Builds a fresh token on each call, so a test may alter its copy without affecting another. The
// default unit, Meters, is the 1280 seen in the payload test.
ZDataToken SensorToken(ZData::UnitType::Enum unit = ZData::UnitType::Meters)
{
    return ZDataToken(SourceID, SetID, ZData::DataSourceType::SensorMeasurement, unit);
}
} // namespace

TEST(DataTokenTest, EmptyTokenIsFortyBytesAndReadsBack)
{
    const QByteArray bytes = ZDataToken::EMPTY_TOKEN.ToArray();
    // The first 36 bytes are the type and two 16-byte identifiers, all zero. The last four are the
    // unit None, which is -1 and so reads FF FF FF FF.
    const QByteArray expected = QByteArray(36, '\0') + QByteArray(4, '\xFF');
    EXPECT_EQ(expected.toHex(), bytes.toHex());
    EXPECT_EQ(ZDataToken::EMPTY_TOKEN, ZDataToken::FromArray(bytes));
    EXPECT_EQ(ZDataToken::EMPTY_TOKEN, ZDataToken());
}

// The layout is type at byte 0, source at 4, set at 20 and unit at 36. Type 1000 is 0x3E8 and is
// written as 00 00 03 E8; Hertz is 7936, or 0x1F00. The identifiers keep the byte order of their
// text, so 220b6554 is stored as 22 0b 65 54 and not reversed within the group.
TEST(DataTokenTest, ByteFormIsBigEndianWithRfcOrderedIdentifiers)
{
    const QByteArray bytes = SensorToken(ZData::UnitType::Hertz).ToArray();
    ASSERT_EQ(40, bytes.size());
    EXPECT_EQ(QByteArray("000003e8"), bytes.left(4).toHex());
    EXPECT_EQ(QByteArray("220b6554b90048d4af7cc26c715b1d8a"), bytes.mid(4, 16).toHex());
    EXPECT_EQ(QByteArray("6146dbbd46554ef28e9741077f540fc8"), bytes.mid(20, 16).toHex());
    EXPECT_EQ(QByteArray("00001f00"), bytes.right(4).toHex());

    // The fields are compared one at a time because token equality would miss a wrong source type.
    const ZDataToken back = ZDataToken::FromArray(bytes);
    EXPECT_EQ(SourceID, back.GetDataSourceID());
    EXPECT_EQ(SetID, back.GetDataSetID());
    EXPECT_EQ(ZData::DataSourceType::SensorMeasurement, back.GetDataSourceType());
    EXPECT_EQ(ZData::UnitType::Hertz, back.GetUnitType());
}

TEST(DataTokenTest, ShortArraysLeaveMissingFieldsAtZero)
{
    // With no bytes at all the unit is None, which is -1. This differs from the four-byte array
    // below, whose unit reads as 0.
    const ZDataToken empty = ZDataToken::FromArray(QByteArray());
    EXPECT_EQ(0, empty.GetDataSourceType());
    EXPECT_EQ(ZData::UnitType::None, empty.GetUnitType());

    // Four bytes are enough for the type alone: 0x3E9 is 1001. The identifiers come back null and
    // the unit 0.
    const ZDataToken shortToken = ZDataToken::FromArray(QByteArray::fromHex("000003e9"));
    EXPECT_EQ(ZData::DataSourceType::UserEnteredMeasurement, shortToken.GetDataSourceType());
    EXPECT_TRUE(shortToken.GetDataSourceID().IsNull());
    EXPECT_EQ(0, shortToken.GetUnitType());
}

namespace
{
// Written by hand in the agreed form, so that reader and writer are checked against the format.
QByteArray MimePayload(qint32 type, const QString& source, const QString& set, qint32 unit)
{
    // The stream version is fixed because Qt's serialised form may depend on it; the texts go in
    // as length-prefixed UTF-16, between two big-endian 32-bit integers.
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_9);
    stream << type << source << set << unit;
    return payload;
}
} // namespace

TEST(DataTokenTest, MimePayloadCarriesIdentifierTexts)
{
    // One identifier is in upper case with braces and the other in lower case without them. The
    // reader has to accept both and arrive at the same token as the helper.
    QMimeData mime;
    mime.setData("ZDataToken", MimePayload(1000, "{220B6554-B900-48D4-AF7C-C26C715B1D8A}",
                                           "6146dbbd-4655-4ef2-8e97-41077f540fc8", 1280));
    ZDataToken token;
    ASSERT_TRUE(token.LoadFromMimeData(mime));
    EXPECT_EQ(SensorToken(), token);
    EXPECT_EQ(ZData::DataSourceType::SensorMeasurement, token.GetDataSourceType());

    // Writing is compared byte for byte with the payload built by hand, using the texts that the
    // identifiers themselves return.
    QMimeData written;
    SensorToken().SaveToMimeData(written);
    EXPECT_EQ(MimePayload(1000, SourceID.ToString(), SetID.ToString(), 1280).toHex(),
              written.data("ZDataToken").toHex());
}

TEST(DataTokenTest, MimeWithoutPayloadLeavesTheTokenAlone)
{
    // The data sits under another format name, so the load must return false. The token is filled
    // beforehand to show that a failed load does not clear it.
    QMimeData mime;
    mime.setData("ZDataTokenInd", SensorToken().ToArray());
    ZDataToken token = SensorToken();
    EXPECT_FALSE(token.LoadFromMimeData(mime));
    EXPECT_EQ(SensorToken(), token);
}

TEST(DataTokenTest, EqualityAndGeneralTokens)
{
    // Changing the source type leaves the tokens equal, while changing the unit makes them differ.
    // Code that keys on token equality therefore treats a measurement and a calculation with the
    // same identifiers and unit as one.
    ZDataToken other = SensorToken();
    other.SetDataSourceType(ZData::DataSourceType::Calculation);
    EXPECT_EQ(SensorToken(), other);
    other.SetUnitType(ZData::UnitType::Centimeters);
    EXPECT_NE(SensorToken(), other);

    EXPECT_FALSE(ZDataToken::EMPTY_TOKEN.IsGeneralToken());
    EXPECT_FALSE(SensorToken().IsGeneralToken());
    // Turning a token into a general one keeps its source identifier and unit, so IsGeneralToken
    // cannot be judged from those two fields.
    const ZDataToken general = SensorToken().ToGeneralToken();
    EXPECT_TRUE(general.IsGeneralToken());
    EXPECT_EQ(SourceID, general.GetDataSourceID());
    EXPECT_EQ(ZData::UnitType::Meters, general.GetUnitType());

    EXPECT_FALSE(ZDataToken::WildCardDataSourceID.IsNull());
    EXPECT_EQ(4, ZDataToken::WildCardDataSourceID.version());
}

// Seconds may become Hertz, since one is the reciprocal of the other, but Meters may not. A
// refused change returns false and keeps the old unit; setting the unit it already has counts as
// success.
TEST(DataTokenTest, CompatibleUnitsOnly)
{
    ZDataToken seconds = SensorToken(ZData::UnitType::Seconds);
    EXPECT_TRUE(seconds.SetCompatibleUnitOfMeasure(ZData::UnitType::Hertz));
    EXPECT_EQ(ZData::UnitType::Hertz, seconds.GetUnitType());

    ZDataToken meters = SensorToken(ZData::UnitType::Meters);
    EXPECT_FALSE(meters.SetCompatibleUnitOfMeasure(ZData::UnitType::Hertz));
    EXPECT_EQ(ZData::UnitType::Meters, meters.GetUnitType());
    EXPECT_TRUE(meters.SetCompatibleUnitOfMeasure(ZData::UnitType::Meters));
}

TEST(DataTokenTest, XmlAttributesRoundTrip)
{
    QDomDocument doc;
    QDomElement element = doc.createElement("Token");
    // None is used on purpose: it has to be written as -1 and read back as a signed number.
    SensorToken(ZData::UnitType::None).Save(element);
    EXPECT_EQ(QString("{220b6554-b900-48d4-af7c-c26c715b1d8a}"), element.attribute("EUID"));
    EXPECT_EQ(QString("{6146dbbd-4655-4ef2-8e97-41077f540fc8}"), element.attribute("TokenDataSetID"));
    EXPECT_EQ(QString("1000"), element.attribute("TokenDataSourceType"));
    EXPECT_EQ(QString("-1"), element.attribute("TokenUnitType"));

    ZDataToken read;
    read.Open(element);
    EXPECT_EQ(SensorToken(ZData::UnitType::None), read);
    EXPECT_EQ(ZData::DataSourceType::SensorMeasurement, read.GetDataSourceType());

    // The token still holds the values just read, so this shows that Open replaces them when
    // attributes are missing. The missing unit becomes 0, not None.
    QDomElement bare = doc.createElement("Token");
    read.Open(bare);
    EXPECT_TRUE(read.GetDataSourceID().IsNull());
    EXPECT_EQ(0, read.GetUnitType());
}

TEST(AdapterTokenTest, FactoriesFillActionTypeCodeAndParameters)
{
    const ZAdapterToken empty;
    EXPECT_EQ(ZAdapterToken::EMPTY_TOKEN, empty);
    EXPECT_EQ(0, empty.GetAction());
    EXPECT_EQ(0, empty.GetAdapterType());
    EXPECT_EQ(QVariant(0.0), empty.GetFirstParameter());
    EXPECT_FALSE(empty.GetThirdParameter().isValid());

    struct Case
    {
        ZAdapterToken token;
        int action;
        int type;
        int code;
        QVariant first;
        QVariant second;
    };
    // Each row gives the factory's result, then the expected action, adapter type, code and two
    // parameters. The removal carries action 2 and the other rows action 4; a parameter the
    // factory does not set stays at 0.0.
    const Case cases[] = {
        {ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Offset), 2, 1007, 0, 0.0, 0.0},
        {ZAdapterToken::CreateEditSmoothSpanAdapterToken(5), 4, 1010, 49, 5, 0.0},
        {ZAdapterToken::CreateEditOffsetAdapterToken(1.5), 4, 1007, 300, 1.5, 0.0},
        {ZAdapterToken::CreatePreviewSlidingWindowAdapterToken(3, 7), 4, 1015, 3, 3u, 7u},
        {ZAdapterToken::CreatePreviewFixedLengthAdapterToken(10, 0.25), 4, 1014, 2, 10u, 0.25},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.action, c.token.GetAction()) << c.type;
        EXPECT_EQ(c.type, c.token.GetAdapterType()) << c.type;
        EXPECT_EQ(c.code, c.token.GetCode()) << c.type;
        EXPECT_EQ(c.first, c.token.GetFirstParameter()) << c.type;
        EXPECT_EQ(c.second, c.token.GetSecondParameter()) << c.type;
    }

    // An imaginary value has no real number to show, so the third parameter arrives as NaN instead
    // of 4.0.
    const ZAdapterToken fixed = ZAdapterToken::CreatePreviewFixedValueAdapterToken(
        1, 2, ZDataValue::MakeRaw(ZDataValue::StateImaginary, 4.0));
    EXPECT_EQ(1013, fixed.GetAdapterType());
    EXPECT_EQ(1, fixed.GetCode());
    EXPECT_TRUE(std::isnan(fixed.GetThirdParameter().toDouble()));

    const ZAdapterToken text =
        ZAdapterToken::CreatePreviewFixedStringValueAdapterToken(1, 2, ZStringValue(QString("abc")));
    EXPECT_EQ(1016, text.GetAdapterType());
    EXPECT_EQ(4, text.GetCode());
    EXPECT_EQ(QVariant(QString("abc")), text.GetThirdParameter());
}

// Undo depends on the request's action and on whether an adapter existed. Action 1 undoes to a
// removal if there was none, and to the empty token otherwise. Action 2 restores the existing
// adapter under action 1, and action 3 under action 3. Action 4 gives a removal without an
// existing adapter and action 3 with one. An unlisted action, here 7, gives the empty token.
TEST(AdapterTokenTest, UndoDescriptions)
{
    const ZAdapterToken none;
    const ZAdapterToken existing(0, ZData::DataAdapterType::Offset, 300, 2.0);
    const ZAdapterToken offsetRequest = ZAdapterToken::CreateEditOffsetAdapterToken(1.0);
    const ZAdapterToken removal = ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Offset);
    // Both helpers change a copy, so the shared tokens stay the same for the later expectations.
    auto withAction = [&](int action)
    {
        ZAdapterToken t = existing;
        t.SetAction(action);
        return t;
    };
    auto request = [&](int action)
    {
        ZAdapterToken t = offsetRequest;
        t.SetAction(action);
        return t;
    };

    EXPECT_EQ(removal, ZAdapterToken::CreateUndoAdapterToken(request(1), none));
    EXPECT_EQ(none, ZAdapterToken::CreateUndoAdapterToken(request(1), existing));
    EXPECT_EQ(none, ZAdapterToken::CreateUndoAdapterToken(request(2), none));
    EXPECT_EQ(withAction(1), ZAdapterToken::CreateUndoAdapterToken(request(2), existing));
    EXPECT_EQ(none, ZAdapterToken::CreateUndoAdapterToken(request(3), none));
    EXPECT_EQ(withAction(3), ZAdapterToken::CreateUndoAdapterToken(request(3), existing));
    EXPECT_EQ(removal, ZAdapterToken::CreateUndoAdapterToken(offsetRequest, none));
    EXPECT_EQ(withAction(3), ZAdapterToken::CreateUndoAdapterToken(offsetRequest, existing));
    EXPECT_EQ(none, ZAdapterToken::CreateUndoAdapterToken(request(7), existing));
}
