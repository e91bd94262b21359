#pragma once
#include "ExperimentUID.h"
#include "QueryParameter.h"
#include "ZDataGroupParameterEventArgs.h"
#include "ZDataParameter.h"
#include "ZDataParameterValueChangedEventArgs.h"
#include "ZEvent.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace ZData
{
// The run-parameter service: one parameter set per run, found by its run number. Result codes: 0
// success, 1 no parameter group, 3 already defined, 4 read-only (or undefined) without force, 5 no such
// set, 6 no such parameter, 7 empty run number, 8 run number already used.
class IDataParameterControl
{
public:
    ZEvent<IDataParameterControl&, ZDataParameterValueChangedEventArgs&> RunParameterValueChanged;
    ZEvent<IDataParameterControl&, ZDataGroupParameterEventArgs&> RunParameterAdded;

    virtual void SetSystemParameterName(const ExperimentUID& id, const QString& name) = 0;
    virtual QString GetSystemParameterName(const ExperimentUID& id) const = 0;
    virtual int AddRunParameter(const ExperimentUID& id, const QString& name,
                                DataParameter::Attribute::Enum attributes) = 0;
    virtual int SetRunParameterValue(unsigned int runNumber, const ExperimentUID& parameterId,
                                     const QVariant& value) = 0;
    virtual int GetRunParameterValue(QVariant& value, unsigned int runNumber,
                                     const ExperimentUID& parameterId) const = 0;
    virtual ExperimentUID GetUniqueRunGroupID(unsigned int runNumber) const = 0;
    virtual unsigned int GetCorrespondingRunNumber(const ExperimentUID& setId) const = 0;
    virtual int GetNumberOfParameterSets() const = 0;
    virtual bool RunParameterSetExists(unsigned int runNumber) const = 0;
    virtual std::vector<unsigned int> GetListOfRunParameterIDs() const = 0;
    virtual QList<unsigned int> SimpleANDQuery(const QList<QueryParameter>& terms) const = 0;
    virtual ~IDataParameterControl() = default;
};

// The running run-parameter service, or null before it is started and after it is stopped.
IDataParameterControl* RunParameterControl();
} // namespace ZData
