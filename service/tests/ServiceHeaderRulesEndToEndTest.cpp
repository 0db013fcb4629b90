// A new service document on zx-server as the operator fills it: the machine
// and the date bring the point, the firm, the operator on duty, the previous
// visit with its readings and lines, the currencies' rates and the cash
// storages' balances. The suite's machines stand at the station (point 73),
// whose weekday operator is Петрова (4) and general second operator Иванов
// (2); their visits are dated some 200 days ahead, clear of the demo's.
//   9501: placed; Петрова on leave over W+7; Смирнов's (5) trip planned for
//         W+14, a cancelled waybill's trip for W+21.
//   9502: placed, then removed at W-10.
//   9503: visits at W-10 (posted, USD), W-5 (deleted), W-3 (not posted) and
//         exactly at W 12:00; the safe got 300 at W-10, the change giver 50
//         at W-6; the dollar's rate is 95 from W-6.
//   9504: a posted visit at W-2 whose snack cell 7 holds 9 by the register;
//         its lines name the cell twice.
//   ТА-32 (32): a visit at W-1 with snack cells 1 and 2 and container 1.
//   ТА-33 (33): a visit at W-2 with snack cells 1 and 41, holding 5 and 7 by
//         the register, and container 4.
// W is a Wednesday.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/ServiceCardState.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QDate>
#include <QMenu>

#include <gtest/gtest.h>

#include <tuple>

