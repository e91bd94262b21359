/*
 * Tests the bundle with a free number of inputs: adding and removing them, row alignment, and the
 * calls that exclude, include or delete rows for a list of inputs and can be reversed. ReadColumns
 * fills a bundle with ten-row columns, after which the tests act through the IDataBundlenD
 * interface and look at the inputs and at the last undo group. List calls carry on past a bad
 * input number, so the returned code and the effect on the rows are checked separately. Two small
 * listeners record the data change and selection events.
 */
#include "ColumnInputTestSupport.h"
#include "EventPump.h"
#include "IDataBundlenD.h"
#include "StartedRepository.h"
#include "VorlanManagerTestDouble.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundlenD.h"
#include "ZDataRepository.h"
#include "ZInputBatchInfo.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionManager.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KavriTest;
using ZData::DataError;
using ZData::ZInputBatchInfo;

namespace
{
// Lets a test raise the selection hooks and counts what reaches the public events.
class SelectionCountingBundlenD : public ZDataBundlenD
{
public:
    explicit SelectionCountingBundlenD(ZData::IDataStore* store) : ZDataBundlenD(store, nullptr)
    {
        // Subscribes to its own public event, so added counts what listeners outside would see and
        // not how often the hook was called.
        SelectionAdded.AddDelegate(MakeDelegate(this, &SelectionCountingBundlenD::OnAdded));
    }
    using ZDataBundlenD::RaiseSelectionAddedEvent;
    void OnAdded(ZData::IDataBundle&, ZData::ZSelectionEventArgs&) { ++added; }
    int added = 0;
};

// Each BundleDataChanged report as "first-last aligned change bundleAction valueAction".
class NdChangeLog : public ZEventHandlerHost
{
public:
    explicit NdChangeLog(ZData::IDataBundle& b)
    {
        b.BundleDataChanged.AddDelegate(MakeDelegate(this, &NdChangeLog::On));
    }
    void On(ZData::IDataBundle&, ZData::ZBundleDataChangedEventArgs& e)
    {
        reports << QStringLiteral("%1-%2 %3 %4 %5 %6")
                       .arg(e.GetFirstIndex())
                       .arg(e.GetLastIndex())
                       .arg(e.GetAlignedIndex())
                       .arg(e.GetChange())
                       .arg(e.GetBundleAction())
                       .arg(e.GetValueAction());
    }
    QStringList reports;
};

// Columns in a started repository with the selection manager up.
class BundlenDTest : public StartedColumnFixture
{
protected:
    void SetUp() override
    {
        // The selection manager works on the started store, so it comes up after the store and
        // goes down before it. The bundle lives inside both.
        StartedColumnFixture::SetUp();
        ZSelectionManager::Initialize(inputOwner.store);
        bundle = std::make_unique<ZDataBundlenD>(inputOwner.store, nullptr);
    }
    void TearDown() override
    {
        bundle.reset();
        ZSelectionManager::Shutdown();
        StartedColumnFixture::TearDown();
    }

    // Input i of the bundle reads the i-th column, each of ten rows 0 .. 9.
    void ReadColumns(ZDataBundle& target, unsigned int count)
    {
        // The target must start without inputs, since the number AddDataInput returns is expected
        // to equal i. A failed ASSERT here leaves this helper only, not the calling test.
        for (unsigned int i = 0; i < count; ++i)
        {
            ZDataInput* column = AddColumn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
            ASSERT_EQ(target.AddDataInput(ZDataToken()), i);
            target.GetInput(i)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(),
                                              false);
        }
    }

    // Both ends belong to the range: 6 to 8 is three rows.
    static ZInputBatchInfo NdBatch(unsigned int input, unsigned int begin, unsigned int end)
    {
        ZInputBatchInfo batch;
        batch.inputNumber = input;
        batch.beginIndex = begin;
        batch.endIndex = end;
        return batch;
    }

