#pragma once
#include "ExperimentUID.h"
#include "ZCalcSymbolContainer.h"
#include "ZDataSourceType.h"
#include "ZUnitType.h"
#include <QMap>

struct symbol;
class ZDataValue;

// The calculator's view of the repository's data sources: one symbol per source, named "[" + its
// qualified long name + "]", and the questions asked about them by symbol or identifier.
class ZCalcDataSourceManager
{
public:
    ZCalcDataSourceManager() = default;
    ZCalcDataSourceManager(const ZCalcDataSourceManager&) = delete;
    ZCalcDataSourceManager& operator=(const ZCalcDataSourceManager&) = delete;

    ZCalcSymbolContainer& GetSymbolTable() { return mSymbols; }
    // The identifier's symbol from now on; a different record mapped before is deleted and freed.
    void CarefullyAddMappedSymbol(const ExperimentUID& source, symbol* sym);
    symbol* FindDataSource(const ExperimentUID& source) const;
    // The type of the repository's source the symbol stands for; 0 without symbol or source.
    static ZData::DataSourceType::Enum GetDataSourceType(const symbol* sym);
    // From the source's base unit into unit, in place; false (value untouched) without the source or when
    // the units do not convert. Safe on a calculation thread: it only reads the source and the unit table.
    static bool UnitConvertDataSourceValue(const ExperimentUID& source, ZData::UnitType::Enum unit,
                                           ZDataValue& value);

private:
    ZCalcSymbolContainer mSymbols;
    QMap<ExperimentUID, symbol*> mMapped;
};
