/*
 * Checks how a layout model moves, groups and fixes its bands and columns, and how the codec turns
 * it into named strings and back. The round-trip tests share one path: designed() builds a model,
 * the test changes it, stored() collects what save() gives into a map, and reader() serves that
 * map to load() on a freshly designed model. A column must exist before its entry is read, which
 * is why load() lets a callback add the user's columns early. A column keeps its number while it
 * moves between bands, whereas removing a column renumbers those behind it.
 */
#include "framework/grid/GridLayoutCodec.h"
#include "framework/grid/GridLayoutModel.h"

#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A document list as a form designs it: three bands, five columns.
GridLayoutModel designed()
{
    // Tests use the resulting numbers literally: bands 0 to 2 in this order, and columns 0 docNo,
    // 1 docDate, 2 amount, 3 vat, 4 note. The last argument of addColumn is the width.
    GridLayoutModel m;
    const int doc = m.addBand(QStringLiteral("Документ"));
    const int sums = m.addBand(QStringLiteral("Суммы"));
    const int other = m.addBand(QStringLiteral("Прочее"));
    m.addColumn(QStringLiteral("docNo"), doc, 80);
    m.addColumn(QStringLiteral("docDate"), doc, 90);
    m.addColumn(QStringLiteral("amount"), sums, 100);
    m.addColumn(QStringLiteral("vat"), sums, 60);
    m.addColumn(QStringLiteral("note"), other, 200);
    return m;
}

QMap<QString, QString> stored(const GridLayoutModel& m)
{
    // The map sorts by suffix, so the order in which save() gives the values is lost here; the
    // test of that order walks save() itself.
    QMap<QString, QString> out;
    for (const TLayoutValue& v : GridLayoutCodec::save(m))
        out.insert(v.suffix, v.text);
    return out;
}

std::function<QString(const QString&)> reader(const QMap<QString, QString>& values)
{
    // The map is copied into the function, which therefore does not depend on the lifetime of a
    // map written in place. A suffix that is not in it reads as an empty string.
    return [values](const QString& suffix) { return values.value(suffix); };
}

int col(const GridLayoutModel& m, const char* name)
{
    const int c = m.findColumn(QString::fromUtf8(name));
    // EXPECT does not stop the test, so an unknown name is reported here and -1 still goes back to
    // the caller.
    EXPECT_GE(c, 0) << name;
    return c;
}

// ---- The model's own commands ----------------------------------------------

TEST(GridLayoutModel, ColumnsMoveInsideRowsAndOpenNewRows)
{
    GridLayoutModel m;
    const int b = m.addBand(QStringLiteral("B"));
    const int a = m.addColumn(QStringLiteral("a"), b);
    const int c = m.addColumn(QStringLiteral("c"), b);
    const int d = m.addColumn(QStringLiteral("d"), b);

    // The row was a, c, d; taking d out and putting it at 0 gives d, a, c.
    m.setColIndex(d, 0);
    EXPECT_EQ(m.rowColumns(b, 0), (std::vector<int>{d, a, c}));

    m.setRowIndex(a, 1); // at the row count: a new row
    ASSERT_EQ(m.rowCount(b), 2);
    EXPECT_EQ(m.rowColumns(b, 1), (std::vector<int>{a}));
    EXPECT_EQ(m.rowOf(a), 1);
    // With a gone, row 0 is d, c, so c has moved up from index 2 to 1.
    EXPECT_EQ(m.colIndexOf(c), 1);

    // a is alone in row 1. That row goes when a leaves it, and the new row takes its place, so the
    // count stays 2.
    m.setRowIndex(a, 7); // clamped to a new row again, not an error
    EXPECT_EQ(m.rowCount(b), 2);

    // Leaving a row empty drops it; the band keeps at least one.
    m.setRowIndex(a, 0);
    EXPECT_EQ(m.rowCount(b), 1);
    // A column that changes rows is put at the end of the row it enters, not back at its old
    // index.
    EXPECT_EQ(m.rowColumns(b, 0), (std::vector<int>{d, c, a}));

    m.setColIndex(a, -3);
    EXPECT_EQ(m.colIndexOf(a), 0);

    // A band's only column cannot leave an empty row above it.
    GridLayoutModel lone;
    const int x = lone.addColumn(QStringLiteral("x"), lone.addBand(QStringLiteral("L")));
    lone.setRowIndex(x, 1);
    EXPECT_EQ(lone.rowCount(0), 1);
    EXPECT_EQ(lone.rowOf(x), 0);
}

