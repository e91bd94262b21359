/*
 * Exercises a video source and its file sets, with a fake sensor and measurement standing in for
 * the camera. A recording passes through three steps: StartRecordingData may create a file set
 * that is not yet listed, StartKeepingData lists it, and StopRecordingData finishes it or drops it
 * if nothing was kept. Deleted sets can be held back and recovered by ID. Tests that record call
 * BoundSource first, because the source reaches its sensor through the measurement. File paths are
 * held to the staging folder for videos, both when a name is set and when one is read from an
 * element.
 */
#include "DomUtils.h"
#include "RunningRepositoryFixture.h"
#include "VideoTestDoubles.h"
#include "ZDataIdentifiers.h"
#include "ZFileSet.h"
#include "ZModuleInstance.h"
#include "ZVideoDataSource.h"

#include <QDomDocument>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;

namespace
{
// Logs the file-set events of a video source.
class FileSetEventLog : public ZEventHandlerHost
{
public:
    explicit FileSetEventLog(ZData::IVideoDataSource& s)
    {
        s.FileSetAdded.AddDelegate(MakeDelegate(this, &FileSetEventLog::OnAdded));
        s.FileSetRemoved.AddDelegate(MakeDelegate(this, &FileSetEventLog::OnRemoved));
        s.FileSetRecovered.AddDelegate(MakeDelegate(this, &FileSetEventLog::OnRecovered));
        s.MeasurementNameChanged.AddDelegate(MakeDelegate(this, &FileSetEventLog::OnName));
    }
    void OnAdded(ZData::IVideoDataSource&, ZData::ZDataSetAddedEventArgs& a)
    {
        log << QString("added %1").arg(a.GetDataGroupNumber());
    }
    void OnRemoved(ZData::IVideoDataSource&, ZData::ZDataSetDeletedEventArgs& a)
    {
        // The flag prints as 1 or 0, which gives "removed kept=1" for a set that can still be
        // recovered.
        log << QString("removed kept=%1").arg(a.IsKept());
    }
    void OnRecovered(ZData::IVideoDataSource&, ZData::ZDataSetUndeletedEventArgs&) { log << "recovered"; }
    void OnName(ZData::IVideoDataSource&, ZData::ZNameChangedEventArgs& a)
    {
        log << QString("name kind %1").arg(a.GetNameKind());
    }
    QStringList log;
};

class VideoSourceTest : public RunningRepositoryFixture
{
protected:
    ExperimentUID NewID() const { return ExperimentUID(QUuid::createUuid()); }
    QString VideosFolder() const
    {
        return ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingVideos).absolutePath();
    }
    // The sensor is put into the measurement before binding, so the source finds it from the
    // start. Once bound, the source turns away a different measurement.
    ZVideoDataSource* BoundSource()
    {
        measurement.sensor = &sensor;
        EXPECT_TRUE(source.ConnectToMeasurement(&measurement));
        return &source;
    }

    void TearDown() override
    {
        // The source was built on the fixture's repository and its file sets delete their files
        // when destroyed, so it goes before the fixture is torn down. The reference named source
        // must not be used after this.
        mSource.reset();
        RunningRepositoryFixture::TearDown();
    }

    FakeVideoSensor sensor;
    FakeVideoMeasurement measurement;
    std::unique_ptr<ZVideoDataSource> mSource =
        std::make_unique<ZVideoDataSource>(repo, ExperimentUID(QUuid::createUuid()));
    ZVideoDataSource& source = *mSource;
};
} // namespace

TEST_F(VideoSourceTest, TheLatestFileSetIsTheHighestNumbered)
{
    QString name;
    // With no file sets there is no latest one, and the call reports that by returning false.
    EXPECT_FALSE(source.GetFileName(ZData::LatestDataSet, name));
    ExperimentUID ids[3] = {NewID(), NewID(), NewID()};
    // The highest number is created second, so a source that simply took the last one created
    // would answer with ids[2] and fail.
    const unsigned int numbers[3] = {1, 3, 2};
    for (int i = 0; i < 3; ++i)
        source.CreateFileSet(ids[i], numbers[i]);
    EXPECT_EQ(source.GetLastFileSetID(), ids[1]);
    ASSERT_TRUE(source.GetFileName(ZData::LatestDataSet, name));
    EXPECT_EQ(name, source.GetFileSet(ids[1])->GetFileName());
    // Lookup goes by run number, not by position: run 2 was created third.
    EXPECT_EQ(source.GetDataInfo(ZData::DataParameter::DataGroup::Run, 2), source.GetDataInfo(ids[2]));
    QList<ZData::IDataInfo*> list;
    source.GetDataInfoList(list);
    ASSERT_EQ(list.size(), 3);
    // Run 3 comes last in the list although run 2 was created after it, so the list follows the
    // numbers.
    EXPECT_EQ(list[2]->GetDataGroupNumber(), 3u);
}

