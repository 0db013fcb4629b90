// Goods issued to operators as the logistics clerk works them, on the real
// cards over the suite's zx-server: the server's forecast of a round filled
// in, asked about and refused; lines split by the warehouse's expiry dates
// and the dates spread over the machines; the issue saved into both
// registers; a return filled from what the operator holds; a visit of his
// that loads from it; the page colours; the machines rebuilt into goods;
// and what the menu, the register and the waybill dialog show.
//
// The demo's waybill ПЛ-000015 (1) took Иванов to the business centre (72)
// and Петрова to the station (73) yesterday; Иванов still carries 16 bags
// of chips and 6 wafers, Петрова 36 bottles of water.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/RegBalanceTree.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"
#include "stock/operators/EmplDistrInterfaces.h"
#include "stock/operators/EmplReturnInterfaces.h"
#include "stock/operators/fmDocEmplDistrDialog.h"
#include "stock/tests/EmplDistrSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

ZX_SUITE_LABELS(EmplDistrCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kClearQuestion = QStringLiteral("Перед заполнением списка товаров список будет очищен.");

class EmplDistrCardEndToEnd : public EmplDistrSuite {
protected:
    static TJTable* goods(TfmCard* c) { return c->getTableByPage(TEmplDistrInterfaces::pageGoods()); }
    static TJTable* vms(TfmCard* c) { return c->getTableByPage(TEmplDistrInterfaces::pageVm()); }
    static double num(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0;
    }
    // "item keeping quantity" per line, the keeping time as days from the
    // demo's today ("-" for none).
    static QStringList rows(TJTable& t)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next()) {
            const TField* k = t.fieldByName(QStringLiteral("keepingTime"));
            const QString keeping =
                k->isNull() ? QStringLiteral("-") : QString::number(demoDay(0).daysTo(k->asDateTime().date()));
            out << QStringLiteral("%1 %2 %3").arg(CellText(t, "nomenclature_id"), keeping).arg(num(t, "quantity"));
        }
        return out;
    }
    void action(TfmCard* c, const QString& page, const QString& caption)
    {
        fi("fiDocEmplDistrCard")->doActionClick(c, page, caption);
    }
    TfmCard* newIssue(int warehouseId, int employeeId, const QDateTime& dt)
    {
        TfmCard* c = openCard("fiDocEmplDistrCard", QString());
        if (!c)
            return nullptr;
        setField(c->table, "docDt", TJValue::fromDateTime(dt));
        setField(c->table, "firm_id", TJValue(1));
        setField(c->table, "warehouse_id", TJValue(warehouseId));
        setField(c->table, "employee_id", TJValue(employeeId));
        return c;
    }
    static void addLine(TJTable& t, int item, double quantity)
    {
        t.append();
        t.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(item);
        t.fieldByName(QStringLiteral("quantity"))->setAsFloat(quantity);
        t.post();
    }
    // A document's movements in a register: "place batch +/-quantity@cost
    // expiry days", in the order written.
    QStringList movements(const char* reg, const char* place, const char* table, const QString& id)
    {
        TJTable t;
        t.JClient = &admin;
        t.SQL = {QStringLiteral("select %1 || ' ' || posting_docJourn_id || ' ' || "
                                "iif(quantity_in is null, '-' || ZX_QUANTITY_TEXT(quantity_out), '+' || "
                                "ZX_QUANTITY_TEXT(quantity_in)) || '@' || cast(primeCost as numeric(18, 2)) || ' ' || "
                                "coalesce(datediff(day, cast('%5' as date), keepingTime), '-') from %2 r "
                                "join tbTable x on x.id = r.table_id where x.name = '%3' and r.docId = %4 order by r.id")
                     .arg(QLatin1String(place), QLatin1String(reg), QLatin1String(table), id,
                          demoDay(0).toString(Qt::ISODate))};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
    QString held(int employeeId)
    {
        return value(QStringLiteral("select ZX_QUANTITY_TEXT(coalesce(sum(coalesce(quantity_in, 0) - "
                                    "coalesce(quantity_out, 0)), 0)) from tbRegEmplGoods where employee_id = %1")
                         .arg(employeeId));
    }
};

} // namespace

