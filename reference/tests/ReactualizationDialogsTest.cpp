// The reposting dialog and its progress window without a server: how the
// choices become the request, when OK lets the dialog go, the date edits
// following their radio buttons, the break date in the caption, and the
// progress window's handling of the server's records, with and without its
// polling thread.

#include "reference/fmReactualization.h"
#include "reference/fmReactualizationProgress.h"

#include "core/connection/JClient.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Prompt.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

ZX_SUITE_LABELS(ReactualizationDialog, "unit");
ZX_SUITE_LABELS(ReactualizationProgress, "unit");
ZX_SUITE_LABELS(ReactualizationProgressLifetime, "unit");

using namespace zx;

namespace {

const QString kReactualizationQuestion = QStringLiteral(
    "Внимание!\nДепроведённые документы будут проведены.\nПродолжить?");

// ---- The options dialog ---------------------------------------------------------------

class ReactualizationDialog : public ::testing::Test {
protected:
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
};

TEST_F(ReactualizationDialog, StartsWithTheBreakDateTheLastDocumentAndPostedDocuments)
{
    TfmReactualization dialog;
    EXPECT_EQ(dialog.windowTitle(), "Проведение документов");
    EXPECT_TRUE(dialog.rbStartFirstBadDoc->isChecked());
    EXPECT_TRUE(dialog.rdEndLastDoc->isChecked());
    EXPECT_TRUE(dialog.chbActual->isChecked());
    EXPECT_FALSE(dialog.chbNonactual->isChecked());
    EXPECT_FALSE(dialog.edStartDate->isEnabled());
    EXPECT_FALSE(dialog.edEndDate->isEnabled());
    const TReactualizationRequest r = dialog.request();
    EXPECT_EQ(r.startMode, 2);
    EXPECT_EQ(r.endMode, 1);
    EXPECT_EQ(r.kinds, 0);
    // Both edits empty: no date goes.
    EXPECT_FALSE(r.startDate.isValid());
    EXPECT_FALSE(r.endDate.isValid());
}

TEST_F(ReactualizationDialog, TheChoicesBecomeModesAndKinds)
{
    enum Start { FirstDoc, Explicit, BadDoc };
    enum End { EndExplicit, LastDoc };
    const struct {
        Start start;
        End end;
        bool posted, unposted;
        int startMode, endMode, kinds;
    } cases[] = {
        {FirstDoc, LastDoc, true, false, 1, 1, 0},   {Explicit, LastDoc, true, false, 0, 1, 0},
        {BadDoc, LastDoc, true, false, 2, 1, 0},     {BadDoc, EndExplicit, true, false, 2, 0, 0},
        {FirstDoc, EndExplicit, false, true, 1, 0, 1}, {Explicit, EndExplicit, true, true, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.posted << c.unposted);
        prompt.clear();
        prompt.answer(idYes);
        TfmReactualization dialog;
        QRadioButton* starts[] = {dialog.rbStartFirstDoc, dialog.rbStartExplicit, dialog.rbStartFirstBadDoc};
        QRadioButton* ends[] = {dialog.rbEndExplicit, dialog.rdEndLastDoc};
        starts[c.start]->click();
        ends[c.end]->click();
        dialog.chbActual->setChecked(c.posted);
        dialog.chbNonactual->setChecked(c.unposted);
        dialog.show();
        dialog.btOk->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const TReactualizationRequest r = dialog.request();
        EXPECT_EQ(r.startMode, c.startMode);
        EXPECT_EQ(r.endMode, c.endMode);
        EXPECT_EQ(r.kinds, c.kinds);
        // Only posting unposted documents needs the user's word.
        EXPECT_EQ(prompt.questions().size(), c.unposted ? 1 : 0);
    }
}

TEST_F(ReactualizationDialog, TheDatesGoWhateverTheModes)
{
    TfmReactualization dialog;
    dialog.rbStartExplicit->click();
    dialog.edStartDate->setDate(QDate(2025, 3, 1));
    dialog.rbEndExplicit->click();
    dialog.edEndDate->setDate(QDate(2025, 4, 30));
    // Back to the first and last documents: the edits keep their dates.
    dialog.rbStartFirstDoc->click();
    dialog.rdEndLastDoc->click();
    const TReactualizationRequest r = dialog.request();
    EXPECT_EQ(r.startMode, 1);
    EXPECT_EQ(r.endMode, 1);
    EXPECT_EQ(r.startDate, QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    EXPECT_EQ(r.endDate, QDateTime(QDate(2025, 4, 30), QTime(0, 0)));
}

TEST_F(ReactualizationDialog, WithoutAKindOfDocumentsOkIsRefusedAndTheDialogStays)
{
    TfmReactualization dialog;
    dialog.rbStartFirstDoc->click();
    dialog.chbActual->setChecked(false);
    dialog.show();
    dialog.btOk->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Укажите тип документов.");
    // Nothing the user chose was lost.
    EXPECT_TRUE(dialog.rbStartFirstDoc->isChecked());

    // Once a kind is ticked the same dialog closes.
    dialog.chbActual->setChecked(true);
    dialog.btOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ReactualizationDialog, PostingUnpostedDocumentsAsksAndNoKeepsTheDialogOpen)
{
    TfmReactualization dialog;
    dialog.rbEndExplicit->click();
    dialog.edEndDate->setDate(QDate(2025, 2, 28));
    dialog.chbActual->setChecked(false);
    dialog.chbNonactual->setChecked(true);
    dialog.show();

    prompt.answer(idNo);
    dialog.btOk->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNo);
    EXPECT_EQ(prompt.lastQuestion().text, kReactualizationQuestion);
    // The choices are intact after No.
    EXPECT_TRUE(dialog.rbEndExplicit->isChecked());
    EXPECT_EQ(dialog.edEndDate->date(), QDate(2025, 2, 28));
    EXPECT_TRUE(dialog.chbNonactual->isChecked());
    EXPECT_FALSE(dialog.chbActual->isChecked());

    prompt.answer(idYes);
    dialog.btOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.request().kinds, 1);
    EXPECT_EQ(dialog.request().endDate, QDateTime(QDate(2025, 2, 28), QTime(0, 0)));
}

