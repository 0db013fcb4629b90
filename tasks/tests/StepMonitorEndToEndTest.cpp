// The task monitor over zx-server, opened through the main menu: the start
// dialog and the plain start, the running row and its stop, the refresh
// thread's rounds, the deletion mark and the log pane.

#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/TasksServices.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepMonitor.h"
#include "tasks/steps/StepModalNames.h"
#include "tasks/steps/fmStepParamDialog.h"
#include "tasks/steps/fmStepTypeDialog.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Each test drives the monitor's own actions in a real main window, then checks both ends: the
// form's tables and grids, and, through admin, the server's database and its record of requests.
// Nothing modal blocks a test, because the parameter dialog's exec is a replaceable function and
// questions get scripted answers. A started run is held by the server until stepTasks(), so a test
// can inspect it in between. Results that come through the refresh thread or the log pane are
// polled with the event loop running. Tests read the call record once before an action so that the
// next reading holds what the action caused.
ZX_SUITE_LABELS(StepMonitorEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so a large value
// costs time only when a test fails.
constexpr int kWaitMs = 20000;

// Members are destroyed in reverse order, so the prompt scope goes before the answers it points
// to. TearDown releases the window and the scope explicitly and does not rely on that order.
class StepMonitorEndToEnd : public MainWindowSuite {
protected:
    // Runs once for the whole suite, so the tests share one server and its switches. The last
    // switch is what makes a started run wait for stepTasks(); without it the running state could
    // pass before a test saw it.
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--faults"), QStringLiteral("--record"), QStringLiteral("--step-tasks")});
    }
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        // The accessor returns a reference to a value shared by all monitors, so it must be set
        // before a form opens and put back in TearDown. At 200 ms many refresh rounds fit into one
        // kWaitMs.
        TfmStepMonitor::refreshPeriodMs() = 200;
        InstallReferenceSubsystem();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        prompt = std::make_unique<TPromptServiceScope>(&answers);
    }
    // Order matters. The window closes while the prompt scope still stands, so a question asked on
    // closing would meet the script, and the tasks subsystem is uninstalled only after the window
    // is gone.
    void TearDown() override
    {
        // The tests' replacements capture their local variables by reference, and those are dead
        // by now. Left in place, the hook would write through dangling references at the next
        // dialog.
        TfmStepParamDialog::execDialog() = [](TfmStepParamDialog& d) { return d.exec(); };
        if (main)
            EXPECT_TRUE(main->close());
        main.reset();
        prompt.reset();
        UninstallTasksSubsystem();
        TfmStepMonitor::refreshPeriodMs() = 1000;
        MainWindowSuite::TearDown();
    }

    // Returns null after recording a failure, since gtest's ASSERT macros cannot be used in a
    // function that returns a value; callers therefore assert the result. On success the list has
    // at least one row, unless the wait ran out, which is recorded as a failure but still returns
    // the form.
    TfmStepMonitor* openMonitor()
    {
        QAction* item = main->mainMenu()->item(QStringLiteral("mnStepMonitor"));
        EXPECT_TRUE(item && item->isEnabled());
        if (!item)
            return nullptr;
        item->trigger();
        TfmStepMonitor* m = lastForm<TfmStepMonitor>(TdmSync::instance()->fiStepMonitor);
        EXPECT_NE(m, nullptr);
        if (m)
            EXPECT_TRUE(QTest::qWaitFor([&] { return m->table.active() && !m->table.isEmpty(); }, kWaitMs));
        return m;
    }
    // Moves the form's real cursor, so the selected task, the enabled actions and the log pane
    // change with it. False means the list has no such row, as for a hidden or deleted task.
    static bool goTo(TfmStepMonitor& m, int id)
    {
        return m.table.locate(QStringLiteral("id"), TJValue(id));
    }
    // Also leaves the cursor on the row. A missing row gives "<no row>", while a null or unknown
    // field gives an empty string, so the two cases stay distinct. Because it looks the row up on
    // each call, it can be polled while the list reloads.
    static QString field(TfmStepMonitor& m, int id, const char* name)
    {
        if (!goTo(m, id))
            return QStringLiteral("<no row>");
        const TField* f = m.table.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    }
    // The row's cell in the task grid as drawn, the cursor on another row.
    static TGridCellDrawArgs drawn(TfmStepMonitor& m, int id)
    {
        // Task 1 is the parking row, and task 2 when task 1 itself is examined, so the current
        // row's highlight cannot mix into the colour being read. Callers that need the cursor on
        // their task must call goTo again afterwards.
        goTo(m, id == 1 ? 2 : 1);
        // Looks the record up by value without moving the cursor again. If the id is not in the
        // list, row stays -1 and the model index is invalid.
        int row = -1;
        for (int r = 0; r < m.table.recordCount(); ++r)
            if (m.table.findField(QStringLiteral("id"))->valueAt(m.table.recordAt(r)).toInt() == id)
                row = r;
        QAbstractItemModel* model = m.grid->viewModel();
        return m.grid->cellDrawArgs(model->index(row, m.grid->columnOf(QStringLiteral("name"))));
    }
    // Reads the server's database, not the rows the monitor has loaded, so it proves what was
    // really stored.
    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    // An inactive log gives an empty list instead of an error, which lets the tests poll this
    // while the pane is loading. Values are read by record, so the log's cursor stays where it is.
    QStringList logLines(TfmStepMonitor& m)
    {
        QStringList lines;
        if (!m.tbLog.active())
            return lines;
        for (int r = 0; r < m.tbLog.recordCount(); ++r)
            lines << m.tbLog.fieldByName(QStringLiteral("descr"))->valueAt(m.tbLog.recordAt(r)).toString();
        return lines;
    }
    // Lets the held runs go on. Call it after the start, and after any check that needs the task
    // still running.
    void stepTasks() { ControlServer(admin, {QStringLiteral("tasks")}); }

    std::unique_ptr<TfmMain> main;
    TScriptedPrompt answers;
    std::unique_ptr<TPromptServiceScope> prompt;
};

