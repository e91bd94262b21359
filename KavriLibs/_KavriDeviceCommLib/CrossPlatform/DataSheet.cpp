/*
 * Parses a sensor's binary data sheet from a CMemParser, checks it, and renders it as XML. Load
 * reads a fixed header, then the measurements, a checksum and, from version 2.0 on, a tagged
 * extension area with a checksum of its own. The header must come first, because the sensor ID and
 * version read there decide how the measurements read their numbers and flags. A failure leaves
 * its cause in mError, while the parser's overrun flag records reads past the end; both must be
 * clear for Load to succeed. Save renders whatever the last Load left in the members.
 */
#include "DataSheet.h"
#include "DomUtils.h"

#include "CMemParser.h"
#include "DataSheetMeasurement.h"
#include "RawDataSheetHook.h"

#include <QDomDocument>

#include <algorithm>

namespace
{
// Both ends are inclusive: sensor 20999 uses floats, 21000 fixed point.
constexpr int kFloatRanges[][2] = {{20000, 20999}, {30000, 30999}};

// Digits before the first point build the major part and digits after it the minor; other
// characters, NUL included, are skipped, so a padded field needs no terminator. The parts are
// whole numbers, not decimals: "2.01" and "2.1" both give 0x20001, and "1.10" gives 0x1000A.
uint32_t VersionOf(const char* text, int length)
{
    uint32_t major = 0;
    uint32_t minor = 0;
    bool afterPoint = false;
    for (int i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '.' && !afterPoint)
            afterPoint = true;
        else if (c >= '0' && c <= '9')
        {
            uint32_t& part = afterPoint ? minor : major;
            part = part * 10 + uint32_t(c - '0');
        }
    }
    return (major << 16) + minor;
}

// Adds the bytes modulo 2^32 and inverts the bits: bytes 1, 2 and 3 sum to 6 and give 0xFFFFFFF9.
uint32_t ComplementedSum(const unsigned char* bytes, long count)
{
    uint32_t sum = 0;
    for (long i = 0; i < count; ++i)
        sum += bytes[i];
    return ~sum;
}

// The top bit says that the rest is a period in seconds instead of a frequency: 0x8000000A becomes
// "10s", 10 becomes "10Hz".
QString RateText(uint32_t rate)
{
    if ((rate & DataSheet::kRatePeriodFlag) != 0)
        return QStringLiteral("%1s").arg(rate & ~DataSheet::kRatePeriodFlag);
    return QStringLiteral("%1Hz").arg(rate);
}

// Moves the parser forward; past the end it sets the overrun flag.
void Skip(CMemParser& parser, long n)
{
    if (n <= 0)
        return;
    if (n > parser.GetRemaining())
    {
        // The position stays where it was; callers notice the failure by the flag.
        parser.mOverrun = 1;
        return;
    }
    QByteArray sink(int(n), Qt::Uninitialized);
    parser.ReadBuffer(sink.data(), int(n));
}

std::unique_ptr<IRawDataSheet> CreateDataSheet()
{
    return std::make_unique<DataSheet>();
}
} // namespace

DataSheet::DataSheet() = default;

// Defined here, where DataSheetMeasurement is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
DataSheet::~DataSheet()
{
    CleanUp();
}

void DataSheet::InstallCatalogueHook()
{
    RawDataSheetHook::Install(&CreateDataSheet);
}

bool DataSheet::IsFloatSensor(int sensorID)
{
    for (const auto& range : kFloatRanges)
    {
        if (sensorID >= range[0] && sensorID <= range[1])
            return true;
    }
    return false;
}

// Destroys the measurements, so pointers handed out by FindMeasurement or MeasurementAt are dead
// afterwards. The numeric header fields keep their values until the next Load overwrites them.
bool DataSheet::CleanUp()
{
    mModel.clear();
    mIcon.clear();
    mName.clear();
    mSensorText.clear();
    mMeasurements.clear();
    mCommands.clear();
    return true;
}

uint32_t DataSheet::GetVersion(const char* text)
{
    if (text == nullptr)
        return 0;
    int length = 0;
    while (length < kVersionSize && text[length] != '\0')
        ++length;
    return VersionOf(text, length);
}

