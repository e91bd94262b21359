#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include "QueryParameter.h"
#include "ZDataParameter.h"
#include "ZParameterColumn.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class IGroupParameterOwner;

// The run parameters of the document: one column per parameter, one row per run-parameter set keyed by
// the set's identifier, the run number doubling as an alternate key. Rows can be deleted softly and
// recovered. Every listing and saved sequence follows the identifiers' order. GUI thread only.
class ZParameterGroup : public ISavable
{
public:
    enum Result : int
    {
        Success = 0,
        NoGroup = 1,
        ParameterAlreadyDefined = 3,
        ParameterReadOnly = 4,
        NoSuchSet = 5,
        NoSuchParameter = 6,
        EmptyRunNumber = 7,
        RunNumberInUse = 8
    };

    using Row = std::map<ExperimentUID, QVariant>;

    ZParameterGroup(ZData::DataParameter::DataGroup::Enum group, IGroupParameterOwner* owner);
    ~ZParameterGroup() override;
    ZParameterGroup(const ZParameterGroup&) = delete;
    ZParameterGroup& operator=(const ZParameterGroup&) = delete;

    ZData::DataParameter::DataGroup::Enum GetDataGroup() const { return mDataGroup; }

    int AddColumn(const ExperimentUID& id, const QString& name,
                  ZData::DataParameter::Attribute::Enum attributes);
    // True also when there is no such column: an unknown parameter is never writable.
    bool IsColumnReadOnly(const ExperimentUID& id) const;
    const ZParameterColumn* GetColumn(const ExperimentUID& id) const;
    QList<ExperimentUID> GetColumnIDs() const;

    void AddRow(const ExperimentUID& id);
    void DeleteRow(const ExperimentUID& id, bool keepForRecovery);
    void RecoverDeletedRow(const ExperimentUID& id);
    bool RowExists(const ExperimentUID& id) const;
    bool DeletedRowExists(const ExperimentUID& id) const;
    int GetNumberOfRows() const { return static_cast<int>(mRows.size()); }

    int SetParameterValue(const ExperimentUID& setId, const ExperimentUID& parameterId,
                          const QVariant& value);
    int GetParameterValue(QVariant& value, const ExperimentUID& setId,
                          const ExperimentUID& parameterId) const;

    void AddAltKeyValue(const ExperimentUID& columnId, const ExperimentUID& setId);
    void DeleteAltKeyValue(const ExperimentUID& columnId, const ExperimentUID& setId);
    ExperimentUID PrimaryKeyFromAltKey(const ExperimentUID& columnId, const QVariant& key) const;
    // The live row, or null.
    const Row* GetRowByAltKey(const ExperimentUID& columnId, const QVariant& key) const;
    QList<unsigned int> GetListOfAlternateKeyValues(const ExperimentUID& columnId) const;

    // Run numbers, ascending, of the live sets whose values equal every term.
    QList<unsigned int> SimpleANDQuery(const QList<ZData::QueryParameter>& terms) const;

    void DeleteAllRows();
    void DeleteAllColumns();

    void Save(QDomElement& parent) override;
    void Open(QDomElement& element) override;

private:
    using AltKeyMap = std::map<unsigned int, ExperimentUID>;

    QVariant ReadValue(const QDomElement& valueElement, const ExperimentUID& columnId) const;
    void WriteValue(QDomElement& valueElement, const ZParameterColumn& column, const QVariant& value) const;

    ZData::DataParameter::DataGroup::Enum mDataGroup;
    IGroupParameterOwner* mOwner;
    std::map<ExperimentUID, std::unique_ptr<ZParameterColumn>> mColumns;
    std::map<ExperimentUID, Row> mRows;
    std::map<ExperimentUID, AltKeyMap> mAltKeys;
    std::map<ExperimentUID, Row> mDeletedRows;
};
