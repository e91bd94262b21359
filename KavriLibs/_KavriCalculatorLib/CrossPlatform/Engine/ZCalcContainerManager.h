#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include <QList>
#include <QString>
#include <memory>
#include <vector>

struct symbol;
class ZCalcDataSourceManager;
class ZCalcParser;
class ZCalcScopeContainer;

namespace ZData
{
class IRepository;
}

// The parser's scope containers by scope type and the data-source binding. Names are searched from an
// inner scope outwards; news about a data source goes to exactly the scopes that can see its symbol.
class ZCalcContainerManager
{
public:
    // repository is where the data sources are bound from; null binds none.
    ZCalcContainerManager(ZCalcParser* parser, ZData::IRepository* repository);
    ~ZCalcContainerManager();
    ZCalcContainerManager(const ZCalcContainerManager&) = delete;
    ZCalcContainerManager& operator=(const ZCalcContainerManager&) = delete;

    ZCalcParser* GetParser() const { return mParser; }
    ZCalcDataSourceManager* GetDataSourceManager() const { return mDataSources.get(); }

    // Scope types other than 0, 1, 2, 3 and 5 have no slot: none, nothing changed.
    ZCalcScopeContainer* GetCalculationContainer(ZCalcParserLib::ScopeType scope) const;
    // Refers to the container in the slot of its own scope type; its owner becomes the parser either way.
    void SetCalculationContainer(ZCalcScopeContainer* container);
    void UnassignCalculationContainer(ZCalcParserLib::ScopeType scope);
    // The slot's container, or a new one this manager owns.
    ZCalcScopeContainer* CreateCalculationContainer(ZCalcParserLib::ScopeType scope, bool createsDataSources);
    // Tells the other scopes about the container's symbols, then empties the slot; a container this
    // manager created is destroyed, one registered from outside stays its owner's.
    void FreeCalculationContainer(ZCalcParserLib::ScopeType scope);

    symbol* FindSymbol(const char* name, ZCalcParserLib::ScopeType scope) const;
    symbol* AddSymbol(const char* name, ZCalcParserLib::ScopeType scope);

    symbol* FindDataSource(const ExperimentUID& source) const;
    symbol* FindExperimentalConstant(const char* name) const;
    symbol* FindMeasurement(const char* name) const;
    // The measurement of that name written in square brackets.
    symbol* FindAsMeasurement(const char* name) const;
    int FindMeasurementUnitID(const symbol* sym, const char* unit) const;
    ExperimentUID FindMeasurementRunID(const symbol* sym, const char* run) const;
    int FindMeasurementDefaultUnitID(const symbol* sym) const;
    // Binds a source that perhaps only an import repository knows; whether a symbol was bound.
    bool AddDataMeasurement(const QString& name, const ExperimentUID& source);

    void OnDataSourceInvalidated(symbol* dataSymbol, bool keep);
    void OnSymbolToBeInvalidated(symbol* sym, ZCalcParserLib::ScopeType scope);
    void OnSymbolToBeEradicated(symbol* dataSymbol);
    void OnDataSourceRecovered(symbol* dataSymbol);

private:
    static int SlotIndex(ZCalcParserLib::ScopeType scope);
    // The existing containers of the scopes that see a binding symbol, outermost first.
    QList<ZCalcScopeContainer*> ScopesSeeing(const symbol* dataSymbol) const;
    QList<ZCalcScopeContainer*> Existing(std::initializer_list<ZCalcParserLib::ScopeType> scopes) const;

    ZCalcParser* mParser;
    ZCalcScopeContainer* mSlots[5] = {};
    std::vector<std::unique_ptr<ZCalcScopeContainer>> mOwned;
    std::unique_ptr<ZCalcDataSourceManager> mDataSources;
};
