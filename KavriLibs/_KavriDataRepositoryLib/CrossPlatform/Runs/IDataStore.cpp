#include "IDataStore.h"

ExperimentUID ZData::IDataStore::CurrentRunSetID()
{
    auto* store = dynamic_cast<IDataStore*>(Repository());
    return store != nullptr ? store->GetRunParameterSetID() : ExperimentUID();
}
