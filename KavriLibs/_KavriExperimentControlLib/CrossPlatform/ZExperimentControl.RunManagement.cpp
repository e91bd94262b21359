#include "ZExperimentControl.h"

namespace ExperimentControls
{
QList<unsigned int> ZExperimentControl::GetRunIDs() const
{
    return {};
}

QMap<unsigned int, Namespaces::ZNumberedObjectID> ZExperimentControl::GetRuns() const
{
    return {};
}

Namespaces::ZNumberedObjectID ZExperimentControl::GetCurrentRunID() const
{
    return currentRun;
}

Error::Enum ZExperimentControl::SetCurrentRun(Namespaces::ZNumberedObjectID run)
{
    currentRun = run;
    return Error::Ok;
}

unsigned int ZExperimentControl::CreateEmptyRun()
{
    return 0;
}

QString ZExperimentControl::GetRunName(const Namespaces::ZNumberedObjectID&) const
{
    return {};
}

QString ZExperimentControl::GetRunName(unsigned int) const
{
    return {};
}

ExperimentUID ZExperimentControl::GetUniqueRunGroupID(const Namespaces::ZNumberedObjectID&)
{
    return {};
}

Error::Enum ZExperimentControl::DeleteRun(Namespaces::ZNumberedObjectID, bool, ZData::DeleteRunReason::Enum)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::DeleteRun(ExperimentUID, bool, ZData::DeleteRunReason::Enum)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::DeleteAllRuns(bool, ZData::DeleteRunReason::Enum)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::DeleteLastRun(bool, ZData::DeleteRunReason::Enum)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::RestoreRun(unsigned int, ExperimentUID)
{
    return Error::NotImplemented;
}

Namespaces::ZNumberedObjectID ZExperimentControl::CreateRun()
{
    return {};
}

void ZExperimentControl::UpdateRunList(bool, QMap<unsigned, ExperimentUID>*) {}

void ZExperimentControl::OnRunParameterChanged(ZData::IDataParameterControl&,
                                               ZData::ZDataParameterValueChangedEventArgs&)
{
}
} // namespace ExperimentControls
