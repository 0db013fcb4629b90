// Reposting on zx-server through the journal's action and the progress
// window: the break date behind "Обновить", a reposting from it that goes
// over exactly the documents of the period and clears the break, a start the
// server refuses, and "Отмена" stopping a run.

#include "core/connection/SystemRequests.h"
#include "core/text/Prompt.h"
#include "reference/fmReactualization.h"
#include "reference/fmReactualizationProgress.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ReactualizationEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Calls work once on the first visible top-level window of that class, as
// soon as it shows; the watch ends with the scope.
template <class Window>
class WhenReactualizationWindowShows {
public:
    explicit WhenReactualizationWindowShows(std::function<void(Window&)> work) : m_work(std::move(work))
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<Window*>(w);
                if (!window || !window->isVisible())
                    continue;
                m_timer.stop();
                m_shown = true;
                m_work(*window);
                return;
            }
        });
        m_timer.start();
    }
    bool shown() const { return m_shown; }

private:
    std::function<void(Window&)> m_work;
    QTimer m_timer;
    bool m_shown = false;
};

// What the progress window showed when a message came up over it.
struct ReactualizationProgressSeen {
    QString count;
    int maximum = -1;
    int value = -1;
    QString doc;
};

// Answers as the script does and notes the progress window's state at each
// message: the window closes right after its last one.
class ReactualizationPromptWatch : public TPromptService {
public:
    explicit ReactualizationPromptWatch(TScriptedPrompt& script) : m_script(script) {}
    int ask(TPromptKind kind, const QString& caption, const QString& text) override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<TfmReactualizationProgress*>(w);
            if (!progress || !progress->isVisible())
                continue;
            seen.count = progress->lbCount->isHidden() ? QString() : progress->lbCount->text();
            seen.maximum = progress->ProgressBar->maximum();
            seen.value = progress->ProgressBar->value();
            seen.doc = progress->lbCurrentDoc->isHidden() ? QString() : progress->lbDoc->text();
        }
        return m_script.ask(kind, caption, text);
    }
    ReactualizationProgressSeen seen;

private:
    TScriptedPrompt& m_script;
};

} // namespace

