/*
 * Keeps a document's dark and reference spectra in a binary file. Save writes them with the
 * wavelengths to the staging data folder and puts the file's name into the element; Open takes the
 * name back and loads the two spectra. CalibrationBytes and ReadCalibration are the two sides of
 * one format and must change together. Reading and writing both get their path from
 * CalibrationFilePath, which refuses names not in the interface's own form. The members are copied
 * or replaced under mSpectrumLock, while disk work runs outside it.
 */
#include "SpectrometerInterface.h"

#include "ZModuleInstance.h"
#include "ZSaveFile.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Numbers for the file names: one per interface object, and one per file made in this process.
std::atomic<uint32_t> sNextCalibrationSerial{1};
std::atomic<uint32_t> sCalibrationFileCounter{1};

const char* const kCalibrationElement = "SpectrometerCal";

void LogCalibration(const QString& what)
{
    qDebug().noquote() << QStringLiteral("Spectrometer calibration file: %1").arg(what);
}

QString DataFolder()
{
    return QDir::cleanPath(
        ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData).absolutePath());
}

// Eight bytes a value, low byte first whatever the machine: 1.0 is stored as 00 00 00 00 00 00 F0
// 3F.
void AppendDoubles(QByteArray& bytes, const QVector<double>& values)
{
    for (double value : values)
    {
        quint64 word = 0;
        std::memcpy(&word, &value, sizeof word);
        const quint64 little = qToLittleEndian(word);
        bytes.append(reinterpret_cast<const char*>(&little), int(sizeof little));
    }
}

// Does no bounds check: the caller must have made sure that first + 8 * count bytes are there.
QVector<double> DoublesAt(const QByteArray& bytes, int first, int count)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
    {
        const quint64 word = qFromLittleEndian<quint64>(bytes.constData() + first + i * int(sizeof(quint64)));
        std::memcpy(&values[i], &word, sizeof word);
    }
    return values;
}
} // namespace

QByteArray SpectrometerInterface::CalibrationBytes(const QVector<double>& reference,
                                                   const QVector<double>& dark,
                                                   const QVector<double>& wavelengths)
{
    const int n = reference.size();
    if (n == 0 || dark.size() != n || wavelengths.size() != n)
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(kCalibrationHeaderSize + kCalibrationSpectra * n * int(sizeof(double)));
    const quint32 header[2] = {qToLittleEndian(kCalibrationSignature), qToLittleEndian(quint32(n))};
    bytes.append(reinterpret_cast<const char*>(header), int(sizeof header));
    AppendDoubles(bytes, reference);
    AppendDoubles(bytes, dark);
    AppendDoubles(bytes, wavelengths);
    return bytes;
}

bool SpectrometerInterface::ReadCalibration(QIODevice& file, QVector<double>& reference,
                                            QVector<double>& dark)
{
    const qint64 size = file.size();
    const QByteArray header = file.read(kCalibrationHeaderSize);
    if (header.size() != kCalibrationHeaderSize)
    {
        LogCalibration(QStringLiteral("%1 bytes are too short for a header").arg(size));
        return false;
    }
    const quint32 signature = qFromLittleEndian<quint32>(header.constData());
    const quint32 count = qFromLittleEndian<quint32>(header.constData() + sizeof(quint32));
    if (signature != kCalibrationSignature)
    {
        LogCalibration(QStringLiteral("wrong signature %1").arg(signature, 8, 16, QLatin1Char('0')));
        return false;
    }
    // The count comes from the file, so it is limited before it becomes an int and sizes the reads
    // below.
    if (count < quint32(kFewestCalibrationPixels) || count > quint32(kMostCalibrationPixels))
    {
        LogCalibration(QStringLiteral("pixel count %1 out of range").arg(count));
        return false;
    }
    const int n = int(count);
    // For 2,048 pixels 8 + 3 * 2,048 * 8 = 49,160 bytes. The wavelengths count towards this
    // although they are not read below; extra bytes at the end are tolerated.
    const qint64 needed = kCalibrationHeaderSize + qint64(kCalibrationSpectra) * n * qint64(sizeof(double));
    if (size < needed)
    {
        LogCalibration(QStringLiteral("%1 bytes where %2 pixels need %3").arg(size).arg(n).arg(needed));
        return false;
    }
    const int spectrumBytes = n * int(sizeof(double));
    const QByteArray spectra = file.read(2 * spectrumBytes);
    if (spectra.size() != 2 * spectrumBytes)
    {
        LogCalibration(QStringLiteral("read ended early"));
        return false;
    }
    // Both results are set after the last check. The dark spectrum starts right behind the
    // reference, at byte 16,384 for 2,048 pixels.
    reference = DoublesAt(spectra, 0, n);
    dark = DoublesAt(spectra, spectrumBytes, n);
    return true;
}

// The whole name must match, so no further folder can slip in: data/SpecCal_0000001a_3.tmp passes,
// data/x/SpecCal_0000001a_3.tmp does not.
bool SpectrometerInterface::IsCalibrationFileName(const QString& relativePath)
{
    // \A and \z: "$" would also match before a final newline.
    static const QRegularExpression pattern(
        QStringLiteral("\\A%1/SpecCal_[0-9a-fA-F]{8,16}_[0-9]{1,10}\\.tmp\\z")
            .arg(QRegularExpression::escape(
                ZModuleInstance::GetStagingSubDirectoryName(ZModuleInstance::kStagingData))));
    return pattern.match(QDir::fromNativeSeparators(relativePath)).hasMatch();
}

