/*
 * Runs the document model of a live document manager against real folders and checks rows, roles
 * and signals together with what is left on disk. The fixture starts the store, borrows the model
 * from the manager and adds, finds and selects documents by name, so tests need not assume where a
 * new document lands. Signal spies are attached only after the documents are added, which keeps
 * signals from that preparation out of the counts.
 */
#include "DocumentTestSupport.h"

#include <QSignalSpy>
#include <memory>

namespace
{
using KavriTest::ReadBytes;
using KavriTest::TextDocument;
using KavriTest::TreeOf;
using KavriTest::WriteBytes;

// A library of documents "Create" (row 0), "Untitled 1" (current) and the names a test adds.
class ZAppDocumentModelTest : public KavriTest::DocumentStoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, and the text that names row 0 is set before the store
        // starts.
        DocumentStoreFixture::SetUp();
        ZAppDocumentManager::sCreateDocumentText = "Create";
        StartStore(true);
        model = manager->GetModel();
    }

    void AddDocument(const QString& name)
    {
        // The file holds the document's own name, so the bytes of a copy tell which document it
        // was made from.
        ASSERT_TRUE(WriteBytes(Base() + "/" + name + "/data/a.tmp", name.toUtf8()));
        model->AddDocument(std::make_unique<TextDocument>(name));
    }
    int RowOf(const QString& name) const
    {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->GetDocument(row)->GetName() == name)
                return row;
        return -1;
    }
    void Select(const QString& name)
    {
        ASSERT_TRUE(model->setData(model->index(RowOf(name)), true, ZAppDocumentModel::IsItemSelectedRole));
    }

    ZAppDocumentModel* model = nullptr;
};

TEST_F(ZAppDocumentModelTest, RolesAnswerByRowAndOnlyTheCurrentRowIsMarked)
{
    const QHash<int, QByteArray> names = model->roleNames();
    // The numbers are literals so that a shifted enum shows up here; Qt::UserRole is 256, which
    // makes the first role 257.
    const QHash<int, QByteArray> expected = {{257, "name"},           {258, "isItemSelectable"},
                                             {259, "isItemSelected"}, {260, "documentDate"},
                                             {261, "imageSource"},    {262, "isCurrentDocument"}};
    EXPECT_EQ(names, expected);

    AddDocument("Other");
    const QModelIndex create = model->index(0);
    const QModelIndex current = model->index(RowOf("Untitled 1"));
    const QModelIndex other = model->index(RowOf("Other"));
    EXPECT_EQ(model->data(create, 257).toString(), "Create");
    EXPECT_FALSE(model->data(create, 258).toBool());
    EXPECT_TRUE(model->data(other, 258).toBool());
    EXPECT_FALSE(model->data(create, 260).toDateTime().isValid());
    EXPECT_TRUE(model->data(current, 260).toDateTime().isValid());
    EXPECT_EQ(model->data(other, 261).toString(),
              QUrl::fromLocalFile(Base() + "/Other/thumbnail.png").toString());
    EXPECT_EQ(model->data(current, 262), QVariant(true));
    // Rows other than the current one give no value at all, not false.
    EXPECT_FALSE(model->data(other, 262).isValid());
    // Role 263 answers with the row number although roleNames() does not list it.
    EXPECT_EQ(model->data(other, 263).toInt(), other.row());
    EXPECT_FALSE(model->data(model->index(99), 257).isValid());
    EXPECT_FALSE(model->data(other, 300).isValid());

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // An empty value is accepted for this role and still announces one change, while the name role
    // below refuses writes.
    EXPECT_TRUE(model->setData(other, QVariant(), 261));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model->setData(other, "x", 257));
}

TEST_F(ZAppDocumentModelTest, ACopyBesideAnEarlierCopyCarriesTheCopyTextTwice)
{
    AddDocument("A");
    AddDocument("A - Copy");
    QSignalSpy created(manager.get(), &ZAppDocumentManager::DocumentCreated);
    Select("A");
    model->CopySelectedItems();
    ASSERT_NE(RowOf("A - Copy - Copy"), -1);
    // The bytes "A" prove the source was the selected document and not "A - Copy", whose file
    // holds its own name.
    EXPECT_EQ(ReadBytes(Base() + "/A - Copy - Copy/data/a.tmp"), QByteArray("A"));
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created[0][1].toString(), "A - Copy - Copy");
    EXPECT_EQ(model->GetSelectedDocuments().size(), 1);
}

