// Counts of an operator's goods, and the postings and write-offs they lead
// to, as the supervisor works them on the real cards over the suite's
// zx-server: what an operator carries filled into a count, counted in boxes,
// the book quantities updated, surplus and shortage coloured; the posting
// and the write-off made from it, priced, saved and listed on its pages.

#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"
#include "stock/operators/EmplInvInterfaces.h"
#include "stock/operators/EmplPostingInterfaces.h"
#include "stock/tests/EmplOwnSuite.h"
#include "stock/warehouse/InventoryInterfaces.h"
#include "testsupport/SuiteLabels.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(EmplInvCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QColor kEmplInvSurplus(187, 255, 187);
const QColor kEmplInvShortage(255, 221, 221);

class EmplInvCardEndToEnd : public EmplOwnSuite {
protected:
    // An item of the test's own under "Напитки", counted in pieces or in
    // boxes of 10.
    void juice(int id)
    {
        exec(QStringLiteral("insert into tbNomenclature (id, parent_id, isFolder, name, base_okei_id) values (%1, 1, 0, "
                            "'Сок %1', 1)")
                 .arg(id));
        exec(QStringLiteral("insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (%1, 4, 10)").arg(id));
    }
    TfmCard* newCount(int employeeId, const QDateTime& at)
    {
        TfmCard* c = openCard("fiDocEmplInvCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(at));
        setField(c->table, "firm_id", TJValue(1));
        if (employeeId)
            setField(c->table, "employee_id", TJValue(employeeId));
        return c;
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
    // The colour the card gives the row of the item, drawn over white.
    static QColor colour(TfmCard* c, int item)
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
    static void count(TJTable& l, int item, double counted)
    {
        ASSERT_TRUE(line(l, item)) << item;
        l.edit();
        l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(counted);
        l.post();
    }
};

// A count without an operator reads nobody's goods: both actions refuse it
// after the firm's check and before the folder dialog, the counted lines
// untouched. (The dialog is answered, should it come, so that a fill that
// went on would show its harm.)
TEST_F(EmplInvCardEndToEnd, WithoutAnOperatorNeitherActionTouchesTheCount)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplInvCard", QString());
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);
    l.append();
    l.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(7);
    l.post();
    for (const QString& act : {TEmplInvInterfaces::actionFill(), TEmplInvInterfaces::actionUpdate()}) {
        setField(c->table, "firm_id", TJValue());
        EXPECT_EQ(errorOf([&] { action(c, QStringLiteral("Товары"), act); }), "Укажите организацию.");
        setField(c->table, "firm_id", TJValue(1));
        answerFoldersOk();
        EXPECT_EQ(errorOf([&] { action(c, QStringLiteral("Товары"), act); }), "Укажите оператора.");
        EXPECT_EQ(foldersShown, 0);
        EXPECT_EQ(rows(l), QStringList{QStringLiteral("14:0:7:шт")}) << act.toStdString();
    }
}

