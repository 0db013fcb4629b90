// The service plan against the demo database on a zx-server of its own:
// opened through its menu item on the current month, its statements as the
// server runs them for the administrator and for a user of one firm, a visit
// posted elsewhere reaching its cell without a reload, the saves that wake
// the refresh thread and those that do not, and the cap of the period, cut
// before its message and loaded once.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "core/wire/JValue.h"
#include "framework/base/HtmlHelpRouter.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/fmServiceShedule.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>

ZX_SUITE_LABELS(ServiceSheduleEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr int kWaitMs = 20000;
const QString kCapMessage = QStringLiteral("Максимальный интервал равен 100 дням. Интервал будет сокращён.");

int dayFieldCount(const TDataSet& t)
{
    int n = 0;
    for (int i = 0; i < t.fieldCount(); ++i)
        n += t.field(i)->fieldName().at(0).isDigit();
    return n;
}

// The trip statement with the machines served at the trip's point on its
// day joined as the day's visits grouped by point, as the plan first read
// them: the rows the plan's trips must hold once their counts are made from
// the visits. Its parameters are the period's first and last day, then the
// trip statement's own.
QString groupedTripSql(const QString& sql, bool showVmService)
{
    const QString placeholder = QStringLiteral("cast(null as bigint) as served_vm_cnt");
    const qsizetype at = sql.indexOf(placeholder);
    const qsizetype where = sql.indexOf(QStringLiteral("where  Main.planned_arrival_dt between"));
    if (at < 0 || where < at)
        return QString();
    const QString join =
        QStringLiteral("left join (select count(distinct M.vm_id) as served_vm_cnt, M.docDate, P.point_id "
                       "from tbDocVmService M left join tbDocVmPlacing P on P.id = M.docVmPlacing_id where ")
        + (showVmService ? QString() : QStringLiteral(" 0=1 and "))
        + QStringLiteral(" M.docDate between ? and ? and M.isActual = 1 and M.vmServiceKind_id <> 1 "
                         "group by M.docDate, P.point_id) SR On SR.point_id = Main.point_id and "
                         " {M DateDiff( dd, SR.docDate, Main.planned_arrival_dt) = 0} "
                         " {F SR.docDate = cast(Main.planned_arrival_dt as date)} "
                         " {O Trunc(SR.docDate) = Trunc(Main.planned_arrival_dt)} ");
    const qsizetype after = at + placeholder.size();
    return sql.left(at) + QStringLiteral("SR.served_vm_cnt") + sql.mid(after, where - after) + join + sql.mid(where);
}

// Every row of a table as a line of its fields' names and texts; only the
// fields named, when some are.
QStringList rowTexts(TJTable& t, const QStringList& only = {})
{
    QStringList rows;
    for (int r = 0; r < t.recordCount(); ++r) {
        const TBookmark rec = t.recordAt(r);
        QStringList fields;
        for (int i = 0; i < t.fieldCount(); ++i) {
            const TField* f = t.field(i);
            if (!only.isEmpty() && !only.contains(f->fieldName(), Qt::CaseInsensitive))
                continue;
            fields << f->fieldName().toLower() + QLatin1Char('=')
                          + (f->isNullAt(rec) ? QStringLiteral("null") : f->valueAt(rec).toString());
        }
        rows << fields.join(QLatin1Char(' '));
    }
    return rows;
}

// A statement of the plan as it read the points' subdivisions before: joined
// to the subdivision, not asking the point for one.
QString withSubdivisionJoin(const QString& sql)
{
    return QString(sql).replace(QStringLiteral("and P.subdivision_id is not null "),
                                QStringLiteral("inner join tbSubdivision S On S.id = P.subdivision_id "));
}

// The points of a table's rows.
QSet<qint64> pointsOf(TJTable& t)
{
    QSet<qint64> points;
    const TField* point = t.fieldByName(QStringLiteral("point_id"));
    for (int r = 0; r < t.recordCount(); ++r)
        if (!point->isNullAt(t.recordAt(r)))
            points.insert(point->intAt(t.recordAt(r)));
    return points;
}

QStringList fieldNames(const TJTable& t)
{
    QStringList names;
    for (int i = 0; i < t.fieldCount(); ++i)
        names << t.field(i)->fieldName();
    return names;
}

} // namespace

