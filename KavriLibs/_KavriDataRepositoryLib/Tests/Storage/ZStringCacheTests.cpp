/*
 * Runs a storage of texts through edits, saves and reopens, and checks that its list in memory,
 * its record file and the count in the saved element agree. Expected bytes are built record by
 * record and compared with the start of the file only, because the file is larger than its
 * records. The saved count decides how many records an open reads, so after a failed write it may
 * cover only the texts that reached the file. A test that reopens a storage's own file first tells
 * the storage to keep it and then destroys the storage.
 */
#include "StorageTestFolder.h"
#include "ZNumberFormatter.h"
#include "ZStringCache.h"

#include <QDomDocument>

#include <functional>
#include <memory>

using KavriTest::FileSizeLimit;
using ZData::DataError;

namespace
{
// UTF-16LE text record: attribute word, byte length, code units.
QByteArray TextRecord(unsigned int attributes, const QString& text)
{
    QByteArray out;
    // The length is in bytes and not in characters: each UTF-16 code unit takes two, so "0.00"
    // gives 8 and its whole record takes 16.
    const unsigned int length = unsigned(text.size()) * 2;
    // Both header words are copied as they lie in memory, so the expected bytes match the file
    // format on a little-endian machine.
    out.append(reinterpret_cast<const char*>(&attributes), 4);
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(text.utf16()), int(length));
    return out;
}

// The formatter's signs are static and shared by the whole test program, so the fixture puts the
// old ones back after each test. Without that, later tests would run with the English form.
class ZStringCacheTest : public KavriTest::StorageTestFolder
{
protected:
    // Numbers become texts in the language's form; these are the English texts.
    void SetUp() override
    {
        StorageTestFolder::SetUp();
        // The order matters for TearDown: entry 0 is the decimal point, entry 1 the negative sign.
        mSaved = QStringList{ZNumberFormatter::mDecimalPoint, ZNumberFormatter::mNegativeSign};
        ZNumberFormatter::mDecimalPoint = ".";
        ZNumberFormatter::mNegativeSign = "-";
    }
    void TearDown() override
    {
        ZNumberFormatter::mDecimalPoint = mSaved[0];
        ZNumberFormatter::mNegativeSign = mSaved[1];
        StorageTestFolder::TearDown();
    }

    // Gives an initialized storage without texts. By default empty texts at the end of the list
    // are dropped; passing true keeps them.
    std::unique_ptr<ZStringCache> Make(bool keepTrailingEmptyValues = false)
    {
        auto storage = std::make_unique<ZStringCache>(keepTrailingEmptyValues);
        EXPECT_TRUE(storage->Initialize(0));
        return storage;
    }

    // Reads the list through the storage's own interface. Empty entries get a visible marker, so
    // gaps made by an insert past the end show up in the comparison.
    QStringList Texts(IDataStorage& storage)
    {
        QStringList out;
        for (unsigned int i = 0; i < storage.GetDataSize(); ++i)
        {
            ZStringValue v;
            storage.GetDataAtIndex(i, v);
            out << (v.IsEmpty() ? QStringLiteral("<empty>") : v.GetString());
        }
        return out;
    }

    // The text records of the storage's texts, back to back.
    static QByteArray Records(IDataStorage& storage)
    {
        QByteArray out;
        for (unsigned int i = 0; i < storage.GetDataSize(); ++i)
        {
            ZStringValue v;
            storage.GetDataAtIndex(i, v);
            // The attributes come from the value itself, so flags such as an exclusion are part of
            // the expected bytes. An empty text still takes its eight header bytes.
            out += TextRecord(v.GetAttributes(), v.GetString());
        }
        return out;
    }

    // Each call makes a new element, so a later save cannot find attributes left by an earlier
    // one.
    QDomElement SaveElement(ZStorageCacheBase& storage)
    {
        QDomElement element = mDoc.createElement(QStringLiteral("DependentStorageElement"));
        storage.Save(element);
        return element;
    }