ZX_SUITE_LABELS(ServiceHeaderRulesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QDate HeaderRulesWednesday()
{
    QDate d = QDate::currentDate().addDays(200);
    while (d.dayOfWeek() != 3)
        d = d.addDays(1);
    return d;
}

QString HeaderRulesDay(int shift, const char* time = "12:00")
{
    return QStringLiteral("'") + HeaderRulesWednesday().addDays(shift).toString(QStringLiteral("yyyy-MM-dd"))
           + QLatin1Char(' ') + QLatin1String(time) + QStringLiteral("'");
}

QStringList HeaderRulesFixture()
{
    const QString docTable = QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMSERVICE')");
    QStringList s;
    for (int vm = 9501; vm <= 9504; ++vm) {
        s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, maintenance_time) values "
                            "(%1, 'ТА-%1 испытательный', 73, 1, 3, 17)")
                 .arg(vm);
        s << QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location) values "
                            "(1, 'УС-%1', %2, %1, 73, 'Перрон %1')")
                 .arg(vm)
                 .arg(HeaderRulesDay(-300));
    }
    s << QStringLiteral("insert into tbDocEmployeeLeave (isActual, docNo, docDt, firm_id, employee_id, leaveType_id, "
                        "beg_date, end_date) values (1, 'ОТ-950', %1, 1, 4, 1, %2, %3)")
             .arg(HeaderRulesDay(-30), HeaderRulesDay(6, ""), HeaderRulesDay(8, ""));
    s << QStringLiteral("insert into tbDocWaybill (isActual, docNo, docDt, firm_id, employee_id, waybillStatus_id) "
                        "values (1, 'ПЛ-951', %1, 1, 5, 1)")
             .arg(HeaderRulesDay(13));
    s << QStringLiteral("insert into tbDocWaybillTrip (docWaybill_id, point_id, planned_arrival_dt, "
                        "planned_vmService_count) select id, 73, %1, 1 from tbDocWaybill where docNo = 'ПЛ-951'")
             .arg(HeaderRulesDay(14, "07:15"));
    s << QStringLiteral("insert into tbDocWaybill (isActual, docNo, docDt, firm_id, employee_id, waybillStatus_id) "
                        "values (1, 'ПЛ-952', %1, 1, 1, 3)")
             .arg(HeaderRulesDay(20));
    s << QStringLiteral("insert into tbDocWaybillTrip (docWaybill_id, point_id, planned_arrival_dt, "
                        "planned_vmService_count) select id, 73, %1, 1 from tbDocWaybill where docNo = 'ПЛ-952'")
             .arg(HeaderRulesDay(21));
    s << QStringLiteral("insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id) values "
                        "(1, 'СН-9502', %1, 9502, 1)")
             .arg(HeaderRulesDay(-10));
    const auto visit = [&](int id, int vm, int shift, int isActual, int isDeleted, const QString& more) {
        s << QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, isDeleted, "
                            "vmServiceKind_id, new_currency_id, token_price, cash_in_new, changegiver_new) values "
                            "(%1, %2, 1, 'ОБ-%1', %3, %4, %5, 2, 2, 20, %6)")
                 .arg(id)
                 .arg(vm)
                 .arg(HeaderRulesDay(shift))
                 .arg(isActual)
                 .arg(isDeleted)
                 .arg(more);
    };
    visit(95031, 9503, -10, 1, 0, QStringLiteral("500, 40"));
    visit(95032, 9503, -5, 1, 1, QStringLiteral("600, 41"));
    visit(95033, 9503, -3, 0, 0, QStringLiteral("700, 42"));
    visit(95034, 9503, 0, 1, 0, QStringLiteral("800, 43"));
    visit(95041, 9504, -2, 1, 0, QStringLiteral("100, 10"));
    const auto line = [&](int doc, int cell, int isSnack, int normalNew, int product) {
        s << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                            "normal_new, normal_tst, new_normal_price, snack_volume) values (%1, %2, %3, %5, %4, 3, "
                            "50, 12)")
                 .arg(doc)
                 .arg(cell)
                 .arg(isSnack)
                 .arg(normalNew)
                 .arg(product);
    };
    line(95031, 1, 0, 120, 14);
    line(95032, 1, 0, 150, 14);
    line(95033, 1, 0, 200, 14);
    line(95034, 1, 0, 260, 14);
    line(95041, 7, 1, 0, 14);
    // Written by hand on the server: the same cell twice.
    line(95041, 7, 1, 0, 14);
    // Two demo machines that share a cell number and nothing else.
    visit(95321, 32, -1, 1, 0, QStringLiteral("610, 61"));
    visit(95331, 33, -2, 1, 0, QStringLiteral("330, 33"));
    const auto snack = [&](int doc, int cell, int product, int normalNew, int volume) {
        s << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                            "normal_new, new_normal_price, snack_volume) values (%1, %2, 1, %3, %4, 60, %5)")
                 .arg(doc)
                 .arg(cell)
                 .arg(product)
                 .arg(normalNew)
                 .arg(volume);
    };
    snack(95321, 1, 14, 61, 10);
    snack(95321, 2, 15, 62, 10);
    snack(95331, 1, 13, 33, 8);
    snack(95331, 41, 12, 41, 6);
    s << QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, new_nomenclature_id, "
                        "new_gram_receipt, volume) values (95321, 1, 11, 0, 200)");
    s << QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, new_nomenclature_id, "
                        "new_gram_receipt, volume) values (95331, 4, 11, 0, 100)");
    for (const auto& [cell, product, quantity] : {std::tuple{1, 13, 5}, std::tuple{41, 12, 7}})
        s << QStringLiteral("insert into tbRegVMGoods (table_id, docId, docDt, firm_id, vm_id, productType_id, "
                            "cell_container, nomenclature_id, quantity_in) values (%1, 95331, %2, 1, 33, 1, %3, %4, %5)")
                 .arg(docTable, HeaderRulesDay(-2))
                 .arg(cell)
                 .arg(product)
                 .arg(quantity);
    s << QStringLiteral("insert into tbRegVMCash (table_id, docId, docDt, firm_id, vm_id, vmCashStorage_id, amount_in) "
                        "values (%1, 95031, %2, 1, 9503, 1, 300)")
             .arg(docTable, HeaderRulesDay(-10));
    s << QStringLiteral("insert into tbRegVMCash (table_id, docId, docDt, firm_id, vm_id, vmCashStorage_id, amount_in) "
                        "values (%1, 95031, %2, 1, 9503, 2, 50)")
             .arg(docTable, HeaderRulesDay(-6));
    s << QStringLiteral("insert into tbCurrencyRate (currency_id, dt, rate) values (2, %1, 95)")
             .arg(HeaderRulesDay(-6, "00:00"));
    s << QStringLiteral("insert into tbRegVMGoods (table_id, docId, docDt, firm_id, vm_id, productType_id, "
                        "cell_container, nomenclature_id, quantity_in) values (%1, 95041, %2, 1, 9504, 1, 7, 14, 9)")
             .arg(docTable, HeaderRulesDay(-2));
    return s;
}

