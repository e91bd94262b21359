#pragma once
#include "IDataBundle.h"
#include "ZDataValueRunVisitor.h"

namespace ZData
{
// An x/y view: input 0 is x, input 1 is y, and row r is the point (x[r], y[r]) of the aligned rows.
// Virtual over IDataBundle so that a kind can take the common operations from a shared implementation.
class IDataBundle2D : public virtual IDataBundle
{
public:
    ~IDataBundle2D() override = default;

    virtual unsigned int GetAlignedNonPreviewDataSize() const = 0;
    // Both values are read; the x read's code when it failed, else the y read's.
    virtual DataError::Enum GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const = 0;
    virtual DataError::Enum GetDataPoint(unsigned int row, ZStringValue& x, ZStringValue& y) const = 0;
    // Count is cut to the rows there are and written back.
    virtual DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                     QVector<ZDataValue>& xs,
                                                     QVector<ZDataValue>& ys) const = 0;
    // Lends the values of input 0 (x) or 1 (y) at rows row .. row + count - 1, as GetDataPointRangeAtIndex
    // would read them, where they are kept (see IDataRead::LendDataRange); false when the input does not
    // hold them all or cannot lend them: the reader reads them instead. A reader of points lends both inputs
    // over the same rows, so that it has only rows both hold.
    virtual bool LendPointRangeOfInput(unsigned int, unsigned int, unsigned int,
                                       const ZDataValueRunVisitor&) const
    {
        return false;
    }
    virtual DataError::Enum EvaluateAt(const ZDataValue& x, ZDataValue& y) const = 0;
    virtual DataError::Enum GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const = 0;
    virtual void RequestInterpolatedValuesForInputAt(InterpolationMethod::Enum method, const ZDataValue& at,
                                                     unsigned int input) = 0;
    virtual void CancelInterpolatedValuesRequest() = 0;
    virtual DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                   const ZDataValue& independent,
                                                   const ZDataValue& value) = 0;
    virtual DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                   const ZDataValue& independent,
                                                   const ZStringValue& value) = 0;
    virtual void SetBundleKindWord(unsigned int word) = 0;
    virtual unsigned int GetBundleKindWord() const = 0;
    virtual bool BundleHasRegularInterval() const = 0;
    virtual double GetBundleRegularInterval() const = 0;
    // The input connected to the other's natural independent variable; 0xFFFFFFFF when nothing changed.
    virtual unsigned int ConnectToNaturalIndependent() = 0;
    virtual DataError::Enum SnapshotData(ExperimentUID& set, unsigned int number, const QString& name) = 0;
    virtual void StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag) = 0;
    virtual void StopFindNearestDataPoint() = 0;
    virtual void AddSelections(unsigned int firstInput, ZDataValue& firstBegin, ZDataValue& firstEnd,
                               ZSelection& first, unsigned int secondInput, ZDataValue& secondBegin,
                               ZDataValue& secondEnd, ZSelection& second) = 0;
    virtual void AddSelections(ZSelection& first, ZSelection& second) = 0;
    virtual void UpdateSelections(unsigned int firstInput, ZSelection& first, unsigned int secondInput,
                                  ZSelection& second, bool force) = 0;
    virtual void DeleteSelections(const ExperimentUID& first, const ExperimentUID& second) = 0;
    virtual DataError::Enum ExcludeCurrentSelection() = 0;
    virtual DataError::Enum ReverseLastExcludeCurrentSelection() = 0;
    virtual bool CanDeleteData() const = 0;
    virtual bool HasExcludedData() const = 0;
    virtual bool CurrentSelectionHasExcludedData() const = 0;
    virtual bool CurrentSelectionHasNonExcludedData() const = 0;
    virtual DataError::Enum IncludeCurrentSelection() = 0;
    virtual DataError::Enum IncludeAllData() = 0;
    virtual DataError::Enum ReverseLastIncludeCurrentSelection() = 0;
    virtual DataError::Enum DeleteSelectedData() = 0;
    virtual DataError::Enum DeleteExcludedData() = 0;
    virtual DataError::Enum ReverseLastDeleteData() = 0;
    virtual void CreateAndConnectToPredictionDataSets() = 0;
    virtual DataError::Enum AppendPredictionData(QVector<ZDataValue>& xs, QVector<ZDataValue>& ys) = 0;
    virtual DataError::Enum AppendPredictionData(const ZDataValue& x, const ZDataValue& y) = 0;
    virtual DataError::Enum ReverseLastPredictionDataAppend() = 0;
    virtual DataError::Enum DeleteCurrentPredictionDataSets() = 0;
    virtual DataError::Enum ReverseLastPredictionDataSetsDelete() = 0;
    // ValueNotFound outside a manual or pre-start recording.
    virtual DataError::Enum GetCurrentPreviewPoint(ZDataValue& x, ZDataValue& y) const = 0;
};
} // namespace ZData