    QDomDocument mDoc;
    QStringList mSaved;
};
} // namespace

// Texts take what their records take of the file, which grows ahead of them.
TEST_F(ZStringCacheTest, ASaveTellsTheBytesThatHoldTheTextsItCounts)
{
    auto storage = Make();
    ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("one"))), DataError::NoError);
    ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("three"))), DataError::NoError);
    const QDomElement saved = SaveElement(*storage);
    quint64 bytes = 0;
    ASSERT_TRUE(ZStorageCacheBase::GetSavedBytes(storage->GetCacheTempFileName(), saved, bytes));
    EXPECT_EQ(bytes, quint64(Records(*storage).size()));
    // Each record is an 8-byte header and two bytes per character: 8 + 6 for "one" and 8 + 10 for
    // "three", 32 in all. The file's own size would be far larger.
    EXPECT_EQ(bytes, quint64(8 + 6 + 8 + 10));
}

TEST_F(ZStringCacheTest, TextRecordsLieInTheFileAndTheCountInTheDocument)
{
    auto storage = Make();
    // The file has its starting size before any text is added, so its size says nothing about the
    // number of texts.
    EXPECT_EQ(QFileInfo(storage->GetCacheTempFileName()).size(), 8000);
    ZStringValue text(QStringLiteral("0.00"));
    ASSERT_EQ(text.GetAttributes(), 2u);
    ASSERT_EQ(storage->AddData(text), DataError::NoError);

    // The attribute word 2, the length 8, then the characters 0, ., 0, 0 as two bytes each, low
    // byte first.
    const QByteArray expected = QByteArray::fromHex("02000000"
                                                    "08000000"
                                                    "30002e0030003000");
    EXPECT_EQ(ReadFile(storage->GetCacheTempFileName()).left(16), expected);
    const QDomElement element = SaveElement(*storage);
    EXPECT_EQ(element.attribute(QStringLiteral("DataCacheDataSize")), QStringLiteral("1"));
    EXPECT_EQ(element.attribute(QStringLiteral("FileName")), storage->GetRelativePath());
}

TEST_F(ZStringCacheTest, EditsKeepListAndFileInStep)
{
    auto storage = Make();
    // An insert past the end fills the gap: index 3 in an empty list leaves three empty texts
    // before "t". They stay because a text follows them.
    ASSERT_EQ(storage->InsertDataAtIndex(3, ZStringValue(QStringLiteral("t"))), DataError::NoError);
    EXPECT_EQ(Texts(*storage), (QStringList{"<empty>", "<empty>", "<empty>", "t"}));

    QVector<ZStringValue> more = {ZStringValue(QStringLiteral("a")), ZStringValue(QStringLiteral("b"))};
    ASSERT_EQ(storage->InsertDataRangeAtIndex(1, more), DataError::NoError);
    ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("z"))), DataError::NoError);
    EXPECT_EQ(Texts(*storage), (QStringList{"<empty>", "a", "b", "<empty>", "<empty>", "t", "z"}));
    EXPECT_EQ(storage->GetIndexOfData(ZStringValue(QStringLiteral("b"))), 2u);
    EXPECT_EQ(storage->GetIndexOfAnyData(ZStringValue(QStringLiteral("q"))), ZData::NoDataIndex);

    // Deleting a single index past the end changes nothing and counts as success, while a range
    // that starts past the end or runs backwards is refused. Callers cannot rely on the same
    // answer from both.
    EXPECT_EQ(storage->DeleteDataAtIndex(40), DataError::NoError);
    EXPECT_EQ(storage->GetDataSize(), 7u);
    EXPECT_EQ(storage->DeleteDataRange(3, 2), DataError::InvalidIndex);
    EXPECT_EQ(storage->DeleteDataRange(7, 9), DataError::InvalidIndex);
    // The last index is included, so this removes the leading empty text and "a", and "b" becomes
    // the first.
    ASSERT_EQ(storage->DeleteDataRange(0, 1), DataError::NoError);
    EXPECT_EQ(Texts(*storage), (QStringList{"b", "<empty>", "<empty>", "t", "z"}));

    // The file always holds the list: a storage opened from it, once the first has let it go, reads
    // the same.
    const QStringList texts = Texts(*storage);
    QDomElement element = SaveElement(*storage);
    // The file has to outlive the storage for the reopen. The reset comes first, so two storages
    // never hold the same file.
    storage->SetReleaseStorageOnDestroy(false);
    storage.reset();
    ZStringCache reopened;
    reopened.Open(element);
    EXPECT_EQ(Texts(reopened), texts);
}