// Re-dates visits, re-posts one and switches faults on: a server of its own.
class ServiceSheduleEndToEnd : public LogisticsSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    void SetUp() override
    {
        LogisticsSuite::SetUp();
        ASSERT_TRUE(logIn(other));
        main = std::make_unique<TfmMain>(context);
    }
    void TearDown() override
    {
        if (main)
            EXPECT_TRUE(main->close());
        main.reset();
        setFault(QStringLiteral("clear"));
        TfmServiceShedule::refreshPeriodMs() = 3000;
        LogisticsSuite::TearDown();
    }

    // Open, loaded, and (unless told otherwise) after the thread's first batch.
    TfmServiceShedule* openPlan(bool waitForBatch = true)
    {
        QAction* item = main->mainMenu()->item(QStringLiteral("mnServiceShedule"));
        EXPECT_TRUE(item && item->isEnabled()) << "the menu item is live";
        if (!item)
            return nullptr;
        item->trigger();
        auto* plan = lastForm<TfmServiceShedule>(TfmManager::findFmInterface(QStringLiteral("fiServiceShedule")));
        EXPECT_NE(plan, nullptr);
        if (plan)
            EXPECT_TRUE(QTest::qWaitFor([&] { return plan->fullLoads() > 0 && plan->refreshThread()
                                                      && plan->refreshThread()->started()
                                                      && (!waitForBatch || plan->refreshThread()->batches() > 0); },
                                        kWaitMs));
        return plan;
    }

    // The server's fault control request, from another connection.
    void setFault(const QString& text)
    {
        TRequest* r = other.addRequest(65000);
        r->addParam(TJValue(text));
        other.execute(30);
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
    TJClient other;
    std::unique_ptr<TfmMain> main;
};

TEST_F(ServiceSheduleEndToEnd, OpensOnTheCurrentMonthWithTheScheduleOfItsPoints)
{
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    EXPECT_EQ(plan->diPoint->Date1(), first);
    EXPECT_EQ(dayFieldCount(plan->tbPointSummary), first.daysInMonth());
    EXPECT_EQ(plan->dayTag(QString::number(DayNumber(today))) & 2, 2) << "today's column";

    // The fitness club is served on Monday, Wednesday, Friday and Saturday,
    // not on non-working days: never on a weekend, always on a working Monday.
    const QString holidays = value(QStringLiteral("select list(cast(dt as varchar(10)), ',') from tbWorkday "
                                                  "where isWorkday = 0"));
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        const int cell = PlanCellOf(*plan, 13002, d);
        if (d.dayOfWeek() >= 6)
            EXPECT_EQ(cell & pcShedule, 0) << d.toString(Qt::ISODate).toStdString();
        else if (d.dayOfWeek() == 1 && !holidays.contains(d.toString(Qt::ISODate)))
            EXPECT_EQ(cell & pcShedule, pcShedule) << d.toString(Qt::ISODate).toStdString();
    }
    // The footers count a day's planned and done points from the plan.
    const TPlanDayCounters counted = PlanDayCounters(plan->tbPointSummary, plan->firstDay(), plan->lastDay());
    EXPECT_EQ(plan->counters().done, counted.done);
    // Under the points their count, under the machines' column their sum.
    GridView& grid = *plan->grPointSummary;
    double machines = 0;
    for (int i = 0; i < plan->tbPointSummary.recordCount(); ++i)
        machines += plan->tbPointSummary.fieldByName(QStringLiteral("vm_cnt"))->floatAt(plan->tbPointSummary.recordAt(i));
    EXPECT_EQ(grid.footerArgs(grid.columnOf(QStringLiteral("name"))).text,
              QStringLiteral("Торговых точек: %1").arg(plan->tbPointSummary.recordCount()));
    EXPECT_EQ(grid.footerArgs(grid.columnOf(QStringLiteral("vm_cnt"))).text, QString::number(qint64(machines)));
    const int nameColumn = grid.layoutModel()->findColumn(QStringLiteral("name"));
    ASSERT_GE(nameColumn, 0);
    EXPECT_GT(grid.layoutModel()->column(nameColumn).width,
              grid.fontMetrics().horizontalAdvance(grid.footerArgs(grid.columnOf(QStringLiteral("name"))).text))
        << "the count shows whole";
    // However narrow the window, the legend's toggle stays in reach beside
    // the tool bar, never in its overflow.
    plan->resize(500, plan->height());
    EXPECT_FALSE(plan->tbMain->isAncestorOf(plan->lbLegend));
    EXPECT_TRUE(plan->lbLegend->isVisibleTo(plan));
}