TEST_F(ReactualizationDialog, CancelClosesWithCancelWithoutAsking)
{
    TfmReactualization dialog;
    dialog.chbNonactual->setChecked(true);
    dialog.show();
    dialog.btCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(ReactualizationDialog, AnExplicitDateRadioEnablesItsEditWithTodayWhenEmpty)
{
    const QDate today = QDate::currentDate();
    TfmReactualization dialog;
    struct Section {
        QRadioButton* explicitButton;
        QList<QRadioButton*> others;
        QDateEdit* edit;
    };
    const Section sections[] = {
        {dialog.rbStartExplicit, {dialog.rbStartFirstDoc, dialog.rbStartFirstBadDoc}, dialog.edStartDate},
        {dialog.rbEndExplicit, {dialog.rdEndLastDoc}, dialog.edEndDate},
    };
    for (const Section& s : sections) {
        SCOPED_TRACE(s.edit->objectName().toStdString());
        s.explicitButton->click();
        EXPECT_TRUE(s.edit->isEnabled());
        EXPECT_EQ(s.edit->date(), today);
        for (QRadioButton* other : s.others) {
            s.edit->setDate(QDate(2024, 12, 31));
            other->click();
            EXPECT_FALSE(s.edit->isEnabled());
            // A date already there is kept when its radio is chosen again.
            s.explicitButton->click();
            EXPECT_TRUE(s.edit->isEnabled());
            EXPECT_EQ(s.edit->date(), QDate(2024, 12, 31));
        }
    }
    // Each section's radios leave the other section's edit alone.
    dialog.rbStartFirstDoc->click();
    EXPECT_FALSE(dialog.edStartDate->isEnabled());
    EXPECT_TRUE(dialog.edEndDate->isEnabled());
}

TEST_F(ReactualizationDialog, RefreshWritesTheBreakDateIntoTheCaption)
{
    const QString base = QStringLiteral("Дата нарушения последовательности проведения");
    const struct {
        QDateTime date;
        QString expected;
    } cases[] = {
        {QDateTime(QDate(2025, 3, 14), QTime(0, 0)),
         base + " - " + DateText(QDate(2025, 3, 14))},
        {QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7)),
         base + " - " + DateText(QDate(2025, 3, 14)) + " 09:05:07"},
        {QDateTime(), base + " - отсутствует"},
    };
    for (const auto& c : cases) {
        TfmReactualization dialog;
        EXPECT_EQ(dialog.rbStartFirstBadDoc->text(), base);
        int asked = 0;
        dialog.BadDate = [&] {
            ++asked;
            return c.date;
        };
        dialog.show();
        // A click on the link asks the server.
        QTest::mouseClick(dialog.lbRefreshBadDate, Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dialog.rbStartFirstBadDoc->text(), c.expected);
        // The caption changes; the choice does not.
        EXPECT_TRUE(dialog.rbStartFirstBadDoc->isChecked());
    }
}