TEST_F(ZStringCacheTest, TheFileFollowsEveryKindOfEdit)
{
    // Edits rewrite the file from the first changed text on; it must still hold exactly the list.
    auto storage = Make();
    const auto text = [](const char* t) { return ZStringValue(QString::fromLatin1(t)); };
    // The steps run in this order on one storage, so the indexes in each depend on the steps
    // before it. Moving or removing a step changes what the later ones touch.
    const struct
    {
        const char* name;
        std::function<IDataStorage::Result(ZStringCache&)> edit;
    } steps[] = {
        {"appends",
         [&](ZStringCache& s)
         {
             QVector<ZStringValue> texts = {text("a"), text("bb"), text("ccc"), text("dddd")};
             return s.AddDataRange(texts);
         }},
        {"same length", [&](ZStringCache& s) { return s.ModifyDataAtIndex(1, text("xx")); }},
        {"longer", [&](ZStringCache& s) { return s.ModifyDataAtIndex(0, text("a longer text")); }},
        {"shorter", [&](ZStringCache& s) { return s.ModifyDataAtIndex(2, text("c")); }},
        {"insert inside", [&](ZStringCache& s) { return s.InsertDataAtIndex(1, text("ins")); }},
        {"range modify",
         [&](ZStringCache& s)
         {
             // At this point the list has five texts, and the numbers replace the last two. They
             // are stored as texts of other lengths.
             QVector<ZDataValue> numbers = {ZDataValue(1.5), ZDataValue(22.25)};
             return s.ModifyDataRangeAtIndex(3, numbers);
         }},
        {"exclusion",
         [&](ZStringCache& s)
         {
             // Exclusion changes only the attributes of the texts at 1 and 2, not their lengths,
             // and that too must reach the file. The recovery records are not looked at here.
             QVector<IncludeExcludeRecoveryRec> records;
             return s.ExcludeDataRange(1, 2, records);
         }},
        {"delete inside", [&](ZStringCache& s) { return s.DeleteDataAtIndex(2); }},
        {"delete range", [&](ZStringCache& s) { return s.DeleteDataRange(0, 1); }},
        {"last made empty",
         [&](ZStringCache& s) { return s.ModifyDataAtIndex(s.GetDataSize() - 1, ZStringValue()); }},
        {"append after edits", [&](ZStringCache& s) { return s.AddData(text("tail")); }},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        // An edit that fails ends the test, since the steps after it would start from the wrong
        // list.
        ASSERT_EQ(step.edit(*storage), DataError::NoError);
        const QByteArray expected = Records(*storage);
        EXPECT_EQ(ReadFile(storage->GetCacheTempFileName()).left(expected.size()), expected);
        // Comparing the start of the file would miss a storage that has written everything but
        // lost count of it, so the number of texts held by the file is checked as well.
        EXPECT_EQ(storage->GetMirroredCount(), storage->GetDataSize());
    }
}

