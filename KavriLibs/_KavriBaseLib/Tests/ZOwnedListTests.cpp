/*
 * Checks a list that owns its items through std::unique_ptr: when it destroys them, how it hands
 * one over alive and how lookups answer. An item refers to its list and to a shared log, and its
 * destructor logs its name, with " listed" added if the list still holds it. The tests compare
 * that log with the expected names, so both a wrong order and a too early destruction show up.
 */
#include "ZOwnedList.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{
// Logs its own destruction and whether its list still held it then.
struct Item
{
    Item(const QString& name, const ZOwnedList<Item>& list, QStringList& log)
        : mName(name), mList(list), mLog(log)
    {
    }
    ~Item() { mLog << mName + (mList.contains(this) ? " listed" : ""); }

    QString mName;
    const ZOwnedList<Item>& mList;
    QStringList& mLog;
};

class ZOwnedListTest : public ::testing::Test
{
protected:
    void Fill(const QStringList& names)
    {
        for (const QString& name : names)
            mList.append(std::make_unique<Item>(name, mList, mLog));
    }

    QStringList Names() const
    {
        QStringList names;
        for (Item* item : mList)
            names << item->mName;
        return names;
    }

    // Declared before the list so that it is destroyed after it: items still held at the end of a
    // test write here.
    QStringList mLog;
    ZOwnedList<Item> mList;
};
} // namespace

TEST_F(ZOwnedListTest, RemovedItemsAreDestroyedAfterLeavingTheList)
{
    Fill({"a", "b", "c", "d"});
    mList.removeAt(1);
    // With b gone, last() is d, so the log reads b, d.
    EXPECT_TRUE(mList.removeOne(mList.last()));
    EXPECT_EQ(mLog, QStringList({"b", "d"}));
    EXPECT_EQ(Names(), QStringList({"a", "c"}));

    mList.clear();
    EXPECT_EQ(mLog, QStringList({"b", "d", "a", "c"}));
    EXPECT_TRUE(mList.isEmpty());
}

TEST_F(ZOwnedListTest, TakenItemsAreHandedOverAlive)
{
    Fill({"a", "b", "c"});
    std::unique_ptr<Item> taken = mList.takeAt(1);
    EXPECT_EQ(taken->mName, "b");
    EXPECT_TRUE(mLog.isEmpty());
    EXPECT_EQ(mList.indexOf(taken.get()), -1);
    EXPECT_FALSE(mList.removeOne(taken.get()));
    EXPECT_EQ(Names(), QStringList({"a", "c"}));
}

TEST_F(ZOwnedListTest, LookupsAnswerPlainPointers)
{
    Fill({"a", "b"});
    EXPECT_EQ(mList.first()->mName, "a");
    EXPECT_EQ(mList[1]->mName, "b");
    // An index past the end or below zero gives null.
    EXPECT_EQ(mList.value(2), nullptr);
    EXPECT_EQ(mList.value(-1), nullptr);
    EXPECT_EQ(mList.indexOf(mList.at(1)), 1);
    EXPECT_EQ(mList.toList(), QList<Item*>({mList.at(0), mList.at(1)}));
}

TEST(ZOwnedListEnd, TheListDestroysWhatItStillHolds)
{
    // Outlives the inner scope, so it can be read after the list has ended.
    QStringList log;
    {
        ZOwnedList<Item> list;
        list.append(std::make_unique<Item>("a", list, log));
        list.append(std::make_unique<Item>("b", list, log));
    }
    EXPECT_EQ(log, QStringList({"a", "b"}));
}