uint32_t DataSheet::GetDataSheetVersion() const
{
    return VersionOf(mVersion, kVersionSize);
}

bool DataSheet::Load(const QByteArray& bytes)
{
    CMemParser parser(bytes.constData(), bytes.size());
    return Load(&parser);
}

// The sheet must start at the parser's first byte, since both the checksum and the size check
// count from there. On failure the members keep what was read so far, so a caller must look at the
// result before using them.
bool DataSheet::Load(CMemParser* parser)
{
    mError = 0;
    CleanUp();

    mSensorID = parser->ReadUINT2();
    // Set before any measurement loads, because DataSheetMeasurement::ReadNumber asks for it; the
    // version read below is needed just as early by SetFlags.
    mFixedPoint = !IsFloatSensor(mSensorID);
    mMaxSize = parser->ReadUINT2();
    mSize = parser->ReadUINT2();
    mExtSize = parser->ReadUINT2();
    mClass = parser->ReadUINT2();
    std::fill(std::begin(mVersion), std::end(mVersion), 0);
    parser->ReadBuffer(mVersion, kVersionSize);
    // One byte more than is read, and zeroed, so that a model name filling all ten characters
    // still ends in NUL.
    char model[kModelSize + 1] = {};
    parser->ReadBuffer(model, kModelSize);
    mModel = QString::fromUtf8(model).trimmed();
    // The count stands ahead of the icon, name and rates, while the measurements it counts follow
    // them.
    const int count = parser->ReadUINT2();
    mIcon = QByteArray(kIconSize, '\0');
    parser->ReadBuffer(mIcon.data(), kIconSize);
    parser->ReadAsciiString(mName);
    mMinRate = parser->ReadUINT4();
    mMaxRate = parser->ReadUINT4();
    mDefaultRate = parser->ReadUINT4();
    mLatency = parser->ReadUINT4();
    mWarmup = parser->ReadUINT4();

    // These two limits are tested ahead of the overrun flag, so a truncated header may be reported
    // under either of them or, at the end, as kErrorBadData.
    if (mSize > kMaxSize || mSize > mMaxSize)
    {
        mError = kErrorTooLarge;
        return false;
    }
    if (count > kMaxMeasurements)
    {
        mError = kErrorTooManyMeasurements;
        return false;
    }
    if (parser->mOverrun == 0)
    {
        for (int i = 0; i < count; ++i)
        {
            auto measurement = std::make_unique<DataSheetMeasurement>(this);
            const bool ok = measurement->Load(parser);
            // Added before the result is tested, so the measurement that failed stays in the list
            // as its last entry.
            mMeasurements.push_back(std::move(measurement));
            if (!ok)
            {
                mError = kErrorBadData;
                return false;
            }
        }
    }
    // A stable sort keeps measurements with equal IDs in their stored order, so FindMeasurement
    // returns the one that came first in the data.
    std::stable_sort(mMeasurements.begin(), mMeasurements.end(),
                     [](const auto& a, const auto& b) { return a->GetID() < b->GetID(); });

    if (parser->mOverrun == 0)
    {
        // Computed before the stored checksum is read, so that its own four bytes stay out of the
        // sum.
        const uint32_t expected = ComplementedSum(parser->GetStart(), parser->GetPosition());
        mChecksum = parser->ReadUINT4();
        if (parser->mOverrun != 0)
        {
            mError = kErrorNoChecksum;
            return false;
        }
        if (mChecksum != expected)
        {
            mError = kErrorChecksum;
            return false;
        }
        // The position now lies behind the checksum, so mSize has to count those four bytes but
        // not the extension area.
        if (mSize != parser->GetPosition())
        {
            mError = kErrorSizeMismatch;
            return false;
        }
    }
    // Version "1.99" is 0x10063 and stops here; "2.0" is 0x20000 and goes on. The result of
    // LoadExt can be ignored because its errors land in mError, which is tested below.
    if (GetDataSheetVersion() >= kExtensionVersion && mExtSize >= kMinExtensionSize)
        LoadExt(parser);
    ResolveMacroInputs();
    if (mError == 0 && parser->mOverrun != 0)
        mError = kErrorBadData;
    return mError == 0 && parser->mOverrun == 0;
}