TEST(GridLayoutModel, AColumnDroppedBetweenShownNeighboursKeepsToItsBandAtTheEdge)
{
    // left and right name the columns shown beside the drop point, and bands lists row 0 of each
    // band after the move.
    struct Case {
        const char* column;
        const char* left;  // empty: nothing shown on that side
        const char* right;
        std::vector<std::vector<const char*>> bands; // Документ, Суммы, Прочее
    };
    // Example for the first case: vat lands between docDate, a stranger, and amount, which shares
    // its band, so vat becomes the first column of that band. In the fourth case both neighbours
    // belong to the first band, so note joins it and leaves its own band empty.
    const Case cases[] = {
        // At its own band's edge it stays, though a stranger is beside it.
        {"vat", "docDate", "amount", {{"docNo", "docDate"}, {"vat", "amount"}, {"note"}}},
        {"amount", "vat", "note", {{"docNo", "docDate"}, {"vat", "amount"}, {"note"}}},
        {"docDate", "", "docNo", {{"docDate", "docNo"}, {"amount", "vat"}, {"note"}}},
        // Inside another band, or beside strangers only, it joins them.
        {"note", "docNo", "docDate", {{"docNo", "note", "docDate"}, {"amount", "vat"}, {}}},
        {"docNo", "note", "", {{"docDate"}, {"amount", "vat"}, {"note", "docNo"}}},
        {"vat", "", "docNo", {{"vat", "docNo", "docDate"}, {"amount"}, {"note"}}},
        // Alone in the header: nowhere to go.
        {"docNo", "", "", {{"docNo", "docDate"}, {"amount", "vat"}, {"note"}}},
    };
    for (const Case& c : cases) {
        GridLayoutModel m = designed();
        // An empty name becomes -1, which tells moveColumnBetween that nothing is shown on that
        // side.
        const auto find = [&m](const char* name) { return *name ? col(m, name) : -1; };
        m.moveColumnBetween(col(m, c.column), find(c.left), find(c.right));
        // Comparing by band number works because a band that loses its last column is not removed.
        for (int b = 0; b < 3; ++b) {
            std::vector<int> expected;
            for (const char* name : c.bands[size_t(b)])
                expected.push_back(col(m, name));
            EXPECT_EQ(m.rowColumns(b, 0), expected) << c.column << " between " << c.left << " and " << c.right
                                                    << ", band " << b;
        }
    }
}

TEST(GridLayoutModel, GroupingInsertsAtTheIndexAndRemovingColumnsRenumbers)
{
    GridLayoutModel m = designed();
    // The group list grows as {4}, then {0, 4}, then {0, 4, 3}: inserting at 0 pushes the others
    // back, and 9 is clamped to the end.
    m.setGroupIndex(col(m, "note"), 0);
    m.setGroupIndex(col(m, "docNo"), 0);
    m.setGroupIndex(col(m, "vat"), 9);
    EXPECT_EQ(m.groupedColumns(), (std::vector<int>{0, 4, 3}));
    // -1 takes note out of the grouping, and vat closes the gap from index 2 to 1.
    m.setGroupIndex(col(m, "note"), -1);
    EXPECT_EQ(m.groupIndexOf(col(m, "vat")), 1);

    // Column 1 goes, so amount becomes 1, vat 2 and note 3. Grouping and band rows must follow the
    // new numbers, or they would point at other columns.
    m.removeColumn(col(m, "docDate"));
    EXPECT_EQ(m.columnCount(), 4);
    EXPECT_EQ(m.column(2).name, QStringLiteral("vat"));
    EXPECT_EQ(m.groupIndexOf(2), 1);
    EXPECT_EQ(m.rowColumns(1, 0), (std::vector<int>{1, 2}));
}

TEST(GridLayoutModel, FixingTwoColumnsLeftSharesOnePlaceholderAndUnfixingRemovesIt)
{
    GridLayoutModel m = designed();
    const int amount = col(m, "amount");
    const int note = col(m, "note");
    // The first fix puts a placeholder band in front, making four bands; the second one reuses it.
    // Bands behind it shift by one, so later lines look bands up through bandOf.
    m.fixColumn(amount, TBandFix::Left);
    m.fixColumn(note, TBandFix::Left);

    ASSERT_EQ(m.bandCount(), 4);
    EXPECT_EQ(m.band(0).caption, GridLayoutModel::kLeftFixBand);
    EXPECT_EQ(m.band(0).fix, TBandFix::Left);
    EXPECT_FALSE(m.band(0).draggable);
    EXPECT_EQ(m.rowColumns(0, 0), (std::vector<int>{amount, note}));
    // headerPositions remembers where each fixed column came from, in the order of fixing.
    // unfixColumn needs this entry to find the way home.
    ASSERT_EQ(m.headerPositions.size(), 2u);
    EXPECT_EQ(m.headerPositions[0].bandCaption, QStringLiteral("Суммы"));

    // amount returns to index 0, in front of vat, where it was before. The placeholder stays as
    // long as note is still in it.
    m.unfixColumn(amount);
    EXPECT_EQ(m.bandCount(), 4);
    EXPECT_EQ(m.band(m.bandOf(amount)).caption, QStringLiteral("Суммы"));
    EXPECT_EQ(m.colIndexOf(amount), 0);
    // The last column to leave takes the placeholder with it, and no remembered position may
    // remain.
    m.unfixColumn(note);
    EXPECT_EQ(m.bandCount(), 3);
    EXPECT_EQ(m.band(m.bandOf(note)).caption, QStringLiteral("Прочее"));
    EXPECT_TRUE(m.headerPositions.empty());
}

