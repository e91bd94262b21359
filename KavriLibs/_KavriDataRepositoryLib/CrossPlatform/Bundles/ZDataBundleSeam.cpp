#include "ZDataBundleSeam.h"
#include "ZAdapterToken.h"
#include "ZDataIndex.h"

ZDataBundleSeam::ZDataBundleSeam(ZData::IDataBundleOwner* owner, ZData::BundleType::Enum type)
    : ZDataBundle(owner, type)
{
}

ZDataBundleSeam::~ZDataBundleSeam() = default;

void ZDataBundleSeam::Save(QDomElement&) {}

void ZDataBundleSeam::Open(QDomElement&) {}

ExperimentUID ZDataBundleSeam::GetBundleID() const
{
    return ZDataBundle::GetBundleID();
}

bool ZDataBundleSeam::HasNoInputs() const
{
    return true;
}

bool ZDataBundleSeam::IsDiscreteData() const
{
    return true;
}

ZData::ZAlignmentMode::Enum ZDataBundleSeam::GetAlignmentMode() const
{
    return ZDataBundle::GetAlignmentMode();
}

void ZDataBundleSeam::SetAlignmentMode(ZData::ZAlignmentMode::Enum mode)
{
    ZDataBundle::SetAlignmentMode(mode);
}

unsigned int ZDataBundleSeam::GetBundleUsage() const
{
    return ZDataBundle::GetBundleUsage();
}

void ZDataBundleSeam::SetBundleUsage(unsigned int usage)
{
    ZDataBundle::SetBundleUsage(usage);
}

unsigned int ZDataBundleSeam::GetGenericTokenMode() const
{
    return 0;
}

void ZDataBundleSeam::SetGenericTokenMode(unsigned int) {}

bool ZDataBundleSeam::ContainsMatch(const ZDataToken&, ZData::MatchCriteria::Enum) const
{
    return false;
}

bool ZDataBundleSeam::SyncTokenUnit(ZDataToken&) const
{
    return false;
}

void ZDataBundleSeam::SetLockAllInputs(bool) {}

bool ZDataBundleSeam::AreAllInputsTrackingLatestDataSet() const
{
    return false;
}

void ZDataBundleSeam::RespondToNewDataSets(bool) {}

void ZDataBundleSeam::RespondToNewCalibrationRunsOnly(bool) {}

bool ZDataBundleSeam::GetRespondToNewDataSets() const
{
    return false;
}

bool ZDataBundleSeam::IsFullRealignment() const
{
    return ZDataBundle::IsFullRealignment();
}

bool ZDataBundleSeam::IsAligningDataPending() const
{
    return ZDataBundle::IsAligningDataPending();
}

void ZDataBundleSeam::SetInformationOnly(bool) {}

bool ZDataBundleSeam::IsInformationOnly() const
{
    return false;
}

void ZDataBundleSeam::SetPreviewWindowSize(unsigned int) {}

unsigned int ZDataBundleSeam::GetPreviewWindowSize() const
{
    return 0;
}

void ZDataBundleSeam::SetUsePreviewData(bool) {}

bool ZDataBundleSeam::GetUsePreviewData() const
{
    return false;
}

void ZDataBundleSeam::SetCalculationBundle(bool) {}

bool ZDataBundleSeam::IsCalculationBundle() const
{
    return false;
}

void ZDataBundleSeam::SetDataAccessDuringReplay(bool) {}

bool ZDataBundleSeam::GetDataAccessDuringReplay() const
{
    return false;
}

bool ZDataBundleSeam::IsActivelyCollectingData() const
{
    return false;
}

bool ZDataBundleSeam::IsActivelyReplayingData() const
{
    return false;
}

ZData::DataError::Enum ZDataBundleSeam::GetDataFromInput(unsigned int, unsigned int, ZDataValue&) const
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::GetDataFromInput(unsigned int, unsigned int, ZStringValue&) const
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::GetDataRangeAtIndexFromInput(unsigned int, unsigned int, unsigned int,
                                                                     QVector<ZDataValue>&) const
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::GetDataRangeAtIndexFromInput(unsigned int, unsigned int, unsigned int,
                                                                     QVector<ZStringValue>&) const
{
    return ZData::DataError::InputIndexInvalid;
}

unsigned int ZDataBundleSeam::GetAlignedDataSize() const
{
    return GetAligner().GetAlignedDataSize();
}

