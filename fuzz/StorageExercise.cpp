/*
 * Lays sample files on disk, then drives a storage through reads, edits, a clone and a save,
 * ignoring the results. WriteSampleBlockFiles has to run first, because CheckOutsideUntouched
 * compares the outside file with the same OutsideContent bytes that the writer put there. Two of
 * the samples lead to that file, so a storage that writes through a link changes it and the later
 * check notices.
 */
#include "StorageExercise.h"

#include "FuzzTarget.h"
#include "IncludeExcludeRecoveryRec.h"
#include "ZDataValue.h"
#include "ZStoredRecord.h"
#include "ZStringValue.h"

#include <QDir>
#include <QFile>
#include <QVector>

#include <memory>
#include <unistd.h>

namespace KavriFuzz
{
namespace
{
// The position in this list is the k of SampleBlockFile, and the writer fills the files by the
// same positions, so the two must stay in step.
const char* const kSampleNames[] = {"Z_0000000a_1.tmp", "Z_0000000b_2.tmp", "Z_0000000c_3.tmp",
                                    "Z_0000000d_4.tmp", "Z_0000000e_5.tmp"};
constexpr int kNumberRecords = 16;
constexpr unsigned int kReadWindow = 4096;

QByteArray NumberRecords()
{
    QByteArray bytes(kNumberRecords * int(ZStoredRecord::Size), '\0');
    for (int i = 0; i < kNumberRecords; ++i)
    {
        // Records 3, 8 and 13 carry the excluded flag; record 3, for example, holds 1.5.
        const unsigned int flags = (i % 5 == 3) ? ZDataValue::ExcludedFlag : 0u;
        ZDataValue(i * 0.5, flags)
            .StoreValueInBuffer(reinterpret_cast<unsigned char*>(bytes.data()) +
                                i * int(ZStoredRecord::Size));
    }
    return bytes;
}

QByteArray TextRecords()
{
    QByteArray bytes;
    for (const QString& text :
         {QStringLiteral("alpha"), QStringLiteral("\u03b2"), QString(), QStringLiteral("x")})
    {
        const ZStringValue value(text);
        // Each record is sized by its own value, so the records are laid end to end rather than at
        // a fixed stride.
        QByteArray record(int(value.StoredLength()), '\0');
        value.StoreValueInBuffer(reinterpret_cast<unsigned char*>(record.data()));
        bytes += record;
    }
    return bytes;
}

QByteArray OutsideContent()
{
    return QByteArray(120, '\x5a');
}

QString OutsideFile()
{
    return OutsideFolder() + QStringLiteral("/target.tmp");
}
} // namespace

QString SampleBlockFile(int k)
{
    return QStringLiteral("data/") + QString::fromLatin1(kSampleNames[k]);
}

void WriteSampleBlockFiles()
{
    ZDataValue::InitializeEnvironment();
    // Built on the first call only, after InitializeEnvironment has run; the files themselves are
    // rewritten on each call.
    static const QByteArray numbers = NumberRecords();
    static const QByteArray texts = TextRecords();
    const QString data = StagingFolder() + QStringLiteral("/data/");
    WriteFile(data + QString::fromLatin1(kSampleNames[0]), numbers);
    WriteFile(data + QString::fromLatin1(kSampleNames[1]), texts);
    WriteFile(data + QString::fromLatin1(kSampleNames[2]), QByteArray());
    WriteFile(OutsideFile(), OutsideContent());
    const QByteArray outside = QFile::encodeName(OutsideFile());
    const QByteArray link = QFile::encodeName(data + QString::fromLatin1(kSampleNames[3]));
    const QByteArray hardLink = QFile::encodeName(data + QString::fromLatin1(kSampleNames[4]));
    ::unlink(link.constData());
    ::unlink(hardLink.constData());
    // Both calls fail if the name already exists, hence the unlinks before them, which remove the
    // link and leave its target alone.
    if (::symlink(outside.constData(), link.constData()) != 0 ||
        ::link(outside.constData(), hardLink.constData()) != 0)
        Fail("cannot make the sample links");
}

void ExerciseStorage(IDataStorage& storage, QDomDocument& doc)
{
    const unsigned int size = storage.GetDataSize();
    // A computed column may claim billions of rows from a few bytes of XML; readers take them in windows.
    unsigned int count = qMin(size, kReadWindow);
    QVector<ZDataValue> values;
    storage.GetDataRangeAtIndex(0, count, values);
    // Set again so that the text read does not depend on what the first read left in count.
    count = qMin(size, kReadWindow);
    QVector<ZStringValue> texts;
    storage.GetDataRangeAtIndex(0, count, texts);
    // With no rows, size - 1 would wrap to 4294967295. Otherwise this reaches the last row, which
    // lies beyond the window when size exceeds 4096.
    if (size > 0)
    {
        ZDataValue value;
        storage.GetDataAtIndex(size - 1, value);
        ZStringValue text;
        storage.GetDataAtIndex(size - 1, text);
    }
    storage.GetNonPreviewDataSize();
    storage.GetIndexOfData(ZDataValue(1.0));
    storage.GetNearestIndexOfAnyData(ZDataValue(2.5), true, true);
    storage.HasExcludedData();
    storage.HasNonExcludedDataInRange(0, size);

    QVector<IncludeExcludeRecoveryRec> records;
    // The edits run whatever the size, so on an empty or short storage these ranges reach past the
    // rows.
    storage.ExcludeDataRange(0, 3, records);
    storage.IncludeDataRange(1, 1, records);
    storage.AddData(ZDataValue(3.0));
    storage.AddData(ZStringValue(QStringLiteral("x")));
    storage.DeleteDataAtIndex(0);

    // Cloned after the edits and kept until the function returns, so the copy is still alive while
    // the original is saved.
    const std::unique_ptr<IDataStorage> copy(storage.Clone());
    QDomElement saved = doc.createElement(QStringLiteral("Saved"));
    storage.Save(saved);
}

void CheckOutsideUntouched()
{
    static const QByteArray expected = OutsideContent();
    QFile file(OutsideFile());
    // A missing file fails here too, since it cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != expected)
        Fail("a file outside the staging folder was changed");
    // Hidden entries, folders and system entries count as well; the target alone gives exactly 1.
    if (QDir(OutsideFolder())
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot)
            .size() != 1)
        Fail("a file appeared outside the staging folder");
}
} // namespace KavriFuzz