// "Заполнить" wants a waybill, or a point with its planned arrival; a
// waybill alone passes and the server's forecast fills both pages. A second
// fill asks before it clears the goods; Cancel in the options dialog asks
// nothing. A request the server refuses leaves both pages as they were.
TEST_F(EmplDistrCardEndToEnd, TheFillAsksTheServerForTheRound)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = newIssue(1, 2, demoAt(-1, QTime(6, 0)));
    ASSERT_TRUE(c);
    const QString fill = TEmplDistrInterfaces::actionFill();
    EXPECT_EQ(errorOf([&] { action(c, QString(), fill); }),
              "Укажите путевой лист либо торговую точку и планируемое время прибытия.");
    setField(c->table, "point_id", TJValue(72));
    EXPECT_EQ(errorOf([&] { action(c, QString(), fill); }), "Укажите планируемое время прибытия на торговую точку.");
    EXPECT_EQ(goodsOptionsShown, 0) << "the checks come before the options";

    setField(c->table, "point_id", TJValue());
    setField(c->table, "docWaybill_id", TJValue(1));
    answerGoodsOptionsOk();
    EXPECT_EQ(errorOf([&] { action(c, QString(), fill); }), QString());
    EXPECT_EQ(goodsOptionsShown, 1);
    EXPECT_TRUE(asked().isEmpty()) << asked().join(u'|').toStdString();
    TJTable* g = goods(c);
    TJTable* v = vms(c);
    ASSERT_EQ(g->recordCount(), 8) << rows(*g).join(u'|').toStdString();
    EXPECT_EQ(g->recNo(), 1);
    EXPECT_EQ(CellText(*g, "nomenclature"), "Батончик ореховый 40 г");
    EXPECT_EQ(CellText(*g, "okei"), "шт");
    EXPECT_EQ(num(*g, "coeff"), 1);
    ASSERT_EQ(v->recordCount(), 9);
    EXPECT_EQ(CellText(*v, "vm"), "ТА-32 Снеки");
    EXPECT_EQ(CellText(*v, "point"), "Точка 72, бизнес-центр");
    EXPECT_EQ(CellText(*v, "out_quantity"), "null") << "nothing to take out unless keeping times are set";
    const QStringList filled = rows(*g);

    // Again: the question; Cancel keeps the lines.
    answerGoodsOptionsOk();
    prompt.answer(idCancel);
    action(c, QString(), fill);
    EXPECT_EQ(asked(), QStringList{kClearQuestion});
    EXPECT_EQ(rows(*g), filled);
    // Cancel in the options: no question at all.
    prompt.clear();
    answerGoodsOptions([](TfmOperatorGoodsDialog& d) { d.btCancel->click(); });
    action(c, QString(), fill);
    EXPECT_TRUE(asked().isEmpty());

    // A point the server does not know: its refusal, and both pages stay.
    setField(c->table, "point_id", TJValue(99));
    setField(c->table, "planned_arrival_dt", TJValue::fromDateTime(demoAt(-1, QTime(9, 0))));
    answerGoodsOptionsOk();
    prompt.answer(idOk);
    EXPECT_EQ(errorOf([&] { action(c, QString(), fill); }), "Торговая точка 99 не найдена.");
    EXPECT_EQ(asked(), QStringList{kClearQuestion}) << "asked before the request";
    EXPECT_EQ(rows(*g), filled);
    EXPECT_EQ(v->recordCount(), 9);

    // Nothing sold in no days at all: both pages emptied and the server's
    // word for it shown.
    setField(c->table, "point_id", TJValue(72));
    answerGoodsOptions([](TfmOperatorGoodsDialog& d) {
        d.edInterval->setValue(0);
        d.btOk->click();
    });
    prompt.clear();
    prompt.answer({idOk, idOk});
    EXPECT_EQ(errorOf([&] { action(c, QString(), fill); }), QString());
    EXPECT_EQ(asked(), (QStringList{kClearQuestion,
                                    "Нет товаров для выдачи: автоматы не продали ничего за 0 дн. до прибытия."}));
    EXPECT_TRUE(g->isEmpty());
    EXPECT_TRUE(v->isEmpty());
    c->table.cancel();
}

