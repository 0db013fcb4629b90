// The merge dialog's checks and the progress window over a scripted server:
// a merge that finishes, one the server fails, a poll that fails, and a
// cancel while polling.

#include "framework/dialogs/fmMerge.h"
#include "framework/dialogs/fmMergeProgress.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/grid/ButtonEdit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

using namespace zx;

namespace {

// Returns the text of an Error, or a marker when the work went through, so that a table of cases
// can expect success in the same column as the messages. Other exceptions pass through.
QString mergeMessageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// ---- The dialog ------------------------------------------------------------------------

class MergeDialogTest : public ::testing::Test {
protected:
    // The posted row with id 7 stays the current record, and prepare takes the first element from
    // it. Linking list.Card to the card is what lets the dialog find the list to choose from.
    void SetUp() override
    {
        table.TableName = "tbGoods";
        table.addField("id", TFieldType::Integer);
        table.addField("isFolder", TFieldType::Integer);
        table.addField("name", TFieldType::String, 100);
        table.open();
        table.append();
        table.fieldByName("id")->setValue(TJValue(7));
        table.fieldByName("name")->setValue(TJValue(QStringLiteral("Кофе")));
        table.post();
        list.Card = &card;
    }

    QObject owner;
    TFmInterface card{&owner, "fiGoodsCard"};
    TFmInterface list{&owner, "fiGoods"};
    TJTable table;
};

TEST_F(MergeDialogTest, TheCardsRecordIsTheFirstElement)
{
    TfmMerge dialog;
    dialog.prepare(&card, &table, "name");
    EXPECT_EQ(dialog.firstId(), 7);
    EXPECT_EQ(dialog.firstName(), "Кофе");
    EXPECT_EQ(dialog.secondId(), 0);
    EXPECT_EQ(dialog.chooserInterface(), &list);
}

// Ids 0 and -1 count as no first element. 7 with 7 is refused although the names given are a and
// b, so ids are compared, not names. setElement replaces the first element that prepare took from
// the record.
TEST_F(MergeDialogTest, TheChoicesAreCheckedBeforeAnyRequest)
{
    const struct {
        qint64 first, second;
        const char* message;
    } cases[] = {{0, 5, "Выберите первый элемент."},
                 {-1, 5, "Выберите первый элемент."},
                 {7, 0, "Выберите второй элемент."},
                 {7, 7, "Второй элемент совпадает с первым элементом."},
                 {7, 8, "<no error>"}};
    for (const auto& c : cases) {
        TfmMerge dialog;
        dialog.prepare(&card, &table, "name");
        dialog.setElement(1, c.first, "a");
        dialog.setElement(2, c.second, "b");
        EXPECT_EQ(mergeMessageOf([&] { dialog.btOkClick(); }), QString::fromUtf8(c.message)) << c.first << " " << c.second;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, QString::fromUtf8(c.message) == "<no error>");
    }
}

TEST_F(MergeDialogTest, ChoosingAsksTheListOfTheCardForElementsOnly)
{
    TfmMerge dialog;
    dialog.prepare(&card, &table, "name");
    QString askedWhere, askedCaption, askedTable;
    TFmInterface* askedList = nullptr;
    // Stands in for showing the list. The choice comes back through id and name, and true tells
    // the dialog to take them: 9 becomes the second element.
    dialog.Choose = [&](TFmInterface* l, const QString& t, const QString& where, const QString& caption, int& id,
                        QString& name) {
        askedList = l;
        askedTable = t;
        askedWhere = where;
        askedCaption = caption;
        id = 9;
        name = "Чай";
        return true;
    };
    dialog.edSecond->clickButton(0);
    EXPECT_EQ(askedList, &list);
    EXPECT_EQ(askedTable, "tbGoods");
    EXPECT_EQ(askedWhere, "Main.isFolder = 0");
    EXPECT_EQ(askedCaption, "Выбор второго элемента");
    EXPECT_EQ(dialog.secondId(), 9);
    EXPECT_EQ(dialog.secondName(), "Чай");

    qint64 opened = 0;
    dialog.OpenElement = [&](qint64 id) { opened = id; };
    dialog.edSecond->clickButton(1);
    EXPECT_EQ(opened, 9);
}

