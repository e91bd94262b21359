#pragma once
#include "IDataBundleHistogram.h"
#include "ZDataBundleComputed.h"
#include "ZPhysicalQuantity.h"
#include "ZStatisticsInfo.h"
#include <QList>
#include <QReadWriteLock>
#include <QVector>
#include <memory>
#include <vector>

class ZNearestDataPointHistogram;

namespace ZData
{
class ZDataBundleDeletedEventArgs;
class ZFindNearestPointEventArgs;
class ZInputDataSourceReplacedEventArgs;
class ZInputNumberFormatterChangedEventArgs;
} // namespace ZData

// The bins and counts of the values of one column. The column is read through a one-input source bundle
// that the histogram owns; every change of the source re-bins into the buffered storage of input 0 (lower
// bin edges) and input 1 (counts).
class ZDataBundleHistogram : public ZDataBundleComputed<ZData::IDataBundleHistogram>
{
public:
    static constexpr double kDefaultBinSize = 1.0;
    // Enough for any plot; a span that needs more bins than this is not binned at all.
    static constexpr unsigned int kMaxBinCount = 1000000;
    // The statistics walk the two inputs this many values at a time.
    static constexpr unsigned int kStatisticsBlock = 100000;
    // What the histogram tells its source bundle it is.
    static const char* const kOwnerDescription;

    ZDataBundleHistogram(ZData::IDataStore* store, ZData::IDataBundleOwner* owner);
    ~ZDataBundleHistogram() override;

    ZData::IDataBundle* GetSourceBundle() const { return mSource; }
    unsigned int GetBinCount() const { return mBinCount; }
    const std::vector<int>& GetCounts() const { return mCounts; }
    // Made on first use and kept; its results come back as FindNearestPointComplete.
    ZNearestDataPointHistogram* GetNearestDataPointObject();

    // The lower edge of the bin, centred on a whole multiple of the size, that holds the value.
    static double DetermineMinimumBinValue(double value, double size);
    // Over the values not excluded by the user and readable as finite numbers; false when there is none.
    static bool FindMinAndMaxValues(const QVector<ZDataValue>& values, double& minimum, double& maximum);
    // Nine invalid entries as an empty statistics record has them.
    static void BuildStats(QList<ZPhysicalQuantity>& list);
    static void SetStatValue(QList<ZPhysicalQuantity>& list, int index, double value);

    // --- ZData::IDataBundleOwner (the source bundle's owner) ---
    QString GetBundleOwnerDescription() override;