// The lines split by the warehouse's batches (undated first) and the dates
// spread over the machine's share; saved, the warehouse gives and the
// operator gets the same batches. The return's fill finds them with him, a
// visit of his loads from them and the cell's batch names its receipt.
TEST_F(EmplDistrCardEndToEnd, AnIssueCarriesTheWarehousesBatchesToTheOperatorAndOnIntoTheMachine)
{
    TfmMain main(context);
    main.show();
    warehouse(9811);
    employee(9811);
    exec(QStringLiteral("insert into tbVM (id, name, firm_id, point_id) values (9811, 'ТА-9811', 1, 72)"));
    batch(9811, 14, 0, 3, demoAt(-30, QTime(10, 0)), "RA", 10);
    batch(9811, 14, 10, 5, demoAt(-20, QTime(10, 0)), "RB", 11.5);

    TfmCard* c = newIssue(9811, 9811, demoAt(-1, QTime(8, 0)));
    ASSERT_TRUE(c);
    TJTable* g = goods(c);
    TJTable* v = vms(c);
    addLine(*g, 14, 6);
    EXPECT_EQ(CellText(*g, "okei"), "шт") << "the item brings its unit";
    EXPECT_EQ(num(*g, "coeff"), 1);
    v->append();
    v->fieldByName(QStringLiteral("vm_id"))->setAsInteger(9811);
    v->fieldByName(QStringLiteral("point_id"))->setAsInteger(72);
    v->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(14);
    v->fieldByName(QStringLiteral("quantity"))->setAsFloat(6);
    v->fieldByName(QStringLiteral("restricted_quantity"))->setAsFloat(6);
    v->post();
    EXPECT_EQ(num(*v, "coeff"), 1) << "on the machine page too";
    // A bar brings its folder with its unit, as the user types it; not while
    // the page's controls are off (a fill or a split writes whole lines).
    v->append();
    v->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(33);
    EXPECT_EQ(CellText(*v, "parent_nomenclature"), "Батончики");
    EXPECT_EQ(CellText(*v, "okei"), "шт");
    v->cancel();
    v->disableControls();
    v->append();
    v->fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(33);
    EXPECT_EQ(CellText(*v, "okei"), "null");
    v->cancel();
    v->enableControls();

    prompt.answer(idOk);
    action(c, TEmplDistrInterfaces::pageGoods(), TEmplDistrInterfaces::actionKeepingTime());
    EXPECT_EQ(asked(), QStringList{"Сроки годности товаров будут установлены в соответствии с остатками на складе."});
    EXPECT_EQ(rows(*g), (QStringList{"14 - 3", "14 10 3"}));
    EXPECT_EQ(rows(*v), (QStringList{"14 10 6", "14 - 0"}));
    v->first();
    EXPECT_EQ(num(*v, "restricted_quantity"), 3);
    v->next();
    EXPECT_EQ(num(*v, "restricted_quantity"), 3);

    ASSERT_TRUE(c->apply(true));
    const QString id = CellText(c->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(CellText(c->table, "actError"), "null");
    EXPECT_EQ(rows(*goods(c)), (QStringList{"14 - 3", "14 10 3"})) << "as saved, read back";
    const QStringList out = movements("tbRegWarehouse", "warehouse_id", "tbDocEmplDistr", id);
    const QStringList in = movements("tbRegEmplGoods", "employee_id", "tbDocEmplDistr", id);
    EXPECT_EQ(out, (QStringList{"9811 RA -3@10.00 -", "9811 RB -3@11.50 10"}));
    EXPECT_EQ(in, (QStringList{"9811 RA +3@10.00 -", "9811 RB +3@11.50 10"}));
    EXPECT_EQ(held(9811), "6");

    // The return's fill: what he holds, batch by batch, in base units.
    TfmCard* r = openCard("fiDocEmplReturnCard", QString());
    ASSERT_TRUE(r);
    setField(r->table, "docDt", TJValue::fromDateTime(demoAt(0, QTime(18, 0))));
    setField(r->table, "firm_id", TJValue(1));
    setField(r->table, "warehouse_id", TJValue(9811));
    EXPECT_EQ(errorOf([&] {
                  fi("fiDocEmplReturnCard")
                      ->doActionClick(r, TEmplReturnInterfaces::pageGoods(), TEmplReturnInterfaces::actionFill());
              }),
              "Укажите оператора.");
    setField(r->table, "employee_id", TJValue(9811));
    fi("fiDocEmplReturnCard")->doActionClick(r, TEmplReturnInterfaces::pageGoods(), TEmplReturnInterfaces::actionFill());
    TJTable* back = r->getTableByPage(TEmplReturnInterfaces::pageGoods());
    QStringList returned = rows(*back);
    returned.sort();
    EXPECT_EQ(returned, (QStringList{"14 - 3", "14 10 3"}));
    EXPECT_EQ(CellText(*back, "okei"), "шт");
    r->table.cancel();

    // His visit loads four: the batch that expires first, then the undated.
    TJTable visit;
    visit.JClient = &admin;
    visit.TableName = QStringLiteral("tbDocVmService");
    visit.PostedFields = {"isActual", "docDt", "vm_id", "firm_id", "vmServiceKind_id", "employee_id",
                          "posting_priceType_id", "new_currency_id", "new_currencyRate"};
    visit.SQL = {QStringLiteral("select id, isActual, docDt, vm_id, firm_id, vmServiceKind_id, employee_id, "
                                "posting_priceType_id, new_currency_id, new_currencyRate from tbDocVmService where id = -1")};
    visit.selectFromDB(30);
    visit.append();
    visit.fieldByName(QStringLiteral("isActual"))->setAsInteger(0);
    visit.fieldByName(QStringLiteral("docDt"))->setAsDateTime(demoAt(0, QTime(10, 0)));
    visit.fieldByName(QStringLiteral("vm_id"))->setAsInteger(9811);
    visit.fieldByName(QStringLiteral("firm_id"))->setAsInteger(1);
    visit.fieldByName(QStringLiteral("vmServiceKind_id"))->setAsInteger(2);
    visit.fieldByName(QStringLiteral("employee_id"))->setAsInteger(9811);
    visit.fieldByName(QStringLiteral("posting_priceType_id"))->setAsInteger(1);
    visit.fieldByName(QStringLiteral("new_currency_id"))->setAsInteger(1);
    visit.fieldByName(QStringLiteral("new_currencyRate"))->setAsFloat(1);
    const qint64 visitId = visit.applyToDB();
    visit.post();
    exec(QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                        "snack_in_quantity) values (%1, 1, 1, 14, 4)")
             .arg(visitId));
    visit.edit();
    visit.fieldByName(QStringLiteral("isActual"))->setAsInteger(1);
    visit.applyToDB();
    visit.post();
    EXPECT_EQ(held(9811), "2");
    EXPECT_EQ(movements("tbRegVMGoods", "cell_container", "tbDocVmService", QString::number(visitId)),
              (QStringList{"1 RB +3@11.50 10", "1 RA +1@10.00 -"}));
}

