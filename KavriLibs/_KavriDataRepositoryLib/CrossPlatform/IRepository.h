#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include "ZDataEnums.h"
#include "ZDataSourceGenericTypeUnitChangedArgs.h"
#include "ZEvent.h"

namespace ZData
{
class IDataSource;
class IDataMeasurement;

// The data repository as the data sources see it. Only the members the sources use so far are declared;
// the repository completes this interface when it is built.
class IRepository : public ISavable
{
public:
    ZEvent<IRepository&, ZDataSourceGenericTypeUnitChangedArgs&> DataSourceGenericTypeUnitChanged;

    ~IRepository() override = default;

    virtual IDataSource* GetDataSource(const ExperimentUID& id) const = 0;
    virtual IDataSource* GetDeletedDataSource(const ExperimentUID& id) const = 0;
    virtual IDataMeasurement* GetDataMeasurement(const ExperimentUID& id) const = 0;
    virtual bool IsCollectingData() const = 0;
    virtual RecordingMode::Enum GetRecordingMode() const = 0;
};

// The repository singleton; null before it starts.
IRepository* Repository();
// Registration point until the repository itself provides the singleton; tests register fakes.
void SetRepository(IRepository* repository);
} // namespace ZData