    std::unique_ptr<ZDataBundlenD> bundle;
};
} // namespace

TEST_F(BundlenDTest, TheRepositoryHandsOutTheNInputInterface)
{
    ZData::IDataBundle* made = ZData::Repository()->CreateDataBundlenD(nullptr);
    auto* nD = dynamic_cast<ZData::IDataBundlenD*>(made);
    ASSERT_NE(nD, nullptr);
    EXPECT_EQ(nD->GetBundleType(), ZData::BundleType::nD);
    // The new inputs are numbered from 0 in the order they are added, also within a batch.
    nD->BeginBatchAdd();
    EXPECT_EQ(nD->AddDataInput(ZDataToken()), 0u);
    EXPECT_EQ(nD->AddDataInput(ZDataToken()), 1u);
    nD->EndBatchAdd();
    EXPECT_EQ(nD->RemoveDataInput(0), DataError::NoError);
    EXPECT_EQ(nD->GetNumberOfInputs(), 1u);
    // The repository made this bundle, so it is handed back there and not deleted by the test.
    ZData::Repository()->ReleaseBundleInterface(made);
}

TEST_F(BundlenDTest, RemovingAnInputReportsTheAlignedRowsDeletedBeforeTheRealignedOnes)
{
    ReadColumns(*bundle, 2);
    bundle->CompleteAlignment();
    ASSERT_EQ(bundle->GetLastAlignedIndex(), 9u);
    // Attached after the first alignment, so the log holds just the reports that the removal
    // causes.
    NdChangeLog log{*bundle};

    ASSERT_EQ(bundle->RemoveDataInput(0), DataError::NoError);
    // The remaining input is aligned again later, from the event loop, so the test has to pump
    // before the second report exists.
    ASSERT_TRUE(PumpUntil([this] { return bundle->IsAligned(); }));

    using Bundle = ZData::BundleDataChangeAction;
    using Value = ZData::DataValueChangeAction;
    const QString deleted = QStringLiteral("0-9 10 %1 %2 %3")
                                .arg(Value::Deleted)
                                .arg(Bundle::MeasurementDataChanged)
                                .arg(Value::Deleted);
    const QString realigned = QStringLiteral("0-9 9 %1 %2 %3")
                                  .arg(Value::Appended)
                                  .arg(Bundle::InputAddedRemoved)
                                  .arg(Value::Undefined);
    // Joining the reports checks their number and order in one comparison.
    EXPECT_EQ(log.reports.join(" | ").toStdString(), (deleted + " | " + realigned).toStdString());
}

TEST_F(BundlenDTest, ABatchWithABadInputExcludesTheOthersAsOneUndoableStep)
{
    ReadColumns(*bundle, 2);
    ZData::IDataBundlenD& nD = *bundle;

    // Input 7 does not exist and its entry is skipped, while the entries for inputs 0 and 1 are
    // carried out. Since the last entry is good, the call answers NoError, and the undo group
    // holds two records.
    EXPECT_EQ(nD.ExcludeDataForInputs({NdBatch(0, 1, 2), NdBatch(7, 3, 4), NdBatch(1, 5, 6)}),
              DataError::NoError)
        << "the code of the last entry";
    ASSERT_NE(bundle->GetLastIncludeExcludeGroup(), nullptr);
    EXPECT_EQ(bundle->GetLastIncludeExcludeGroup()->records.size(), 2);
    EXPECT_FALSE(nD.HasNonExcludedDataInRangeForInput(0, 1, 2));
    EXPECT_FALSE(nD.HasNonExcludedDataInRangeForInput(1, 5, 6));
    EXPECT_FALSE(nD.HasExcludedDataInRangeForInput(1, 0, 4));

    // One reversal takes back the exclusions on both inputs and leaves no group behind.
    EXPECT_EQ(nD.ReverseLastExcludeDataForInputs(), DataError::NoError);
    EXPECT_FALSE(nD.AnyInputHasExcludedData());
    EXPECT_EQ(bundle->GetLastIncludeExcludeGroup(), nullptr);

    // With the bad entry last, its code is the answer, although input 1 has been excluded from row
    // 0 to 9 all the same.
    EXPECT_EQ(nD.ExcludeDataForInputs({NdBatch(1, 0, 9), NdBatch(2, 0, 0)}), DataError::InputIndexInvalid);
    EXPECT_TRUE(nD.InputHasExcludedData(1));
    EXPECT_EQ(nD.IncludeDataForInputs({NdBatch(1, 0, 4)}), DataError::NoError);
    EXPECT_TRUE(nD.HasNonExcludedDataInRangeForInput(1, 0, 4));
    // Reversing the inclusion excludes rows 0 to 4 again, so input 1 is back to having no usable
    // row at all.
    EXPECT_EQ(nD.ReverseLastIncludeDataForInputs(), DataError::NoError);
    EXPECT_FALSE(nD.HasNonExcludedDataInRangeForInput(1, 0, 9));
}