QDateTime HeaderRulesAt(int shift, int hour = 12, int minute = 0)
{
    return QDateTime(HeaderRulesWednesday().addDays(shift), QTime(hour, minute));
}

} // namespace

class ServiceHeaderRulesEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults")}, HeaderRulesFixture()); }

protected:
    // A new card for the machine at the moment, as the user fills it: the
    // kind of visit, the date, then the machine. (A machine picked first is
    // placed at the card's default date, now, and what that fills, such as
    // the operator of today, stays when the date changes.)
    TfmCard* newVisit(int vm, const QDateTime& at, int kind = 2)
    {
        TfmCard* card = openCard("fiDocVMServiceCard", QString());
        if (!card)
            return nullptr;
        setField(card->table, "vmServiceKind_id", TJValue(kind));
        setField(card->table, "docDt", TJValue::fromDateTime(at));
        setField(card->table, "vm_id", TJValue(vm));
        return card;
    }
    static QString text(TfmCard& card, const char* name) { return CellText(card.table, name); }
    static TJTable* sales(TfmCard& card) { return card.getTableByPage(TDocVMServiceInterfaces::pageSales()); }
    static QString line(TfmCard& card, int cell, int isSnack, const char* name)
    {
        TJTable* t = sales(card);
        if (!t || !t->locate(QStringLiteral("cell;isSnack"), std::vector<TJValue>{TJValue(cell), TJValue(isSnack)}))
            return QStringLiteral("<no line>");
        return CellText(*t, name);
    }
    static void refreshOpening(TfmCard& card)
    {
        card.fmInterface()->doActionClick(&card, QString(), QStringLiteral("Обновить начальные остатки"));
    }
    // Closes the card without saving it.
    void discard(TfmCard* card)
    {
        prompt.answer(idNo);
        card->close();
    }
};

TEST_F(ServiceHeaderRulesEndToEnd, TheMachineAndDateBringThePointFirmAndOperatorOnDuty)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* what;
        int shift;
        int hour;
        const char* employee;
    } const cases[] = {
        {"Wednesday: the weekday operator", 0, 12, "4"},
        {"the weekday operator on leave: the second operator", 7, 12, "2"},
        {"a driver's trip planned for the day, early or late", 14, 23, "5"},
        {"a cancelled waybill proposes nobody", 21, 12, "4"},
        // The station has no general first operator: on Saturday the second
        // one serves.
        {"Saturday: the second operator", 3, 12, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmCard* card = newVisit(9501, HeaderRulesAt(c.shift, c.hour));
        ASSERT_TRUE(card);
        EXPECT_EQ(text(*card, "point"), QStringLiteral("Точка 73, вокзал"));
        EXPECT_EQ(text(*card, "location"), QStringLiteral("Перрон 9501"));
        EXPECT_EQ(text(*card, "firm_id"), QStringLiteral("1"));
        EXPECT_EQ(text(*card, "hasRecycler"), QStringLiteral("0"));
        EXPECT_EQ(text(*card, "employee_id"), QString::fromUtf8(c.employee));
        EXPECT_EQ(text(*card, "maintenance_time"), QStringLiteral("17"));
        discard(card);
    }
}

TEST_F(ServiceHeaderRulesEndToEnd, AMachineRemovedBeforeTheDateStandsNowhere)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9502, HeaderRulesAt(0));
    ASSERT_TRUE(card);
    EXPECT_EQ(text(*card, "point"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "location"), QStringLiteral("null"));
    setField(card->table, "docDt", TJValue::fromDateTime(HeaderRulesAt(-20)));
    EXPECT_EQ(text(*card, "point"), QStringLiteral("Точка 73, вокзал"));
    discard(card);
}

