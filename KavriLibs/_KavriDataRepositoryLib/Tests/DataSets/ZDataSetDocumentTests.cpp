/*
 * Saves a data set into a DOM element, opens that element in a second set and compares the two,
 * covering values, exclusion marks, offsets, symbol, statistics and deletion records. The input is
 * either an element written by a filled set or XML text parsed by the fixture. Stored values are
 * not in the XML: storage elements name block files in the staging folder, so a test that opens
 * them while the source set is alive first moves to a fresh folder. Transactions go through their
 * own pair of calls into a separate element, and are opened after the values.
 */
#include "DataSetTestSupport.h"
#include "DomUtils.h"
#include "ZDataSetTransactionRecord.h"
#include "ZDataStats.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

using namespace KavriTest;
using ZData::DataError;

namespace
{
class DataSetDocumentTest : public DataSetFixture
{
protected:
    // The caller supplies the document, so it lives on beside the element that is returned. The
    // check is an EXPECT because ASSERT macros need a function returning void; after malformed XML
    // the test goes on with a null element.
    static QDomElement Parse(QDomDocument& document, const char* xml)
    {
        EXPECT_TRUE(document.setContent(QByteArray(xml)));
        return document.documentElement();
    }

    // Creates the elements the tests save into. They are not appended to the document, since Save
    // and Open work on the bare element.
    QDomDocument mDocument;
};
} // namespace

TEST_F(DataSetDocumentTest, SavedSetOpensInAFreshStagingFolderWithItsValuesMarksAndOffsets)
{
    auto set = MakeFilledSet(6);
    set->SetName(QStringLiteral("Run A"));
    set->SetZeroOffsetValue(1.5);
    // Receives the ID of the exclusion; this test only needs it as an argument and checks the
    // marks themselves further down.
    ExperimentUID id;
    ASSERT_EQ(set->ExcludeDataRange(id, 1, 2), 0u);
    ASSERT_EQ(set->_OffsetDependentValues(0.25, false), 0u);
    // A second segment makes Save write more than one DataSegmentElement, which the counts of 2
    // below rely on. The following Fill puts its values into this new segment.
    set->AddNewSegment(NewCache(), NewCache());
    Fill(*set, {6, 7});

    QDomElement element = mDocument.createElement(QStringLiteral("DataSet"));
    set->Save(element);
    EXPECT_EQ(element.attribute("Name"), QStringLiteral("Run A"));
    EXPECT_EQ(element.attribute("DataSetIndVarType"), QStringLiteral("1"));
    EXPECT_EQ(element.attribute("DataSetID"), QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"));
    EXPECT_EQ(element.attribute("DataGroupNumber"), QStringLiteral("7"));
    EXPECT_EQ(element.attribute("DataGroup"), QStringLiteral("4095"));
    EXPECT_EQ(element.attribute("DataSetReadOnly"), QStringLiteral("FALSE"));
    EXPECT_EQ(element.attribute("ZeroOffsetValue"), QStringLiteral("1.5"));
    EXPECT_EQ(element.attribute("DataHasBeenDeleted"), QStringLiteral("FALSE"));
    // Checking attributes by name would not notice a changed order or an additional attribute.
    // Comparing the whole list catches both.
    EXPECT_EQ(DomUtils::AttributeOrder(element),
              QStringList({"Name", "DataSetIndVarType", "DataSetID", "DataGroupNumber", "DataGroup",
                           "DataSetReadOnly", "ZeroOffsetValue", "DataHasBeenDeleted"}));
    QDomElement symbol = element.firstChildElement();
    EXPECT_EQ(symbol.tagName(), QStringLiteral("DataSymbol"));
    // A set not drawn yet is saved with the symbol it takes then, which it keeps and opens with.
    ASSERT_TRUE(set->HasDataSetSymbol());
    EXPECT_EQ(symbol.attribute("Shape"), QString::number(set->GetDataSetSymbol()->GetShape()));
    EXPECT_EQ(symbol.attribute("RGBColor"), QString::number(set->GetDataSetSymbol()->GetColor().GetARGB()));
    // elementsByTagName searches at any depth and finds one element per segment. The next check
    // fixes the order of the children: the symbol first, then the segments.
    EXPECT_EQ(element.elementsByTagName("DataSegmentElement").count(), 2);
    EXPECT_EQ(symbol.nextSiblingElement().tagName(), QStringLiteral("DataSegmentElement"));

    // The move comes after Save, which writes the file names, and before Open, which reads the
    // files from the new folder.
    MoveToFreshStagingFolder(QStringLiteral("second"));
    ZDataSet opened(&owner);
    opened.Open(element);
    EXPECT_EQ(opened.GetDataSetID(), set->GetDataSetID());
    EXPECT_EQ(opened.GetSegmentCount(), 2);
    EXPECT_EQ(Independents(opened), Independents(*set));
    EXPECT_EQ(Dependents(opened), Dependents(*set));
    EXPECT_EQ(Excluded(opened), Excluded(*set));
    EXPECT_DOUBLE_EQ(opened.GetCurrentDependentValueOffset(), 0.25);
    EXPECT_DOUBLE_EQ(opened.GetZeroOffsetValue(), 1.5);
    // Both sides are dereferenced, so this compares the symbols' contents and not the two
    // pointers.
    EXPECT_TRUE(*opened.GetDataSetSymbol() == *set->GetDataSetSymbol());
    EXPECT_FALSE(opened.IsReadOnly());
    // Transactions are the caller's to save and open.
    EXPECT_FALSE(opened.HasTransaction());
}

TEST_F(DataSetDocumentTest, MissingAttributesTakeTheirDefaults)
{
    // The full save only serves to obtain a valid segment element. That element is then hung under
    // a hand-made one whose sole attribute is Name, so the other attributes are really absent when
    // the set opens.
    auto source = MakeFilledSet(2);
    QDomElement saved = mDocument.createElement(QStringLiteral("DataSet"));
    source->Save(saved);
    QDomElement element = mDocument.createElement(QStringLiteral("DataSet"));
    element.setAttribute(QStringLiteral("Name"), QStringLiteral("only"));
    // appendChild would take the node out of its old parent, hence the clone. The argument true
    // copies the children as well, without which the segment would arrive without its storage
    // elements.
    element.appendChild(saved.firstChildElement(QStringLiteral("DataSegmentElement")).cloneNode(true));

    // The source still holds its block files open: the opened set reads copies.
    MoveToFreshStagingFolder(QStringLiteral("second"));
    auto set = MakeTimeSet(true, true);
    // A value set before Open shows what a missing ZeroOffsetValue does: the set keeps its 3.0 and
    // does not go back to zero. The ID, group number and group, in contrast, end up null or 0.
    set->SetZeroOffsetValue(3.0);
    set->Open(element);
    EXPECT_TRUE(set->GetDataSetID().IsNull());
    EXPECT_EQ(set->GetDataGroupNumber(), 0u);
    EXPECT_EQ(int(set->GetDataGroup()), 0);
    EXPECT_TRUE(set->IsReadOnly());
    EXPECT_DOUBLE_EQ(set->GetZeroOffsetValue(), 3.0);
    EXPECT_FALSE(set->DataHasBeenDeleted());
    EXPECT_EQ(set->GetName(), QStringLiteral("only"));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{0, 10}));
}

