/*
 * Checks two holders of symbol records: ZCalcSymbolContainer, a table keyed by name, and
 * ZCalcSymbolArray, an ordered list of pointers. Ownership runs through the tests. The table frees
 * the records stored in it, while a record taken out with RemoveSymbol or never added has to be
 * destroyed by the test. The array merely refers to its records until DeleteAllSymbols is called,
 * which is why most array tests can use symbols on the stack.
 */
#include "ASTNode.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolContainer.h"
#include "symbol.h"
#include "symlist.h"
#include <gtest/gtest.h>
#include <memory>

using namespace ZCalcParserLib;

TEST(ZCalcSymbolContainerTest, LookupCreatesOnlyWhenAsked)
{
    ZCalcSymbolContainer table;
    // Starts as true to show that a failed lookup without creation leaves the flag untouched.
    bool created = true;
    EXPECT_EQ(table.Lookup("v", false, created), nullptr);
    EXPECT_TRUE(created);
    symbol* v = table.Lookup("v", true, created);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(v->type, UndefinedSymbol);
    EXPECT_EQ(v->scope, NoScope);
    EXPECT_TRUE(v->GetDataSourceID().IsNull());
    EXPECT_EQ(table.Lookup("v", true, created), v);
    EXPECT_FALSE(created);
    // Names are case-sensitive, and this lookup does not create the missing one.
    EXPECT_EQ(table.Lookup("V"), nullptr);
}

TEST(ZCalcSymbolContainerTest, AddingUnderATakenNameDestroysTheOlderRecord)
{
    ZCalcSymbolContainer table;
    symbol* first = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("a"));
    first->Retype(FixedValueSymbol);
    // Gives the older record a node of its own, so that replacing it also has to free a
    // definition.
    first->SetDefinition(ZCalcNodeHelper::NewCalcNode(Assignment, nullptr));
    symbol* second = ZCalcSymbolContainer::CreateSymbol("a");
    EXPECT_EQ(table.AddSymbol(second), second);
    EXPECT_EQ(table.Lookup("a"), second);
    // Adding the stored record again must not count as a name clash, or the table would destroy
    // the very record it returns.
    EXPECT_EQ(table.AddSymbol(second), second);
    EXPECT_EQ(table.GetNumSymbols(), 1);
    // A record without a name is refused. It lives on the stack, so the table must not take it
    // over.
    symbol unnamed;
    EXPECT_EQ(table.AddSymbol(&unnamed), nullptr);
}

TEST(ZCalcSymbolContainerTest, DeleteRemoveAndForce)
{
    ZCalcSymbolContainer table;
    symbol* loose = ZCalcSymbolContainer::CreateSymbol("loose");
    // Without force, a record that the table does not hold is left alone, so its name can still be
    // read. With force it is destroyed anyway.
    table.DeleteSymbol(loose, false);
    EXPECT_STREQ(loose->name, "loose");
    table.DeleteSymbol(loose, true);

    symbol* stored = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("twin"));
    // Deletion goes by record, not by name: this second "twin" is destroyed and the stored one
    // stays.
    table.DeleteSymbol(ZCalcSymbolContainer::CreateSymbol("twin"), true);
    EXPECT_EQ(table.Lookup("twin"), stored);
    table.DeleteSymbol(stored, false);
    EXPECT_EQ(table.Lookup("twin"), nullptr);

    const ExperimentUID source = ExperimentUID::FromString("{00000000-0000-0000-0000-000000000007}");
    symbol* one = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("[one]"));
    symbol* two = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("[two]"));
    one->SetDataSourceID(source);
    two->SetDataSourceID(source);
    QList<ExperimentUID> ids;
    table.GetSymbolDataSourceIDs(ids);
    // One entry per symbol, so an identifier shared by two symbols is listed twice.
    EXPECT_EQ(ids.size(), 2);
    symbol* removed = table.RemoveSymbol(source);
    // Both symbols match the identifier, and the test leaves open which one is taken.
    ASSERT_TRUE(removed == one || removed == two);
    EXPECT_EQ(table.GetNumSymbols(), 1);
    ZCalcSymbolContainer::DestroySymbol(removed);
    EXPECT_EQ(table.RemoveSymbol(static_cast<const char*>("absent")), nullptr);
}

