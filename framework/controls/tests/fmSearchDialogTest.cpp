/*
 * Drives the search box over a GridView: setting a text, stepping to the next or previous match,
 * recalling past texts and closing. The tests step with findNext and findPrevious or with keys,
 * then read the view's current index to learn where the focus landed. The wait after a miss, the
 * history and the last text are statics of TfmSearchDialog shared between boxes, so the fixture
 * resets them before a test. A box also writes into the caller's highlight string and clears it on
 * deletion, so it must go while that string still exists.
 */
#include "framework/controls/fmSearchDialog.h"

#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/GroupingProxyModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// The pairs become the name and kind fields. "Вода" stands after the "снек" rows, so grouping by
// kind gives another order than the records have.
const char* const kSearchRows[][2] = {
    {"Кофе", "напиток"}, {"Чай", "напиток"}, {"Шоколад", "снек"}, {"Вафли", "снек"}, {"Вода", "напиток"},
};

// Provides five records in an open dataset, shown by a flat GridView. Tests add grouping and the
// box themselves.
class SearchDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The walks end in a miss, and with zero here a miss does not hold the test up.
        TfmSearchDialog::notFoundMilliseconds = 0;
        TfmSearchDialog::history().clear();
        TfmSearchDialog::lastSearchText().clear();
        ds.addField("id", TFieldType::Integer);
        ds.addField("name", TFieldType::String, 30);
        ds.addField("kind", TFieldType::String, 30);
        ds.open();
        int id = 1;
        for (const auto& r : kSearchRows) {
            ds.append();
            ds.fieldByName("id")->setAsInteger(id++);
            ds.fieldByName("name")->setAsString(QString::fromUtf8(r[0]));
            ds.fieldByName("kind")->setAsString(QString::fromUtf8(r[1]));
            ds.post();
        }
        ds.first();
        view.setDataSet(&ds);
        view.resize(600, 300);
    }
    // The wait is static and outlives the fixture, so the 0 from SetUp must not leak into later
    // tests.
    void TearDown() override { TfmSearchDialog::notFoundMilliseconds = 300; }

    // Where the focus is: "group:<text>" or "<name>.<column>".
    QString where() const
    {
        const QModelIndex cur = view.selectionModel()->currentIndex();
        if (!cur.isValid())
            return QStringLiteral("-");
        // Group rows are tested first, as they stand for no single record. Just the part of the
        // caption before the first "|" is kept.
        if (cur.data(GroupingProxyModel::IsGroupRole).toBool())
            return QStringLiteral("group:") + cur.data().toString().section(u'|', 0, 0).trimmed();
        // The name cell of the same row identifies the record whatever column has the focus, so a
        // hit in kind of the second row reads "Чай.kind".
        const QModelIndex nameIndex = cur.sibling(cur.row(), view.columnOf(QStringLiteral("name")));
        return nameIndex.data().toString() + u'.' + view.columnName(cur.column());
    }

    // Steps in one direction until the first miss or until limit steps are done, listing the focus
    // after each hit. A miss adds a last entry with the focus, which shows that a failed search
    // leaves it on the last hit.
    QStringList walk(TfmSearchDialog& box, bool forward, int limit = 20)
    {
        QStringList out;
        // Without the cap, a search that wrapped round would never miss and the loop would not
        // end.
        for (int i = 0; i < limit; ++i) {
            const int before = box.notFoundCount();
            const bool found = forward ? box.findNext() : box.findPrevious();
            if (!found) {
                EXPECT_EQ(box.notFoundCount(), before + 1);
                out << QStringLiteral("не найдено @ ") + where();
                break;
            }
            out << where();
        }
        return out;
    }

    // Members are destroyed in reverse order, so the view goes before the dataset it shows.
    TDataSet ds;
    GridView view;
    QString highlight;
};