TEST_F(ReactualizationDialog, AFailedRefreshLeavesTheCaptionAsItWas)
{
    TfmReactualization dialog;
    dialog.BadDate = [] { return QDateTime(QDate(2025, 1, 2), QTime(0, 0)); };
    dialog.refreshBadDate();
    const QString before = dialog.rbStartFirstBadDoc->text();
    dialog.BadDate = []() -> QDateTime { throw Error(QStringLiteral("Нет связи с сервером")); };
    dialog.show();
    QTest::mouseClick(dialog.lbRefreshBadDate, Qt::LeftButton);
    EXPECT_EQ(dialog.rbStartFirstBadDoc->text(), before);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Нет связи с сервером");
}

// ---- The progress window ------------------------------------------------------------------

TReactulizationInfo reactualizationRecord(int total, int posted, int tableId = 0, double finish = 0,
                                          const QString& error = QString())
{
    TReactulizationInfo r;
    r.processId = 42;
    r.docsToPost = total;
    r.docsPosted = posted;
    r.tableId = tableId;
    r.value5 = tableId > 0 ? 345 : 0;
    r.docNo = tableId > 0 ? QStringLiteral("Р-00007") : QString();
    r.docDate = tableId > 0 ? 45731.0 : 0; // 2025-03-15
    r.finishTime = finish;
    r.errorText = error;
    return r;
}

// Answers polls from a script; the last answer repeats. A step may fail.
struct ScriptedReactualization {
    struct Step {
        TReactulizationInfo info;
        QString failure;
    };
    void poll(int processId, TReactulizationInfo& info)
    {
        std::lock_guard lock(mutex);
        ++polls;
        lastProcess = processId;
        const Step step = steps.size() > 1 ? steps.front() : steps.back();
        if (steps.size() > 1)
            steps.pop_front();
        if (!step.failure.isEmpty())
            throw Error(step.failure);
        info = step.info;
    }
    std::mutex mutex;
    std::deque<Step> steps;
    std::atomic<int> polls{0};
    std::atomic<int> lastProcess{0};
};

class ReactualizationProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.Poll = [this](int id, TReactulizationInfo& info) { script.poll(id, info); };
        window.CancelReactualization = [this](int id) { cancelled.push_back(id); };
        window.TableCaption = [](int id) { return id == 12 ? QStringLiteral("Продажа") : QStringLiteral("tbOther"); };
        window.PollIntervalMs = 1;
        window.setProcessId(42);
    }

    // Runs the window until the condition holds; the deadline only keeps a
    // broken build from hanging.
    static void runUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(done());
    }

    ScriptedReactualization script;
    std::vector<int> cancelled;
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    TfmReactualizationProgress window;
};

