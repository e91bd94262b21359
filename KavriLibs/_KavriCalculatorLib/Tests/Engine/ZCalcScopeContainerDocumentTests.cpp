/*
 * Checks that the document scope survives a trip through XML. Each test parses expressions into
 * slots, saves the scope into an element, edits that element and loads it back into the same
 * scope. The edits reorder, duplicate or falsify what was saved, so the tests pin down what
 * loading accepts and what it passes over. Slot contents and saved indexes are reduced to a short
 * string and a list, which lets one comparison cover the whole scope.
 */
#include "ASTNode.h"
#include "CalcRepositoryFixture.h"
#include "DomUtils.h"
#include "ICalculationExpressionAccess.h"
#include "IDataSource.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "symbol.h"
#include <QDomDocument>
#include <QStringList>
#include <gtest/gtest.h>

using namespace ZCalcParserLib;

namespace
{
// Scope 1 of a running calculator over the repository, saved into and opened from "Container" elements.
class ContainerDocumentTest : public CalcTest::CalcRepositoryFixture
{
protected:
    void SetUp() override
    {
        CalcRepositoryFixture::SetUp();
        scope = ZCalcManager::Instance()->GetDocumentContainer();
    }

    // Parses the text and returns the slot the parser stored it in; -1 as slot appends. The parse
    // state is cleared first so that nothing staged by an earlier call is mixed in. Text that
    // fails to parse is stored too, as "x=2+*3" shows below.
    int Store(const QString& text, int slot = -1)
    {
        ZCalcParser& parser = *ZCalcManager::Instance()->GetCalcParserObject();
        parser.ClearParseState(true);
        parser.ParseFromString(text, false);
        return parser.SaveExpressionToContainer(DocumentScope, slot, false, ExperimentUID(), nullptr);
    }

    // The element becomes the root of the given document, and a document has one root, so a second
    // save needs a fresh document.
    QDomElement Saved(QDomDocument& document)
    {
        QDomElement element = document.createElement(QStringLiteral("Container"));
        document.appendChild(element);
        scope->Save(element);
        return element;
    }

    // Resources are freed before loading, so that what the test sees afterwards comes from the
    // element and not from the expressions stored earlier.
    void Reopen(QDomElement& element)
    {
        scope->FreeScopedResources(false);
        scope->Open(element);
    }

    // Each slot's name, "_" for an empty one and "-" for one without expression object.
    QString Pattern() const
    {
        QStringList names;
        for (int i = 0; i < scope->NumExpressions(); ++i)
        {
            // The missing expression object has to be tested first, because the name is read
            // through it in the last branch.
            ZCalcScopedExpression* slot = scope->GetScopedExpression(i);
            names << (!slot->GetExpression()        ? QStringLiteral("-")
                      : scope->IsExpressionEmpty(i) ? QStringLiteral("_")
                                                    : slot->GetExpressionName(false));
        }
        return names.join(QLatin1Char(' '));
    }