TEST(ZCalcSymbolContainerTest, WalkRunsOverASnapshot)
{
    ZCalcSymbolContainer table;
    for (const char* name : {"a", "b", "c"})
        table.AddSymbol(ZCalcSymbolContainer::CreateSymbol(name));
    int visited = 0;
    for (symbol* sym = table.NextSymbol(nullptr); sym;)
    {
        // The successor must be fetched before the current record is deleted, as the pointer is
        // invalid afterwards.
        symbol* next = table.NextSymbol(sym);
        table.DeleteSymbol(sym, false);
        // Added in mid-walk and therefore not visited: the loop counts a, b and c, and "late" is
        // the one symbol left.
        if (visited == 0)
            table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("late"));
        sym = next;
        ++visited;
    }
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(table.GetNumSymbols(), 1);

    symbol* first = table.NextSymbol(nullptr);
    symbol stranger;
    EXPECT_EQ(table.NextSymbol(&stranger), nullptr);
    EXPECT_EQ(table.NextSymbol(first), nullptr);
}

TEST(ZCalcSymbolContainerTest, ListingWritesNamesAsText)
{
    ZCalcSymbolContainer empty;
    testing::internal::CaptureStdout();
    EXPECT_EQ(empty.ListSymbols(0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Inside listSymbols; find up to 0 symbols\n");

    ZCalcSymbolContainer table;
    // The names are printf conversions on purpose. They have to be printed as plain text; used as
    // a format, they would reach for arguments that do not exist.
    symbol* odd = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("%n%s"));
    odd->Retype(FixedValueSymbol);
    symbol* dep = ZCalcSymbolContainer::CreateSymbol("%n");
    odd->SetDependencies(new symlist{dep, nullptr});
    testing::internal::CaptureStdout();
    EXPECT_EQ(table.ListSymbols(0), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inside listSymbols; find up to 1 symbols\n"
              "  0: %n%s ( stype = 2, ftype = 0, value = 0.000000 ) ref:%n \n");
    // Never added to the table, only referred to by the dependency list, so it is freed here.
    ZCalcSymbolContainer::DestroySymbol(dep);
}

TEST(ZCalcSymbolContainerTest, ConvertedNames)
{
    const struct
    {
        const char* typed;
        // Null means there is no converted name. In "a_1" the digit becomes the subscript U+2081,
        // bytes E2 82 81, and the underscore goes; "x_12" gives two such signs. An unquoted "my
        // var" has no conversion but still reports that it needs quotes.
        const char* converted;
        DelimiterUse use;
    } cases[] = {
        {"a_1", "a\xE2\x82\x81", NoDelimiter},
        {"x_12", "x\xE2\x82\x81\xE2\x82\x82", NoDelimiter},
        {"v_", "v", NoDelimiter},
        {"a_b", nullptr, NoDelimiter},
        {"a_1_2", nullptr, NoDelimiter},
        {"my var", nullptr, QuotedName},
        {"\"my var\"", "my var", QuotedName},
        {"\"a-b\"", "a-b", QuotedOperatorName},
        {"\"a_1\"", nullptr, NoDelimiter},
        {"\"", nullptr, NoDelimiter},
        {"", nullptr, NoDelimiter},
    };
    for (const auto& c : cases)
    {
        // Starts with a value that most rows do not expect, which shows that the result is written
        // even when null is returned.
        DelimiterUse use = QuotedOperatorName;
        std::unique_ptr<char[]> converted(ZCalcSymbolContainer::GetConvertedSymbol(c.typed, use, nullptr));
        if (c.converted)
            EXPECT_STREQ(converted.get(), c.converted) << c.typed;
        else
            EXPECT_EQ(converted, nullptr) << c.typed;
        EXPECT_EQ(use, c.use) << c.typed;
    }
}

TEST(ZCalcSymbolContainerTest, ClearingReadsNoFreedRecordWhateverTheOrder)
{
    // The link points from a to b in the first pass and from b to a in the second. Whichever
    // record is freed first, one pass has a record whose partner is already gone.
    for (int pass = 0; pass < 2; ++pass)
    {
        ZCalcSymbolContainer table;
        symbol* a = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("a"));
        symbol* b = table.AddSymbol(ZCalcSymbolContainer::CreateSymbol("b"));
        (pass == 0 ? a : b)->SetLinked(pass == 0 ? b : a);
        table.ClearSymbols();
        EXPECT_EQ(table.GetNumSymbols(), 0);
    }
}

