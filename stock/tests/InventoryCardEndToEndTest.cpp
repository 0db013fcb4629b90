// Inventories, postings and write-offs as the storekeeper works them, on
// the real cards over the suite's zx-server: a warehouse filled into an
// inventory, counted in packs, its book quantities updated, its surplus and
// shortage coloured; the posting and the write-off made from it, saved and
// listed on its pages; the lines of all write-offs.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/WarehouseSuite.h"
#include "stock/warehouse/InventoryInterfaces.h"
#include "stock/warehouse/PostingInterfaces.h"
#include "testsupport/SuiteLabels.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(InventoryCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QColor kSurplus(187, 255, 187);
const QColor kShortage(255, 221, 221);

class InventoryCardEndToEnd : public WarehouseSuite {
protected:
    static TJTable* page(TfmCard* c, const QString& caption) { return c->getTableByPage(caption); }
    static TJTable* lines(TfmCard* c) { return page(c, QStringLiteral("Товары")); }
    static double num(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0;
    }
    // The warehouse of a test: water by the pack of 24, chips, wafers that
    // went below nothing, coffee of a folder under "Напитки", and nut bars
    // that come in only at the inventory's moment.
    void stock(int w, const QDateTime& at)
    {
        warehouse(w);
        batch(w, 12, 100, 48, demoAt(-10, QTime(9, 0)), "A", 25);
        batch(w, 14, 10, 30, demoAt(-10, QTime(9, 0)), "B", 10);
        batch(w, 15, 0, 2, demoAt(-10, QTime(9, 0)), "C", 30);
        batch(w, 15, 0, -5, demoAt(-9, QTime(9, 0)), "C", 30);
        batch(w, 10, 0, 4, demoAt(-10, QTime(9, 0)), "D", 50);
        batch(w, 34, 0, 1, at, "E", 40);
    }
    TfmCard* newInventory(int w, const QDateTime& at)
    {
        TfmCard* c = openCard("fiDocInventoryCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(at));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "warehouse_id", TJValue(w));
        return c;
    }
    void action(TfmCard* c, const QString& frame, const QString& caption)
    {
        c->fmInterface()->doActionClick(c, frame, caption);
    }
    // "item:book:counted:unit" a line, sorted.
    static QStringList rows(TJTable& l)
    {
        QStringList out;
        for (l.first(); !l.eof(); l.next())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(CellText(l, "nomenclature_id"), QString::number(num(l, "reg_quantity")),
                            QString::number(num(l, "real_quantity")), CellText(l, "okei"));
        std::sort(out.begin(), out.end());
        return out;
    }
    static bool line(TJTable& l, int item) { return l.locate(QStringLiteral("nomenclature_id"), TJValue(item)); }
    // The colour the card gives the row of the item, drawn over white.
    QColor colour(TfmCard* c, int item)
    {
        TJTable& l = *lines(c);
        auto* frame = qobject_cast<TfrPage*>(c->findFrameByPage(QStringLiteral("Товары")));
        if (!frame || !frame->view())
            return QColor();
        int row = -1;
        for (int i = 0; i < l.recordCount(); ++i)
            if (TField* f = l.fieldByName(QStringLiteral("nomenclature_id")); !f->isNullAt(l.recordAt(i))
                                                                             && f->intAt(l.recordAt(i)) == item)
                row = i;
        TFmGridDrawArgs draw;
        draw.fm = c;
        draw.table = &l;
        draw.grid = frame->view();
        draw.node = frame->view()->model()->index(row, 0);
        draw.color = Qt::white;
        c->fmInterface()->doGridDrawCell(draw);
        return draw.color;
    }
    void postingPriceType(int id)
    {
        exec(QStringLiteral("update tbPriceType set isPostingPriceType = case when id = %1 then 1 else 0 end").arg(id));
    }
};

// The warehouse's book stock fills the count; counted in packs, the
// surplus shows green and the shortage red; an update reads the book
// quantities again for the chosen folders only, keeps the counts in base
// units and leaves a line of goods gone with nothing booked.
TEST_F(InventoryCardEndToEnd, FilledCountedAndUpdatedTheCountShowsItsDifferences)
{
    TfmMain main(context);
    main.show();
    const QDateTime at = demoAt(-1, QTime(12, 0));
    stock(9811, at);
    TfmCard* c = newInventory(9811, at);
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);

    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TInventoryInterfaces::actionFill());
    EXPECT_TRUE(foldersWarning) << "the fill warns that the lines go";
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("10:4:4:шт"), QStringLiteral("12:48:48:шт"), QStringLiteral("14:30:30:шт"),
                                    QStringLiteral("15:-3:-3:шт")}))
        << "negative stock comes in; what came in at the inventory's moment does not";
    ASSERT_TRUE(line(l, 12));
    EXPECT_EQ(CellText(l, "parent_nomenclature"), "Напитки");
    EXPECT_EQ(CellText(l, "marking"), "WA-05");
    EXPECT_EQ(colour(c, 12), QColor(Qt::white)) << "no difference, no colour";

    // Water counted in packs: the book quantity follows the unit.
    l.edit();
    l.fieldByName(QStringLiteral("okei_id"))->setAsInteger(4);
    l.post();
    EXPECT_EQ(num(l, "reg_quantity"), 2);
    EXPECT_EQ(num(l, "coeff"), 24);
    l.edit();
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(3);
    l.post();
    EXPECT_EQ(num(l, "delta_quantity"), 1);
    ASSERT_TRUE(line(l, 14));
    l.edit();
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(27);
    l.post();
    EXPECT_EQ(colour(c, 12), kSurplus);
    EXPECT_EQ(colour(c, 14), kShortage);
    EXPECT_EQ(colour(c, 15), QColor(Qt::white));
    // Tea, counted by hand though the books hold none of it.
    l.append();
    l.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(11);
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(5);
    l.post();
    l.edit();
    l.fieldByName(QStringLiteral("reg_quantity"))->setAsFloat(2);
    l.post();

    // Meanwhile water went out and chips came in; the update for the drinks
    // only spares the chips.
    batch(9811, 12, 100, -24, demoAt(-5, QTime(9, 0)), "A", 25);
    batch(9811, 14, 10, 6, demoAt(-5, QTime(9, 0)), "B", 10);
    answerFoldersIn(1, QStringLiteral("Напитки"));
    action(c, QStringLiteral("Товары"), TInventoryInterfaces::actionUpdate());
    EXPECT_FALSE(foldersWarning) << "the update keeps the lines";
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("10:4:4:шт"), QStringLiteral("11:0:5:шт"), QStringLiteral("12:24:72:шт"),
                                    QStringLiteral("14:30:27:шт"), QStringLiteral("15:-3:-3:шт")}))
        << "3 packs are 72 bottles, booked 24; the chips and wafers are outside the folder";
    ASSERT_TRUE(line(l, 12));
    EXPECT_EQ(num(l, "coeff"), 1);

    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TInventoryInterfaces::actionUpdate());
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("10:4:4:шт"), QStringLiteral("11:0:5:шт"), QStringLiteral("12:24:72:шт"),
                                    QStringLiteral("14:36:27:шт"), QStringLiteral("15:-3:-3:шт")}))
        << "every line read again once; the undated wafers found, not added twice";

    // The inventory moves nothing when it is saved.
    ASSERT_TRUE(c->apply(true));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegWarehouse where docId = %1 and table_id = (select id "
                                   "from tbTable where name = 'tbDocInventory')")
                        .arg(CellText(c->table, "id"))),
              "0");
}

