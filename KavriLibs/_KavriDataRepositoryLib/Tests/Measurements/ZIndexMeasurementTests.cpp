/*
 * Tests a column that stores no numbers of its own but computes them: row i reads as i + 1, and
 * the row count is that of the longest data set associated with it. The fixture builds sets on two
 * measurements, hands them to the column as identifier tokens, and reads the result back through
 * the IDataRead interface. Sources, associations and the column share one repository, so a set has
 * to be built and its measurement registered before its token is associated.
 */
#include "MeasurementRepositoryTestSupport.h"
#include "IDataStorage.h"
#include "StorageTestFolder.h"
#include "ZDataAssociation.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataStorageFactory.h"
#include "ZDataSet.h"
#include "ZHWResourceInfo.h"
#include "ZIndexMeasurement.h"

#include <QDateTime>
#include <QDomDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

using namespace KavriTest;

namespace
{
constexpr unsigned int NoIndex = 0xFFFFFFFFu;
const auto IndexGroup = ZData::DataParameter::DataGroup::Measurement;

class ZIndexMeasurementTest : public StorageTestFolder
{
protected:
    // The column receives tokens that carry identifiers instead of pointers, so both measurements
    // are registered here for those identifiers to lead back to them.
    void SetUp() override
    {
        StorageTestFolder::SetUp();
        ZDataValue::InitializeEnvironment();
        repository.Add(a);
        repository.Add(b);
    }

    // A run set of `recorded` points followed by `preview` preview points; returns its identifier.
    ExperimentUID AddSet(TestMeasurement& m, unsigned int recorded, unsigned int preview = 0)
    {
        IDataStorage* independent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 10, 1e-9, false, false);
        IDataStorage* dependent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 10, 1e-9, false, false);
        const ExperimentUID id(QUuid::createUuid());
        // Run numbers start at 1 and the counter is shared by both measurements, so two sets of
        // one test never get the same run.
        auto* set = new ZDataSet(id, ++mRun, ZData::DataParameter::DataGroup::Run, false,
                                 ZData::IndependentVariableType::Time, independent, dependent, &m);
        m.AddDataSetToList(set);
        for (unsigned int i = 0; i < recorded + preview; ++i)
        {
            // Preview points follow the recorded ones: AddSet(a, 3, 2) gives points 0 to 2 the
            // flag 0 and points 3 and 4 the preview flag, on both coordinates.
            const unsigned int flags = i < recorded ? 0u : ZDataValue::PreviewFlag;
            // EXPECT is needed here, since the ASSERT macros return without a value and would not
            // compile in a function that returns an identifier.
            EXPECT_EQ(0u, set->AppendDataValue(ZDataValue(flags, 0.1 * i), ZDataValue(flags, 2.0 * i)));
        }
        return id;
    }

    static ZDataToken Token(ZData::IDataSource& source, const ExperimentUID& setID)
    {
        return ZDataToken(source.GetDataSourceID(), setID, source.GetDataSourceType(), ZData::UnitType::None);
    }
    // A constant has no data set, so the null set stands in its place, and the data source type is
    // what marks the token as a constant.
    static ZDataToken ConstantToken(const ExperimentUID& id)
    {
        return ZDataToken(id, ZData::NullSetID, ZData::DataSourceType::ExperimentalConstant,
                          ZData::UnitType::None);
    }

    // Members are destroyed in reverse order, so the column goes first, then the measurements it
    // is associated with, and the repository they all point to goes last. Keep this order when
    // adding members.
    MeasurementRepository repository;
    TestMeasurement a{&repository};
    TestMeasurement b{&repository};
    ZIndexMeasurement index{&repository, ExperimentUID(QUuid::createUuid())};
    ZData::IDataRead& read = index;

private:
    unsigned int mRun = 0;
};
} // namespace

