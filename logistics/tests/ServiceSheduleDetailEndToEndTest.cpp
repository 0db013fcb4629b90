// The pages under the service plan against the demo on a zx-server of its
// own: the documents of a point and day a quarter second after the focus
// and the cards they open, the point's machines with their states, the
// subdivision's cards, and a planning task started from the plan, its log
// beside the plan and the page selection back once the task is idle.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/Prompt.h"
#include "core/wire/JValue.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/ServiceSheduleDetail.h"
#include "logistics/plan/ServiceSheduleDocList.h"
#include "logistics/plan/ServiceShedulePages.h"
#include "logistics/plan/fmServiceShedule.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "tasks/TasksServices.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Drives the program's main form against a live server and checks what the detail pages do as the
// plan's focus moves. A test opens the plan through the menu, moves the focus with FocusPlanCell,
// and polls with qWaitFor wherever a timer or the refresh thread has to deliver something first.
// The fixture puts its own clock, refresh period and task start into static hooks, so TearDown has
// to put the usual ones back. A second connection, other, reads and changes the database beside
// the program's own tables.
ZX_SUITE_LABELS(ServiceSheduleDetailEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so the full 20
// seconds pass only when a test is about to fail.
constexpr int kDetWaitMs = 20000;

class ServiceSheduleDetailEndToEnd : public LogisticsSuite {
public:
    // gtest calls this once before the suite's first test, so the tests share one server started
    // with these options.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--step-tasks")}); }

protected:
    // The hooks are set before TfmMain is built, so nothing the main form opens runs with the
    // usual ones. A failed login leaves SetUp early with main still null, which TearDown allows
    // for.
    void SetUp() override
    {
        LogisticsSuite::SetUp();
        ASSERT_TRUE(logIn(other));
        // The accessor returns a reference to a shared setting. 200 ms instead of the 3000
        // restored in TearDown keeps the waits for a refresh cycle short.
        TfmServiceShedule::refreshPeriodMs() = 200;
        // The clock reads fakeNow at each call, so a test moves time by changing the field. It
        // holds this fixture's pointer and must be replaced before the fixture goes.
        TServiceSheduleDetail::clockMs() = [this] { return fakeNow; };
        // Notes the id and then calls RunStep as the usual hook does: the task really starts, and
        // starts tells how often and which.
        TServiceSheduleDetail::runStepHook() = [this](int id, const QString& name, bool async, const QString& type) {
            starts << id;
            return RunStep(id, name, async, type);
        };
        main = std::make_unique<TfmMain>(context);
    }
    // The order matters: the form is closed and destroyed while the hooks it may call still point
    // to a living fixture, then the hooks are put back, and the base class, which the form's
    // context comes from, goes last.
    void TearDown() override
    {
        if (main)
            EXPECT_TRUE(main->close());
        main.reset();
        TfmServiceShedule::refreshPeriodMs() = 3000;
        TServiceSheduleDetail::clockMs() = [] { return QDateTime::currentMSecsSinceEpoch(); };
        TServiceSheduleDetail::runStepHook() = [](int id, const QString& name, bool async, const QString& type) {
            return RunStep(id, name, async, type);
        };
        // A test may have set this hook to a lambda that refers to its own local variables, and
        // those are gone by now.
        TServiceSheduleDetail::showLogRecordHook() = [](QWidget* parent, const QString& name, int type,
                                                        const QDateTime& dt, const QString& descr) {
            ShowStepLogRecord(parent, name, type, dt, descr);
        };
        LogisticsSuite::TearDown();
    }

    // Open on the days around today, loaded and refreshed once by its thread.
    TfmServiceShedule* openPlan()
    {
        QAction* item = main->mainMenu()->item(QStringLiteral("mnServiceShedule"));
        // EXPECT and a null return instead of ASSERT, because gtest's ASSERT macros need a
        // function returning void. The callers assert on the pointer.
        EXPECT_TRUE(item && item->isEnabled());
        if (!item)
            return nullptr;
        item->trigger();
        auto* plan = lastForm<TfmServiceShedule>(TfmManager::findFmInterface(QStringLiteral("fiServiceShedule")));
        EXPECT_NE(plan, nullptr);
        if (!plan)
            return nullptr;
        // The thread is tested for null before its batches are asked, so the polling can begin
        // before there is a thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return plan->fullLoads() > 0 && plan->refreshThread()
                                                  && plan->refreshThread()->batches() > 0; },
                                    kDetWaitMs));
        const QDate today = QDate::currentDate();
        plan->diPoint->SetDates(today.addDays(-10), today.addDays(10));
        // Reloads by hand only if setting the dates has not already moved the plan to the new
        // first day.
        if (plan->firstDay() != DayNumber(today.addDays(-10)))
            plan->refreshPlan();
        return plan;
    }

    // A day column's field is named by the day number as text. Days count from today, so -2 is the
    // day before yesterday.
    static QString dayField(int days) { return QString::number(DayNumber(QDate::currentDate().addDays(days))); }

    // The document list of the point's day, once it was built for them.
    static bool waitForDocs(TfmServiceShedule& plan, int pointId, int days)
    {
        // Point and day are compared together: two focuses in a row may stay on one point, as with
        // 14901 on days -3 and -2, and the point alone would then accept the list of the former
        // day. The caller sets the focus first; this only waits.
        TServiceSheduleDetail& d = *plan.detail();
        const int day = DayNumber(QDate::currentDate().addDays(days));
        return QTest::qWaitFor([&] { return d.docPoint() == pointId && d.docDay() == day && d.tbDoc.active(); },
                               kDetWaitMs);
    }

    // Gives -1 when no interface has that name. Checks of the form "before + 1" then fail instead
    // of passing by chance, since -1 is returned both times.
    static int openCount(const char* fiName)
    {
        TFmInterface* fi = TfmManager::findFmInterface(QLatin1String(fiName));
        return fi ? int(fi->openForms().size()) : -1;
    }

    // Reads the list's current record, so the result depends on where the cursor of tbDoc stands.
    static QString docText(TServiceSheduleDetail& d, const char* field)
    {
        return d.tbDoc.fieldByName(QLatin1String(field))->asString();
    }

    // Asks the server over the second connection, so the answer does not depend on what the plan
    // has loaded so far.
    QString value(const QString& sql) { return FirstRowText(other, sql); }

    TScriptedPrompt prompt;
    // Declared after prompt because it takes its address; members are destroyed in reverse order,
    // so the scope ends before the prompt does.
    TPromptServiceScope promptScope{&prompt};
    TJClient other;
    std::unique_ptr<TfmMain> main;
    // Milliseconds for the clock hook. The start must not be 0, since taskFinishedMs() is 0 as
    // long as the task has not been seen idle.
    qint64 fakeNow = 1'000'000;
    // Ids in the order the tasks were started, filled by the start hook.
    QList<int> starts;
};

