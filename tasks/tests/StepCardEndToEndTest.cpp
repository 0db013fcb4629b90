// The task card over zx-server, opened from the task monitor: a new task of a
// demo type, its saves, its timetable and the next start the server works
// out, the reload and the delete; and a server of several customers that
// refuses every save.

#include "core/connection/AccessValidator.h"
#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/TasksServices.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepCard.h"
#include "tasks/steps/fmStepCardParam.h"
#include "tasks/steps/fmStepCardTime.h"
#include "tasks/steps/fmStepMonitor.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"
#include "tasks/steps/fmStepTypeDialog.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Drives the task card as a user would: the fixture builds the main window, each monitor test
// opens the monitor from its menu item, and a card then opens from the monitor, the task list or
// the form interface. Dialogs that would block are replaced through static hooks, and questions go
// to a scripted prompt whose answers are queued before the action that asks. Loading and deletion
// finish in the event loop, so the tests wait on conditions instead of reading at once. Results
// are checked in the controls and again by SQL on a separate connection, which tells a stored
// value from one merely shown.
ZX_SUITE_LABELS(StepCardEndToEnd, "e2e");
ZX_SUITE_LABELS(StepCardSharedServer, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// An upper bound and not a delay: qWaitFor returns as soon as its condition holds, so only a
// failing wait takes the full 20 seconds.
constexpr int kCardWaitMs = 20000;

// Turns a thrown Error into its text, so a test compares one string. The "<no error>" result makes
// a missing exception show up as a plain mismatch. An exception of another type passes through and
// fails the test.
QString cardMessageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Common ground of both suites. The derived classes choose only how the server is started; window,
// prompt and helpers are the same. The helpers report with EXPECT and may return null, so a test
// has to assert on the pointer before using it.
class StepCardSuite : public MainWindowSuite {
protected:
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        // The period is a process-wide setting, so it is shortened before a monitor exists and put
        // back in TearDown. At 200 ms, the waits for a re-read row end soon after a save.
        TfmStepMonitor::refreshPeriodMs() = 200;
        InstallReferenceSubsystem();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        prompt = std::make_unique<TPromptServiceScope>(&answers);
    }
    void TearDown() override
    {
        // The hooks are static and outlive the test. A lambda left here would answer for the next
        // test's dialogs, and one that captured locals by reference would point at a dead stack
        // frame.
        TfmStepTypeDialog::execDialog() = [](TfmStepTypeDialog& d) { return d.exec(); };
        TfmStepCardParam::execDialog() = [](TfmStepCardParam& d) { return d.exec(); };
        TfmStepCardTime::execDialog() = [](TfmStepCardTime& d) { return d.exec(); };
        // Spare answers for the closing of the main window: a test that stopped at an ASSERT may
        // leave a changed card open, and its question must find a reply.
        answers.answer({idNo, idNo, idNo});
        // The window is missing when SetUp ended before making it; the rest of the cleanup still
        // has to run.
        if (main)
            EXPECT_TRUE(main->close());
        // The order matters: the window goes first, with the monitor inside it, while the prompt
        // and the tasks subsystem are still there. The prompt scope follows, and only then is the
        // subsystem removed.
        main.reset();
        prompt.reset();
        UninstallTasksSubsystem();
        TfmStepMonitor::refreshPeriodMs() = 1000;
        MainWindowSuite::TearDown();
    }

    // Opens the monitor through its menu item, which also checks that the item is enabled, and
    // waits until the first rows are in. The table must be active before it is asked whether it is
    // empty, hence the order in the condition.
    TfmStepMonitor* openMonitor()
    {
        QAction* item = main->mainMenu()->item(QStringLiteral("mnStepMonitor"));
        EXPECT_TRUE(item && item->isEnabled());
        if (!item)
            return nullptr;
        item->trigger();
        TfmStepMonitor* m = lastForm<TfmStepMonitor>(TdmSync::instance()->fiStepMonitor);
        EXPECT_NE(m, nullptr);
        if (m) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m->table.active() && !m->table.isEmpty(); }, kCardWaitMs));
            // The monitor lives in the main window, so the cards it opens are
            // not modal.
            EXPECT_NE(m->parentWidget(), nullptr);
        }
        return m;
    }
    // Moves the monitor's current row as a side effect. The edit command depends on that, and the
    // waits call it repeatedly to learn whether a row has appeared or gone.
    static bool goTo(TfmStepMonitor& m, int id) { return m.table.locate(QStringLiteral("id"), TJValue(id)); }
    // Tells a missing row ("<no row>") from a null or unknown field (empty text), so a wait for a
    // value cannot be satisfied by a row that is not there yet.
    static QString field(TfmStepMonitor& m, int id, const char* name)
    {
        if (!goTo(m, id))
            return QStringLiteral("<no row>");
        const TField* f = m.table.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    }
    static QString cardField(TfmStepCard& c, const char* name)
    {
        const TField* f = c.table.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    }
    // Waits for the newest card to have its record and its parameter rows. The card can delete
    // itself during the wait, so it is held by a QPointer and the condition also ends when that
    // becomes null. Returns null for a card that closed.
    TfmStepCard* loadedCard()
    {
        QPointer<TfmStepCard> c = lastForm<TfmStepCard>(TdmSync::instance()->fiStepCard);
        EXPECT_FALSE(c.isNull());
        // A card whose first load fails closes itself.
        if (c)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !c || (c->table.active() && !c->rows.empty()); }, kCardWaitMs));
        // A card that gives up tells its reason through the prompt, so the questions asked so far
        // go into the failure text.
        if (c.isNull()) {
            QStringList asked;
            for (const TScriptedPrompt::Question& q : answers.questions())
                asked << q.text;
            ADD_FAILURE() << "the card closed: " << asked.join(QStringLiteral(" | ")).toStdString();
        }
        return c.data();
    }
    // The card of an existing task, opened by the monitor's edit command.
    TfmStepCard* editTask(TfmStepMonitor& m, int id)
    {
        // The edit command works on the monitor's current row, so the row is located before the
        // command is triggered.
        EXPECT_TRUE(goTo(m, id));
        m.btEdit->trigger();
        return loadedCard();
    }
    // A new task of the backup type, through "Создать задачу".
    TfmStepCard* newBackupTask(TfmStepMonitor& m)
    {
        // Stands in for the modal loop of the type dialog. Since exec is not called, the types are
        // loaded by hand, and locating id 1 makes it the current row that the accepted dialog
        // hands over. Without that row the dialog is rejected.
        TfmStepTypeDialog::execDialog() = [](TfmStepTypeDialog& d) {
            d.loadTypes();
            if (!d.table.locate(QStringLiteral("id"), TJValue(1)))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        };
        EXPECT_TRUE(m.btNewElement->isEnabled());
        m.btNewElement->trigger();
        return loadedCard();
    }
    static void typeName(TfmStepCard& c, const QString& text)
    {
        // As typed: the card listens to edits, not to texts set.
        c.edName->setText(text);
        Q_EMIT c.edName->textEdited(text);
    }
    // Reads the database past the card and the monitor, so a check sees what was stored and not
    // what a control still holds.
    QString value(const QString& sql) { return FirstRowText(admin, sql); }

    std::unique_ptr<TfmMain> main;
    // Declared before the scope that keeps its address, so it is destroyed after that scope.
    TScriptedPrompt answers;
    std::unique_ptr<TPromptServiceScope> prompt;
};

