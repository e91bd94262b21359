#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolContainer.h"
#include "ZDataEnums.h"
#include "ZDataSourceType.h"
#include "ZEventHandlerHost.h"
#include "ZUnitType.h"
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

struct symbol;
class ZCalcContainerManager;
class ZCalcScopeContainer;
class ZDataValue;

namespace ZData
{
class IDataInfo;
class IDataSource;
class IRepository;
class ISingleValueDataSource;
class ZDataSetNameChangedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceEventArgs;
class ZDataSourceReplacedEventArgs;
class ZDataSourceUndeletedEventArgs;
class ZNameChangedEventArgs;
class ZNumberFormatterChangedEventArgs;
class ZSingleValueChangedEventArgs;
class ZUnitChangedEventArgs;
} // namespace ZData

// The calculator's view of the repository's data sources: one symbol per measurement and single-value
// source, named "[" + its qualified long name + "]", kept right while the repository adds, deletes,
// undeletes, replaces and renames sources, and the questions asked about them by symbol or identifier.
// A deleted source's record stays allocated, so undoing the deletion brings back the same record.
class ZCalcDataSourceManager : public ZEventHandlerHost
{
public:
    // Subscribes to the repository (when there is one) and binds the sources it holds. The scopes are
    // reached through the container manager, which may be none; the steps that need it then do nothing.
    ZCalcDataSourceManager(ZData::IRepository* repository, ZCalcContainerManager* containers);
    ~ZCalcDataSourceManager() override;
    ZCalcDataSourceManager(const ZCalcDataSourceManager&) = delete;
    ZCalcDataSourceManager& operator=(const ZCalcDataSourceManager&) = delete;

    // The symbol type of a data-measurement type; false for a type that is no data measurement.
    static bool SymbolTypeOfMeasurement(ZData::DataSourceType::Enum type,
                                        ZCalcParserLib::SymbolType& symbolType);

    bool AddExistingMeasurements();
    void RemoveAllDataSources();
    bool RefreshDataSourceSymbols();
    // name: the qualified long name without brackets.
    bool AddDataMeasurement(const QString& name, const ExperimentUID& source, ZData::IDataSource* dataSource,
                            ZCalcParserLib::SymbolType type, bool undeleted);
    // notInTable: the record returned is not one the table held.
    symbol* RemoveDataSourceSymbol(const ExperimentUID& source, bool& notInTable);
    symbol* RemoveDataSourceSymbol(const ExperimentUID& source, const QString& name, bool& notInTable);

    ZCalcSymbolContainer& GetSymbolTable() { return mSymbols; }
    // The repository whose sources the table binds; null for a calculator without one.
    ZData::IRepository* GetRepository() const { return mRepository; }
    // The identifier's symbol from now on; a different record mapped before is deleted and freed.
    void CarefullyAddMappedSymbol(const ExperimentUID& source, symbol* sym);
    bool IsRetired(const symbol* sym) const { return mRetired.ContainsSymbol(sym); }
    bool IsDeleted(const symbol* sym) const { return mDeleted.contains(const_cast<symbol*>(sym)); }

    // Lookups. Missing data answers none, -1, 0, false or the null set identifier.
    symbol* FindMeasurement(const char* name) const;
    symbol* FindExperimentalConstant(const char* name) const;
    symbol* FindDataSource(const ExperimentUID& source) const;
    symbol* FindRepositorySymbolOfLocalSymbol(const symbol* local) const;
    bool AssociateScopedSymbolWithDataSymbol(symbol* local);
    // Case-sensitive against the source's valid units.
    int FindMeasurementUnitID(const symbol* sym, const char* unit) const;
    ExperimentUID FindMeasurementRunID(const symbol* sym, const char* run) const;
    int FindMeasurementDefaultUnitID(const symbol* sym) const;
    bool GetDataSetGroupNumberFromID(bool askImport, const ExperimentUID& source,
                                     const ExperimentUID& dataSet,
                                     ZData::DataParameter::DataGroup::Enum& group,
                                     unsigned int& number) const;
    // From the source's base unit into unit, in place; false (value untouched) without the source or when
    // the units do not convert. Safe on a calculation thread: it only reads the source and the unit table.
    static bool UnitConvertDataSourceValue(const ZData::IRepository* repository, const ExperimentUID& source,
                                           ZData::UnitType::Enum unit, ZDataValue& value);