// The column acts as its own single data set: the reader and the info it hands out are faces of
// one permanent set, known by IndexSetID and by number 1 of the Measurement group.
TEST_F(ZIndexMeasurementTest, IsOneReadOnlyIndexSet)
{
    ZData::IIndependentMeasurement& column = index;
    EXPECT_EQ(ZData::DataSourceType::Index, column.GetDataSourceType());
    EXPECT_EQ(3, column.GetDataSourceCategory());
    EXPECT_EQ(IndexGroup, column.GetDataGroup());
    EXPECT_EQ(ZData::IndependentMeasurementType::Index, column.GetIndependentMeasurementType());
    EXPECT_EQ(ZData::IndependentVariableType::RowIndex, column.GetIndependentVariableType());
    // The expected name comes from the same localized resource the column is compared with, so the
    // test holds in any language.
    const QString name = ZHWResourceInfo::Instance()->GetLocalizedSensorMeasurementName("Index");
    EXPECT_EQ(name, column.GetLongName());
    EXPECT_EQ(name, column.GetShortName());
    EXPECT_EQ(name, column.GetSymbolName());
    EXPECT_EQ(0, column.GetNumberFormatter().GetFixedPrecision());

    EXPECT_FALSE(column.IsMaster());
    index.SetMaster(true);
    EXPECT_TRUE(column.IsMaster());

    EXPECT_EQ(&read, column.GetData(ZData::IndexSetID));
    // AutoSetID is not resolved to the one existing set; the identifier has to match exactly.
    EXPECT_EQ(nullptr, column.GetData(ZData::AutoSetID));
    EXPECT_EQ(&read, column.GetLatestData(IndexGroup));
    EXPECT_EQ(nullptr, column.GetLatestData(ZData::DataParameter::DataGroup::Run));
    EXPECT_EQ(ZData::NullSetID, column.GetLatestDataSetID(ZData::DataParameter::DataGroup::Run));
    EXPECT_EQ(nullptr, column.GetDataEdit(ZData::IndexSetID));
    ZData::IDataInfo* info = column.GetDataInfo(IndexGroup, 1);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(nullptr, column.GetDataInfo(IndexGroup, 2));
    EXPECT_EQ(info, column.GetDataInfo(ZData::IndexSetID));
    EXPECT_EQ(info, read.GetDataInfo());
    EXPECT_EQ(&column, info->GetDataSource());
    EXPECT_TRUE(info->IsReadOnly());

    // The list starts with a foreign entry to show that the call replaces the contents instead of
    // appending to them.
    QList<ExperimentUID> ids{ZData::AutoSetID};
    column.GetDataSetIDList(ids, ZData::DataSetFilter::Enum(13));
    EXPECT_EQ(QList<ExperimentUID>{ZData::IndexSetID}, ids);
    // Even a filter value of 0 counts the one set.
    EXPECT_EQ(1u, column.GetNumberOfDataSets(ZData::DataSetFilter::Enum(0)));

    // Source and set must both match: the second token has the right source with another set, the
    // third the right set with another source.
    EXPECT_TRUE(info->IsSameSet(ZDataToken(index.GetDataSourceID(), ZData::IndexSetID,
                                           ZData::DataSourceType::Index, ZData::UnitType::None)));
    EXPECT_FALSE(info->IsSameSet(ZDataToken(index.GetDataSourceID(), ZData::AutoSetID,
                                            ZData::DataSourceType::Index, ZData::UnitType::None)));
    EXPECT_FALSE(info->IsSameSet(Token(a, ZData::IndexSetID)));
}

TEST_F(ZIndexMeasurementTest, WithoutAssociationsThereAreNoRows)
{
    EXPECT_EQ(0u, read.GetDataSize());
    // The value starts as 5 so that finding it empty proves the failed read cleared it, and did
    // not just leave it untouched.
    ZDataValue value(5.0);
    EXPECT_EQ(2u, read.GetDataAtIndex(0, value));
    EXPECT_TRUE(value.IsEmpty());
    ZStringValue text(QStringLiteral("x"));
    EXPECT_EQ(2u, read.GetDataAtIndex(0, text));
    EXPECT_TRUE(text.IsEmpty());
    value = 5.0;
    EXPECT_EQ(2u, read.GetCurrentDataValue(value));
    EXPECT_TRUE(value.IsEmpty());
    text = QStringLiteral("x");
    EXPECT_EQ(2u, read.GetCurrentDataValue(text));
    EXPECT_EQ(QStringLiteral("x"), text.GetString()); // left alone when there is no number
    // On failure the count keeps the 4 that was asked for, so a caller must look at the result
    // code before using it as a number of values.
    unsigned int count = 4;
    QVector<ZDataValue> values;
    EXPECT_EQ(2u, read.GetDataRangeAtIndex(0, count, values));
    EXPECT_EQ(4u, count);
}