TEST_F(BundlenDTest, InputListsAnswerInputIndexInvalidForANumberBeyondTheInputs)
{
    ReadColumns(*bundle, 2);
    ZData::IDataBundlenD& nD = *bundle;
    // The scope is set before the selection is added, and CheckForSelection then runs on the input
    // that the selection belongs to.
    bundle->SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    bundle->AddSelection(0, 3, 5);
    bundle->CheckForSelection(*bundle->GetInput(0));

    EXPECT_EQ(nD.IncludeAllDataForInputs({}), DataError::NoError);
    EXPECT_EQ(bundle->GetLastIncludeExcludeGroup(), nullptr) << "nothing to undo";

    EXPECT_EQ(nD.ExcludeSelectedDataForInputs({0, 9}), DataError::InputIndexInvalid);
    EXPECT_FALSE(nD.HasNonExcludedDataInRangeForInput(0, 3, 5)) << "the good entry still ran";
    EXPECT_EQ(nD.ExcludeDataForInputs({NdBatch(1, 0, 0)}), DataError::NoError);

    // Input 2 is one past the end and comes last, so its code is returned after inputs 0 and 1
    // have been fully included.
    EXPECT_EQ(nD.IncludeAllDataForInputs({0, 1, 2}), DataError::InputIndexInvalid);
    EXPECT_FALSE(nD.AnyInputHasExcludedData());
    // Here the bad number comes first and the good one last, hence NoError. Nothing is excluded
    // any more at this point, yet the call still counts as a step, which is why two reversals
    // follow.
    EXPECT_EQ(nD.IncludeAllDataForInputs({5, 0}), DataError::NoError);

    // Each list call is one step back.
    EXPECT_EQ(nD.ReverseLastIncludeDataForInputs(), DataError::NoError);
    EXPECT_EQ(nD.ReverseLastIncludeDataForInputs(), DataError::NoError);
    EXPECT_TRUE(nD.InputHasExcludedData(0));
    EXPECT_TRUE(nD.InputHasExcludedData(1));
}

