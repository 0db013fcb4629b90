// The documents made from the service plan against the demo on a zx-server
// of its own: a departure request made on a point and day and saved puts its
// cog on the cell at once; the station's visits planned on the last day of
// Петрова's leave go to Иванов's round that already calls there, raising its
// trip; delivery orders take the point by their kind; the options reload the
// plan only when changed; the print dialog remembers the user's choice.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "core/wire/JValue.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleCommands.h"
#include "logistics/plan/fmNewWaybillVmService.h"
#include "logistics/plan/fmServiceShedule.h"
#include "logistics/plan/fmServiceSheduleSettings.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "logistics/waybills/fmWaybillPrintDialog.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

ZX_SUITE_LABELS(ServiceSheduleDocumentsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr int kDocumentsWaitMs = 20000;

// Runs answer on the dialog of that class once it is shown (and, for the
// planning dialog, once its start has loaded the point).
template <class Dialog>
void whenDialogShown(std::function<void(Dialog&)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if constexpr (std::is_same_v<Dialog, TfmNewWaybillVmService>)
                if (!dialog->started())
                    return;
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
            return;
        }
    });
    timer->start();
}

QStringList menuCaptions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

// Saves requests and waybills: a server of its own.
class ServiceSheduleDocumentsEndToEnd : public LogisticsSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    void SetUp() override
    {
        LogisticsSuite::SetUp();
        // Only a saved record wakes the plan early: the periodic poll is off.
        TfmServiceShedule::refreshPeriodMs() = 600000;
        main = std::make_unique<TfmMain>(context);
        main->show();
    }
    void TearDown() override
    {
        if (main)
            EXPECT_TRUE(main->close());
        main.reset();
        TfmServiceShedule::refreshPeriodMs() = 3000;
        LogisticsSuite::TearDown();
    }

    // Open on the period, loaded, its thread waiting for a saved record.
    TfmServiceShedule* openPlan(const QDate& from, const QDate& to)
    {
        QAction* item = main->mainMenu()->item(QStringLiteral("mnServiceShedule"));
        EXPECT_TRUE(item && item->isEnabled());
        if (!item)
            return nullptr;
        item->trigger();
        auto* plan = lastForm<TfmServiceShedule>(fi("fiServiceShedule"));
        EXPECT_NE(plan, nullptr);
        if (!plan)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return plan->fullLoads() > 0 && plan->refreshThread()->started(); },
                                    kDocumentsWaitMs));
        plan->diPoint->SetDates(from, to);
        if (plan->firstDay() != DayNumber(from) || plan->lastDay() != DayNumber(to))
            plan->refreshPlan();
        return plan;
    }

    // Puts the grid's current cell on the point's row, in the day's column
    // or, without a day, in the name column.
    static bool focusCell(TfmServiceShedule& plan, int pointId, const QDate& day = QDate())
    {
        GridView& g = *plan.grPointSummary;
        if (!plan.tbPointSummary.locate(QStringLiteral("id"), TJValue(pointId)))
            return false;
        const int column = g.columnOf(day.isValid() ? QString::number(DayNumber(day)) : QStringLiteral("name"));
        if (column < 0)
            return false;
        const QModelIndex index = g.viewModel()->index(plan.tbPointSummary.recNo() - 1, column);
        g.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        return g.dataSetRow(index) == plan.tbPointSummary.recNo() - 1;
    }

    QString pointValue(const char* field)
    {
        return value(
            QStringLiteral("select coalesce(%1, 'null') from tbPoint where id = 73").arg(QLatin1String(field)));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
    std::unique_ptr<TfmMain> main;
};