class StepCardEndToEnd : public StepCardSuite {
protected:
    // Runs once for the whole suite, so its tests work against one running server.
    static void SetUpTestSuite() { startServer(); }
};

// Follows one task from the type's defaults through two saves. The first save has to insert and
// the second has to update the same row.
TEST_F(StepCardEndToEnd, ANewTaskTakesItsTypesDefaultsAndKeepsItsIdAcrossSaves)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = newBackupTask(*m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Новая задача - Резервное копирование базы данных");
    EXPECT_EQ(cardField(*c, "server_id"), "1");
    EXPECT_EQ(cardField(*c, "errorPause"), "30");
    EXPECT_EQ(cardField(*c, "isDeleted"), "0");
    EXPECT_EQ(c->edErrorPause->value(), 30);
    EXPECT_FALSE(c->mnDeleteRestore->isEnabled()) << "a new task has no deletion mark";
    ASSERT_EQ(c->rows.size(), 4u);
    // The top level of the grid holds the groups, and the parameters hang below them, so four rows
    // give two top items here.
    QStringList groups;
    for (int i = 0; i < c->grid->topLevelItemCount(); ++i)
        groups << c->grid->topLevelItem(i)->text(0);
    EXPECT_EQ(groups, QStringList({"Копии", "Копирование"}));
    EXPECT_EQ(c->rows[1].valueExpression, "7") << "the type's default";
    // With no days chosen the day count has no meaning, so its box must be off from the start.
    EXPECT_TRUE(c->rbNoDays->isChecked());
    EXPECT_FALSE(c->edDay->isEnabled());

    typeName(*c, QStringLiteral("Копия из карточки"));
    // Plays the user in the parameter editor: apply writes the number into the card's row, and the
    // Accepted result lets editParam report a change.
    TfmStepCardParam::execDialog() = [](TfmStepCardParam& d) {
        d.edNumber->setValue(3);
        d.apply();
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(c->editParam(1));
    // Counted before the first save, so that "before + 1" after two saves proves the second one
    // added nothing.
    const int before = value(QStringLiteral("select count(*) from tbStep")).toInt();
    EXPECT_EQ(c->rows[1].valueExpression, "3");
    c->btApply->click();
    const qint64 id = c->key().toLongLong();
    // The key becomes a real id only when the insert succeeded. Otherwise the last question,
    // printed here, is likely to hold the reason.
    ASSERT_GT(id, 0) << answers.lastQuestion().text.toStdString();
    EXPECT_EQ(c->windowTitle(), "Задача Копия из карточки - Резервное копирование базы данных");
    const QString params = value(QStringLiteral("select params from tbStep where id = %1").arg(id));
    // A save writes all four parameters and not just the edited one. The next check depends on the
    // exact CRLF and the four-space indent of the written text.
    EXPECT_EQ(params.count(QStringLiteral("<parameter>")), 4);
    EXPECT_TRUE(params.contains(QStringLiteral("<name>Copies</name>\r\n    <value>3</value>")));
    // Joins three columns into one text, so a single comparison, "1/30/0", covers server, error
    // pause and deletion mark.
    EXPECT_EQ(value(QStringLiteral("select server_id || '/' || errorPause || '/' || isDeleted from tbStep where id = %1")
                        .arg(id)),
              "1/30/0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return field(*m, int(id), "name") == u"Копия из карточки"; }, kCardWaitMs))
        << "the monitor re-read the new task";

    typeName(*c, QStringLiteral("Копия, второе имя"));
    c->btApply->click();
    EXPECT_EQ(c->key().toLongLong(), id);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbStep")).toInt(), before + 1) << "one task, saved twice";
    EXPECT_EQ(value(QStringLiteral("select name from tbStep where id = %1").arg(id)), "Копия, второе имя");
    EXPECT_FALSE(c->hasChanges());
    c->close();
}

// Takes a timetable through its whole round: controls, stored text, the same controls after a
// reload, the start time worked out by the server, and the monitor's column.
TEST_F(StepCardEndToEnd, TheTimetableComesBackAsSavedAndTheMonitorShowsTheNextStart)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->rbDayInterval->isChecked());
    EXPECT_EQ(c->edTime->text(), "03:00");
    c->pageControl->setCurrentIndex(1);
    // Choosing the week switches off the day count and switches on the weekday boxes; the boxes
    // below can be set only after this.
    c->rbWeek->setChecked(true);
    EXPECT_FALSE(c->edDay->isEnabled());
    EXPECT_TRUE(c->chWeek[0]->isEnabled());
    // The last box is ticked before the first on purpose: the stored text still reads Week="1,7",
    // so the order comes from the boxes and not from the clicks. Index 0 is day 1 and index 6 is
    // day 7.
    c->chWeek[6]->setChecked(true);
    c->chWeek[0]->setChecked(true);
    c->chStartup->setChecked(true);
    TfmStepCardTime::execDialog() = [](TfmStepCardTime& d) {
        // Out of order and with a repeat: "10:00, 08:30, 10:00" has to come back as "08:30,
        // 10:00".
        d.setTimesText(QStringLiteral("10:00, 08:30, 10:00"));
        return d.acceptTimes() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    c->editTimes();
    EXPECT_EQ(c->edTime->text(), "08:30, 10:00");
    const QDate start = demoDay(0);
    c->edStartDate->setText(start.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(c->changed());
    c->btApply->click();
    EXPECT_FALSE(c->hasChanges()) << answers.lastQuestion().text.toStdString();

    // Settings that the chosen mode does not use are written too: Day="1" and IntervalStep="60"
    // stand beside a weekly timetable, and Month is present but empty. The times are joined by a
    // bare comma here, while the control shows a comma and a space.
    const QString expected = QStringLiteral("<timetable Startup=\"1\" DayPeriod=\"week\" Day=\"1\" Week=\"1,7\" "
                                            "Month=\"\" TimePeriod=\"time\" Time=\"08:30,10:00\" IntervalStep=\"60\" "
                                            "StartDate=\"%1\"/>")
                                 .arg(start.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(value(QStringLiteral("select timetable from tbStep where id = 1")).trimmed(), expected);
    // The card has no changes at this point, so the refresh reads the record again without asking.
    c->mnRefresh->trigger();
    EXPECT_EQ(c->timetableText().trimmed(), expected) << "read back into the same controls";
    EXPECT_TRUE(c->rbWeek->isChecked());
    EXPECT_EQ(c->edTime->text(), "08:30, 10:00");

    const QString stored = value(QStringLiteral("select nextStart from tbStep where id = 1"));
    ASSERT_FALSE(stored.isEmpty()) << "the server worked the next start out when the card posted";
    // The cast gives a fixed text form, and its first 19 characters are the date and time up to
    // the seconds, which drops any fraction before parsing.
    const QDateTime next = QDateTime::fromString(value(QStringLiteral(
        "select cast(nextStart as varchar(30)) from tbStep where id = 1")).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(next.isValid());
    // Which of the two times and which of the two days comes next depends on when the test runs,
    // so either is accepted. In Qt, dayOfWeek 1 is Monday and 7 is Sunday.
    EXPECT_TRUE(next.time() == QTime(8, 30) || next.time() == QTime(10, 0)) << next.toString().toStdString();
    EXPECT_TRUE(next.date().dayOfWeek() == 1 || next.date().dayOfWeek() == 7) << next.toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field(*m, 1, "nextStart") == stored; }, kCardWaitMs))
        << field(*m, 1, "nextStart").toStdString() << " / " << stored.toStdString();
    c->close();
}

// Covers two outcomes of a refresh: unsaved edits are dropped after a "no", and a record that no
// longer exists makes the card close.
TEST_F(StepCardEndToEnd, ReloadWithNoDiscardsAndATaskDeletedMeanwhileClosesTheCard)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 3);
    ASSERT_NE(c, nullptr);
    const QString stored = c->edName->text();
    const QString title = c->windowTitle();
    typeName(*c, QStringLiteral("Не сохранять"));
    ASSERT_GE(c->rows.size(), 1u);
    // The first top item is either a group, whose first child is then the parameter, or an
    // ungrouped parameter itself.
    QTreeWidgetItem* first = c->grid->topLevelItem(0);
    if (first && first->childCount() > 0)
        first = first->child(0);
    ASSERT_NE(first, nullptr);
    const int hiddenBefore = c->rows[0].hidden;
    // The hidden box sits in column 2. It is flipped from whatever state it has, so the test does
    // not depend on the demo value.
    first->setCheckState(2, first->checkState(2) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    EXPECT_NE(c->rows[0].hidden, hiddenBefore);
    EXPECT_TRUE(c->changed()) << "the hidden box marks the card";
    // Queued before the trigger, because the question is asked and answered inside it.
    answers.answer(idNo);
    c->mnRefresh->trigger();
    // The title was taken before the typing: an unsaved name does not change the window title that
    // the question quotes.
    EXPECT_EQ(answers.lastQuestion().text, QStringLiteral("Сохранить изменения в карточке \"%1\"?").arg(title));
    EXPECT_EQ(c->edName->text(), stored);
    EXPECT_FALSE(c->hasChanges());

    // Removes the row behind the card's back, as another user would.
    RunSQL(admin, QStringLiteral("delete from tbStep where id = 3"));
    QPointer<TfmStepCard> guard(c);
    c->mnRefresh->trigger();
    EXPECT_EQ(answers.lastQuestion().text, "Элемент был удалён.");
    // The card is destroyed through the event loop after the command returns, so its end is waited
    // for and read from the QPointer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kCardWaitMs)) << "the card let itself go";
}