TEST_F(VideoSourceTest, DeletedFileSetsAreKeptAndRecovered)
{
    FileSetEventLog events(source);
    ExperimentUID id = NewID();
    source.CreateFileSet(id, 1);
    source.DeleteFileSet(id, true);
    EXPECT_EQ(source.GetNumberOfFileSets(), 0);
    source.RecoverFileSet(id);
    EXPECT_EQ(source.GetNumberOfFileSets(), 1);
    EXPECT_EQ(events.log, QStringList({"added 1", "removed kept=1", "recovered"}));

    events.log.clear();
    source.DeleteFileSet(id, true);
    // A second deletion without the flag also reaches a set that is already kept. It raises its
    // own event and empties the deleted list.
    source.DeleteFileSet(id, false);
    EXPECT_EQ(events.log, QStringList({"removed kept=1", "removed kept=0"}));
    EXPECT_EQ(source.GetNumberOfDeletedFileSets(), 0);
}

TEST_F(VideoSourceTest, FileSetsUnderAnActiveIDEnterNoListAndLeaveItsFile)
{
    FileSetEventLog events(source);
    ExperimentUID id = NewID();
    source.CreateFileSet(id, 1);
    ZFileSet* active = source.GetFileSet(id);
    // A real file is put under the active set's name because a file set deletes its file on
    // destruction. Turning down the second set with this ID must not take that file along.
    QFile file(active->GetFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    source.CreateFileSet(id, 2);
    EXPECT_EQ(source.GetFileSet(id), active);
    EXPECT_TRUE(QFile::exists(active->GetFileName()));

    // A kept set whose ID came back in use stays kept, quietly.
    source.DeleteFileSet(id, true);
    source.CreateFileSet(id, 3);
    // The log is cleared after the new set has taken the ID, so any entry left would come from the
    // recovery itself.
    events.log.clear();
    source.RecoverFileSet(id);
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_EQ(source.GetNumberOfDeletedFileSets(), 1);
}

TEST_F(VideoSourceTest, RecordingModesDecideWhenTheFileSetIsListed)
{
    BoundSource();
    const ExperimentUID run = NewID();
    // Manual mode only puts the sensor on hold; no file set exists until a later start in another
    // mode.
    source.StartRecordingData(run, ZData::DataParameter::DataGroup::Run, 1, ZData::RecordingMode::Manual);
    EXPECT_EQ(sensor.log, QStringList({"hold 1"}));
    EXPECT_EQ(source.GetRecordingFileSet(), nullptr);

    sensor.log.clear();
    // PreStart under the same run ID holds the sensor again and starts it ahead of time. The file
    // set now exists as the recording one, but the list stays empty until data is kept.
    source.StartRecordingData(run, ZData::DataParameter::DataGroup::Run, 1, ZData::RecordingMode::PreStart);
    EXPECT_EQ(sensor.log, QStringList({"hold 1", "prestart 1"}));
    ASSERT_NE(source.GetRecordingFileSet(), nullptr);
    EXPECT_EQ(source.GetNumberOfFileSets(), 0);
    EXPECT_TRUE(sensor.recordingPath.endsWith(".mov"));
    EXPECT_TRUE(sensor.recordingPath.startsWith(VideosFolder()));

    source.StartKeepingData(0.0, false, ZData::RecordingMode::Continuous);
    EXPECT_EQ(source.GetNumberOfFileSets(), 1);
    source.StopRecordingData();
    EXPECT_DOUBLE_EQ(source.GetFileSet(run)->GetSyncOffset(), 0.5);

    // Stopped before keeping: the recording is discarded.
    const ExperimentUID second = NewID();
    source.StartRecordingData(second, ZData::DataParameter::DataGroup::Run, 2,
                              ZData::RecordingMode::PreStart);
    source.StopRecordingData();
    // The one set counted here is the first run's; the second was never listed and leaves no
    // trace.
    EXPECT_EQ(source.GetNumberOfFileSets(), 1);
    EXPECT_EQ(source.GetFileSet(second), nullptr);
}

TEST_F(VideoSourceTest, ACameraExtensionThatLeavesTheFolderIsRefused)
{
    BoundSource();
    // The extension ends up behind the file name, so "videos/name/../../escape" resolves to
    // "escape" one level above the videos folder. The start has to fail before the sensor is given
    // any path.
    sensor.extension = "/../../escape";
    source.StartRecordingData(NewID(), ZData::DataParameter::DataGroup::Run, 1,
                              ZData::RecordingMode::Continuous);
    EXPECT_EQ(source.GetRecordingFileSet(), nullptr);
    EXPECT_TRUE(sensor.recordingPath.isEmpty());
}

TEST_F(VideoSourceTest, BindingTakesTheMeasurementOnceAndNamesFileSetsAfterIt)
{
    // Without a measurement there is no name or ID to build a path from, so the file set falls
    // back to a fixed one.
    ZFileSet unbound(NewID(), 1, ZData::DataParameter::DataGroup::Run, false, &source);
    EXPECT_EQ(unbound.GetRelativeFilePath(), "videos/TempFname");
    // A refused null leaves the source unbound, so the real measurement can still be connected on
    // the next line.
    EXPECT_FALSE(source.ConnectToMeasurement(nullptr));
    BoundSource();
    FakeVideoMeasurement other;
    EXPECT_FALSE(source.ConnectToMeasurement(&other));
    EXPECT_EQ(source.GetVideoMeasurement(), &measurement);
    EXPECT_EQ(source.GetLongName(), "Camera");
    EXPECT_EQ(source.GetVideoSensor(), &sensor);
    const ExperimentUID id = NewID();
    ZFileSet named(id, 1, ZData::DataParameter::DataGroup::Run, false, &source);
    // The name carries both the measurement's ID and the set's own, which keeps files of different
    // runs apart even when the camera name is the same.
    EXPECT_EQ(named.GetRelativeFilePath(),
              "videos/Camera_mID_" + measurement.id.ToString() + "_rID_" + id.ToString());

    FileSetEventLog events(source);
    // Setting the name it already has raises nothing, so the single entry in the log belongs to
    // "Webcam".
    source.SetMeasurementName("Camera");
    source.SetMeasurementName("Webcam");
    EXPECT_EQ(events.log, QStringList({"name kind 4"}));
}

TEST_F(VideoSourceTest, FileSetElementsRoundTripAndRefuseOutsideFiles)
{
    ZFileSet set(NewID(), 2, ZData::DataParameter::DataGroup::Run, true, &source);
    QDomDocument doc;
    QDomElement e = doc.createElement("FileSet");
    set.Save(e);
    // An offset that was never set is left out of the element and not written as zero.
    EXPECT_FALSE(e.hasAttribute("FileSetSyncOffset"));
    EXPECT_EQ(DomUtils::AttributeOrder(e),
              QStringList({"Name", "FileSetID", "FileSetDataGroupNumber", "FileName", "FileSetReadOnly"}));

    struct Case
    {
        const char* fileName;
        const char* offset;
        bool inside;
        double expectedOffset;
    } cases[] = {{"videos\\clip.mov", "2e12", true, 0.0},
                 {"videos/clip.mov", "1.25", true, 1.25},
                 {"/etc/passwd", "0", false, 0.0},
                 {"videos/../../outside.mov", "0", false, 0.0}};
    for (const Case& c : cases)
    {
        e.setAttribute("FileName", c.fileName);
        e.setAttribute("FileSetSyncOffset", c.offset);
        // It starts with the null ID and not read-only, so the ID and the flag checked below can
        // only come from the element. They load even when the file name is refused.
        ZFileSet opened(ZData::NullSetID, 0, ZData::DataParameter::DataGroup::Run, false, &source);
        opened.Open(e);
        EXPECT_DOUBLE_EQ(opened.GetSyncOffset(), c.expectedOffset) << c.fileName;
        EXPECT_EQ(!opened.GetFileName().isEmpty(), c.inside) << c.fileName;
        if (c.inside)
        {
            EXPECT_EQ(opened.GetFileName(), VideosFolder() + "/clip.mov");
        }
        EXPECT_EQ(opened.GetDataSetID(), set.GetDataSetID());
        EXPECT_TRUE(opened.IsReadOnly());
    }
    EXPECT_FALSE(set.SetFileName("/tmp/elsewhere.mov"));
    EXPECT_TRUE(set.SetFileName(VideosFolder() + "/own.mov"));
    EXPECT_EQ(set.GetRelativeFilePath(), "videos/own.mov");
}

TEST_F(VideoSourceTest, ASavedSourceOpensWithItsFileSets)
{
    for (unsigned int n = 1; n <= 3; ++n)
    {
        ExperimentUID id = NewID();
        source.CreateFileSet(id, n);
    }
    QDomDocument doc;
    QDomElement e = doc.createElement("DataSource");
    source.Save(e);
    EXPECT_EQ(e.elementsByTagName("FileSet").size(), 3);

    ZVideoDataSource opened(repo, NewID());
    // The log is attached before Open because the source announces each file set while reading it.
    FileSetEventLog events(opened);
    opened.Open(e);
    EXPECT_EQ(events.log, QStringList({"added 1", "added 2", "added 3"}));
    EXPECT_EQ(opened.GetNumberOfFileSets(), 3);
}

TEST_F(VideoSourceTest, DestroyingAFileSetDeletesOnlyItsOwnFile)
{
    const QString outside = PathOf("keep.mov");
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    {
        // The inner block destroys the file set before the check that follows it.
        ZFileSet set(NewID(), 1, ZData::DataParameter::DataGroup::Run, false, &source);
        QDomDocument doc;
        QDomElement e = doc.createElement("FileSet");
        // Open does not take over a name outside the videos folder, so the destructor has no claim
        // on this file.
        e.setAttribute("FileName", outside);
        set.Open(e);
    }
    EXPECT_TRUE(QFile::exists(outside));

    const QString own = VideosFolder() + "/own.mov";
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    {
        ZFileSet set(NewID(), 1, ZData::DataParameter::DataGroup::Run, false, &source);
        // SetFileName accepts a path inside the folder, which makes the file the set's own and has
        // it deleted at the end of the block.
        ASSERT_TRUE(set.SetFileName(own));
    }
    EXPECT_FALSE(QFile::exists(own));
}
