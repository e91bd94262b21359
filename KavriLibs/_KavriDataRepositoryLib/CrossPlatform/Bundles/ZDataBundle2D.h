/*
 * Declares a bundle whose two inputs are created by the constructor and addressed either by index
 * or through the x and y pointers. The 2D interface is answered partly by combining reads of both
 * inputs and partly by passing calls on to the base bundle, while the replaced base operations add
 * what depends on the pair, such as time offsets. Calls that would change the number of inputs are
 * refused. Prediction appends and deleted prediction sets are remembered in two stacks, and the
 * nearest-point finder is owned here.
 */
#pragma once
#include "ExperimentUID.h"
#include "IDataBundle2D.h"
#include "ZDataBundleSeam.h"
#include "ZDataParameter.h"
#include <QStack>
#include <memory>
#include <vector>

// Only a pointer to the finder is held in this header, so a forward declaration is enough for
// those who include it.
class ZNearestDataPoint;
class ZDataMeasurement;

namespace ZData
{
class ZFindNearestPointEventArgs;
}

// The x/y bundle of graphs and the live trace: input 0 is x and input 1 is y; both exist from
// construction on and are only connected and disconnected.
class ZDataBundle2D : public ZDataBundleSeam, public ZData::IDataBundle2D
{
public:
    // The constructor applies this size after it has switched preview data on.
    static constexpr unsigned int kDefaultPreviewWindowSize = 25;
    // Two token flags joined by a bitwise or, so both are in force from construction on.
    static constexpr unsigned int kDefaultTokenMode = kTokenLatestDataSet | kTokenBestMatch;
    // Snapshots copied from a bundle go to the scope snapshot group.
    static constexpr auto kSnapshotGroup = ZData::DataParameter::DataGroup::ScopeSnapshot;
    // Data of this group is never deleted through a bundle.
    static constexpr auto kUndeletableGroup = ZData::DataParameter::DataGroup::Enum(3);

    ZDataBundle2D(ZData::IDataStore* store, ZData::IDataBundleOwner* owner);
    // Defined in the source file because the unique_ptr to the finder needs the complete type when
    // it is destroyed, and that type is only declared here.
    ~ZDataBundle2D() override;

    // Null if the constructor could not create both inputs; the same holds for GetYInput.
    ZDataInput* GetXInput() const { return mXInput; }
    ZDataInput* GetYInput() const { return mYInput; }
    // Made on first use; the bundle forwards its results as FindNearestPointComplete.
    ZNearestDataPoint* GetNearestDataPointObject();
    // Counts append calls and not rows: one call that added 50 rows is one entry.
    int GetPredictionAppendUndoCount() const { return int(mPredictionAppends.size()); }
    int GetDeletedPredictionSetCount() const { return mDeletedPredictionSets.size(); }

