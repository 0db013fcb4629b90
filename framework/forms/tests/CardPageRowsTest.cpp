/*
 * Checks three helpers that walk a card's page row by row: one appends reference rows the page
 * lacks, one sets a check column, and one runs a given function on the rows. They work on tables
 * in memory, with no server. The tests build a fresh FirmsPage, let a helper change it, and
 * compare all its rows as text. They also check that the sort, the current row and the controls
 * are put back, even when a post is refused halfway.
 */
#include "framework/forms/CardPageRows.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <map>

using namespace zx;

namespace {

// A user's firms page: its rows as the server gave them, not tracked.
struct FirmsPage {
    TJTable page;
    TDataSet firms;

    FirmsPage()
    {
        page.addField(QStringLiteral("id"), TFieldType::Integer);
        page.addField(QStringLiteral("user_id"), TFieldType::Integer);
        page.addField(QStringLiteral("firm_id"), TFieldType::Integer);
        page.addField(QStringLiteral("firm"), TFieldType::String, 50);
        page.addField(QStringLiteral("hasAccess"), TFieldType::Integer);
        page.open();
        page.setTrackChanges(false);
        row(10, 2, "Вторая", 1);
        // Firm 4 is not in the reference list filled below, so the page has one row with a match
        // there and one without. Firms 1 and 3 are the missing ones.
        row(11, 4, "Четвёртая", 0);
        page.setTrackChanges(true);

        firms.addField(QStringLiteral("id"), TFieldType::Integer);
        firms.addField(QStringLiteral("name"), TFieldType::String, 50);
        firms.open();
        // The map hands out the firms by id, which fixes the order in which missing rows are
        // appended: 1, then 3.
        for (const auto& [id, name] : std::map<int, const char*>{{1, "Первая"}, {2, "Вторая"}, {3, "Третья"}}) {
            firms.append();
            firms.fieldByName(QStringLiteral("id"))->setAsInteger(id);
            firms.fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(name));
            firms.post();
        }
    }
    void row(int id, int firm, const char* name, int access)
    {
        page.append();
        page.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        page.fieldByName(QStringLiteral("user_id"))->setAsInteger(7);
        page.fieldByName(QStringLiteral("firm_id"))->setAsInteger(firm);
        page.fieldByName(QStringLiteral("firm"))->setAsString(QString::fromUtf8(name));
        page.fieldByName(QStringLiteral("hasAccess"))->setAsInteger(access);
        page.post();
    }
    // firm_id:firm:user_id:hasAccess of every row, in page order.
    QStringList rows()
    {
        QStringList out;
        for (int i = 0; i < page.recordCount(); ++i) {
            // Reads through bookmarks and does not move the current row, so a test can call this
            // and still check current() afterwards.
            const TBookmark rec = page.recordAt(i);
            QStringList cells;
            for (const char* f : {"firm_id", "firm", "user_id", "hasAccess"}) {
                TField* field = page.fieldByName(QLatin1String(f));
                // An empty owner must read as null and not as 0, since the test for a new record
                // depends on the difference.
                cells << (field->isNullAt(rec) ? QStringLiteral("null") : field->valueAt(rec).toString());
            }
            out << cells.join(QLatin1Char(':'));
        }
        return out;
    }
    int current() { return page.fieldByName(QStringLiteral("firm_id"))->asInteger(); }
    // Names the page's columns for key, caption, owner and check mark, with the owner's value. An
    // owner of 0 stands for a record not saved yet.
    TMissingRows missing(int owner) const
    {
        return {QStringLiteral("firm_id"), QStringLiteral("firm"), QStringLiteral("user_id"), owner,
                QStringLiteral("hasAccess")};
    }
};

TEST(AppendMissingRows, ListsEveryMissingReferenceRowUncheckedAndKeepsTheRowsThePageHas)
{
    FirmsPage p;
    // Firm 4 is the last row before the call but not after it, so staying at the end after the
    // appends would be noticed.
    p.page.locate(QStringLiteral("firm_id"), TJValue(4));
    // Firm 2 is already there and keeps its mark of 1; only 1 and 3 are added, with 0.
    EXPECT_EQ(AppendMissingRows(p.page, p.firms, p.missing(7)), 2);
    EXPECT_EQ(p.rows(), (QStringList{"2:Вторая:7:1", "4:Четвёртая:7:0", "1:Первая:7:0", "3:Третья:7:0"}));
    EXPECT_EQ(p.current(), 4) << "the page goes back to its row";
    EXPECT_FALSE(p.page.controlsDisabled());
    EXPECT_FALSE(p.page.isEditing());

    EXPECT_EQ(AppendMissingRows(p.page, p.firms, p.missing(7)), 0) << "a second load appends nothing";
    EXPECT_EQ(p.page.recordCount(), 4);
}

TEST(AppendMissingRows, ANewRecordsRowsGetTheirOwnerWhenTheCardSaves)
{
    FirmsPage p;
    EXPECT_EQ(AppendMissingRows(p.page, p.firms, p.missing(0)), 2);
    // The first two rows came with owner 7 and are skipped. The appended ones have null for an
    // owner, not 0.
    EXPECT_EQ(p.rows().mid(2), (QStringList{"1:Первая:null:0", "3:Третья:null:0"}));
}