TEST_F(ServiceHeaderRulesEndToEnd, ThePreviousVisitIsTheLatestStrictlyEarlierNotDeletedOne)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9503, HeaderRulesAt(0));
    ASSERT_TRUE(card);
    // 95034 stands at the very same moment, 95033 is not posted.
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95033"));
    EXPECT_EQ(text(*card, "prev_docVMService"), QStringLiteral("ОБ-95033"));
    EXPECT_EQ(text(*card, "prev_docVMService_isActual"), QStringLiteral("0"));
    EXPECT_EQ(text(*card, "cash_in_old").toDouble(), 700.0);
    EXPECT_EQ(text(*card, "cash_in_new").toDouble(), 700.0);
    EXPECT_EQ(text(*card, "changegiver_old").toDouble(), 42.0);
    EXPECT_EQ(text(*card, "old_currency_id"), QStringLiteral("2"));
    EXPECT_EQ(text(*card, "new_currency_id"), QStringLiteral("2"));
    EXPECT_EQ(text(*card, "old_currencyRate").toDouble(), 95.0);
    EXPECT_EQ(text(*card, "reg_safe").toDouble(), 300.0);
    EXPECT_EQ(text(*card, "reg_changegiver").toDouble(), 50.0);
    EXPECT_EQ(text(*card, "reg_stacker"), QStringLiteral("null"));
    EXPECT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("203"));
    EXPECT_EQ(line(*card, 1, 0, "normal_new"), QStringLiteral("203")) << "a fresh visit sells nothing yet";
    EXPECT_EQ(sales(*card)->recordCount(), 1);
    const QString firm = text(*card, "firm_id");
    const QString employee = text(*card, "employee_id");

    // Before the deleted visit of W-5: the one of W-10; rates and balances
    // move with the date.
    setField(card->table, "docDt", TJValue::fromDateTime(HeaderRulesAt(-4)));
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95031"));
    EXPECT_EQ(text(*card, "prev_docVMService_isActual"), QStringLiteral("1"));
    EXPECT_EQ(text(*card, "cash_in_old").toDouble(), 500.0);
    EXPECT_EQ(text(*card, "cash_in_new").toDouble(), 700.0) << "the new reading stays once it is set";
    EXPECT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("123"));
    EXPECT_EQ(line(*card, 1, 0, "normal_new"), QStringLiteral("203")) << "typed counters are never overwritten";
    setField(card->table, "docDt", TJValue::fromDateTime(HeaderRulesAt(-8)));
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95031"));
    EXPECT_EQ(text(*card, "old_currencyRate").toDouble(), 88.3);
    EXPECT_EQ(text(*card, "new_currencyRate").toDouble(), 88.3);
    EXPECT_EQ(text(*card, "reg_safe").toDouble(), 300.0);
    EXPECT_EQ(text(*card, "reg_changegiver"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "firm_id"), firm);
    EXPECT_EQ(text(*card, "employee_id"), employee);
    EXPECT_FALSE(TServiceCardState::carryOverInProgress());
    discard(card);
}

TEST_F(ServiceHeaderRulesEndToEnd, AMachineWithoutHistoryStartsEmptyInItsSubdivisionsCurrency)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9503, HeaderRulesAt(0));
    ASSERT_TRUE(card);
    ASSERT_EQ(text(*card, "old_currency_id"), QStringLiteral("2"));
    // Before the machine's first visit: nothing to open with, and the new
    // readings stay as they are.
    setField(card->table, "docDt", TJValue::fromDateTime(HeaderRulesAt(-20)));
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "cash_in_old"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "cash_in_new").toDouble(), 700.0) << "new readings are kept";
    EXPECT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("null"));
    EXPECT_EQ(line(*card, 1, 0, "normal_new"), QStringLiteral("203"));
    setField(card->table, "new_currency_id", TJValue());
    // ТА-61 at the station, whose subdivision keeps its books in euro.
    setField(card->table, "vm_id", TJValue(61));
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime::currentDateTime()));
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "prev_docVMService"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "old_currency_id"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "new_currency_id"), QStringLiteral("3"));
    EXPECT_EQ(text(*card, "new_currency"), QStringLiteral("EUR"));
    EXPECT_EQ(text(*card, "new_currencyRate").toDouble(), 92.4);
    for (const char* f : {"cash_in_old", "changegiver_old", "safe_old", "recognized_coins_old", "prev_test_total_amount"})
        EXPECT_EQ(text(*card, f), QStringLiteral("null")) << f;
    // They were the first machine's readings, and its cell: gone with it.
    EXPECT_EQ(text(*card, "cash_in_new"), QStringLiteral("null"));
    EXPECT_EQ(sales(*card)->recordCount(), 0);
    discard(card);
}