// Deletes a freshly saved task from its own card and checks the table and the monitor separately.
TEST_F(StepCardEndToEnd, DeletingFromTheCardTakesTheTaskOffTheMonitor)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = newBackupTask(*m);
    ASSERT_NE(c, nullptr);
    typeName(*c, QStringLiteral("Удаляемая"));
    c->btApply->click();
    const int id = c->key().toInt();
    ASSERT_GT(id, 0);
    // The task has to be seen on the monitor first. Without this wait the final check, that the
    // row is gone, could pass before the row had ever appeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return goTo(*m, id); }, kCardWaitMs));
    EXPECT_TRUE(c->mnDeleteRestore->isEnabled());
    answers.answer(idOk);
    c->mnDelete->trigger();
    EXPECT_EQ(answers.lastQuestion().text, "Задача будет удалена.");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbStep where id = %1").arg(id)), "0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !goTo(*m, id); }, kCardWaitMs));
}

// The deletion mark is not a plain flag: a marked task stores its own id in isDeleted, and
// clearing the mark stores 0.
TEST_F(StepCardEndToEnd, TheDeletionMarkWritesTheTasksOwnIdAndTheFollowUpsLeaveItOut)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 4);
    ASSERT_NE(c, nullptr);
    QString filter;
    // Replaces the record chooser, keeps the filter the card passed, and returns task 1 as the
    // choice.
    StepChooser() = [&](TFmInterface*, QWidget*, const QString&, const QString& where, const QString&, int& id,
                        QString& name) {
        filter = where;
        id = 1;
        name = QStringLiteral("Резервная копия базы данных");
        return true;
    };
    c->chooseStep(true);
    // TearDown does not reset StepChooser, so the default goes back here, before the captured
    // filter leaves its scope.
    StepChooser() = [](TFmInterface* fi, QWidget* parent, const QString& caption, const QString& where,
                       const QString& nameField, int& id, QString& name) {
        return ChooseModalValue(fi, parent, QStringLiteral("table_name"), nameField, where, caption, id, name);
    };
    // The card excludes its own task, so a task cannot be picked as its own follow-up.
    EXPECT_EQ(filter, "Main.id <> 4");
    EXPECT_EQ(c->edSuccessStep->text(), "Резервная копия базы данных");
    c->mnDeleteRestore->trigger();
    c->btApply->click();
    // "4/1" reads as marked with its own id 4 and followed by task 1. Had the mark been written as
    // a flag, the text would be "1/1".
    EXPECT_EQ(value(QStringLiteral("select isDeleted || '/' || success_step_id from tbStep where id = 4")), "4/1");
    EXPECT_TRUE(c->mnDeleteRestore->isChecked());
    c->mnDeleteRestore->trigger();
    c->btApply->click();
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbStep where id = 4")), "0");
    c->close();
}