TEST(GridLayoutModel, UnfixingThePlaceholderBandGivesEveryColumnBack)
{
    GridLayoutModel m = designed();
    m.fixColumn(col(m, "docDate"), TBandFix::Right);
    m.fixColumn(col(m, "vat"), TBandFix::Right);
    // The right placeholder is the last band, as the left one is the first.
    ASSERT_TRUE(m.isRightPlaceholder(m.bandCount() - 1));

    // Unfixing the placeholder acts on the columns inside it: both return to index 1 of their own
    // bands, and the emptied placeholder disappears.
    m.unfixBand(m.bandCount() - 1);
    EXPECT_EQ(m.bandCount(), 3);
    EXPECT_EQ(m.colIndexOf(col(m, "docDate")), 1);
    EXPECT_EQ(m.colIndexOf(col(m, "vat")), 1);
    EXPECT_TRUE(m.headerPositions.empty());
}

TEST(GridLayoutModel, FixingABandLeftEmptiesThePlaceholderFirst)
{
    GridLayoutModel m = designed();
    m.fixColumn(col(m, "note"), TBandFix::Left);
    // note goes back to its own band before the real band takes the left edge, so band 0 is the
    // real band and not the placeholder.
    m.fixBand(m.findBand(QStringLiteral("Суммы")), TBandFix::Left);
    EXPECT_EQ(m.band(0).caption, QStringLiteral("Суммы"));
    EXPECT_EQ(m.band(0).fix, TBandFix::Left);
    EXPECT_EQ(m.band(m.bandOf(col(m, "note"))).caption, QStringLiteral("Прочее"));

    // Placeholders are never fixed as bands, and a band's column whose home
    // band is gone stays where it is.
    m.fixColumn(col(m, "vat"), TBandFix::Right);
    m.fixBand(m.bandCount() - 1, TBandFix::Left);
    EXPECT_TRUE(m.isRightPlaceholder(m.bandCount() - 1));
    // vat sits in the right placeholder at this point, so removing its home band leaves the column
    // alive but with nowhere to return to.
    m.removeBand(m.findBand(QStringLiteral("Суммы")));
    m.unfixColumn(col(m, "vat"));
    EXPECT_TRUE(m.isRightPlaceholder(m.bandOf(col(m, "vat"))));
}

// ---- Layout strings written from a model -------------------------------------

TEST(GridLayoutCodec, WritesTheDesignedLayout)
{
    const QMap<QString, QString> v = stored(designed());
    // Each caption is closed by two blanks, the last one included.
    EXPECT_EQ(v.value("_Bands"), QStringLiteral("Документ  Суммы  Прочее  "));
    EXPECT_EQ(v.value("_BandsVisible"), QStringLiteral("yyy"));
    EXPECT_EQ(v.value("_HeaderPanelRowCount"), QStringLiteral("1"));
    // An entry holds the name, index in the row, row, width, group index (-1 for none) and the
    // visible flag. Entries of one band are parted by one blank, and each band is closed by three.
    EXPECT_EQ(v.value("_Headers"), QStringLiteral("docNo 0 0 80 -1 y docDate 1 0 90 -1 y   "
                                                  "amount 0 0 100 -1 y vat 1 0 60 -1 y   "
                                                  "note 0 0 200 -1 y   "));
    EXPECT_EQ(v.value("_ShowGroupPanel"), QStringLiteral("False"));
    for (const char* empty : {"_LeftFixation", "_RightFixation", "_HeaderPositions", "_Sorting", "_Filter",
                              "_UserFields"}) {
        // value() gives an empty string for a missing key too, so contains() is needed to show
        // that the suffix was written at all.
        EXPECT_TRUE(v.contains(empty)) << empty;
        EXPECT_EQ(v.value(empty), QString()) << empty;
    }
    // The order the values are stored in.
    QStringList order;
    for (const TLayoutValue& value : GridLayoutCodec::save(designed()))
        order << value.suffix;
    EXPECT_EQ(order.join(u','), QStringLiteral("_Bands,_BandsVisible,_HeaderPanelRowCount,_Headers,"
                                               "_ShowGroupPanel,_LeftFixation,_RightFixation,"
                                               "_HeaderPositions,_Sorting,_Filter,_UserFields,_FittedWidths"));
}

// The widths the grid chose are told from the user's, so that the grid's
// own go on fitting longer rows once read back while the user's stay; a
// layout stored before they were told apart keeps every width as the user's.
TEST(GridLayoutCodec, WidthsTheUserGaveAreToldFromTheGridsOwn)
{
    GridLayoutModel m = designed();
    // Only the mark changes, not the width. _FittedWidths names the columns without the mark, so
    // note is the one left out.
    m.column(m.findColumn("note")).widthByHand = true;
    const QMap<QString, QString> v = stored(m);
    EXPECT_EQ(v.value("_FittedWidths"), QStringLiteral("docNo docDate amount vat"));

    const auto readBack = [](const QMap<QString, QString>& values) {
        GridLayoutModel back = designed();
        GridLayoutCodec::load(back, [&](const QString& suffix) { return values.value(suffix); });
        QStringList byHand;
        for (int c = 0; c < back.columnCount(); ++c)
            if (back.column(c).widthByHand)
                byHand << back.column(c).name;
        return byHand.join(u' ');
    };
    EXPECT_EQ(readBack(v), QStringLiteral("note"));
    QMap<QString, QString> older = v;
    // Without this value no column is named as fitted, so each of the five comes back as set by
    // hand.
    older.remove("_FittedWidths");
    EXPECT_EQ(readBack(older), QStringLiteral("docNo docDate amount vat note"));
}