// The commands are live, the context menu holds them in its order, and a
// departure request made on the station's column of today comes with the
// point's details; saved as done, it puts its cog on that cell at once.
TEST_F(ServiceSheduleDocumentsEndToEnd, ARequestMadeOnAPointAndDayShowsItsCogOnceSaved)
{
    const QDate today = demoDay(0);
    TfmServiceShedule* plan = openPlan(today.addDays(-3), today.addDays(3));
    ASSERT_TRUE(plan);
    TServiceSheduleCommands& commands = *plan->commands;
    EXPECT_EQ(menuCaptions(commands.pmPointSummary),
              (QStringList{"Запланировать обслуживания ТА", "Создать сервисную заявку", "-",
                           "Создать наряд на доставку", "Создать путевой лист", "-", "Создать документ установки ТА",
                           "Создать документ снятия ТА"}));
    EXPECT_EQ(menuCaptions(commands.mnNewDeliveryOrder),
              (QStringList{"Установка ТА", "Снятие ТА", "-", "Закупка", "Доставка"}));
    EXPECT_EQ(menuCaptions(commands.pmNewDeliveryOrder), menuCaptions(commands.mnNewDeliveryOrder));
    for (QAction* a : {plan->btNewVmPlacing, plan->btNewVmRemoval, plan->btNewWaybillVmService,
                       plan->btNewServiceRequest, plan->btNewDeliveryOrder, plan->btNewWaybill, plan->btSettings})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : commands.pmPointSummary->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    ASSERT_TRUE(focusCell(*plan, 73, today));
    ASSERT_EQ(PlanCellOf(*plan, 73, today) & pcRequestDone, 0) << "no request done there today yet";
    commands.mnNewServiceRequest->trigger();
    TfmCard* c = loaded(lastForm<TfmCard>(fi("fiDocServiceRequestCard")));
    ASSERT_TRUE(c);
    EXPECT_EQ(CellText(c->table, "isDeparture"), "1");
    EXPECT_EQ(CellText(c->table, "firm_id"), "1");
    EXPECT_EQ(CellText(c->table, "point_id"), "73");
    EXPECT_EQ(CellText(c->table, "address"), pointValue("address"));
    EXPECT_EQ(CellText(c->table, "business_hours"), pointValue("timetable"));
    EXPECT_EQ(CellText(c->table, "phone"), pointValue("phones"));
    EXPECT_EQ(c->table.fieldByName(QStringLiteral("deadLine"))->asDateTime(), QDateTime(today, QTime(0, 0)));

    setField(c->table, "serviceWorkType_id", TJValue(1));
    setField(c->table, "department_id", TJValue(1));
    setField(c->table, "execDt", TJValue::fromDateTime(QDateTime(today, QTime(10, 0))));
    const int handOvers = plan->handOvers();
    ASSERT_TRUE(c->apply(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlanCellOf(*plan, 73, today) & pcRequestDone; }, kDocumentsWaitMs));
    EXPECT_GT(plan->handOvers(), handOvers) << "the saved request woke the plan";
    c->close();
}