// First a wrong end of the window, which has to stop the save as a whole, then the same card
// corrected and saved.
TEST_F(StepCardEndToEnd, APeriodWithinAWindowKeepsItsFractionAndAWrongBoundStopsTheSave)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 5);
    ASSERT_NE(c, nullptr);
    c->rbDayInterval->setChecked(true);
    c->edDay->setValue(2);
    // The interval mode and the list of times exclude each other, so one control goes off as the
    // other comes on.
    c->rbInterval->setChecked(true);
    EXPECT_FALSE(c->edTime->isEnabled());
    EXPECT_TRUE(c->edPeriod->isEnabled());
    // The card takes minutes and stores seconds: 1.5 becomes IntervalStep="90" below and is read
    // back as 1.5.
    c->edPeriod->setValue(1.5);
    c->edBegin->setText(QStringLiteral("08:00"));
    c->edEnd->setText(QStringLiteral("25:00"));
    const QString before = value(QStringLiteral("select timetable from tbStep where id = 5"));
    // The method is called directly and not through the button, so that the Error reaches the
    // test.
    EXPECT_EQ(cardMessageOf([&] { c->apply(true); }), "Неверное время.");
    EXPECT_EQ(value(QStringLiteral("select timetable from tbStep where id = 5")), before) << "nothing was saved";
    c->edEnd->setText(QStringLiteral("18:00"));
    c->apply(true);
    const QString stored = value(QStringLiteral("select timetable from tbStep where id = 5"));
    EXPECT_TRUE(stored.contains(QStringLiteral("DayPeriod=\"day\" Day=\"2\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("TimePeriod=\"interval\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("IntervalStep=\"90\" IntervalBegin=\"08:00\" IntervalEnd=\"18:00\"/>")))
        << stored.toStdString();
    EXPECT_EQ(c->edPeriod->value(), 1.5) << "read back in minutes";
    EXPECT_FALSE(value(QStringLiteral("select nextStart from tbStep where id = 5")).isEmpty());
    c->close();
}