// From an unsaved inventory the posting asks to save it first; the posting
// takes firm, warehouse and the surplus priced at the posting price type,
// the write-off the shortage; both are listed on the inventory's pages
// once saved, and post into the register.
TEST_F(InventoryCardEndToEnd, ThePostingAndTheWriteOffTakeTheSurplusAndTheShortage)
{
    TfmMain main(context);
    main.show();
    postingPriceType(1);
    const auto noType = qScopeGuard([this] { postingPriceType(0); });
    const QDateTime at = demoAt(-1, QTime(12, 0));
    stock(9812, at);
    TfmCard* c = newInventory(9812, at);
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);
    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TInventoryInterfaces::actionFill());
    ASSERT_TRUE(line(l, 12));
    l.edit();
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(50);
    l.post();
    ASSERT_TRUE(line(l, 14));
    l.edit();
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(27);
    l.post();

    const QString saveFirst = QStringLiteral("Перед созданием документа оприходования текущий документ будет сохранён.");
    prompt.answer(idCancel);
    action(c, QString(), TInventoryInterfaces::actionCreatePosting());
    EXPECT_EQ(asked(), QStringList{saveFirst});
    EXPECT_FALSE(lastForm<TfmCard>(fi("fiDocPostingCard"))) << "Cancel creates nothing";
    EXPECT_LE(CellText(c->table, "id").toInt(), 0) << "and saves nothing";

    prompt.answer(idOk);
    action(c, QString(), TInventoryInterfaces::actionCreatePosting());
    const QString inventory = CellText(c->table, "id");
    ASSERT_GT(inventory.toInt(), 0);
    TfmCard* posting = loaded(lastForm<TfmCard>(fi("fiDocPostingCard")));
    ASSERT_TRUE(posting);
    for (const auto& [field, expected] :
         {std::pair{"docInventory_id", inventory}, std::pair{"docInventory", CellText(c->table, "docNo")},
          std::pair{"firm_id", QStringLiteral("1")}, std::pair{"warehouse_id", QStringLiteral("9812")},
          std::pair{"priceType_id", QStringLiteral("1")}, std::pair{"currency_id", QStringLiteral("1")}})
        EXPECT_EQ(CellText(posting->table, field), expected) << field;
    TJTable& p = *lines(posting);
    ASSERT_EQ(p.recordCount(), 1);
    p.first();
    EXPECT_EQ(CellText(p, "nomenclature_id"), "12");
    EXPECT_EQ(num(p, "quantity"), 2);
    EXPECT_EQ(num(p, "price"), 40) << "the retail price of a bottle";
    EXPECT_EQ(num(p, "amount"), 80);
    EXPECT_EQ(demoDay(0).daysTo(p.fieldByName(QStringLiteral("keepingTime"))->asDateTime().date()), 100);
    ASSERT_TRUE(posting->apply(true));
    const QString postingId = CellText(posting->table, "id");
    EXPECT_EQ(value(QStringLiteral("select cast(quantity_in as integer) || ' ' || cast(primeCost as numeric(18, 2)) || ' ' "
                                   "|| posting_docJourn_id from tbRegWarehouse where docId = %1 and table_id = (select "
                                   "id from tbTable where name = 'tbDocPosting')")
                        .arg(postingId)),
              QStringLiteral("2 40.00 %1-%2").arg(value("select id from tbTable where name = 'tbDocPosting'"), postingId))
        << "the posting is its own batch's document";
    TJTable& postings = *page(c, TInventoryInterfaces::pagePostings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return postings.recordCount() == 1; }, 5000)) << "the saved posting is listed";
    EXPECT_EQ(CellText(postings, "id"), postingId);

    // Saved and unchanged, the inventory asks nothing before the write-off.
    prompt.clear();
    action(c, QString(), TInventoryInterfaces::actionCreateWriteOff());
    EXPECT_TRUE(asked().isEmpty());
    TfmCard* writeOff = loaded(lastForm<TfmCard>(fi("fiDocDiscardingCard")));
    ASSERT_TRUE(writeOff);
    TJTable& w = *lines(writeOff);
    ASSERT_EQ(w.recordCount(), 1);
    w.first();
    EXPECT_EQ(CellText(w, "nomenclature_id"), "14");
    EXPECT_EQ(num(w, "quantity"), 3);
    EXPECT_EQ(CellText(writeOff->table, "warehouse_id"), "9812");
    ASSERT_TRUE(writeOff->apply(true));
    EXPECT_EQ(CellText(writeOff->table, "actError"), "null");
    EXPECT_EQ(value(QStringLiteral("select primecost_amount from tbDocDiscardingDetail where docDiscarding_id = %1")
                        .arg(CellText(writeOff->table, "id"))),
              "30");
    TJTable& writeOffs = *page(c, TInventoryInterfaces::pageWriteOffs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writeOffs.recordCount() == 1; }, 5000));

    // Opening a row of a page opens its document.
    writeOffs.first();
    EXPECT_TRUE(c->fmInterface()->doMenuEdit(c, &writeOffs));
}

