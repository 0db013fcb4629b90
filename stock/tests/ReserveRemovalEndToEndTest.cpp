// Reserve removals as the sales office works them, on the real card over the
// suite's zx-server: the fill's filter, the requests it offers and adds, the
// lines it leaves alone, Cancel, and the posting that lets the reserves go.
//
// The demo's requests: ЗП-000001 (firm 1, warehouse 1, ООО "Ромашка") was
// shipped whole and holds nothing; ЗП-000002 (firm 2, warehouse 2, ТД
// Север) was shipped whole too, but the suite ships a hair too many chips
// on it, which leaves it at -0.00001 (a row of its own: the rules never
// write one); ЗП-000003 (firm 1, warehouse 1, the cafe) and ЗП-000004
// (firm 1, warehouse 2, ООО "Ромашка") hold their goods.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "stock/tests/WarehouseSuite.h"
#include "stock/warehouse/ReserveRemovalInterfaces.h"
#include "stock/warehouse/fmReserveRemovalDialog.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

ZX_SUITE_LABELS(ReserveRemovalEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The condition of the fill by the boxes ticked and the ids chosen: the
// ticked boxes joined in their order, each with its own id only.
TEST(ReserveRemovalFilter, TheConditionHoldsTheTickedBoxesWithAChoice)
{
    const QDateTime from(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    struct Case {
        const char* name;
        TReserveRemovalFilter filter;
        const char* where;
        size_t params;
    };
    const Case cases[] = {
        {"nothing ticked", {}, "", 0},
        {"ids chosen but no box", {false, from, to, false, 1, false, 2, false, 3}, "", 0},
        {"a ticked firm without a firm", {false, from, to, true, 0}, "", 0},
        {"the date alone", {true, from, to}, "where D.docDate between ? and ?", 2},
        {"a firm", {false, from, to, true, 7}, "where D.firm_id = 7", 0},
        {"warehouse and client",
         {false, from, to, false, 0, true, 2, true, 5},
         "where (D.warehouse_id = 2) AND (D.client_id = 5)",
         0},
        {"all four",
         {true, from, to, true, 1, true, 2, true, 3},
         "where (((D.docDate between ? and ?) AND (D.firm_id = 1)) AND (D.warehouse_id = 2)) AND (D.client_id = 3)",
         2},
        {"a ticked client without one among others",
         {true, from, to, true, 1, false, 2, true, 0},
         "where (D.docDate between ? and ?) AND (D.firm_id = 1)",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TJValue> params;
        EXPECT_EQ(TReserveRemovalInterfaces::requestsWhere(c.filter, params), QLatin1String(c.where));
        ASSERT_EQ(params.size(), c.params);
        if (c.params) {
            EXPECT_EQ(params[0].toDateTime(), from);
            EXPECT_EQ(params[1].toDateTime(), to);
        }
    }
}

class ReserveRemovalEndToEnd : public WarehouseSuite {
protected:
    void SetUp() override
    {
        WarehouseSuite::SetUp();
        exec("insert into tbRegReserve (table_id, docId, docNo, docDt, docRequest_id, firm_id, warehouse_id, client_id, "
             "contract_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_in, reserve_out) "
             "select t.id, s.id, s.docNo, s.docDt, r.id, r.firm_id, r.warehouse_id, r.client_id, r.contract_id, 14, "
             "n.parent_id, n.base_okei_id, 0, 0.00001 from tbTable t, tbDocSale s, tbDocRequest r, tbNomenclature n "
             "where t.name = 'tbDocSale' and s.id = 3 and r.docNo = 'ЗП-000002' and n.id = 14 and not exists "
             "(select 1 from tbRegReserve x where x.docRequest_id = r.id and x.reserve_out = 0.00001)");
        main = std::make_unique<TfmMain>(context);
        main->show();
        interfaces = main->findChild<TReserveRemovalInterfaces*>();
        ASSERT_TRUE(interfaces);
        interfaces->showDialog = [this](TfmReserveRemovalDialog& d) {
            ++dialogShown;
            shownPeriod = {d.edDate->Date1(), d.edDate->Date2()};
            editorsAtStart = d.edDate->isEnabled() || d.edFirm->isEnabled() || d.edWarehouse->isEnabled()
                             || d.edClient->isEnabled();
            return answer ? answer(d) : false;
        };
    }
    void TearDown() override
    {
        main.reset();
        WarehouseSuite::TearDown();
    }

    static TJTable* lines(TfmCard* c) { return c->getTableByPage(TReserveRemovalInterfaces::pageRequests()); }
    // "number removeReserve firm warehouse client" per line.
    static QStringList rows(TJTable& t)
    {
        QStringList out;
        t.pushPosition();
        for (t.first(); !t.eof(); t.next())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(CellText(t, "docRequest"), CellText(t, "removeReserve"), CellText(t, "firm"),
                            CellText(t, "warehouse"), CellText(t, "client"));
        t.popPosition();
        return out;
    }
    QStringList numbers(TJTable& t)
    {
        QStringList out;
        for (const QString& r : rows(t))
            out << r.section(u' ', 0, 1);
        return out;
    }
    void fill(TfmCard* c)
    {
        fi("fiDocReserveRemovalCard")->doActionClick(c, TReserveRemovalInterfaces::pageRequests(),
                                                     TReserveRemovalInterfaces::actionFill());
    }
    TfmCard* newRemoval()
    {
        TfmCard* c = openCard("fiDocReserveRemovalCard", QString());
        if (c)
            setField(c->table, "firm_id", TJValue(1));
        return c;
    }
    // The requests still holding a reserve, by number.
    QString holding()
    {
        return value("select list(docNo, ',') from (select D.docNo from tbDocRequest D where exists (select 1 from "
                     "(select docRequest_id from tbRegReserve group by docRequest_id, firm_id, warehouse_id, client_id, "
                     "contract_id, nomenclature_id, parent_nomenclature_id, okei_id having abs(sum(reserve_in - "
                     "reserve_out)) >= 1e-6) M where M.docRequest_id = D.id) order by D.docNo)");
    }

    std::unique_ptr<TfmMain> main;
    TReserveRemovalInterfaces* interfaces = nullptr;
    std::function<bool(TfmReserveRemovalDialog&)> answer;
    int dialogShown = 0;
    std::pair<QDate, QDate> shownPeriod;
    bool editorsAtStart = true;
};

} // namespace

// No box: every request with a reserve left, in date order; the one at
// -0.00001 among them, the shipped one not. The dialog opens with the
// current year and every editor off.
TEST_F(ReserveRemovalEndToEnd, WithoutAFilterEveryOpenRequestIsAdded)
{
    TfmCard* c = newRemoval();
    ASSERT_TRUE(c);
    answer = [](TfmReserveRemovalDialog&) { return true; };
    fill(c);
    EXPECT_EQ(dialogShown, 1);
    const int year = QDate::currentDate().year();
    EXPECT_EQ(shownPeriod, std::make_pair(QDate(year, 1, 1), QDate(year, 12, 31)));
    EXPECT_FALSE(editorsAtStart);
    EXPECT_EQ(rows(*lines(c)), (QStringList{"ЗП-000002 1 ИП Петров Склад Мытищи ТД Север",
                                            "ЗП-000003 1 ООО «Вендинг» Основной склад Кафе O'Brien",
                                            "ЗП-000004 1 ООО «Вендинг» Склад Мытищи ООО \"Ромашка\"",
                                            "ЗП-000006 1 ООО «Вендинг» Склад Мытищи ТД Север"}));
}

// Each ticked box with its choice narrows the requests; a ticked box with
// nothing chosen narrows nothing; the period counts the request's date.
TEST_F(ReserveRemovalEndToEnd, TheTickedBoxesNarrowTheRequests)
{
    struct Case {
        const char* name;
        std::function<void(TfmReserveRemovalDialog&)> set;
        QStringList numbers;
    };
    const QDate today = demoDay(0);
    const Case cases[] = {
        {"firm 1",
         [](TfmReserveRemovalDialog& d) {
             d.lbFirm->setChecked(true);
             d.setFirm(1, QStringLiteral("ООО «Вендинг»"));
         },
         {"ЗП-000003 1", "ЗП-000004 1", "ЗП-000006 1"}},
        {"a ticked firm without a choice",
         [](TfmReserveRemovalDialog& d) { d.lbFirm->setChecked(true); },
         {"ЗП-000002 1", "ЗП-000003 1", "ЗП-000004 1", "ЗП-000006 1"}},
        {"a firm chosen but not ticked",
         [](TfmReserveRemovalDialog& d) { d.setFirm(2, QStringLiteral("ИП Петров")); },
         {"ЗП-000002 1", "ЗП-000003 1", "ЗП-000004 1", "ЗП-000006 1"}},
        {"warehouse 2 and client 2",
         [](TfmReserveRemovalDialog& d) {
             d.lbWarehouse->setChecked(true);
             d.setWarehouse(2, QStringLiteral("Склад Мытищи"));
             d.lbClient->setChecked(true);
             d.setClient(2, QStringLiteral("ООО \"Ромашка\""));
         },
         {"ЗП-000004 1"}},
        {"the last fortnight",
         [today](TfmReserveRemovalDialog& d) {
             d.lbDate->setChecked(true);
             d.edDate->SetDates(today.addDays(-14), today.addDays(-4));
         },
         {"ЗП-000003 1", "ЗП-000004 1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TfmCard* c = newRemoval();
        ASSERT_TRUE(c);
        answer = [&k](TfmReserveRemovalDialog& d) {
            k.set(d);
            return true;
        };
        fill(c);
        EXPECT_EQ(numbers(*lines(c)), k.numbers);
        c->close();
    }
}

// A second fill adds only what is new: the line the user unticked stays
// unticked, a line he added himself stays, and nothing comes twice. Cancel
// changes nothing, and the current line stays where it was.
TEST_F(ReserveRemovalEndToEnd, FillingAgainAddsNoDuplicateAndKeepsTheUsersLines)
{
    TfmCard* c = newRemoval();
    ASSERT_TRUE(c);
    TJTable* t = lines(c);
    t->append();
    t->fieldByName(QStringLiteral("docRequest_id"))
        ->setAsInteger(value(QStringLiteral("select id from tbDocRequest where docNo = 'ЗП-000004'")).toInt());
    t->fieldByName(QStringLiteral("docRequest"))->setAsString(QStringLiteral("ЗП-000004"));
    t->fieldByName(QStringLiteral("removeReserve"))->setAsInteger(0);
    t->post();
    answer = [](TfmReserveRemovalDialog& d) {
        d.lbFirm->setChecked(true);
        d.setFirm(1, QStringLiteral("ООО «Вендинг»"));
        return true;
    };
    fill(c);
    EXPECT_EQ(numbers(*t), (QStringList{"ЗП-000004 0", "ЗП-000003 1", "ЗП-000006 1"}));
    t->first();
    t->next();
    t->edit();
    t->fieldByName(QStringLiteral("removeReserve"))->setAsInteger(0);
    t->post();
    t->first();

    answer = [](TfmReserveRemovalDialog&) { return true; };
    fill(c);
    EXPECT_EQ(numbers(*t), (QStringList{"ЗП-000004 0", "ЗП-000003 0", "ЗП-000006 1", "ЗП-000002 1"}));
    EXPECT_EQ(CellText(*t, "docRequest"), "ЗП-000004") << "the current line is kept";
    EXPECT_FALSE(t->controlsDisabled());

    const QStringList before = rows(*t);
    answer = [](TfmReserveRemovalDialog& d) {
        d.lbFirm->setChecked(true);
        d.btCancel->click();
        return false;
    };
    fill(c);
    EXPECT_EQ(rows(*t), before);
}

// Saved and posted, the removal lets the ticked requests' reserves go and
// counts its lines for the list; the unticked request keeps its reserve.
TEST_F(ReserveRemovalEndToEnd, PostingReleasesTheTickedRequests)
{
    ASSERT_EQ(holding(), "ЗП-000002,ЗП-000003,ЗП-000004,ЗП-000006");
    TfmCard* c = newRemoval();
    ASSERT_TRUE(c);
    answer = [](TfmReserveRemovalDialog&) { return true; };
    fill(c);
    TJTable* t = lines(c);
    ASSERT_TRUE(t->locate(QStringLiteral("docRequest"), TJValue(QStringLiteral("ЗП-000004"))));
    t->edit();
    t->fieldByName(QStringLiteral("removeReserve"))->setAsInteger(0);
    t->post();
    ASSERT_TRUE(c->apply(true)) << CellText(c->table, "actError").toStdString();
    EXPECT_EQ(holding(), "ЗП-000004");
    EXPECT_EQ(value(QStringLiteral("select docRequestQty from tbDocReserveRemoval where id = %1")
                        .arg(CellText(c->table, "id"))),
              "4");
}

// The dialog's boxes switch their editors and buttons; a card button
// opens nothing until a record is chosen.
TEST_F(ReserveRemovalEndToEnd, EachBoxEnablesItsEditor)
{
    TfmReserveRemovalDialog d;
    int opened = 0;
    d.cardOpener = [&](const QString&, qint64) { ++opened; };
    d.chooser = [](const QString& table, qint64& id, QString& name) {
        id = table == QLatin1String("tbWarehouse") ? 2 : 1;
        name = table;
        return true;
    };
    EXPECT_FALSE(d.edWarehouse->isEnabled());
    EXPECT_FALSE(d.btWarehouse->isEnabled());
    d.lbWarehouse->setChecked(true);
    EXPECT_TRUE(d.edWarehouse->isEnabled());
    EXPECT_TRUE(d.btWarehouseCard->isEnabled());
    EXPECT_FALSE(d.edFirm->isEnabled());
    EXPECT_FALSE(d.edDate->isEnabled());
    d.btWarehouseCard->click();
    EXPECT_EQ(opened, 0) << "no warehouse chosen yet";
    d.btWarehouse->click();
    EXPECT_EQ(d.warehouseId(), 2);
    EXPECT_EQ(d.edWarehouse->text(), "tbWarehouse");
    d.btWarehouseCard->click();
    EXPECT_EQ(opened, 1);
    d.lbDate->setChecked(true);
    EXPECT_TRUE(d.edDate->isEnabled());
}
