/*
 * Replays the data logger's stored runs into the program's sensors as if the samples were arriving
 * now. Data-sheet files come first and yield the list of sensors; the user's answer to a query
 * event then decides whether the log files are downloaded. Each log file is read whole into memory
 * and parsed by RoamexLogReader, which calls back into a replay handler. The handler remembers the
 * sensor last selected and routes values, macro parameters and raw samples to it, while hardware
 * events mark the start and end of a run.
 */
#include "VantixInterface.h"

#include "IInterfaceHardware.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"
#include "RoamexLogReader.h"
#include "VantixDriver.h"
#include "ZPointEx.h"

#include <QDateTime>

#include <vector>

namespace
{
// The high bits pick the kind of file and the low twelve its number, counted from 1: data-sheet
// file 1 is 0x1001 and log file 1 is 0x2001.
constexpr int kDataSheetFileFlag = 0x1000;
constexpr int kLogFileFlag = 0x2000;
constexpr int kFileNumberMask = 0xFFF;
constexpr int kLogReadPiece = 4096;
// Sensors whose logged raw records are not replayed: the digital adapters.
constexpr int kDigitalAdapterSensorA = 1128;
constexpr int kDigitalAdapterSensorB = 1129;

// Logger times are seconds from the start of 2000 in local time, with fractions below a
// millisecond cut off: 86400.5 gives 2 January 2000, 00:00:00.500.
QDateTime LoggerTime(double seconds)
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime).addMSecs(qint64(seconds * 1000.0));
}

// Hands a log file's records to the sensors found in the data-sheet files.
class LoggedRunReplay : public RoamexLogReader::Handler
{
public:
    LoggedRunReplay(IInterfaceHardware& hardware, const QVector<KavriSensor*>& sensors, bool secondAnswer)
        : mHardware(hardware), mSensors(sensors), mSecondAnswer(secondAnswer)
    {
    }

    void OnRunStart(double startSeconds, double endSeconds) override
    {
        Vorlan::StartLoggedDataRunArgs args(LoggerTime(startSeconds), LoggerTime(endSeconds), mSecondAnswer);
        mHardware.StartLoggedDataRun.Raise(mHardware, args);
    }
    bool OnSelectSensor(int sensorID) override
    {
        // Cleared first, so an ID without a match leaves no earlier sensor selected and the false
        // result tells the reader so.
        mCurrent = nullptr;
        for (KavriSensor* sensor : mSensors)
            if (sensor->GetSensorID() == sensorID)
            {
                mCurrent = sensor;
                break;
            }
        return mCurrent != nullptr;
    }
    void OnValue(int measurementID, double time, double value) override
    {
        // Needs a sensor selected beforehand. Values for a measurement the sensor lacks are
        // dropped.
        if (KavriMeasurement* measurement = mCurrent->FindMeasurement(measurementID))
        {
            ZPointEx<double> point(time, value);
            measurement->OnReceiveData(&point, 1);
        }
    }
    void OnMacroParameters(int measurementID, const double* values, int count) override
    {
        // Parameters may come with no sensor selected, or for a measurement that has no macro;
        // both are ignored.
        KavriMeasurement* measurement =
            mCurrent != nullptr ? mCurrent->FindMeasurement(measurementID) : nullptr;
        KavriMeasurementMacro* macro = measurement != nullptr ? measurement->GetMacro() : nullptr;
        if (macro == nullptr)
            return;
        for (int i = 0; i < count; ++i)
            macro->SetParameter(i, values[i]);
    }
    void OnRawSamples(double period, unsigned char* data, int length) override
    {
        mCurrent->SetSamplePeriod(period);
        const int id = mCurrent->GetSensorID();
        if (id != kDigitalAdapterSensorA && id != kDigitalAdapterSensorB)
            mCurrent->ProcessData(data, length, false);
    }

private:
    IInterfaceHardware& mHardware;
    // Held by reference, so the list must outlive the handler.
    const QVector<KavriSensor*>& mSensors;
    const bool mSecondAnswer;
    KavriSensor* mCurrent = nullptr;
};

