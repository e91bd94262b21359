/*
 * Checks the numbering of objects per namespace, the default names built from those numbers, and
 * the register of sensor names. All three keep their state in statics or a single shared instance,
 * so a number or name left by one test would change the results of the next. The two fixtures
 * therefore reset that state before and after each test, while the factory test swaps and frees
 * the shared instance itself. Documents go in and out as XML text through two small helpers, which
 * lets a test compare the whole saved form.
 */
#include "Namespace.h"
#include "SensorNumberFactory.h"
#include "ZNamespaceFactory.h"
#include "ZNumberedObjectID.h"

#include <QDomDocument>
#include <QtMessageHandler>
#include <gtest/gtest.h>

using Namespaces::ZNamespaceFactory;
using Namespaces::ZNumberedObjectID;

namespace
{
using Numbers = QList<unsigned int>;

// Outlives a single test, so a test clears it before it installs CaptureMessage.
QStringList gMessages;
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gMessages.append(message);
}

class NumberedObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { ZNumberedObjectID::Reset(); }
    void TearDown() override { ZNumberedObjectID::Reset(); }
};

QString SaveToText()
{
    QDomDocument doc;
    QDomElement root = doc.createElement("NameFactory");
    doc.appendChild(root);
    ZNumberedObjectID::Save(root);
    // An indent of -1 makes Qt write no line breaks or spaces between elements, so the tests can
    // compare against a one-line literal.
    return doc.toString(-1);
}

void OpenFromText(const QString& xml)
{
    QDomDocument doc;
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // numbering unchanged. It also requires the helper to return void.
    ASSERT_TRUE(doc.setContent(xml));
    QDomElement root = doc.documentElement();
    ZNumberedObjectID::Open(root);
}
} // namespace

TEST_F(NumberedObjectTest, CreateCountsUpAndReusesOnlyTheHighestRecycledNumber)
{
    EXPECT_EQ(1u, ZNumberedObjectID::Create("Run").GetValue());
    EXPECT_EQ(2u, ZNumberedObjectID::Create("Run").GetValue());
    ZNumberedObjectID third = ZNumberedObjectID::Create("Run");
    EXPECT_EQ(3u, third.GetValue());
    EXPECT_EQ(1u, ZNumberedObjectID::Create("Trial").GetValue());

    third.Delete(true);
    // Whether a number is recycled is looked up in the shared numbering, not stored in the object.
    // Creating 3 again below therefore also changes what this older object answers.
    EXPECT_TRUE(third.IsRecycled());
    EXPECT_EQ(ZNumberedObjectID("Run", 3), ZNumberedObjectID::Create("Run"));
    EXPECT_FALSE(third.IsRecycled());
    // Number 3 is in use again by now, so Restore finds nothing to bring back and must not list it
    // twice.
    third.Restore();
    EXPECT_EQ((Numbers{1, 2, 3}), ZNumberedObjectID::createdIDs("Run"));
}

TEST_F(NumberedObjectTest, RestoreInsertsInAscendingPlace)
{
    for (int i = 0; i < 3; ++i)
        ZNumberedObjectID::Create("Run");
    ZNumberedObjectID two("Run", 2);
    two.Delete(true);
    two.Delete(true); // a second recycling changes nothing
    EXPECT_EQ((Numbers{1, 3}), ZNumberedObjectID::createdIDs("Run"));
    EXPECT_EQ((Numbers{2}), ZNumberedObjectID::recycledIDs("Run"));

    two.Restore();
    EXPECT_EQ((Numbers{1, 2, 3}), ZNumberedObjectID::createdIDs("Run"));
    EXPECT_TRUE(ZNumberedObjectID::recycledIDs("Run").isEmpty());
    // The next number is one above the highest created one: 3 + 1 = 4.
    EXPECT_EQ(4u, ZNumberedObjectID::GetNextObjectNumber("Run"));
}