// Reposting writes the documents' posting state: a server of its own.
class ReactualizationEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    QDateTime badDate() { return TSystemRequests(admin).getReactualizationBadDate(); }

    TfmTable* journal() { return openLoadedList("fiDocJourn"); }

    // The posting order as the demo leaves it, broken where its sale of 46
    // days ago was entered after the later sales were posted, whatever the
    // tests before did to it: the break is the earliest date recorded.
    static QDateTime demoBreak() { return demoAt(-46, QTime(10, 20)); }
    void breakAsInDemo()
    {
        exec(QStringLiteral("delete from tbPostingBreak"));
        exec(QStringLiteral("insert into tbPostingBreak (breakDt) values ('%1')")
                 .arg(demoBreak().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    }

    // Posted sales of a day far after the demo's documents, by SQL: the
    // server has not posted them yet. Their rule finds each without lines.
    void addSales(const std::vector<std::pair<int, QDateTime>>& sales, const QString& note = QString())
    {
        for (const auto& [id, dt] : sales)
            exec(QStringLiteral("insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, amount, "
                                "note) values (%1, 1, 'Ч-%1', '%2', '%3', 1, 2, 0, %4)")
                     .arg(id)
                     .arg(dt.toString(QStringLiteral("yyyy-MM-dd")), dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                          note.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + note + QLatin1Char('\'')));
    }
    // The journal's action over the posted documents of one day, both ends
    // given in the dialog by date alone.
    void repostDay(const QDate& day)
    {
        TfmTable* list = journal();
        ASSERT_TRUE(list);
        WhenReactualizationWindowShows<TfmReactualization> options([day](TfmReactualization& d) {
            d.rbStartExplicit->click();
            d.edStartDate->setDate(day);
            d.rbEndExplicit->click();
            d.edEndDate->setDate(day);
            d.btOk->click();
        });
        const auto progress = watchProgress();
        RepostDocumentsFromJournal(list);
        ASSERT_TRUE(options.shown());
        ASSERT_TRUE(progress->shown());
    }

    using ProgressShown = WhenReactualizationWindowShows<TfmReactualizationProgress>;
    static std::unique_ptr<ProgressShown> watchProgress()
    {
        return std::make_unique<ProgressShown>([](TfmReactualizationProgress&) {});
    }

    TScriptedPrompt prompt;
    ReactualizationPromptWatch watch{prompt};
    TPromptServiceScope scope{&watch};
};

TEST_F(ReactualizationEndToEnd, RefreshShowsTheDateFromWhichThePostingOrderIsBroken)
{
    breakAsInDemo();
    TfmReactualization dialog;
    dialog.setConnection(&admin);
    dialog.show();
    QTest::mouseClick(dialog.lbRefreshBadDate, Qt::LeftButton);
    EXPECT_EQ(dialog.rbStartFirstBadDoc->text(),
              "Дата нарушения последовательности проведения - " + ReactualizationDateTimeText(demoBreak()));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(ReactualizationEndToEnd, AStartTheServerRefusesIsShownWithoutAProgressWindow)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = journal();
    ASSERT_TRUE(list);
    // From an explicit date left empty: the server has no date to start from.
    WhenReactualizationWindowShows<TfmReactualization> options([](TfmReactualization& d) {
        d.rbStartExplicit->click();
        d.edStartDate->setDate(d.edStartDate->minimumDate());
        d.btOk->click();
    });
    const auto progress = watchProgress();
    const QString error = errorOf([&] { RepostDocumentsFromJournal(list); });
    ASSERT_TRUE(options.shown());
    EXPECT_EQ(error, "Не указана начальная дата проведения документов.");
    QApplication::processEvents();
    EXPECT_FALSE(progress->shown());
    // Nothing was started: the order is as broken as before.
    EXPECT_TRUE(badDate().isValid());
}

TEST_F(ReactualizationEndToEnd, RepostingFromTheBreakDateGoesOverThePeriodsPostedDocumentsAndMendsTheOrder)
{
    breakAsInDemo();
    TfmMain main(context);
    main.show();
    TfmTable* list = journal();
    ASSERT_TRUE(list);
    const QDateTime broken = badDate();
    ASSERT_EQ(broken, demoBreak());
    const QString from = broken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const int expected = value("select count(*) from tbDocJourn where isActual = 1 and isDeleted = 0 and docDt >= '"
                               + from + "'")
                             .toInt();
    const int posted = value(QStringLiteral("select count(*) from tbDocJourn where isActual = 1 and isDeleted = 0")).toInt();
    ASSERT_GT(expected, 1);
    // The period leaves posted documents out, or a run over all would pass too.
    ASSERT_LT(expected, posted);
    // The run ends on the latest posted document, named by its table's caption.
    const QString last = value(QStringLiteral(
        "select first 1 t.caption || ' №' || j.docNo from tbDocJourn j join tbTable t on t.id = j.table_id "
        "where j.isActual = 1 and j.isDeleted = 0 order by j.docDt desc, j.table_id desc, j.docId desc"));
    const QDateTime lastDt = QDateTime::fromString(
        value(QStringLiteral("select first 1 substring(cast(docDt as varchar(24)) from 1 for 19) from tbDocJourn where isActual = 1 "
                             "and isDeleted = 0 order by docDt desc")),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(lastDt.isValid());
    const QString unposted = QStringLiteral("select count(*) from tbDocJourn where isActual = 0 and isDeleted = 0");
    const QString unpostedBefore = value(unposted);

    // The dialog as it opens: from the break date to the last document, posted ones.
    WhenReactualizationWindowShows<TfmReactualization> options([](TfmReactualization& d) { d.btOk->click(); });
    const auto progress = watchProgress();
    RepostDocumentsFromJournal(list);
    ASSERT_TRUE(options.shown());
    ASSERT_TRUE(progress->shown());

    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Info);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Проведено документов: %1.").arg(expected));
    const ReactualizationProgressSeen& seen = watch.seen;
    EXPECT_EQ(seen.count, QStringLiteral("Проведено %1 из %1 документов").arg(expected));
    EXPECT_EQ(seen.maximum, expected);
    EXPECT_EQ(seen.value, expected);
    EXPECT_EQ(seen.doc, last + " от " + ReactualizationDateTimeText(lastDt));
    // Posted documents only: those waiting unposted still wait.
    EXPECT_EQ(value(unposted), unpostedBefore);
    // Reposted from the break, the order holds again.
    EXPECT_FALSE(badDate().isValid());
}

TEST_F(ReactualizationEndToEnd, CancelStopsTheRunWhereItGot)
{
    TfmMain main(context);
    main.show();
    // Every posted document from the first one: more than one poll's worth.
    const int id = TSystemRequests(admin).startReactualization(1, 1, 30, QString(), 0, QDateTime(), QDateTime());
    ASSERT_GT(id, 0);

    // Pressed once the first documents are reposted.
    QString shownCount;
    WhenReactualizationWindowShows<TfmReactualizationProgress> cancel([&](TfmReactualizationProgress& w) {
        QPointer<TfmReactualizationProgress> guard(&w);
        auto* tick = new QTimer(&w);
        QObject::connect(tick, &QTimer::timeout, [guard, &shownCount] {
            if (!guard || guard->lbCount->isHidden())
                return;
            shownCount = guard->lbCount->text();
            guard->btCancel->click();
        });
        tick->start(1);
    });
    ShowReactualizationProgress(&main, id);
    ASSERT_TRUE(cancel.shown());
    EXPECT_TRUE(prompt.questions().isEmpty());

    // The run stays where "Отмена" left it, however often it is asked.
    TReactulizationInfo first;
    TSystemRequests(admin).getReactualizationInfo(id, first);
    TReactulizationInfo later;
    TSystemRequests(admin).getReactualizationInfo(id, later);
    EXPECT_EQ(shownCount, QStringLiteral("Проведено %1 из %2 документов").arg(first.docsPosted).arg(first.docsToPost));
    EXPECT_GT(first.docsPosted, 0);
    EXPECT_LT(first.docsPosted, first.docsToPost);
    EXPECT_EQ(later.docsPosted, first.docsPosted);
    EXPECT_TRUE(later.isFinished());
    EXPECT_EQ(later.errorText, "Перепроведение прервано пользователем.");
}

// A period ending on a day the dialog gives takes that day to its last second
// and stops before the next midnight: the window counts what the server took.
TEST_F(ReactualizationEndToEnd, ThePeriodsLastDayEndsBeforeTheNextMidnight)
{
    TfmMain main(context);
    main.show();
    const QDate day = demoDay(3000);
    addSales({{71001, QDateTime(day, QTime(0, 0))},
              {71002, QDateTime(day, QTime(23, 59, 59))},
              {71003, QDateTime(day.addDays(1), QTime(0, 0))}});
    repostDay(day);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Проведено документов: 2."));
    EXPECT_EQ(watch.seen.count, QStringLiteral("Проведено 2 из 2 документов"));
    EXPECT_EQ(watch.seen.doc, QStringLiteral("Реализация товаров и услуг №Ч-71002 от ")
                                  + ReactualizationDateTimeText(QDateTime(day, QTime(23, 59, 59))));
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, '-') from tbDocSale where id = 71003")), "-");
}