    // --- ZData::IDataBundleHistogram ---
    double GetBinSize() const override { return mBinSize; }
    void SetBinSize(double size) override;
    HistogramBiningMode GetHistogramMode() const override;
    void SetHistogramMode(HistogramBiningMode mode) override;
    void SetOffset(const QVector<ZDataValue>& offsets) override;
    ZData::DataError::Enum GetNonAdjustedDataPoint(unsigned int bin, ZDataValue& x,
                                                   ZDataValue& y) const override;
    void SetCompareModeCountAndIndex(unsigned int count, unsigned int index) override;
    void ClearOffset() override;
    void SetMinimumBinFixedValue(bool) override {}
    void SetMinimumBinValue(double value) override;
    void SetMaximumBinValue(double value) override { mMaximumBinValue = value; }
    double GetMaximumBinEdge() const override { return mMaximumBinEdge; }
    double GetMaximumBinValue() const override { return mMaximumBinValue; }
    double GetMinimumBinValue() const override { return mMinimumBinValue; }
    double GetMaximumDataPointValue() const override { return mMaximumDataValue; }
    double GetMinimumDataPointValue() const override { return mMinimumDataValue; }
    void SetDoNotBinData(bool doNot) override { mDoNotBinData = doNot; }
    bool GetDoNotBinData() const override { return mDoNotBinData; }
    void SetNormalizationDivisor(double divisor) override;
    double GetNormalizationDivisor() const override { return mNormalizationDivisor; }
    bool IsBinLayoutValid() const override { return mBinLayoutValid; }
    double GetAutomaticMinimumBinValue() const override { return mAutomaticMinimumBinValue; }
    bool IsMaximumBinValueSet() const override { return mMaximumBinValueSet; }
    void RebinData() override;
    bool GetReservedFlag() const override;
    void SetReservedFlag(bool flag) override;
    ZData::DataError::Enum GetDataPointRangeAtIndexForHistogramNearestPoint(unsigned int start,
                                                                            unsigned int& count,
                                                                            QVector<ZDataValue>& xs,
                                                                            QVector<ZDataValue>& ys,
                                                                            bool& top) const override;
    ZData::DataError::Enum
    GetDataPointRangeAtIndexForHistogramStackedMode(unsigned int start, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override;
    void SetNormalization(bool normalize) override;
    bool GetNormalization() const override { return mNormalization; }

    // --- ZData::IDataBundle2D ---
    unsigned int GetAlignedNonPreviewDataSize() const override { return GetAlignedDataSize(); }
    ZData::DataError::Enum GetDataPoint(unsigned int bin, ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetDataPoint(unsigned int bin, ZStringValue& x, ZStringValue& y) const override;
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int start, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override;
    ZData::DataError::Enum EvaluateAt(const ZDataValue&, ZDataValue&) const override
    {
        return ZData::DataError::InvalidOperation;
    }
    ZData::DataError::Enum GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZDataValue& value) override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZStringValue& value) override;
    void SetBundleKindWord(unsigned int) override {}
    unsigned int GetBundleKindWord() const override { return mBundleKind; }
    double GetBundleRegularInterval() const override { return 0.0; }
    ZData::DataError::Enum SnapshotData(ExperimentUID& set, unsigned int run, const QString& name) override;
    void StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag) override;
    void StopFindNearestDataPoint() override;
    void AddSelections(unsigned int, ZDataValue&, ZDataValue&, ZSelection&, unsigned int, ZDataValue&,
                       ZDataValue&, ZSelection&) override
    {
    }
    void AddSelections(ZSelection&, ZSelection&) override {}
    void UpdateSelections(unsigned int, ZSelection&, unsigned int, ZSelection&, bool) override {}
    void DeleteSelections(const ExperimentUID&, const ExperimentUID&) override {}
    ZData::DataError::Enum ReverseLastPredictionDataSetsDelete() override
    {
        return ZData::DataError::InvalidOperation;
    }

    // --- ZData::IDataBundle: the histogram's own answers ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    ZData::DataError::Enum ConnectInputToData(unsigned int input, const ZDataToken& token) override;
    unsigned int GetAlignedDataSize() const override;
    unsigned int GetDataSizeForInput(unsigned int) const override { return mBinCount; }
    bool GetStatistics(unsigned int input, ZStatisticsInfo& statistics) const override;
    ZStatisticsInfo GetStatistics(unsigned int input) const;
    ZData::ZAlignmentMode::Enum GetAlignmentMode() const override;
    void SetAlignmentMode(ZData::ZAlignmentMode::Enum) override {}
    bool IsActivelyCollectingData() const override { return false; }
    bool IsActivelyReplayingData() const override { return false; }
    // Bins have no range of their own: the arguments stay as they were.
    ZData::DataError::Enum GetDataRangeForInput(unsigned int, ZDataValue&, ZDataValue&, bool&) const override
    {
        return ZData::DataError::InvalidOperation;
    }
    ZData::DataError::Enum ChangeInputMeasurementConnection(unsigned int, const ExperimentUID&) override
    {
        return ZData::DataError::NoError;
    }
    // Connection and source questions of input 0 or 1 are the source bundle's of its input 0.
    ZData::DataError::Enum DisconnectInputFromData(unsigned int input) override;
    bool IsInputConnectedToDataSource(unsigned int input) const override;
    bool IsInputConnectedToData(unsigned int input) const override;
    ZDataToken GetDataTokenForInput(unsigned int input) const override;
    ZDataToken GetDataTokenForInput(unsigned int input, bool withDataSet) const override;
    ZDataToken GetPersistableDataTokenForInput(unsigned int input) const override;
    ZDataToken GetGeneralDataTokenForInput(unsigned int input) const override;
    ZData::IDataMeasurement* GetDataMeasurementAccess(unsigned int input) const override;
    ZData::IDataSource* GetDataSourceAccess(unsigned int input) const override;
    ZData::ISensorMeasurement* GetSensorMeasurementAccess(unsigned int input) const override;
    ZData::IDataInfo* GetInputDataInfo(unsigned int input) const override;
    ZData::DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const override;
    void SetUnitForInput(unsigned int input, ZData::UnitType::Enum unit) override;
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input) const override;
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int input, QString& unitName) const override;
    // Input 0's formatter is the source bundle's; input 1 keeps its own.
    void SetNumberFormatterForInput(unsigned int input, const ZNumberFormatter& formatter) override;
    ZNumberFormatter GetCurrentNumberFormatterForInput(unsigned int input) const override;
    ZNumberFormatter GetDefaultNumberFormatterForInput(unsigned int input) const override;
    void SetDefaultNumberFormatterForInput(unsigned int input) override;
    bool IsInputUsingDefaultFormatter(unsigned int input) const override;
    void LockInputDataSetTracking(unsigned int input) override;
    void UnlockInputDataSetTracking(unsigned int input) override;
    void SetLockAllInputs(bool lock) override;
    void SetFrameMode(ZData::FrameMode::Enum mode) override;
    ZData::FrameMode::Enum GetFrameMode() const override;
    ZData::FrameMode::Enum GetBurstMode() const override { return GetFrameMode(); }
    void UpdateSelection(unsigned int, ZSelection&, bool) override {}
    void DeleteSelection(unsigned int, const ExperimentUID&) override {}
    unsigned int GetNumberOfSelections(unsigned int) const override { return 0; }
    QList<ZSelection> GetSelectionList(unsigned int) const override { return {}; }
    bool IsDataManuallySelected(unsigned int, unsigned int) const override { return true; }
    bool IsInputUsingSelections(unsigned int) const override { return true; }
    // The source bundle goes back to the repository with the histogram.
    void BundleHasBeenReleased() override;

