/*
 * Keeps the computed data sets of a calculated column in step with its inputs. When the expression
 * or its dependencies change, the dependencies are analysed, the wanted sets are listed in
 * mDataSetsToCompute, and each one gets its bundle prepared, its set created or recovered, and its
 * bundle completed, in that order. When input data changes, OnBundleDataChanged starts a second
 * path: the set is found from its bundle, the change is planned as index ranges, the ranges are
 * sent to that set's thread, and OnWorkOrderCompleted takes the results. Both paths meet in
 * mProcessingInfo, which ties a set's ID to its bundle and thread, and in mDependencies, whose
 * positions serve as the index argument of many helpers.
 */
#pragma once
#include "ICalculationMeasurement.h"
#include "ICalculationThreadOwner.h"
#include "IDataBundleOwner.h"
#include "IDataControl.h"
#include "ValidationReason.h"
#include "ZCalculationEvaluationLock.h"
#include "ZCalculationPacing.h"
#include "ZCalculationSourceFamily.h"
#include "ZDataAssociationContainer.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QPair>
#include <QVector>
#include <map>
#include <memory>
#include <vector>

class IDataStorage;
class ZCalculationThread;
class ZDataAssociation;
class ZDataSetTransactionRecord;
class ZExpressionChangedEventArgs;

namespace ZData
{
class IDataBundle;
class IDataBundlenD;
class IRepository;
class ManualSamplingTargetsChangedEventArgs;
class ZBundleDataChangedEventArgs;
class ZDataChangedEventArgs;
class ZInputUnitChangedEventArgs;
} // namespace ZData