TEST_F(StepMonitorEndToEnd, TheDialogShowsEveryRowKindAndTheRunReceivesItsValues)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(goTo(*m, 14100));
    QSet<QString> kinds;
    QStringList categories;
    QString firm, groups, day, rate;
    // The hook runs inside mnRun->trigger(), in place of the modal loop, so the captured variables
    // are filled by the time trigger() returns. No button is pressed, so the lambda calls
    // applyRows() itself and returns the code that accepting would give.
    TfmStepParamDialog::execDialog() = [&](TfmStepParamDialog& d) {
        for (const auto& row : d.rows)
            kinds << row.param.type.toLower();
        // Only top-level items with children count as categories; a parameter standing alone at
        // the top level is passed over.
        for (int i = 0; i < d.tree->topLevelItemCount(); ++i)
            if (d.tree->topLevelItem(i)->childCount() > 0)
                categories << d.tree->topLevelItem(i)->text(0);
        firm = d.shownText(*d.findRow(QStringLiteral("Firm")));
        groups = d.shownText(*d.findRow(QStringLiteral("Groups")));
        day = d.shownText(*d.findRow(QStringLiteral("Day")));
        rate = d.shownText(*d.findRow(QStringLiteral("Rate")));
        // The text is typed with the dialog's own decimal separator, "2,25" or "2.25" by locale.
        // The run must log "Rate = 2.25" either way, which shows that the locale does not leak
        // into the value sent.
        d.setShownText(*d.findRow(QStringLiteral("Rate")), QStringLiteral("2") + d.locale.decimalPoint() + "25");
        d.setShownText(*d.findRow(QStringLiteral("Note")), QStringLiteral("из диалога"));
        EXPECT_TRUE(d.applyRows());
        return int(QDialog::Accepted);
    };
    m->mnRun->trigger();
    EXPECT_EQ(kinds, (QSet<QString>{"string", "folder", "integer", "double", "date", "datetime", "time", "checkbox",
                                    "modal", "sqllist", "combobox", "memo", "script"}));
    EXPECT_EQ(categories, QStringList({"Основные", "Даты", "Выбор"}));
    EXPECT_EQ(firm, "ООО «Вендинг»");
    EXPECT_EQ(groups, "Обслуживание базы данных, Терминалы и SIM-карты") << "dmSync.fiStepGroup resolves";
    EXPECT_FALSE(day.isEmpty()) << "the task's expression was worked out by the server";
    EXPECT_EQ(rate, QStringLiteral("1") + QLocale().decimalPoint() + "5");

    stepTasks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines(*m).contains(QStringLiteral("Параметров получено: 13")); },
                                kWaitMs))
        << logLines(*m).join(QLatin1Char('|')).toStdString();
    const QStringList lines = logLines(*m);
    // Rate and Note were changed in the dialog; the others must arrive as they stood. Firm and
    // Groups travel as ids, although the dialog showed names for them.
    for (const char* expected : {"Code = DEMO", "Rate = 2.25", "Firm = 1", "Groups = 1, 2", "Channel = 2",
                                 "Detailed = 1", "Note = из диалога", "At = 0.375"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
    // The stored text still holds three parameter elements after a start that passed thirteen
    // values, so the start did not write its values back to the task.
    EXPECT_EQ(value(QStringLiteral("select params from tbStep where id = 14100")).count(QStringLiteral("<parameter>")), 3)
        << "the values given apply to that start only";
}

TEST_F(StepMonitorEndToEnd, AnAllHiddenTaskStartsAfterTheQuestionWithAnEmptyText)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(goTo(*m, 14101));
    bool dialogShown = false;
    // Expected never to run. Should the dialog be opened after all, it ends at once as rejected
    // and sets the flag, so the test fails instead of hanging.
    TfmStepParamDialog::execDialog() = [&](TfmStepParamDialog&) {
        dialogShown = true;
        return int(QDialog::Rejected);
    };
    ServerCalls(admin, true);
    // The answer must be queued before the trigger, because the question is asked inside it.
    // Cancel comes first and OK second, so a single start in the record proves that Cancel sent
    // none.
    answers.answer(idCancel);
    m->mnRun->trigger();
    EXPECT_EQ(answers.lastQuestion().text,
              "Задача \"Отчёт о параметрах (без вопросов) - Отчёт о параметрах запуска\" будет запущена.");
    answers.answer(idOk);
    m->mnRun->trigger();
    EXPECT_FALSE(dialogShown);
    QStringList starts;
    for (const QString& line : ServerCalls(admin, true))
        if (line.startsWith(QStringLiteral("5:")))
            starts << line;
    ASSERT_EQ(starts.size(), 1) << "Cancel sends nothing";
    // A recorded line is the request number, a colon and the parameters: mid(3) drops "5: " and
    // leaves "14101; ...". Splitting keeps empty parts, so the positions hold and params[4] can be
    // checked as an empty text.
    const QStringList params = starts[0].mid(3).split(QStringLiteral("; "));
    ASSERT_GE(params.size(), 6);
    EXPECT_EQ(params[0], "14101");
    EXPECT_EQ(params[4], "");
    // The start carried an empty parameter text, so the values logged by the run must come from
    // the task itself.
    stepTasks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines(*m).contains(QStringLiteral("Code = QUIET")); }, kWaitMs));
    EXPECT_TRUE(logLines(*m).contains(QStringLiteral("Firm = 2")));
}