// The whole log file, or nothing when a piece fails or comes back short.
bool ReadWholeLogFile(VantixDriver& driver, int file, long size, std::vector<unsigned char>& bytes)
{
    bytes.resize(size_t(size));
    for (long at = 0; at < size;)
    {
        // The last piece is shorter: 10000 bytes are read as 4096, 4096 and 1808.
        const int piece = int(qMin<long>(size - at, kLogReadPiece));
        int got = 0;
        if (!driver.ReadLogFile(file, bytes.data() + at, piece, &got) || got != piece)
        {
            qDebug("RetrieveLoggedRoamexData: Failed to read log file data");
            bytes.clear();
            return false;
        }
        at += piece;
    }
    return true;
}
} // namespace

bool VantixInterface::RetrieveLoggedRoamexData()
{
    VantixDriver* driver = GetVantixDriver();
    IInterfaceHardware* hardware = Manager();
    if (driver == nullptr || hardware == nullptr)
        return false;
    // The first count is of data-sheet files, the second of log files; a replay needs at least one
    // of both.
    unsigned short counts[2] = {};
    if (!driver->GetLogFileCounts(counts, 2) || counts[0] == 0 || counts[1] == 0)
        return false;

    QVector<KavriSensor*> sensors;
    // Sensors found on the manager's list are kept here until the loop ends, and put back before
    // any later return.
    QVector<KavriSensor*> taken;
    for (int n = 1; n <= counts[0]; ++n)
    {
        const int file = kDataSheetFileFlag | (n & kFileNumberMask);
        if (!driver->SetLogFilePosition(file, 0, 0))
        {
            qDebug("RetrieveLoggedRoamexData: failed to set file position for datasheet file %d", n - 1);
            continue;
        }
        unsigned char id[2] = {};
        int got = 0;
        if (!driver->ReadLogFile(file, id, 2, &got) || got != 2)
        {
            qDebug("RetrieveLoggedRoamexData: Failed to read sensor ID from datasheet file %d", n - 1);
            continue;
        }
        // The ID is stored low byte first: 0x69, 0x04 gives 0x0469, which is 1129. Zero is skipped
        // as no sensor.
        const int sensorID = id[0] | (id[1] << 8);
        if (sensorID == 0)
            continue;
        KavriSensor* sensor = hardware->FindDisconnectedSensor(sensorID);
        if (sensor != nullptr)
            taken.append(sensor);
        else
            sensor = dynamic_cast<KavriSensor*>(hardware->AddUnconnectedSensor(sensorID));
        if (sensor != nullptr)
            sensors.append(sensor);
    }
    // Finding a sensor takes it off the manager's list; it goes back there, still its owner's.
    for (KavriSensor* sensor : taken)
        hardware->AddUnconnectedSensor(sensor);
    if (sensors.isEmpty())
    {
        qDebug("RetrieveLoggedRoamexData: No valid sensors were found");
        return false;
    }

    Vorlan::DownloadLoggedDataQueryArgs query;
    hardware->DownloadLoggedDataQuery.Raise(*hardware, query);
    if (!query.GetDownload())
        return false;

    std::vector<unsigned char> bytes;
    for (int n = 1; n <= counts[1]; ++n)
    {
        const int file = kLogFileFlag | (n & kFileNumberMask);
        long size = 0;
        // The size is checked before it is used to allocate the buffer.
        if (!driver->GetLogFileSize(file, &size) || size < 0 || size > RoamexLogReader::kMaxLogFileSize)
        {
            qDebug("RetrieveLoggedRoamexData: Failed to get log file size");
            continue;
        }
        if (!driver->SetLogFilePosition(file, 0, 0))
        {
            qDebug("RetrieveLoggedRoamexData: Failed to set log file position");
            continue;
        }
        if (size == 0 || !ReadWholeLogFile(*driver, file, size, bytes))
            continue;
        LoggedRunReplay replay(*hardware, sensors, query.GetSecondAnswer());
        RoamexLogReader::Read(bytes.data(), size, replay);
        // Raised for every file that was read, whatever the reader made of it. Files skipped above
        // raise no event, and the result is still true.
        Vorlan::EndLoggedDataRunArgs end;
        hardware->EndLoggedDataRun.Raise(*hardware, end);
    }
    return true;
}