// Constants have no rows to count, yet their presence is enough to give the column a length of
// one. They are kept in a list apart from the associations.
TEST_F(ZIndexMeasurementTest, ConstantsAloneGiveOneRow)
{
    const ExperimentUID constant(QUuid::createUuid());
    index.AddAssociation(ConstantToken(constant));
    // Adding the same constant twice leaves one entry, which is why the single removal below
    // brings the size back to 0.
    index.AddAssociation(ConstantToken(constant));
    EXPECT_EQ(1, index.GetConstantList().size());
    EXPECT_EQ(0, index.GetNumberOfAssociations());
    ASSERT_EQ(1u, read.GetDataSize());
    ZDataValue value;
    EXPECT_EQ(0u, read.GetDataAtIndex(0, value));
    EXPECT_EQ(1.0, value.GetValue());

    index.RemoveAssociation(ConstantToken(constant));
    EXPECT_EQ(0u, read.GetDataSize());
}

TEST_F(ZIndexMeasurementTest, IgnoresSourcesThatAreNeitherMeasurementsNorConstants)
{
    TestDataSource video(&repository, ZData::DataSourceType::VideoDataSource);
    index.AddAssociation(Token(video, ZData::NullSetID));
    // The type would be accepted here, but the fresh identifier belongs to no registered source,
    // so there is nothing to associate.
    index.AddAssociation(ZDataToken(ExperimentUID(QUuid::createUuid()), ZData::NullSetID,
                                    ZData::DataSourceType::SensorMeasurement, ZData::UnitType::None));
    EXPECT_EQ(0, index.GetNumberOfAssociations());
    EXPECT_TRUE(index.GetConstantList().isEmpty());
}

TEST_F(ZIndexMeasurementTest, RowsFollowTheLongestAssociatedSet)
{
    index.AddAssociation(Token(a, AddSet(a, 5)));
    index.AddAssociation(Token(b, AddSet(b, 8)));
    ASSERT_EQ(2, index.GetNumberOfAssociations());
    EXPECT_TRUE(index.GetAssociation(0)->GetForwardPreviewChanges());
    // The size is the maximum of 5 and 8, not their sum.
    EXPECT_EQ(8u, read.GetDataSize());

    ZDataValue value;
    // Indexes count from 0 and row numbers from 1, so index 7 is the last of eight rows and reads
    // 8, while index 8 is past the end and returns 2.
    EXPECT_EQ(0u, read.GetDataAtIndex(7, value));
    EXPECT_EQ(8.0, value.GetValue());
    EXPECT_EQ(2u, read.GetDataAtIndex(8, value));
    EXPECT_EQ(0u, read.GetCurrentDataValue(value));
    EXPECT_EQ(8.0, value.GetValue());
    EXPECT_EQ(0u, read.GetCurrentPreviewDataValue(value));
    EXPECT_EQ(8.0, value.GetValue());
    ZStringValue text;
    EXPECT_EQ(0u, read.GetCurrentDataValue(text));
    EXPECT_EQ(ZStringValue(ZDataValue(8.0)).GetString(), text.GetString());
    EXPECT_EQ(0u, read.GetDataAtIndex(2, text));
    EXPECT_EQ(ZNumberFormatter().GetTextualRepresentation(3.0), text.GetString());

    // Appending to the shorter set changes nothing until it is the longest.
    ZDataSet* shorter = index.GetAssociation(0)->GetSpecificDataSet();
    // Four more points take this set from 5 to 9, one more than the other set's 8. The column is
    // not told to update, so its size has to follow the sets by itself.
    for (int i = 0; i < 4; ++i)
        shorter->AppendDataValue(ZDataValue(1.0 + i), ZDataValue(1.0));
    EXPECT_EQ(9u, read.GetDataSize());
}