TEST_F(StepMonitorEndToEnd, ARunningTaskTurnsBlueAndStopClearsIt)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(goTo(*m, 14101));
    EXPECT_TRUE(m->mnRun->isEnabled());
    EXPECT_FALSE(m->mnStop->isEnabled());
    answers.answer(idOk);
    m->mnRun->trigger();
    // Stepped runs wait for the test: the task stays running meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(*m, 14101, "stepStatus") == u"1"; }, 3000));
    EXPECT_EQ(drawn(*m, 14101).background, QColor(0xCC, 0xCC, 0xFF));
    // drawn() has moved the cursor to task 1, and the actions follow the current row, so the
    // cursor has to return before they are checked.
    ASSERT_TRUE(goTo(*m, 14101));
    EXPECT_FALSE(m->mnRun->isEnabled());
    EXPECT_TRUE(m->mnStop->isEnabled());
    // The failed demo task is light red.
    EXPECT_EQ(drawn(*m, 4).background, QColor(0xFF, 0xCC, 0xCC));

    // Stop acts on the current task, and the colour check above left the cursor elsewhere.
    ASSERT_TRUE(goTo(*m, 14101));
    m->mnStop->trigger();
    stepTasks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(*m, 14101, "stepStatus") == u"0"; }, kWaitMs));
    // Blue no more: the stop is the run's last word, light red like an error.
    EXPECT_EQ(field(*m, 14101, "lastErrorDescr"), "Выполнение задачи прервано пользователем.");
    EXPECT_EQ(drawn(*m, 14101).background, QColor(0xFF, 0xCC, 0xCC));
    // Both names come from the database, so the check holds whatever the administrator is called.
    // The join also fails to match if no stopping user was recorded.
    EXPECT_EQ(value(QStringLiteral("select u.name from tbStep s join tbUser u on u.id = s.termination_user_id "
                                   "where s.id = 14101")),
              value(QStringLiteral("select name from tbUser where upper(login) = 'ADMIN'")));
}