// change is applied to a designed model. A case must list each suffix that its change affects,
// since the others are held against the unchanged design.
struct LayoutCase {
    const char* title;
    std::function<void(GridLayoutModel&)> change;
    std::map<QString, QString> expected; // the values that differ from the design
};

// Each layout is written, read back onto a freshly designed grid and written
// again: the strings must be those expected, and survive the trip unchanged.
TEST(GridLayoutCodec, LayoutsSurviveTheTripThroughTheirStrings)
{
    // In the fixation strings a leading c means columns in the placeholder, whose entries follow
    // without a visible flag, and b means a real band. A header position holds the column, its old
    // index and row, the length of the band caption and the caption: "amount 0 0 5 Суммы " has a
    // caption of 5 letters.
    const std::vector<LayoutCase> cases = {
        {"column fixed left into the placeholder band",
         [](GridLayoutModel& m) { m.fixColumn(m.findColumn("amount"), TBandFix::Left); },
         {{"_Headers", "docNo 0 0 80 -1 y docDate 1 0 90 -1 y   vat 0 0 60 -1 y   note 0 0 200 -1 y   "},
          {"_LeftFixation", "camount 0 0 100 -1 "},
          {"_HeaderPositions", "amount 0 0 5 Суммы "}}},
        {"two columns fixed right, one of them grouped",
         [](GridLayoutModel& m) {
             // docNo is fixed first and gets index 0 in the placeholder, note index 1. The group
             // index of note travels in its fixation entry, and its emptied band still adds three
             // blanks at the end of _Headers.
             m.fixColumn(m.findColumn("docNo"), TBandFix::Right);
             m.fixColumn(m.findColumn("note"), TBandFix::Right);
             m.setGroupIndex(m.findColumn("note"), 0);
         },
         {{"_Headers", "docDate 0 0 90 -1 y   amount 0 0 100 -1 y vat 1 0 60 -1 y      "},
          {"_RightFixation", "cdocNo 0 0 80 -1 note 1 0 200 0 "},
          {"_HeaderPositions", "docNo 0 0 8 Документ note 0 0 6 Прочее "}}},
        {"a real band fixed at each side",
         [](GridLayoutModel& m) {
             // Fixing moves a real band to its edge, which changes _Bands. Its columns stay listed
             // in _Headers, so the fixation string is a bare b.
             m.fixBand(m.findBand("Прочее"), TBandFix::Left);
             m.fixBand(m.findBand("Документ"), TBandFix::Right);
         },
         {{"_Bands", "Прочее  Суммы  Документ  "},
          {"_Headers", "note 0 0 200 -1 y   amount 0 0 100 -1 y vat 1 0 60 -1 y   "
                       "docNo 0 0 80 -1 y docDate 1 0 90 -1 y   "},
          {"_LeftFixation", "b"},
          {"_RightFixation", "b"}}},
        {"hidden band, hidden column, moved columns on two rows",
         [](GridLayoutModel& m) {
             m.band(1).visible = false;
             m.column(m.findColumn("vat")).visible = false;
             // Entries keep the order of the columns, not the order shown: docNo is still written
             // first, now with index 1. The reader has to place columns by their numbers, not by
             // the sequence of entries.
             m.setColIndex(m.findColumn("docDate"), 0);
             m.setRowIndex(m.findColumn("amount"), 1);
             // Setting the width alone does not mark it as the user's, so _FittedWidths is not
             // among the expected changes.
             m.column(m.findColumn("note")).width = 333;
             m.headerPanelRowCount = 2;
         },
         {{"_BandsVisible", "yny"},
          {"_HeaderPanelRowCount", "2"},
          {"_Headers", "docNo 1 0 80 -1 y docDate 0 0 90 -1 y   amount 0 1 100 -1 y vat 0 0 60 -1 n   "
                       "note 0 0 333 -1 y   "}}},
        {"grouping by two columns, group panel, sorting",
         [](GridLayoutModel& m) {
             // vat is grouped first but docNo is then inserted at 0, so the entries carry 0 for
             // docNo and 1 for vat.
             m.setGroupIndex(m.findColumn("vat"), 0);
             m.setGroupIndex(m.findColumn("docNo"), 0);
             m.showGroupPanel = true;
             // _Sorting is one letter and the column name: d for descending, u for ascending.
             m.setSort(m.findColumn("amount"), TColumnSort::Descending);
         },
         {{"_Headers", "docNo 0 0 80 0 y docDate 1 0 90 -1 y   amount 0 0 100 -1 y vat 1 0 60 1 y   "
                       "note 0 0 200 -1 y   "},
          {"_ShowGroupPanel", "True"},
          {"_Sorting", "damount"}}},
        {"bands in another order, filter and user fields",
         [](GridLayoutModel& m) {
             m.moveBand(2, 0);
             m.setSort(m.findColumn("docDate"), TColumnSort::Ascending);
             // The XML is stored as it stands, with its entity still escaped.
             m.filterXml = "<root><fields><f>a &amp; b</f></fields></root>";
             m.userFieldsXml = "<root><uf1><name>uf1</name></uf1></root>";
         },
         {{"_Bands", "Прочее  Документ  Суммы  "},
          {"_Headers", "note 0 0 200 -1 y   docNo 0 0 80 -1 y docDate 1 0 90 -1 y   "
                       "amount 0 0 100 -1 y vat 1 0 60 -1 y   "},
          {"_Sorting", "udocDate"},
          {"_Filter", "<root><fields><f>a &amp; b</f></fields></root>"},
          {"_UserFields", "<root><uf1><name>uf1</name></uf1></root>"}}},
    };

    const QMap<QString, QString> design = stored(designed());
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.title);
        GridLayoutModel m = designed();
        c.change(m);
        const QMap<QString, QString> written = stored(m);
        for (auto it = design.begin(); it != design.end(); ++it) {
            // A suffix the case does not list must equal the designed value, so an unexpected side
            // effect fails as well.
            const auto e = c.expected.find(it.key());
            EXPECT_EQ(written.value(it.key()), e == c.expected.end() ? it.value() : e->second) << it.key().toStdString();
        }

        GridLayoutModel restored = designed();
        GridLayoutCodec::load(restored, reader(written));
        EXPECT_EQ(stored(restored), written);
        // Equal strings alone do not prove equal models, since writing and reading could both pass
        // over the same thing. The fields are therefore compared directly too.
        EXPECT_EQ(restored.groupedColumns(), m.groupedColumns());
        for (int i = 0; i < m.columnCount(); ++i) {
            EXPECT_EQ(restored.band(restored.bandOf(i)).caption, m.band(m.bandOf(i)).caption) << i;
            EXPECT_EQ(restored.column(i).visible, m.column(i).visible) << i;
            EXPECT_EQ(restored.column(i).sort, m.column(i).sort) << i;
        }
        for (int b = 0; b < m.bandCount(); ++b) {
            EXPECT_EQ(restored.band(b).fix, m.band(b).fix) << b;
            EXPECT_EQ(restored.band(b).visible, m.band(b).visible) << b;
        }
    }
}