// Reads the body of one extension record, from the current position up to end. A tag it does not
// know returns false with nothing consumed, which tells LoadExt to skip the body; true says only
// that the tag was known, and LoadExt checks where the reading stopped.
bool DataSheet::LoadRecord(CMemParser& parser, int tag, long end)
{
    auto hasData = [&]
    { return parser.GetPosition() < end && parser.mOverrun == 0 && parser.GetRemaining() > 0; };
    switch (tag)
    {
    case SupportedCommandsTag:
    {
        // Whole entries only: a 36-byte body holds two entries of 18 bytes. Each gives a command
        // number and a size from its first two bytes, and the other 16 are skipped.
        const size_t entries = size_t(std::max(0L, end - parser.GetPosition()) / kCommandEntrySize);
        while (hasData() && mCommands.size() < entries)
        {
            const uint8_t command = uint8_t(parser.ReadUINT1());
            const uint8_t size = uint8_t(parser.ReadUINT1());
            Skip(parser, kCommandEntrySize - 2);
            if (parser.mOverrun == 0)
                mCommands.emplace_back(command, size);
        }
        return true;
    }
    case UnicodeTextsTag:
    {
        mSensorTextNumber = parser.ReadUINT2();
        parser.ReadUnicodeString(mSensorText);
        while (hasData())
        {
            DataSheetMeasurement* measurement = FindMeasurement(parser.ReadUINT2());
            if (measurement == nullptr)
                continue;
            QString texts[3];
            for (QString& text : texts)
                parser.ReadUnicodeString(text);
            measurement->SetExtensionTexts(texts[0], texts[1], texts[2]);
        }
        return true;
    }
    case MeasurementTextTag:
        while (hasData())
        {
            DataSheetMeasurement* measurement = FindMeasurement(parser.ReadUINT2());
            if (measurement == nullptr)
                continue;
            QString text;
            parser.ReadAsciiString(text);
            measurement->SetExtensionText(text);
        }
        return true;
    default:
        return false;
    }
}

// Walks the records of the extension area, each a one-byte tag and a two-byte length followed by
// that many bytes. It relies on mExtSize from the header and on the parser standing right behind
// the main checksum.
bool DataSheet::LoadExt(CMemParser* parser)
{
    if (parser->mOverrun != 0)
        return false;
    const long areaStart = parser->GetPosition();
    // mExtSize includes the closing four-byte checksum: an area of 40 bytes starting at 200 has
    // its records end at 236 and its checksum in bytes 236 to 239.
    const long areaEnd = areaStart + mExtSize - 4;
    while (parser->GetPosition() < areaEnd && parser->mOverrun == 0 && mError == 0)
    {
        const int tag = parser->ReadUINT1() & 0xFF;
        const int length = parser->ReadUINT2();
        const long recordStart = parser->GetPosition();
        const long recordEnd = recordStart + length;
        if (!LoadRecord(*parser, tag, recordEnd))
            Skip(*parser, length);
        // Reading too little or too much both fail here, which keeps one bad record from shifting
        // the start of the next.
        if (parser->GetPosition() != recordEnd)
            mError = kErrorBadData;
    }
    if (mError == 0 && parser->mOverrun == 0 && parser->GetPosition() != areaEnd)
        mError = kErrorBadData;
    if (mError == 0 && parser->mOverrun == 0)
    {
        const uint32_t expected = ComplementedSum(parser->GetStart() + areaStart, areaEnd - areaStart);
        // Replaces the main checksum in mChecksum, which was already compared in Load.
        mChecksum = parser->ReadUINT4();
        if (parser->mOverrun != 0)
            mError = kErrorNoChecksum;
        else if (mChecksum != expected)
            mError = kErrorChecksum;
    }
    if (mError == 0 && parser->mOverrun != 0)
        mError = kErrorBadData;
    return mError == 0;
}

