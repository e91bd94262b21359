/*
 * Checks the names that KJNameSpaceFactory gives to runs and how it becomes the one
 * ZNamespaceFactory of the process. A test picks the language, creates the instance, calls Startup
 * and then reads names through the base class. Since the instance is shared, the fixture frees it
 * before and after each test.
 */
#include "KJNameSpaceFactory.h"
#include "LanguageFixture.h"
#include "Namespace.h"
#include "ZNumberedObjectID.h"

namespace
{
using Namespaces::Namespace;
using Namespaces::ZNamespaceFactory;
using Namespaces::ZNumberedObjectID;

class KJNameSpaceFactoryTest : public KJTest::LanguageFixture
{
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        ZNamespaceFactory::FreeInstance();
    }
    void TearDown() override
    {
        // Freed before the base fixture is torn down, the reverse of SetUp, so the factory goes
        // while the language set-up still stands.
        ZNamespaceFactory::FreeInstance();
        LanguageFixture::TearDown();
    }
};
} // namespace

TEST_F(KJNameSpaceFactoryTest, NamesRunsFromTheStringTableOnceStarted)
{
    UseLanguage(QStringLiteral("enu"));
    KJNameSpaceFactory::CreateInstance();
    ZNamespaceFactory* factory = ZNamespaceFactory::Instance();
    // Shows that the shared instance is the derived class; the checks that follow would mean
    // nothing with another factory.
    ASSERT_NE(dynamic_cast<KJNameSpaceFactory*>(factory), nullptr);
    EXPECT_EQ(factory->GetDefaultName(ZNumberedObjectID(Namespace::Run, 3)), QString()) << "before Startup";

    factory->Startup();
    EXPECT_EQ(factory->GetDefaultName(ZNumberedObjectID(Namespace::Run, 3)), "Run #3");
    EXPECT_EQ(factory->GetDefaultName(ZNumberedObjectID(Namespace::Trial, 3)), QString());
    EXPECT_EQ(factory->GetDefaultName(ZNumberedObjectID(QStringLiteral("run"), 3)), QString())
        << "exact case";
    EXPECT_EQ(factory->GetNullObjectName(Namespace::Run), "No Run");
    EXPECT_EQ(factory->GetNullObjectName(Namespace::Trial), "*");
    // Given a bare namespace instead of a numbered object, the call returns the null object's name
    // for runs and a fixed error text for trials, where the numbered form returns an empty string.
    EXPECT_EQ(factory->GetDefaultName(Namespace::Run), "No Run");
    EXPECT_EQ(factory->GetDefaultName(Namespace::Trial), "Bad namespace type");
    EXPECT_EQ(factory->GetCommonObjectName(Namespace::Run), "*");
}

TEST_F(KJNameSpaceFactoryTest, FollowsTheLanguageOfTheStringTable)
{
    UseLanguage(QStringLiteral("jpn"));
    KJNameSpaceFactory::CreateInstance();
    ZNamespaceFactory::Instance()->Startup();
    const QString format = Manager().LoadStringResource(10008);
    // Makes sure that the format is not the English one, so a factory with fixed English names
    // would fail below.
    ASSERT_NE(format, "Run #%1");
    EXPECT_EQ(ZNamespaceFactory::Instance()->GetDefaultName(ZNumberedObjectID(Namespace::Run, 12)),
              QString(format).replace("%1", "12"));
}

TEST_F(KJNameSpaceFactoryTest, CreateInstanceKeepsAnInstalledFactory)
{
    // Asking for the instance first puts a factory of another class in place, which CreateInstance
    // must then leave alone.
    ZNamespaceFactory* existing = ZNamespaceFactory::Instance();
    KJNameSpaceFactory::CreateInstance();
    EXPECT_EQ(ZNamespaceFactory::Instance(), existing);
    EXPECT_EQ(dynamic_cast<KJNameSpaceFactory*>(existing), nullptr);

    ZNamespaceFactory::FreeInstance();
    KJNameSpaceFactory::CreateInstance();
    ZNamespaceFactory* ours = ZNamespaceFactory::Instance();
    KJNameSpaceFactory::CreateInstance();
    EXPECT_EQ(ZNamespaceFactory::Instance(), ours);
}
