// What a user notices first in the demo's documents: the times of the
// waybills' trips are the ones the trip editor would have made of them, and
// every document has the author a user's saved document gets, shown in the
// lists' and the journal's "Автор".

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

ZX_SUITE_LABELS(ServerDemoDocumentsTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The trip editor keeps a trip's arrival, delay (whole minutes, 0 to 1000 in
// its spin editor) and departure together: two of them given, it works out
// the third, and the departure is the arrival plus the delay. Times that
// break that, as a condition on the three columns named.
QString tripTimesBroken(const QString& arrival, const QString& delay, const QString& departure)
{
    return QStringLiteral("((%2 is not null and (%2 < 0 or %2 > 1000)) "
                          "or iif(%1 is null, 0, 1) + iif(%2 is null, 0, 1) + iif(%3 is null, 0, 1) = 2 "
                          "or (%1 is not null and %2 is not null and %3 is not null "
                          "and %3 <> dateadd(%2 minute to %1)))")
        .arg(arrival, delay, departure);
}

class ServerDemoDocumentsTest : public SharedServerTest {
protected:
    void SetUp() override { client = server().client(); }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }

    QStringList column(const QString& sql)
    {
        QStringList out;
        TJTable t;
        t.JClient = client.get();
        t.SQL = {sql};
        t.selectFromDB(30);
        for (t.first(); !t.eof(); t.next())
            out << (t.field(0)->isNull() ? QStringLiteral("null") : t.field(0)->asString());
        return out;
    }

    // The trips of the demo's waybills whose planned or actual times the
    // editor would not have made, as "waybill/trip kind".
    QString brokenDemoTrips()
    {
        QStringList union_;
        for (const char* kind : {"planned", "real"}) {
            const QString k = QLatin1String(kind);
            union_ << QStringLiteral("select w.docNo || '/' || t.trip_no || ' %1' as what from tbDocWaybillTrip t "
                                     "join tbDocWaybill w on w.id = t.docWaybill_id where %2")
                          .arg(k, tripTimesBroken(QStringLiteral("t.%1_arrival_dt").arg(k),
                                                  QStringLiteral("t.%1_delay").arg(k),
                                                  QStringLiteral("t.%1_departure_dt").arg(k)));
        }
        return value(QStringLiteral("select list(what, ', ') from (%1)").arg(union_.join(QStringLiteral(" union all "))));
    }

    std::unique_ptr<TJClient> client;
};