TEST_F(ServiceSheduleDetailEndToEnd, ADaysDocumentsComeAQuarterSecondAfterTheFocusAndOpenTheirCards)
{
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    TServiceSheduleDetail& d = *plan->detail();

    // The kiosk's round of the day before yesterday: two trips, one row.
    ASSERT_TRUE(FocusPlanCell(*plan, 13000, dayField(-2)));
    // The focus alone only starts tmDoc; the list is built when the timer fires, which happens
    // while waitForDocs lets events run.
    EXPECT_EQ(d.docPoint(), 0) << "not before the timer";
    EXPECT_TRUE(d.tmDoc->isActive());
    ASSERT_TRUE(waitForDocs(*plan, 13000, -2));
    EXPECT_TRUE(plan->pnDetail->isTabVisible(spDoc));
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spDoc));
    ASSERT_EQ(d.tbDoc.recordCount(), 1);
    EXPECT_EQ(docText(d, "docNo"), QStringLiteral("ПЛ-015200"));
    EXPECT_EQ(docText(d, "docType"), QStringLiteral("Путевые листы")) << "the schema's caption";
    const QString note = docText(d, "note");
    // Only the fixed words are compared, because the arrival times between them move with the day
    // of the run.
    EXPECT_TRUE(note.startsWith(QStringLiteral("Поездка №1 (Обслуживание ТА). Прибытие: "))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral(" (фактическое). Поездка №2 (Обслуживание ТА). Прибытие: ")))
        << note.toStdString();

    // Every kind of document, each opening its own card.
    const struct {
        // days is an offset from today, kind the table_id expected in the row, and a null card
        // means that the row is checked but not opened.
        int point, days;
        const char* docNo;
        int kind;
        const char* card;
    } docs[] = {
        {14900, -4, "ОБ-014900", TServiceSheduleDocList::dkVmService, "fiDocVMServiceCard"},
        {14900, -4, "ПЛ-014900", TServiceSheduleDocList::dkWaybill, "fiDocWaybillCard"},
        {14903, -4, "УС-014903", TServiceSheduleDocList::dkVmPlacing, "fiDocVMPlacingCard"},
        {14903, 0, "СН-014900", TServiceSheduleDocList::dkVmRemoval, "fiDocVMRemovalCard"},
        {14901, -3, "СЗ-014900", TServiceSheduleDocList::dkServiceRequest, "fiDocServiceRequestCard"},
        // Done the day after: listed again; its card is open already.
        {14901, -2, "СЗ-014900", TServiceSheduleDocList::dkServiceRequest, nullptr},
    };
    for (const auto& doc : docs) {
        SCOPED_TRACE(doc.docNo);
        ASSERT_TRUE(FocusPlanCell(*plan, doc.point, dayField(doc.days)));
        ASSERT_TRUE(waitForDocs(*plan, doc.point, doc.days));
        // A day can list several documents, as 14900 does on day -4, and openDoc() takes no
        // argument: the wanted row has to be made current first.
        ASSERT_TRUE(d.tbDoc.locate(QStringLiteral("docNo"), TJValue(QString::fromUtf8(doc.docNo))));
        EXPECT_EQ(d.tbDoc.fieldByName(QStringLiteral("table_id"))->asInteger(), doc.kind);
        if (!doc.card)
            continue;
        // Counted anew for each case, because the cards opened earlier stay open.
        const int before = openCount(doc.card);
        d.openDoc();
        EXPECT_EQ(openCount(doc.card), before + 1);
    }
}