// On the last weekday of Петрова's leave the station's deputy Иванов is
// proposed with his round that already calls there (not his other open
// round of that day); on a free Tuesday Петрова herself, with no round.
// OK opens the round with the station's trip raised by the machines; saved,
// the plan shows the planned visits there.
TEST_F(ServiceSheduleDocumentsEndToEnd, VisitsPlannedOnALeaveDayGoToTheDeputysRoundThatCallsThere)
{
    const QDate leaveDay = QDate::fromString(
        value(QStringLiteral(
            "select cast(cast(planned_arrival_dt as date) as varchar(10)) from tbDocWaybillTrip where id = 15100")),
        Qt::ISODate);
    ASSERT_TRUE(leaveDay.isValid());
    ASSERT_EQ(value(QStringLiteral("select count(*) from tbDocEmployeeLeave where isActual = 1 and employee_id = 4 "
                                   "and '%1' between beg_date and end_date")
                        .arg(leaveDay.toString(Qt::ISODate))),
              "1")
        << "Петрова is on leave that day";
    ASSERT_EQ(value(QStringLiteral("select count(*) from tbDocWaybill where employee_id = 2 and waybillStatus_id = 1 "
                                   "and isActual = 1 and '%1' between min_planned_date and max_planned_date")
                        .arg(leaveDay.toString(Qt::ISODate))),
              "3")
        << "Иванов's three open rounds cover the day";
    QDate tuesday = leaveDay.addDays(7 - leaveDay.dayOfWeek() + 2);
    while (value(QStringLiteral("select count(*) from tbDocEmployeeLeave where employee_id = 4 and isActual = 1 and "
                                "'%1' between beg_date and end_date")
                     .arg(tuesday.toString(Qt::ISODate)))
           != QLatin1String("0"))
        tuesday = tuesday.addDays(7);
    const int machines =
        value(QStringLiteral("select count(*) from tbVM where point_id = 73 and isDeleted = 0")).toInt();
    ASSERT_GT(machines, 0);

    TfmServiceShedule* plan = openPlan(leaveDay.addDays(-2), leaveDay.addDays(5));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(focusCell(*plan, 73, leaveDay));
    bool answered = false;
    whenDialogShown<TfmNewWaybillVmService>([&](TfmNewWaybillVmService& d) {
        answered = true;
        EXPECT_EQ(d.date(), leaveDay);
        EXPECT_EQ(d.pointId, 73);
        EXPECT_EQ(d.edPoint->text(), pointValue("name") + QStringLiteral(" (Оператор: Иванов Иван Петрович)"));
        EXPECT_EQ(d.operatorId.toInt(), 2);
        EXPECT_EQ(d.firmId.toInt(), 1);
        EXPECT_EQ(d.vmCount(), machines);
        EXPECT_TRUE(d.chbEdit->isChecked());
        EXPECT_EQ(d.waybillNo, "ПЛ-015100");
        EXPECT_EQ(d.waybillId, 15100);
        EXPECT_TRUE(d.edWaybill->text().startsWith(QStringLiteral("№ПЛ-015100 от ")));
        EXPECT_TRUE(d.edWaybill->text().endsWith(QStringLiteral(" (Сотрудник: Иванов Иван Петрович)")));
        EXPECT_EQ(d.edRoute->toPlainText(), value(QStringLiteral("select route from tbDocWaybill where id = 15100")));

        // The user moves to a Tuesday out of her leave, then back.
        d.edDate->setDate(tuesday);
        EXPECT_EQ(d.operatorName, "Петрова Мария Олеговна");
        EXPECT_TRUE(d.edPoint->text().endsWith(QStringLiteral("(Оператор: Петрова Мария Олеговна)")));
        EXPECT_TRUE(d.chbCreate->isChecked()) << "she has no open round that day";
        EXPECT_EQ(d.waybillId, 0);
        EXPECT_TRUE(d.edRoute->toPlainText().isEmpty());
        d.edDate->setDate(leaveDay);
        EXPECT_EQ(d.waybillId, 15100);

        // The user picks his other round, then one deleted meanwhile, then
        // the station's round again: each chosen round is read anew.
        int next = 0;
        d.ChooseValue = [&next](const QString&, const QString&, const QString&, const QString&, int& id,
                                QString& name) {
            id = next;
            name = QStringLiteral("ПЛ-0%1").arg(next);
            return true;
        };
        next = 15101;
        d.chooseWaybill();
        EXPECT_EQ(d.waybillNo, "ПЛ-015101");
        EXPECT_TRUE(d.chbEdit->isChecked());
        EXPECT_EQ(d.edRoute->toPlainText(), value(QStringLiteral("select route from tbDocWaybill where id = 15101")));
        next = 999999;
        d.chooseWaybill();
        EXPECT_TRUE(d.chbCreate->isChecked()) << "a round that is gone";
        EXPECT_EQ(d.waybillId, 0);
        EXPECT_TRUE(d.edWaybill->text().isEmpty());
        next = 15100;
        d.chooseWaybill();
        EXPECT_EQ(d.waybillId, 15100);

        // The university picked from the points brings its own firm; the
        // station again brings back Иванов and his round.
        next = 74;
        d.choosePoint();
        EXPECT_EQ(d.pointId, 74);
        EXPECT_TRUE(d.edPoint->text().startsWith(value(QStringLiteral("select name from tbPoint where id = 74"))));
        EXPECT_EQ(d.firmId.toInt(), 2);
        // A point deleted meanwhile leaves the dialog without a point.
        next = 999999;
        d.choosePoint();
        EXPECT_EQ(d.pointId, 0);
        EXPECT_TRUE(d.operatorId.isNull());
        EXPECT_TRUE(d.chbCreate->isChecked());
        next = 73;
        d.choosePoint();
        EXPECT_EQ(d.operatorId.toInt(), 2);
        EXPECT_EQ(d.waybillId, 15100);
        d.btOk->click();
    });
    const int handOvers = plan->handOvers();
    plan->btNewWaybillVmService->trigger();
    EXPECT_TRUE(answered);

    TfmCard* c = loaded(lastForm<TfmCard>(fi("fiDocWaybillCard")));
    ASSERT_TRUE(c);
    EXPECT_EQ(CellText(c->table, "id"), "15100");
    TJTable* trips = c->getTableByPage(TWaybillInterfaces::pageRoute());
    ASSERT_TRUE(trips);
    EXPECT_EQ(trips->recordCount(), 1) << "the station's trip of the day took the visits";
    ASSERT_TRUE(trips->locate(QStringLiteral("point_id"), TJValue(73)));
    EXPECT_EQ(CellText(*trips, "planned_vmService_count"), QString::number(2 + machines));
    ASSERT_TRUE(c->apply(true));
    EXPECT_EQ(value(QStringLiteral("select planned_vmService_count from tbDocWaybillTrip where id = 15100")),
              QString::number(2 + machines));
    EXPECT_TRUE(QTest::qWaitFor([&] { return plan->handOvers() > handOvers; }, kDocumentsWaitMs));
    EXPECT_EQ(PlanCellOf(*plan, 73, leaveDay) & (pcServicePlanned | pcServiceNotDone),
              pcServicePlanned | pcServiceNotDone);
    c->close();
}