TEST(GridLayoutCodec, AColumnOfFixedWidthKeepsTheWidthItWasBuiltWith)
{
    // In its band and fixed to a side alike.
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "in its band");
        GridLayoutModel m = designed();
        // 140 differs from the designed 60, so the result shows which width won. amount stays
        // sizable and serves as the counterpart that does take its stored width.
        m.column(col(m, "vat")).width = 140;
        m.column(col(m, "amount")).width = 120;
        if (fixed)
            m.fixColumn(col(m, "vat"), TBandFix::Left);
        const QMap<QString, QString> written = stored(m);
        const QString entries = written.value(fixed ? "_LeftFixation" : "_Headers");
        // Makes sure the stored string really holds 140; otherwise finding 60 at the end would
        // prove nothing.
        ASSERT_TRUE(entries.contains(QRegularExpression(QStringLiteral("vat \\d+ \\d+ 140 ")))) << entries.toStdString();

        GridLayoutModel restored = designed();
        // The mark is set on the model being loaded, before load(), because the strings say
        // nothing about it.
        restored.column(col(restored, "vat")).sizable = false;
        GridLayoutCodec::load(restored, reader(written));
        EXPECT_EQ(restored.column(col(restored, "vat")).width, 60);
        EXPECT_EQ(restored.column(col(restored, "amount")).width, 120);
    }
}

TEST(GridLayoutCodec, AnEmptyBandKeepsTheEntriesOfTheBandsAfterIt)
{
    GridLayoutModel m = designed();
    // The new band pushes the last one from 2 to 3. In _Headers the empty band shows as three more
    // blanks, six in a row, and the reader must count it to match note with its band.
    m.insertBand(2, QStringLiteral("Пусто"));
    m.column(m.findColumn("note")).width = 250;
    const QMap<QString, QString> written = stored(m);
    EXPECT_EQ(written.value("_Headers"), QStringLiteral("docNo 0 0 80 -1 y docDate 1 0 90 -1 y   "
                                                        "amount 0 0 100 -1 y vat 1 0 60 -1 y      "
                                                        "note 0 0 250 -1 y   "));

    GridLayoutModel restored = designed();
    // The empty band must exist here as well, so that the sections of _Headers line up with the
    // bands. The width of 250 instead of 200 shows that the entry of note was reached.
    restored.insertBand(2, QStringLiteral("Пусто"));
    GridLayoutCodec::load(restored, reader(written));
    EXPECT_EQ(restored.column(restored.findColumn("note")).width, 250);

    // A band whose only content is an empty band still writes its separator,
    // stored as three blanks.
    GridLayoutModel lone;
    lone.addBand(QString());
    EXPECT_EQ(stored(lone).value("_Headers"), QStringLiteral("   "));
    EXPECT_EQ(stored(lone).value("_Bands"), QStringLiteral("  "));
}