TEST_F(SearchDialogTest, FlatGridFindsByRecordsBothWays)
{
    auto* box = new TfmSearchDialog(&view, &highlight);
    box->edit()->setEditText(QStringLiteral("А"));
    // Setting the text alone, before any search, must reach both the caller's string and the view.
    EXPECT_EQ(highlight, QStringLiteral("А"));
    EXPECT_EQ(view.findText(), QStringLiteral("А"));
    // The search starts after the current cell. From row 0, column id, the first match for "А" is
    // the "а" of "напиток" in Кофе.kind, as "Кофе" has none.
    view.selectionModel()->setCurrentIndex(view.viewModel()->index(0, view.columnOf("id")),
                                           QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(walk(*box, true).join(u','),
              QStringLiteral("Кофе.kind,Чай.name,Чай.kind,Шоколад.name,Вафли.name,Вода.name,Вода.kind,"
                             "не найдено @ Вода.kind"));
    EXPECT_EQ(ds.recNo(), 5) << "the walk came back to where it started";
    EXPECT_FALSE(ds.controlsDisabled());
    // Going back starts before the focused cell, so Вода.kind is not counted again and six of the
    // seven hits remain.
    EXPECT_EQ(walk(*box, false).join(u','),
              QStringLiteral("Вода.name,Вафли.name,Шоколад.name,Чай.kind,Чай.name,Кофе.kind,не найдено @ Кофе.kind"));
    EXPECT_EQ(ds.recNo(), 1);
    delete box;
    EXPECT_TRUE(highlight.isEmpty()) << "the highlight goes with the box";
    EXPECT_TRUE(view.findText().isEmpty());
}

TEST_F(SearchDialogTest, GroupedGridVisitsGroupRows)
{
    view.groupByColumn(view.columnOf("kind"));
    ASSERT_TRUE(view.isTreeMode());
    auto* box = new TfmSearchDialog(&view, &highlight);
    box->edit()->setEditText(QStringLiteral("к"));
    // With no current index the walk starts at the very top, so the first group row can itself be
    // a hit.
    view.selectionModel()->clearCurrentIndex();
    const QStringList forward = walk(*box, true);
    // "к" is in both group captions, in "Кофе" and in "Шоколад". The kind of a record adds no hit
    // of its own here, or "Чай" and "Вода" would be listed too.
    EXPECT_EQ(forward.join(u','),
              QStringLiteral("group:напиток,Кофе.name,group:снек,Шоколад.name,не найдено @ Шоколад.name"));
    const QStringList backward = walk(*box, false);
    EXPECT_EQ(backward.join(u','), QStringLiteral("group:снек,Кофе.name,group:напиток,не найдено @ group:напиток"));
    delete box;
}

// Runs without the fixture, so it sets and restores the wait itself. Row 5 is appended last but
// hangs under 2, so the tree order 1, 2, 5, 3, 4 differs from the record order.
TEST(SearchDialogTree, NodesAreVisitedInTreeOrderCollapsedOrNot)
{
    TfmSearchDialog::notFoundMilliseconds = 0;
    TDataSet tree;
    tree.addField("id", TFieldType::Integer);
    tree.addField("parent_id", TFieldType::Integer);
    tree.addField("name", TFieldType::String, 20);
    tree.open();
    // 1 (2 (5), 3), 4
    const std::tuple<int, int, const char*> rows[] = {
        {1, 0, "корень х"}, {2, 1, "ветка х"}, {3, 1, "лист х"}, {4, 0, "второй х"}, {5, 2, "глубже х"}};
    for (auto [id, parent, name] : rows) {
        tree.append();
        tree.fieldByName("id")->setAsInteger(id);
        // A parent of 0 marks a root, whose parent_id stays unset.
        if (parent)
            tree.fieldByName("parent_id")->setAsInteger(parent);
        tree.fieldByName("name")->setAsString(QString::fromUtf8(name));
        tree.post();
    }
    DataSetModel model(&tree);
    SelfRefTreeProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFields("id", "parent_id");
    GridLayoutModel layout;
    const int band = layout.addBand(QString());
    layout.addColumn("name", band);
    GridView view;
    view.setModel(&proxy);
    view.setLayoutModel(&layout);
    ASSERT_TRUE(view.isTreeMode());
    // Nodes 2, 5 and 3 are now hidden under a collapsed root, yet the search must still reach
    // them.
    view.collapseAll();
    view.selectionModel()->clearCurrentIndex();
    QString highlight;
    auto* box = new TfmSearchDialog(&view, &highlight);
    box->edit()->setEditText(QStringLiteral("Х"));
    auto current = [&] { return view.selectionModel()->currentIndex().data().toString(); };
    QStringList forward;
    // Eight steps are more than the five nodes, so the loop ends by a miss, which is the one
    // counted below.
    for (int i = 0; i < 8 && box->findNext(); ++i)
        forward << current();
    EXPECT_EQ(forward, (QStringList{"корень х", "ветка х", "глубже х", "лист х", "второй х"}));
    EXPECT_EQ(box->notFoundCount(), 1);
    QStringList backward;
    for (int i = 0; i < 8 && box->findPrevious(); ++i)
        backward << current();
    EXPECT_EQ(backward, (QStringList{"лист х", "глубже х", "ветка х", "корень х"}));
    delete box;
    TfmSearchDialog::notFoundMilliseconds = 300;
}

// Texts are compared without regard to case and the latest spelling wins: "чай", then "кофе, чай",
// then "ЧАЙ, кофе". A search adds its text even when it misses, as "кофе" does going forward from
// the second row.
TEST_F(SearchDialogTest, HistoryKeepsARepeatedTextOnceAtTheTop)
{
    auto* box = new TfmSearchDialog(&view, &highlight);
    for (const char* text : {"чай", "кофе", "ЧАЙ"}) {
        box->edit()->setEditText(QString::fromUtf8(text));
        box->findNext();
    }
    EXPECT_EQ(TfmSearchDialog::history(), (QStringList{"ЧАЙ", "кофе"}));
    // Earlier searches may already have raised the count, so the empty text is checked against
    // this value and not against zero.
    const int signalled = box->notFoundCount();
    box->edit()->setEditText(QString());
    EXPECT_FALSE(box->findNext()) << "an empty text finds nothing";
    EXPECT_EQ(box->notFoundCount(), signalled) << "and signals nothing";
    delete box;
    // A new box starts from the shared history and the last text.
    auto* again = new TfmSearchDialog(&view, &highlight);
    EXPECT_EQ(again->edit()->count(), 2);
    EXPECT_EQ(again->edit()->itemText(0), QStringLiteral("ЧАЙ"));
    again->show();
    EXPECT_EQ(again->edit()->currentText(), QStringLiteral("ЧАЙ"));
    again->close(); // deletes itself
}

TEST_F(SearchDialogTest, KeysFindAndClose)
{
    view.show();
    TfmSearchDialog* box = TfmSearchDialog::showSearch(&view, &highlight);
    ASSERT_NE(box, nullptr);
    // The pointer turns null when the box is destroyed, so its end can be watched without touching
    // freed memory.
    QPointer<TfmSearchDialog> alive(box);
    view.selectionModel()->setCurrentIndex(view.viewModel()->index(0, view.columnOf("id")),
                                           QItemSelectionModel::ClearAndSelect);
    box->edit()->setEditText(QStringLiteral("снек"));
    QTest::keyClick(box->edit()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(where(), QStringLiteral("Шоколад.kind"));
    QTest::keyClick(box->edit()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(where(), QStringLiteral("Вафли.kind"));
    QTest::keyClick(box->edit()->lineEdit(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(where(), QStringLiteral("Шоколад.kind"));
    QTest::keyClick(box->edit()->lineEdit(), Qt::Key_Escape);
    // The box need not be gone when the key press returns, so the check keeps running the event
    // loop for up to two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 2000);
    EXPECT_EQ(TfmSearchDialog::lastSearchText(), QStringLiteral("снек"));
    EXPECT_TRUE(highlight.isEmpty());
}

TEST_F(SearchDialogTest, NothingOpensOverAnEmptyOrClosedDataset)
{
    ds.close();
    EXPECT_EQ(TfmSearchDialog::showSearch(&view, &highlight), nullptr);
    ds.open();
    ds.emptyTable();
    EXPECT_EQ(TfmSearchDialog::showSearch(&view, &highlight), nullptr);
    // The cast gives the null pointer a type, so the call is matched to the GridView* parameter.
    EXPECT_EQ(TfmSearchDialog::showSearch(static_cast<GridView*>(nullptr), &highlight), nullptr);
}

// A miss blocks inside findNext for the set time. The limit of 290 leaves 10 ms for timer
// inaccuracy below the 300 asked for.
TEST_F(SearchDialogTest, TheNotFoundSignalHoldsForItsTime)
{
    TfmSearchDialog::notFoundMilliseconds = 300;
    auto* box = new TfmSearchDialog(&view, &highlight);
    box->edit()->setEditText(QStringLiteral("нет такого"));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(box->findNext());
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_EQ(box->notFoundCount(), 1);
    delete box;
}

} // namespace