TEST_F(ZAppDocumentModelTest, ARenameToAnUnfitNameIsRefusedAndChangesNothing)
{
    AddDocument("A");
    const QStringList before = TreeOf(Base());
    // Covers a path out of the library, a separator, the parent folder, an empty name, a name
    // already taken and an old name that no document has.
    const struct
    {
        const char* oldName;
        const char* newName;
    } refused[] = {{"A", "../x"}, {"A", "a/b"},        {"A", ".."},
                   {"A", ""},     {"A", "Untitled 1"}, {"Missing", "B"}};
    for (const auto& rename : refused)
    {
        EXPECT_FALSE(model->RenameDocument(1, rename.oldName, rename.newName)) << rename.newName;
        EXPECT_NE(RowOf("A"), -1);
    }
    EXPECT_EQ(TreeOf(Base()), before);
    // The tree comparison sees only what lies under Base(), so a folder moved to "../x" needs its
    // own check.
    EXPECT_FALSE(QFileInfo::exists(Base() + "/../x"));
}

TEST_F(ZAppDocumentModelTest, RenamingTheCurrentDocumentMovesItsStagingFolder)
{
    ASSERT_TRUE(model->RenameDocument(RowOf("Untitled 1"), "Untitled 1", "Walk"));
    EXPECT_EQ(manager->GetCurrentDocumentName(), "Walk");
    EXPECT_EQ(ZSettings().value("CurrentDocument").toString(), "Walk");
    EXPECT_EQ(Staging(), Base() + "/Walk");
    EXPECT_TRUE(QFileInfo::exists(Base() + "/Walk/main.xml"));
}

TEST_F(ZAppDocumentModelTest, DeletingTheSelectionRemovesFoldersButNeverRowZeroOrWhatALinkReaches)
{
    AddDocument("B");
    AddDocument("C");
    QDir().mkpath(PathOf("outside"));
    ASSERT_TRUE(WriteBytes(PathOf("outside/keep"), "keep"));
    // The library entry is a link to a folder outside it; deleting the entry must not follow the
    // link and empty that folder.
    ASSERT_TRUE(QFile::link(PathOf("outside"), Base() + "/Linked"));
    model->AddDocument(std::make_unique<TextDocument>("Linked"));
    Select("Untitled 1");
    Select("C");
    Select("Linked");
    // Row 0 accepts the selection, so its survival below is the work of the deletion itself.
    ASSERT_TRUE(model->setData(model->index(0), true, ZAppDocumentModel::IsItemSelectedRole));

    QSignalSpy deleted(manager.get(), &ZAppDocumentManager::CurrentDocumentDeleted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    model->DeleteSelectedItems();
    EXPECT_EQ(deleted.count(), 1);
    ASSERT_EQ(removed.count(), 3);
    // Argument 1 is the first row removed. Going from the highest row down keeps the numbers of
    // the rows still to be deleted valid.
    EXPECT_GT(removed[0][1].toInt(), removed[1][1].toInt());
    // Five rows (Create, Untitled 1, B, C, Linked) less the three removed.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->GetDocument(0)->GetName(), "Create");
    EXPECT_EQ(model->GetDocument(1)->GetName(), "B");
    EXPECT_FALSE(QFileInfo::exists(Base() + "/C"));
    EXPECT_FALSE(QFileInfo::exists(Base() + "/Untitled 1"));
    EXPECT_EQ(ReadBytes(PathOf("outside/keep")), QByteArray("keep"));
    // The manager keeps the deleted document's name, while the model no longer finds a current
    // document.
    EXPECT_EQ(manager->GetCurrentDocumentName(), "Untitled 1");
    EXPECT_EQ(model->GetCurrentDocument(), nullptr);
    EXPECT_FALSE(model->removeRows(0, 0));
    // Two rows are left, so five from row 1 run past the end and the whole request is refused.
    EXPECT_FALSE(model->removeRows(1, 5));
}
} // namespace