// ---- Layout strings written by hand ----------------------------------------

TEST(GridLayoutCodec, ReadsAHandWrittenLayout)
{
    // Names, captions and flags are written in mixed case on purpose: all must be matched
    // regardless of case. The sections of _Headers follow the order in _Bands, so the first one
    // belongs to суммы. docNo is left out of _Headers because _LeftFixation holds it.
    const QMap<QString, QString> values = {
        {"_UserFields", ""},
        {"_Bands", "суммы  Документ  Прочее  "},
        {"_BandsVisible", "YyN"},
        {"_HeaderPanelRowCount", "3"},
        {"_Headers", "VAT 0 0 61 -1 Y AMOUNT 1 0 101 0 y   DOCDATE 0 0 91 -1 y   note 0 0 201 -1 n   "},
        {"_ShowGroupPanel", "true"},
        {"_LeftFixation", "cdocNo 0 0 81 1 "},
        {"_RightFixation", ""},
        {"_HeaderPositions", "docNo 0 0 8 Документ x 2 1 5 a  b  "},
        {"_Sorting", "D vat "},
        {"_Filter", "<root/>"},
    };
    GridLayoutModel m = designed();
    GridLayoutCodec::load(m, reader(values));

    // The left placeholder comes in front, so stored band 0 is found at 1, and the N in third
    // place hides band 3.
    ASSERT_EQ(m.bandCount(), 4);
    EXPECT_EQ(m.band(0).caption, GridLayoutModel::kLeftFixBand);
    EXPECT_EQ(m.band(1).caption, QStringLiteral("Суммы"));
    EXPECT_EQ(m.band(2).caption, QStringLiteral("Документ"));
    EXPECT_FALSE(m.band(3).visible);
    EXPECT_EQ(m.headerPanelRowCount, 3);
    EXPECT_TRUE(m.showGroupPanel);

    const int vat = col(m, "vat"), amount = col(m, "amount"), docNo = col(m, "docNo");
    EXPECT_EQ(m.rowColumns(1, 0), (std::vector<int>{vat, amount}));
    EXPECT_EQ(m.column(vat).width, 61);
    EXPECT_EQ(m.column(amount).width, 101);
    EXPECT_FALSE(m.column(col(m, "note")).visible);
    EXPECT_EQ(m.bandOf(docNo), 0);
    EXPECT_EQ(m.column(docNo).width, 81);
    // The grouping is put together from two strings: amount has index 0 in _Headers and docNo
    // index 1 in _LeftFixation.
    EXPECT_EQ(m.groupedColumns(), (std::vector<int>{amount, docNo}));
    EXPECT_EQ(m.column(vat).sort, TColumnSort::Descending);
    EXPECT_EQ(m.filterXml, QStringLiteral("<root/>"));

    ASSERT_EQ(m.headerPositions.size(), 2u);
    // A position is kept although no column has this name.
    EXPECT_EQ(m.headerPositions[1].columnName, QStringLiteral("x"));
    EXPECT_EQ(m.headerPositions[1].colIndex, 2);
    EXPECT_EQ(m.headerPositions[1].rowIndex, 1);
    // The length 5 counts inner blanks and one trailing blank: a, blank, blank, b, blank. The last
    // blank of the string only closes the entry.
    EXPECT_EQ(m.headerPositions[1].bandCaption, QStringLiteral("a  b "));
}

TEST(GridLayoutCodec, HeaderPositionCaptionsAreReadByTheirLength)
{
    GridLayoutModel m = designed();
    // The members are column, band caption, index and row, while the string puts the caption last.
    // "  x  y " has 7 characters, and an empty caption is written as length 0 followed by two
    // blanks. Since captions may hold blanks, only the length tells where one ends.
    m.headerPositions = {{"a", "", 1, 0}, {"b", "  x  y ", 0, 2}, {"c", "Прочее", 3, 1}};
    const QMap<QString, QString> written = stored(m);
    EXPECT_EQ(written.value("_HeaderPositions"), QStringLiteral("a 1 0 0  b 0 2 7   x  y  c 3 1 6 Прочее "));
    GridLayoutModel restored = designed();
    GridLayoutCodec::load(restored, reader(written));
    ASSERT_EQ(restored.headerPositions.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(restored.headerPositions[i].columnName, m.headerPositions[i].columnName);
        EXPECT_EQ(restored.headerPositions[i].bandCaption, m.headerPositions[i].bandCaption);
        EXPECT_EQ(restored.headerPositions[i].colIndex, m.headerPositions[i].colIndex);
        EXPECT_EQ(restored.headerPositions[i].rowIndex, m.headerPositions[i].rowIndex);
    }
}