QString SpectrometerInterface::CalibrationFilePath(const QString& relativePath)
{
    if (!IsCalibrationFileName(relativePath))
        return QString();
    const QString folder = DataFolder();
    const QFileInfo folderInfo(folder);
    // Links on the way to the staging folder are resolved on both sides of the comparison below,
    // so they do not make it fail; an empty result means the folder does not exist.
    const QString root = QDir(ZModuleInstance::GetExperimentStagingPath()).canonicalPath();
    // The folder must be the staging folder's own "data" folder, not a link leading elsewhere.
    if (folderInfo.isSymLink() || !folderInfo.isDir() || root.isEmpty() ||
        folderInfo.canonicalFilePath() !=
            root + QLatin1Char('/') +
                ZModuleInstance::GetStagingSubDirectoryName(ZModuleInstance::kStagingData))
    {
        LogCalibration(QStringLiteral("the staging data folder %1 is not usable").arg(folder));
        return QString();
    }
    return folder + QLatin1Char('/') + QFileInfo(QDir::fromNativeSeparators(relativePath)).fileName();
}

// Serial 26 and counter 3 give SpecCal_0000001a_3.tmp. The counter moves on with each try, so a
// name in use leads to a later number.
QString SpectrometerInterface::FreshCalibrationFileName(uint32_t serial)
{
    const QString folder = DataFolder();
    for (;;)
    {
        const QString name = QStringLiteral("SpecCal_%1_%2.tmp")
                                 .arg(serial, kCalibrationSerialDigits, 16, QLatin1Char('0'))
                                 .arg(sCalibrationFileCounter++);
        // exists() follows links and is false for a broken one, hence the separate link test.
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // Names of files another document left in the folder stay theirs.
        if (!info.exists() && !info.isSymLink())
            return ZModuleInstance::GetRelativeStagingFilePath(ZModuleInstance::kStagingData, name);
    }
}

bool SpectrometerInterface::WriteCalibrationFile(const QString& relativePath)
{
    QByteArray bytes;
    {
        // The lock covers the copy into bytes and ends before the disk work, so spectrum
        // processing does not wait for the disk.
        QMutexLocker locker(&mSpectrumLock);
        bytes = CalibrationBytes(mReference, mDark, mWavelengths);
    }
    if (bytes.isEmpty())
        return false;
    // Must come before CalibrationFilePath, which gives an empty path while the folder is missing.
    QDir().mkpath(DataFolder());
    const QString path = CalibrationFilePath(relativePath);
    if (path.isEmpty())
        return false;
    // A new file replaces the old one only once it is complete; a link at the path is replaced, not followed.
    ZSaveFile file(path);
    if (!file.Open() || !file.Write(bytes) || !file.Commit())
    {
        LogCalibration(QStringLiteral("cannot write %1: %2").arg(path, file.GetErrorString()));
        return false;
    }
    return true;
}

bool SpectrometerInterface::ReadCalibrationFile(const QString& relativePath)
{
    const QString path = CalibrationFilePath(relativePath);
    if (path.isEmpty())
        return false;
    // No link followed, and nothing but a plain file read (a pipe would block the open).
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        LogCalibration(QStringLiteral("cannot open %1").arg(path));
        return false;
    }
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path changes meanwhile.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        LogCalibration(QStringLiteral("%1 is not a plain file").arg(path));
        return false;
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it on the returns below; on failure it
    // is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        return false;
    }
    // Decoded into locals first: a bad file leaves the members alone, and the lock is held just
    // for the swap, which changes both spectra together.
    QVector<double> reference;
    QVector<double> dark;
    if (!ReadCalibration(file, reference, dark))
        return false;
    QMutexLocker locker(&mSpectrumLock);
    mReference = std::move(reference);
    mDark = std::move(dark);
    return true;
}

// The file name is chosen once and kept, so later saves replace the same file. A calibration that
// is incomplete or cannot be written does not fail the save.
bool SpectrometerInterface::Save(QDomElement& element)
{
    if (mCalibrationFileName.isEmpty())
    {
        if (mCalibrationSerial == 0)
            mCalibrationSerial = sNextCalibrationSerial++;
        mCalibrationFileName = FreshCalibrationFileName(mCalibrationSerial);
    }
    // The element is added after the file is in place, so the document does not name a file this
    // save failed to write.
    if (WriteCalibrationFile(mCalibrationFileName))
    {
        QDomElement child = element.ownerDocument().createElement(kCalibrationElement);
        child.setAttribute("FileName", mCalibrationFileName);
        element.appendChild(child);
    }
    element.setAttribute("SerialNumber", mSerialNumber);
    return KavriInterface::Save(element);
}

bool SpectrometerInterface::Open(QDomElement& element)
{
    mSerialNumber = element.attribute("SerialNumber");
    // Without this, a document lacking the element would leave the earlier name in use, and the
    // next save would write there.
    mCalibrationFileName.clear();
    const QDomElement child = element.firstChildElement(kCalibrationElement);
    if (!child.isNull())
    {
        const QString name = child.attribute("FileName");
        // Another name gets a fresh one at the next save: this one could lead out of the staging folder.
        if (IsCalibrationFileName(name))
        {
            // The name stays even when the file cannot be read; the next save writes to it.
            mCalibrationFileName = name;
            ReadCalibrationFile(name);
        }
        else
            LogCalibration(QStringLiteral("ignoring the name \"%1\"").arg(name));
    }
    return KavriInterface::Open(element);
}