TEST_F(ZIndexMeasurementTest, PreviewRowsCountOnlyInTheFullSize)
{
    index.AddAssociation(Token(a, AddSet(a, 3, 2)));
    EXPECT_EQ(5u, read.GetDataSize());
    EXPECT_EQ(3u, read.GetNonPreviewDataSize());
    unsigned int size = 0;
    unsigned int recorded = 0;
    // Both outputs carry the full size, so the second is not the 3 that GetNonPreviewDataSize
    // returns.
    read.GetPreviewDataInfo(size, recorded);
    EXPECT_EQ(5u, size);
    EXPECT_EQ(5u, recorded);
}

TEST_F(ZIndexMeasurementTest, RangeReadsStopAtTheLastRow)
{
    index.AddAssociation(Token(a, AddSet(a, 8)));
    // One range read over eight rows. The count goes in as the number wanted and comes back
    // clipped to the rows left, such as 8 - 3 = 5 for ten rows from index 3. A start past the end
    // returns 2 and leaves the count alone, while a request for no rows succeeds. In 32 bits 3 +
    // 0xFFFFFFFE wraps to 1, so an end computed by plain addition would appear to lie before the
    // start.
    struct Case
    {
        unsigned int first;
        unsigned int wanted;
        unsigned int result;
        unsigned int count;
    };
    // Counts near the 32-bit limit must not wrap past the end.
    const Case cases[] = {
        {3, 10, 0, 5},          {0, 3, 0, 3},           {7, 1, 0, 1}, {8, 1, 2, 1},
        {7, 0xFFFFFFFFu, 0, 1}, {3, 0xFFFFFFFEu, 0, 5}, {2, 0, 0, 0}, {ZData::NoDataIndex, 5, 2, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " wanted " << c.wanted);
        unsigned int count = c.wanted;
        QVector<ZDataValue> values;
        EXPECT_EQ(c.result, read.GetDataRangeAtIndex(c.first, count, values));
        EXPECT_EQ(c.count, count);
        // The text read needs a count of its own, because the numeric read may already have
        // clipped the first one.
        unsigned int textCount = c.wanted;
        QVector<ZStringValue> texts;
        EXPECT_EQ(c.result, read.GetDataRangeAtIndex(c.first, textCount, texts));
        EXPECT_EQ(c.count, textCount);
        if (c.result != 0)
            continue;
        // The sizes are asserted, not just expected, because the loop below indexes both vectors
        // up to the count.
        ASSERT_EQ(static_cast<int>(c.count), values.size());
        ASSERT_EQ(static_cast<int>(c.count), texts.size());
        for (unsigned int k = 0; k < c.count; ++k)
        {
            // For a start at 3 the five values run from 3 + 0 + 1 = 4 to 3 + 4 + 1 = 8.
            EXPECT_EQ(c.first + k + 1.0, values[k].GetValue());
            EXPECT_EQ(QString::number(c.first + k + 1), texts[k].GetString());
        }
    }
}

TEST_F(ZIndexMeasurementTest, NearestIndexOfARowNumber)
{
    index.AddAssociation(Token(a, AddSet(a, 8)));
    // A value in the imaginary state counts as 0 whatever number it holds, so this 7 gives index
    // 0, or 1 when rounding up.
    ZDataValue imaginary(7.0);
    imaginary.SetState(ZDataValue::StateImaginary);
    // The result is the whole part of x, plus one when rounding up: 4.7 gives 4 or 5. The one is
    // added to whole numbers too, so 7.0 rounded up becomes 8. With limit set, a result past the
    // last index, here 7, turns into NoDataIndex; without it, 8 is returned as it is.
    struct Case
    {
        ZDataValue x;
        bool roundUp;
        bool limit;
        unsigned int index;
    };
    const Case cases[] = {
        {4.7, false, true, 4},
        {4.7, true, true, 5},
        {8.0, false, true, ZData::NoDataIndex},
        {8.0, false, false, 8},
        {7.0, false, true, 7},
        {7.0, true, true, ZData::NoDataIndex},
        {imaginary, false, true, 0},
        {imaginary, true, true, 1},
        // Numbers without an unsigned form: nothing lies before the first row, nothing beyond the range.
        {-3.0, false, false, ZData::NoDataIndex},
        {-3.0, true, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, false, ZData::NoDataIndex},
        {1e12, false, false, ZData::NoDataIndex},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x.GetValue() << " up " << c.roundUp << " limit " << c.limit);
        EXPECT_EQ(c.index, read.GetIndexOfNearestIndependentValue(c.x, c.roundUp, c.limit));
    }
}