TEST_F(MergeDialogTest, WithoutAListOfTheCardChoosingIsRefused)
{
    list.Card = nullptr;
    TfmMerge dialog;
    dialog.prepare(&card, &table, "name");
    EXPECT_EQ(mergeMessageOf([&] { dialog.editButtonClick(1, 0); }),
              "Не удалось найти табличную форму для элементов данного типа.");
}

// ---- The progress window ------------------------------------------------------------------

// Answers polls from a script; the last answer repeats. A step may fail.
struct ScriptedMerge {
    struct Step {
        TMergeInfo info;
        QString failure;
    };
    // Runs on the window's polling thread while the test's thread looks on, hence the lock around
    // the steps and the atomic counters. There must be at least one step before the first poll, as
    // an empty deque has no front or back.
    void poll(int processId, TMergeInfo& info)
    {
        std::lock_guard lock(mutex);
        ++polls;
        lastProcess = processId;
        // The last step is never removed. With three steps, polls 1 and 2 each take one off and
        // every later poll gets the third.
        const Step step = steps.size() > 1 ? steps.front() : steps.back();
        if (steps.size() > 1)
            steps.pop_front();
        // Thrown after polls was raised, so a failed poll is counted too, and info stays
        // untouched.
        if (!step.failure.isEmpty())
            throw Error(step.failure);
        info = step.info;
    }
    std::mutex mutex;
    std::deque<Step> steps;
    std::atomic<int> polls{0};
    std::atomic<int> lastProcess{0};
};

// The tests give finish as 0 for a merge still going and as 46000.5 for one that ended; an error
// text ends it without a finish time.
TMergeInfo progress(int total, int done, double finish = 0, const QString& error = QString())
{
    TMergeInfo m;
    m.status = "Замена ссылок";
    m.refsToReplace = total;
    m.refsReplaced = done;
    m.finishTime = finish;
    m.errorText = error;
    return m;
}

class MergeProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callbacks are set before prepare and show, so polling meets them in place. They
        // replace the server: the script answers, and cancelled keeps the process ids that were
        // asked to stop.
        window.Poll = [this](int id, TMergeInfo& info) { script.poll(id, info); };
        window.CancelMerge = [this](int id) { cancelled.push_back(id); };
        window.TableCaption = [](int id) { return id == 4 ? QStringLiteral("Продажа") : QStringLiteral("?"); };
        window.PollIntervalMs = 1;
        window.prepare(nullptr, "Кофе", "Кофе (дубль)", 42);
    }

    // Runs the window until it closes or the condition holds; the deadline
    // only keeps a broken build from hanging.
    void runUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(20000);
        // What the poller reads reaches the window through the event loop, so a plain sleep here
        // would leave the window unchanged.
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(done());
    }

    ScriptedMerge script;
    std::vector<int> cancelled;
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    // Last of the members and so destroyed first, while the script, the list and the prompt that
    // its callbacks and messages use are still alive.
    TfmMergeProgress window;
};

// Exactly 3 polls for 3 steps: the finish time in the third answer ends polling. The closing is
// the window's own, so the server is not asked to cancel.
TEST_F(MergeProgressTest, AFinishedMergeReportsTheReplacementsAndClosesWithOk)
{
    script.steps = {{progress(3, 0), {}}, {progress(3, 2), {}}, {progress(3, 3, 46000.5), {}}};
    window.show();
    // Closed from within the hand-over, the window joins its poller right after.
    runUntil([&] { return !window.isVisible() && !window.polling(); });
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(script.lastProcess.load(), 42);
    EXPECT_EQ(script.polls.load(), 3);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
    EXPECT_EQ(prompt.lastQuestion().text, "Выполнено замен: 3.");
    EXPECT_EQ(window.lbDoneRefCount->text(), "3");
    EXPECT_EQ(window.ProgressBar->maximum(), 3);
    EXPECT_EQ(window.ProgressBar->value(), 3);
    EXPECT_TRUE(cancelled.empty());
}