unsigned int ZDataBundleSeam::GetDataSizeForInput(unsigned int) const
{
    return 0;
}

unsigned int ZDataBundleSeam::FindClosestDataValueInInput(unsigned int, const ZDataValue&) const
{
    return ZData::NoDataIndex;
}

void ZDataBundleSeam::BeginBatchAdd() {}

void ZDataBundleSeam::EndBatchAdd() {}

unsigned int ZDataBundleSeam::AddDataInput(const ZDataToken&)
{
    return ZData::NoDataIndex;
}

ZData::DataError::Enum ZDataBundleSeam::RemoveDataInput(unsigned int)
{
    return ZData::DataError::InputIndexInvalid;
}

unsigned int ZDataBundleSeam::GetNumberOfInputs() const
{
    return ZDataBundle::GetNumberOfInputs();
}

ZData::DataError::Enum ZDataBundleSeam::ConnectInputToData(unsigned int, const ZDataToken&)
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::DisconnectInputFromData(unsigned int)
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::AddAdapter(unsigned int, ZDataAdapter*)
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::ProcessAdapterToken(unsigned int, const ZAdapterToken&)
{
    return ZData::DataError::InputIndexInvalid;
}

bool ZDataBundleSeam::QueryAdapterToken(unsigned int, ZData::DataAdapterType::Enum, ZAdapterToken&) const
{
    return false;
}

ZData::DataError::Enum ZDataBundleSeam::ChangeInputMeasurementConnection(unsigned int, const ExperimentUID&)
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::ChangeInputDataConnection(unsigned int, const ExperimentUID&)
{
    return ZData::DataError::InputIndexInvalid;
}