// A document the server cannot post ends the run: the window shows the
// server's words as a warning, after counting what was posted before it.
TEST_F(ReactualizationEndToEnd, ADocumentThatCannotBePostedEndsTheRunWithTheServersWords)
{
    TfmMain main(context);
    main.show();
    const QDate day = demoDay(3010);
    // Refuses only the sale noted as broken, whatever runs after.
    exec(QStringLiteral("create exception tdRepostRefused 'Документ не проводится.'"));
    exec(QStringLiteral("create trigger tdRepostRefuse for tbDocSale active before update position 50 as begin "
                        "if (new.note = 'сломан' and new.actError is not null) then exception tdRepostRefused; end"));
    addSales({{71011, QDateTime(day, QTime(10, 0))}, {71013, QDateTime(day, QTime(12, 0))}});
    addSales({{71012, QDateTime(day, QTime(11, 0))}}, QStringLiteral("сломан"));
    repostDay(day);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    const QString text = prompt.lastQuestion().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Документ № Ч-71012 от %1 не проведён: ")
                                    .arg(QDateTime(day, QTime(11, 0)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Документ не проводится."))) << text.toStdString();
    EXPECT_EQ(watch.seen.count, QStringLiteral("Проведено 1 из 3 документов"));
    // The one after it was never reached.
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, '-') from tbDocSale where id = 71013")), "-");
}