TEST(GridLayoutCodec, BandsOfEqualCaptionsKeepTheirStoredOrder)
{
    GridLayoutModel m;
    m.addBand(QString());
    m.addBand(QStringLiteral("A"));
    m.addBand(QString());
    m.addColumn("x", 0, 10);
    m.addColumn("y", 1, 20);
    m.addColumn("z", 2, 30);
    // The four leading blanks are two empty captions of two blanks each. They are handed out in
    // the order the model has its unnamed bands, so old band 2 with z becomes band 1, and the n in
    // second place hides it.
    GridLayoutCodec::load(m, reader({{"_Bands", "    A  "}, {"_BandsVisible", "yny"}}));
    EXPECT_EQ(m.band(0).caption, QString());
    EXPECT_EQ(m.band(1).caption, QString());
    EXPECT_EQ(m.band(2).caption, QStringLiteral("A"));
    EXPECT_EQ(m.bandOf(m.findColumn("x")), 0);
    EXPECT_EQ(m.bandOf(m.findColumn("z")), 1);
    EXPECT_FALSE(m.band(1).visible);
}

TEST(GridLayoutCodec, GroupingIsLeftOutWhenAskedAndOnTreeLists)
{
    const QMap<QString, QString> values = {
        {"_Headers", "docNo 0 0 80 0 y docDate 1 0 90 -1 y   amount 0 0 100 -1 y vat 1 0 60 -1 y   "},
        {"_ShowGroupPanel", "True"},
    };
    GridLayoutModel m = designed();
    GridLayoutCodec::LoadOptions options;
    // Only the group index of docNo is dropped by this option; the group panel setting is still
    // read.
    options.noGrouping = true;
    GridLayoutCodec::load(m, reader(values), options);
    EXPECT_TRUE(m.groupedColumns().empty());
    EXPECT_TRUE(m.showGroupPanel);

    GridLayoutModel tree = designed();
    // A tree list ignores both the group index and the panel setting, and save() leaves the
    // panel's suffix out entirely.
    tree.isTreeList = true;
    GridLayoutCodec::load(tree, reader(values));
    EXPECT_TRUE(tree.groupedColumns().empty());
    EXPECT_FALSE(tree.showGroupPanel);
    for (const TLayoutValue& v : GridLayoutCodec::save(tree))
        EXPECT_NE(v.suffix, QStringLiteral("_ShowGroupPanel"));
}

TEST(GridLayoutCodec, ColumnsThatMayNotBeCustomisedKeepTheirVisibility)
{
    GridLayoutModel m = designed();
    m.column(m.findColumn("docNo")).customizable = false;
    m.band(2).customizable = false;
    // The n of docNo is ignored while its width of 99 is taken, so the bar covers visibility only.
    // docDate and band 1 may be customised and do get hidden.
    GridLayoutCodec::load(m, reader({{"_Headers", "docNo 1 0 99 -1 n docDate 0 0 90 -1 n   "},
                                     {"_BandsVisible", "ynn"}}));
    EXPECT_TRUE(m.column(m.findColumn("docNo")).visible);
    EXPECT_EQ(m.column(m.findColumn("docNo")).width, 99);
    EXPECT_FALSE(m.column(m.findColumn("docDate")).visible);
    EXPECT_FALSE(m.band(1).visible);
    EXPECT_TRUE(m.band(2).visible);
}

TEST(GridLayoutCodec, MalformedValuesStopWhereTheyGoWrong)
{
    GridLayoutModel m = designed();
    // Reading _Headers ends at the x in the entry of docDate: docNo before it keeps its new 55,
    // while docDate and the well-formed amount after it stay as designed. A sorting without a
    // column and a fixation without entries change nothing. The second header position claims 99
    // characters, more than are left, so only the first is kept.
    GridLayoutCodec::load(m, reader({
                                 {"_Headers", "docNo 0 0 55 -1 y docDate x 0 66 -1 y   amount 0 0 77 -1 y   "},
                                 {"_HeaderPanelRowCount", "two"},
                                 {"_Sorting", "d"},
                                 {"_LeftFixation", "c"},
                                 {"_HeaderPositions", "a 1 0 3 abc b 1 0 99 short "},
                                 {"_Filter", "<root><unclosed></root>"},
                             }));
    EXPECT_EQ(m.column(m.findColumn("docNo")).width, 55);
    EXPECT_EQ(m.column(m.findColumn("docDate")).width, 90);
    EXPECT_EQ(m.column(m.findColumn("amount")).width, 100);
    EXPECT_EQ(m.headerPanelRowCount, 1);
    EXPECT_EQ(m.firstSortedColumn(), -1);
    EXPECT_EQ(m.bandCount(), 3);
    ASSERT_EQ(m.headerPositions.size(), 1u);
    EXPECT_EQ(m.headerPositions[0].bandCaption, QStringLiteral("abc"));

    // A broken filter leaves the grid's filter as it was.
    GridLayoutModel f = designed();
    f.filterXml = QStringLiteral("<root><fields/></root>");
    GridLayoutCodec::load(f, reader({{"_Filter", "<root><unclosed></root>"}}));
    EXPECT_EQ(f.filterXml, QStringLiteral("<root><fields/></root>"));
    // A missing filter differs from a broken one: it clears what the grid had.
    GridLayoutCodec::load(f, reader({}));
    EXPECT_EQ(f.filterXml, QString());
}

