#pragma once
#include "ExperimentUID.h"
#include "IRepository.h"
#include "ZDataEnums.h"
#include "ZDataError.h"
#include "ZDataSourceRepositoryServices.h"
#include "ZDataToken.h"
#include <QString>
#include <QVector>

class IBundleDetail;
class ZDataBundle;

namespace ZCalculationSupport
{
class ICalculationServices;
}

namespace ZData
{
class IDataBundle;
class IIndependentMeasurement;

// The repository as the library's own layers reach it: its public interface, what data sources report
// to it, and the bookkeeping that data sets, measurements, bundles and calculations share with it. The
// repository implements it and hands it to every object of those layers it makes, so that they never
// name the repository's class nor look for it.
class IDataStore : public IRepository, public ZDataSourceRepositoryServices
{
public:
    ~IDataStore() override = default;

    // Ten samples while samples are taken by hand, else the standard estimate.
    unsigned int EstimateCountOfSamples(double period, bool hardwareTrigger) const override;

    // --- Default names of made data sets ---
    virtual const QString& GetCalibrationRunDefaultName() const = 0;
    virtual const QString& GetHistogramBinsDefaultName() const = 0;
    virtual const QString& GetHistogramCountsDefaultName() const = 0;
    virtual const QString& GetFFTDefaultName() const = 0;
    virtual const QString& GetFFTFrequencyDefaultName() const = 0;
    virtual const QString& GetPredictionSetDefaultName() const = 0;
    // The number of a new pair of prediction data sets.
    virtual unsigned int NextPredictionSetNumber() = 0;

    // --- The collection under way ---
    virtual RecordingMode::Enum GetPreviousRecordingMode() const = 0;
    virtual const ExperimentUID& GetRunParameterSetID() const = 0;
    virtual double GetCountdownTime() const = 0;
    virtual bool GetUseCountdown() const = 0;
    // Whether the store replays the run whose parameter set is given.
    virtual bool IsReplayingRun(const ExperimentUID& runSetID) const = 0;
    virtual void PrepareNewRunParameters(ExperimentUID id, unsigned int run, QString name) = 0;
    virtual void GetListOfRunsForSensorMeasurements(QVector<unsigned int>& runs) const = 0;

    // --- Offsets of a run's columns ---
    virtual DataError::Enum OffsetIndependentData(ExperimentUID source, ExperimentUID set, double offset) = 0;
    virtual DataError::Enum OffsetDependentData(ExperimentUID source, ExperimentUID set, double offset) = 0;

    // --- Bundles' own independent columns and details ---
    virtual ZDataToken
    GetIndependentMeasurementTypeDataToken(IndependentMeasurementType::Enum type) const = 0;
    // A bundle's own time, date-time, index or wavelength column, following the master one; null for any
    // other type.
    virtual IIndependentMeasurement* AddProxyIndependentMeasurement(IndependentMeasurementType::Enum type,
                                                                    ZDataBundle* bundle) = 0;
    // Deleted on the next garbage-collection tick; one the store does not list is ignored.
    virtual void ReleaseIndependentMeasurementType(IIndependentMeasurement* measurement) = 0;
    // Null unless the bundle is live.
    virtual IBundleDetail* GetIBundleDetailInterface(IDataBundle* bundle) const = 0;

    virtual ZCalculationSupport::ICalculationServices* GetCalculationServices() const = 0;
};
} // namespace ZData