TEST_F(DataSetDocumentTest, ElementWithoutSegmentsLeavesOneEmptySegment)
{
    auto set = MakeFilledSet(3);
    // The set starts with two filled segments, so the later count of one segment and zero values
    // shows that Open dropped the old content although the element had nothing to put in its
    // place.
    set->AddNewSegment(NewCache(), NewCache());
    Fill(*set, {3});
    QDomElement element = mDocument.createElement(QStringLiteral("DataSet"));
    // A segment without both storage elements is not taken either.
    element.appendChild(mDocument.createElement(QStringLiteral("DataSegmentElement")));
    set->Open(element);
    EXPECT_EQ(set->GetSegmentCount(), 1);
    EXPECT_EQ(set->GetDataSize(), 0u);
    // Appending one value proves that the remaining segment has working storage and is not just an
    // empty shell.
    Fill(*set, {0});
    EXPECT_EQ(set->GetDataSize(), 1u);

    // This set is built from the owner alone, without caches. Its single segment gets a text
    // column for the dependent values, unlike the set above, which started with number columns.
    ZDataSet fresh(&owner);
    fresh.Open(element);
    ASSERT_EQ(fresh.GetSegmentCount(), 1);
    EXPECT_TRUE(fresh.GetSegment(0)->GetDependentStorage()->IsStringStorage());
}