// A visit begun for the wrong machine: what the first machine's previous
// visit brought must not be saved and posted under the second one.
TEST_F(ServiceHeaderRulesEndToEnd, AnotherMachineForANewVisitTakesOnlyThatMachinesCells)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(32, HeaderRulesAt(0));
    ASSERT_TRUE(card);
    TJTable* lines = sales(*card);
    TJTable* containers = card->getTableByPage(TDocVMServiceInterfaces::pageConsumables());
    ASSERT_TRUE(lines && containers);
    ASSERT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95321"));
    ASSERT_EQ(line(*card, 2, 1, "normal_new"), QStringLiteral("62"));
    ASSERT_EQ(containers->recordCount(), 1);

    setField(card->table, "vm_id", TJValue(33));
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95331"));
    EXPECT_EQ(lines->recordCount(), 2);
    EXPECT_EQ(line(*card, 2, 1, "normal_new"), QStringLiteral("<no line>"));
    struct Cell {
        int cell;
        const char* product;
        const char* counter; // old and new alike: nothing sold yet
        const char* volume;
        const char* rest;
    } const cells[] = {{1, "13", "33", "8", "5"}, {41, "12", "41", "6", "7"}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(line(*card, c.cell, 1, "nomenclature_id"), QLatin1String(c.product));
        EXPECT_EQ(line(*card, c.cell, 1, "new_nomenclature_id"), QLatin1String(c.product));
        EXPECT_EQ(line(*card, c.cell, 1, "normal_old"), QLatin1String(c.counter));
        EXPECT_EQ(line(*card, c.cell, 1, "normal_new"), QLatin1String(c.counter));
        EXPECT_EQ(line(*card, c.cell, 1, "snack_volume"), QLatin1String(c.volume));
        EXPECT_EQ(line(*card, c.cell, 1, "snack_old_reg_quantity"), QLatin1String(c.rest));
    }
    ASSERT_EQ(containers->recordCount(), 1);
    containers->first();
    EXPECT_EQ(CellText(*containers, "container_no"), QStringLiteral("4"));
    EXPECT_EQ(text(*card, "cash_in_old").toDouble(), 330.0);
    EXPECT_EQ(text(*card, "cash_in_new").toDouble(), 330.0);
    EXPECT_EQ(text(*card, "changegiver_new").toDouble(), 33.0);

    // Saved and posted, the visit is ТА-33's alone.
    ASSERT_TRUE(card->apply(true));
    const QString id = text(*card, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(FirstRowText(admin, QStringLiteral("select vm_id, cash_in_new from tbDocVmService where id = %1").arg(id)),
              QStringLiteral("33 330"));
    EXPECT_EQ(FirstRowText(admin, QStringLiteral("select list(cell || '/' || isSnack || ':' || normal_new, ' ') from "
                                                 "(select * from tbDocVMServiceSale where docVMService_id = %1 order by "
                                                 "isSnack, cell)")
                                      .arg(id)),
              QStringLiteral("1/1:33 41/1:41"));
    EXPECT_EQ(FirstRowText(admin, QStringLiteral("select list(container_no, ' ') from tbDocVMServiceFiller where "
                                                 "docVMService_id = %1")
                                      .arg(id)),
              QStringLiteral("4"));

    // A saved visit moved to another machine keeps its own lines and
    // readings and takes the other machine's opening side.
    setField(card->table, "vm_id", TJValue(32));
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95321"));
    EXPECT_EQ(lines->recordCount(), 3);
    EXPECT_EQ(line(*card, 1, 1, "normal_old"), QStringLiteral("61"));
    EXPECT_EQ(line(*card, 1, 1, "normal_new"), QStringLiteral("33"));
    EXPECT_EQ(line(*card, 41, 1, "normal_old"), QStringLiteral("null"));
    EXPECT_EQ(line(*card, 41, 1, "normal_new"), QStringLiteral("41"));
    EXPECT_EQ(line(*card, 2, 1, "normal_old"), QStringLiteral("62"));
    EXPECT_EQ(containers->recordCount(), 2);
    EXPECT_EQ(text(*card, "cash_in_old").toDouble(), 610.0);
    EXPECT_EQ(text(*card, "cash_in_new").toDouble(), 330.0);
    discard(card);
}