TEST_F(ReactualizationProgress, StartsWithTheCountAndTheCurrentDocumentHidden)
{
    EXPECT_EQ(window.windowTitle(), "Проведение документов");
    EXPECT_TRUE(window.isModal());
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_TRUE(window.lbCount->isHidden());
    EXPECT_TRUE(window.lbCurrentDoc->isHidden());
    EXPECT_EQ(window.lbCurrentDoc->text(), "Текущий документ:");
    EXPECT_EQ(window.btCancel->text(), "Отмена");
}

TEST_F(ReactualizationProgress, EachRecordUpdatesTheWindow)
{
    const QString date = DateText(QDate(2025, 3, 15));
    const struct {
        const char* what;
        TReactulizationInfo record;
        bool countShown;
        QString count;
        int maximum, value;
        bool docShown;
        QString doc;
        int result; // -1: still open
        TPromptKind promptKind;
        QString message;
    } cases[] = {
        {"nothing posted yet", reactualizationRecord(10, 0), false, "", 100, 0, false, "", -1, {}, ""},
        {"some posted", reactualizationRecord(10, 3), true, "Проведено 3 из 10 документов", 10, 3, false, "", -1, {}, ""},
        {"current document", reactualizationRecord(10, 4, 12), true, "Проведено 4 из 10 документов", 10, 4, true,
         "Продажа №Р-00007 от " + date, -1, {}, ""},
        {"a document before any is counted", reactualizationRecord(10, 0, 30), false, "", 100, 0, true,
         "tbOther №Р-00007 от " + date, -1, {}, ""},
        {"server error", reactualizationRecord(10, 5, 12, 0, "Ошибка проведения документа"), true,
         "Проведено 5 из 10 документов", 10, 5, true, "Продажа №Р-00007 от " + date, QDialog::Rejected,
         TPromptKind::Warning, "Ошибка проведения документа"},
        {"finished", reactualizationRecord(7, 7, 0, 45731.5), true, "Проведено 7 из 7 документов", 7, 7, false, "",
         QDialog::Accepted, TPromptKind::Info, "Проведено документов: 7."},
        {"finished with nothing to post", reactualizationRecord(0, 0, 0, 45731.5), false, "", 100, 0, false, "",
         QDialog::Accepted, TPromptKind::Info, "Проведено документов: 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        TfmReactualizationProgress w;
        w.TableCaption = window.TableCaption;
        w.CancelReactualization = window.CancelReactualization;
        w.setResult(-1);
        w.showInfo(c.record);
        EXPECT_EQ(!w.lbCount->isHidden(), c.countShown);
        if (c.countShown) {
            EXPECT_EQ(w.lbCount->text(), c.count);
        }
        EXPECT_EQ(w.ProgressBar->maximum(), c.maximum);
        EXPECT_EQ(w.ProgressBar->value(), c.value);
        EXPECT_EQ(!w.lbCurrentDoc->isHidden(), c.docShown);
        if (c.docShown) {
            EXPECT_EQ(w.lbDoc->text(), c.doc);
        }
        EXPECT_EQ(w.result(), c.result);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompt.questions().isEmpty());
        } else {
            ASSERT_EQ(prompt.questions().size(), 1);
            EXPECT_EQ(prompt.lastQuestion().kind, c.promptKind);
            EXPECT_EQ(prompt.lastQuestion().text, c.message);
        }
    }
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(ReactualizationProgress, APostedZeroKeepsTheLastCountAndBar)
{
    window.showInfo(reactualizationRecord(10, 6));
    window.showInfo(reactualizationRecord(12, 0));
    EXPECT_EQ(window.lbCount->text(), "Проведено 6 из 10 документов");
    EXPECT_EQ(window.ProgressBar->maximum(), 10);
    EXPECT_EQ(window.ProgressBar->value(), 6);
}

