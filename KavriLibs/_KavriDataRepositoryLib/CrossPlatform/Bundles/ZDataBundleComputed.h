/*
 * Supplies the fixed answers that computed bundles share; reading the rows is left to the class
 * that derives from it. Interface is the bundle interface that class presents, and each override
 * here has to exist in it or in one of the other two bases, or the template does not compile. The
 * answers depend on no state and agree with each other: the queries about deletable and excluded
 * data return false, and the matching edits return InvalidOperation.
 */
#pragma once
#include "IDataBundleOwner.h"
#include "ZDataBundleSeam.h"
#include "ZPhysicalQuantity.h"
#include <QList>
#include <QVector>

// A two-dimensional bundle whose rows a computation writes from a source bundle it owns (the spectrum,
// the histogram): it is the source bundle's owner, and the edits, exclusions, predictions and
// interpolation requests of a measured bundle are refused or do nothing.
template <class Interface>
class ZDataBundleComputed : public ZDataBundleSeam, public ZData::IDataBundleOwner, public Interface
{
public:
    using ZDataBundleSeam::ZDataBundleSeam;

    // --- ZData::IDataBundleOwner, as the source bundle's owner ---
    bool AllowsOffsetAdapter() override { return false; }
    // Accepts whatever IDs and flag are passed, without looking at them.
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }

    // The caller's list is left as it was, so it gains no entries from this bundle.
    void GetImmediateStats(unsigned int, QList<ZPhysicalQuantity>&) override {}

    // --- ZData::IDataBundle2D ---
    void RequestInterpolatedValuesForInputAt(ZData::InterpolationMethod::Enum, const ZDataValue&,
                                             unsigned int) override
    {
    }
    void CancelInterpolatedValuesRequest() override {}
    bool BundleHasRegularInterval() const override { return true; }
    // No input is connected, and kNoIndex stands in for an input index; a caller must test for it
    // before using the result.
    unsigned int ConnectToNaturalIndependent() override { return kNoIndex; }
    ZData::DataError::Enum ExcludeCurrentSelection() override { return ZData::DataError::InvalidOperation; }
    ZData::DataError::Enum ReverseLastExcludeCurrentSelection() override
    {
        return ZData::DataError::InvalidOperation;
    }
    // False here matches the refusals of DeleteSelectedData and DeleteExcludedData below; a
    // derived class that changes one should change the others with it.
    bool CanDeleteData() const override { return false; }
    bool HasExcludedData() const override { return false; }
    bool CurrentSelectionHasExcludedData() const override { return false; }
    bool CurrentSelectionHasNonExcludedData() const override { return false; }
    ZData::DataError::Enum IncludeCurrentSelection() override { return ZData::DataError::InvalidOperation; }
    ZData::DataError::Enum IncludeAllData() override { return ZData::DataError::InvalidOperation; }
    ZData::DataError::Enum ReverseLastIncludeCurrentSelection() override
    {
        return ZData::DataError::InvalidOperation;
    }
    ZData::DataError::Enum DeleteSelectedData() override { return ZData::DataError::InvalidOperation; }
    ZData::DataError::Enum DeleteExcludedData() override { return ZData::DataError::InvalidOperation; }
    ZData::DataError::Enum ReverseLastDeleteData() override { return ZData::DataError::InvalidOperation; }
    void CreateAndConnectToPredictionDataSets() override {}
    // The vectors are passed by reference but not touched, so the caller's values survive the
    // refusal.
    ZData::DataError::Enum AppendPredictionData(QVector<ZDataValue>&, QVector<ZDataValue>&) override
    {
        return ZData::DataError::InvalidOperation;
    }
    ZData::DataError::Enum AppendPredictionData(const ZDataValue&, const ZDataValue&) override
    {
        return ZData::DataError::InvalidOperation;
    }
    ZData::DataError::Enum ReverseLastPredictionDataAppend() override
    {
        return ZData::DataError::InvalidOperation;
    }
    ZData::DataError::Enum DeleteCurrentPredictionDataSets() override
    {
        return ZData::DataError::InvalidOperation;
    }
    // Neither output is written, so the result has to be checked before x and y are used.
    ZData::DataError::Enum GetCurrentPreviewPoint(ZDataValue&, ZDataValue&) const override
    {
        return ZData::DataError::InvalidOperation;
    }
};