// The condition itself, on the times the issue found (arriving 11:00 with no
// delay and leaving 11:30) and on what the editor makes of each entry.
TEST_F(ServerDemoDocumentsTest, TheTripRuleTellsTimesTheEditorMakesFromOthers)
{
    const struct {
        const char* what;
        const char* arrival;
        const char* delay;
        const char* departure;
        bool broken;
    } cases[] = {
        {"no delay yet a half-hour stop", "'2026-03-02 11:00'", "0", "'2026-03-02 11:30'", true},
        {"a half-hour stop", "'2026-03-02 11:00'", "30", "'2026-03-02 11:30'", false},
        {"a stop over midnight", "'2026-03-02 23:50'", "20", "'2026-03-03 00:10'", false},
        {"no stop at all", "'2026-03-02 11:00'", "0", "'2026-03-02 11:00'", false},
        {"the departure before the arrival", "'2026-03-02 11:00'", "-30", "'2026-03-02 10:30'", true},
        {"a stop longer than the editor takes", "'2026-03-02 11:00'", "1425", "'2026-03-03 10:45'", true},
        {"the longest stop the editor takes", "'2026-03-02 11:00'", "1000", "'2026-03-03 03:40'", false},
        {"an arrival and a delay without their departure", "'2026-03-02 11:00'", "30", "null", true},
        {"a departure and a delay without their arrival", "null", "30", "'2026-03-02 11:30'", true},
        {"an arrival and a departure without their delay", "'2026-03-02 11:00'", "null", "'2026-03-02 11:30'", true},
        {"an arrival alone", "'2026-03-02 11:00'", "null", "null", false},
        {"a delay alone", "null", "30", "null", false},
        {"a departure alone", "null", "null", "'2026-03-02 11:30'", false},
        {"nothing", "null", "null", "null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value(QStringLiteral("select iif(%1, 1, 0) from (select cast(%2 as timestamp) as a, "
                                       "cast(%3 as integer) as m, cast(%4 as timestamp) as d from rdb$database)")
                            .arg(tripTimesBroken(QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("d")),
                                 QLatin1String(c.arrival), QLatin1String(c.delay), QLatin1String(c.departure))),
                  c.broken ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TEST_F(ServerDemoDocumentsTest, EveryDemoTripHasTheTimesTheEditorWouldHaveMade)
{
    EXPECT_EQ(brokenDemoTrips(), QStringLiteral("null"));
    // Not true of nothing: the demo's rounds have stops of every kind, with
    // all three times planned and done.
    EXPECT_GE(value(QStringLiteral("select count(*) from tbDocWaybillTrip where real_delay > 0 and "
                                   "real_arrival_dt is not null and real_departure_dt is not null")).toInt(),
              6);
    EXPECT_GE(value(QStringLiteral("select count(distinct docWaybill_id) from tbDocWaybillTrip where planned_delay > 0 "
                                   "and planned_departure_dt is not null")).toInt(),
              4);
    // The round three days ago reached the cafe the next day: late, yet
    // the stop as long as planned.
    EXPECT_EQ(value(QStringLiteral("select t.planned_delay || ' ' || t.real_delay || ' ' || "
                                   "datediff(day from t.planned_arrival_dt to t.real_arrival_dt) from tbDocWaybillTrip t "
                                   "join tbDocWaybill w on w.id = t.docWaybill_id where w.docNo = 'ПЛ-000016' and "
                                   "t.trip_no = 3")),
              QStringLiteral("20 20 1"));
}

// The demo was entered by the office under the administrator's login: each
// of its documents, of whatever kind, has him as its author, unless the
// script that made it named another, and the journal of all documents names
// the same author.
TEST_F(ServerDemoDocumentsTest, EveryDemoDocumentHasItsAuthorAndTheJournalTheSame)
{
    const QStringList kinds = column(QStringLiteral(
        "select trim(r.rdb$relation_name) from tbTable t join rdb$relations r on r.rdb$relation_name = upper(t.name) "
        "where t.tableType_id = 3 and r.rdb$view_blr is null and exists (select 1 from rdb$relation_fields f where "
        "f.rdb$relation_name = r.rdb$relation_name and f.rdb$field_name = 'SYS_USER_ID') order by 1"));
    ASSERT_GE(kinds.size(), 20) << kinds.join(u' ').toStdString();
    ASSERT_TRUE(kinds.contains(QStringLiteral("TBDOCDELIVERYORDER")));
    ASSERT_TRUE(kinds.contains(QStringLiteral("TBDOCWAYBILL")));

    QStringList withoutAuthor, journalDiffers;
    int documents = 0;
    for (const QString& kind : kinds) {
        const QStringList counts =
            value(QStringLiteral("select count(*), count(*) - count(sys_user_id) from %1").arg(kind)).split(u' ');
        ASSERT_EQ(counts.size(), 2) << kind.toStdString();
        documents += counts[0].toInt();
        if (counts[1] != QLatin1String("0"))
            withoutAuthor << kind + u' ' + counts[1];
        const QString differing = value(
            QStringLiteral("select count(*) from %1 d join tbTable t on upper(t.name) = '%1' join tbDocJourn j on "
                           "j.table_id = t.id and j.docId = d.id where j.sys_user_id is distinct from d.sys_user_id")
                .arg(kind));
        if (differing != QLatin1String("0"))
            journalDiffers << kind + u' ' + differing;
    }
    EXPECT_EQ(withoutAuthor, QStringList());
    EXPECT_EQ(journalDiffers, QStringList());
    EXPECT_GT(documents, 300);

    // The lists where it was missed: the delivery orders and the waybills are
    // the office's.
    for (const char* kind : {"tbDocDeliveryOrder", "tbDocWaybill"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(value(QStringLiteral("select list(distinct u.name) from %1 d join tbUser u on u.id = d.sys_user_id")
                            .arg(QLatin1String(kind))),
                  QStringLiteral("Администратор"));
    }
}

} // namespace