// The goods page is red where the machines are to get more than the line
// holds and green where less; the machine page red where a machine is to get
// more than the rests allow; each row by its own values, as the grid draws
// it. Numbers are compared, not their texts.
TEST_F(EmplDistrCardEndToEnd, ThePagesColourWhatDoesNotAddUp)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplDistrCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    const auto colours = [&](const QString& caption) {
        auto* frame = qobject_cast<TfrPage*>(c->findFrameByPage(caption));
        GridView* view = frame ? frame->view() : nullptr;
        QStringList out;
        if (!view)
            return out;
        QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            // A column away from the current cell, whose colour is its own.
            const QColor bg = view->cellDrawArgs(model->index(r, 2)).background;
            out << (bg == QColor(255, 221, 221)   ? QStringLiteral("red")
                    : bg == QColor(187, 255, 187) ? QStringLiteral("green")
                                                  : QStringLiteral("none"));
        }
        return out;
    };
    // ВО-000001: chips of the first batch spread whole, those of the second
    // one bag over, the wafers whole, the pack of water four bottles short;
    // on the machines ТА-32's chips beyond what the rests allow.
    EXPECT_EQ(colours(TEmplDistrInterfaces::pageGoods()), (QStringList{"none", "red", "none", "green"}));
    EXPECT_EQ(colours(TEmplDistrInterfaces::pageVm()), (QStringList{"none", "none", "none", "red", "none", "none"}));

    struct Case {
        const char* what;
        std::optional<double> spread, quantity, coeff;
        const char* expected;
    };
    const Case cases[] = {
        {"the machines get 10 of 9", 10, 9, 1, "red"}, // "10" < "9" as texts
        {"9 of 10", 9, 10, 1, "green"},
        {"a box of 24 as spread", 24, 1, 24, "none"},
        {"nothing spread", std::nullopt, 5, 1, "none"},
        {"no coefficient", 5, 5, std::nullopt, "none"},
    };
    TJTable* g = goods(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g->setRecNo(2);
        g->edit();
        for (const auto& [name, value] :
             {std::pair{"vmQuantity", k.spread}, std::pair{"quantity", k.quantity}, std::pair{"coeff", k.coeff}}) {
            if (value)
                g->fieldByName(QLatin1String(name))->setAsFloat(*value);
            else
                g->fieldByName(QLatin1String(name))->clear();
        }
        g->post();
        g->first(); // the current row is drawn as the selection
        EXPECT_EQ(colours(TEmplDistrInterfaces::pageGoods()).value(1), QLatin1String(k.expected));
    }
    c->table.cancel();
}