TEST_F(DataSetDocumentTest, OpenedSymbolTakesOneStepOfTheSharedSequence)
{
    // The symbol sequence is static and shared by all sets, so it is reset to a known start. Its
    // first two symbols are noted and it is reset again, which lets the opened set draw from the
    // beginning.
    ZDataSymbol::Reset();
    const ZDataSymbol first = ZDataSymbol::NextSymbol();
    const ZDataSymbol second = ZDataSymbol::NextSymbol();
    ZDataSymbol::Reset();

    QDomDocument document;
    // The XML gives a shape but no RGBColor. The shape therefore comes from the file, while the
    // color stays that of the sequence symbol the set took when opening.
    QDomElement element = Parse(document, "<DataSet><DataSymbol Shape=\"5\"/></DataSet>");
    ZDataSet set(&owner);
    set.OpenAttributes(element);
    ASSERT_TRUE(set.HasDataSetSymbol());
    EXPECT_EQ(set.GetDataSetSymbol()->GetShape(), ZDataSymbol::TriangleDown);
    EXPECT_EQ(set.GetDataSetSymbol()->GetColor(), first.GetColor());
    // If opening had taken no step, this would return the first symbol, and after two steps the
    // third. Equality with the second one pins the step count to one.
    EXPECT_TRUE(ZDataSymbol::NextSymbol() == second);

    QDomElement symbolOnly = mDocument.createElement(QStringLiteral("DataSetAttributes"));
    set.SaveSymbolAttributes(symbolOnly);
    EXPECT_EQ(symbolOnly.attributes().count(), 1);
    EXPECT_EQ(symbolOnly.firstChildElement(QStringLiteral("DataSymbol")).attribute(QStringLiteral("Shape")),
              QStringLiteral("5"));
}

TEST_F(DataSetDocumentTest, StatisticsChildIsReadAndKept)
{
    QDomDocument document;
    // Flags are accepted both as TRUE and as 1. Mean is not mentioned, so it has to come out
    // invalid, and yet the statistics as a whole count as complete.
    QDomElement element = Parse(document, "<DataSet><Statistics StatMinValid=\"TRUE\" StatMin=\"-2\" "
                                          "StatCountValid=\"1\" StatCount=\"7\"/></DataSet>");
    ZDataSet set(&owner);
    set.Open(element);
    ASSERT_NE(set.GetStatistics(), nullptr);
    const QList<ZPhysicalQuantity>& stats = set.GetStatistics()->GetCurrentStatistics();
    EXPECT_TRUE(stats[ZStatisticsInfo::Minimum].IsValid());
    EXPECT_EQ(stats[ZStatisticsInfo::Minimum].GetValue(), -2.0);
    EXPECT_TRUE(stats[ZStatisticsInfo::Count].IsValid());
    EXPECT_FALSE(stats[ZStatisticsInfo::Mean].IsValid());
    EXPECT_TRUE(set.GetStatistics()->IsComplete());

    QDomElement saved = mDocument.createElement(QStringLiteral("DataSet"));
    set.Save(saved);
    // Statistics that were read stay with the set in memory, but Save does not write them back.
    EXPECT_TRUE(saved.firstChildElement(QStringLiteral("Statistics")).isNull());
}

// ---- Transactions ----