TEST_F(ZStringCacheTest, TextsMovedFarFromTheEndReachTheFileWhenSaved)
{
    // Far from the end, a change of length would move every later record: the file waits for the save,
    // and whatever follows in the meantime still lands in it.
    auto storage = Make();
    // Four times the limit leaves well over kTextsMovedAtOnce texts behind index 3, so a change of
    // length there is put off.
    const int count = int(ZStringCache::kTextsMovedAtOnce) * 4;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("%1.0").arg(i % 10))), DataError::NoError);
    ASSERT_EQ(storage->ModifyDataAtIndex(3, ZStringValue(QStringLiteral("a longer text"))),
              DataError::NoError);
    // The call above reported success although the file now lags behind; this count is where the
    // delay can be seen.
    EXPECT_LT(storage->GetMirroredCount(), storage->GetDataSize());
    // These edits fall on both sides of the text that is waiting: at the end, before it with the
    // same length, and as a delete, an insert and an append that shift positions. None may be lost
    // or written at an old offset.
    ASSERT_EQ(storage->ModifyDataAtIndex(count - 1, ZStringValue(QStringLiteral("last"))),
              DataError::NoError);
    ASSERT_EQ(storage->ModifyDataAtIndex(1, ZStringValue(QStringLiteral("9.9"))), DataError::NoError);
    ASSERT_EQ(storage->DeleteDataAtIndex(2), DataError::NoError);
    ASSERT_EQ(storage->InsertDataAtIndex(7, ZStringValue(QStringLiteral("inserted"))), DataError::NoError);
    ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("tail"))), DataError::NoError);

    const QStringList texts = Texts(*storage);
    // Saving is what brings the file up to date, so the bytes are compared only after it.
    QDomElement element = SaveElement(*storage);
    EXPECT_EQ(element.attribute(QStringLiteral("DataCacheDataSize")), QString::number(texts.size()));
    const QByteArray expected = Records(*storage);
    EXPECT_EQ(ReadFile(storage->GetCacheTempFileName()).left(expected.size()), expected);
    storage->SetReleaseStorageOnDestroy(false);
    storage.reset();
    ZStringCache reopened;
    reopened.Open(element);
    EXPECT_EQ(Texts(reopened), texts);
}

TEST_F(ZStringCacheTest, ASaveThatCannotWriteTheMovedTextsCountsOnlyThoseTheFileHolds)
{
    auto storage = Make();
    const int count = int(ZStringCache::kTextsMovedAtOnce) * 4;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("1.0"))), DataError::NoError);
    // At two bytes a character this text takes 8000 bytes, and its record 8008, more than the
    // limit below allows for the whole file.
    const QString longText(4000, QLatin1Char('x'));
    // Succeeds because a change of length this far from the end is not written yet; the failure
    // can come only with the save.
    ASSERT_EQ(storage->ModifyDataAtIndex(1, ZStringValue(longText)), DataError::NoError);
    QDomElement element;
    {
        // The limit ends with this block, so only the save runs under it.
        FileSizeLimit limit(8000);
        element = SaveElement(*storage);
    }
    // Only the text before the long one is still in place in the file. Counting more would make an
    // open read records that are not there.
    EXPECT_EQ(element.attribute(QStringLiteral("DataCacheDataSize")), QStringLiteral("1"));
    // Three characters make a record of 8 + 6 = 14 bytes, which must have survived the failed
    // save.
    EXPECT_EQ(ReadFile(storage->GetCacheTempFileName()).left(14), TextRecord(2, "1.0"));
    EXPECT_EQ(storage->GetDataSize(), unsigned(count));
    // The next change reports that the file still lacks texts.
    EXPECT_EQ(storage->AddData(ZStringValue(QStringLiteral("2.0"))), DataError::FileSystemError);
}

TEST_F(ZStringCacheTest, AppendsGrowTheFileGeometrically)
{
    auto storage = Make();
    // Holds each size the mapping has had, beginning with the one before the first append. Seven
    // entries at most therefore allow six growths for 10000 texts.
    QList<quint64> sizes = {storage->GetMappedBytes()};
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("%1.00").arg(i % 100))), DataError::NoError);
        if (storage->GetMappedBytes() != sizes.last())
            sizes.append(storage->GetMappedBytes());
    }
    // About 160 kB of records from 8 kB: a handful of remaps, not one per append.
    EXPECT_LE(sizes.size(), 7) << sizes.size() << " sizes";
    // The room may run ahead of the texts, but each append must have reached the file.
    EXPECT_EQ(storage->GetMirroredCount(), 10000u);
}