// A placing order goes to the point and takes the server's name of its kind;
// a purchase has no point; a subdivision's group row gives an order no point
// but a placing document the point the plan stands on.
TEST_F(ServiceSheduleDocumentsEndToEnd, DeliveryOrdersTakeThePointByTheirKind)
{
    const QDate today = demoDay(0);
    TfmServiceShedule* plan = openPlan(today, today.addDays(6));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(focusCell(*plan, 73, today));
    const auto order = [&](int kind) -> TfmCard* {
        QAction* item = plan->commands->pmNewDeliveryOrder->findChild<QAction*>(
            QStringLiteral("btNewDeliveryOrder") + QString::number(kind));
        if (!item)
            for (QAction* a : plan->commands->pmNewDeliveryOrder->actions())
                if (a->objectName() == QStringLiteral("btNewDeliveryOrder") + QString::number(kind))
                    item = a;
        EXPECT_TRUE(item);
        if (!item)
            return nullptr;
        item->trigger();
        return loaded(lastForm<TfmCard>(fi("fiDocDeliveryOrderCard")));
    };
    TfmCard* placing = order(1);
    ASSERT_TRUE(placing);
    EXPECT_EQ(CellText(placing->table, "deliveryOrderType_id"), "1");
    EXPECT_EQ(CellText(placing->table, "deliveryOrderType"),
              value(QStringLiteral("select name from tbDeliveryOrderType where id = 1")));
    EXPECT_EQ(CellText(placing->table, "firm_id"), "1");
    EXPECT_EQ(placing->table.fieldByName(QStringLiteral("endDt"))->asDateTime(), QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(CellText(placing->table, "to_point_id"), "73");
    EXPECT_EQ(CellText(placing->table, "to_address"), pointValue("address"));
    EXPECT_EQ(CellText(placing->table, "to_business_hours"), pointValue("timetable"));
    EXPECT_EQ(CellText(placing->table, "from_point_id"), "null");
    placing->table.cancel();
    placing->close();

    TfmCard* purchase = order(3);
    ASSERT_TRUE(purchase);
    EXPECT_EQ(CellText(purchase->table, "deliveryOrderType"),
              value(QStringLiteral("select name from tbDeliveryOrderType where id = 3")));
    EXPECT_EQ(CellText(purchase->table, "to_point_id"), "null");
    EXPECT_EQ(CellText(purchase->table, "from_point_id"), "null");
    purchase->table.cancel();
    purchase->close();

    // On a subdivision's group row a placing order has no point to go to,
    // while a placing document still takes the point the plan stands on.
    plan->btSubdivision->setChecked(true);
    GridView& g = *plan->grPointSummary;
    const QModelIndex group = g.viewModel()->index(0, g.columnOf(QString::number(DayNumber(today))));
    ASSERT_TRUE(group.isValid());
    ASSERT_EQ(g.dataSetRow(group), -1);
    g.selectionModel()->setCurrentIndex(group, QItemSelectionModel::ClearAndSelect);
    const TPlanFocus focus = plan->commands->focus();
    EXPECT_FALSE(focus.pointRow);
    ASSERT_GT(focus.pointId, 0) << "the plan's cursor stays on a point";
    EXPECT_EQ(focus.day, DayNumber(today));
    TfmCard* onGroup = order(1);
    ASSERT_TRUE(onGroup);
    EXPECT_EQ(CellText(onGroup->table, "to_point_id"), "null");
    onGroup->table.cancel();
    onGroup->close();
    plan->commands->mnNewVmPlacing->trigger();
    TfmCard* placingDoc = loaded(lastForm<TfmCard>(fi("fiDocVMPlacingCard")));
    ASSERT_TRUE(placingDoc);
    EXPECT_EQ(CellText(placingDoc->table, "point_id"), QString::number(focus.pointId));
    placingDoc->table.cancel();
    placingDoc->close();
    plan->btSubdivision->setChecked(false);
}

// Closed unchanged the options reload nothing; a confirmed change reloads
// the plan with it.
TEST_F(ServiceSheduleDocumentsEndToEnd, TheOptionsReloadThePlanOnlyWhenChanged)
{
    const QDate today = demoDay(0);
    TfmServiceShedule* plan = openPlan(today.addDays(-6), today.addDays(6));
    ASSERT_TRUE(plan);
    const int loads = plan->fullLoads();
    whenDialogShown<TfmServiceSheduleSettings>([](TfmServiceSheduleSettings& d) { d.btCancel->click(); });
    plan->btSettings->trigger();
    EXPECT_EQ(plan->fullLoads(), loads);
    EXPECT_TRUE(prompt.questions().isEmpty());

    whenDialogShown<TfmServiceSheduleSettings>([](TfmServiceSheduleSettings& d) {
        d.edSHOW_SHEDULE->click();
        d.btOk->click();
    });
    plan->btSettings->trigger();
    EXPECT_EQ(plan->fullLoads(), loads + 1);
    EXPECT_FALSE(plan->options.showShedule);
    for (QDate d = today.addDays(-6); d <= today.addDays(6); d = d.addDays(1))
        EXPECT_EQ(PlanCellOf(*plan, 73, d) & pcShedule, 0) << d.toString(Qt::ISODate).toStdString();
}

// The print dialog over the user's own settings: four boxes ticked at
// first, a cancelled change forgotten, a confirmed one shown next time.
TEST_F(ServiceSheduleDocumentsEndToEnd, ThePrintDialogKeepsOnlyAConfirmedChoice)
{
    const auto states = [] {
        TfmWaybillPrintDialog d;
        return QList<bool>{d.chbEmplDistr->isChecked(), d.chbVmService->isChecked(), d.chbServiceReq->isChecked(),
                           d.chbDeliveryOrder->isChecked(), d.chbTTN->isChecked()};
    };
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true, false}));
    {
        TfmWaybillPrintDialog d;
        d.show();
        d.chbTTN->setChecked(true);
        d.chbEmplDistr->setChecked(false);
        d.btCancel->click();
    }
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true, false}));
    {
        TfmWaybillPrintDialog d;
        d.show();
        d.chbTTN->setChecked(true);
        d.chbEmplDistr->setChecked(false);
        d.btOk->click();
    }
    EXPECT_EQ(states(), (QList<bool>{false, true, true, true, true}));
}