// The "+" of a page asks with the inventory's caption when it has changes,
// and the new document takes the inventory with its firm and warehouse;
// chosen on a posting with lines, an inventory fills nothing until asked.
TEST_F(InventoryCardEndToEnd, APagesInsertSavesTheInventoryFirstAndAFillFromItAsks)
{
    TfmMain main(context);
    main.show();
    const QDateTime at = demoAt(-1, QTime(12, 0));
    stock(9813, at);
    TfmCard* c = newInventory(9813, at);
    ASSERT_TRUE(c);
    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TInventoryInterfaces::actionFill());
    ASSERT_TRUE(line(*lines(c), 14));
    lines(c)->edit();
    lines(c)->fieldByName(QStringLiteral("real_quantity"))->setAsFloat(20);
    lines(c)->post();

    prompt.answer(idOk);
    EXPECT_TRUE(c->fmInterface()->doMenuInsert(c, page(c, TInventoryInterfaces::pageWriteOffs())));
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Перед созданием документа \"Списание товаров\" документ "
                                                  "\"Новая инвентаризация товаров\" будет сохранен.")});
    TfmCard* writeOff = loaded(lastForm<TfmCard>(fi("fiDocDiscardingCard")));
    ASSERT_TRUE(writeOff);
    EXPECT_EQ(CellText(writeOff->table, "docInventory_id"), CellText(c->table, "id"));
    EXPECT_EQ(CellText(writeOff->table, "warehouse"), "Склад 9813");
    EXPECT_EQ(lines(writeOff)->recordCount(), 1);

    // A write-off with lines of its own: the inventory fills nothing until
    // the fill is asked for, which asks first.
    TfmCard* own = openCard("fiDocDiscardingCard", QString());
    ASSERT_TRUE(own);
    TJTable& o = *lines(own);
    o.append();
    o.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(15);
    o.post();
    prompt.clear();
    setField(own->table, "docInventory_id", TJValue(CellText(c->table, "id").toInt()));
    EXPECT_EQ(CellText(own->table, "warehouse_id"), "9813") << "the inventory's warehouse still comes";
    ASSERT_EQ(o.recordCount(), 1);
    EXPECT_EQ(CellText(o, "nomenclature_id"), "15");
    prompt.answer(idOk);
    action(own, QStringLiteral("Товары"), TPostingInterfaces::actionFillFromInventory());
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Перед заполнением табличная часть будет очищена.")});
    ASSERT_EQ(o.recordCount(), 1);
    o.first();
    EXPECT_EQ(CellText(o, "nomenclature_id"), "14");
    EXPECT_EQ(num(o, "quantity"), 10);

    // Without an inventory there is nothing to fill from.
    TfmCard* bare = openCard("fiDocPostingCard", QString());
    ASSERT_TRUE(bare);
    EXPECT_EQ(errorOf([&] { action(bare, QStringLiteral("Товары"), TPostingInterfaces::actionFillFromInventory()); }),
              "Не указан документ инвентаризации.");
    // A posting line left without an amount is saved with none.
    TJTable& b = *lines(bare);
    b.disableControls();
    b.append();
    b.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    b.fieldByName(QStringLiteral("quantity"))->setAsFloat(2);
    b.post();
    b.enableControls();
    EXPECT_EQ(CellText(b, "amount"), "0");
}