// Destroyed at once after the merge closed it, as a modal showing does, the
// window joins its poller even with the join it asked for still queued.
TEST(MergeProgressLifetime, AWindowClosedByTheMergeCanBeDestroyedAtOnce)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    for (int round = 0; round < 5; ++round) {
        // Made anew in each round and before the window, so that it outlives a poller still
        // running when the window is destroyed.
        ScriptedMerge script;
        script.steps = {{progress(1, 1, 46000.5), {}}};
        auto window = std::make_unique<TfmMergeProgress>();
        window->Poll = [&](int id, TMergeInfo& info) { script.poll(id, info); };
        window->PollIntervalMs = 1;
        window->prepare(nullptr, "a", "b", 1);
        window->show();
        QDeadlineTimer deadline(20000);
        // Ends as soon as the window is hidden, without waiting for polling to be over, so that
        // reset meets the poller in whatever state it is. Five rounds give the timing some chance
        // to differ.
        while (window->isVisible() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Accepted);
        window.reset();
    }
}

// An error text in an answer that did arrive means the merge itself failed: the window closes on
// its own and sends no cancel.
TEST_F(MergeProgressTest, AnErrorOfTheServerIsShownAndClosesWithCancel)
{
    script.steps = {{progress(5, 1), {}}, {progress(5, 1, 0, "Нарушение ссылочной целостности"), {}}};
    window.show();
    runUntil([&] { return !window.isVisible(); });
    EXPECT_EQ(window.result(), QDialog::Rejected);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Нарушение ссылочной целостности");
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(MergeProgressTest, AFailedPollStopsPollingButTheWindowStaysUntilCancel)
{
    script.steps = {{progress(5, 1), {}}, {{}, "Соединение разорвано"}};
    window.show();
    runUntil([&] { return window.pollFailed(); });
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Соединение разорвано");
    // Taken after the failure is known; with an interval of 1 ms, a poller still running would
    // raise the count during the rounds below.
    const int polls = script.polls.load();
    // Nothing polls any more, however long the window stays.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(script.polls.load(), polls);
    EXPECT_EQ(window.lbRefCount->text(), "5");

    // A failed poll tells nothing about the merge on the server, so Cancel still asks for process
    // 42 to stop.
    window.btCancel->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled, std::vector<int>{42});
}

TEST_F(MergeProgressTest, CancelAsksTheServerStopsPollingAndClosesWithCancel)
{
    // This one step repeats without end, so the merge never finishes by itself, and the wait for 2
    // polls makes Cancel fall into running polling. polling() is checked with no event processed
    // after the click, so Cancel has to stop the poller before it returns.
    script.steps = {{progress(100, 1), {}}};
    window.show();
    runUntil([&] { return script.polls.load() >= 2; });
    window.btCancel->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.polling());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled, std::vector<int>{42});
    const int polls = script.polls.load();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(script.polls.load(), polls);
}

TEST_F(MergeProgressTest, AFailedCancelIsAWarningAndTheWindowStillCloses)
{
    window.CancelMerge = [](int) { throw Error("Процесс не найден"); };
    window.btCancelClick();
    EXPECT_EQ(window.result(), QDialog::Rejected);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Процесс не найден");
}

TEST_F(MergeProgressTest, TheCurrentObjectNamesItsTableAndDocumentDate)
{
    TMergeInfo m = progress(10, 4);
    m.tableId = 4;
    m.objectName = "15";
    // Shown directly, without a poll. An object without a date is written after its table's
    // caption and a colon; with a date it takes the document form with its number, so 15 becomes
    // №15.
    window.showInfo(m);
    EXPECT_EQ(window.lbCurrentObject->text(), "Продажа: 15");
    m.objectDate = 45658; // 2025-01-01
    window.showInfo(m);
    EXPECT_TRUE(window.lbCurrentObject->text().startsWith("Продажа №15 от ")) << window.lbCurrentObject->text().toStdString();
    EXPECT_EQ(window.lbStatus->text(), "Замена ссылок");
    EXPECT_EQ(window.ProgressBar->value(), 4);
}

} // namespace