private:
    void BinData();
    // Both inputs and the counts emptied, as when there is nothing to count.
    void ClearBins();
    void CalculateHistogramStatistics();
    // The count of the bin with its offset; the offset is 0 beyond the offsets given.
    double OffsetOf(unsigned int bin) const;
    // The shift of compare mode: this histogram's place among those side by side.
    double CompareShift() const;
    // Reads positions and counts of a run of bins; the positions' code when that read failed.
    ZData::DataError::Enum ReadBins(unsigned int start, unsigned int& count, QVector<ZDataValue>& positions,
                                    QVector<ZDataValue>& counts) const;
    void RaiseBinLimit(ZEvent<ZData::IDataBundle&, double&>& event, double value);
    bool SourceInput(unsigned int input) const { return mSource != nullptr && input <= 1; }

    // Relays of the source bundle's events.
    void OnSourceBundleDataChanged(ZData::IDataBundle& sender, ZData::ZBundleDataChangedEventArgs& args);
    void OnSourceBaseUnitChanged(ZData::IDataBundle& sender, ZData::ZInputUnitChangedEventArgs& args);
    void OnSourceDefaultUnitChanged(ZData::IDataBundle& sender, ZData::ZInputUnitChangedEventArgs& args);
    void OnSourceDataSourceDeleted(ZData::IDataBundle& sender, ZData::ZInputDataSourceDeletedEventArgs& args);
    void OnSourceDataSourceRecovered(ZData::IDataBundle& sender,
                                     ZData::ZInputDataSourceChangedEventArgs& args);
    void OnSourceTrackedNewDataSet(ZData::IDataBundle& sender, ZData::ZInputDataSetChangedEventArgs& args);
    void OnSourceDataSourceChanged(ZData::IDataBundle& sender, ZData::ZInputDataSourceChangedEventArgs& args);
    void OnSourceDataSetChanged(ZData::IDataBundle& sender, ZData::ZInputDataSetChangedEventArgs& args);
    void OnSourceNumberFormatterChanged(ZData::IDataBundle& sender,
                                        ZData::ZInputNumberFormatterChangedEventArgs& args);
    void OnSourceDataSourceReplaced(ZData::IDataBundle& sender,
                                    ZData::ZInputDataSourceReplacedEventArgs& args);
    void OnSourceDataSetDeleted(ZData::IDataBundle& sender, ZData::ZInputDataSetDeletedEventArgs& args);
    void OnSourceDataSetRecovered(ZData::IDataBundle& sender, ZData::ZInputDataSetChangedEventArgs& args);
    void OnSourceBundleDeleted(ZData::IDataBundle& sender, ZData::ZDataBundleDeletedEventArgs& args);
    void OnFindNearestPointComplete(ZData::IDataBundle& sender, ZData::ZFindNearestPointEventArgs& args);
    void SubscribeToSource(bool subscribe);

    // The nearest-point worker reads the bars and how they are shown on its own thread while this
    // bundle's thread rebins them: the fields it reads (bin count and size, counts, both inputs, mode,
    // compare place, offsets, normalisation, the reserved flag, the statistics) change only under the
    // write lock, and the worker's reads hold the read lock. Events are raised outside it.
    mutable QReadWriteLock mBarsLock;

    // --- Fields, in the order of the histogram model ---
    ZDataInput* mBinPositionInput = nullptr;
    ZDataInput* mCountInput = nullptr;
    QList<ZPhysicalQuantity> mCountStatistics;
    std::unique_ptr<ZNearestDataPointHistogram> mNearest;
    ZData::IDataBundle* mSource = nullptr;
    unsigned int mBinCount = 0;
    double mBinSize = kDefaultBinSize;
    std::vector<int> mCounts;
    QVector<ZDataValue> mOffsets;
    HistogramBiningMode mMode = Single;
    unsigned int mCompareCount = 0;
    unsigned int mCompareIndex = 0;
    double mMinimumBinValue = 0.0;
    double mMaximumBinValue = 0.0;
    bool mMinimumBinValueSet = false;
    double mMinimumDataValue = 0.0;
    double mMaximumDataValue = 0.0;
    double mMaximumBinEdge = 0.0;
    bool mBinLayoutValid = false;
    bool mMaximumBinValueSet = false;
    bool mBinning = false;
    bool mReservedFlag = false;
    ZStatisticsInfo mHistogramStatistics;
    bool mNormalization = false;
    bool mDoNotBinData = false;
    double mNormalizationDivisor = 1.0;
    bool mAnnouncingBinLimit = false;
    double mAutomaticMinimumBinValue = 0.0;
    QVector<ZDataValue> mSourceValues;
};
