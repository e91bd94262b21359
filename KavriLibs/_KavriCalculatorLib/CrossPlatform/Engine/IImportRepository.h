#pragma once
#include "ExperimentUID.h"
#include "ZCalcFunctionAlias.h"
#include "ZDataParameter.h"
#include "ZDataSourceType.h"
#include "ZUnitType.h"
#include <QList>
#include <QString>

namespace ZCalcParserLib
{
// A store of data sources outside the repository that the calculator may read from. Each question
// answers true when the store knows the answer and has filled the outputs.
class IImportRepository
{
public:
    virtual ~IImportRepository() = default;

    virtual bool GetDataSourceType(const ExperimentUID& source, ZData::DataSourceType::Enum& type) = 0;
    virtual bool GetNumDataSourceSets(const ExperimentUID& source, int& count, bool& tracksRuns) = 0;
    virtual bool GetFunctionAliases(QList<ZCalcFunctionAlias>& aliases) = 0;
    // True when the calculation of that source must wait.
    virtual bool GetDelayComputation(const ExperimentUID& source) = 0;
    virtual bool FindMeasurementUnitID(const ExperimentUID& source, const QString& unitName,
                                       ZData::UnitType::Enum& unit) = 0;
    virtual bool FindMeasurementRunID(const ExperimentUID& source, const QString& runName,
                                      ExperimentUID& set) = 0;
    virtual bool GetDataSetGroupNumberFromID(const ExperimentUID& source, const ExperimentUID& set,
                                             ZData::DataParameter::DataGroup::Enum& group,
                                             unsigned int& number) = 0;
    virtual bool GetDataSetIDFromGroupNumber(const ExperimentUID& source,
                                             ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                                             ExperimentUID& set) = 0;
};
} // namespace ZCalcParserLib