TEST_F(ServiceSheduleDetailEndToEnd, ThePointsMachinesWithTheirStatesAndTheSubdivisionsCards)
{
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    TServiceSheduleDetail& d = *plan->detail();

    ASSERT_TRUE(FocusPlanCell(*plan, 14900, QStringLiteral("vm_ok")));
    // No wait here, unlike for the documents: the machines are expected to be there as soon as the
    // focus has moved.
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spVM));
    EXPECT_FALSE(plan->pnDetail->isTabVisible(spDoc));
    ASSERT_EQ(plan->tbVM.recordCount(), 1);
    EXPECT_EQ(plan->tbVM.fieldByName(QStringLiteral("serialNumber"))->asString(), QStringLiteral("SN14900"));
    EXPECT_TRUE(plan->tbVM.fieldByName(QStringLiteral("vm_status"))->asString().startsWith(QStringLiteral("Рабочее состояние (")));
    EXPECT_EQ(plan->tbVM.fieldByName(QStringLiteral("image_index"))->asInteger(), 10) << "no terminal, no error";
    // The other machine column leads to the same page, and the new point replaces the former
    // point's machine.
    ASSERT_TRUE(FocusPlanCell(*plan, 14901, QStringLiteral("vm_cnt")));
    ASSERT_EQ(plan->tbVM.recordCount(), 1);
    EXPECT_EQ(plan->tbVM.fieldByName(QStringLiteral("serialNumber"))->asString(), QStringLiteral("SN14901"));
    int before = openCount("fiVMCard");
    d.openVm();
    EXPECT_EQ(openCount("fiVMCard"), before + 1);

    // The point's name: its page, and its card on a double click.
    ASSERT_TRUE(FocusPlanCell(*plan, 14900, QStringLiteral("name")));
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spPoint));
    EXPECT_EQ(d.edAddress->toPlainText(), QStringLiteral("Москва г, Каланчёвская ул, дом 15"));
    EXPECT_EQ(d.edTimetable->text(), QStringLiteral("Пн-Пт 8:00-20:00"));
    before = openCount("fiPointCard");
    // FocusPlanCell left the current index on the name column, and this index is what decides
    // which card opens. The method is called directly, without mouse events.
    d.openPlanCard(plan->grPointSummary->selectionModel()->currentIndex());
    EXPECT_EQ(openCount("fiPointCard"), before + 1);

    // The stations' subdivision has both coordinators.
    EXPECT_EQ(d.edSubdivision->text(), QStringLiteral("Москва, вокзалы"));
    // Both coordinators open the same kind of card, so the count is taken before each click and
    // has to grow twice.
    const struct {
        QToolButton* button;
        const char* card;
    } buttons[] = {{d.btCoordinator1, "fiEmployeeCard"},
                   {d.btCoordinator2, "fiEmployeeCard"},
                   {d.btSubdivisionCard, "fiSubdivisionCard"},
                   {d.btFirm, "fiFirmCard"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.card);
        // click() does nothing on a disabled button, so this check tells a disabled button from
        // one that opens no card.
        ASSERT_TRUE(b.button->isEnabled());
        before = openCount(b.card);
        b.button->click();
        EXPECT_EQ(openCount(b.card), before + 1);
    }
    // The region's subdivision has no deputy: its button does nothing.
    ASSERT_TRUE(FocusPlanCell(*plan, 13000, QStringLiteral("name")));
    EXPECT_EQ(d.edSubdivision->text(), QStringLiteral("Подмосковье"));
    EXPECT_FALSE(d.btCoordinator2->isEnabled());
    EXPECT_TRUE(d.btCoordinator1->isEnabled());

    // Grouped by subdivision, a group row shows its subdivision alone.
    plan->btSubdivision->setChecked(true);
    // A view row with no record behind it gives a negative dataSetRow, and that marks a group row.
    // The loop stops at the first one.
    GridView& g = *plan->grPointSummary;
    QModelIndex group;
    for (int r = 0; r < g.viewModel()->rowCount() && !group.isValid(); ++r)
        if (g.dataSetRow(g.viewModel()->index(r, 0)) < 0)
            group = g.viewModel()->index(r, 0);
    ASSERT_TRUE(group.isValid());
    // A group row has no point to look up, so the current index is set through the selection model
    // instead of FocusPlanCell.
    g.selectionModel()->setCurrentIndex(group, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spSubdivision));
    for (int page : {spPoint, spDoc, spVM})
        EXPECT_FALSE(plan->pnDetail->isTabVisible(page)) << page;
    EXPECT_FALSE(d.edSubdivision->text().isEmpty());
    EXPECT_TRUE(d.edAddress->toPlainText().isEmpty()) << "no point of its own";
    plan->btSubdivision->setChecked(false);

    // The pages keep at least 100 pixels, and their height is the user's.
    EXPECT_GE(plan->pnDetail->minimumHeight(), 100);
    // The height is read back through the plan's entity interface; the default of 0 would not
    // match if nothing had been stored.
    d.storeSettings();
    EXPECT_EQ(plan->entityInterface()->getValue(QStringLiteral("pnDetail_Height"), 0).toInt(),
              plan->pnDetail->height());
}