bool ZDataBundleSeam::IsInputEmpty(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::IsInputDiscreteData(unsigned int) const
{
    return false;
}

void ZDataBundleSeam::LockInputDataSetTracking(unsigned int) {}

void ZDataBundleSeam::UnlockInputDataSetTracking(unsigned int) {}

bool ZDataBundleSeam::IsInputTrackingDataSets(unsigned int) const
{
    return false;
}

void ZDataBundleSeam::SetLatestDataSetTrackingModeForInput(unsigned int,
                                                           ZData::InputLatestDataSetTrackingMode::Enum)
{
}

ZData::InputLatestDataSetTrackingMode::Enum
ZDataBundleSeam::GetLatestDataSetTrackingModeForInput(unsigned int) const
{
    return ZData::InputLatestDataSetTrackingMode::Locked;
}

void ZDataBundleSeam::SetAllInputsTrackingModeForLatestDataSet(ZData::InputLatestDataSetTrackingMode::Enum) {}

ZData::InputLatestDataSetTrackingMode::Enum ZDataBundleSeam::GetAllInputsTrackingMode() const
{
    return ZData::InputLatestDataSetTrackingMode::Default;
}

bool ZDataBundleSeam::IsInputARunTrackedMeasurement(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::IsInputConnectedToDataSource(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::IsInputConnectedToData(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::IsInputDataEditable(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::IsInputDataSortedAsceding(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::GetTypicalDataRangeForInput(unsigned int, double&, double&) const
{
    return false;
}

bool ZDataBundleSeam::GetDefaultDataRangeForInput(unsigned int, double&, double&) const
{
    return false;
}

bool ZDataBundleSeam::GetDataRangeForInput(unsigned int, double&, double&) const
{
    return false;
}

ZDataToken ZDataBundleSeam::GetDataTokenForInput(unsigned int) const
{
    return ZDataToken();
}

ZDataToken ZDataBundleSeam::GetPersistableDataTokenForInput(unsigned int) const
{
    return ZDataToken();
}

ZDataToken ZDataBundleSeam::GetDataTokenForInput(unsigned int, bool) const
{
    return ZDataToken();
}

ZDataToken ZDataBundleSeam::GetGeneralDataTokenForInput(unsigned int) const
{
    return ZDataToken();
}

void ZDataBundleSeam::SetUnitForInput(unsigned int, ZData::UnitType::Enum) {}

ZData::UnitType::Enum ZDataBundleSeam::GetCurrentUnitForInput(unsigned int) const
{
    return ZData::UnitType::None;
}

ZData::UnitType::Enum ZDataBundleSeam::GetCurrentUnitForInput(unsigned int, QString&) const
{
    return ZData::UnitType::None;
}

QString ZDataBundleSeam::GetQualifiedSourceNameForInput(unsigned int) const
{
    return QString();
}

QString ZDataBundleSeam::GetQualifiedCustomNameForInput(unsigned int) const
{
    return QString();
}

QString ZDataBundleSeam::GetQualifiedUnitNameForInput(unsigned int) const
{
    return QString();
}

bool ZDataBundleSeam::GetDataSymbolForInput(unsigned int, ZDataSymbol&) const
{
    return false;
}

int ZDataBundleSeam::GetSmoothingValueForInput(unsigned int) const
{
    return 0;
}

void ZDataBundleSeam::SetNumberFormatterForInput(unsigned int, const ZNumberFormatter&) {}

ZNumberFormatter ZDataBundleSeam::GetCurrentNumberFormatterForInput(unsigned int) const
{
    return ZNumberFormatter();
}

ZNumberFormatter ZDataBundleSeam::GetDefaultNumberFormatterForInput(unsigned int) const
{
    return ZNumberFormatter();
}

void ZDataBundleSeam::SetDefaultNumberFormatterForInput(unsigned int) {}

bool ZDataBundleSeam::IsInputUsingDefaultFormatter(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::GetStatistics(unsigned int, ZStatisticsInfo&) const
{
    return false;
}

bool ZDataBundleSeam::GetImmediateStats(unsigned int, ZStatisticsInfo&)
{
    return false;
}

void ZDataBundleSeam::RequestStatisticsEvent(unsigned int) {}

void ZDataBundleSeam::RecalculateStats() {}

void ZDataBundleSeam::DisableBundleStatistics(bool) {}

void ZDataBundleSeam::DoNotCalculateStats(unsigned int, bool) {}

bool ZDataBundleSeam::InputIsSingleValueType(unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::InputIsMeasurementType(unsigned int) const
{
    return false;
}

ZData::DataError::Enum ZDataBundleSeam::OffsetInputData(unsigned int, double)
{
    return ZData::DataError::InputIndexInvalid;
}

ZData::DataError::Enum ZDataBundleSeam::OffsetInputDataByDelta(unsigned int, double)
{
    return ZData::DataError::InputIndexInvalid;
}

bool ZDataBundleSeam::CanOffsetInputData(unsigned int) const
{
    return false;
}

double ZDataBundleSeam::GetCurrentOffsetValueForInput(unsigned int) const
{
    return 0.0;
}

bool ZDataBundleSeam::IsInputConnectedToDateTime(unsigned int) const
{
    return false;
}

double ZDataBundleSeam::GetDateTimeToRelativeTimeConversion(unsigned int) const
{
    return 0.0;
}

ZData::DataSourceType::Enum ZDataBundleSeam::GetSourceTypeOfInput(unsigned int) const
{
    return ZData::DataSourceType::Undefined;
}

ZData::ISensorMeasurement* ZDataBundleSeam::GetSensorMeasurementAccess(unsigned int) const
{
    return nullptr;
}

ZData::ICalculationMeasurement* ZDataBundleSeam::GetCalculationMeasurementAccess(unsigned int) const
{
    return nullptr;
}

ZData::IUserEnteredDataMeasurement* ZDataBundleSeam::GetUserEnteredDataMeasurementAccess(unsigned int) const
{
    return nullptr;
}

ZData::IDataMeasurement* ZDataBundleSeam::GetDataMeasurementAccess(unsigned int) const
{
    return nullptr;
}

ZData::ISingleValueDataSource* ZDataBundleSeam::GetSingleValueAccess(unsigned int) const
{
    return nullptr;
}

ZData::IDataSource* ZDataBundleSeam::GetDataSourceAccess(unsigned int) const
{
    return nullptr;
}

ZData::IDataInfo* ZDataBundleSeam::GetInputDataInfo(unsigned int) const
{
    return nullptr;
}

bool ZDataBundleSeam::SaveInputContext(unsigned int, QDomElement&)
{
    return false;
}

bool ZDataBundleSeam::RestoreInputContext(unsigned int, QDomElement&)
{
    return false;
}

void ZDataBundleSeam::InitializeUncertainty(unsigned int) {}

ZData::DataError::Enum ZDataBundleSeam::GetErrorUncertaintyValueAtIndexFromInput(unsigned int, unsigned int,
                                                                                 ZDataValue&) const
{
    return ZData::DataError::InputIndexInvalid;
}

double ZDataBundleSeam::GetDefaultErrorUncertainty(unsigned int) const
{
    return 0.0;
}

double ZDataBundleSeam::GetErrorUncertainty(unsigned int) const
{
    return 0.0;
}

void ZDataBundleSeam::SetErrorUncertainty(unsigned int, double) {}

ZDataToken ZDataBundleSeam::GetErrorUncertaintyDataToken(unsigned int) const
{
    return ZDataToken();
}

void ZDataBundleSeam::SetErrorUncertaintyDataToken(unsigned int, const ZDataToken&) {}

ZDataToken ZDataBundleSeam::GetDefaultErrorUncertaintyDataToken(unsigned int) const
{
    return ZDataToken();
}

ZData::ErrorUncertaintyType::Enum ZDataBundleSeam::GetDefaultErrorUncertaintyType(unsigned int) const
{
    return ZData::ErrorUncertaintyType::DefaultAccuracy;
}

ZData::ErrorUncertaintyType::Enum ZDataBundleSeam::GetErrorUncertaintyType(unsigned int) const
{
    return ZData::ErrorUncertaintyType::DefaultAccuracy;
}

void ZDataBundleSeam::SetErrorUncertaintyType(unsigned int, ZData::ErrorUncertaintyType::Enum) {}

ZNumberFormatter ZDataBundleSeam::GetNumberFormatterForInputError(unsigned int) const
{
    return ZNumberFormatter();
}

ZNumberFormatter ZDataBundleSeam::GetNumberFormatterForInputError(unsigned int, const ZDataValue&) const
{
    return ZNumberFormatter();
}

void ZDataBundleSeam::SetNumberFormatterForInputError(unsigned int, const ZNumberFormatter&) {}

void ZDataBundleSeam::SetErrorVisibility(unsigned int, bool) {}

bool ZDataBundleSeam::GetErrorVisibility(unsigned int) const
{
    return false;
}

void ZDataBundleSeam::PauseAlignment()
{
    ZDataBundle::PauseAlignment();
}

void ZDataBundleSeam::ResumeAlignment(bool realign)
{
    ZDataBundle::ResumeAlignment(realign);
}

void ZDataBundleSeam::CompleteAlignment()
{
    ZDataBundle::CompleteAlignment();
}

bool ZDataBundleSeam::IsAligned() const
{
    return ZDataBundle::IsAligned();
}

unsigned int ZDataBundleSeam::GetLastAlignedIndex() const
{
    return ZDataBundle::GetLastAlignedIndex();
}

void ZDataBundleSeam::ShowBundleDiagram() {}

void ZDataBundleSeam::ShowBundlesDiagram() {}

void ZDataBundleSeam::SetSelectionScope(const ExperimentUID&) {}

ZSelection ZDataBundleSeam::AddSelection(unsigned int, unsigned int, unsigned int)
{
    return ZSelection();
}

ZSelection ZDataBundleSeam::AddSelection(unsigned int, ZDataValue&, ZDataValue&)
{
    return ZSelection();
}

ZSelection ZDataBundleSeam::AddSelection(unsigned int)
{
    return ZSelection();
}

void ZDataBundleSeam::UpdateSelection(unsigned int, ZSelection&, bool) {}

void ZDataBundleSeam::DeleteSelection(unsigned int, const ExperimentUID&) {}

bool ZDataBundleSeam::AnyInputHasSelections() const
{
    return false;
}

unsigned int ZDataBundleSeam::GetNumberOfSelections(unsigned int) const
{
    return 0;
}

QList<ZSelection> ZDataBundleSeam::GetSelectionList(unsigned int) const
{
    return QList<ZSelection>();
}

bool ZDataBundleSeam::IsDataManuallySelected(unsigned int, unsigned int) const
{
    return false;
}

bool ZDataBundleSeam::IsInputUsingSelections(unsigned int) const
{
    return false;
}

ExperimentUID ZDataBundleSeam::GetSelectionScope() const
{
    return ExperimentUID();
}

void ZDataBundleSeam::SetFrameMode(ZData::FrameMode::Enum mode)
{
    ZDataBundle::SetFrameMode(mode);
}

ZData::FrameMode::Enum ZDataBundleSeam::GetFrameMode() const
{
    return GetBurstMode();
}

ZData::BundleType::Enum ZDataBundleSeam::GetBundleType() const
{
    return ZDataBundle::GetBundleType();
}