TEST(GridLayoutCodec, UserFieldColumnsExistBeforeTheirEntriesAreRead)
{
    GridLayoutModel m = designed();
    QStringList order;
    GridLayoutCodec::LoadOptions options;
    // Runs after the XML has reached the model and before _Bands and _Headers are asked for. Added
    // any later, the column would miss its entry and stay at 50.
    options.applyUserFields = [&](GridLayoutModel& model) {
        EXPECT_EQ(model.userFieldsXml, QStringLiteral("<root><uf1/></root>"));
        model.addColumn(QStringLiteral("uf1"), model.addBand(QStringLiteral("Мои")), 50);
    };
    GridLayoutCodec::load(m,
                          [&](const QString& suffix) -> QString {
                              order << suffix;
                              if (suffix == u"_UserFields")
                                  return "<root><uf1/></root>";
                              if (suffix == u"_Headers")
                                  return "         uf1 0 0 120 -1 y   ";
                              return QString();
                          },
                          options);
    EXPECT_EQ(m.column(m.findColumn("uf1")).width, 120);
    // Reading does not follow the order of writing: the user's fields come first, and the fitted
    // widths follow directly after _Headers.
    EXPECT_EQ(order.join(u','), QStringLiteral("_UserFields,_Bands,_BandsVisible,_HeaderPanelRowCount,"
                                               "_Headers,_FittedWidths,_ShowGroupPanel,_LeftFixation,"
                                               "_RightFixation,_HeaderPositions,_Sorting,_Filter"));
}

// Random layouts made with the model's own commands: whatever the user did,
// reading the strings back onto the designed grid gives the same strings.
TEST(GridLayoutCodec, RandomLayoutsRoundTrip)
{
    // The seed is fixed, so a failing round can be repeated.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 300; ++round) {
        // The upper limit of bounded() is exclusive: one to four bands.
        const int bandCount = rng.bounded(1, 5);
        // Builds the same model each time it gets the same seed. It has its own generator, so the
        // second call for the restored model does not disturb the sequence of rng.
        auto design = [&](quint32 seed) {
            QRandomGenerator r(seed);
            GridLayoutModel m;
            for (int b = 0; b < bandCount; ++b)
                m.addBand(QStringLiteral("Band %1").arg(b));
            // Each band gets zero to four columns. A model may thus have empty bands or no columns
            // at all, in which case the loop of steps below is skipped.
            for (int b = 0; b < bandCount; ++b)
                for (int c = 0, n = r.bounded(0, 5); c < n; ++c)
                    m.addColumn(QStringLiteral("c%1_%2").arg(b).arg(c), b, 50 + c);
            return m;
        };
        const quint32 seed = rng.generate();
        GridLayoutModel m = design(seed);
        for (int step = 0; step < 25 && m.columnCount() > 0; ++step) {
            const int c = rng.bounded(m.columnCount());
            switch (rng.bounded(10)) {
            // The range -1 to 4 takes in indexes outside the row on purpose, to exercise clamping.
            case 0: m.setColIndex(c, rng.bounded(-1, 5)); break;
            case 1: m.setRowIndex(c, rng.bounded(0, 3)); break;
            case 2: m.column(c).visible = !m.column(c).visible; break;
            case 3: m.column(c).width = rng.bounded(10, 400); break;
            case 4: m.setGroupIndex(c, rng.bounded(-1, 3)); break;
            case 5: m.setSort(c, TColumnSort(rng.bounded(3))); break;
            case 6: m.fixColumn(c, rng.bounded(2) ? TBandFix::Left : TBandFix::Right); break;
            case 7: m.unfixColumn(c); break;
            case 8: {
                // Placeholders must stay at the edges, so only the bands between them are moved.
                // With five bands and both placeholders, first is 1 and last is 3.
                const int first = m.isLeftPlaceholder(0) ? 1 : 0;
                const int last = m.bandCount() - (m.isRightPlaceholder(m.bandCount() - 1) ? 2 : 1);
                // Moving needs at least two bands in that range.
                if (last > first)
                    m.moveBand(rng.bounded(first, last + 1), rng.bounded(first, last + 1));
                break;
            }
            case 9: {
                // Any band may be drawn here, placeholders included, so hiding and fixing are
                // tried on those too.
                const int b = rng.bounded(m.bandCount());
                if (rng.bounded(2))
                    m.band(b).visible = !m.band(b).visible;
                else
                    m.fixBand(b, TBandFix(rng.bounded(3)));
                break;
            }
            }
        }
        const QMap<QString, QString> written = stored(m);
        GridLayoutModel restored = design(seed);
        GridLayoutCodec::load(restored, reader(written));
        // ASSERT ends the test at the first round that differs, and the round number tells which
        // layout it was.
        ASSERT_EQ(stored(restored), written) << "round " << round;
        ASSERT_EQ(restored.groupedColumns(), m.groupedColumns()) << "round " << round;
    }
}

} // namespace