// The goods made anew from the machines: the machine page's unit missing on
// a line leaves the goods page empty and the machine page in front.
TEST_F(EmplDistrCardEndToEnd, TheGoodsRebuiltFromTheMachinesStopAtAMissingUnit)
{
    TfmMain main(context);
    main.show();
    TfmCard* c = openCard("fiDocEmplDistrCard", QStringLiteral("2"));
    ASSERT_TRUE(c);
    TJTable* g = goods(c);
    TJTable* v = vms(c);
    ASSERT_EQ(g->recordCount(), 2);
    prompt.answer(idOk);
    action(c, TEmplDistrInterfaces::pageGoods(), TEmplDistrInterfaces::actionFromVm());
    EXPECT_EQ(asked(), QStringList{kClearQuestion});
    QStringList rebuilt = rows(*g);
    rebuilt.sort();
    EXPECT_EQ(rebuilt, (QStringList{"12 100 48", "34 150 6"})) << "the spread's 36 and 12 bottles are one line";

    v->first();
    v->edit();
    v->fieldByName(QStringLiteral("coeff"))->setAsFloat(0);
    v->post();
    c->PageControl->setCurrentIndex(c->getPageIndex(TEmplDistrInterfaces::pageGoods()));
    prompt.answer(idOk);
    EXPECT_EQ(errorOf([&] { action(c, TEmplDistrInterfaces::pageGoods(), TEmplDistrInterfaces::actionFromVm()); }),
              "Не указана единица измерения для товара \"Вода 0,5 л\".");
    EXPECT_TRUE(g->isEmpty());
    EXPECT_EQ(c->PageControl->currentIndex(), c->getPageIndex(TEmplDistrInterfaces::pageVm()));
    c->table.cancel();
}