// Follows a parameter that holds a record: the stored value is the id, and the text shown is the
// record's name.
TEST_F(StepCardEndToEnd, AModalParameterTakesTheChosenRecordAndAClearedOneStoresNothing)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 14100);
    ASSERT_NE(c, nullptr);
    // The row is found by name, because its place follows from the type's metadata.
    int firm = -1;
    for (size_t i = 0; i < c->rows.size(); ++i)
        if (c->rows[i].name == u"Firm")
            firm = int(i);
    ASSERT_GE(firm, 0);
    EXPECT_EQ(c->rows[size_t(firm)].valueExpression, "ООО «Вендинг»") << "the name read through the list";
    int chosen = 2;
    QString chosenName = QStringLiteral("ИП Петров");
    // The choice is captured by reference, so this one lambda serves both edits: record 2 first,
    // then 0 with an empty name.
    StepChooser() = [&](TFmInterface*, QWidget*, const QString&, const QString&, const QString&, int& id,
                        QString& name) {
        id = chosen;
        name = chosenName;
        return true;
    };
    // chooseClick asks the chooser replaced above, and apply writes the answer to the row.
    TfmStepCardParam::execDialog() = [](TfmStepCardParam& d) {
        d.chooseClick();
        d.apply();
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(c->editParam(firm));
    EXPECT_EQ(c->rows[size_t(firm)].value, "2");
    EXPECT_EQ(c->rows[size_t(firm)].valueExpression, "ИП Петров");
    // Id 0 means that nothing is chosen. It is stored as an empty value element and not as "0".
    chosen = 0;
    chosenName.clear();
    EXPECT_TRUE(c->editParam(firm));
    // Restores the default chooser before chosen and chosenName go out of scope.
    StepChooser() = [](TFmInterface* fi, QWidget* parent, const QString& caption, const QString& where,
                       const QString& nameField, int& id, QString& name) {
        return ChooseModalValue(fi, parent, QStringLiteral("table_name"), nameField, where, caption, id, name);
    };
    EXPECT_EQ(c->rows[size_t(firm)].value, "");
    // The card is closed on page 2, which has to be the page the next card opens on.
    c->pageControl->setCurrentIndex(2);
    c->btOk->click();
    const QString params = value(QStringLiteral("select params from tbStep where id = 14100"));
    EXPECT_TRUE(params.contains(QStringLiteral("<name>Firm</name>\r\n    <value/>"))) << params.toStdString();

    TfmStepCard* again = editTask(*m, 14100);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pageControl->currentIndex(), 2) << "the page the card was closed on";
    again->close();
}