TEST_F(NumberedObjectTest, DeletingANumberNotCreatedOnlyLogs)
{
    ZNumberedObjectID::Create("Run");
    ZNumberedObjectID two = ZNumberedObjectID::Create("Run");
    two.Delete(true);

    gMessages.clear();
    // The handler is process-wide, so it is installed for the one call only and put back before
    // the assertions; a failing ASSERT would otherwise return with it still installed.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    two.Delete(false);
    qInstallMessageHandler(previous);

    ASSERT_EQ(1, gMessages.size());
    // Only the start and the end of the message are pinned; the text between them may vary.
    EXPECT_TRUE(gMessages[0].startsWith("In "));
    EXPECT_TRUE(gMessages[0].endsWith(": ZNumberedObjectID was not created by Create()"));
    // The refused Delete(false) must not drop the number from the recycled list either.
    EXPECT_TRUE(two.IsRecycled());
    EXPECT_EQ((Numbers{1}), ZNumberedObjectID::createdIDs("Run"));
}

TEST_F(NumberedObjectTest, DeleteWithoutRecyclingForgetsTheNumber)
{
    ZNumberedObjectID one = ZNumberedObjectID::Create("Run");
    // Without recycling the number ends up in neither list, so the Restore that follows has
    // nothing to put back.
    one.Delete(false);
    one.Restore();
    EXPECT_TRUE(ZNumberedObjectID::createdIDs("Run").isEmpty());
    EXPECT_FALSE(one.IsRecycled());
}

TEST_F(NumberedObjectTest, SaveWritesCreatedNumbersAndOpenRestoresThem)
{
    ZNumberedObjectID::Create("Run");
    ZNumberedObjectID::Create("Run");
    ZNumberedObjectID::Create("Run").Delete(true); // recycled numbers are not saved

    const QString xml = SaveToText();
    EXPECT_EQ(QString("<NameFactory><namespace name=\"Run\"><nameID value=\"1\"/><nameID value=\"2\"/>"
                      "</namespace></NameFactory>"),
              xml);

    // Created after the save, so its absence after Open shows that Open replaces the whole
    // numbering and does not merge into it. The recycled 3 is gone as well, and Create gives it
    // out again as 2 + 1.
    ZNumberedObjectID::Create("Trial");
    OpenFromText(xml);
    EXPECT_EQ((Numbers{1, 2}), ZNumberedObjectID::createdIDs("Run"));
    EXPECT_TRUE(ZNumberedObjectID::recycledIDs("Run").isEmpty());
    EXPECT_TRUE(ZNumberedObjectID::createdIDs("Trial").isEmpty());
    EXPECT_EQ(3u, ZNumberedObjectID::Create("Run").GetValue());
}

TEST_F(NumberedObjectTest, OpenSortsAndDropsNumbersCreateCouldNotHaveGiven)
{
    // Unsorted or repeated numbers would make Create hand out a number that is still in use.
    OpenFromText("<NameFactory>"
                 "<namespace name=\"Run\"><nameID value=\"5\"/><nameID value=\"2\"/><nameID value=\"-3\"/>"
                 "<nameID value=\"5\"/><nameID value=\"x\"/><nameID value=\"4294967296\"/></namespace>"
                 "<namespace name=\"Trial\"/>"
                 "</NameFactory>");
    // Of the six values, -3 and x are not unsigned numbers, 4294967296 is one above the largest
    // 32-bit number, and the second 5 is a repeat. That leaves 5 and 2, which are sorted, so the
    // next number is 6.
    EXPECT_EQ((Numbers{2, 5}), ZNumberedObjectID::createdIDs("Run"));
    EXPECT_EQ(6u, ZNumberedObjectID::Create("Run").GetValue());
    EXPECT_EQ(1u, ZNumberedObjectID::Create("Trial").GetValue());
}

TEST_F(NumberedObjectTest, OpenOfAnElementWithoutNamespacesEmptiesTheNumbering)
{
    ZNumberedObjectID::Create("Run");
    OpenFromText("<NameFactory/>");
    EXPECT_EQ(QString("<NameFactory/>"), SaveToText());
}