// Three rows exist, so the codes do not come from an empty column: lookups by independent value
// are refused as such, with 11 instead of the 2 of an index past the end.
TEST_F(ZIndexMeasurementTest, HasNoIndependentValues)
{
    index.AddAssociation(Token(a, AddSet(a, 3)));
    ZDataValue value;
    ZStringValue text;
    unsigned int row = 0;
    unsigned int count = 2;
    QVector<ZDataValue> values;
    EXPECT_EQ(11u, read.GetDataByIndependentVar(ZDataValue(1.0), row, value));
    EXPECT_EQ(11u, read.GetDataByIndependentVar(ZDataValue(1.0), row, text));
    EXPECT_EQ(11u, read.EvaluateAt(ZDataValue(1.0), value));
    EXPECT_EQ(11u, read.GetIndependentValueAtIndex(0, value));
    EXPECT_EQ(11u, read.GetIndependentDataRangeAtIndex(0, count, values));
    EXPECT_EQ(10u, read.GetAbsoluteDataTime(0, value));
}

TEST_F(ZIndexMeasurementTest, RemovingAColumnTakesItsFirstAssociationWhateverTheSet)
{
    const ExperimentUID five = AddSet(a, 5);
    const ExperimentUID eight = AddSet(a, 8);
    index.AddAssociation(Token(a, five));
    index.AddAssociation(Token(a, eight));
    index.AddAssociation(Token(b, AddSet(b, 2)));

    // Removal looks at the source and not at the set: the token names the set of eight, but the
    // association with the set of five goes because it was added first.
    index.RemoveAssociation(Token(a, eight));
    ASSERT_EQ(2, index.GetNumberOfAssociations());
    EXPECT_EQ(eight, index.GetAssociation(0)->GetSpecificDataSetID());
    EXPECT_EQ(8u, read.GetDataSize());

    index.RemoveAssociation(Token(a, five));
    EXPECT_EQ(2u, read.GetDataSize());
    // No association with this measurement is left, so the call changes nothing and the one for
    // the other measurement stays.
    index.RemoveAssociation(Token(a, five));
    EXPECT_EQ(1, index.GetNumberOfAssociations());
    // This overload takes a position, and one beyond the list is ignored.
    index.RemoveAssociation(5);
    EXPECT_EQ(1, index.GetNumberOfAssociations());
}

TEST_F(ZIndexMeasurementTest, UpdatingAnAssociationRepointsOnlyTheMatchingSet)
{
    const ExperimentUID five = AddSet(a, 5);
    const ExperimentUID eight = AddSet(a, 8);
    index.AddAssociation(Token(a, five));
    EXPECT_EQ(5u, read.GetDataSize());

    // Unlike removal, an update has to match the set as well as the source, so this token finds
    // nothing although its measurement is associated.
    index.UpdateAssociationDataSet(Token(a, eight), ZData::AutoSetID); // no association follows `eight`
    EXPECT_EQ(5u, read.GetDataSize());
    index.UpdateAssociationDataSet(Token(a, five), eight);
    EXPECT_EQ(8u, read.GetDataSize());
}

TEST_F(ZIndexMeasurementTest, ADeletedSourceLosesItsAssociation)
{
    index.AddAssociation(Token(a, AddSet(a, 5)));
    index.AddAssociation(Token(b, AddSet(b, 8)));
    // The measurement itself stays alive; the event alone makes the column drop the association,
    // and the row count falls from 8 to 5.
    ZData::ZDataSourceDeletedEventArgs args(&b, true);
    b.RaiseSourceDeletedEvent(args);
    ASSERT_EQ(1, index.GetNumberOfAssociations());
    EXPECT_EQ(&a, index.GetAssociation(0)->GetMeasurement());
    EXPECT_EQ(5u, read.GetDataSize());
}