TEST_F(StepMonitorEndToEnd, AQuietMonitorAsksOnlyTheVersion)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    const TStepRefreshThread* thread = m->refreshThread();
    ASSERT_NE(thread, nullptr);
    // Waiting for the first merge keeps that initial reload out of the counts taken below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->counters().merged.load() >= 1; }, kWaitMs))
        << "the first round reloads whatever the form loaded";
    AllServerCalls(admin, true);
    // The counters run on in another thread, so the test compares with a snapshot: three more
    // rounds must pass while the number of loads stays the same.
    const int rounds = thread->counters().rounds.load();
    const int loads = thread->counters().loads.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->counters().rounds.load() >= rounds + 3; }, kWaitMs));
    EXPECT_EQ(thread->counters().loads.load(), loads);
    // A round is counted when its request goes; the server records the call
    // when it answers, so the record is read until the rounds are in it. The
    // thread asks over a connection of its own, known by its version
    // requests; the main window's other workers ask what they like meanwhile.
    int versions = 0;
    (void)QTest::qWaitFor(
        [&] {
            // Each reading takes what was recorded since the previous one, so versions adds up
            // over the polls. Connections without a version request for tbStep are skipped whole.
            for (const auto& [connection, lines] : ServerCallsOfEach(admin, true)) {
                // The word boundary keeps a request for tbStepGroup from marking a connection as
                // the monitor's: "tbStep" followed by "G" does not match.
                if (!lines.filter(QRegularExpression(QStringLiteral("^56: tbStep\\b"))).isEmpty()) {
                    for (const QString& line : lines) {
                        // The log pane pages its own task's log beside the list.
                        if (line.startsWith(QStringLiteral("37:")))
                            continue;
                        EXPECT_TRUE(line.startsWith(QStringLiteral("56: tbStep"))) << line.toStdString();
                        ++versions;
                    }
                }
            }
            return versions >= 3;
        },
        kWaitMs);
    // The wait's own result is discarded, so this line is what fails when too few requests were
    // seen, and it prints the number.
    EXPECT_GE(versions, 3);

    // A change elsewhere comes in with the next round.
    RunSQL(admin, QStringLiteral("update tbStep set errorPause = 77 where id = 3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(*m, 3, "errorPause") == u"77"; }, kWaitMs));
}

TEST_F(StepMonitorEndToEnd, ARoundDuringALongLoadIsAbandonedAndTheNextOneReloads)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    const TStepRefreshThread* thread = m->refreshThread();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->counters().merged.load() >= 1; }, kWaitMs));
    // The load's wait lets the message loop run, as the wait window does.
    TDataSet* loading = nullptr;
    // The hook holds the load open for 1500 ms with the event loop running. With a 200 ms period
    // about seven rounds can fall into that time, and at least one must be abandoned.
    m->fmInterface->BeforeRefresh = [&](TFmTableArgs& a) {
        loading = a.table;
        QTest::qWait(1500);
    };
    // A round with nothing new would have nothing to bring, so the row is changed before the load
    // starts.
    RunSQL(admin, QStringLiteral("update tbStep set errorPause = 78 where id = 3"));
    const int abandoned = thread->counters().abandoned.load();
    m->mnRefresh->trigger();
    EXPECT_EQ(loading, &m->table);
    EXPECT_GT(thread->counters().abandoned.load(), abandoned);
    // The hook captures a local variable and would delay every later load, while the form lives on
    // until TearDown.
    m->fmInterface->BeforeRefresh = nullptr;
    // A new value is needed because the manual load may already have brought 78. Only a later
    // round can bring 79, which proves that the thread still works after abandoning one.
    RunSQL(admin, QStringLiteral("update tbStep set errorPause = 79 where id = 3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field(*m, 3, "errorPause") == u"79"; }, kWaitMs));
}

TEST_F(StepMonitorEndToEnd, MarkingATaskDeletedHidesItWithoutADeleteRequest)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->mnShowDeleted->isChecked());
    // Reading the id serves as a test for the row's presence.
    EXPECT_EQ(field(*m, 6, "id"), "<no row>") << "the demo's marked task is hidden";
    ASSERT_TRUE(goTo(*m, 5));
    const int rows = m->table.recordCount();
    ServerCalls(admin, true);
    answers.answer(idOk);
    m->mnDeleteRestore->trigger();
    EXPECT_EQ(answers.lastQuestion().text, "Будет установлена пометка об удалении.");
    EXPECT_EQ(m->table.recordCount(), rows - 1);
    EXPECT_EQ(field(*m, 5, "id"), "<no row>");
    // Only the request number before the first colon is kept. The mark must go out as request 8,
    // with no request 13 among the calls.
    QStringList kinds;
    for (const QString& line : ServerCalls(admin, true))
        kinds << line.section(QLatin1Char(':'), 0, 0);
    EXPECT_TRUE(kinds.contains(QStringLiteral("8")));
    EXPECT_FALSE(kinds.contains(QStringLiteral("13")));
    // The mark is not a plain 1: task 5 carries 5 here, and 0 once the mark is taken off below.
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbStep where id = 5")), "5");

    // Shown again with the marked ones, the mark comes off.
    m->mnShowDeleted->trigger();
    ASSERT_TRUE(goTo(*m, 5));
    answers.answer(idOk);
    m->mnDeleteRestore->trigger();
    EXPECT_EQ(answers.lastQuestion().text, "Пометка об удалении будет снята.");
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbStep where id = 5")), "0");
    EXPECT_EQ(field(*m, 5, "isDeleted"), "0");
    // The switch is remembered when the form closes, so leaving it on would bring marked tasks
    // into a later opening.
    m->mnShowDeleted->trigger();
}