TEST_F(NumberedObjectTest, IdentityAndNullValues)
{
    EXPECT_EQ(0u, ZNumberedObjectID::Null.GetValue());
    EXPECT_EQ(Namespaces::Namespace::None, ZNumberedObjectID::Null.GetNamespace());
    EXPECT_EQ(ZNumberedObjectID::Null, ZNumberedObjectID());
    // A number given without a namespace belongs to the namespace called None.
    EXPECT_EQ(ZNumberedObjectID("None", 7), ZNumberedObjectID(7));
    EXPECT_NE(ZNumberedObjectID("Run", 7), ZNumberedObjectID("Trial", 7));
    EXPECT_EQ(7u, static_cast<unsigned int>(ZNumberedObjectID::FromValue("Run", 7)));
    EXPECT_TRUE(ZNumberedObjectID::createdIDs("Run").isEmpty()); // FromValue registers nothing
}

namespace
{
// Installs a format for one namespace only, so that the test can see both a formatted name and the
// answer for a namespace without a format.
class RunNameFactory : public ZNamespaceFactory
{
public:
    RunNameFactory() { mNameFormats.insert(Namespaces::Namespace::Run, "Run #%1"); }
};
} // namespace

TEST(NamespaceFactoryTest, DefaultNamesFromTheInstalledFormats)
{
    // The current instance is freed before the static pointer is overwritten, since nothing would
    // refer to it afterwards.
    ZNamespaceFactory::FreeInstance();
    ZNamespaceFactory::sInstance = new RunNameFactory();
    ZNamespaceFactory* factory = ZNamespaceFactory::Instance();
    EXPECT_EQ(QString("Run #3"), factory->GetDefaultName(ZNumberedObjectID("Run", 3)));
    EXPECT_TRUE(factory->GetDefaultName(ZNumberedObjectID("Trial", 3)).isEmpty());
    // A plain string carries no number, so this overload answers a fixed text even for a namespace
    // that has a format.
    EXPECT_EQ(QString("Bad namespace type"), factory->GetDefaultName(QString("Run")));
    EXPECT_EQ(QString("*"), factory->GetNullObjectName("Run"));
    EXPECT_EQ(QString("*"), factory->GetCommonObjectName("Run"));

    ZNumberedObjectID::Create("Run");
    // Resetting the factory also empties the shared numbering, not just the factory's own state.
    factory->Reset();
    EXPECT_TRUE(ZNumberedObjectID::createdIDs("Run").isEmpty());

    ZNamespaceFactory::FreeInstance();
    // With no instance installed, Instance makes a plain factory. It has no formats, so the name
    // is empty, and later calls answer the same object.
    ZNamespaceFactory* base = ZNamespaceFactory::Instance();
    EXPECT_TRUE(base->GetDefaultName(ZNumberedObjectID("Run", 3)).isEmpty());
    EXPECT_EQ(base, ZNamespaceFactory::Instance());
    ZNamespaceFactory::FreeInstance();
}

class SensorNumberFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { SensorNumberFactory::Instance()->Reset(); }
    void TearDown() override { SensorNumberFactory::Instance()->Reset(); }
};

TEST_F(SensorNumberFactoryTest, NamesAreRecordedOnceAndMatchedExactly)
{
    SensorNumberFactory* names = SensorNumberFactory::Instance();
    EXPECT_FALSE(names->SensorNameUsed("Force H8"));
    names->AddSensorName("Force H8");
    names->AddSensorName("Force H8");
    EXPECT_TRUE(names->SensorNameUsed("Force H8"));
    EXPECT_FALSE(names->SensorNameUsed("force h8"));
    EXPECT_EQ(names, SensorNumberFactory::Instance());
}

TEST_F(NumberedObjectTest, AfterTheLargestNumberTheLowestFreeOneIsTaken)
{
    // The highest number is already the largest 32-bit one, and adding 1 would wrap to 0. Create
    // then searches from the bottom: 3 is the first gap, and after that 5, because 4 is taken.
    // Both are inserted in ascending place.
    OpenFromText("<NameFactory><namespace name=\"Run\"><nameID value=\"1\"/><nameID value=\"2\"/>"
                 "<nameID value=\"4\"/><nameID value=\"4294967295\"/></namespace></NameFactory>");
    EXPECT_EQ(3u, ZNumberedObjectID::Create("Run").GetValue());
    EXPECT_EQ(5u, ZNumberedObjectID::Create("Run").GetValue());
    EXPECT_EQ((Numbers{1, 2, 3, 4, 5, 4294967295u}), ZNumberedObjectID::createdIDs("Run"));
}
