// The SIM balance history and the GSM chart on the shared demo server,
// opened from the terminal card and the machine card as the user opens them.
// The demo gives terminal 301's SIM card two months of daily answers with two
// top-ups and one unread answer, and every terminal a month of signal rows
// with gaps; the tests only read.

#include "core/data/Field.h"
#include "core/text/Translate.h"
#include "fleet/link/fmGSMSignal.h"
#include "fleet/link/fmSimCardBalance.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(SimBalanceEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

class SimBalanceEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { shareServer(); }

protected:
    // Works on the next modal window of type D once its rows came; the
    // window is closed afterwards.
    template <typename D>
    static void whenLoaded(std::function<void(D&)> work, bool* seen)
    {
        QTimer::singleShot(0, [work, seen] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            // The window asks for its rows once it is up; events run until then.
            const QDeadlineTimer deadline(20000);
            while (!d->table.active() && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            *seen = true;
            work(*d);
            if (d->isVisible())
                d->reject();
        });
    }
    QString clickRow(TfmCard& card, const char* fiName, const char* field)
    {
        return errorOf([&] {
            TFmButtonColumnArgs a{&card, &card.table, QLatin1String(field), 0};
            fi(fiName)->OnButtonColumnClick(a);
        });
    }
    int balanceRows(int simCard, const QDate& from, const QDate& to)
    {
        return value(QStringLiteral("select count(*) from tbSimCardBalance where simCard_id = %1 and tm between '%2' "
                                    "and '%3 23:59:59'")
                         .arg(simCard)
                         .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)))
            .toInt();
    }
};