TEST_F(StepMonitorEndToEnd, TheLogFollowsTheCursorAndItsNewLinesAreBold)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(goTo(*m, 14101));
    EXPECT_EQ(m->tbLog.StepID(), 14101);
    // The pane must have finished a fetch for this task before the run starts, so that the run's
    // lines can arrive as a later page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->tbLog.lastFetchMs() > 0; }, kWaitMs));
    ASSERT_TRUE(m->mnRun->isEnabled());
    answers.answer(idOk);
    m->mnRun->trigger();
    // The log's first page is never bold: when the task had no log yet, the
    // start line must be in before the run ends, or the run comes as page one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m->tbLog.fetchCounter() >= 0 && logLines(*m).contains(QStringLiteral("Задача запущена пользователем")); },
        kWaitMs));
    stepTasks();
    // The run's end comes with a refresh after the first page.
    const auto endedInLatest = [&] {
        const int counter = m->tbLog.fetchCounter();
        // Counter 0 is the first page, which is never bold, and a negative one means no fetch yet,
        // so neither can hold the refresh being waited for.
        if (counter <= 0 || !m->tbLog.active())
            return false;
        for (int r = 0; r < m->tbLog.recordCount(); ++r) {
            const int64_t rec = m->tbLog.recordAt(r);
            // packet_no tells which fetch brought a line; a line belongs to the latest refresh
            // when it equals the current counter.
            if (m->tbLog.fieldByName(QStringLiteral("packet_no"))->valueAt(rec).toInt() == counter
                && m->tbLog.fieldByName(QStringLiteral("descr"))->valueAt(rec).toString() == u"Задача выполнена")
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(endedInLatest, kWaitMs))
        << "counter " << m->tbLog.fetchCounter() << ", rows " << m->tbLog.recordCount() << ", status "
        << field(*m, 14101, "stepStatus").toStdString() << ": " << logLines(*m).join(QLatin1Char('|')).toStdString();
    // The lines that came with the latest refresh are bold, the older ones not.
    const int counter = m->tbLog.fetchCounter();
    ASSERT_GT(counter, 0);
    int bold = 0, plain = 0;
    // With the counter at 2, lines numbered 2 must be drawn bold and those numbered 0 or 1 plain.
    // Fonts are read from the grid's draw arguments, so what is checked is the drawing and not
    // just the data.
    for (int r = 0; r < m->tbLog.recordCount(); ++r) {
        const bool latest = m->tbLog.fieldByName(QStringLiteral("packet_no"))->valueAt(m->tbLog.recordAt(r)).toInt()
                            == counter;
        const TGridCellDrawArgs args =
            m->logGrid->cellDrawArgs(m->logGrid->viewModel()->index(r, m->logGrid->columnOf(QStringLiteral("descr"))));
        EXPECT_EQ(args.font.bold(), latest) << r;
        (latest ? bold : plain) += 1;
    }
    EXPECT_GT(bold, 0);

    ASSERT_TRUE(goTo(*m, 1));
    EXPECT_EQ(m->tbLog.StepID(), 1);
    EXPECT_TRUE(m->tbLog.AutoRefresh());
    // The pane may still hold the previous task's lines just after the move, so their
    // disappearance is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines(*m).contains(QStringLiteral("Code = QUIET")); }, kWaitMs))
        << "the pane shows the other task's log";
}