// A type whose metadata source the card does not support must close the card and leave the reason
// in the prompt.
TEST_F(StepCardEndToEnd, ATypeOfAnotherMetadataSourceClosesTheCardWithTheReason)
{
    RunSQL(admin, QStringLiteral("insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) "
                                 "values (14290, 'Внешний источник', 2, '')"));
    RunSQL(admin, QStringLiteral("insert into tbStep (id, name, stepType_id) values (14290, 'Задача внешнего типа', 14290)"));
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return goTo(*m, 14290); }, kCardWaitMs));
    // The command is triggered directly, because loadedCard would count the expected closing as a
    // failure.
    m->btEdit->trigger();
    QPointer<TfmStepCard> c = lastForm<TfmStepCard>(TdmSync::instance()->fiStepCard);
    ASSERT_FALSE(c.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.isNull(); }, kCardWaitMs)) << "the card let itself go";
    EXPECT_EQ(answers.lastQuestion().text, "paramsMetadataSource=2 is not implemented (TfmStepCard.updateParams).");
}

// The card's own "new" command asks for a type first, and it leaves the card it was started from
// open.
TEST_F(StepCardEndToEnd, ANewElementOfTheCardGoesThroughTheTypeChooser)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 1);
    ASSERT_NE(c, nullptr);
    // A refused type must leave the number of open cards as it was.
    const size_t open = TdmSync::instance()->fiStepCard->openForms().size();
    TfmStepTypeDialog::execDialog() = [](TfmStepTypeDialog&) { return int(QDialog::Rejected); };
    c->mnNewElement->trigger();
    EXPECT_EQ(TdmSync::instance()->fiStepCard->openForms().size(), open) << "no type, no card";
    TfmStepTypeDialog::execDialog() = [](TfmStepTypeDialog& d) {
        d.loadTypes();
        return d.table.locate(QStringLiteral("id"), TJValue(14100)) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    c->mnNewElement->trigger();
    TfmStepCard* fresh = loadedCard();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, c);
    EXPECT_EQ(fresh->windowTitle(), "Новая задача - Отчёт о параметрах запуска");
    EXPECT_EQ(fresh->rows.size(), 13u);
    fresh->close();
    c->close();
}