TEST_F(ZStringCacheTest, EmptyTextsAtTheEndGoUnlessKept)
{
    // The two inner empty texts are protected only by the "d" behind them. Once that is made empty
    // too, all three are at the end: without keeping them one text remains, with it four.
    for (bool keep : {false, true})
    {
        auto storage = Make(keep);
        for (const QString& t : {QStringLiteral("a"), QString(), QString(), QStringLiteral("d")})
            storage->AddData(t.isNull() ? ZStringValue() : ZStringValue(t));
        ASSERT_EQ(storage->ModifyDataAtIndex(3, ZStringValue()), DataError::NoError);
        EXPECT_EQ(storage->GetDataSize(), keep ? 4u : 1u) << keep;
        // The saved count has to follow the same rule, or a reopened storage would have another
        // length than the one saved.
        EXPECT_EQ(SaveElement(*storage).attribute(QStringLiteral("DataCacheDataSize")), keep ? "4" : "1");
    }
}

TEST_F(ZStringCacheTest, NumbersAreConvertedBothWays)
{
    auto storage = Make();
    ASSERT_EQ(storage->AddData(ZDataValue(2.5)), DataError::NoError);
    ZStringValue text;
    ASSERT_EQ(storage->GetDataAtIndex(0, text), DataError::NoError);
    // The stored text must be the one that the value's own conversion gives, so both ways of
    // making a text from a number agree.
    EXPECT_EQ(text.GetString(), ZStringValue(ZDataValue(2.5)).GetString());
    ZDataValue number;
    ASSERT_EQ(storage->GetDataAtIndex(0, number), DataError::NoError);
    // Read as a value, the text 2.5 must come back as a real number and not as a text.
    EXPECT_TRUE(number.IsReal());
    EXPECT_DOUBLE_EQ(number.GetValue(), 2.5);

    // Interleaved (x, y) samples: every second double, with the caller's flags on a text state.
    double raw[] = {1.0, 10.0, 2.0, 20.0};
    // Starting at the second double takes 10.0 and 20.0 and leaves out 1.0 and 2.0. With the text
    // already there, 20.0 lands at index 2.
    ASSERT_EQ(
        storage->AddRawDataRange(raw + 1, raw + 4, 2, 2, ZDataValue::PreviewFlag | ZDataValue::StateReal),
        DataError::NoError);
    ASSERT_EQ(storage->GetDataSize(), 3u);
    ASSERT_EQ(storage->GetDataAtIndex(2, text), DataError::NoError);
    // The caller's flags asked for a real state, but the storage holds texts: the state becomes
    // text and only the preview flag is taken over.
    EXPECT_EQ(text.GetState(), unsigned(ZDataValue::StateText));
    EXPECT_TRUE(text.HasFlag(ZDataValue::PreviewFlag));
    ASSERT_EQ(storage->GetDataAtIndex(2, number), DataError::NoError);
    EXPECT_DOUBLE_EQ(number.GetValue(), 20.0);

    // A range written past the end still lands at its indexes.
    QVector<ZDataValue> values = {ZDataValue(7.0)};
    // With three texts, writing at index 5 has to fill 3 and 4 first, giving a size of 6.
    // Appending instead would put the value at index 3.
    ASSERT_EQ(storage->ModifyDataRangeAtIndex(5, values), DataError::NoError);
    ASSERT_EQ(storage->GetDataSize(), 6u);
    ASSERT_EQ(storage->GetDataAtIndex(5, number), DataError::NoError);
    EXPECT_DOUBLE_EQ(number.GetValue(), 7.0);
}