// The demo's own points around today: each kind of action in its state.
TEST_F(ServiceSheduleEndToEnd, TheDemoPointsShowEachActionInItsState)
{
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    const QDate today = QDate::currentDate();
    plan->diPoint->SetDates(today.addDays(-10), today.addDays(10));
    if (plan->firstDay() != DayNumber(today.addDays(-10)))
        plan->refreshPlan();
    // Bit 0 is the schedule's, 1024 the removal's lateness, which follows
    // the clock of the day: both are left out.
    const auto marks = [&](int point, int days) { return PlanCellOf(*plan, point, today.addDays(days)) & ~(1 | 1024); };
    struct TCase {
        const char* what;
        int point, days, expected;
    } cases[] = {
        {"car wash: the planned service done", 14900, -4, pcServicePlanned | pcServiceOverdue | pcServiceDone},
        {"pool: two services due, nobody came", 14901, -1, pcServicePlanned | pcServiceOverdue | pcServiceNotDone},
        {"pool: the request planned, done a day late", 14901, -3,
         pcRequestPlanned | pcRequestOverdue | pcRequestNotDone},
        {"pool: the request done", 14901, -2, pcRequestDone},
        {"library: a service and a placing ahead", 14902, 2,
         pcServicePlanned | pcServiceNotDone | pcPlacingPlanned | pcPlacingNotDone},
        {"hall: the placing delivered and its document", 14903, -4, pcPlacingPlanned | pcPlacingOverdue | pcPlacingDone},
        {"hall: the removal under way and its document", 14903, 0, pcRemovalPlanned | pcRemovalNotDone | pcRemovalDone},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(marks(c.point, c.days), c.expected) << c.what;
}

TEST_F(ServiceSheduleEndToEnd, TheStatementsRunForTheAdministratorAndRestrictAUserOfOneFirm)
{
    TJClient petrova;
    ASSERT_TRUE(logIn(petrova, QStringLiteral("petrova"), QStringLiteral("123")));
    TJTable subdivisions;
    subdivisions.setJClient(&petrova);
    subdivisions.setSqlText(TServiceSheduleQueryBuilder::subdivisionListSql(petrova.login(), petrova.getUserID()));
    subdivisions.selectFromDB(30);
    QList<int> ids;
    for (subdivisions.first(); !subdivisions.eof(); subdivisions.next())
        ids << subdivisions.fieldByName(QStringLiteral("id"))->asInteger();
    EXPECT_EQ(ids, (QList<int>{2, 1})) << "the subdivisions of her firm, by name";

    const QDate today = QDate::currentDate();
    for (TJClient* client : {&admin, &petrova}) {
        TServiceSheduleQueryInput in;
        in.login = client->login();
        in.userId = client->getUserID();
        in.date1 = DayNumber(today.addDays(-30));
        in.date2 = DayNumber(today.addDays(30));
        in.pickIds = client == &petrova ? ids : QList<int>{};
        const TServiceSheduleQueries queries = TServiceSheduleQueryBuilder::queries(in);
        std::array<TJTable, 9> tables;
        for (size_t i = 0; i < tables.size(); ++i) {
            tables[i].setJClient(client);
            tables[i].setSqlText(queries[i].sql);
            for (double p : queries[i].params)
                tables[i].addParam(TJValue::fromDays(p), TFieldType::DateTime);
            ASSERT_NO_THROW(tables[i].selectFromDB(30)) << i;
        }
        QSet<int> subdivisionsSeen;
        for (tables[0].first(); !tables[0].eof(); tables[0].next())
            subdivisionsSeen.insert(tables[0].fieldByName(QStringLiteral("subdivision_id"))->asInteger());
        if (client == &petrova)
            EXPECT_EQ(subdivisionsSeen, (QSet<int>{1, 2}));
        else
            EXPECT_TRUE(subdivisionsSeen.contains(3));
        EXPECT_GT(tables[3].recordCount(), 0) << "the demo's trips around today";
    }
}

TEST_F(ServiceSheduleEndToEnd, AVisitPostedElsewhereTurnsItsCellDoneWithinACycle)
{
    TfmServiceShedule::refreshPeriodMs() = 50;
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    // A posted visit of a machine at the point of the cafe, moved to a day of
    // the month on which the point had none, as another user re-dates it.
    const QDate first = plan->diPoint->Date1();
    const QString visit = value(QStringLiteral(
        "select first 1 s.id || ',' || p.point_id from tbDocVmService s join tbDocVmPlacing p on p.id = "
        "s.docVmPlacing_id where s.isActual = 1 and s.vmServiceKind_id > 1 order by s.id"));
    ASSERT_FALSE(visit.isEmpty());
    const int pointId = visit.section(QLatin1Char(','), 1).toInt();
    QDate day;
    for (QDate d = first; d.month() == first.month() && !day.isValid(); d = d.addDays(1))
        if (!(PlanCellOf(*plan, pointId, d) & pcServiceDone))
            day = d;
    ASSERT_TRUE(day.isValid());
    const int handOvers = plan->handOvers();
    RunSQL(other, QStringLiteral("update tbDocVmService set docDt = '%1 11:00' where id = %2")
                      .arg(day.toString(Qt::ISODate), visit.section(QLatin1Char(','), 0, 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlanCellOf(*plan, pointId, day) & pcServiceDone; }, kWaitMs));
    EXPECT_GT(plan->handOvers(), handOvers);
    EXPECT_GT(plan->refreshThread()->computations(), 0) << "computed off the interface thread";
}

// A cycle with nothing changed reads no statement; after a visit changed
// the thread reads again the two statements over visits (the trips count
// the machines served) and none of the others.
TEST_F(ServiceSheduleEndToEnd, TheThreadReadsOnlyTheStatementsWhoseTablesChanged)
{
    TfmServiceShedule::refreshPeriodMs() = 600000;
    TfmServiceShedule* plan = openPlan(false);
    ASSERT_TRUE(plan);
    TServiceSheduleRefreshThread* thread = plan->refreshThread();
    const auto cycle = [&] {
        const int batches = thread->batches();
        thread->refreshNow();
        return QTest::qWaitFor([&] { return thread->batches() > batches; }, kWaitMs);
    };
    const auto reads = [&] {
        QList<int> r;
        for (int i = 0; i < 9; ++i)
            r << thread->reads(i);
        return r;
    };
    // The first batch may find the journal's rows of the demo moved meanwhile.
    ASSERT_TRUE(cycle());
    const QList<int> settled = reads();
    ASSERT_TRUE(cycle());
    EXPECT_EQ(reads(), settled) << "nothing changed, nothing read";

    const QString visit = value(QStringLiteral(
        "select first 1 id from tbDocVmService where isActual = 1 and vmServiceKind_id > 1 order by id"));
    ASSERT_FALSE(visit.isEmpty());
    RunSQL(other, QStringLiteral("update tbDocVmService set note = 'again' where id = %1").arg(visit));
    ASSERT_TRUE(cycle());
    QList<int> expected = settled;
    ++expected[4]; // visits: the trips' served counts are made from them, not read again
    EXPECT_EQ(reads(), expected);
}

TEST_F(ServiceSheduleEndToEnd, OnlySavesOfTablesThePlanReadsWakeTheThread)
{
    TfmServiceShedule::refreshPeriodMs() = 600000;
    TfmServiceShedule* plan = openPlan(false);
    ASSERT_TRUE(plan);
    plan->recordChanged(QStringLiteral("tbCar"), QStringLiteral("1"));
    EXPECT_FALSE(plan->refreshThread()->refreshRequested());
    plan->recordChanged(QStringLiteral("tbVmModel"), QStringLiteral("1"));
    EXPECT_FALSE(plan->refreshThread()->refreshRequested()) << "only the machine statement reads it";
    const int batches = plan->refreshThread()->batches();
    plan->recordChanged(QStringLiteral("TBDOCVMSERVICE"), QStringLiteral("1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return plan->refreshThread()->batches() > batches; }, kWaitMs))
        << "the next cycle starts at once";
}

TEST_F(ServiceSheduleEndToEnd, APeriodOfMoreThan100DaysIsCutWithOneMessage)
{
    TfmServiceShedule* plan = openPlan();
    ASSERT_TRUE(plan);
    const QDate from = QDate::currentDate().addDays(-20);
    prompt.clear();
    plan->diPoint->SetDates(from, from.addDays(100));
    if (plan->diPoint->Date2() != from.addDays(99))
        plan->refreshPlan();
    int messages = 0;
    for (const TScriptedPrompt::Question& q : prompt.questions())
        messages += q.text == kCapMessage;
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(plan->diPoint->Date2(), from.addDays(99));
    EXPECT_EQ(dayFieldCount(plan->tbPointSummary), 100);
    EXPECT_EQ(plan->lastDay() - plan->firstDay() + 1, 100);

    prompt.clear();
    plan->diPoint->SetDates(from, from.addDays(98));
    plan->refreshPlan();
    EXPECT_TRUE(prompt.questions().isEmpty()) << "99 days are loaded as they are";
    EXPECT_EQ(dayFieldCount(plan->tbPointSummary), 99);
}

TEST_F(ServiceSheduleEndToEnd, ALongPeriodIsCutBeforeItsMessageAndLoadedOnce)
{
    TfmServiceShedule::refreshPeriodMs() = 600000;
    TfmServiceShedule* plan = openPlan(false);
    ASSERT_TRUE(plan);
    TServiceSheduleRefreshThread* thread = plan->refreshThread();
    const int shownBefore = dayFieldCount(plan->tbPointSummary);
    const QDate from = QDate::currentDate().addDays(-20);
    // While the message is up the thread comes round: it must find the
    // period already cut and nothing to load.
    TScriptedPrompt box;
    TPromptServiceScope boxScope{&box};
    QDate endUnderTheBox;
    int shownUnderTheBox = -1;
    box.whileShown = [&] {
        endUnderTheBox = plan->diPoint->Date2();
        const int asked = thread->asked();
        thread->refreshNow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread->asked() > asked; }, kWaitMs));
        shownUnderTheBox = dayFieldCount(plan->tbPointSummary);
    };
    const auto tripLoads = [&] {
        return AllServerCalls(admin, true).filter(QRegularExpression(QStringLiteral("^64: .*from tbDocWaybillTrip Main")));
    };
    tripLoads();
    const int sent = thread->sent();
    const int loads = plan->fullLoads();
    plan->diPoint->SetDates(from, from.addDays(121));
    if (plan->fullLoads() == loads)
        plan->refreshPlan();

    ASSERT_EQ(box.questions().size(), 1);
    EXPECT_EQ(box.questions().front().text, kCapMessage);
    EXPECT_EQ(endUnderTheBox, from.addDays(99)) << "cut before the message";
    EXPECT_EQ(shownUnderTheBox, shownBefore) << "nothing of the uncut period shown behind it";
    EXPECT_EQ(thread->sent(), sent) << "the thread loaded nothing meanwhile";
    EXPECT_EQ(plan->fullLoads(), loads + 1);
    const QStringList trips = tripLoads();
    ASSERT_EQ(trips.size(), 1) << trips.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dayFieldCount(plan->tbPointSummary), 100);
    EXPECT_EQ(plan->lastDay() - plan->firstDay() + 1, 100);

    // Once the load is shown the thread loads again as before.
    const int batches = thread->batches();
    thread->refreshNow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->batches() > batches; }, kWaitMs));
}

