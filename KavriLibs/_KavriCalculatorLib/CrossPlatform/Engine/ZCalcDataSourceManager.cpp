#include "ZCalcDataSourceManager.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ZDataValue.h"
#include "ZUnitConverter.h"
#include "symbol.h"

void ZCalcDataSourceManager::CarefullyAddMappedSymbol(const ExperimentUID& source, symbol* sym)
{
    symbol* before = mMapped.value(source, nullptr);
    if (before && before != sym)
        mSymbols.DeleteSymbol(before, true);
    mMapped.insert(source, sym);
}

symbol* ZCalcDataSourceManager::FindDataSource(const ExperimentUID& source) const
{
    if (!source.IsNull())
    {
        const auto mapped = mMapped.constFind(source);
        if (mapped != mMapped.constEnd())
            return *mapped;
    }
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* dataSource = repository ? repository->GetDataSource(source) : nullptr;
    if (!dataSource)
        return nullptr;
    const QByteArray name =
        (QLatin1Char('[') + dataSource->GetQualifiedLongName() + QLatin1Char(']')).toUtf8();
    return mSymbols.Lookup(name.constData());
}

ZData::DataSourceType::Enum ZCalcDataSourceManager::GetDataSourceType(const symbol* sym)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* dataSource =
        sym && repository ? repository->GetDataSource(sym->dataSourceID) : nullptr;
    return dataSource ? dataSource->GetDataSourceType() : ZData::DataSourceType::Undefined;
}

bool ZCalcDataSourceManager::UnitConvertDataSourceValue(const ExperimentUID& source,
                                                        ZData::UnitType::Enum unit, ZDataValue& value)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* dataSource = repository ? repository->GetDataSource(source) : nullptr;
    if (!dataSource)
        return false;
    ZUnitConverter converter;
    if (converter.SetInUnit(dataSource->GetBaseUnit()) != ZUnitConverter::Ready ||
        converter.SetOutUnit(unit) != ZUnitConverter::Ready)
        return false;
    converter.ConvertDataValueOut(value);
    return true;
}