// A calculated column (data-source type 1007): one computed data set for every run, user-entered data set
// or fixed combination of its dependencies' data sets. Each computed set has an input bundle over the
// dependencies and a calculation thread; every change the bundle reports becomes work orders for that
// thread, whose results come back into the set. Runs on the owner's (GUI) thread only.
class ZCalculationMeasurement
    : public ZCalculationSourceFamily<ZDataMeasurementFamily<ZData::ICalculationMeasurement>>,
      public ZData::IDataControl,
      public ZDataAssociationContainer,
      public ZData::IDataBundleOwner,
      public ICalculationThreadOwner
{
    typedef ZCalculationSourceFamily<ZDataMeasurementFamily<ZData::ICalculationMeasurement>> Family;

public:
    typedef ZData::DataParameter::DataGroup DataGroup;

    // Kinds of an own data set; a set without a kind counts as computed.
    enum DataSetKind : int
    {
        // Zero matches the rule for sets without a kind, so code that reads a missing entry as 0
        // and code that reads a stored Computed agree. Kinds are stored and returned as plain int,
        // so a renumbering here reaches the callers of GetDataSetKind and SetKind without a
        // compile error.
        Computed = 0,
        EditedComputed = 1,
        Snapshot = 2,
        Prediction = 3
    };

    // Pending actions of this family (after the base's three).
    enum PendingAction : int
    {
        // Numbering starts at FirstFamilyAction so that these values stay clear of the base's own
        // actions in the same queue. A third action here would take FirstFamilyAction + 2.
        RecoverOrRevalidate = ZPendingActionItem::FirstFamilyAction,
        CreateAndCompute = ZPendingActionItem::FirstFamilyAction + 1
    };

    // What a computed data set is computed with.
    struct CalculationProcessingInfo
    {
        // The constructors, the move assignment and the destructor are defined out of line because
        // ZCalculationThread is only forward-declared in this header, and a unique_ptr needs the
        // full type where it may delete its object.
        CalculationProcessingInfo();
        // Declaring the moves removes the copies, which the unique_ptr would rule out anyway: one
        // entry owns one thread, and an entry can be moved into a container but never duplicated.
        CalculationProcessingInfo(CalculationProcessingInfo&&) noexcept;
        CalculationProcessingInfo& operator=(CalculationProcessingInfo&&) noexcept;
        ~CalculationProcessingInfo();

        // A raw pointer gets no automatic cleanup, so giving the bundle back is a step of its own,
        // ReleaseCalculationDataBundle, while the thread is deleted through its unique_ptr. Null
        // until a bundle has been prepared.
        ZData::IDataBundlenD* bundle = nullptr;
        std::unique_ptr<ZCalculationThread> thread;
        // Belongs to this one set, next to mNaturalIndependentVariableType for the whole column.
        // It starts as Undefined, whereas the column's value starts as RowIndex, so the two differ
        // until this one has been determined.
        ZData::IndependentVariableType::Enum naturalType = ZData::IndependentVariableType::Undefined;
        double aligningSampleRate = 0.0;
    };

    // A data set to compute, in the measurements' list order (data group, then number).
    struct DataSetInfo
    {
        ExperimentUID id;
        // Number alone does not place a set: two groups can both have a number 1, so group and
        // number have to be compared together, group first.
        DataGroup::Enum group = DataGroup::Undefined;
        unsigned int number = 0;
    };

    // User edits kept while the expression changes: sets taken away, and the edits of edited sets.
    struct NonEvaluatedDataSetRecord
    {
        // Constructor and destructor are out of line for the forward-declared
        // ZDataSetTransactionRecord that the map owns. The declared destructor also suppresses the
        // implicit move, and the map of unique_ptr cannot be copied, so records are held and
        // passed on through unique_ptr.
        NonEvaluatedDataSetRecord();
        ~NonEvaluatedDataSetRecord();

        // IDs only: a removed set needs nothing more than its identity to be taken away again,
        // while an edited set needs its transaction record in edits.
        QList<ExperimentUID> removed;
        std::map<ExperimentUID, std::unique_ptr<ZDataSetTransactionRecord>> edits;
    };

    // The preview window of the calculation bundles and of the preview deletion order.
    static constexpr unsigned int sPreviewWindowSize = 1;
    // Orders cover at most this many indexes (the last piece one more).
    static constexpr unsigned int kWorkOrderSplit = 500000;

    // The pacing is kept in a const member, so it is fixed for the life of the object; a different
    // pacing needs a new measurement.
    ZCalculationMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                            const ZCalculationPacing& pacing = ZCalculationPacing());
    ~ZCalculationMeasurement() override;

    // Static, so the name is shared by the whole program and not kept per column; changing it for
    // one caller changes it for the others too. The same goes for SetSetDataSetDefaultName.
    static void SetModelDataSetDefaultName(const QString& name);
    static QString GetModelDataSetDefaultName();
    static void SetSetDataSetDefaultName(const QString& name);
    static QString GetSetDataSetDefaultName();

    // --- The calculated-measurement interface ---
    void GetCalculationDependecyTokens(bool recurse, bool sensorsOnly, QList<ZDataToken>& tokens) override;
    // The choice in keepDataSetEvents has counterparts further down, in RecomputeCalculations,
    // ComputeWantedSets, IdentifyOldDataSetsToCompute and
    // ReleaseAllCalculationProcessingInfoAndDependencies. A new step put between them has to hand
    // the flag on, or the lower steps act on a different choice from the caller's.
    void ReevaluateExpression(bool keepDataSetEvents) override;
    void AbortExpressionEvaluation() override;
    void NotifyDepenciesChanged() override;
    // Pair each call with one RemoveCalculationReference: references are counted, and an unmatched
    // call would leave the count too high.
    void AddCalculationReference() override;
    void RemoveCalculationReference() override;
    void ShowBundleDiagram(IDiagramScene* scene) override;

    // --- Common calculation source: the expression is the calculator's, never owned ---
    void SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression, bool recompute,
                                  bool keepDataSetEvents) override;
    // Null until an expression has been set, so callers have to check. The pointer is not owned
    // here and must not be deleted by the caller.
    ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const override
    {
        return mCalculationExpression;
    }
    void NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag) override;

    // --- Data control ---
    int CreateDataSet(const ExperimentUID& setID, unsigned int number, DataGroup::Enum group,
                      unsigned int capacity, double unused, bool unusedFlag) override;
    // DeleteDataSet is the variant that lets the caller choose between a recoverable and a final
    // deletion and state a reason; this one takes only the ID.
    int RemoveDataSet(const ExperimentUID& setID) override;
    // Deletes the latest set, not recoverably, until none is left.
    int RemoveAllDataSets() override;

    // --- Bundle owner ---
    QString GetBundleOwnerDescription() override;
    bool AllowsOffsetAdapter() override { return false; }
    // Refuses whatever sources are named, without looking at the arguments. A different source
    // therefore has to come in through the expression and its dependencies, not by a swap
    // underneath the bundle.
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

    // --- Calculation-thread owner ---
    bool OnWorkOrderCompleted(ZDataSet* set, unsigned int first, unsigned int last) override;

    // --- Data-association container ---
    void NotifyBaseUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override {}
    // Both unit notifications of the associations are ignored on purpose of routing: an input's
    // unit change has its own handler, OnInputBaseUnitChanged, which is told by the bundle.
    void NotifyDefaultUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override {}
    // The association says which dependency the event is about, and IndexOfAssociation turns it
    // into the index that the dependency helpers expect. The same holds for the deleted, undeleted
    // and replaced notifications below.
    void NotifyDataSetAdded(ZDataAssociation& association, ZData::ZDataSetAddedEventArgs& args) override;
    void NotifyDataSetDeleted(ZDataAssociation& association, ZData::ZDataSetDeletedEventArgs& args) override;
    void NotifyDataSetUndeleted(ZDataAssociation& association,
                                ZData::ZDataSetUndeletedEventArgs& args) override;
    void NotifyDataSetReplaced(ZDataAssociation& association, ZData::ZDataSetAddedEventArgs& args) override;
    void NotifyDataSetsTrackRunsChanged(ZDataAssociation& association,
                                        ZData::ZDataSetsTrackRunsChangedEventArgs& args) override;
    void NotifyDataSourceDeleted(ZDataAssociation& association,
                                 ZData::ZDataSourceDeletedEventArgs& args) override;
    void NotifyDataSourceUndeleted(ZDataAssociation& association,
                                   ZData::ZDataSourceUndeletedEventArgs& args) override;
    // Input changes arrive through the bundles.
    void NotifyDataChanged(ZDataAssociation&, ZDataSet&, ZData::ZDataChangedEventArgs&) override {}
    // Empty like NotifyDataChanged: handling the event here as well as through the bundle would
    // order the same rows twice.
    void NotifyDataSetCleared(ZDataAssociation&, ZDataSet&, ZData::ZDataChangedEventArgs&) override {}
    void NotifyFrameStarted(ZDataAssociation& association, ZDataSet& set) override;
    void NotifyFrameEnded(ZDataAssociation& association, ZDataSet& set) override;

    // --- Answers of the data-source and measurement interfaces ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::Calculation;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool IsUserDefined() const override { return true; }
    bool IsDiscreteData() const override;
    bool IsTimerBased(bool& timerBased) const override;
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return true; }
    // Returns a stored flag and not a fresh analysis, so the answer is only as current as the last
    // analysis of the dependencies. It starts as true, before any expression is known.
    bool DataSetsTrackRuns() const override { return mDataSetsTrackRuns; }
    bool IsCalculationDerived() const override { return true; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    double GetIndependentVariableDefaultAccuracy() override { return 0.0; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    // The const_cast hands a modifiable object to callers that hold only a const reference,
    // because the interface declares this query const but returns a plain pointer. Constness
    // therefore does not stop a caller from changing the measurement through it.
    ZCalculationMeasurement* GetCalculationMeasurement() const override
    {
        return const_cast<ZCalculationMeasurement*>(this);
    }
    bool SetCustomUnit(const QString& text, bool flag) override;
    bool SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type, ZData::UnitType::Enum unit,
                                   bool setDefaultToo, bool flag) override;
    bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                     bool flag) override;

    // --- Rate and type queries ---
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override;
    // Answers for the column as a whole; the overload with a setID answers for one set, since the
    // sets can rest on different inputs. Both also report a source through the sourceID reference,
    // so the caller's variable is an output and not a filter.
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& sourceID) const override;
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(const ExperimentUID& setID, ExperimentUID& sourceID) const override;
    double GetSampleRate(const ExperimentUID& setID) const override;
    bool HasRegularInterval() const override;
    double GetRegularInterval() const override;
    bool IsStartValueOnInterval(const ExperimentUID& setID) const override;
    bool _IsSwitchingFromPreStartMode() override;

    // --- Document ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // --- Collection ---
    void StartCollectingData(const ExperimentUID& setID, DataGroup::Enum group, unsigned int number,
                             ZData::RecordingMode::Enum mode, double time, bool flag, double stopTime,
                             bool remote) override;
    // Resuming changes nothing here; only the start, keep and stop calls have an implementation of
    // their own.
    void ResumeCollectingData(const ExperimentUID&, ZData::RecordingMode::Enum) override {}
    void StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                          double stopTime) override;
    void StopCollectingData(double stopTime) override;
    void StartCollectingRemoteData(const ExperimentUID& setID, DataGroup::Enum group, unsigned int number,
                                   ZData::RecordingMode::Enum mode) override;
    void StopCollectinRemoteData() override;
    void OnManualSamplingTargetsChanged(ZData::IRepository& repository,
                                        const ZData::ManualSamplingTargetsChangedEventArgs& args);

    // --- Data sets held ---
    void SetTearDownBegun() override;
    void CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat, unsigned int number,
                                 ZData::IndependentVariableType::Enum type) override;
    ExperimentUID AddSpecialDataSet(DataGroup::Enum group, unsigned int number, const ExperimentUID& setID,
                                    const QString& name, ZData::IndependentVariableType::Enum type,
                                    bool readOnly, IDataStorage* independent, IDataStorage* dependent,
                                    double zeroOffset) override;
    void DeleteDataSet(const ExperimentUID& setID, bool recoverable,
                       ZData::DeleteRunReason::Enum reason) override;
    // Recovery follows the dependencies' data sets instead.
    void RecoverDataSet(const ExperimentUID&) override {}
    void RaiseDataSetRemovedEvent(ZData::ZDataSetDeletedEventArgs& args) override;
    bool PendingActionItemsAreEqual(const ZPendingActionItem* a, const ZPendingActionItem* b) const override;
    void NotifyPendingAction(ZPendingActionItem& item) override;

    // --- Queries of other parts ---
    // The input bundle of one computed set; null for any other set.
    ZData::IDataBundlenD* GetDataBundle(const ExperimentUID& setID) const;
    // The thread stays owned by the set's processing info. The pointer dangles once that info is
    // released, so fetch it again after anything that may recompute or delete the set, and do not
    // store it.
    ZCalculationThread* GetCalculationThread(const ExperimentUID& setID) const;
    // Whether the calculation reads user-entered data (directly or through calculations).
    bool CalculationBasedOnUED(bool recurse, bool examine, bool& runTracked) const;
    bool IsDataSetEvaluated(const ExperimentUID& setID, bool otherwise) const;
    int GetDataSetKind(const ExperimentUID& setID) const;
    // A reference to the live list, which a new analysis changes. Copy it before calling anything
    // that may recompute while looping over it; a QList copy is cheap because the contents are
    // shared until one side writes.
    const QList<ZExpressionDataDependencyInfo>& GetDependencies() const { return mDependencies; }
    // Also the live list: a recomputation started from inside a loop over it would change it
    // underfoot, so loop over a copy in that case.
    const QList<DataSetInfo>& GetDataSetsToCompute() const { return mDataSetsToCompute; }
    int GetNamingDependencyIndex() const { return mNamingDependencyIndex; }
    int GetIndependentDependencyIndex() const { return mIndependentDependencyIndex; }
    const QList<ExperimentUID>& GetFixedDependencySetIDs() const { return mFixedDependencySetIDs; }
    // Read from a flag of its own and not derived from the count that GetCalculationReferenceCount
    // returns. Code that changes one of the two has to consider whether the other must follow.
    bool IsReferencedByCalculation() const { return mReferencedByCalculation; }
    int GetCalculationReferenceCount() const { return mCalculationReferenceCount; }
    bool IsAligningNonRunTrackedUED() const { return mAlignNonRunTrackedUED; }
    bool IsRunAligningNonRunTrackedUED() const { return mRunAlignedNonRunTrackedUED; }
    ZData::ZAlignmentMode::Enum GetAlignmentMode() const { return mAlignmentMode; }
    bool HasRestoredEdits() const { return mRestoredEdits != nullptr; }

    // --- Handlers ---
    void OnExpressionChanged(ZCalculationSupport::ICalculationExpression& expression,
                             ZExpressionChangedEventArgs& args);
    void OnBundleDataChanged(ZData::IDataBundle& bundle, ZData::ZBundleDataChangedEventArgs& args);
    void OnInputBaseUnitChanged(ZData::IDataBundle& bundle, ZData::ZInputUnitChangedEventArgs& args);
    void OnMeasurementIndependentVariableTypeChanged(ZData::IDataMeasurement& measurement,
                                                     ZData::ZIndependentVariableTypeChangedEventArgs& args);
    void OnDataValuesHaveChanged(ZDataSet& set, ZData::ZDataChangedEventArgs& args);

    // --- Binding and analysis ---
    void RevalidateExpression(ZCalculationSupport::ValidationReason::Enum reason);
    void RecomputeCalculations(bool keepDataSetEvents);
    // Works on the sets as a group, while RecomputeDataSet below handles one ID and lets the
    // caller say whether its storage is to be corrected as well.
    void RecomputeDataSets();
    bool RecomputeDataSet(const ExperimentUID& setID, bool correctStorage);
    void AnalyzeExpressionDependencies();
    static bool MeasurementBasedOnUED(ZData::IDataMeasurement* measurement, bool examine, bool& runTracked);
    // Not const, unlike the GetNaturalIndependentVariableType queries, so do not call it from code
    // that expects a mere lookup.
    ZData::IndependentVariableType::Enum DetermineNaturalIndependentVariableType(const ExperimentUID& setID);
    ExperimentUID FindModelRangeDependency(const ExperimentUID& sourceID) const;

    // --- Work orders ---
    // An order a data change asks for; split ones are cut by SendWorkOrder, the others go as they are.
    struct PlannedWorkOrder
    {
        ZData::DataValueChangeAction::Enum action;
        // Both ends are inclusive: 0 to 499999 covers 500000 indexes, and 0 to 500000 covers
        // 500001, the largest last piece allowed. Being unsigned, they cannot describe an empty
        // range: for size 0, size - 1 wraps to 4294967295 with a 32-bit int, so an empty set has
        // to be dealt with before the subtraction.
        unsigned int first;
        unsigned int last;
        // Lets a plan mix both sorts: a long recalculation is cut up, while an order that only
        // makes sense as a whole must keep its range in one piece.
        bool split;
    };
    // The orders for a change of the bundle of the set with that ID and size, in sending order.
    QVector<PlannedWorkOrder> PlanWorkOrders(const ExperimentUID& setID, unsigned int size,
                                             ZData::ZBundleDataChangedEventArgs& args);
    // Pieces of at most kWorkOrderSplit indexes (the last one more) within rows; none for a reversed range.
    static QVector<QPair<unsigned int, unsigned int>>
    SplitWorkOrderRange(unsigned int first, unsigned int last, unsigned int rows);
    // First half of a two-step setup. The bundle is prepared before its data set is created, and
    // CompleteCalculationDataBundle follows once the set exists; the overload below also takes the
    // set's number.
    bool PrepareCalculationDataBundle(const ExperimentUID& setID, bool complete, bool immediate);
    bool PrepareCalculationDataBundle(const ExperimentUID& setID, unsigned int number, bool complete,
                                      bool immediate);
    // Second half of the setup. It needs both the prepared bundle and the created set, so calling
    // it earlier leaves it without one of them.
    bool CompleteCalculationDataBundle(ZData::IDataBundlenD* bundle, const ExperimentUID& setID);
    bool ShouldProcessImmediately(const ExperimentUID& setID) const;
    // The reverse of GetDataBundle: bundle events name only the bundle, and this finds the
    // computed set whose results the change affects.
    ZDataSet* GetDataSetFromBundle(ZData::IDataBundle* bundle) const;
    void HandleDataSetDataChanged(ZDataSet* set, bool previewRemoved,
                                  ZData::ZBundleDataChangedEventArgs& args);
    // The first index to compute again and, in last, the last one.
    unsigned int GetAdjustedStartAndEndIndices(const ExperimentUID& setID, unsigned int size,
                                               ZData::ZBundleDataChangedEventArgs& args, unsigned int& last);
    // The range passed in stays as it is, since first and last are taken by value; the outcome
    // goes to spanFirst and spanLast. Callers have to go on with those two and not with the values
    // they passed in.
    bool GetAdjustedIndicesBasedOnSpan(unsigned int first, unsigned int last, unsigned int size,
                                       unsigned int& spanFirst, unsigned int& spanLast);
    // Cuts the range into orders of at most kWorkOrderSplit indexes, within the rows the bundle has.
    void SendWorkOrder(ZCalculationThread* thread, ZData::DataValueChangeAction::Enum action,
                       unsigned int first, unsigned int last, bool previewRemoved);
    bool StartComputingDataSet(const ExperimentUID& setID, DataGroup::Enum group, unsigned int number,
                               bool remote);
    void RecoverDataSetToCompute(const ExperimentUID& setID, DataGroup::Enum group, unsigned int number);
    bool RemoveNonEvaluatedDataSets(bool keep);
    // Counterpart of RemoveNonEvaluatedDataSets. It can only bring back what was recorded before,
    // so the removal has to come first and the new expression has to be in place in between.
    bool RestoreNonEvaluatedDataSets();

    // --- Data sets to compute ---
    void IdentifyOldDataSetsToCompute(bool keepDataSetEvents);
    void PrepareDataSetsForComputation(bool removeRecoverably, bool keepEdited);
    void GetDataSetInfoList(QList<DataSetInfo>& sets) const;
    bool CanComputeDataSet(const ExperimentUID& setID, DataGroup::Enum group, unsigned int number,
                           int& missing, ExperimentUID& outID);
    int FindCommonRuns(int index, QList<ExperimentUID>& runs) const;
    bool GetUnassociatedDataSetID(ExperimentUID& setID) const;
    // Returns the set as a plain pointer. The set alone computes nothing: it also needs a bundle
    // and a thread, which is why PrepareCreateAndComplete wraps this call in the two bundle steps.
    ZDataSet* _CreateDataSet(const ExperimentUID& setID, unsigned int number, DataGroup::Enum group,
                             unsigned int capacity, bool named);
    void ClearAllDataSets(bool stopThreads);

    // --- User-entered data ---
    bool FindCorrespondingUEDDataSetID(const ExperimentUID& sourceID, const ExperimentUID& calculatedSet,
                                       unsigned int number, bool record, int index, ExperimentUID& found);
    const std::map<ExperimentUID, QList<ExperimentUID>>& GetDependencyDataSetIDMap() const
    {
        return mDependencyDataSetIDMap;
    }