TEST_F(ZStringCacheTest, ExclusionMarksTextsAndReachesTheFile)
{
    auto storage = Make();
    for (const char* t : {"a", "b", "c", "d", "e"})
        storage->AddData(ZStringValue(QString::fromLatin1(t)));
    QVector<IncludeExcludeRecoveryRec> records;
    // The second argument is a number of texts, not a last index, so this excludes index 2 alone.
    // DeleteDataRange, in contrast, takes first and last.
    ASSERT_EQ(storage->ExcludeDataRange(2, 1, records), DataError::NoError);
    ASSERT_EQ(storage->ExcludeDataRange(0, 100, records), DataError::NoError);
    // Each entry holds the kind of change, then the first and last index changed; 1 stands for an
    // exclusion and 2 for an inclusion. The second call is cut to the five texts and skips index
    // 2, which was excluded already, so it adds 0 to 1 and 3 to 4. Undoing from these entries
    // would not touch a text that a call left as it was.
    EXPECT_EQ(records, (QVector<IncludeExcludeRecoveryRec>{{1, 2, 2}, {1, 0, 1}, {1, 3, 4}}));
    EXPECT_FALSE(storage->HasNonExcludedDataInRange(0, 4));
    // Past the end the two differ: excluding does nothing and succeeds, including reports the
    // index.
    EXPECT_EQ(storage->ExcludeDataRange(9, 1, records), DataError::NoError);
    EXPECT_EQ(storage->IncludeDataRange(9, 1, records), DataError::InvalidIndex);

    records.clear();
    ASSERT_EQ(storage->IncludeDataRange(1, 2, records), DataError::NoError);
    EXPECT_EQ(records, (QVector<IncludeExcludeRecoveryRec>{{2, 1, 2}}));
    EXPECT_TRUE(storage->HasExcludedDataInRange(0, 1));
    EXPECT_FALSE(storage->HasExcludedDataInRange(1, 2));
    // Text 0 is still excluded, so the answer is false because of the missing end index and not
    // because the range has no exclusions.
    EXPECT_FALSE(storage->HasExcludedDataInRange(0, ZData::NoDataIndex));

    const QByteArray file = ReadFile(storage->GetCacheTempFileName());
    unsigned int attributes = 0;
    // The first four bytes are the attribute word of text 0, which the inclusion of 1 and 2 left
    // excluded.
    std::memcpy(&attributes, file.constData(), 4);
    EXPECT_EQ(attributes, ZDataValue::ExcludedFlag | ZDataValue::StateText);
}

