#include "core/text/FormStorage.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Counts its destructions so that ownership shows.
struct Probe {
    explicit Probe(int& deaths, int tag = 0) : deaths(deaths), tag(tag) {}
    ~Probe() { ++deaths; }
    int& deaths;
    int tag;
};

TEST(FormStorage, AbsentNamesReadAsNullAndNoTable)
{
    TFormStorage s;
    EXPECT_TRUE(s.getValue(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(s.getValue(QStringLiteral("missing")).isValid());
    EXPECT_EQ(s.getTable<Probe>(QStringLiteral("missing")), nullptr);
    EXPECT_FALSE(s.contains(QStringLiteral("missing")));
    EXPECT_EQ(s.count(), 0) << "reading creates no entry";
}

TEST(FormStorage, NamesDifferingOnlyInCaseAreOneEntry)
{
    TFormStorage s;
    s.setValue(QStringLiteral("Client_ID"), 42);
    s.setValue(QStringLiteral("СуммаДокумента"), QStringLiteral("100.50"));
    EXPECT_EQ(s.getValue(QStringLiteral("client_id")).toInt(), 42);
    EXPECT_EQ(s.getValue(QStringLiteral("CLIENT_ID")).toInt(), 42);
    EXPECT_EQ(s.getValue(QStringLiteral("суммадокумента")).toString(), QStringLiteral("100.50"));

    s.setValue(QStringLiteral("CLIENT_id"), 7);
    EXPECT_EQ(s.getValue(QStringLiteral("Client_ID")).toInt(), 7);
    EXPECT_EQ(s.count(), 2);
}

TEST(FormStorage, SettingATableTwiceFreesTheFirst)
{
    int deaths = 0;
    TFormStorage s;
    s.setTable(QStringLiteral("tbLines"), std::make_unique<Probe>(deaths, 1));
    EXPECT_EQ(deaths, 0);
    s.setTable(QStringLiteral("TBLINES"), std::make_unique<Probe>(deaths, 2));
    EXPECT_EQ(deaths, 1);
    ASSERT_NE(s.getTable<Probe>(QStringLiteral("tblines")), nullptr);
    EXPECT_EQ(s.getTable<Probe>(QStringLiteral("tblines"))->tag, 2);

    s.setTable<Probe>(QStringLiteral("tbLines"), nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(s.getTable<Probe>(QStringLiteral("tbLines")), nullptr);
}

TEST(FormStorage, DestroyingTheStorageFreesEveryTable)
{
    int deaths = 0;
    {
        TFormStorage s;
        s.setTable(QStringLiteral("a"), std::make_unique<Probe>(deaths));
        s.setTable(QStringLiteral("b"), std::make_unique<Probe>(deaths));
        s.setValue(QStringLiteral("a"), 1);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(FormStorage, ValueAndTableShareAnEntryWithoutDisturbingEachOther)
{
    int deaths = 0;
    TFormStorage s;
    s.setValue(QStringLiteral("x"), QStringLiteral("v"));
    s.setTable(QStringLiteral("X"), std::make_unique<Probe>(deaths, 5));
    EXPECT_EQ(s.getValue(QStringLiteral("x")).toString(), QStringLiteral("v"));
    s.setValue(QStringLiteral("x"), QVariant());
    ASSERT_NE(s.getTable<Probe>(QStringLiteral("x")), nullptr);
    EXPECT_EQ(s.getTable<Probe>(QStringLiteral("x"))->tag, 5);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(s.count(), 1);
}

TEST(FormStorage, ATableAskedForAsAnotherTypeIsNotHandedOut)
{
    int deaths = 0;
    TFormStorage s;
    s.setTable(QStringLiteral("t"), std::make_unique<Probe>(deaths));
    EXPECT_EQ(s.getTable<int>(QStringLiteral("t")), nullptr);
    EXPECT_NE(s.getTable<Probe>(QStringLiteral("t")), nullptr);
}

} // namespace