TEST_F(StepMonitorEndToEnd, TheOperatorsRoleDoesNotSeeTheMonitor)
{
    // Counts grants instead of reading a flag, so a role with no link to the object and one with
    // canView = 0 both pass as having no view right.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject rg join tbRole r on r.id = rg.role_id "
                                   "join tbGUIObject g on g.id = rg.guiObject_id "
                                   "where r.name = 'Оператор' and g.name = 'StepMonitor' and rg.canView = 1")),
              "0");
}

TEST_F(StepMonitorEndToEnd, ModalNamesAskOnlyWholeIdsAndNameWhatIsMissing)
{
    ServerCalls(admin, true);
    // Ids are separated by line breaks as well as commas, so this text holds four items: 2, a
    // piece that is no whole number, 999 and 1. The answer keeps their order with one line each;
    // both the malformed piece and the unknown 999 are named as not found.
    EXPECT_EQ(StepModalNames(admin, QStringLiteral("dmSync.fiStepGroup"), QStringLiteral("2\r\n1) or (1=1\r\n999, 1"),
                             QStringLiteral("name")),
              "Терминалы и SIM-карты\r\n<Элемент не найден>\r\n<Элемент не найден>\r\nОбслуживание базы данных");
    // The malformed item must be settled on the client, so its text may not appear in any request.
    for (const QString& line : ServerCalls(admin, true))
        EXPECT_FALSE(line.contains(QStringLiteral("1=1"))) << line.toStdString();
    EXPECT_EQ(StepModalNames(admin, QStringLiteral("fiFirm"), QStringLiteral("2"), QStringLiteral("name")), "ИП Петров")
        << "an interface of the main window by its name alone";
    EXPECT_EQ(StepModalNames(admin, QStringLiteral("dmSync.fiStepGroup"), QString(), QStringLiteral("name")), "");
    // The cases are an unknown container, an unknown interface in a known container, and an
    // existing interface name looked up in a container that does not have it.
    const struct {
        const char* spec;
        const char* message;
    } errors[] = {
        {"dmNowhere.fiStepGroup", "Can not find container \"dmNowhere\"."},
        {"dmSync.fiNothing", "Can not find fmInterface \"fiNothing\"."},
        {"fmMain.fiStepGroup", "Can not find fmInterface \"fiStepGroup\"."},
    };
    for (const auto& e : errors) {
        try {
            StepModalNames(admin, QString::fromUtf8(e.spec), QStringLiteral("1"), QStringLiteral("name"));
            ADD_FAILURE() << e.spec;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(e.message)) << e.spec;
        }
    }
}