TEST_F(DataSetDocumentTest, DeletionIsSavedWithItsKeptCachesAndRecoversAfterOpening)
{
    auto set = MakeFilledSet(10);
    ExperimentUID id;
    // Both ends of the range are included: indexes 4 to 6 are three values, which gives
    // RestoreIndex 4 and RestoreCount 3 below, and three values in each kept cache.
    ASSERT_EQ(set->DeleteDataRangeAtIndex(id, 4, 6, true), 0u);
    QDomElement element = mDocument.createElement(QStringLiteral("DataSetTransactions"));
    set->SaveTransactions(element);

    QDomElement record = element.firstChildElement(QStringLiteral("TransactionRecord"));
    EXPECT_EQ(record.attribute("TransactionRecordType"), QStringLiteral("0"));
    EXPECT_EQ(record.attribute("TransactionRecordID"), id.ToString());
    QDomElement deletion = record.firstChildElement(QStringLiteral("DeletionTransaction"));
    EXPECT_EQ(deletion.attribute("RestoreIndex"), QStringLiteral("4"));
    EXPECT_EQ(deletion.attribute("RestoreCount"), QStringLiteral("3"));
    QDomElement independent = deletion.firstChildElement();
    QDomElement dependent = independent.nextSiblingElement();
    EXPECT_EQ(independent.tagName(), QStringLiteral("IndependentStorageElement"));
    EXPECT_EQ(dependent.tagName(), QStringLiteral("DependentStorageElement"));
    // Both columns of the deleted block are kept in files of their own, so recovery needs these
    // files as well as the record.
    for (const QDomElement& kept : {independent, dependent})
    {
        EXPECT_EQ(kept.attribute("StorageType"), QStringLiteral("0"));
        EXPECT_TRUE(ZStorageCacheBase::IsValidRelativeBlockFilePath(kept.attribute("FileName")));
        EXPECT_EQ(kept.attribute("DataCacheDataSize"), QStringLiteral("3"));
    }
    EXPECT_TRUE(record.nextSiblingElement().isNull());

    // Save writes no transactions, so the remaining seven values go into an element of their own.
    // Opening takes the values first and the transactions second, because the deleted block is put
    // back among values already there.
    QDomElement values = mDocument.createElement(QStringLiteral("DataSet"));
    set->Save(values);
    MoveToFreshStagingFolder(QStringLiteral("second"));
    ZDataSet opened(&owner);
    opened.Open(values);
    opened.OpenTransactions(element);
    // The ID handed out by the deletion in the first set finds the record in the second one, since
    // it travels as TransactionRecordID.
    ASSERT_EQ(opened.RecoverDeletedDataBlock(id), 0u);
    EXPECT_EQ(Dependents(opened), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST_F(DataSetDocumentTest, OpeningTransactionsSkipsWhatItCannotUse)
{
    QDomDocument document;
    // Of six records three survive. Type 7 is unknown, and the last two are dropped because their
    // OffsetTransaction and DeletionTransaction are empty. In the exclusion record, action 3 is
    // dropped and action 2 over 4 to 5 stays. The record without a type is read as a deletion.
    QDomElement element = Parse(
        document,
        "<DataSetTransactions>"
        "<TransactionRecord TransactionRecordType=\"7\" "
        "TransactionRecordID=\"{00000000-0000-0000-0000-000000000007}\"/>"
        "<TransactionRecord TransactionRecordType=\"1\" "
        "TransactionRecordID=\"{00000000-0000-0000-0000-000000000001}\">"
        "<ExclusionTransaction><ExclusionRecoveryRecord RecoveryAction=\"3\" RecoveryBeginIndex=\"1\" "
        "RecoveryEndIndex=\"2\"/>"
        "<ExclusionRecoveryRecord RecoveryAction=\"2\" RecoveryBeginIndex=\"4\" RecoveryEndIndex=\"5\"/>"
        "</ExclusionTransaction></TransactionRecord>"
        "<TransactionRecord><DeletionTransaction RestoreIndex=\"2\">"
        "<IndependentStorageElement StorageType=\"4\" CacheDataCount=\"9\"/>"
        "<DependentStorageElement StorageType=\"0\" FileName=\"../outside.tmp\" DataCacheDataSize=\"1\"/>"
        "</DeletionTransaction></TransactionRecord>"
        "<TransactionRecord TransactionRecordType=\"2\"><OffsetTransaction "
        "CurrentDependentDataOffset=\"1.5\"/>"
        "</TransactionRecord>"
        "<TransactionRecord TransactionRecordType=\"2\"><OffsetTransaction/></TransactionRecord>"
        "<TransactionRecord TransactionRecordType=\"0\"><DeletionTransaction/></TransactionRecord>"
        "</DataSetTransactions>");
    auto set = MakeFilledSet(10);
    set->OpenTransactions(element);
    const ZDataSet::TransactionList& records = set->GetTransactions();
    // ASSERT ends the test on a wrong size, before the indexing below could run past the list.
    ASSERT_EQ(records.size(), 3);

    EXPECT_EQ(records[0]->type, unsigned(ZDataSet::ModifiedDataTransactionRecord::Exclusion));
    EXPECT_EQ(records[0]->id.ToString(), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(records[0]->exclusion, (QVector<IncludeExcludeRecoveryRec>{{2, 4, 5}}));

    EXPECT_EQ(records[1]->type, unsigned(ZDataSet::ModifiedDataTransactionRecord::Deletion));
    EXPECT_TRUE(records[1]->id.IsNull());
    // Only RestoreIndex is given in the XML; the count reads as 1 without its attribute. The Index
    // storage has no file and is described by its count of 9 alone.
    EXPECT_EQ(records[1]->deletion->restoreIndex, 2u);
    EXPECT_EQ(records[1]->deletion->restoreCount, 1u);
    EXPECT_EQ(records[1]->deletion->independent.kind, int(IDataStorage::StorageType::Index));
    EXPECT_EQ(records[1]->deletion->independent.count, 9u);
    // A file name outside the staging "data" folder is not opened.
    ASSERT_NE(records[1]->deletion->dependent.storage, nullptr);
    EXPECT_EQ(records[1]->deletion->dependent.storage->GetDataSize(), 0u);

    EXPECT_EQ(records[2]->type, unsigned(ZDataSet::ModifiedDataTransactionRecord::Offset));
    EXPECT_TRUE(records[2]->offset.dependent);
    EXPECT_EQ(records[2]->offset.offset, 1.5);

    // The re-saved list carries what was read.
    QDomElement saved = mDocument.createElement(QStringLiteral("DataSetTransactions"));
    // Counting the saved elements shows that skipped records and the skipped recovery action do
    // not reappear: three records and one action are written.
    set->SaveTransactions(saved);
    EXPECT_EQ(saved.elementsByTagName(QStringLiteral("TransactionRecord")).count(), 3);
    EXPECT_EQ(saved.elementsByTagName(QStringLiteral("ExclusionRecoveryRecord")).count(), 1);
}