// The three menu items are live; the register shows what each operator
// carries after the demo's round and the documents of the operators' own;
// the list of all issue lines opens its
// issue.
TEST_F(EmplDistrCardEndToEnd, TheMenuTheRegisterAndTheLinesOfAllIssues)
{
    TfmMain main(context);
    main.show();
    for (const char* name : {"fiDocEmplDistr", "fiDocEmplReturn", "fiRegEmplGoods", "fiDocEmplDistrDetail"})
        EXPECT_TRUE(TAvailability::interfaceAvailable(QLatin1String(name))) << name;

    auto f = TfmReg::create(fi("fiRegEmplGoods"), &admin);
    static_cast<TDateInterval*>(f->filterPanel()->getFilterComponent(0))->SetDates(demoDay(-2), demoDay(0));
    f->refresh(false);
    auto closing = [&](int employeeId, int item) {
        // By operator, then item with its base unit beside it (pieces).
        const QString key = RegRowKey(1, {TJValue(employeeId), TJValue(item), TJValue(1)});
        TDataSet& t = f->tbResult();
        for (t.first(); !t.eof(); t.next())
            if (CellText(t, "id") == key)
                return CellText(t, "quantity_1");
        return QStringLiteral("<no row>");
    };
    // Иванов: 16 bags of chips, one more found by the count, five handed
    // to Петрова; 6 wafers less the two broken ones.
    EXPECT_EQ(closing(2, 14), "12");
    EXPECT_EQ(closing(2, 15), "4");
    EXPECT_EQ(closing(2, 12), "0") << "the water went back";
    // Петрова: 36 bottles left of her issue and the dozen she bought.
    EXPECT_EQ(closing(4, 12), "48");

    TfmTable* lines = openLoadedList("fiDocEmplDistrDetail");
    ASSERT_TRUE(lines);
    showLastDays(lines, 3);
    ASSERT_GE(lines->table.recordCount(), 6);
    ASSERT_TRUE(lines->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("ВО-000002"))));
    EXPECT_EQ(CellText(lines->table, "employee"), "Петрова Мария Олеговна");
    EXPECT_EQ(CellText(lines->table, "docWaybill_docNo"), "ПЛ-000015");
    TFmMenuArgs edit{lines, &lines->table, false};
    fi("fiDocEmplDistrDetail")->OnMenuEdit(edit);
    EXPECT_TRUE(edit.done);
    EXPECT_TRUE(lastForm<TfmCard>(fi("fiDocEmplDistrCard")));
}

// The waybill's issue dialog forgets a remembered warehouse the server no
// longer has, and then demands one.
TEST_F(EmplDistrCardEndToEnd, TheIssueDialogForgetsAWarehouseThatIsGone)
{
    TfmMain main(context);
    exec(QStringLiteral("insert into tbWarehouse (id, name) values (9812, 'Склад на снос')"));
    exec(QStringLiteral("delete from tbWarehouse where id = 9812"));
    TfmManager* manager = TfmManager::managers().front();
    manager->putValue(QString(), TfmDocEmplDistrDialog::formClass(), QStringLiteral("warehouse_id"), 9812);
    {
        TfmDocEmplDistrDialog d(&admin);
        EXPECT_EQ(d.warehouseId(), 0);
        EXPECT_TRUE(d.edWarehouse->text().isEmpty());
        EXPECT_EQ(errorOf([&] { d.btOkClick(); }),
                  "Укажите склад, с которого осуществляется выдача товаров оператору.");
    }
    manager->putValue(QString(), TfmDocEmplDistrDialog::formClass(), QStringLiteral("warehouse_id"), 2);
    TfmDocEmplDistrDialog d(&admin);
    EXPECT_EQ(d.warehouseId(), 2);
    EXPECT_EQ(d.edWarehouse->text(), "Склад Мытищи");
}