// What the operator carries fills the count; counted in boxes of 10, the
// surplus shows green and the shortage red; an update reads the book
// quantities again for the chosen folders only, keeps the counts in base
// units, and leaves a line of goods he no longer holds with nothing booked.
TEST_F(EmplInvCardEndToEnd, FilledCountedInBoxesAndUpdatedTheCountShowsItsDifferences)
{
    TfmMain main(context);
    main.show();
    const int op = 10711;
    employee(op);
    juice(107110);
    const QDateTime at = demoAt(-1, QTime(12, 0));
    carry(op, 107110, 0, 20, demoAt(-3, QTime(9, 0)));
    carry(op, 14, 10, 30, demoAt(-3, QTime(9, 0)));
    carry(op, 15, 0, 2, demoAt(-3, QTime(9, 0)));
    carry(op, 15, 0, -5, demoAt(-2, QTime(9, 0)));
    carry(op, 34, 0, 4, at);
    TfmCard* c = newCount(op, at);
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);

    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TEmplInvInterfaces::actionFill());
    EXPECT_TRUE(foldersWarning) << "the fill warns that the lines go";
    EXPECT_TRUE(asked().isEmpty()) << "and asks nothing beyond the warning";
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("107110:20:20:шт"), QStringLiteral("14:30:30:шт"),
                                    QStringLiteral("15:-3:-3:шт")}))
        << "a negative rest comes in; what came at the count's moment does not";
    for (int item : {107110, 14, 15}) {
        ASSERT_TRUE(line(l, item));
        EXPECT_EQ(num(l, "delta_quantity"), 0) << item;
        EXPECT_EQ(colour(c, item), QColor(Qt::white)) << "no difference, no colour";
    }

    // The juice counted in boxes: the book quantity follows the unit.
    ASSERT_TRUE(line(l, 107110));
    l.edit();
    l.fieldByName(QStringLiteral("okei_id"))->setAsInteger(4);
    l.post();
    EXPECT_EQ(num(l, "reg_quantity"), 2);
    EXPECT_EQ(num(l, "coeff"), 10);
    count(l, 107110, 3);
    EXPECT_EQ(num(l, "delta_quantity"), 1);
    count(l, 14, 27);
    EXPECT_EQ(colour(c, 107110), kEmplInvSurplus);
    EXPECT_EQ(colour(c, 14), kEmplInvShortage);
    EXPECT_EQ(colour(c, 15), QColor(Qt::white));
    // Tea, counted by hand though he carries none: its book quantity is 0.
    l.append();
    l.fieldByName(QStringLiteral("reg_quantity"))->setAsFloat(9);
    l.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(11);
    l.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(5);
    l.post();
    EXPECT_EQ(num(l, "reg_quantity"), 0);
    EXPECT_EQ(CellText(l, "parent_nomenclature"), "Горячие напитки");

    // Meanwhile he sold juice and got chips; the update for the drinks only
    // spares the chips.
    carry(op, 107110, 0, -5, demoAt(-2, QTime(10, 0)));
    carry(op, 14, 10, 6, demoAt(-2, QTime(10, 0)));
    answerFoldersIn(1, QStringLiteral("Напитки"));
    action(c, QStringLiteral("Товары"), TEmplInvInterfaces::actionUpdate());
    EXPECT_FALSE(foldersWarning) << "the update keeps the lines";
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("107110:15:30:шт"), QStringLiteral("11:0:5:шт"),
                                    QStringLiteral("14:30:27:шт"), QStringLiteral("15:-3:-3:шт")}))
        << "3 boxes are 30 pieces, booked 15; the chips and wafers are outside the folder";
    ASSERT_TRUE(line(l, 107110));
    EXPECT_EQ(num(l, "coeff"), 1);
    EXPECT_EQ(num(l, "delta_quantity"), 15);

    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TEmplInvInterfaces::actionUpdate());
    EXPECT_EQ(rows(l), (QStringList{QStringLiteral("107110:15:30:шт"), QStringLiteral("11:0:5:шт"),
                                    QStringLiteral("14:36:27:шт"), QStringLiteral("15:-3:-3:шт")}));

    // The count moves nothing when it is saved.
    ASSERT_TRUE(c->apply(true));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegEmplGoods where table_id = (select id from tbTable "
                                   "where name = 'tbDocEmplInv')")),
              "0");
}