// The trip statement reads the machines served at a trip's point on its day
// per trip; its rows are those of the day's visits grouped by point and
// joined, row by row, for each user, subdivision and switch, over the demo's
// visits and over visits moved onto the days of trips: counted, not counted
// (not actual, no visit to the goods, another point's machine) and two of
// one machine on one day.
TEST_F(ServiceSheduleEndToEnd, TheDocumentStatementsGiveTheRowsOfTheFormerOnes)
{
    const QDate today = QDate::currentDate();
    const QString trip = value(QStringLiteral(
        "select first 1 t.point_id || ',' || cast(cast(t.planned_arrival_dt as date) as varchar(10)) "
        "from tbDocWaybillTrip t join tbDocWaybill w on w.id = t.docWaybill_id and w.isActual = 1 "
        "where t.point_id is not null and t.planned_vmService_count > 0 "
        "and exists(select 1 from tbDocVmPlacing p where p.point_id = t.point_id) "
        "order by abs(datediff(day from cast(t.planned_arrival_dt as date) to current_date)), t.id"));
    ASSERT_FALSE(trip.isEmpty()) << "a trip to a point with machines placed";
    const QString point = trip.section(QLatin1Char(','), 0, 0);
    const QString day = trip.section(QLatin1Char(','), 1, 1);
    const QString visits = value(QStringLiteral(
        "select list(s.id, ',') from (select first 6 s.id from tbDocVmService s "
        "join tbDocVmPlacing p on p.id = s.docVmPlacing_id where p.point_id = %1 order by s.id) s").arg(point));
    const QString elsewhere = value(QStringLiteral(
        "select first 1 s.id from tbDocVmService s join tbDocVmPlacing p on p.id = s.docVmPlacing_id "
        "where p.point_id <> %1 and s.isActual = 1 order by s.id").arg(point));
    ASSERT_FALSE(visits.isEmpty());
    ASSERT_FALSE(elsewhere.isEmpty());
    const QStringList ids = visits.split(QLatin1Char(',')) << elsewhere;
    // The day comes from the date and time, which the statements never read.
    const QString before = value(QStringLiteral(
        "select list(id || '|' || coalesce(cast(docDt as varchar(24)), '') || '|' || isActual || '|' || "
        "coalesce(vmServiceKind_id, 0), ',') from tbDocVmService where id in (%1)").arg(ids.join(QLatin1Char(','))));
    struct TRestore {
        std::function<void()> undo;
        ~TRestore() { undo(); }
    } restore{[&] {
        for (const QString& v : before.split(QLatin1Char(','))) {
            const QStringList f = v.split(QLatin1Char('|'));
            if (f.size() != 4)
                continue;
            RunSQL(other, QStringLiteral("update tbDocVmService set docDt = %1, isActual = %2, vmServiceKind_id = %3 "
                                         "where id = %4")
                              .arg(f[1].isEmpty() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(f[1]), f[2],
                                   f[3] == u"0" ? QStringLiteral("null") : f[3], f[0]));
        }
    }};

    TJClient petrova;
    ASSERT_TRUE(logIn(petrova, QStringLiteral("petrova"), QStringLiteral("123")));
    QSet<qint64> pointsSeen;
    const auto compare = [&](const char* what) {
        struct TCase {
            const char* who;
            TJClient* client;
            int subdivision;
            bool showVmService, showServiceReq;
        } cases[] = {
            {"admin, all subdivisions", &admin, 0, true, true},
            {"admin, visits switched off", &admin, 0, false, true},
            {"admin, requests switched off", &admin, 0, true, false},
            {"admin, one subdivision", &admin, 1, true, true},
            {"petrova, her firm's subdivisions", &petrova, 0, true, true},
        };
        int served = 0, trips = 0;
        pointsSeen.clear();
        for (const TCase& c : cases) {
            TServiceSheduleQueryInput in;
            in.login = c.client->login();
            in.userId = c.client->getUserID();
            in.date1 = DayNumber(today.addDays(-60));
            in.date2 = DayNumber(today.addDays(60));
            in.subdivisionId = c.subdivision;
            in.pickIds = {1, 2};
            in.options.showVmService = c.showVmService;
            in.options.showServiceReq = c.showServiceReq;
            const TServiceSheduleQueries q = TServiceSheduleQueryBuilder::queries(in);
            const QString grouped = groupedTripSql(q[3].sql, c.showVmService);
            const QString vmField = QStringLiteral(",   Main.vm_id");
            if (grouped.isEmpty() || !q[4].sql.contains(vmField)) {
                ADD_FAILURE() << "the trip or the visit statement is not of the expected shape";
                return 0;
            }
            // The former statements, then the plan's: trips, visits,
            // placings, removals and requests.
            const std::array<std::pair<QString, QList<double>>, 5> former = {{
                {withSubdivisionJoin(grouped), QList<double>{in.date1, in.date2} + q[3].params},
                {withSubdivisionJoin(QString(q[4].sql).remove(vmField)), q[4].params},
                {withSubdivisionJoin(q[5].sql), q[5].params},
                {withSubdivisionJoin(q[6].sql), q[6].params},
                {withSubdivisionJoin(q[7].sql), q[7].params},
            }};
            std::array<TJTable, 5> was, now;
            const auto load = [&](TJTable& t, const QString& sql, const QList<double>& params) {
                t.setJClient(c.client);
                t.setSqlText(sql);
                for (double p : params)
                    t.addParam(TJValue::fromDays(p), TFieldType::DateTime);
                EXPECT_NO_THROW(t.selectFromDB(30)) << what << ", " << c.who << ": " << sql.toStdString();
            };
            for (size_t i = 0; i < former.size(); ++i) {
                EXPECT_NE(former[i].first, q[i + 3].sql) << "the former statement differs, " << i;
                load(was[i], former[i].first, former[i].second);
                load(now[i], q[i + 3].sql, q[i + 3].params);
            }
            TServiceSheduleCells::countServed(now[0], now[1]);
            trips += was[0].recordCount();
            for (size_t i = 0; i < former.size(); ++i)
                EXPECT_EQ(rowTexts(now[i], fieldNames(was[i])), rowTexts(was[i])) << what << ", " << c.who << ", " << i;
            EXPECT_EQ(fieldNames(now[0]), fieldNames(was[0])) << "the trips keep their columns";
            for (int r = 0; r < now[0].recordCount(); ++r)
                served += !now[0].fieldByName(QStringLiteral("served_vm_cnt"))->isNullAt(now[0].recordAt(r));
            pointsSeen.unite(pointsOf(now[1]));
        }
        EXPECT_GT(trips, 0) << what;
        return served;
    };
    EXPECT_GT(compare("the demo"), 0) << "some trips with visits on their day";

    // The point's visits moved onto the trip's day: two counted, one of the
    // same machine again, one not actual, one no visit to the goods; another
    // point's machine on the same day.
    const QStringList own = visits.split(QLatin1Char(','));
    for (const QString& id : own)
        RunSQL(other, QStringLiteral("update tbDocVmService set docDt = '%1 10:00', isActual = 1, vmServiceKind_id = 2 "
                                     "where id = %2").arg(day, id));
    if (own.size() > 2)
        RunSQL(other, QStringLiteral("update tbDocVmService set isActual = 0 where id = %1").arg(own[2]));
    if (own.size() > 3)
        RunSQL(other, QStringLiteral("update tbDocVmService set vmServiceKind_id = 1 where id = %1").arg(own[3]));
    RunSQL(other, QStringLiteral("update tbDocVmService set docDt = '%1 12:00' where id = %2").arg(day, elsewhere));
    EXPECT_GT(compare("the point's visits on the trip's day"), 0);

    // A point without a subdivision shows none of its documents.
    const QString subdivision =
        value(QStringLiteral("select subdivision_id from tbPoint where id = %1").arg(point));
    ASSERT_FALSE(subdivision.isEmpty());
    ASSERT_TRUE(pointsSeen.contains(point.toLongLong())) << "its visits were shown";
    struct TRestorePoint {
        std::function<void()> undo;
        ~TRestorePoint() { undo(); }
    } restorePoint{[&] {
        RunSQL(other, QStringLiteral("update tbPoint set subdivision_id = %1 where id = %2").arg(subdivision, point));
    }};
    RunSQL(other, QStringLiteral("update tbPoint set subdivision_id = null where id = %1").arg(point));
    compare("a point without a subdivision");
    EXPECT_FALSE(pointsSeen.contains(point.toLongLong()));
}