TEST_F(BundlenDTest, SelectedRowsOfListedInputsAreDeletedAndComeBack)
{
    ReadColumns(*bundle, 2);
    ZData::IDataBundlenD& nD = *bundle;
    bundle->SetSelectionScope(ExperimentUID(QUuid::createUuid()));
    bundle->AddSelection(1, 2, 4);
    bundle->CheckForSelection(*bundle->GetInput(1));

    // The bad number 8 comes last, yet the answer is NoError, unlike with
    // ExcludeSelectedDataForInputs. With no row to delete, no undo group is made.
    EXPECT_EQ(nD.DeleteSelectedDataForInputs({0, 8}), DataError::NoError) << "nothing selected there";
    EXPECT_EQ(bundle->GetLastDeleteGroup(), nullptr);
    // Rows 2 to 4 of input 1 go, leaving 10 - 3 = 7 rows, and input 0 keeps its ten: deleting from
    // one column does not shorten the others.
    EXPECT_EQ(nD.DeleteSelectedDataForInputs({8, 1}), DataError::NoError);
    EXPECT_EQ(bundle->GetInput(1)->GetDataSize(), 7u);
    EXPECT_EQ(bundle->GetInput(0)->GetDataSize(), 10u);
    EXPECT_EQ(nD.ReverseLastDeleteData(), DataError::NoError);
    EXPECT_EQ(bundle->GetInput(1)->GetDataSize(), 10u);

    // No row is excluded yet, so this deletes nothing and makes no group. Once rows 6 to 8 are
    // excluded, the same call removes three rows.
    EXPECT_EQ(nD.DeleteExcludedDataForInputs({0}), DataError::NoError);
    EXPECT_EQ(bundle->GetLastDeleteGroup(), nullptr);
    ASSERT_EQ(nD.ExcludeDataForInputs({NdBatch(0, 6, 8)}), DataError::NoError);
    EXPECT_EQ(nD.DeleteExcludedDataForInputs({0}), DataError::NoError);
    EXPECT_EQ(bundle->GetInput(0)->GetDataSize(), 7u);
}

TEST_F(BundlenDTest, PerInputAnswersCheckTheNumber)
{
    ReadColumns(*bundle, 1);
    ZData::IDataBundlenD& nD = *bundle;
    ZDataValue value;
    // A number beyond the inputs gives size 0, false or InputIndexInvalid, depending on what the
    // call returns.
    EXPECT_EQ(nD.GetNonPreviewDataSizeForInput(0), 10u);
    EXPECT_EQ(nD.GetNonPreviewDataSizeForInput(1), 0u);
    EXPECT_EQ(nD.GetMaxDataSizeOfAllInputs(false), 10u);
    EXPECT_EQ(nD.GetCurrentDataValueForInput(1, value), DataError::InputIndexInvalid);
    EXPECT_FALSE(nD.IsInputActivelyCollectingData(1));
    EXPECT_FALSE(nD.InputHasPreviewData(0));
    EXPECT_FALSE(nD.InputHasTargetedPreviewData(0, bundle->GetInput(0)->GetDataToken()));

    // Outside a preview recording there is no preview value, and the text is emptied.
    EXPECT_EQ(nD.GetCurrentPreviewValue(0, value), DataError::ValueNotFound);
    // Starts with text in it, so that the emptying can be seen.
    ZStringValue text(QStringLiteral("old"));
    EXPECT_EQ(nD.GetCurrentPreviewValue(0, text), DataError::ValueNotFound);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(BundlenDTest, ASelectionEventIsRaisedOncePerInputReadingItsColumn)
{
    SelectionCountingBundlenD counting{inputOwner.store};
    // Both columns hold the same numbers, so an event can only be matched to its inputs by the
    // data token. Two of the three inputs read the selected column, which gives two events.
    ZDataInput* column = AddColumn({1, 2, 3});
    ZDataInput* other = AddColumn({1, 2, 3});
    for (ZDataInput* source : {column, column, other})
    {
        const unsigned int i = counting.AddDataInput(ZDataToken());
        counting.GetInput(i)->ConnectToData(source->GetDataSource(), source->GetDataToken().GetDataSetID(),
                                            false);
    }
    ZSelection selection;
    selection.dataToken = column->GetDataToken();
    ZData::ZSelectionEventArgs args(selection, ZSelection());
    counting.RaiseSelectionAddedEvent(args);
    EXPECT_EQ(counting.added, 2);
    // The inputs are disconnected before the bundle goes out of scope, while the store is still
    // running.
    for (unsigned int i = 0; i < 3; ++i)
        counting.GetInput(i)->ConnectToData(nullptr, ZData::NullSetID, false);
}