// From an unsaved count the posting asks to save it first; it takes firm,
// operator and the surplus without prices, which "Пересчитать цены" sets;
// the write-off takes the shortage with a reason; both are listed on the
// count's pages once saved, and move the operator's goods.
TEST_F(EmplInvCardEndToEnd, ThePostingAndTheWriteOffTakeTheSurplusAndTheShortage)
{
    TfmMain main(context);
    main.show();
    postingPriceType(1);
    const auto noType = qScopeGuard([this] { postingPriceType(0); });
    const int op = 10712;
    employee(op);
    const QDateTime at = demoAt(-1, QTime(12, 0));
    carry(op, 12, 100, 24, demoAt(-3, QTime(9, 0)), "A", 25);
    carry(op, 14, 10, 30, demoAt(-3, QTime(9, 0)), "B", 10);
    TfmCard* c = newCount(op, at);
    ASSERT_TRUE(c);
    TJTable& l = *lines(c);
    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TEmplInvInterfaces::actionFill());
    count(l, 12, 26);
    count(l, 14, 27);

    const QString saveFirst = QStringLiteral("Перед созданием документа оприходования текущий документ будет сохранён.");
    prompt.answer(idCancel);
    action(c, QString(), TInventoryInterfaces::actionCreatePosting());
    EXPECT_EQ(asked(), QStringList{saveFirst});
    EXPECT_FALSE(lastForm<TfmCard>(fi("fiDocEmplPostingCard"))) << "Cancel creates nothing";
    EXPECT_LE(CellText(c->table, "id").toInt(), 0) << "and saves nothing";

    prompt.answer(idOk);
    action(c, QString(), TInventoryInterfaces::actionCreatePosting());
    const QString countId = CellText(c->table, "id");
    ASSERT_GT(countId.toInt(), 0);
    TfmCard* posting = loaded(lastForm<TfmCard>(fi("fiDocEmplPostingCard")));
    ASSERT_TRUE(posting);
    for (const auto& [field, expected] :
         {std::pair{"docEmplInv_id", countId}, std::pair{"docEmplInv", CellText(c->table, "docNo")},
          std::pair{"firm_id", QStringLiteral("1")}, std::pair{"employee_id", QString::number(op)},
          std::pair{"priceType_id", QStringLiteral("1")}})
        EXPECT_EQ(CellText(posting->table, field), expected) << field;
    TJTable& p = *lines(posting);
    ASSERT_EQ(p.recordCount(), 1);
    p.first();
    EXPECT_EQ(CellText(p, "nomenclature_id"), "12");
    EXPECT_EQ(num(p, "quantity"), 2);
    EXPECT_EQ(num(p, "price"), 0) << "filled lines stay unpriced";
    EXPECT_EQ(demoDay(0).daysTo(p.fieldByName(QStringLiteral("keepingTime"))->asDateTime().date()), 100);
    prompt.clear();
    prompt.answer(idYes);
    action(posting, QStringLiteral("Товары"), QStringLiteral("Пересчитать цены"));
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Пересчитать цены?")});
    EXPECT_EQ(num(p, "price"), 40) << "the retail price of a bottle";
    EXPECT_EQ(num(p, "amount"), 80);
    ASSERT_TRUE(posting->apply(true));
    const QString postingId = CellText(posting->table, "id");
    const QString postingTable = value("select id from tbTable where name = 'tbDocEmplPosting'");
    EXPECT_EQ(value(QStringLiteral("select employee_id || ' ' || cast(quantity_in as integer) || ' ' || "
                                   "cast(primeCost as numeric(18, 2)) || ' ' || posting_docJourn_id from tbRegEmplGoods "
                                   "where docId = %1 and table_id = %2")
                        .arg(postingId, postingTable)),
              QStringLiteral("%1 2 40.00 %2-%3").arg(op).arg(postingTable, postingId))
        << "the posting is its own batch's document, on the operator";
    EXPECT_EQ(held(op, 12), "26");
    TJTable& postings = *page(c, TInventoryInterfaces::pagePostings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return postings.recordCount() == 1; }, 5000)) << "the saved posting is listed";
    EXPECT_EQ(CellText(postings, "id"), postingId);

    // Saved and unchanged, the count asks nothing before the write-off.
    prompt.clear();
    action(c, QString(), TInventoryInterfaces::actionCreateWriteOff());
    EXPECT_TRUE(asked().isEmpty());
    TfmCard* writeOff = loaded(lastForm<TfmCard>(fi("fiDocEmplDiscCard")));
    ASSERT_TRUE(writeOff);
    TJTable& w = *lines(writeOff);
    ASSERT_EQ(w.recordCount(), 1);
    w.first();
    EXPECT_EQ(CellText(w, "nomenclature_id"), "14");
    EXPECT_EQ(num(w, "quantity"), 3);
    EXPECT_EQ(CellText(writeOff->table, "employee_id"), QString::number(op));
    w.edit();
    w.fieldByName(QStringLiteral("discardingReason_id"))->setAsInteger(1);
    w.post();
    ASSERT_TRUE(writeOff->apply(true));
    EXPECT_EQ(CellText(writeOff->table, "actError"), "null");
    EXPECT_EQ(value(QStringLiteral("select cast(primecost_amount as integer) || ' ' || discardingReason_id from tbDocEmplDiscDetail "
                                   "where docEmplDisc_id = %1")
                        .arg(CellText(writeOff->table, "id"))),
              "30 1");
    EXPECT_EQ(held(op, 14), "27");
    TJTable& writeOffs = *page(c, TInventoryInterfaces::pageWriteOffs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writeOffs.recordCount() == 1; }, 5000));
    writeOffs.first();
    EXPECT_TRUE(c->fmInterface()->doMenuEdit(c, &writeOffs)) << "a row opens its write-off";
}