TEST_F(SimBalanceEndToEnd, TheTerminalCardOpensTheCardsHistoryOfTheLastMonthWithSumsTopUpsAndForecast)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
    ASSERT_TRUE(card);
    const int sim = value(QStringLiteral("select simCard_id from tbTerminal where id = 301")).toInt();
    const QString phone = value(QStringLiteral("select phone from tbSimCard where id = %1").arg(sim));
    ASSERT_GT(sim, 0);
    const QDate today = Today();
    bool seen = false;
    whenLoaded<TfmSimCardBalance>(
        [&](TfmSimCardBalance& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Баланс SIM-карты ") + phone);
            EXPECT_EQ(d.simCardId, sim);
            EXPECT_EQ(d.dateInterval->Date1(), today.addMonths(-1));
            EXPECT_EQ(d.dateInterval->Date2(), today);
            const int rows = balanceRows(sim, today.addMonths(-1), today);
            ASSERT_GT(rows, 20);
            EXPECT_EQ(d.table.recordCount(), rows) << "unread answers stay in the table";
            // Points: every read answer once, the rises blue, the rest red.
            const TField* balance = d.table.fieldByName(QStringLiteral("balance"));
            const TField* inc = d.table.fieldByName(QStringLiteral("balance_inc"));
            int read = 0, marked = 0, unread = 0;
            int firstMarked = -1;
            for (int r = 0; r < d.table.recordCount(); ++r) {
                const int64_t rec = d.table.recordAt(r);
                if (balance->isNullAt(rec)) {
                    ++unread;
                    EXPECT_EQ(inc->intAt(rec), 0);
                    continue;
                }
                ++read;
                if (inc->intAt(rec) == 1) {
                    ++marked;
                    if (firstMarked < 0)
                        firstMarked = r;
                }
            }
            EXPECT_GE(unread, 1);
            EXPECT_GE(marked, 1);
            EXPECT_EQ(d.series->count(), read);
            EXPECT_EQ(d.topUps->count(), marked);
            EXPECT_EQ(d.points->count(), read - marked);
            EXPECT_EQ(d.topUps->color(), QColor(0, 0, 255));
            EXPECT_EQ(d.series->color(), QColor(255, 0, 0));
            EXPECT_FALSE(d.table.isModified()) << "the marks are never saved";
            // The axis always shows 0.
            EXPECT_LE(d.axisY->min(), 0);
            EXPECT_DOUBLE_EQ(d.axisY->max(), d.sums().max * 1.1 + 1);
            EXPECT_TRUE(d.lbSpent->text().startsWith(QStringLiteral("Израсходовано: ")));
            EXPECT_EQ(d.lbCredited->text(),
                      TranslateFmt(QStringLiteral("Зачислено: %"), {d.sums().credited}));
            EXPECT_GT(d.sums().credited, 0);
            EXPECT_TRUE(d.lbForecast->text().startsWith(QStringLiteral("Прогнозируемая дата обнуления баланса: ")))
                << d.lbForecast->text().toStdString();
            // A risen row is light blue, except in the focused cell; others keep the style's colour.
            ASSERT_GE(firstMarked, 0);
            QAbstractItemView* pane = d.grid->pane(TGridPaneSide::Center);
            ASSERT_TRUE(pane);
            d.table.setRecNo(1);
            const QModelIndex risen = pane->model()->index(firstMarked, 0);
            const QModelIndex plain = pane->model()->index(firstMarked == 0 ? 1 : 0, 0);
            EXPECT_EQ(d.grid->cellDrawArgs(risen).background, QColor(166, 202, 240));
            EXPECT_NE(d.grid->cellDrawArgs(plain).background, QColor(166, 202, 240));
            pane->setCurrentIndex(risen);
            EXPECT_NE(d.grid->cellDrawArgs(risen).background, QColor(166, 202, 240));
            // The table as tab-separated text, a line per row under the
            // visible captions; the chart as a picture.
            QGuiApplication::clipboard()->clear();
            d.copyTable();
            const QStringList lines =
                QGuiApplication::clipboard()->text().split(QRegularExpression(QStringLiteral("\\r?\\n")),
                                                           Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), d.table.recordCount() + 1);
            EXPECT_EQ(lines[0], QStringLiteral("Дата\tБаланс\tОтвет на запрос баланса"));
            EXPECT_EQ(lines[1].count(QLatin1Char('\t')), 2);
            d.copyChart();
            EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
            // A narrower period reloads at once.
            d.dateInterval->SetDates(today.addDays(-3), today);
            d.dateInterval->fireChanged();
            EXPECT_EQ(d.table.recordCount(), balanceRows(sim, today.addDays(-3), today));
        },
        &seen);
    EXPECT_EQ(clickRow(*card, "fiTerminalCard", "balance"), QString());
    EXPECT_TRUE(seen);
    // The period the user chose is not kept: the next opening is a month back again.
    seen = false;
    whenLoaded<TfmSimCardBalance>(
        [&](TfmSimCardBalance& d) { EXPECT_EQ(d.dateInterval->Date1(), today.addMonths(-1)); }, &seen);
    EXPECT_EQ(clickRow(*card, "fiTerminalCard", "balance"), QString());
    EXPECT_TRUE(seen);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(SimBalanceEndToEnd, TheMachineCardOpensTheBalanceAndTheSignalOfItsTerminal)
{
    TfmMain main(context);
    main.show();
    const QString vm = value(QStringLiteral("select first 1 v.id from tbVM v join tbTerminal t on t.id = v.terminal_id "
                                            "where t.simCard_id is not null and v.isDeleted = 0 order by v.id"));
    ASSERT_FALSE(vm.isEmpty());
    const int terminal = value(QStringLiteral("select terminal_id from tbVM where id = ") + vm).toInt();
    const QString phone = value(QStringLiteral("select sc.phone from tbTerminal t join tbSimCard sc on sc.id = "
                                               "t.simCard_id where t.id = %1")
                                    .arg(terminal));
    TfmCard* card = openCard("fiVMCard", vm);
    ASSERT_TRUE(card);
    bool seen = false;
    whenLoaded<TfmSimCardBalance>(
        [&](TfmSimCardBalance& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Баланс SIM-карты ") + phone);
            EXPECT_EQ(d.dateInterval->Date1(), Today().addMonths(-1));
        },
        &seen);
    EXPECT_EQ(clickRow(*card, "fiVMCard", "balance"), QString());
    EXPECT_TRUE(seen);

    seen = false;
    // The chart reaches a month back from its own clock. The demo logs the
    // link every ten minutes, so a row leaves that month every ten minutes:
    // counted at one moment and loaded at another, the two could differ by
    // one. Both look back from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    TfmGSMSignal::nowProvider() = [now] { return now; };
    const auto unpinned = qScopeGuard([] { TfmGSMSignal::nowProvider() = nullptr; });
    const int gsmRows = value(QStringLiteral("select count(*) from tbGSMLog where terminal_id = %1 and event_dt >= "
                                             "'%2'")
                                  .arg(terminal)
                                  .arg(now.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))))
                            .toInt();
    whenLoaded<TfmGSMSignal>(
        [&](TfmGSMSignal& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Характеристики GSM-сигнала"));
            EXPECT_EQ(d.terminalId, terminal);
            EXPECT_EQ(d.table.recordCount(), gsmRows);
            qsizetype points = 0;
            for (const QList<QPointF>& run : d.signalRuns())
                points += run.size();
            EXPECT_GT(points, 0);
            EXPECT_GT(d.signalRuns().size(), 1u) << "the demo's gaps break the line";
            EXPECT_EQ(d.referenceSeries.size(), 4u);
        },
        &seen);
    EXPECT_EQ(clickRow(*card, "fiVMCard", "gsm_signal"), QString());
    EXPECT_TRUE(seen);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(SimBalanceEndToEnd, TheTerminalCardOpensTheSignalChart)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
    ASSERT_TRUE(card);
    bool seen = false;
    whenLoaded<TfmGSMSignal>([&](TfmGSMSignal& d) { EXPECT_EQ(d.terminalId, 301); }, &seen);
    EXPECT_EQ(clickRow(*card, "fiTerminalCard", "gsm_signal"), QString());
    EXPECT_TRUE(seen);
    card->close();
    EXPECT_TRUE(main.close());
}

// A window that cannot read its rows has nothing to show: it closes and the
// error is shown once.
TEST_F(SimBalanceEndToEnd, ASignalQueryErrorClosesTheWindowAndIsShown)
{
    TfmGSMSignal form(nullptr);
    form.terminalId = 301;
    form.Timer1->stop();
    form.show();
    prompt.clear();
    form.Timer1Timer();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
}
