#pragma once
#include "ExperimentUID.h"
#include "ZDataSourceType.h"

namespace ZCalculationSupport
{
class IUserCurveFitExpressionService;

// What the calculator tells calculated columns about the calculation edits it has open; it registers
// this with the repository.
class ICalculationServices
{
public:
    virtual ~ICalculationServices() = default;

    // Where curve fits of the USER kind get the user's models.
    virtual IUserCurveFitExpressionService* GetUserCurveFitExpressionService() = 0;

    // True while an open edit involves that source: its data sets are not computed meanwhile.
    virtual bool GetDelayComputation(const ExperimentUID& sourceID) = 0;
    // A source an open edit brings in that the repository does not hold yet: its type, number of data
    // sets and whether they follow runs. False when no open edit knows it.
    virtual bool GetImportRepositoryDataSourceInfo(const ExperimentUID& sourceID,
                                                   ZData::DataSourceType::Enum& type, int& dataSetCount,
                                                   bool& tracksRuns) = 0;
};
} // namespace ZCalculationSupport
