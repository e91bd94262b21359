#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include "ZDataSourceType.h"
#include "ZUnitType.h"
#include <QByteArray>
#include <QString>

class QMimeData;

// Names one column of data: a data source, optionally one of its data sets (NullSetID: every set),
// the kind of source and the unit in which the column is wanted.
class ZDataToken : public ISavable
{
public:
    ZDataToken();
    ZDataToken(const ExperimentUID& sourceID, const ExperimentUID& setID, ZData::DataSourceType::Enum type,
               ZData::UnitType::Enum unit);
    ZDataToken(const ZDataToken&) = default;
    ZDataToken& operator=(const ZDataToken&) = default;
    ~ZDataToken() override = default;

    static const ZDataToken EMPTY_TOKEN;
    static const ExperimentUID WildCardDataSourceID;
    static const QString sMimeTypeName;
    static const QString sIndependentMimeTypeName;

    const ExperimentUID& GetDataSourceID() const { return mSourceID; }
    void SetDataSourceID(const ExperimentUID& id) { mSourceID = id; }
    const ExperimentUID& GetDataSetID() const { return mSetID; }
    void SetDataSetID(const ExperimentUID& id) { mSetID = id; }
    ZData::DataSourceType::Enum GetDataSourceType() const { return mType; }
    void SetDataSourceType(ZData::DataSourceType::Enum type) { mType = type; }
    ZData::UnitType::Enum GetUnitType() const { return mUnit; }
    void SetUnitType(ZData::UnitType::Enum unit) { mUnit = unit; }

    // 40 bytes, big-endian: type, source ID and set ID in RFC 4122 byte order, unit.
    QByteArray ToArray() const;
    static ZDataToken FromArray(const QByteArray& bytes);

    // The clipboard and drag-and-drop form: type, both IDs as stream strings, unit.
    bool LoadFromMimeData(const QMimeData& mime);
    bool LoadFromMimeData(const QMimeData& mime, const QString& mimeType);
    void SaveToMimeData(QMimeData& mime) const;
    void SaveToMimeData(QMimeData& mime, const QString& mimeType) const;

    ZDataToken ToGeneralToken() const;
    bool IsGeneralToken() const;

    // The data-source type is not compared.
    bool operator==(const ZDataToken& other) const;
    bool operator!=(const ZDataToken& other) const { return !(*this == other); }

    // Takes `unit` when it is the token's unit or convertible to it; false and unchanged otherwise.
    bool SetCompatibleUnitOfMeasure(ZData::UnitType::Enum unit);

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    ExperimentUID mSourceID;
    ExperimentUID mSetID;
    ZData::DataSourceType::Enum mType;
    ZData::UnitType::Enum mUnit;
};