TEST_F(ZIndexMeasurementTest, DestructionLetsGoOfTheColumnsAndAnnouncesItself)
{
    // Declared outside the inner block so that it still exists when the column's destructor raises
    // the event.
    DeletionListener listener;
    const ExperimentUID set = AddSet(a, 3);
    ZData::IIndependentMeasurement* sender = nullptr;
    {
        ZIndexMeasurement column{&repository, ExperimentUID(QUuid::createUuid())};
        sender = &column;
        column.AddAssociation(Token(a, set));
        column.SourceDeleted.AddDelegate(MakeDelegate(&listener, &DeletionListener::OnDeleted));
    }
    ASSERT_EQ(1, listener.senders.size());
    EXPECT_EQ(static_cast<ZData::IDataSource*>(sender), listener.senders[0]);
    EXPECT_EQ(static_cast<ZData::IDataSource*>(sender), listener.named[0]);
    EXPECT_FALSE(listener.recoverable[0]);

    // Nothing of the destroyed column is still subscribed.
    ZData::ZDataSourceDeletedEventArgs args(&a, true);
    // No expectation follows these two calls: a delegate left behind would be invoked on the
    // destroyed column.
    a.RaiseSourceDeletedEvent(args);
    a.GetDataSet(set)->AppendDataValue(ZDataValue(9.0), ZDataValue(9.0));
}

TEST_F(ZIndexMeasurementTest, PreviewQueryFollowsTheRecordingMode)
{
    ZData::IDataInfo& info = index;
    const std::pair<ZData::RecordingMode::Enum, bool> cases[] = {{ZData::RecordingMode::None, false},
                                                                 {ZData::RecordingMode::Continuous, false},
                                                                 {ZData::RecordingMode::Manual, true},
                                                                 {ZData::RecordingMode::FastMonitor, false},
                                                                 {ZData::RecordingMode::PreStart, true}};
    for (const auto& c : cases)
    {
        // Setting this field raises no event, so the answer has to be taken from the repository at
        // the time of the query.
        repository.recordingMode = c.first;
        EXPECT_EQ(c.second, info.IsCollectingPreviewData()) << c.first;
    }
}

TEST_F(ZIndexMeasurementTest, StartAndStopTimesAreThoseOfRunZero)
{
    ZData::IDataInfo& info = index;
    EXPECT_FALSE(info.GetStartTime().isValid()); // no run-parameter service

    // The manager is shared through Instance, so it is started after the check that needs it
    // absent and stopped again at the end.
    ZDataParameterManager::Start();
    ZDataParameterManager* manager = ZDataParameterManager::Instance();
    const ExperimentUID run(QUuid::createUuid());
    manager->CreateRunParameterSet(run);
    // The column belongs to no recorded run; its times are looked up in the parameter set whose
    // run number is 0, so that number has to be in place first.
    ASSERT_EQ(0, manager->_SetRunParameterValue(run, ZData::DataParameter::RunNumber, 0u, true));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    ASSERT_EQ(0, manager->_SetRunParameterValue(run, ZData::DataParameter::RunStartTime, start, true));

    EXPECT_EQ(start, info.GetStartTime());
    // A stop time was not stored, and the missing parameter reads as an invalid date.
    EXPECT_FALSE(info.GetStopTime().isValid());
    ZDataParameterManager::Stop();
}

TEST_F(ZIndexMeasurementTest, DocumentsHoldNothingOfIt)
{
    QDomDocument document;
    QDomElement element = document.createElement("DataSource");
    element.setAttribute("LongName", "Row");
    index.Save(element);
    // The one attribute is the LongName set above, so saving added nothing; opening in turn does
    // not take that name over.
    EXPECT_EQ(1, element.attributes().count());
    EXPECT_FALSE(element.hasChildNodes());
    index.Open(element);
    EXPECT_NE(QStringLiteral("Row"), index.GetLongName());
}