// Runs after all measurements are loaded, since an input may be stored behind the measurement that
// uses it. Only the first input ID counts; other kinds, an empty list or an unknown ID set a null
// input.
bool DataSheet::ResolveMacroInputs()
{
    for (const auto& measurement : mMeasurements)
    {
        TypeDescriptor& type = measurement->GetTypeDescriptor();
        const int kind = type.GetType();
        const bool usesInput = kind == TypeDescriptor::FactoryCal || kind == TypeDescriptor::Macro ||
                               kind == TypeDescriptor::Polynomial || kind == TypeDescriptor::UserCal;
        type.SetInputMeasurement(usesInput && !type.GetInputIDs().isEmpty()
                                     ? FindMeasurement(type.GetInputIDs().front())
                                     : nullptr);
    }
    return true;
}

DataSheetMeasurement* DataSheet::FindMeasurement(int id) const
{
    for (const auto& measurement : mMeasurements)
    {
        if (measurement->GetID() == id)
            return measurement.get();
    }
    return nullptr;
}

QDomElement DataSheet::FindMeasurement(QDomElement& sensor, int id)
{
    for (QDomElement child = sensor.firstChildElement(QStringLiteral("Measurement")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Measurement")))
    {
        bool ok = false;
        // toInt must run before ok is read. It returns 0 for text that is no number, so without ok
        // a search for ID 0 would match a broken attribute.
        if (child.attribute(QStringLiteral("ID")).toInt(&ok, 10) == id && ok)
            return child;
    }
    return QDomElement();
}

// Fills the given element, which must belong to a document, since the children are created through
// ownerDocument(). Children are appended, so a second call on the same element would add them
// again. The extension texts are not written.
bool DataSheet::Save(QDomElement& sensor)
{
    const uint32_t version = GetDataSheetVersion();
    DomUtils::SetAttribute(sensor, QStringLiteral("ID"), QString::number(mSensorID));
    DomUtils::SetAttribute(sensor, QStringLiteral("MaxDatasheet"), QString::number(mMaxSize));
    DomUtils::SetAttribute(sensor, QStringLiteral("FloatParams"),
                           IsFloatSensor(mSensorID) ? QStringLiteral("1") : QStringLiteral("0"));
    DomUtils::SetAttribute(sensor, QStringLiteral("Class"), QString::number(mClass));
    // Printed from the packed number, so leading zeros of the minor part are lost: a stored "2.01"
    // appears as "2.1".
    DomUtils::SetAttribute(sensor, QStringLiteral("Version"),
                           QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF));
    DomUtils::SetAttribute(sensor, QStringLiteral("Model"), mModel);
    DomUtils::SetAttribute(sensor, QStringLiteral("Name"), mName);
    DomUtils::SetAttribute(sensor, QStringLiteral("Latency"), QString::number(mLatency));
    DomUtils::SetAttribute(sensor, QStringLiteral("Warmup"), QString::number(mWarmup));
    DomUtils::SetAttribute(sensor, QStringLiteral("Icon"), QString::fromLatin1(mIcon.toHex()));
    DomUtils::SetAttribute(sensor, QStringLiteral("MinRate"), RateText(mMinRate));
    DomUtils::SetAttribute(sensor, QStringLiteral("MaxRate"), RateText(mMaxRate));
    DomUtils::SetAttribute(sensor, QStringLiteral("DefaultRate"), RateText(mDefaultRate));
    QDomDocument document = sensor.ownerDocument();
    for (const auto& measurement : mMeasurements)
    {
        QDomElement child = document.createElement(QStringLiteral("Measurement"));
        sensor.appendChild(child);
        measurement->Save(child);
    }
    for (const auto& command : mCommands)
    {
        QDomElement child = document.createElement(QStringLiteral("SupportedCmd"));
        DomUtils::SetAttribute(child, QStringLiteral("ID"), QString::number(command.first));
        DomUtils::SetAttribute(child, QStringLiteral("Size"), QString::number(command.second));
        sensor.appendChild(child);
    }
    return true;
}