// Follows one task through its states, and the steps depend on each other: the task stays running
// until the server is told to run it, its log and idle state come with later refreshes, and the
// stepped clock may move only after the idle moment has been noted.
TEST_F(ServiceSheduleDetailEndToEnd, AStartedTaskShowsItsLogBesideThePlanUntilThreeSecondsAfterItIsIdle)
{
    // Shown, for the log's clicks, keys and resizing.
    main->resize(1100, 700);
    main->show();
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    TServiceSheduleDetail& d = *plan->detail();
    QStringList items;
    for (QAction* a : d.pmStep->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Закрытие путевых листов - Закрытие путевых листов"),
                                  QStringLiteral("Пересчёт нехватки товаров - Пересчёт нехватки товаров в ТА"),
                                  QStringLiteral("Просроченные выезды - Просроченные сервисные заявки")}))
        << "neither the deleted copy nor another type";
    EXPECT_TRUE(plan->btRunStep->isEnabled());

    ASSERT_TRUE(FocusPlanCell(*plan, 13000, dayField(-2)));
    // The answer has to be ready before the trigger, because the question is asked and answered
    // inside that call.
    prompt.answer(idOk);
    d.pmStep->actions().at(0)->trigger();
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Задача \"Закрытие путевых листов - Закрытие путевых листов\" будет запущена."));
    EXPECT_EQ(starts, QList<int>{15200});
    EXPECT_EQ(d.startedTaskId(), 15200);
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spStepLog));
    EXPECT_EQ(plan->pnDetail->tabText(spStepLog), QStringLiteral("Лог выполнения задачи \"Закрытие путевых листов\""));
    EXPECT_EQ(d.tbLog.StepID(), 15200);
    EXPECT_EQ(value(QStringLiteral("select stepStatus from tbStep where id = 15200")), QStringLiteral("1"));
    // The refresh makes the trip table's fields anew: looked up each time.
    const auto closedTrips = [&] {
        // Counts the trips of waybill 15200 whose status is 2. While either field is absent the
        // loop does not run and the count is 0, so a wait polling it just tries again.
        TJTable& trips = plan->tbDocWaybillTrip;
        const TField* docId = trips.findField(QStringLiteral("docId"));
        const TField* status = trips.findField(QStringLiteral("waybillStatus_id"));
        int n = 0;
        for (int r = 0; docId && status && r < trips.recordCount(); ++r)
            if (docId->intAt(trips.recordAt(r)) == 15200 && status->intAt(trips.recordAt(r)) == 2)
                ++n;
        return n;
    };
    EXPECT_EQ(closedTrips(), 0);

    // Running: the log keeps the front whatever the plan focuses.
    const int handOvers = plan->handOvers();
    // Waits for a refresh made after the start, so the next checks see the page selection with the
    // task known to be running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plan->handOvers() > handOvers; }, kDetWaitMs));
    ASSERT_TRUE(FocusPlanCell(*plan, 14900, QStringLiteral("vm_ok")));
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spStepLog));
    EXPECT_EQ(d.taskFinishedMs(), 0);

    // The task does its work on this command: its status was 1 before and is 0 straight after,
    // with no wait between. The program learns of it only through its own refresh.
    ControlServer(other, {QStringLiteral("tasks")});
    EXPECT_EQ(value(QStringLiteral("select stepStatus from tbStep where id = 15200")), QStringLiteral("0"));
    // Its lines reach the page; the failed round's in red.
    const auto lineOf = [&](const QString& part) {
        // Gives the zero-based row of the first line containing the text, or -1. The active check
        // is repeated on each turn, and with a closed table the answer is simply -1.
        for (int r = 0; d.tbLog.active() && r < d.tbLog.recordCount(); ++r)
            if (d.tbLog.fieldByName(QStringLiteral("descr"))->valueAt(d.tbLog.recordAt(r)).toString().contains(part))
                return r;
        return -1;
    };
    // Once the line about the task's end has arrived, the lines of the two rounds are expected to
    // be there without a further wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineOf(QStringLiteral("Задача завершена с ошибкой")) >= 0; }, kDetWaitMs));
    const int closed = lineOf(QStringLiteral("ПЛ-015200 закрыт"));
    const int failed = lineOf(QStringLiteral("ПЛ-015201 не закрыт"));
    ASSERT_GE(closed, 0);
    ASSERT_GE(failed, 0);
    EXPECT_FALSE(d.logCellLook(closed, false).red);
    EXPECT_TRUE(d.logCellLook(failed, false).red);
    EXPECT_FALSE(d.logCellLook(failed, true).red) << "selected";
    // A line opens in the viewer with the task's name.
    struct {
        QString name;
        // -1 stands for "the viewer was not called". 0 would not do, because it is the type of an
        // ordinary line, as the Enter case below shows.
        int type = -1;
        QString descr;
    } shown;
    TServiceSheduleDetail::showLogRecordHook() = [&](QWidget*, const QString& name, int type, const QDateTime&,
                                                     const QString& descr) { shown = {name, type, descr}; };
    // A double click on the line, then Enter on the grid.
    const int descrColumn = d.grLog->columnOf(QStringLiteral("descr"));
    // Mouse and key events go to the view that draws the message column, so that pane is looked up
    // rather than addressing the grid as a whole.
    QAbstractItemView* pane = d.grLog->paneOfColumn(descrColumn);
    ASSERT_TRUE(pane);
    // Record numbers start at 1 and model rows at 0, so row 2 is record 3.
    d.tbLog.setRecNo(failed + 1);
    const QModelIndex cell = pane->model()->index(failed, descrColumn);
    // The click position comes from the cell's visual rectangle, which is of use only if the cell
    // is scrolled into view.
    pane->scrollTo(cell);
    // QTest's double click is the second press alone: the first click comes before.
    const QPoint at = pane->visualRect(cell).center();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(shown.name, QStringLiteral("Закрытие путевых листов"));
    EXPECT_EQ(shown.type, 1);
    EXPECT_TRUE(shown.descr.contains(QStringLiteral("ПЛ-015201 не закрыт: Поездки пронумерованы"))) << shown.descr.toStdString();
    // The log is read, not typed in: the double click opened no editor, so
    // nothing is written back into the line when the cursor leaves it.
    EXPECT_TRUE(pane->findChildren<QLineEdit*>().isEmpty());
    // Cleared so that what Enter brings cannot be mistaken for the result of the double click.
    shown = {};
    d.tbLog.setRecNo(closed + 1);
    EXPECT_EQ(d.tbLog.recNo(), closed + 1);
    // Moving the table's cursor moves the grid's current row with it, and that row is the one
    // Enter opens.
    EXPECT_EQ(pane->currentIndex().row(), closed);
    QApplication::setActiveWindow(pane->window());
    pane->setFocus();
    // Window activation can take a few turns of the event loop, so the focus is awaited before the
    // key is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == pane; }, 2000));
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_EQ(shown.type, 0) << "Enter opens the current line";
    EXPECT_TRUE(shown.descr.contains(QStringLiteral("ПЛ-015200 закрыт"))) << shown.descr.toStdString();

    // The message column takes what the page leaves beside the date and the pager.
    QWidget* logPage = plan->pnDetail->widget(spStepLog);
    const GridLayoutModel& logLayout = *d.grLog->layoutModel();
    const auto widthOf = [&](const char* name) { return logLayout.column(logLayout.findColumn(QLatin1String(name))).width; };
    const auto fitted = [&] {
        // Compares against the same function the unit test pins: a page of 800, a panel of 24 and
        // a date column of 136 leave 800 - 48 - 136 = 616.
        return widthOf("descr") == StepLogMessageWidth(logPage->contentsRect().width(), d.logPanel->width(), widthOf("dt"));
    };
    // Climbs to the MDI subwindow around the plan, so the resize reaches the page through the
    // layouts as a user's drag would.
    QWidget* frame = plan;
    while (frame->parentWidget() && !qobject_cast<QMdiSubWindow*>(frame))
        frame = frame->parentWidget();
    for (int grow : {200, -150}) {
        const int before = widthOf("descr");
        frame->resize(frame->width() + grow, frame->height());
        // Both conditions are needed: the width may fit already before the resize has been
        // handled, so it must also have changed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fitted() && widthOf("descr") != before; }, 2000))
            << grow << ": " << widthOf("descr") << " in a page of " << logPage->contentsRect().width();
    }

    // The next cycles bring the task idle and the closed round's trips.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.taskFinishedMs() != 0 && closedTrips() == 2; }, kDetWaitMs));
    // The idle moment is taken from the stepped clock, which has not moved yet, hence the exact
    // match.
    EXPECT_EQ(d.taskFinishedMs(), fakeNow);
    ASSERT_TRUE(FocusPlanCell(*plan, 13000, dayField(-2)));
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spStepLog));
    fakeNow += 3000;
    ASSERT_TRUE(FocusPlanCell(*plan, 14900, QStringLiteral("vm_ok")));
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spStepLog)) << "3 s exactly";
    // The log is held while no more than 3000 ms have passed: at 1'003'000 it still is, at
    // 1'003'001 it is not. Each step focuses another cell, so that the page is chosen again.
    fakeNow += 1;
    ASSERT_TRUE(FocusPlanCell(*plan, 13000, dayField(-2)));
    EXPECT_EQ(plan->pnDetail->currentIndex(), int(spDoc));
    EXPECT_TRUE(plan->pnDetail->isTabVisible(spStepLog)) << "the log stays at hand";

    // A task deleted meanwhile leaves the menu and is not started.
    RunSQL(other, QStringLiteral("update tbStep set isDeleted = id where id = 15202"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.pmStep->actions().size() == 2; }, kDetWaitMs));
    // The entry is gone from the menu, so the click is made by id. Neither a start nor a change of
    // the log's task may follow.
    d.runStepItemClick(15202);
    EXPECT_EQ(starts, QList<int>{15200});
    EXPECT_EQ(d.tbLog.StepID(), 15200);
    // Undone because the suite's tests share one server.
    RunSQL(other, QStringLiteral("update tbStep set isDeleted = 0 where id = 15202"));
}

} // namespace