    // Data-set name monitors: one record per (source, data set), counted by its users.
    bool IncrementDataSetNameChangeMonitor(const ExperimentUID& source, const ExperimentUID& dataSet);
    // True when the record was removed.
    bool DecrementDataSetNameChangeMonitor(const ExperimentUID& source, const ExperimentUID& dataSet);
    int FindDataSetNameChangeMonitor(const ExperimentUID& source, const ExperimentUID& dataSet) const;
    void ClearDataSetNameChangeMonitors();

    // Debug listing: the table on standard output, or in detail to the debug log.
    void ReportSymbols(bool detailed);

private:
    struct Monitor
    {
        ExperimentUID source;
        ExperimentUID dataSet;
        uint32_t count;
    };

    void OnDataSourceAdded(ZData::IRepository& repository, ZData::ZDataSourceEventArgs& args);
    void OnDataSourceRemoved(ZData::IRepository& repository, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataSourceRecovered(ZData::IRepository& repository, ZData::ZDataSourceUndeletedEventArgs& args);
    void OnDataSourceReplaced(ZData::IRepository& repository, ZData::ZDataSourceReplacedEventArgs& args);
    void OnDataNameChanged(ZData::IDataSource& source, ZData::ZNameChangedEventArgs& args);
    void OnQualifierNameChanged(ZData::IDataSource& source);
    void OnBaseUnitChanged(ZData::IDataSource& source, ZData::ZUnitChangedEventArgs& args);
    void OnDefaultNumberFormatterChanged(ZData::IDataSource& source,
                                         ZData::ZNumberFormatterChangedEventArgs& args);
    void OnDataValueChanged(ZData::ISingleValueDataSource& source, ZData::ZSingleValueChangedEventArgs& args);
    void OnDataSetNameChanged(ZData::IDataInfo& dataSet, ZData::ZDataSetNameChangedEventArgs& args);

    bool AddDataSource(ZData::IDataSource* source, bool undeleted);
    bool AddSingleValueDataSource(const QString& name, const ExperimentUID& source,
                                  ZData::IDataSource* dataSource);
    symbol* FindRecoverOrCreateDataSourceSymbol(const QByteArray& name, const ExperimentUID& source,
                                                bool& created);
    symbol* FindLocalSymbolOfRepositorySymbol(const symbol* record, ZData::IDataSource* source) const;
    void AddDeletedSymbol(symbol* record);
    symbol* RemoveDeletedSymbol(const char* name, const ExperimentUID& source);
    void ClearDeletedSymbols(bool destroy);
    void RemoveMappedSymbols();
    void Retire(symbol* record);
    void HandleNameChanged(ZData::IDataSource& source, const QString& oldName);
    symbol* GetDataSourceSymbol(ZData::IDataSource& source);
    symbol* GetContainedSymbol(ZCalcScopeContainer* container, const QString& name, bool& created);
    ZCalcParserLib::ScopeType GetScopeOfSymbol(const symbol* record) const;
    void ReplaceRepositorySymbol(symbol* oldRecord, symbol* newRecord);
    void ReplaceScopedSymbol(ZCalcParserLib::ScopeType scope, symbol* oldSymbol, symbol* newSymbol, bool copy,
                             bool restoring);
    void AddDataSourceEventHandlers(ZData::IDataSource* source);
    void RemoveDataSourceEventHandlers(ZData::IDataSource* source);
    void SubscribeToDataSet(const Monitor& monitor, bool subscribe);
    ZCalcScopeContainer* Container(ZCalcParserLib::ScopeType scope) const;
    QList<ZCalcScopeContainer*> Containers(std::initializer_list<ZCalcParserLib::ScopeType> scopes) const;

    // Not owned: the repository outlives the calculator.
    ZData::IRepository* const mRepository;
    ZCalcContainerManager* mContainers;
    ZCalcSymbolContainer mSymbols;
    ZCalcSymbolArray mRetired;
    QMap<ExperimentUID, symbol*> mMapped;
    QList<symbol*> mDeleted;
    QVector<Monitor> mMonitors;
};