TEST(SetCheckColumn, SetsAndClearsRowByRowAndKeepsTheSortAndTheFocusedRow)
{
    FirmsPage p;
    AppendMissingRows(p.page, p.firms, p.missing(7));
    p.page.setSortFields(QStringLiteral("firm_id DESC"));
    p.page.locate(QStringLiteral("firm_id"), TJValue(3));
    int posts = 0;
    p.page.AfterPost = [&](TDataSet&) { ++posts; };

    SetCheckColumn(p.page, QStringLiteral("hasAccess"), 1);
    // The marks before are 2:1, 4:0, 1:0 and 3:0, so three rows need a post and firm 2 gets none.
    EXPECT_EQ(posts, 3) << "only the rows that differ are posted, each on its own";
    EXPECT_EQ(p.rows(), (QStringList{"4:Четвёртая:7:1", "3:Третья:7:1", "2:Вторая:7:1", "1:Первая:7:1"}));
    EXPECT_EQ(p.page.sortFields(), QStringLiteral("firm_id DESC"));
    EXPECT_EQ(p.current(), 3);
    EXPECT_FALSE(p.page.controlsDisabled());

    posts = 0;
    SetCheckColumn(p.page, QStringLiteral("hasAccess"), 0);
    // All four marks are 1 by now, so clearing them posts all four.
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(p.rows(), (QStringList{"4:Четвёртая:7:0", "3:Третья:7:0", "2:Вторая:7:0", "1:Первая:7:0"}));
}

// A refused post used to leave the row in edit, and putting the page back
// then posted it again from a destructor: the program ended.
TEST(SetCheckColumn, ARefusedRowIsDroppedAndThePageGetsItsOrderAndRowBack)
{
    FirmsPage p;
    // Has to run before the handler below is set, because appending firm 3 would itself be
    // refused.
    AppendMissingRows(p.page, p.firms, p.missing(7));
    p.page.setSortFields(QStringLiteral("firm_id DESC"));
    p.page.locate(QStringLiteral("firm_id"), TJValue(4));
    p.page.BeforePost = [](TDataSet& t) {
        if (t.fieldByName(QStringLiteral("firm_id"))->asInteger() == 3)
            throw Error(QStringLiteral("refused"));
    };

    // The error reaches the caller, and rows posted before it keep their new mark: nothing is
    // rolled back.
    EXPECT_THROW(SetCheckColumn(p.page, QStringLiteral("hasAccess"), 1), Error);
    EXPECT_FALSE(p.page.isEditing());
    EXPECT_FALSE(p.page.controlsDisabled());
    EXPECT_EQ(p.page.sortFields(), QStringLiteral("firm_id DESC"));
    EXPECT_EQ(p.current(), 4);
    // Walked in the natural order: 2 had it, 4 got it, 1 got it, 3 was refused.
    EXPECT_EQ(p.rows(), (QStringList{"4:Четвёртая:7:1", "3:Третья:7:0", "2:Вторая:7:1", "1:Первая:7:1"}));
}

TEST(AppendMissingRows, ARefusedRowIsDroppedAndThePageGoesBackToItsRow)
{
    FirmsPage p;
    p.page.locate(QStringLiteral("firm_id"), TJValue(2));
    p.page.BeforePost = [](TDataSet& t) {
        if (t.fieldByName(QStringLiteral("firm_id"))->asInteger() == 3)
            throw Error(QStringLiteral("refused"));
    };

    EXPECT_THROW(AppendMissingRows(p.page, p.firms, p.missing(7)), Error);
    EXPECT_FALSE(p.page.isEditing());
    EXPECT_FALSE(p.page.controlsDisabled());
    EXPECT_EQ(p.current(), 2);
    // Firm 1 was appended before firm 3 was refused and stays, so the page ends with three rows
    // and no half-filled one.
    EXPECT_EQ(p.rows(), (QStringList{"2:Вторая:7:1", "4:Четвёртая:7:0", "1:Первая:7:0"}));
}

TEST(ForEachPageRow, PostsAPendingEditFirstAndReturnsToTheFirstRowWhenTheFocusedOneIsGone)
{
    FirmsPage p;
    p.page.locate(QStringLiteral("firm_id"), TJValue(4));
    // The edit is left open on purpose: the walk has to post it before moving, or the new mark
    // would be at risk.
    p.page.edit();
    p.page.fieldByName(QStringLiteral("hasAccess"))->setAsInteger(1);
    QList<int> seen;
    ForEachPageRow(p.page, [&](TJTable& row) {
        EXPECT_FALSE(row.isEditing());
        seen << row.fieldByName(QStringLiteral("firm_id"))->asInteger();
    });
    // The walk starts at the first row although firm 4 was focused.
    EXPECT_EQ(seen, (QList<int>{2, 4}));
    EXPECT_EQ(p.rows().at(1), QStringLiteral("4:Четвёртая:7:1"));
    EXPECT_EQ(p.current(), 4);

    // A row the walk removes cannot be gone back to.
    ForEachPageRow(p.page, [](TJTable& row) {
        if (row.fieldByName(QStringLiteral("firm_id"))->asInteger() == 4)
            row.deleteRecord();
    });
    EXPECT_EQ(p.current(), 2);
}

} // namespace