// Checks the rights against the state of the record. Saving needs the insert right for a new task
// and the edit right for a saved one, and the deletion mark needs a saved task and the edit right.
TEST_F(StepCardEndToEnd, TheCommandsFollowTheRightsOfTheCard)
{
    struct Case {
        const char* name;
        // "-1" opens a new task; another key opens a saved one.
        const char* key;
        // The numbers are the rights given to the card, and the flags after them are the expected
        // states of its commands.
        int canInsert, canEdit, canDelete;
        bool newElement, save, mark, remove;
    };
    const Case cases[] = {
        {"new, insert only", "-1", 1, 0, 0, true, true, false, false},
        {"new, edit and delete", "-1", 0, 1, 1, false, false, false, true},
        {"saved, edit only", "1", 0, 1, 0, false, true, true, false},
        {"saved, insert only", "1", 1, 0, 0, true, false, false, false},
        {"saved, everything", "1", 1, 1, 1, true, true, true, true},
    };
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    // The rights below are tried under an ordinary login. Admin is put back at the end for what
    // follows.
    accessValidator().setLogin(QStringLiteral("ivanov"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the card's rights vary between the cases; the monitor keeps its full set.
        rights.setRows({{kRightsObjectInterface, QStringLiteral("StepCard"), 1, c.canInsert, c.canEdit, c.canDelete},
                        {kRightsObjectInterface, QStringLiteral("StepMonitor"), 1, 1, 1, 1}});
        // Opens the card without the monitor, so the type's fields are passed as name and value
        // pairs. One parameter in the metadata is enough for loadedCard, which waits for at least
        // one row.
        TdmSync::instance()->fiStepCard->open({QStringLiteral("stepType_id"), QStringLiteral("1"),
                                               QStringLiteral("paramsMetadataSource"), QStringLiteral("1"),
                                               QStringLiteral("paramsMetadata"),
                                               QStringLiteral("<p><a><name>A</name><type>string</type></a></p>")},
                                              QLatin1String(c.key), false);
        TfmStepCard* card = loadedCard();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->mnNewElement->isEnabled(), c.newElement);
        EXPECT_EQ(card->mnApply->isEnabled(), c.save);
        EXPECT_EQ(card->btOk->isEnabled(), c.save);
        EXPECT_EQ(card->btApply->isEnabled(), c.save);
        EXPECT_EQ(card->mnDeleteRestore->isEnabled(), c.mark);
        EXPECT_EQ(card->mnDelete->isEnabled(), c.remove);
        card->close();
        // Runs the pending deletion now, so the closed card is gone before the next case opens its
        // own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    accessValidator().setLogin(QStringLiteral("Admin"));
}

// Here the card starts from the general task list, and a refused type has to end it without any
// message.
TEST_F(StepCardEndToEnd, TheTaskListMakesANewTaskOfAChosenType)
{
    auto* list = qobject_cast<TfmTable*>(TdmSync::instance()->fiStep->open({}, QString(), false));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, kCardWaitMs));
    TfmStepTypeDialog::execDialog() = [](TfmStepTypeDialog&) { return int(QDialog::Rejected); };
    list->mnNewElement->trigger();
    // The card may already be gone here. The QPointer is then null and the wait ends at once.
    QPointer<TfmStepCard> refused = lastForm<TfmStepCard>(TdmSync::instance()->fiStepCard);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.isNull(); }, kCardWaitMs)) << "no type, no card";
    EXPECT_EQ(answers.questions().size(), 0) << "and nothing to say";
    TfmStepTypeDialog::execDialog() = [](TfmStepTypeDialog& d) {
        d.loadTypes();
        return d.table.locate(QStringLiteral("id"), TJValue(1)) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    list->mnNewElement->trigger();
    TfmStepCard* c = loadedCard();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Новая задача - Резервное копирование базы данных");
    typeName(*c, QStringLiteral("Из списка задач"));
    c->btApply->click();
    const int id = c->key().toInt();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->table.locate(QStringLiteral("id"), TJValue(id)); }, kCardWaitMs))
        << "the list re-read the new task";
    c->close();
    list->close();
}