TEST_F(ZStringCacheTest, OpenReadsTheCountedRecordsAndNoMore)
{
    // The file is written by hand with three complete records while the element counts two, so
    // only the count can keep the third out.
    QFile f(StagingFile(QStringLiteral("data/Z_0742a010_2.tmp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TextRecord(2, QStringLiteral("0.00")));
    f.write(TextRecord(2, QStringLiteral("1.50")));
    f.write(TextRecord(2, QStringLiteral("junk")));
    f.close();

    QDomElement element = mDoc.createElement(QStringLiteral("DependentStorageElement"));
    // The path is written with a backslash although the file was made with a forward slash; both
    // must lead to the same file.
    element.setAttribute(QStringLiteral("FileName"), QStringLiteral("data\\Z_0742a010_2.tmp"));
    element.setAttribute(QStringLiteral("DataCacheDataSize"), QStringLiteral("2"));
    ZStringCache storage;
    storage.SetReleaseStorageOnDestroy(false);
    storage.Open(element);
    EXPECT_EQ(Texts(storage), (QStringList{"0.00", "1.50"}));
    // The element names no epsilon, so this is the value a storage has when nothing was saved for
    // it.
    EXPECT_EQ(storage.GetEpsilon(), 1e-9);

    // Appending continues behind the records that were read.
    ASSERT_EQ(storage.AddData(ZStringValue(QStringLiteral("x"))), DataError::NoError);
    // Two records of 16 bytes end at offset 32, and the new one takes 8 + 2 bytes there, over the
    // start of the uncounted third. Appending at the end of the file instead would leave that
    // record to be read as the third text.
    EXPECT_EQ(ReadFile(StagingFile(QStringLiteral("data/Z_0742a010_2.tmp"))).mid(32, 10), TextRecord(2, "x"));
}

TEST_F(ZStringCacheTest, OpenStopsAtARecordThatRunsPastTheFile)
{
    struct Case
    {
        const char* name;
        QByteArray tail;
        const char* count;
    };
    // A well-formed record whose length field, bytes 4 to 7, is then replaced by a number far
    // beyond the file. Its attributes and characters stay intact, so only the length can stop the
    // read.
    QByteArray overlong = TextRecord(2, QStringLiteral("abc"));
    const unsigned int huge = 0x7FFFFFF0;
    overlong.replace(4, 4, reinterpret_cast<const char*>(&huge), 4);
    // Each tail follows one good record, and each count promises more than can be read. In the
    // last case only three of the eight header bytes exist.
    const Case cases[] = {
        {"count beyond the records", QByteArray(), "4000000000"},
        {"length beyond the file", overlong, "3"},
        {"header cut short", QByteArray("\x02\x00\x00", 3), "3"},
    };
    for (const Case& c : cases)
    {
        const QString relative = QStringLiteral("data/Z_0000beef_9.tmp");
        QFile f(StagingFile(relative));
        // The cases share one file name, so the file is cut to nothing first; otherwise a longer
        // tail from the case before could remain.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(TextRecord(2, QStringLiteral("ok")));
        f.write(c.tail);
        f.close();

        QDomElement element = mDoc.createElement(QStringLiteral("DependentStorageElement"));
        element.setAttribute(QStringLiteral("FileName"), relative);
        element.setAttribute(QStringLiteral("DataCacheDataSize"), QString::fromLatin1(c.count));
        ZStringCache storage;
        storage.SetReleaseStorageOnDestroy(false);
        storage.Open(element);
        EXPECT_EQ(Texts(storage), QStringList{"ok"}) << c.name;
        // The next save must write the number of texts that were read, not repeat the count from
        // the opened element.
        EXPECT_EQ(SaveElement(storage).attribute(QStringLiteral("DataCacheDataSize")), QStringLiteral("1"))
            << c.name;
    }
}

TEST_F(ZStringCacheTest, AFileThatCannotGrowIsReportedAndTheSavedCountMatchesIt)
{
    auto storage = Make();
    ASSERT_EQ(storage->AddData(ZStringValue(QStringLiteral("a"))), DataError::NoError);
    const QString longText(4000, QLatin1Char('x'));
    {
        // The first record takes 10 bytes and the long one 8008, together 8018, so the file cannot
        // stay within its 8000 bytes.
        FileSizeLimit limit(8000);
        EXPECT_EQ(storage->AddData(ZStringValue(longText)), DataError::FileSystemError);
    }
    // Still set after the limit has gone: the storage remembers the failure until list and file
    // match again.
    EXPECT_TRUE(storage->HasGrowthFailed());
    // Reads still see the new text; the file and the document hold the text before it.
    EXPECT_EQ(storage->GetDataSize(), 2u);
    ZStringValue v;
    ASSERT_EQ(storage->GetDataAtIndex(1, v), DataError::NoError);
    EXPECT_EQ(v.GetString(), longText);
    // The list has two texts and the file one. The save goes by this smaller number.
    EXPECT_EQ(storage->GetMirroredCount(), 1u);
    QDomElement element = SaveElement(*storage);
    EXPECT_EQ(element.attribute(QStringLiteral("DataCacheDataSize")), QStringLiteral("1"));

    // A copy of the file as it stands opens as the document says; the storage keeps its own file.
    const QString copy = QStringLiteral("data/Z_0742a010_9.tmp");
    ASSERT_TRUE(QFile::copy(storage->GetCacheTempFileName(), StagingFile(copy)));
    // The element is pointed at the copy, so the reopened storage does not take over the file that
    // the first one is still using.
    element.setAttribute(QStringLiteral("FileName"), copy);
    ZStringCache reopened;
    reopened.Open(element);
    EXPECT_EQ(Texts(reopened), QStringList{"a"});

    // A later change that fits is written again, but still reported while the last text is missing.
    EXPECT_EQ(storage->ModifyDataAtIndex(0, ZStringValue(QStringLiteral("b"))), DataError::FileSystemError);
    // The edit above returned an error, yet its own text was written: the error tells of the text
    // still missing, not of this one.
    EXPECT_EQ(ReadFile(storage->GetCacheTempFileName()).left(10), TextRecord(2, "b"));
    // Removing the text that did not fit brings list and file together again.
    EXPECT_EQ(storage->DeleteDataAtIndex(1), DataError::NoError);
    EXPECT_EQ(SaveElement(*storage).attribute(QStringLiteral("DataCacheDataSize")), QStringLiteral("1"));
}

TEST_F(ZStringCacheTest, CloneAndClear)
{
    auto storage = Make(true);
    for (const char* t : {"a", "", "c"})
        storage->AddData(*t ? ZStringValue(QString::fromLatin1(t)) : ZStringValue());
    // The caller owns the clone, so it goes straight into a smart pointer.
    std::unique_ptr<IDataStorage> copy(storage->Clone());
    ASSERT_TRUE(copy);
    auto* text = dynamic_cast<ZStringCache*>(copy.get());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->GetKeepTrailingEmptyValues());
    // With a shared file, an edit or a clear of one storage would change the records of the other.
    EXPECT_NE(text->GetCacheTempFileName(), storage->GetCacheTempFileName());
    EXPECT_EQ(Texts(*copy), Texts(*storage));
    // The three records take 10, 8 and 10 bytes, so 30 bytes cover them all, including the empty
    // one in the middle.
    EXPECT_EQ(ReadFile(text->GetCacheTempFileName()).left(30),
              ReadFile(storage->GetCacheTempFileName()).left(30));

    ASSERT_EQ(storage->ClearCache(), DataError::NoError);
    EXPECT_EQ(storage->GetDataSize(), 0u);
    EXPECT_EQ(SaveElement(*storage).attribute(QStringLiteral("DataCacheDataSize")), QStringLiteral("0"));
    // Clearing the original must leave the texts of the copy alone.
    EXPECT_EQ(copy->GetDataSize(), 3u);
}

TEST_F(ZStringCacheTest, ATextLongerThanTheCapIsRefusedWithoutReadingIt)
{
    // A sparse file holds the claimed bytes, so only the cap stands between the claim and memory.
    const quint32 claimed = ZStringValue::MaxTextBytes + 2;
    QFile f(StagingFile(QStringLiteral("data/Z_0742a010_3.tmp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TextRecord(2, QStringLiteral("ok")));
    // A valid header for a text one UTF-16 code unit longer than allowed. The length stays even,
    // so only its size speaks against it.
    const quint32 header[2] = {2, claimed};
    f.write(reinterpret_cast<const char*>(header), sizeof header);
    // Extends the file by the claimed bytes without writing them. The record then lies inside the
    // file, so the check for running past its end cannot be what stops the read.
    ASSERT_TRUE(f.resize(f.size() + claimed));
    f.close();

    QDomElement element = mDoc.createElement(QStringLiteral("DependentStorageElement"));
    element.setAttribute(QStringLiteral("FileName"), QStringLiteral("data/Z_0742a010_3.tmp"));
    element.setAttribute(QStringLiteral("DataCacheDataSize"), QStringLiteral("2"));
    ZStringCache storage;
    storage.Open(element);
    // The record before the refused one is kept, as with any other record that ends the reading
    // early.
    EXPECT_EQ(Texts(storage), QStringList{"ok"});
}