TEST_F(ServiceHeaderRulesEndToEnd, SavedOpeningRestsReloadAndBalancesLeaveOutTheDocumentsOwnMovements)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9504, HeaderRulesAt(0, 9, 30));
    ASSERT_TRUE(card);
    EXPECT_EQ(line(*card, 7, 1, "snack_old_reg_quantity"), QStringLiteral("9"));
    EXPECT_EQ(line(*card, 7, 1, "nomenclature_id"), QStringLiteral("14"));
    EXPECT_EQ(sales(*card)->recordCount(), 1) << "a cell named twice is carried over once";
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95041"));
    const QString before = line(*card, 7, 1, "normal_old") + QLatin1Char('/') + text(*card, "cash_in_old");
    ASSERT_TRUE(card->apply(true)) << (prompt.questions().isEmpty() ? std::string() : prompt.lastQuestion().text.toStdString());
    const QString id = text(*card, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(line(*card, 7, 1, "snack_old_reg_quantity"), QStringLiteral("9"));
    EXPECT_EQ(line(*card, 7, 1, "normal_old") + QLatin1Char('/') + text(*card, "cash_in_old"), before);
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95041"));

    // A movement of this document dated before it, and one of another.
    const QString docTable = QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMSERVICE')");
    exec(QStringLiteral("insert into tbRegVMCash (table_id, docId, docDt, firm_id, vm_id, vmCashStorage_id, amount_in) "
                        "values (%1, %2, %3, 1, 9504, 1, 999)")
             .arg(docTable, id, HeaderRulesDay(-1)));
    exec(QStringLiteral("insert into tbRegVMCash (table_id, docId, docDt, firm_id, vm_id, vmCashStorage_id, amount_in) "
                        "values (%1, 95041, %2, 1, 9504, 1, 25)")
             .arg(docTable, HeaderRulesDay(-1)));
    refreshOpening(*card);
    EXPECT_EQ(text(*card, "reg_safe").toDouble(), 25.0);
    EXPECT_EQ(line(*card, 7, 1, "snack_old_reg_quantity"), QStringLiteral("9"));
    discard(card);
}

TEST_F(ServiceHeaderRulesEndToEnd, RefreshingTheOpeningValuesTakesThePreviousVisitAsItIsNow)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9503, HeaderRulesAt(0));
    ASSERT_TRUE(card);
    QAction* action = nullptr;
    for (QAction* a : card->pmAction->actions())
        if (a->text() == QStringLiteral("Обновить начальные остатки"))
            action = a;
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());
    ASSERT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("203"));
    exec(QStringLiteral("update tbDocVMServiceSale set normal_new = 300 where docVMService_id = 95033"));
    exec(QStringLiteral("update tbDocVmService set cash_in_new = 750 where id = 95033"));
    refreshOpening(*card);
    EXPECT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("303"));
    EXPECT_EQ(text(*card, "cash_in_old").toDouble(), 750.0);
    exec(QStringLiteral("update tbDocVMServiceSale set normal_new = 200 where docVMService_id = 95033"));
    exec(QStringLiteral("update tbDocVmService set cash_in_new = 700 where id = 95033"));
    discard(card);
}

// The previous lines' batch broken off by the server: the error reaches the
// user, the carry-over flag is down, the lines are drawn again and stay on
// the line that was current.
TEST_F(ServiceHeaderRulesEndToEnd, ABrokenOffLinesBatchLeavesTheCardUsable)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9503, HeaderRulesAt(0));
    ASSERT_TRUE(card);
    TJTable* lines = sales(*card);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->recordCount(), 1);
    lines->first();
    const QString current = CellText(*lines, "id");
    // The next select batch is the previous lines' one.
    ControlServer(admin, {QStringLiteral("drop,kind=1,times=1")});
    const QString error = errorOf([&] { setField(card->table, "prev_docVMService_id", TJValue(95031)); });
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(TServiceCardState::carryOverInProgress());
    EXPECT_FALSE(lines->controlsDisabled());
    EXPECT_FALSE(lines->isEditing());
    EXPECT_EQ(CellText(*lines, "id"), current);
    EXPECT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("203")) << "nothing was carried over";
    // The card goes on working once the connection is back.
    refreshOpening(*card);
    EXPECT_EQ(text(*card, "prev_docVMService_id"), QStringLiteral("95033"));
    EXPECT_EQ(line(*card, 1, 0, "normal_old"), QStringLiteral("203"));
    discard(card);
}