// The same fixture over a server started as one shared by several customers.
class StepCardSharedServer : public StepCardSuite {
protected:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--shared-server")}); }
};

TEST_F(StepCardSharedServer, TheVersionAndRequestFourTellTheSame)
{
    // The menu goes by the version's "+", the task card by request 4.
    TJClient client;
    ASSERT_TRUE(logIn(client));
    TAppServerInfo info;
    TSystemRequests(client).getAppServerInfo(info);
    // The two signs are read in different places, so if they differed, the menu and the card would
    // treat the same server differently.
    EXPECT_TRUE(info.isSharedServer);
    EXPECT_TRUE(client.isMultiServer());
}

// On a shared server the card still opens and takes edits; the refusal comes at the save and at
// the evaluation.
TEST_F(StepCardSharedServer, EverySaveAndEveryEvaluationIsRefused)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 1);
    ASSERT_NE(c, nullptr);
    const QString stored = value(QStringLiteral("select name from tbStep where id = 1"));
    typeName(*c, QStringLiteral("Другое имя"));
    EXPECT_EQ(cardMessageOf([&] { c->apply(true); }),
              "Редактирование параметров задач резрешено только при использовании собственного сервера Зорвикса.");
    EXPECT_EQ(value(QStringLiteral("select name from tbStep where id = 1")), stored);
    EXPECT_TRUE(c->hasChanges()) << "the changes stay in the card";

    // Carries the message out of the dialog hook, where the exception is caught.
    QString refusal;
    TfmStepCardParam::execDialog() = [&](TfmStepCardParam& d) {
        d.edExpression->setPlainText(QStringLiteral("current_date"));
        refusal = cardMessageOf([&] { d.evaluateClick(); });
        return int(QDialog::Rejected);
    };
    c->editParam(0);
    EXPECT_EQ(refusal, "Вычисление выражений разрешено только при использовании собственного сервера Зорвикса.");
    // The refused name is still unsaved, so closing asks, and the "no" has to be waiting.
    answers.answer(idNo);
    c->close();
}

// The counterpart on a server of one's own: the expression goes to the server and its result comes
// back in a message.
TEST_F(StepCardEndToEnd, EvaluationShowsTheServersResult)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    TfmStepCard* c = editTask(*m, 1);
    ASSERT_NE(c, nullptr);
    TfmStepCardParam::execDialog() = [](TfmStepCardParam& d) {
        // The expression has nothing to do with row 0, which only serves to open the editor. The
        // Rejected result leaves the row alone.
        d.edExpression->setPlainText(QStringLiteral("1 + 2"));
        d.evaluateClick();
        return int(QDialog::Rejected);
    };
    c->editParam(0);
    EXPECT_EQ(answers.lastQuestion().text, "Результат вычисления выражения: 3.");
    c->close();
}

} // namespace