// The posting of a visit keeps what runs short at its machine, which the
// plan's point statement counts as machines low on product.
TEST_F(ServiceSheduleEndToEnd, AVisitPostingKeepsTheContainersUnderTheirMinimum)
{
    const QString found = value(QStringLiteral(
        "select first 1 v.id || ',' || v.last_docVMService_id || ',' || f.container_no from tbVM v "
        "join tbDocVMServiceFiller f on f.docVMService_id = v.last_docVMService_id order by v.id, f.container_no"));
    ASSERT_FALSE(found.isEmpty()) << "a machine whose last visit has containers";
    const QString vm = found.section(QLatin1Char(','), 0, 0);
    const QString visit = found.section(QLatin1Char(','), 1, 1);
    const QString container = found.section(QLatin1Char(','), 2, 2);
    const auto repost = [&] {
        RunSQL(other, QStringLiteral("execute block as declare t integer; begin "
                                     "select id from tbTable where name = 'tbDocVmService' into :t; "
                                     "execute procedure ZX_POST_DOCUMENT(:t, %1); end")
                          .arg(visit));
    };
    RunSQL(other, QStringLiteral("update tbDocVMServiceFiller set min_volume = null where docVMService_id = %1").arg(visit));
    repost();
    EXPECT_EQ(value(QStringLiteral("select coalesce(low_fillers, '') from tbVM where id = %1").arg(vm)), QString());

    RunSQL(other, QStringLiteral("update tbDocVMServiceFiller set min_volume = 1000000 where docVMService_id = %1 "
                                 "and container_no = %2")
                      .arg(visit, container));
    repost();
    EXPECT_EQ(value(QStringLiteral("select low_fillers from tbVM where id = %1").arg(vm)), container);
}

