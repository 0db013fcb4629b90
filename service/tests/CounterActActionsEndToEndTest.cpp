// The counter act card's actions over a fixture card of the act's tables on
// zx-server (the act's own card belongs to the sales documents). Client 2's
// point 72 holds ТА-31, 32, 34 and the fixture's ТА-9811; act 96011 of
// client 2 lists ТА-9811 already and has two lines of chips and one of
// wafers.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/Cover.h"
#include "framework/forms/CoverGUI.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/fmMain.h"
#include "service/ServiceServices.h"
#include "service/fmDocCounterActDialog.h"
#include "service/fmDocCounterActPrice.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>

ZX_SUITE_LABELS(CounterActActionsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList CounterActionsFixture()
{
    return {
        QStringLiteral("insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id) values "
                       "(9811, 'ТА-9811 акт', 'Холл', 72, 1, 3)"),
        QStringLiteral("insert into tbDocCounterAct (id, isActual, docNo, docDt, firm_id, client_id, "
                       "period_start_dt, period_end_dt) values (96011, 0, 'АС-96011', '2032-03-01', 1, 2, "
                       "'2032-03-01', '2032-03-31')"),
        QStringLiteral("insert into tbDocCounterActVM (docCounterAct_id, vm_id, point_id, location) values "
                       "(96011, 9811, 72, 'Холл')"),
        QStringLiteral("insert into tbDocCounterActCnt (docCounterAct_id, vm_id, point_id, cell, isSnack, "
                       "nomenclature_id, contractPrice) values (96011, 9811, 72, 1, 1, 14, null)"),
        QStringLiteral("insert into tbDocCounterActCnt (docCounterAct_id, vm_id, point_id, cell, isSnack, "
                       "nomenclature_id, contractPrice) values (96011, 9811, 72, 2, 1, 14, 35)"),
        QStringLiteral("insert into tbDocCounterActCnt (docCounterAct_id, vm_id, point_id, cell, isSnack, "
                       "nomenclature_id, contractPrice) values (96011, 9811, 72, 3, 1, 15, 60)"),
    };
}

const char* const kFixtureCard = "fiCounterActFixtureCard";

// The act's tables as its card shows them, enough for the actions.
void CounterFixtureCardCreate(TFmCreateArgs& a)
{
    const QString posted = QStringLiteral("*");
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbDocCounterAct"));
    c.setFrom(QStringLiteral("tbDocCounterAct Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isActual"), QString(), posted, QStringLiteral("0"));
    c.addCol(QStringLiteral("Main.docNo"), QString(), posted).AddField(QStringLiteral("№"));
    c.addCol(QStringLiteral("Main.docDt"), QString(), posted, QStringLiteral("now")).AddField(QStringLiteral("Дата"));
    c.addCol(QStringLiteral("Main.client_id"), QString(), posted);
    c.addCol(QStringLiteral("Main.period_start_dt"), QString(), posted);
    c.addCol(QStringLiteral("Main.period_end_dt"), QString(), posted);
    TCover vms = addTablePage(a.sel, a.fm, QStringLiteral("docCounterAct_id"), QStringLiteral("Торговые автоматы"));
    vms.setTable(QStringLiteral("tbDocCounterActVM"));
    vms.setFrom(QStringLiteral("tbDocCounterActVM Main"));
    vms.addCol(QStringLiteral("Main.id"));
    vms.addCol(QStringLiteral("Main.docCounterAct_id"), QString(), posted);
    vms.addModalCol(QStringLiteral("Main.vm_id tbVM id name"), QString(), posted).AddColumn(QStringLiteral("ТА"));
    vms.addModalCol(QStringLiteral("Main.point_id tbPoint id name"), QString(), posted)
        .AddColumn(QStringLiteral("Торговая точка"));
    vms.addCol(QStringLiteral("Main.location"), QString(), posted).AddColumn(QStringLiteral("Местоположение"));
    TCover cnt = addTablePage(a.sel, a.fm, QStringLiteral("docCounterAct_id"), QStringLiteral("Продажи"));
    cnt.setTable(QStringLiteral("tbDocCounterActCnt"));
    cnt.setFrom(QStringLiteral("tbDocCounterActCnt Main"));
    cnt.addCol(QStringLiteral("Main.id"));
    cnt.addCol(QStringLiteral("Main.docCounterAct_id"), QString(), posted);
    cnt.addModalCol(QStringLiteral("Main.vm_id tbVM id name"), QString(), posted).AddColumn(QStringLiteral("ТА"));
    cnt.addModalCol(QStringLiteral("Main.point_id tbPoint id name"), QString(), posted)
        .AddColumn(QStringLiteral("Торговая точка"));
    cnt.addCol(QStringLiteral("Main.cell"), QString(), posted).AddColumn(QStringLiteral("№"));
    cnt.addCol(QStringLiteral("Main.isSnack"), QString(), posted).AddColumn(QStringLiteral("Снековая"));
    cnt.addModalCol(QStringLiteral("Main.nomenclature_id tbNomenclature id name"), QString(), posted)
        .AddColumn(QStringLiteral("Продукт"));
    for (const char* f : {"normal_old", "normal_new", "price", "contractPrice"})
        cnt.addCol(QStringLiteral("Main.") + QLatin1String(f), QString(), posted).AddColumn(QLatin1String(f));
}

// Runs work on the modal window of type W once it is up and loaded.
template <class W>
void WhenUp(std::function<bool(W&)> ready, std::function<void(W&)> work)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready, work] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w || !ready(*w))
            return;
        timer->stop();
        timer->deleteLater();
        work(*w);
    });
    timer->start(5);
}