TEST_F(StepMonitorEndToEnd, ARequiredRecordLeftEmptyKeepsTheDialogOpen)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(goTo(*m, 14100));
    ServerCalls(admin, true);
    bool refused = false;
    TfmStepParamDialog::execDialog() = [&](TfmStepParamDialog& d) {
        // An id of 0 means that no record is chosen. It is set on the row directly, so applyRows()
        // finds a required value missing and returns false.
        d.findRow(QStringLiteral("Firm"))->id = 0;
        refused = !d.applyRows();
        return int(QDialog::Rejected);
    };
    m->mnRun->trigger();
    // The flag starts as false, so this also proves that the hook was reached.
    EXPECT_TRUE(refused);
    EXPECT_EQ(answers.lastQuestion().text, "Укажите значение параметра \"Организация\".");
    for (const QString& line : ServerCalls(admin, true))
        EXPECT_FALSE(line.startsWith(QStringLiteral("5:"))) << "nothing started: " << line.toStdString();
}

TEST_F(StepMonitorEndToEnd, TheTypeChooserRefusesAnEmptyListAndSortsByName)
{
    TfmStepTypeDialog dialog(admin);
    // No types have been loaded yet. The dialog is never executed; accept() is called directly and
    // result() tells whether it was let through.
    dialog.accept();
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(answers.lastQuestion().text, "Выберите тип задачи.");
    dialog.loadTypes();
    ASSERT_GE(dialog.table.recordCount(), 6);
    // After loading, the cursor stands on the first row, so reading the current name checks the
    // sort order. Accepting then keeps that same row as the choice.
    EXPECT_EQ(dialog.table.fieldByName(QStringLiteral("name"))->asString(), "Выгрузка файлов аудита ТА");
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.table.fieldByName(QStringLiteral("id"))->asInteger(), 4);
}

TEST_F(StepMonitorEndToEnd, TheGridIsSavedByTheFilesExtension)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    QTemporaryDir dir;
    // The extension is recognised in any letter case, and the returned path is the one really
    // written: "tasks.XLS" becomes "tasks.xlsx". Callers must use the result, not the name they
    // passed.
    const QString xls = m->exportTable(dir.filePath(QStringLiteral("tasks.XLS")));
    EXPECT_TRUE(xls.endsWith(QStringLiteral("tasks.xlsx"))) << xls.toStdString();
    EXPECT_TRUE(QFile::exists(xls));
    const QString html = m->exportTable(dir.filePath(QStringLiteral("tasks.htm")));
    QFile page(html);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("Резервная копия базы данных")));
    // An unsupported extension gives an empty path and a message, and no file may be left behind.
    EXPECT_EQ(m->exportTable(dir.filePath(QStringLiteral("tasks.txt"))), "");
    EXPECT_EQ(answers.lastQuestion().text, "Неверно указано расширение.");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tasks.txt"))));
}

TEST_F(StepMonitorEndToEnd, ARereadDropsATaskTheServerNoLongerHas)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    // The refresh thread is left out: the re-read alone must drop the row.
    TfmStepMonitor::refreshPeriodMs() = 600000;
    RunSQL(admin, QStringLiteral("insert into tbStep (id, name, stepType_id) values (14150, 'Временная', 5)"));
    // The row was inserted behind the form's back. The same call must handle all three cases by
    // id: add a row that is new, update one that changed, and drop one that is gone.
    m->refreshTable(QStringLiteral("14150"));
    EXPECT_EQ(field(*m, 14150, "name"), "Временная") << "a new task comes in with its re-read";
    RunSQL(admin, QStringLiteral("update tbStep set name = 'Переименована' where id = 14150"));
    m->refreshTable(QStringLiteral("14150"));
    EXPECT_EQ(field(*m, 14150, "name"), "Переименована");
    // Counted after the insert has come in, so exactly one row fewer proves that the re-read
    // removed this task and nothing else.
    const int rows = m->table.recordCount();
    RunSQL(admin, QStringLiteral("delete from tbStep where id = 14150"));
    m->refreshTable(QStringLiteral("14150"));
    EXPECT_EQ(m->table.recordCount(), rows - 1);
    EXPECT_EQ(field(*m, 14150, "id"), "<no row>");
}

