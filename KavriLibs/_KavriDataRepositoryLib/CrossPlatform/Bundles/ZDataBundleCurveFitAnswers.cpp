/*
 * Gives the fixed answers of a curve-fit bundle to the parts of the bundle interface that deal
 * with rows, selections and predictions. Reads and edits return InvalidOperation and leave their
 * output arguments untouched, queries return false, zero or kNoIndex, and void operations return
 * at once. Two groups differ: SetDataAtIndexForInput goes on to the base bundle, and
 * ReverseLastPredictionDataSetsDelete reports NoError. Nothing here touches the worker, so these
 * answers are the same before, during and after a fit.
 */
#include "ZDataBundleCurveFit.h"

// A curve-fit bundle has no rows, selections or prediction sets of its own: the x/y operations that would
// read or change them are refused, and the rest do nothing.

using ZData::DataError;

void ZDataBundleCurveFit::SetFrameMode(ZData::FrameMode::Enum) {}

ZData::FrameMode::Enum ZDataBundleCurveFit::GetBurstMode() const
{
    // The value is constant because SetFrameMode drops whatever mode it is given.
    return static_cast<ZData::FrameMode::Enum>(0);
}

DataError::Enum ZDataBundleCurveFit::GetDataRangeForInput(unsigned int, ZDataValue&, ZDataValue&, bool&) const
{
    // isEmpty is not set either, so a caller cannot use it to detect the refusal; only the
    // returned error tells.
    return DataError::InvalidOperation;
}

unsigned int ZDataBundleCurveFit::GetAlignedNonPreviewDataSize() const
{
    // Zero keeps a loop over the aligned rows from starting, which fits GetDataPoint refusing
    // every row.
    return 0;
}

DataError::Enum ZDataBundleCurveFit::GetDataPoint(unsigned int, ZDataValue&, ZDataValue&) const
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::GetDataPoint(unsigned int, ZStringValue&, ZStringValue&) const
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::GetDataPointRangeAtIndex(unsigned int, unsigned int&,
                                                              QVector<ZDataValue>&,
                                                              QVector<ZDataValue>&) const
{
    // count and both vectors keep what the caller put in them; they are not reset to empty.
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::GetCurrentDataPoint(ZDataValue&, ZDataValue&) const
{
    return DataError::InvalidOperation;
}

void ZDataBundleCurveFit::RequestInterpolatedValuesForInputAt(ZData::InterpolationMethod::Enum,
                                                              const ZDataValue&, unsigned int)
{
}

void ZDataBundleCurveFit::CancelInterpolatedValuesRequest() {}

DataError::Enum ZDataBundleCurveFit::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                            const ZDataValue& independent,
                                                            const ZDataValue& value)
{
    // The qualified name picks the base version. An unqualified call would come back to this
    // override and never end.
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

DataError::Enum ZDataBundleCurveFit::SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                            const ZDataValue& independent,
                                                            const ZStringValue& value)
{
    // Same path as the numeric overload, for a text value.
    return ZDataBundle::SetDataAtIndexForInput(input, row, independent, value);
}

void ZDataBundleCurveFit::SetBundleKindWord(unsigned int) {}

unsigned int ZDataBundleCurveFit::GetBundleKindWord() const
{
    // Stays zero whatever was passed to SetBundleKindWord, which stores nothing.
    return 0;
}

bool ZDataBundleCurveFit::BundleHasRegularInterval() const
{
    return false;
}

double ZDataBundleCurveFit::GetBundleRegularInterval() const
{
    // Goes with BundleHasRegularInterval returning false: ask that first, since zero is no usable
    // step or divisor.
    return 0.0;
}

unsigned int ZDataBundleCurveFit::ConnectToNaturalIndependent()
{
    // Connects nothing; kNoIndex must not be used as an input index.
    return kNoIndex;
}

DataError::Enum ZDataBundleCurveFit::SnapshotData(ExperimentUID&, unsigned int, const QString&)
{
    // No set is made, and the caller's ID is left unchanged.
    return DataError::InvalidOperation;
}

void ZDataBundleCurveFit::StartFindNearestDataPoint(double, double, double, double, bool) {}

// Has nothing to stop, as StartFindNearestDataPoint starts no search; calling it without a start
// is harmless.
void ZDataBundleCurveFit::StopFindNearestDataPoint() {}

void ZDataBundleCurveFit::AddSelections(unsigned int, ZDataValue&, ZDataValue&, ZSelection&, unsigned int,
                                        ZDataValue&, ZDataValue&, ZSelection&)
{
}

void ZDataBundleCurveFit::AddSelections(ZSelection&, ZSelection&) {}

void ZDataBundleCurveFit::UpdateSelections(unsigned int, ZSelection&, unsigned int, ZSelection&, bool) {}

void ZDataBundleCurveFit::DeleteSelections(const ExperimentUID&, const ExperimentUID&) {}

DataError::Enum ZDataBundleCurveFit::ExcludeCurrentSelection()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::ReverseLastExcludeCurrentSelection()
{
    return DataError::InvalidOperation;
}

bool ZDataBundleCurveFit::CanDeleteData() const
{
    // Agrees with DeleteSelectedData and DeleteExcludedData, which refuse.
    return false;
}

bool ZDataBundleCurveFit::HasExcludedData() const
{
    return false;
}

bool ZDataBundleCurveFit::CurrentSelectionHasExcludedData() const
{
    return false;
}

bool ZDataBundleCurveFit::CurrentSelectionHasNonExcludedData() const
{
    return false;
}

DataError::Enum ZDataBundleCurveFit::IncludeCurrentSelection()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::IncludeAllData()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::ReverseLastIncludeCurrentSelection()
{
    // There is never an include to take back, since IncludeCurrentSelection and IncludeAllData are
    // refused.
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::DeleteSelectedData()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::DeleteExcludedData()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::ReverseLastDeleteData()
{
    return DataError::InvalidOperation;
}

void ZDataBundleCurveFit::CreateAndConnectToPredictionDataSets() {}

DataError::Enum ZDataBundleCurveFit::AppendPredictionData(QVector<ZDataValue>&, QVector<ZDataValue>&)
{
    // Nothing is appended and nothing is moved out of the caller's vectors.
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::AppendPredictionData(const ZDataValue&, const ZDataValue&)
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::ReverseLastPredictionDataAppend()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::DeleteCurrentPredictionDataSets()
{
    return DataError::InvalidOperation;
}

DataError::Enum ZDataBundleCurveFit::ReverseLastPredictionDataSetsDelete()
{
    // This undo succeeds without doing anything, so a caller that undoes several steps in a row is
    // not stopped here.
    return DataError::NoError;
}

DataError::Enum ZDataBundleCurveFit::GetCurrentPreviewPoint(ZDataValue&, ZDataValue&) const
{
    // x and y stay unwritten, as in GetDataPoint.
    return DataError::InvalidOperation;
}