    // --- ZData::IDataBundle2D ---
    unsigned int GetAlignedNonPreviewDataSize() const override;
    // Returns the code of x if x failed and otherwise that of y, so an error does not tell which
    // of the two values is usable.
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZStringValue& x, ZStringValue& y) const override;
    // The count goes in as the number of rows wanted and comes out as the number available in both
    // inputs from that row on. It is not changed when the row is out of range.
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override;
    // Lends the rows to the visitor instead of filling a vector. Be ready to fall back on a
    // copying read when it returns false.
    bool LendPointRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                               const ZDataValueRunVisitor& visit) const override;
    ZData::DataError::Enum EvaluateAt(const ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetCurrentDataPoint(ZDataValue& x, ZDataValue& y) const override;
    // The input named here is the one whose values are wanted; the position is looked up in the
    // other one.
    void RequestInterpolatedValuesForInputAt(ZData::InterpolationMethod::Enum method, const ZDataValue& at,
                                             unsigned int input) override;
    void CancelInterpolatedValuesRequest() override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZDataValue& value) override;
    ZData::DataError::Enum SetDataAtIndexForInput(unsigned int input, unsigned int row,
                                                  const ZDataValue& independent,
                                                  const ZStringValue& value) override;
    // The word is kept as given, and the getter returns it unchanged.
    void SetBundleKindWord(unsigned int word) override { mBundleKind = word; }
    unsigned int GetBundleKindWord() const override { return mBundleKind; }
    bool BundleHasRegularInterval() const override;
    double GetBundleRegularInterval() const override;
    // Fills the one unconnected input and returns its index, or kNoIndex if both or neither were
    // connected beforehand.
    unsigned int ConnectToNaturalIndependent() override;
    // The set ID is reset to NullSetID at the start, so an ID passed in is lost. The name may hold
    // places for the data set's name and the next snapshot number.
    ZData::DataError::Enum SnapshotData(ExperimentUID& set, unsigned int number,
                                        const QString& name) override;
    void StartFindNearestDataPoint(double x, double y, double xWeight, double yWeight, bool flag) override;
    void StopFindNearestDataPoint() override;
    void AddSelections(unsigned int firstInput, ZDataValue& firstBegin, ZDataValue& firstEnd,
                       ZSelection& first, unsigned int secondInput, ZDataValue& secondBegin,
                       ZDataValue& secondEnd, ZSelection& second) override;
    void AddSelections(ZSelection& first, ZSelection& second) override;
    void UpdateSelections(unsigned int firstInput, ZSelection& first, unsigned int secondInput,
                          ZSelection& second, bool force) override;
    void DeleteSelections(const ExperimentUID& first, const ExperimentUID& second) override;
    ZData::DataError::Enum ExcludeCurrentSelection() override;
    ZData::DataError::Enum ReverseLastExcludeCurrentSelection() override;
    bool CanDeleteData() const override;
    bool HasExcludedData() const override;
    bool CurrentSelectionHasExcludedData() const override;
    bool CurrentSelectionHasNonExcludedData() const override;
    ZData::DataError::Enum IncludeCurrentSelection() override;
    ZData::DataError::Enum IncludeAllData() override;
    ZData::DataError::Enum ReverseLastIncludeCurrentSelection() override;
    ZData::DataError::Enum DeleteSelectedData() override;
    ZData::DataError::Enum DeleteExcludedData() override;
    ZData::DataError::Enum ReverseLastDeleteData() override;
    void CreateAndConnectToPredictionDataSets() override;
    ZData::DataError::Enum AppendPredictionData(QVector<ZDataValue>& xs, QVector<ZDataValue>& ys) override;
    ZData::DataError::Enum AppendPredictionData(const ZDataValue& x, const ZDataValue& y) override;
    ZData::DataError::Enum ReverseLastPredictionDataAppend() override;
    ZData::DataError::Enum DeleteCurrentPredictionDataSets() override;
    ZData::DataError::Enum ReverseLastPredictionDataSetsDelete() override;
    // Clears both values before anything else, so on failure they are not those of the previous
    // call.
    ZData::DataError::Enum GetCurrentPreviewPoint(ZDataValue& x, ZDataValue& y) const override;

    // --- Replaced operations of the base ---
    ZData::DataError::Enum ConnectInputToData(unsigned int input, const ZDataToken& token) override;
    void SetFrameMode(ZData::FrameMode::Enum mode) override;
    // For a time input the change lands in the data set of the other input, so anything else that
    // shows that set is affected too.
    ZData::DataError::Enum OffsetInputData(unsigned int input, double offset) override;
    ZData::DataError::Enum OffsetInputDataByDelta(unsigned int input, double delta) override;
    bool CanOffsetInputData(unsigned int input) const override;
    double GetCurrentOffsetValueForInput(unsigned int input) const override;
    void CompleteAlignment() override;
    void UpdateSelection(unsigned int input, ZSelection& selection, bool activate) override;
    void DeleteSelection(unsigned int input, const ExperimentUID& selectionID) override;
    QList<ZSelection> GetSelectionList(unsigned int input) const override;
    // The two inputs are fixed.
    void BeginBatchAdd() override {}
    void EndBatchAdd() override {}
    // Returns kNoIndex and creates nothing. The constructor must therefore call the base version
    // by name to make the two inputs.
    unsigned int AddDataInput(const ZDataToken&) override { return kNoIndex; }
    ZData::DataError::Enum RemoveDataInput(unsigned int) override
    {
        return ZData::DataError::InvalidOperation;
    }
    void NotifyRecoverableDataSetPermanentlyDeleted(ZRecoverableDataListener& listener,
                                                    ZData::ZDataSetDeletedEventArgs& args) override;

    // Copies the aligned rows of one input into a new data set of its measurement.
    ZData::DataError::Enum CreateSnapshotDataSet(ExperimentUID& set, unsigned int input, const QString& name,
                                                 ZData::DataParameter::DataGroup::Enum group,
                                                 unsigned int number);
    // Adds the offset adapter that puts a shifted snapshot's time back on its own zero.
    void AddOffsetAdapterIfAppropriate();

protected:
    // Protected and without parameters; it shares its name with the public overload that takes
    // both selections.
    void UpdateSelections() override;
    void RaiseSelectionAddedEvent(ZData::ZSelectionEventArgs& args) override;
    void RaiseSelectionUpdatedEvent(ZData::ZSelectionUpdatedEventArgs& args) override;
    void RaiseSelectionActivatedEvent(ZData::ZSelectionEventArgs& args) override;
    void RaiseSelectionDeactivatedEvent(ZData::ZSelectionEventArgs& args) override;
    void RaiseSelectionDeletedEvent(ZData::ZSelectionEventArgs& args) override;

private:
    // One AppendPredictionData call: the rows each input gained (begin is the size before the append, end
    // the reference index of the last new row), for undo.
    struct InputRangeGroup
    {
        ExperimentUID id;
        // The ranges gained by the inputs in this one call, kept together so that the append is
        // undone as a whole.
        QList<InputRangeRec> records;
    };

    void OnNearestPointFound(ZData::IDataBundle& sender, ZData::ZFindNearestPointEventArgs& args);
    // How many times a selection event is raised: once for each of y and x whose column it names.
    int SelectionEventRepeats(const ZSelection& selection) const;
    // Treats every index except 0 as y and returns x for it, so check the index first.
    ZDataInput* OtherInput(unsigned int input) const;
    bool IsTimeInput(unsigned int input) const;
    // With byDelta set, the value is added to the current offset; otherwise it replaces it.
    ZData::DataError::Enum OffsetTimeInput(unsigned int input, double value, bool byDelta);
    ZData::DataError::Enum CheckPredictionSets(bool xMustBePrediction) const;
    ZData::DataError::Enum PushPredictionAppend(const QList<ZDataInput*>& inputs,
                                                const QVector<unsigned int>& sizesBefore);

    // Shortcuts to entries 0 and 1 of mInputs, not separate objects. They are set once in the
    // constructor and must not be deleted through these pointers.
    ZDataInput* mXInput = nullptr;
    ZDataInput* mYInput = nullptr;
    // Empty until the finder is first needed, then kept until the destructor detaches its delegate
    // and releases it.
    std::unique_ptr<ZNearestDataPoint> mNearest;
    // Holds IDs only. An ID is also removed from the middle of the stack when its data set is
    // deleted permanently.
    QStack<ExperimentUID> mDeletedPredictionSets;
    // Owns its groups, so clearing the vector or removing an entry frees the record with it.
    std::vector<std::unique_ptr<InputRangeGroup>> mPredictionAppends;
};