TEST(ZCalcSymbolContainerTest, FreeingDataClearsTheBackLink)
{
    symbol* scoped = ZCalcSymbolContainer::CreateSymbol("x");
    symbol* bound = ZCalcSymbolContainer::CreateSymbol("[x]");
    scoped->SetLinked(bound);
    bound->SetLinked(scoped);
    // Must reset the partner's pointer, or destroying the partner next would start from a link to
    // freed memory.
    ZCalcSymbolContainer::DestroySymbol(scoped);
    EXPECT_EQ(bound->linked, nullptr);
    ZCalcSymbolContainer::DestroySymbol(bound);
}

TEST(ZCalcSymbolArrayTest, KeepsEachRecordOnce)
{
    symbol a, b, c;
    char nameB[] = "b";
    b.SetName(nameB);
    ZCalcSymbolArray array;
    array.AddSymbol(&a);
    array.AddSymbol(&a);
    array.PrependSymbol(&b);
    EXPECT_EQ(array.GetSymbolCount(), 2);
    EXPECT_EQ(array[0], &b);
    EXPECT_EQ(array[-1], nullptr);
    EXPECT_EQ(array[2], nullptr);

    // The replacement is already in the array, so a is simply dropped and the count falls to 1
    // instead of b appearing twice.
    EXPECT_TRUE(array.ReplaceSymbol(&a, &b));
    EXPECT_EQ(array.GetSymbolCount(), 1);
    EXPECT_TRUE(array.ReplaceSymbol(&b, &c));
    EXPECT_EQ(array[0], &c);
    EXPECT_FALSE(array.ReplaceSymbol(&a, &b));

    // The name came from a local array, so it is taken away before b is destroyed.
    b.SetName(nullptr);
}

TEST(ZCalcSymbolArrayTest, RangesListsAndTypes)
{
    symbol s[5];
    s[2].Retype(TimeColumnSymbol);
    s[3].Retype(FunctionSymbol);
    char name[] = "named";
    s[4].SetName(name);
    ZCalcSymbolArray array;
    for (symbol& sym : s)
        array.AddSymbol(&sym);
    // The search for data columns also accepts a time column.
    EXPECT_EQ(array.FindSymbolByType(DataColumnSymbol), &s[2]);
    EXPECT_EQ(array.FindSymbolByType(FunctionSymbol), &s[3]);
    EXPECT_EQ(array.FindSymbolByType(UserFunctionSymbol), nullptr);
    EXPECT_TRUE(array.RemoveNamedSymbol("named"));
    // The arguments are a start and a count: 2 + 3 is beyond the four symbols left, so nothing is
    // removed.
    EXPECT_FALSE(array.RemoveSymbols(2, 3));
    EXPECT_EQ(array.GetSymbolCount(), 4);
    array.RemoveSymbols(1, 2);
    EXPECT_EQ(array.GetSymbolCount(), 2);

    symlist* list = array.GenerateSymbolList();
    EXPECT_TRUE(array.MatchesSymbolList(list));
    symlist extra{&s[4], list};
    EXPECT_FALSE(array.MatchesSymbolList(&extra));
    ZCalcNodeHelper::DestroySymbolList(list);
    EXPECT_TRUE(ZCalcSymbolArray().MatchesSymbolList(nullptr));

    ZCalcSymbolArray appended;
    appended.AddSymbol(&s[0]);
    // Assignment appends instead of replacing, and skips the duplicate check of AddSymbol: s[0] is
    // in both arrays, yet 1 + 2 gives 3.
    appended = array;
    EXPECT_EQ(appended.GetSymbolCount(), 3);
    s[4].SetName(nullptr);
}

TEST(ZCalcSymbolArrayTest, DeleteAllFreesTheRecords)
{
    ZCalcSymbolArray array;
    symbol* sym = ZCalcSymbolContainer::CreateSymbol("owned");
    sym->Retype(UserFunctionSymbol);
    // Lets the deletion cover a record that holds a node as well as a plain one. The records must
    // not be touched after it.
    sym->SetDefinition(ZCalcNodeHelper::NewCalcNode(EmptyParameter, nullptr));
    array.AddSymbol(sym);
    array.AddSymbol(ZCalcSymbolContainer::CreateSymbol("plain"));
    array.DeleteAllSymbols();
    EXPECT_TRUE(array.IsEmpty());
}
