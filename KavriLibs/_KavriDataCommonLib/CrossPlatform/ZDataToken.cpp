/*
 * Writes a data token in three forms and reads each back: a compact byte array, a MIME payload and
 * XML attributes. The two binary forms hold their fields by position, without names, so a writer
 * and its reader must change together. Type and unit travel as the numbers of their enumerators,
 * so renumbering either enum changes the meaning of data already written.
 */
#include "ZDataToken.h"
#include "DomUtils.h"
#include "ZDataIdentifiers.h"
#include "ZExperimentUIDManager.h"
#include "ZUnitManager.h"

#include <QDataStream>
#include <QDomElement>
#include <QMimeData>

namespace
{
const QString SourceIDAttribute = QStringLiteral("EUID");
const QString SetIDAttribute = QStringLiteral("TokenDataSetID");
const QString TypeAttribute = QStringLiteral("TokenDataSourceType");
const QString UnitAttribute = QStringLiteral("TokenUnitType");

// Both payload forms are read by other copies of the program: keep the stream format fixed.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_5_9;

// Writes the 16 bytes of the ID alone; streaming the QByteArray with << would put a four-byte
// length in front, which ReadID does not expect.
void WriteID(QDataStream& stream, const ExperimentUID& id)
{
    const QByteArray bytes = id.toRfc4122();
    stream.writeRawData(bytes.constData(), bytes.size());
}

// The buffer starts zeroed so that bytes the stream cannot supply are defined. fromRawData does
// not copy, so the buffer has to outlive the conversion, as it does here.
ExperimentUID ReadID(QDataStream& stream)
{
    char bytes[16] = {};
    stream.readRawData(bytes, sizeof bytes);
    return ExperimentUID(QUuid::fromRfc4122(QByteArray::fromRawData(bytes, sizeof bytes)));
}
} // namespace

const ZDataToken ZDataToken::EMPTY_TOKEN;
const ExperimentUID ZDataToken::WildCardDataSourceID =
    ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
const QString ZDataToken::sMimeTypeName = QStringLiteral("ZDataToken");
const QString ZDataToken::sIndependentMimeTypeName = QStringLiteral("ZDataTokenInd");

ZDataToken::ZDataToken()
    : mSourceID(ZData::NullDataSourceID), mSetID(ZData::NullSetID), mType(ZData::DataSourceType::Undefined),
      mUnit(ZData::UnitType::None)
{
}

ZDataToken::ZDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID,
                       ZData::DataSourceType::Enum type, ZData::UnitType::Enum unit)
    : mSourceID(sourceID), mSetID(setID), mType(type), mUnit(unit)
{
}

// The fields start at offset 0 (type), 4 (source ID), 20 (set ID) and 36 (unit).
QByteArray ZDataToken::ToArray() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << qint32(mType);
    WriteID(stream, mSourceID);
    WriteID(stream, mSetID);
    stream << qint32(mUnit);
    return bytes;
}

ZDataToken ZDataToken::FromArray(const QByteArray& bytes)
{
    ZDataToken token;
    // Empty input gives the default token, with the null IDs and the Undefined type of the
    // constructor, instead of fields read past the end.
    if (bytes.isEmpty())
        return token;
    QDataStream stream(bytes);
    stream.setVersion(StreamVersion);
    // A short array leaves the missing fields at what the stream gives past its end: zero and null.
    qint32 type = 0;
    qint32 unit = 0;
    stream >> type;
    token.mSourceID = ReadID(stream);
    token.mSetID = ReadID(stream);
    stream >> unit;
    token.mType = static_cast<ZData::DataSourceType::Enum>(type);
    token.mUnit = static_cast<ZData::UnitType::Enum>(unit);
    return token;
}

bool ZDataToken::LoadFromMimeData(const QMimeData& mime)
{
    return LoadFromMimeData(mime, sMimeTypeName);
}

bool ZDataToken::LoadFromMimeData(const QMimeData& mime, const QString& mimeType)
{
    const QByteArray payload = mime.data(mimeType);
    // QMimeData returns an empty array for a format it does not hold; the token then keeps its old
    // fields.
    if (payload.isEmpty())
        return false;
    QDataStream stream(payload);
    stream.setVersion(StreamVersion);
    qint32 type = 0;
    qint32 unit = 0;
    QString source;
    QString set;
    stream >> type >> source >> set >> unit;
    mType = static_cast<ZData::DataSourceType::Enum>(type);
    mSourceID = ExperimentUID(source);
    mSetID = ExperimentUID(set);
    mUnit = static_cast<ZData::UnitType::Enum>(unit);
    return true;
}

void ZDataToken::SaveToMimeData(QMimeData& mime) const
{
    SaveToMimeData(mime, sMimeTypeName);
}

// The IDs go out as length-prefixed strings, so the payload is longer than that of ToArray and
// FromArray cannot read it.
void ZDataToken::SaveToMimeData(QMimeData& mime, const QString& mimeType) const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << qint32(mType) << mSourceID.ToString() << mSetID.ToString() << qint32(mUnit);
    mime.setData(mimeType, payload);
}

ZDataToken ZDataToken::ToGeneralToken() const
{
    return ZDataToken(mSourceID, ZData::NullSetID, mType, mUnit);
}

// A default token is not general: it has no set, but no source either.
bool ZDataToken::IsGeneralToken() const
{
    return mSourceID != ZData::NullDataSourceID && mSetID == ZData::NullSetID;
}

// The unit takes part, so the same column wanted in two units gives two different tokens.
bool ZDataToken::operator==(const ZDataToken& other) const
{
    return mSourceID == other.mSourceID && mSetID == other.mSetID && mUnit == other.mUnit;
}

// Changes only the unit asked for; no data is converted here. The equality test comes first, so
// the present unit is accepted without asking the unit manager.
bool ZDataToken::SetCompatibleUnitOfMeasure(ZData::UnitType::Enum unit)
{
    if (unit == mUnit)
        return true;
    if (!ZUnitManager::UnitsAreConvertable(mUnit, unit))
        return false;
    mUnit = unit;
    return true;
}

void ZDataToken::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, SourceIDAttribute, mSourceID.ToString());
    DomUtils::SetAttribute(element, SetIDAttribute, mSetID.ToString());
    DomUtils::SetAttribute(element, TypeAttribute, QString::number(static_cast<int>(mType)));
    DomUtils::SetAttribute(element, UnitAttribute, QString::number(static_cast<int>(mUnit)));
}

void ZDataToken::Open(QDomElement& element)
{
    mSourceID = ExperimentUID(element.attribute(SourceIDAttribute));
    mSetID = ExperimentUID(element.attribute(SetIDAttribute));
    // toInt gives 0 for an absent or non-numeric attribute, so type and unit then become the
    // enumerators numbered 0.
    mType = static_cast<ZData::DataSourceType::Enum>(element.attribute(TypeAttribute).toInt());
    mUnit = static_cast<ZData::UnitType::Enum>(element.attribute(UnitAttribute).toInt());
}
