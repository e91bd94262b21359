/*
 * Declares the reader for one binary data sheet, reached by the catalogue through the
 * IRawDataSheet interface once InstallCatalogueHook has run. One of the Load methods must succeed
 * before the getters, the lookups and Save give meaningful results. The object owns its
 * measurements, which in turn point back to it, and it is therefore not copyable.
 */
#pragma once
#include "IRawDataSheet.h"

#include <QByteArray>
#include <QDomElement>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CMemParser;
class DataSheetMeasurement;

// A sensor's binary data sheet: parsed and checked from the bytes the sensor holds, and rendered as
// a sensor element of the catalogue's form.
class DataSheet : public IRawDataSheet
{
public:
    // Values of mError after a failed Load; 0 means that no error was recorded.
    static constexpr uint32_t kErrorTooManyMeasurements = 0x81000001;
    static constexpr uint32_t kErrorSizeMismatch = 0x81000002;
    static constexpr uint32_t kErrorBadData = 0x81000003;
    static constexpr uint32_t kErrorNoChecksum = 0x81000004;
    static constexpr uint32_t kErrorChecksum = 0x81000005;
    static constexpr uint32_t kErrorTooLarge = 0x81000006;

    static constexpr int kMaxSize = 8192;
    static constexpr int kMaxMeasurements = 32;
    static constexpr int kVersionSize = 4;
    static constexpr int kModelSize = 10;
    static constexpr int kIconSize = 32;
    static constexpr uint32_t kExtensionVersion = 0x20000;
    // The four checksum bytes and at least one byte of records.
    static constexpr int kMinExtensionSize = 5;
    static constexpr int kCommandEntrySize = 18;
    static constexpr uint32_t kRatePeriodFlag = 0x80000000u;

    enum ExtensionTag : int
    {
        SupportedCommandsTag = 1,
        UnicodeTextsTag = 2,
        MeasurementTextTag = 3
    };

    DataSheet();
    ~DataSheet() override;
    DataSheet(const DataSheet&) = delete;
    DataSheet& operator=(const DataSheet&) = delete;

    bool CleanUp();
    bool Load(const QByteArray& bytes) override;
    bool Load(CMemParser* parser);
    // Called by Load itself; it depends on the extension size and parser position that Load has
    // set up.
    bool LoadExt(CMemParser* parser);
    bool ResolveMacroInputs();
    bool Save(QDomElement& sensor) override;

    // The result belongs to the data sheet and is null when no measurement has the ID.
    DataSheetMeasurement* FindMeasurement(int id) const;
    static QDomElement FindMeasurement(QDomElement& sensor, int id);
    // Major << 16 plus minor from a text such as "2.01"; at most four characters are read.
    static uint32_t GetVersion(const char* text);

    int GetSensorID() const { return mSensorID; }
    uint32_t GetError() const { return mError; }
    bool IsFixedPoint() const { return mFixedPoint; }
    uint32_t GetDataSheetVersion() const;
    int MeasurementCount() const { return int(mMeasurements.size()); }
    // The index is not checked; it must lie between 0 and MeasurementCount() - 1.
    DataSheetMeasurement* MeasurementAt(int i) const { return mMeasurements[size_t(i)].get(); }
    const QString& GetSensorText() const { return mSensorText; }
    const std::vector<std::pair<uint8_t, uint8_t>>& GetSupportedCommands() const { return mCommands; }

    // Lets the catalogue reach this reader.
    static void InstallCatalogueHook();

private:
    static bool IsFloatSensor(int sensorID);
    bool LoadRecord(CMemParser& parser, int tag, long end);

    uint16_t mSensorID = 0;
    // The upper limit the sheet itself states for mSize; a larger mSize fails with kErrorTooLarge.
    uint16_t mMaxSize = 0;
    uint16_t mSize = 0;
    uint16_t mExtSize = 0;
    uint16_t mClass = 0;
    // Raw characters without a guaranteed terminator, so read them with the fixed length
    // kVersionSize.
    char mVersion[kVersionSize] = {0, 0, 0, 0};
    QString mModel;
    QByteArray mIcon;
    QString mName;
    QString mSensorText;
    uint16_t mSensorTextNumber = 0;
    uint32_t mMinRate = 0;
    uint32_t mMaxRate = 0;
    uint32_t mDefaultRate = 0;
    uint32_t mLatency = 0;
    uint32_t mWarmup = 0;
    // The checksum read last: that of the extension area if one was read, otherwise the main one.
    uint32_t mChecksum = 0;
    uint32_t mError = 0;
    // Sorted by ID once loaded. Each measurement has its own allocation, so its address survives
    // the sorting and growth of the vector.
    std::vector<std::unique_ptr<DataSheetMeasurement>> mMeasurements;
    // Pairs of command number and size, in stored order.
    std::vector<std::pair<uint8_t, uint8_t>> mCommands;
    bool mFixedPoint = true;
};