// The "+" of a page asks with the count's caption when it has changes, and
// the new document takes the count with its date, firm and operator; a
// write-off with lines of its own only takes firm and operator from a count
// chosen later, and fills from it only when asked.
TEST_F(EmplInvCardEndToEnd, APagesInsertSavesTheCountFirstAndAFillFromItAsks)
{
    TfmMain main(context);
    main.show();
    const int op = 10713;
    employee(op);
    const QDateTime at = demoAt(-1, QTime(12, 0));
    carry(op, 14, 10, 30, demoAt(-3, QTime(9, 0)));
    TfmCard* c = newCount(op, at);
    ASSERT_TRUE(c);
    answerFoldersOk();
    action(c, QStringLiteral("Товары"), TEmplInvInterfaces::actionFill());
    count(*lines(c), 14, 20);

    prompt.answer(idOk);
    EXPECT_TRUE(c->fmInterface()->doMenuInsert(c, page(c, TInventoryInterfaces::pageWriteOffs())));
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Перед созданием документа \"Списание товаров\" документ "
                                                  "\"Новая инвентаризация товаров у оператора\" будет сохранен.")});
    TfmCard* writeOff = loaded(lastForm<TfmCard>(fi("fiDocEmplDiscCard")));
    ASSERT_TRUE(writeOff);
    EXPECT_EQ(CellText(writeOff->table, "docEmplInv_id"), CellText(c->table, "id"));
    EXPECT_EQ(CellText(writeOff->table, "employee"), QStringLiteral("Оператор %1").arg(op));
    EXPECT_EQ(writeOff->table.fieldByName(QStringLiteral("docEmplInvDt"))->asDateTime(), at)
        << "the count's date comes as text and reads back as the date";
    EXPECT_EQ(lines(writeOff)->recordCount(), 1);

    TfmCard* own = openCard("fiDocEmplDiscCard", QString());
    ASSERT_TRUE(own);
    TJTable& o = *lines(own);
    o.append();
    o.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(15);
    o.post();
    prompt.clear();
    setField(own->table, "docEmplInv_id", TJValue(CellText(c->table, "id").toInt()));
    EXPECT_EQ(CellText(own->table, "employee_id"), QString::number(op)) << "the count's operator still comes";
    ASSERT_EQ(o.recordCount(), 1);
    EXPECT_EQ(CellText(o, "nomenclature_id"), "15");
    prompt.answer(idOk);
    action(own, QStringLiteral("Товары"), TEmplPostingInterfaces::actionFillFromInventory());
    EXPECT_EQ(asked(), QStringList{QStringLiteral("Перед заполнением табличная часть будет очищена.")});
    ASSERT_EQ(o.recordCount(), 1);
    o.first();
    EXPECT_EQ(CellText(o, "nomenclature_id"), "14");
    EXPECT_EQ(num(o, "quantity"), 10);

    TfmCard* bare = openCard("fiDocEmplPostingCard", QString());
    ASSERT_TRUE(bare);
    EXPECT_EQ(errorOf([&] { action(bare, QStringLiteral("Товары"), TEmplPostingInterfaces::actionFillFromInventory()); }),
              "Не указан документ инвентаризации.");
}

// The menu's items open their lists; the lines of all write-offs open
// their write-off; the demo's count of Иванов's van shows its colours and
// its posting and write-off.
TEST_F(EmplInvCardEndToEnd, TheListsOpenAndTheDemoCountIsThere)
{
    TfmMain main(context);
    main.show();
    for (const char* name : {"fiDocEmplInv", "fiDocEmplPosting", "fiDocEmplDisc", "fiDocEmplDiscDetail"})
        EXPECT_TRUE(TAvailability::interfaceAvailable(QLatin1String(name))) << name;
    TfmTable* list = openLoadedList("fiDocEmplDisc");
    ASSERT_TRUE(list);
    fi("fiDocEmplDisc")->doActionClick(list, QString(), TEmplPostingInterfaces::actionDiscLines());
    TfmTable* detail = lastForm<TfmTable>(fi("fiDocEmplDiscDetail"));
    ASSERT_TRUE(detail);
    showLastDays(detail);
    ASSERT_TRUE(detail->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("СОП-000001"))));
    EXPECT_EQ(num(detail->table, "primecost_amount"), 70);
    EXPECT_EQ(CellText(detail->table, "discardingReason"), "Бой");
    EXPECT_EQ(CellText(detail->table, "docEmplInvNo"), "ИО-000001");
    EXPECT_TRUE(fi("fiDocEmplDiscDetail")->doMenuEdit(detail, &detail->table));
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocEmplDiscCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "docNo"), "СОП-000001");

    TfmCard* count = openCard("fiDocEmplInvCard", value("select id from tbDocEmplInv where docNo = 'ИО-000001'"));
    ASSERT_TRUE(count);
    EXPECT_EQ(colour(count, 15), kEmplInvShortage);
    TJTable& l = *lines(count);
    ASSERT_TRUE(l.locate(QStringLiteral("real_quantity"), TJValue(7.0)));
    EXPECT_EQ(page(count, TInventoryInterfaces::pagePostings())->recordCount(), 1);
    EXPECT_EQ(page(count, TInventoryInterfaces::pageWriteOffs())->recordCount(), 1);
}

} // namespace