private:
    typedef ZCalculationSupport::ICalculationExpression Expression;

    // --- Helpers ---
    ZData::IDataMeasurement* MeasurementOf(const ExperimentUID& sourceID) const;
    // Returned by value, like the other ID helpers, so the result stays usable even if the
    // dependencies are analysed again.
    ExperimentUID TimeSourceID() const;
    // Entry i of a dependency list; null past its end.
    static ExperimentUID At(const QList<ExperimentUID>& list, int i);
    // The dependency's own set, else its fixed entry; null when neither.
    ExperimentUID FixedSetOf(int index) const;
    // To be asked before mNamingDependencyIndex is used as a position: the index starts at -1, and
    // QList does not accept that as an index.
    bool IsNamingIndexValid() const;
    // Use this and not mProcessingInfo[setID]: the subscript of a std::map inserts an empty entry
    // for an unknown ID, which would make a snapshot or an edited set look like one with
    // processing info.
    CalculationProcessingInfo* InfoOf(const ExperimentUID& setID);
    const CalculationProcessingInfo* InfoOf(const ExperimentUID& setID) const;
    void SetKind(const ExperimentUID& setID, int kind);
    // The caller has to save the old type before overwriting mIndependentVariableType, because the
    // event needs both values and the old one is gone afterwards.
    void RaiseIndependentVariableTypeChanged(ZData::IndependentVariableType::Enum previous);
    // Read the flag before an analysis and pass it here afterwards; the comparison with
    // mDataSetsTrackRuns decides whether there is a change to announce. Passing the value read
    // after the analysis would hide the change.
    void RaiseTrackRunsChangedIf(bool previous);
    void SubscribeManualSampling(bool subscribe);

    // --- Release (processing info and dependencies) ---
    void ReleaseCalculationProcessingInfo(const ExperimentUID& setID);
    void ReleaseCalculationDataBundle(ZData::IDataBundlenD* bundle, const ExperimentUID& setID);
    void ReleaseAllCalculationProcessingInfo();
    void ReleaseAllCalculationProcessingInfoAndDependencies(bool releaseAssociations, bool keepDataSetEvents);
    void RemoveAllDataAssociations();

    // --- Binding ---
    void AnalyzeExpressionDependency(int index, ZData::IDataMeasurement* measurement, int& manySets,
                                     int& manyUserEntered, bool& allTime, bool& allNaturalTime);
    void AnalyzeExpressionDependency(int index, int& manySets, int& manyUserEntered);
    void AddDataAssociation(const ExperimentUID& sourceID, const ExperimentUID& setID);
    // A model's one set, or (unless the calculator delays it) the sets the dependencies call for.
    void ComputeWantedSets(bool analyze, bool keepDataSetEvents);

    // --- Work orders ---
    ExperimentUID InputDataSetFor(int index, const ExperimentUID& setID, unsigned int number);
    // Makes the one set described by mDeferredDataSetID, mDeferredDataGroup and
    // mDeferredGroupNumber, so those three have to be filled in before the call.
    void CreateDeferredDataSet();
    void MarkCurrentSetLive(bool remote);

    // --- Data sets to compute ---
    bool CanComputeDataSetViaDependencyMap(const ExperimentUID& setID, int& missing, ExperimentUID& outID);
    bool FindDependencyDataSetIDsKey(const ExperimentUID& setID, ExperimentUID& key) const;
    bool SpecifiedMeasurementDataSetsExist() const;
    bool AllDependenciesEffectivelyHaveSpecifiedRuns() const;
    bool SpecifiedDataSetDependencyExists(const ExperimentUID& setID, int& named, int& held) const;
    int FindRunTrackedDependencyIndex() const;
    int FindNonSingleSetDependencyIndex() const;
    void ListDataSetsOf(int index);
    bool ConstructModelDataSet(const ExperimentUID& sourceID);
    bool ConstructModelDataSet(double begin, double end);
    bool ConstructFiniteDataSet();
    bool GetDependencyDataSetID(ExperimentUID& sourceID, ExperimentUID& setID);
    bool PrepareOneDataSet(const ExperimentUID& setID, IDataStorage* independent, IDataStorage* dependent);
    // Existed tells the caller which way it went, since a recovered set already has storage that
    // may not suit the current inputs, while a new one starts with fresh storage.
    bool RestoreOrCreateDataSet(const DataSetInfo& info, bool& existed);
    void RemoveOldDataSet(const ExperimentUID& setID, bool recoverable);
    void NameDataSet(ZDataSet* set, const ExperimentUID& setID);
    // The dependent storage comes first here, but PrepareOneDataSet and AddSpecialDataSet take the
    // independent one first. Both have the same type, so swapped arguments compile and would
    // exchange the two columns' storage.
    void _CreateStorage(const ExperimentUID& setID, unsigned int capacity, IDataStorage** dependent,
                        IDataStorage** independent);
    void _CorrectStorage(ZDataSet* set, unsigned int size);
    // Two results: the return value says whether interval storage applies, and interval receives
    // its spacing. Test the return value before using the spacing.
    bool DetermineUsesIntervalStorage(const ExperimentUID& setID, double& interval);
    void AddEvaluatedDataSetToList(ZDataSet* set);
    void DeleteEvaluatedDataSetFromList(const ExperimentUID& setID, bool recoverable);
    void RecoverEvaluatedDataSet(const ExperimentUID& setID);
    void RestoreDataSetEvents(ZDataSet* set);
    void ReleaseDataSetEvents();
    void RemoveAllDataSetsEx(const ExperimentUID& keep);
    // Prepares, creates or recovers, corrects and completes one wanted set.
    void ComputeWantedDataSet(const DataSetInfo& wanted);

    // --- Dependency events and user-entered data ---
    int IndexOfAssociation(const ZDataAssociation& association) const;
    bool NonRunTrackedDependencyTransitionedToNDataSets(ZData::IDataMeasurement* measurement, int index,
                                                        unsigned int count) const;
    ZDataSet* GetAssociatedDataSet(ZDataAssociation& association, ZData::IDataInfo* deleted) const;
    int GetGroupNumberFromDataSet(const ExperimentUID& setID, int& dependencyIndex) const;
    ExperimentUID ConstructNewDependencyDataSetIDMapEntry(DataGroup::Enum group, unsigned int number);
    bool ConstructNewDependencyDataSetIDMapEntryWithRuns(const ExperimentUID& run, DataGroup::Enum group,
                                                         unsigned int number);
    void ConstructDataSetInfoAndDependencyDataSetIDMapForNRTUED(int index);
    void ConstructDataSetInfoAndDependencyDataSetIDMapForRunsAndNRTUED(int index);
    void TransitionToAlignNonRunTrackedUED();
    // The two alignment schemes have separate handlers, and their state is separate too, in
    // mAlignNonRunTrackedUED and mRunAlignedNonRunTrackedUED. A change to how one scheme handles
    // added sets does not reach the other.
    bool HandleUEDAlignedNonRunTrackedUEDDataSetAdded(int index, ZData::ZDataSetAddedEventArgs& args);
    void HandleRunAlignedNonRunTrackedUEDDataSetAdded(int index, ZData::ZDataSetAddedEventArgs& args);
    bool HandleRunAlignedNonRunTrackedUEDDataSetDeleted(int index, ZData::ZDataSetDeletedEventArgs& args);
    void HandleRunAlignedNonRunTrackedUEDDataSetRecovered(int index, const ExperimentUID& setID,
                                                          unsigned int number);
    void HandleRunAlignedNonRunTrackedUEDLastDataSetChanged(int index, ZData::IDataInfo* previous,
                                                            ZData::IDataInfo* latest);
    // The first ID is the run and the last is the dependency's new set. Both have the same type,
    // so the compiler does not catch a mix-up.
    void RecomputeDataRunWithNewDependencySet(const ExperimentUID& run, unsigned int number, int index,
                                              const ExperimentUID& dependencySet);
    // Prepares the set's bundle, creates it named and completes the bundle.
    void PrepareCreateAndComplete(const ExperimentUID& setID, unsigned int number, DataGroup::Enum group);

    // The type in use, kept apart from the natural type below. Both start as RowIndex, so a column
    // without an expression still has a defined answer.
    ZData::IndependentVariableType::Enum mIndependentVariableType = ZData::IndependentVariableType::RowIndex;
    ZData::IndependentVariableType::Enum mNaturalIndependentVariableType =
        ZData::IndependentVariableType::RowIndex;
    // Not owned, so it has to stay valid for as long as it is set here, including the time in
    // which calculation threads evaluate it.
    Expression* mCalculationExpression = nullptr;
    // Held by the calculation threads while they evaluate the expression, a block of rows at a time (see
    // ZCalculationThread).
    ZCalculationEvaluationLock mEvaluationLock;
    const ZCalculationPacing mPacing;
    // Has to stay declared after mEvaluationLock and mPacing. Members are destroyed in reverse
    // order, so the threads owned here go before the lock they use. A std::map also keeps its
    // entries in place while others are added or erased, so a pointer to an entry holds until that
    // entry itself is erased.
    std::map<ExperimentUID, CalculationProcessingInfo> mProcessingInfo;
    // Not a list of the sets: one without an entry still exists and counts as computed, so do not
    // loop over this map to find them.
    std::map<ExperimentUID, int> mDataSetKinds;
    // The position in this list is the index that the dependency helpers take, and FixedSetOf
    // reads mFixedDependencySetIDs by the same position. Reordering or removing one entry alone
    // would pair a dependency with another one's fixed set.
    QList<ZExpressionDataDependencyInfo> mDependencies;
    // Null means that there are no restored edits, which is what HasRestoredEdits tests; an empty
    // record would count as present.
    std::unique_ptr<NonEvaluatedDataSetRecord> mRestoredEdits;
    std::vector<std::unique_ptr<NonEvaluatedDataSetRecord>> mRemovedEdits;
    ExperimentUID mModelRangeDependencyID;
    QList<ExperimentUID> mFixedDependencySetIDs;
    // Keeps the order in which sets are computed. The maps here are sorted by ID and cannot supply
    // that order.
    QList<DataSetInfo> mDataSetsToCompute;
    // FindDependencyDataSetIDsKey reports the key separately from the ID asked for, so do not
    // assume that a set's own ID is its key. Entries are lists with one position per dependency,
    // and At covers a list that is too short.
    std::map<ExperimentUID, QList<ExperimentUID>> mDependencyDataSetIDMap;
    std::map<ExperimentUID, ExperimentUID> mLatestUEDDataSets;
    // This and the two indexes below start at -1, meaning none, and have to be checked before use.
    // The independent input and the independent dependency are separate positions, so one cannot
    // stand in for the other.
    int mNamingDependencyIndex = -1;
    int mIndependentInputIndex = -1;
    int mIndependentDependencyIndex = -1;
    ZData::ZAlignmentMode::Enum mAlignmentMode = ZData::ZAlignmentMode::Index;
    // Owns the associations. The vector may grow without moving the objects, but removing them
    // destroys them, so a Notify method must not touch its association argument after a call that
    // drops the associations.
    std::vector<std::unique_ptr<ZDataAssociation>> mDataAssociations;
    // Together with the group and number below, this describes one postponed set. Write the three
    // together, or CreateDeferredDataSet would combine the ID of one set with the number of
    // another.
    ExperimentUID mDeferredDataSetID;
    DataGroup::Enum mDeferredDataGroup = DataGroup::NotBoundToRun;
    unsigned int mDeferredGroupNumber = 0;
    int mExpressionAssociationCount = 0;
    int mMissingDependencySets = 0;
    int mCalculationReferenceCount = 0;
    bool mUsesAligningInterval = false;
    bool mReferencedByCalculation = false;
    bool mDependsOnTimerData = false;
    bool mTimerMode = false;
    bool mHasSensorDependencies = false;
    bool mDataSetsTrackRuns = true;
    bool mDependsOnRunTrackedUED = false;
    bool mAlignNonRunTrackedUED = false;
    bool mRunAlignedNonRunTrackedUED = false;
    int mRunTrackedDependencyCount = 0;
    bool mManualSamplingTargetsChanged = false;
    // Separate from mManualSamplingTargetsChanged: this one is about the subscription itself, the
    // other about a change that has been seen. Clearing the one must not be taken to clear the
    // other.
    bool mManualSamplingSubscribed = false;
};
