// Transfers between warehouses as the storekeeper works them, on the real
// card over the suite's zx-server: the fill with everything the sender
// holds, the split of lines by the sender's batches' expiry dates, the save
// that moves the same batches out of one warehouse and into the other, the
// order in which a line without a date draws them, and the shortage the
// server refuses.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/WarehouseSuite.h"
#include "stock/warehouse/ShiftInterfaces.h"
#include "testsupport/SuiteLabels.h"

#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(ShiftCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kSplitQuestion =
    QStringLiteral("Сроки годности товаров будут установлены в соответствии с остатками на складе-отправителе.");

class ShiftCardEndToEnd : public WarehouseSuite {
protected:
    static TJTable* lines(TfmCard* c) { return c->getTableByPage(QStringLiteral("Товары")); }
    // A new transfer of firm 1 from one warehouse to another at a moment.
    TfmCard* newTransfer(int from, int to, const QDateTime& at)
    {
        TfmCard* c = openCard("fiDocShiftCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(at));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "out_warehouse_id", TJValue(from));
        setField(c->table, "in_warehouse_id", TJValue(to));
        return c;
    }
    void action(TfmCard* c, const QString& caption)
    {
        fi("fiDocShiftCard")->doActionClick(c, QStringLiteral("Товары"), caption);
    }
    // The lines as "item:quantity:unit:coeff:days of expiry from the demo's
    // today", sorted.
    QStringList rows(TJTable& l)
    {
        QStringList out;
        for (l.first(); !l.eof(); l.next()) {
            const TField* k = l.fieldByName(QStringLiteral("keepingTime"));
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(CellText(l, "nomenclature_id"), QString::number(l.fieldByName(QStringLiteral("quantity"))->asFloat()),
                            CellText(l, "okei"), CellText(l, "coeff"),
                            k->isNull() ? QStringLiteral("-") : QString::number(demoDay(0).daysTo(k->asDateTime().date())));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The movements of a transfer: "warehouse firm batch ±quantity days", sorted.
    QStringList movements(const QString& id)
    {
        QStringList out;
        const QString list = value(
            QStringLiteral("select coalesce(list(x, '|'), '') from (select warehouse_id || ' ' || firm_id || ' ' || posting_docJourn_id "
                           "|| ' ' || iif(quantity_in is null, '-' || cast(quantity_out as integer), '+' || "
                           "cast(quantity_in as integer)) || ' ' || coalesce(datediff(day from cast('%1' as date) to "
                           "keepingTime), '-') as x from tbRegWarehouse where docId = %2 and table_id = (select id from "
                           "tbTable where name = 'tbDocShift'))")
                .arg(demoDay(0).toString(Qt::ISODate), id));
        if (!list.isEmpty())
            out = list.split(u'|');
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The sender's stock at the transfer's moment, per goods item and expiry
// date in base units: what came in at the moment itself is not yet there,
// what went out again is not offered, and a second fill replaces the first.
TEST_F(ShiftCardEndToEnd, TheFillTakesWhatTheSenderHoldsBeforeTheTransfer)
{
    TfmMain main(context);
    main.show();
    warehouse(9801);
    warehouse(9802);
    const QDateTime at = demoAt(-1, QTime(12, 0));
    batch(9801, 14, 10, 5, demoAt(-10, QTime(9, 0)), "A");
    batch(9801, 14, 40, 3, demoAt(-10, QTime(9, 0)), "B");
    batch(9801, 12, 0, 24, demoAt(-10, QTime(9, 0)), "C");
    batch(9801, 12, 0, -24, demoAt(-5, QTime(9, 0)), "C");
    batch(9801, 15, 0, 7, at, "E");
    batch(9801, 34, 0, 2, demoAt(-10, QTime(9, 0)), "F");
    batch(9801, 34, 0, -3, demoAt(-9, QTime(9, 0)), "F");
    batch(9801, 33, 0, 100, demoAt(-10, QTime(9, 0)), "G", 10, 2);

    TfmCard* c = newTransfer(9801, 9802, at);
    ASSERT_TRUE(c);
    TJTable* l = lines(c);
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(10);
    l->post();
    EXPECT_EQ(CellText(*l, "okei"), "шт") << "a line's unit follows its item";

    answerFoldersOk();
    action(c, TShiftInterfaces::actionFillFromStock());
    EXPECT_EQ(foldersShown, 1);
    EXPECT_TRUE(foldersWarning);
    const QStringList expected{QStringLiteral("14:3:шт:1:40"), QStringLiteral("14:5:шт:1:10")};
    EXPECT_FALSE(l->controlsDisabled());
    EXPECT_EQ(l->recNo(), 1) << "on the first line";
    EXPECT_EQ(rows(*l), expected);

    answerFoldersOk();
    action(c, TShiftInterfaces::actionFillFromStock());
    EXPECT_EQ(rows(*l), expected) << "filled twice, the lines are replaced";

    // Cancel in the folder dialog leaves the lines.
    answerFolders([](TfmNomenclatureFoldersDialog& d) { d.btCancel->click(); });
    l->first();
    l->deleteRecord();
    action(c, TShiftInterfaces::actionFillFromStock());
    EXPECT_EQ(l->recordCount(), 1);
}

// Each check of the two actions in its own order and words; nothing is
// asked or changed while one fails.
TEST_F(ShiftCardEndToEnd, TheActionsSayWhatIsMissingInTheirOwnWords)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* what;
        const char* cleared;
        const char* split;
        const char* fill;
    };
    const Case cases[] = {
        {"no date", "docDt", "Укажите дату документа.", "Укажите дату документа."},
        {"no firm", "firm_id", "Выберите организацию.", "Укажите организацию."},
        {"no sender", "out_warehouse_id", "Выберите склад-отправитель.", "Укажите склад-отправитель."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TfmCard* c = newTransfer(1, 2, demoAt(-1, QTime(12, 0)));
        ASSERT_TRUE(c);
        setField(c->table, k.cleared, TJValue());
        EXPECT_EQ(errorOf([&] { action(c, TShiftInterfaces::actionSetupKeepingTime()); }), QString::fromUtf8(k.split));
        EXPECT_EQ(errorOf([&] { action(c, TShiftInterfaces::actionFillFromStock()); }), QString::fromUtf8(k.fill));
        EXPECT_EQ(foldersShown, 0);
    }
    // With both the date and the firm missing, each action names its own
    // first check.
    TfmCard* c = newTransfer(1, 2, demoAt(-1, QTime(12, 0)));
    setField(c->table, "docDt", TJValue());
    setField(c->table, "firm_id", TJValue());
    EXPECT_EQ(errorOf([&] { action(c, TShiftInterfaces::actionSetupKeepingTime()); }), "Укажите дату документа.");
    EXPECT_EQ(errorOf([&] { action(c, TShiftInterfaces::actionFillFromStock()); }), "Укажите организацию.");
    EXPECT_TRUE(asked().isEmpty()) << asked().join(u'|').toStdString();
}

// A line split by the sender's batches, saved and read again: the sender
// loses and the receiver gains the same batches; a transfer of more than is
// left is refused, and its card says so on its errors page.
TEST_F(ShiftCardEndToEnd, ASplitTransferMovesTheSameBatchesAndAShortageIsShown)
{
    TfmMain main(context);
    main.show();
    warehouse(9803);
    warehouse(9804);
    // Batches only received, never issued: their rests must count.
    batch(9803, 14, 10, 5, demoAt(-10, QTime(9, 0)), "A", 11);
    batch(9803, 14, 40, 10, demoAt(-9, QTime(9, 0)), "B", 12);

    TfmCard* c = newTransfer(9803, 9804, demoAt(-2, QTime(12, 0)));
    ASSERT_TRUE(c);
    TJTable* l = lines(c);
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    l->fieldByName(QStringLiteral("quantity"))->setAsFloat(12);
    l->post();

    prompt.answer(idCancel);
    action(c, TShiftInterfaces::actionSetupKeepingTime());
    EXPECT_EQ(asked(), QStringList{kSplitQuestion});
    EXPECT_EQ(rows(*l), QStringList{QStringLiteral("14:12:шт:1:-")}) << "Cancel splits nothing";
    prompt.answer(idOk);
    action(c, TShiftInterfaces::actionSetupKeepingTime());
    EXPECT_EQ(rows(*l), (QStringList{QStringLiteral("14:5:шт:1:10"), QStringLiteral("14:7:шт:1:40")}));

    ASSERT_TRUE(c->apply(true)) << CellText(c->table, "actError").toStdString() << asked().join(u'|').toStdString();
    const QString id = CellText(c->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(rows(*l), (QStringList{QStringLiteral("14:5:шт:1:10"), QStringLiteral("14:7:шт:1:40")}))
        << "read again as saved";
    EXPECT_EQ(movements(id), (QStringList{QStringLiteral("9803 1 A -5 10"), QStringLiteral("9803 1 B -7 40"),
                                          QStringLiteral("9804 1 A +5 10"), QStringLiteral("9804 1 B +7 40")}));

    TfmCard* more = newTransfer(9803, 9804, demoAt(-1, QTime(12, 0)));
    ASSERT_TRUE(more);
    TJTable* m = lines(more);
    m->append();
    m->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    m->fieldByName(QStringLiteral("quantity"))->setAsFloat(5);
    m->post();
    EXPECT_FALSE(more->apply(true)) << "saved, but not posted";
    const int errors = more->getPageIndex(QStringLiteral("Ошибки проведения"));
    ASSERT_GE(errors, 0);
    EXPECT_TRUE(more->PageControl->isTabVisible(errors));
    EXPECT_EQ(CellText(more->table, "actError"), "Строка 1: на складе не хватает товара \"Чипсы\": 2 в базовых единицах.");
    EXPECT_TRUE(movements(CellText(more->table, "id")).isEmpty());
}

// A line without an expiry date takes the sender's batches in the order every
// outgoing document draws them: the undated first, then the earliest expiry,
// and of equal expiry the batch that came in first. The batch that came in
// first of all but keeps longest is left alone.
TEST_F(ShiftCardEndToEnd, AnUndatedLineDrawsTheUndatedThenTheEarliestExpiryThenTheFirstReceived)
{
    TfmMain main(context);
    main.show();
    warehouse(9805);
    warehouse(9806);
    batch(9805, 14, 40, 10, demoAt(-12, QTime(9, 0)), "L", 11);
    batch(9805, 14, 10, 3, demoAt(-8, QTime(9, 0)), "E1", 12);
    batch(9805, 14, 10, 3, demoAt(-6, QTime(9, 0)), "E2", 13);
    batch(9805, 14, 0, 2, demoAt(-5, QTime(9, 0)), "U", 14);

    TfmCard* c = newTransfer(9805, 9806, demoAt(-2, QTime(12, 0)));
    ASSERT_TRUE(c);
    TJTable* l = lines(c);
    l->append();
    l->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    l->fieldByName(QStringLiteral("quantity"))->setAsFloat(6);
    l->post();
    ASSERT_TRUE(c->apply(true)) << CellText(c->table, "actError").toStdString() << asked().join(u'|').toStdString();
    EXPECT_EQ(movements(CellText(c->table, "id")),
              (QStringList{QStringLiteral("9805 1 E1 -3 10"), QStringLiteral("9805 1 E2 -1 10"),
                           QStringLiteral("9805 1 U -2 -"), QStringLiteral("9806 1 E1 +3 10"),
                           QStringLiteral("9806 1 E2 +1 10"), QStringLiteral("9806 1 U +2 -")}));
}

// The menu opens the transfers, with the demo's own among them.
TEST_F(ShiftCardEndToEnd, TheMenuOpensTheTransfers)
{
    TfmMain main(context);
    main.show();
    EXPECT_TRUE(TAvailability::interfaceAvailable(QStringLiteral("fiDocShift")));
    TfmTable* list = openLoadedList("fiDocShift");
    ASSERT_TRUE(list);
    showLastDays(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Перемещения товаров"));
    EXPECT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("ПМ-002"))));
    EXPECT_EQ(CellText(list->table, "hasActError"), "1");
    EXPECT_EQ(CellText(list->table, "in_warehouse"), "Основной склад");
}

} // namespace