QList<int> CounterVms(TJTable& vms)
{
    QList<int> out;
    for (int i = 0; i < vms.recordCount(); ++i)
        out << int(vms.fieldByName(QStringLiteral("vm_id"))->intAt(vms.recordAt(i)));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class CounterActActionsEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServerWith({}, CounterActionsFixture()); }

protected:
    void SetUp() override
    {
        ServiceSuite::SetUp();
        RegisterSubsystemInstaller(QStringLiteral("counterActFixture"), [](const TSubsystemContext& context) {
            TFmInterface* card = NewCardInterface(context.owner, QLatin1String(kFixtureCard),
                                                  QStringLiteral("Акт №^docNo"), QStringLiteral("Новый акт"));
            card->OnFormCreate = [](TFmCreateArgs& a) { CounterFixtureCardCreate(a); };
        });
    }
    void TearDown() override
    {
        UnregisterSubsystemInstaller(QStringLiteral("counterActFixture"));
        ServiceSuite::TearDown();
    }
};

TEST_F(CounterActActionsEndToEnd, ThePointTickFollowsItsMachinesAndTheirsFollowIt)
{
    TfmDocCounterActDialog d(&admin);
    d.clientId = 2;
    d.load();
    d.tick(QStringLiteral("v31"), true);
    EXPECT_EQ(d.checkedOf(QStringLiteral("p72")), 2) << "one of its machines";
    for (const char* vm : {"v32", "v34", "v9811"})
        d.tick(QLatin1String(vm), true);
    EXPECT_EQ(d.checkedOf(QStringLiteral("p72")), 1) << "all of them";
    d.tick(QStringLiteral("p72"), false);
    EXPECT_EQ(d.checkedOf(QStringLiteral("v31")), 0);
    EXPECT_EQ(d.checkedOf(QStringLiteral("p72")), 0);
    EXPECT_EQ(d.tree->topLevelItemCount(), 1) << "the client's one point";
    d.rbAllPoints->click();
    EXPECT_GT(d.tree->topLevelItemCount(), 1);
}

TEST_F(CounterActActionsEndToEnd, MachinesAreAddedFromTheClientsPointsThenAnyPointNeverTwice)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard(kFixtureCard, QStringLiteral("96011"));
    ASSERT_TRUE(card);
    TJTable* vms = CardPageTable(*card, QStringLiteral("Торговые автоматы"));
    ASSERT_TRUE(vms);
    const auto loaded = [](TfmDocCounterActDialog& d) { return d.tbTree.active(); };

    WhenUp<TfmDocCounterActDialog>(loaded, [](TfmDocCounterActDialog& d) {
        d.tick(QStringLiteral("p72"), true);
        d.accept();
    });
    counterActAddMachines(*card);
    EXPECT_EQ(CounterVms(*vms), (QList<int>{31, 32, 34, 9811}));
    ASSERT_TRUE(vms->locate(QStringLiteral("vm_id"), TJValue(31)));
    EXPECT_EQ(CellText(*vms, "point_id"), QStringLiteral("72"));
    EXPECT_FALSE(CellText(*vms, "point").isEmpty());

    WhenUp<TfmDocCounterActDialog>(loaded, [](TfmDocCounterActDialog& d) {
        d.rbAllPoints->click();
        d.tick(QStringLiteral("p72"), true);
        d.tick(QStringLiteral("v33"), true);
        d.accept();
    });
    counterActAddMachines(*card);
    EXPECT_EQ(CounterVms(*vms), (QList<int>{31, 32, 33, 34, 9811}));

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(CounterActActionsEndToEnd, AContractPriceIsWrittenToEveryLineOfTheProduct)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard(kFixtureCard, QStringLiteral("96011"));
    ASSERT_TRUE(card);
    TJTable* lines = CardPageTable(*card, QStringLiteral("Продажи"));
    ASSERT_TRUE(lines);
    QStringList shown;
    WhenUp<TfmDocCounterActPrice>([](TfmDocCounterActPrice& w) { return w.grid->rowCount() > 0; },
                                  [&shown](TfmDocCounterActPrice& w) {
                                      for (int r = 0; r < w.grid->rowCount(); ++r)
                                          shown << w.grid->item(r, 0)->text() + u'=' + w.grid->item(r, 1)->text();
                                      w.grid->item(0, 1)->setText(QStringLiteral("47"));
                                      w.btOk->click();
                                  });
    counterActSetContractPrices(*card);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Чипсы=35"), QStringLiteral("Вафли 'Артек'=60")}));
    QStringList prices;
    for (int i = 0; i < lines->recordCount(); ++i)
        prices << lines->fieldByName(QStringLiteral("contractPrice"))->valueAt(lines->recordAt(i)).toString();
    prices.sort();
    EXPECT_EQ(prices, (QStringList{"47", "47", "60"}));

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}