TEST_F(ReactualizationProgress, TheCurrentDocumentIsNamedByTheSchemasTableCaptionElseItsName)
{
    TJClient client;
    DatabaseStructureOf(client).loadFromXML(QStringLiteral(
        "<t><table><name>tbDocSale</name><caption>Продажа</caption><table_id>12</table_id></table>"
        "<table><name>tbDocMove</name><caption></caption><table_id>13</table_id></table></t>"));
    const QString date = DateText(QDate(2025, 3, 15));
    const struct {
        int tableId;
        QString doc;
    } cases[] = {{12, "Продажа №Р-00007 от " + date},
                 {13, "tbDocMove №Р-00007 от " + date},
                 // Unknown to the schema: its id, and the run's end still closes the window.
                 {99, "99 №Р-00007 от " + date}};
    for (const auto& c : cases) {
        TfmReactualizationProgress w;
        w.setConnection(&client);
        w.setResult(-1);
        w.showInfo(reactualizationRecord(3, 3, c.tableId, 45731.5));
        EXPECT_EQ(w.lbDoc->text(), c.doc);
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
}

TEST_F(ReactualizationProgress, PollsUntilTheRunFinishesAndClosesWithOk)
{
    script.steps = {{reactualizationRecord(3, 0), {}},
                    {reactualizationRecord(3, 2, 12), {}},
                    {reactualizationRecord(3, 3, 12, 45731.5), {}}};
    window.show();
    // Closed from within the hand-over, the window joins its poller right after.
    runUntil([&] { return !window.isVisible() && !window.polling(); });
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(script.lastProcess.load(), 42);
    EXPECT_EQ(script.polls.load(), 3);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Проведено документов: 3.");
    EXPECT_EQ(window.ProgressBar->value(), 3);
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(ReactualizationProgress, AFailedPollEndsThePollingWithAWarningAndTheWindowWaitsForCancel)
{
    script.steps = {{reactualizationRecord(5, 1), {}}, {{}, "Соединение разорвано"}};
    window.show();
    // The poller ends on its thread; its warning reaches the window after.
    runUntil([&] { return window.pollEnded() && !prompt.questions().empty(); });
    const int polls = script.polls.load();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(script.polls.load(), polls);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Соединение разорвано");
    EXPECT_EQ(window.lbCount->text(), "Проведено 1 из 5 документов");

    window.btCancel->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled, std::vector<int>{42});
}

TEST_F(ReactualizationProgress, CancelTellsTheServerStopsPollingAndClosesWithCancel)
{
    script.steps = {{reactualizationRecord(100, 1), {}}};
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
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(ReactualizationProgress, AFailedCancelIsAWarningAndTheWindowStillCloses)
{
    window.CancelReactualization = [](int) { throw Error("Процесс не найден"); };
    script.steps = {{reactualizationRecord(100, 1), {}}};
    window.show();
    window.btCancel->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, "Процесс не найден");
}

TEST_F(ReactualizationProgress, NeitherEscapeNorClosingEndsTheWindow)
{
    script.steps = {{reactualizationRecord(100, 1), {}}};
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.polling());
    EXPECT_TRUE(cancelled.empty());
    window.btCancel->click();
    EXPECT_FALSE(window.isVisible());
}

// Destroyed at once after the run closed it, as a modal showing does, the
// window joins its poller even with the join it asked for still queued.
TEST(ReactualizationProgressLifetime, AWindowClosedByTheRunCanBeDestroyedAtOnce)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    for (int round = 0; round < 5; ++round) {
        ScriptedReactualization script;
        script.steps = {{reactualizationRecord(1, 1, 0, 45731.5), {}}};
        auto window = std::make_unique<TfmReactualizationProgress>();
        window->Poll = [&](int id, TReactulizationInfo& info) { script.poll(id, info); };
        window->PollIntervalMs = 1;
        window->setProcessId(1);
        window->show();
        QDeadlineTimer deadline(20000);
        while (window->isVisible() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Accepted);
        window.reset();
    }
}

} // namespace