// The thread's batch for the old period comes back after the user chose
// another: its plan is dropped, never shown.
TEST_F(ServiceSheduleEndToEnd, APeriodChangedDuringADelayedBatchNeverShowsTheOldPeriod)
{
    // The thread waits until it is woken, so that its one batch is known.
    TfmServiceShedule::refreshPeriodMs() = 600000;
    TfmServiceShedule* plan = openPlan(false);
    ASSERT_TRUE(plan);
    TServiceSheduleRefreshThread& thread = *plan->refreshThread();
    // A visit of the month changes while the batch for the month is delayed,
    // so the thread computes a plan for the month it no longer shows.
    setFault(QStringLiteral("delay=1500,kind=64,times=2"));
    RunSQL(other, QStringLiteral("update tbDocVmService set docDt = dateadd(1 minute to docDt) where id = 14900"));
    const int sent = thread.sent();
    plan->recordChanged(QStringLiteral("tbDocVmService"), QStringLiteral("14900"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.sent() > sent; }, kWaitMs));
    // The user picks another period while the batch is away; its own load
    // follows once the thread's result for the old one is back.
    const QDate from = plan->diPoint->Date1().addMonths(-1);
    const auto changed = plan->diPoint->DateIntervalChanged;
    plan->diPoint->DateIntervalChanged = nullptr;
    plan->diPoint->SetDates(from, from.addDays(9));
    plan->diPoint->DateIntervalChanged = changed;
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.dropped() > 0; }, kWaitMs));
    EXPECT_EQ(thread.computations(), 1);
    EXPECT_EQ(plan->handOvers(), 0) << "the old month's plan was never shown";
    plan->refreshPlan();
    EXPECT_EQ(plan->firstDay(), DayNumber(from));
    EXPECT_EQ(dayFieldCount(plan->tbPointSummary), 10);
}

// F1 in the grid opens the plan's own help topic; help without that topic
// says so instead of failing the key press.
TEST_F(ServiceSheduleEndToEnd, F1OpensThePlansHelpTopic)
{
    THtmlHelpRouter* router = main->helpRouter();
    ASSERT_TRUE(router);
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("fmServiceShedule.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body>План-график</body></html>");
    file.close();
    router->setFolder(folder.path());
    QStringList shown;
    router->Viewer = [&](const QString& path) { shown << path; };
    main->show();
    TfmServiceShedule* plan = openPlan(false);
    ASSERT_TRUE(plan);
    main->activateWindow();
    plan->grPointSummary->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && plan->isAncestorOf(focused);
    }, kWaitMs));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(shown, QStringList{page});

    ASSERT_TRUE(QFile::remove(page));
    prompt.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "В справке нет раздела \"fmServiceShedule\".");
}