// The lines of all write-offs, each opening its own write-off; the demo's
// count in Mytishchi with its posting and write-off.
TEST_F(InventoryCardEndToEnd, TheWriteOffLinesOpenTheirWriteOffAndTheDemoCountIsThere)
{
    TfmMain main(context);
    main.show();
    for (const char* name : {"fiDocInventory", "fiDocPosting", "fiDocDiscarding", "fiDocDiscardingDetail",
                             "fiDiscardingReason"})
        EXPECT_TRUE(TAvailability::interfaceAvailable(QLatin1String(name))) << name;
    TfmTable* list = openLoadedList("fiDocDiscarding");
    ASSERT_TRUE(list);
    fi("fiDocDiscarding")->doActionClick(list, QString(), TPostingInterfaces::actionDiscardingLines());
    TfmTable* detail = lastForm<TfmTable>(fi("fiDocDiscardingDetail"));
    ASSERT_TRUE(detail);
    showLastDays(detail);
    ASSERT_TRUE(detail->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("СП-001"))));
    EXPECT_EQ(num(detail->table, "primecost_amount"), 132);
    EXPECT_EQ(CellText(detail->table, "warehouse"), "Склад Мытищи");
    EXPECT_TRUE(fi("fiDocDiscardingDetail")->doMenuEdit(detail, &detail->table));
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocDiscardingCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "docNo"), "СП-001");
    EXPECT_TRUE(card->parentWidget()) << "not modal";

    TfmCard* count = openCard("fiDocInventoryCard", value("select id from tbDocInventory where docNo = 'ИН-001'"));
    ASSERT_TRUE(count);
    EXPECT_EQ(colour(count, 12), kSurplus);
    EXPECT_EQ(colour(count, 14), kShortage);
    EXPECT_EQ(page(count, TInventoryInterfaces::pagePostings())->recordCount(), 1);
    EXPECT_EQ(page(count, TInventoryInterfaces::pageWriteOffs())->recordCount(), 1);
}

} // namespace