TEST_F(StepMonitorEndToEnd, TheListShowsItsColumnsUnderTheirBands)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    // Each entry is alias, expression, caption and band, joined by "|". An empty second part marks
    // a joined column, and the first two entries have neither caption nor band.
    const QStringList expected{
        "id|Main.id||",
        "isDeleted|Main.isDeleted||",
        "name|Main.name|Наименование|Задача",
        "stepType||Тип|Задача",
        "stepGroup||Группа|Задача",
        "stepStatus|Main.stepStatus|Запущена|Задача",
        "lastStarted|Main.lastStarted|Запущено|Последний запуск",
        "start_user||Пользователь|Последний запуск",
        "lastFinished|Main.lastFinished|Завершено|Последний запуск",
        "termination_user||Прервано|Последний запуск",
        "lastErrorDescr|Main.lastErrorDescr|Ошибка|Последний запуск",
        "nextStart|Main.nextStart|Время|Следующий запуск",
        "errorRepeatCount|Main.errorRepeatCount|Кол-во попыток|Выполнение с ошибкой",
        "errorPause|Main.errorPause|Пауза, сек.|Выполнение с ошибкой",
        "success_step||При успешном выполнении|Следующая задача",
        "error_step||При выполнении с ошибкой|Следующая задача",
    };
    QStringList shown;
    // Stops once as many columns are collected as are expected, so only the leading ones and their
    // order are fixed. A selection with fewer columns still fails the comparison.
    for (int i = 0; i < m->selection.getColumnCount() && shown.size() < expected.size(); ++i) {
        const TSelectionColumn* c = m->selection.getColumn(i);
        // Joined columns name their lookup, not a column of tbStep.
        const QString expression = c->expression.startsWith(QStringLiteral("Main.")) ? c->expression : QString();
        shown << c->alias + QLatin1Char('|') + expression + QLatin1Char('|') + c->caption + QLatin1Char('|') + c->band;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(m->selection.tableName, "tbStep");
    // Eleven characters are the length of "tbStep Main"; the joins that follow are not compared.
    EXPECT_EQ(m->selection.from.left(11), "tbStep Main");
    EXPECT_EQ(field(*m, 4, "stepType"), "Резервное копирование базы данных");
    EXPECT_EQ(field(*m, 4, "error_step"), "Резервная копия базы данных");
}

TEST_F(StepMonitorEndToEnd, ATaskGroupNeedsItsName)
{
    TFmInterface* fi = TdmSync::instance()->fiStepGroup->CardNew;
    ASSERT_NE(fi, nullptr);
    auto* card = qobject_cast<TfmCard*>(fi->open({}, QStringLiteral("-1"), false));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->table.active() && card->table.findField(QStringLiteral("name")); },
                                kWaitMs));
    // apply() reports the empty field by throwing, so reaching the next statement is the failure.
    // The refused card stays open and is filled in and saved below.
    try {
        card->apply(false);
        ADD_FAILURE() << "a group without a name was saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Не заполнено поле \"Наименование\".");
    }
    card->table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Отчёты"));
    EXPECT_TRUE(card->apply(false));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbStepGroup where name = 'Отчёты'")), "1");
    EXPECT_TRUE(card->closeCard());
}

TEST_F(StepMonitorEndToEnd, TheMarkedTasksSwitchAndTheLogsHeightComeBack)
{
    // The splitter needs a window of real size on screen; otherwise its heights would not come
    // from an actual layout.
    main->resize(1000, 700);
    main->show();
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->mnShowDeleted->isChecked());
    m->mnShowDeleted->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return goTo(*m, 6); }, kWaitMs)) << "the marked demo task is shown";
    m->splitter->setSizes({300, 234});
    // setSizes() shares out the space there is, so the pane need not get exactly 234. The height
    // it received is read back and used for the comparison.
    const int height = m->pnLog->height();
    ASSERT_TRUE(m->close());
    // The closed form is deleted later through a posted event. Delivering those events now makes
    // sure the old form is gone before the next opening looks for the last one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfmStepMonitor* again = openMonitor();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, m);
    EXPECT_TRUE(again->mnShowDeleted->isChecked());
    EXPECT_TRUE(goTo(*again, 6));
    // Splitter sizes mean something only once the form is shown and laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->isVisible(); }, kWaitMs));
    EXPECT_EQ(again->splitter->sizes().value(1), height);
    // Turned off again so that the state remembered at closing is the one the test began with.
    again->mnShowDeleted->trigger();
}

} // namespace
