#include "DocumentFiles.h"
#include "Exports/ExportTestSupport.h"
#include "KJDocumentManager.h"
#include "ZAppDocumentModel.h"

#include <QTemporaryDir>

namespace
{
// A run recorded over the simulated cart, in the application's store, whose folders lie in the test's.
class KJDocumentRoundTripTest : public ExportTest::ExportFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        mOldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        ExportFixture::SetUp();
        ZAppDocumentModel::SetResetSubsystems(control, nullptr);
        store.reset(KJDocumentManager::Create(nullptr, nullptr));
    }
    void TearDown() override
    {
        store.reset();
        ZAppDocumentModel::SetResetSubsystems(nullptr, nullptr);
        ExportFixture::TearDown();
        qputenv("XDG_DATA_HOME", mOldDataHome);
    }

    // The values of the column's first run.
    static std::vector<double> FirstRun(ZSensorMeasurement* column)
    {
        std::vector<double> values;
        QList<ZData::IDataInfo*> sets;
        column->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
        for (ZData::IDataInfo* info : sets)
            if (auto* set = dynamic_cast<ZDataSet*>(info))
            {
                for (unsigned int i = 0; i < set->GetDataSizeFullAccess(); ++i)
                {
                    ZDataValue value;
                    set->GetDataAtIndexFullAccess(i, value);
                    values.push_back(value.GetValue());
                }
                break;
            }
        return values;
    }

    QTemporaryDir home;
    std::unique_ptr<KJDocumentManager> store;

private:
    QByteArray mOldDataHome;
};
} // namespace

TEST_F(KJDocumentRoundTripTest, ARecordedRunSavedAndOpenedAgainKeepsItsSamples)
{
    KavriSensor* cart = PlugSensor(ExportTest::kCartPositionSensor);
    ASSERT_NE(cart, nullptr);
    std::vector<int> counts;
    for (int i = 0; i < 20; ++i)
        counts.push_back((40 + 53 * i) & 0x7FFF);
    ASSERT_TRUE(RecordRun({{ExportTest::kCartPositionSensor, KavriSensorTest::Records16(counts)}}));
    KavriMeasurement* position = cart->FindMeasurement(1);
    ASSERT_NE(position, nullptr);
    const ExperimentUID id = position->GetEUID();
    const std::vector<double> recorded = FirstRun(Column(cart, 1));
    ASSERT_EQ(recorded.size(), counts.size());

    const QString target = output.path() + QStringLiteral("/run.kj");
    int error = -1;
    ASSERT_TRUE(store->SaveExperiment(target, error)) << error;
    if (qEnvironmentVariableIsSet("KAVRI_SEED_FOLDER"))
        QFile::copy(target, qEnvironmentVariable("KAVRI_SEED_FOLDER") + QStringLiteral("/recorded_run.kj"));

    // A new activity forgets the run; opening the document brings it back from the archive.
    store->NewDocument();
    EXPECT_EQ(repo->FindDataSource(id), nullptr);
    ASSERT_TRUE(store->OpenExperiment(target, error)) << error;
    auto* reopened = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(id));
    ASSERT_NE(reopened, nullptr);
    const std::vector<double> values = FirstRun(reopened);
    ASSERT_EQ(values.size(), recorded.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_DOUBLE_EQ(values[i], recorded[i]) << i;
}

TEST_F(KJDocumentRoundTripTest, ARecordedRunHasItsSymbolAtOnceAndItsDocumentSavesAlikeAtEveryCycle)
{
    KavriSensor* cart = PlugSensor(ExportTest::kCartPositionSensor);
    ASSERT_NE(cart, nullptr);
    ASSERT_TRUE(
        RecordRun({{ExportTest::kCartPositionSensor, KavriSensorTest::Records16({40, 93, 146, 199})}}));
    QList<ZData::IDataInfo*> sets;
    Column(cart, 1)->GetDataSetList(sets, ZData::DataSetFilter::NotAutoSet);
    ASSERT_FALSE(sets.isEmpty());
    auto* run = dynamic_cast<ZDataSet*>(sets.first());
    ASSERT_NE(run, nullptr);
    // Taken as the run was made: no view has drawn it, and none must for the saved document to hold it.
    EXPECT_TRUE(run->HasDataSetSymbol());

    int error = -1;
    QStringList saves;
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        saves << output.path() + QStringLiteral("/save%1.kj").arg(cycle);
        ASSERT_TRUE(store->SaveExperiment(saves.last(), error)) << error;
        ASSERT_TRUE(store->OpenExperiment(saves.last(), error)) << error;
    }
    const QString first = KJTest::WithoutIdentities(KJTest::MainXmlOf(saves[1]));
    EXPECT_EQ(first.toStdString(), KJTest::WithoutIdentities(KJTest::MainXmlOf(saves[2])).toStdString());
    EXPECT_TRUE(first.contains(QStringLiteral("<DataSymbol Shape=")));
}