    // Lists the indexes in document order without sorting, so comparing the result also checks the
    // order of writing. An unreadable index would show up as 0, which is what toInt returns on
    // failure.
    static QList<int> SavedIndexes(const QDomElement& element)
    {
        QList<int> indexes;
        for (QDomElement e = element.firstChildElement(QStringLiteral("Expression")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Expression")))
            indexes << e.attribute(QStringLiteral("Index")).toInt();
        return indexes;
    }

    // Borrowed from the manager singleton; the fixture never deletes it.
    ZCalcScopeContainer* scope = nullptr;
};
} // namespace

TEST_F(ContainerDocumentTest, SavesEverySlotWithAnExpressionObjectAndOpensThemBack)
{
    Store(QStringLiteral("a=2"));
    Store(QStringLiteral("b=a+1"));
    // Adds an empty slot that does own an expression object, which is why it is saved as a third
    // element.
    scope->VerifyExpressionIndex(-1, true);
    ASSERT_EQ(Pattern(), QStringLiteral("a b _"));

    QDomDocument document;
    QDomElement element = Saved(document);
    EXPECT_EQ(DomUtils::AttributeOrder(element), (QStringList{"Scope", "Count", "RulesVersion"}));
    EXPECT_EQ(element.attribute(QStringLiteral("Scope")), QStringLiteral("1"));
    EXPECT_EQ(element.attribute(QStringLiteral("Count")), QStringLiteral("3"));
    EXPECT_EQ(element.attribute(QStringLiteral("RulesVersion")), QStringLiteral("1.1"));
    EXPECT_EQ(SavedIndexes(element), (QList<int>{0, 1, 2}));

    // Read back in the other order, b waits for a and is bound once a is.
    QDomElement first = element.firstChildElement(QStringLiteral("Expression"));
    // appendChild moves a node that is already a child, so the elements now stand in the order 1,
    // 2, 0 and "b=a+1" is read before a exists.
    element.appendChild(first);
    Reopen(element);
    EXPECT_EQ(Pattern(), QStringLiteral("a b _"));
    ASSERT_TRUE(scope->GetScopedExpression(1)->IsExpressionValid(true));
    // The value is 2 + 1, so b was evaluated with the a that was loaded after it.
    EXPECT_EQ(scope->GetExpressionAccess(1)->GetExpressionValue(), 3.0);
    EXPECT_EQ(scope->GetExpressionAccess(2)->GetExpressionValidity(), EmptyExpression);

    QDomDocument again;
    QDomElement resaved = Saved(again);
    // The new document is in slot order again, although the element it was loaded from was not.
    EXPECT_EQ(SavedIndexes(resaved), (QList<int>{0, 1, 2}));
}

TEST_F(ContainerDocumentTest, IndexesOpenIntoTheirSlotsAndGapsHoldNoExpressionObject)
{
    Store(QStringLiteral("a=2"));
    Store(QStringLiteral("b=3"));
    QDomDocument document;
    QDomElement element = Saved(document);
    QDomElement a = element.firstChildElement(QStringLiteral("Expression"));
    QDomElement b = a.nextSiblingElement(QStringLiteral("Expression"));
    // Moving b from 1 to 3 leaves slots 1 and 2 without any element.
    b.setAttribute(QStringLiteral("Index"), 3);
    // Outside input: a negative, a repeated, a huge and an unreadable index.
    for (const char* index : {"-1", "0", "2000000000", "x"})
    {
        // Each copy still holds the definition of b, so a copy that was wrongly accepted would
        // show in the pattern as a changed slot or a longer list.
        QDomElement copy = b.cloneNode(true).toElement();
        copy.setAttribute(QStringLiteral("Index"), QString::fromLatin1(index));
        element.appendChild(copy);
    }
    Reopen(element);
    EXPECT_EQ(Pattern(), QStringLiteral("a - - b"))
        << "a repeated index leaves the slot's expression as it was";

    QDomDocument again;
    QDomElement resaved = Saved(again);
    // Count covers the gaps as well, so it is 4 although only two elements are written; the
    // indexes carry the positions.
    EXPECT_EQ(resaved.attribute(QStringLiteral("Count")), QStringLiteral("4"));
    EXPECT_EQ(SavedIndexes(resaved), (QList<int>{0, 3}));
}

TEST_F(ContainerDocumentTest, ASavedValidityIsTakenOnlyWhenItNamesAnError)
{
    ASSERT_EQ(Store(QStringLiteral("x=2+*3")), 0);
    ASSERT_EQ(scope->GetScopedExpression(0)->GetRootNode()->type, BadAssignment);
    QDomDocument document;
    QDomElement element = Saved(document);
    QDomElement expression = element.firstChildElement(QStringLiteral("Expression"));
    ASSERT_TRUE(expression.hasAttribute(QStringLiteral("ExpValidity")));

    struct Case
    {
        const char* saved;
        bool taken;
    };
    // The accepted values 2 and 46 lie directly beside the refused 1 and 47, which pins both ends
    // of the range.
    for (const Case& c : {Case{"0", false}, Case{"1", false}, Case{"-3", false}, Case{"47", false},
                          Case{"2", true}, Case{"46", true}})
    {
        expression.setAttribute(QStringLiteral("ExpValidity"), QString::fromLatin1(c.saved));
        Reopen(element);
        ZCalcScopedExpression* slot = scope->GetScopedExpression(0);
        ASSERT_NE(slot, nullptr) << c.saved;
        EXPECT_FALSE(slot->IsExpressionValid(true)) << c.saved;
        // Works in both directions: "46" must be reported as 46, while "47" must leave the slot
        // with some other validity.
        EXPECT_EQ(slot->GetExpressionValidity() == ExpressionValidity(atoi(c.saved)), c.taken) << c.saved;
        EXPECT_EQ(ZCalcManager::Instance()->GetCalcExpression(slot->GetExpressionDataSourceID()), nullptr)
            << c.saved << ": an unparsed assignment is never bound";
    }
}
