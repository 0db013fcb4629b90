// The service priority reads only what it needs: for its rates the window's
// intervals and the lines of their visits, which it weighs itself, for the
// stock the sums the server keeps. What it makes must be the rows of the
// statements it replaced, which weighed the rates in SQL over every sale line
// ever kept (applying the window only after the join) and summed every
// movement: both run over the demo and over a machine with history older than
// the window, and their rows are compared key by key.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/wire/JValue.h"
#include "logistics/priority/ServicePriorityRules.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

ZX_SUITE_LABELS(ServicePrioritySameRows, "e2e");

using namespace zx;
using namespace zx::test;

namespace service_priority_same_rows {

// Machine 917001 at the business centre, visited from 70 days back: two
// intervals wholly before a 30-day window (their sales must not count), one
// that starts before it and ends inside, one from a Friday 16:00 to the
// Monday after across the weekend, a Monday visit that is not actual, and a
// Tuesday visit with containers but no sales at all. The visit 25 days back
// sells one product from two cells and takes container 1 for two drinks;
// it lists a container above 17, whose rate has no column. Machine 917002
// is deleted: its visits count in neither text.
const char* const kHistory = R"(execute block as
  declare friday date;
  declare t integer;
begin
  friday = zxDemoDay(-20);
  friday = dateadd(mod(5 - extract(weekday from friday) + 7, 7) day to friday);
  insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, code, vmModel_id)
    values (917001, 'ТА-917001 История', 'Холл', 72, 1, 3, '917001', null);
  insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, code, vmModel_id, isDeleted)
    values (917002, 'ТА-917002 Удалён', 'Холл', 72, 1, 3, '917002', null, 1);
  insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
    values (917001, 1, 'УС-917001', dateadd(-200 day to zxDemoNow()), 917001, 72, 'Холл', 1);
  insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
    values (917002, 1, 'УС-917002', dateadd(-200 day to zxDemoNow()), 917002, 72, 'Холл', 1);

  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917001, 917001, 1, 'ОБ-917001', zxDemoDay(-70) + time '10:00', 1, 2, 917001, null);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917002, 917001, 1, 'ОБ-917002', zxDemoDay(-50) + time '11:00', 1, 2, 917001, 917001);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917003, 917001, 1, 'ОБ-917003', zxDemoDay(-35) + time '12:00', 1, 2, 917001, 917002);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917004, 917001, 1, 'ОБ-917004', zxDemoDay(-25) + time '09:30', 1, 2, 917001, 917003);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917005, 917001, 1, 'ОБ-917005', :friday + time '16:00', 1, 2, 917001, 917004);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917006, 917001, 1, 'ОБ-917006', dateadd(3 day to :friday) + time '09:00', 1, 2, 917001, 917005);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917007, 917001, 1, 'ОБ-917007', dateadd(3 day to :friday) + time '15:00', 0, 2, 917001, 917006);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917008, 917001, 1, 'ОБ-917008', dateadd(4 day to :friday) + time '10:00', 1, 2, 917001, 917006);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917011, 917002, 1, 'ОБ-917011', zxDemoDay(-12) + time '10:00', 1, 2, 917002, null);
  insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, docVmPlacing_id,
      prev_docVMService_id)
    values (917012, 917002, 1, 'ОБ-917012', zxDemoDay(-10) + time '10:00', 1, 2, 917002, 917011);

  -- chips (14) and waffles (15) in cells 1 to 3; drinks in cells 5 and 6
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
      total_quantity)
    select 917000 + d.id * 10 + c.cell, d.id, c.cell, 1, c.nmk, c.nmk, c.qty
    from tbDocVmService d
    join (select 1 as cell, 14 as nmk, 40 as qty from rdb$database
          union all select 2, 14, 8 from rdb$database
          union all select 3, 15, 5 from rdb$database) c on 1 = 1
    where d.id in (917002, 917003, 917004, 917005, 917006, 917007, 917012);
  -- a snack line without a product counts for none; cookies (16) sold
  -- without a quantity on one visit and with one on the next
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
      total_quantity)
    values (917046, 917004, 7, 1, 16, 16, null);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
      total_quantity)
    values (917047, 917005, 7, 1, 16, 16, 3);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, total_quantity)
    values (917049, 917004, 4, 1, null, 9);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, bev_container_1)
    select 917000 + d.id * 10 + 5, d.id, 5, 0, 6, 10
    from tbDocVmService d where d.id in (917002, 917003, 917004, 917005, 917006, 917007, 917012);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, bev_container_1,
      bev_container_2)
    select 917000 + d.id * 10 + 6, d.id, 6, 0, 4, 7, 12
    from tbDocVmService d where d.id in (917002, 917003, 917004, 917005, 917006, 917007, 917012);
  update tbDocVMServiceSale set total_quantity = total_quantity + mod(docVMService_id, 7)
    where docVMService_id between 917001 and 917012;

  insert into tbDocVMServiceFiller (id, docVMService_id, container_no, containerType_id, new_containerType_id,
      gram_receipt, new_gram_receipt)
    select 917000 + d.id * 10 + c.cno, d.id, c.cno, c.type_, c.type_, 1, 1
    from tbDocVmService d
    join (select 1 as cno, 1 as type_ from rdb$database
          union all select 2, 2 from rdb$database
          union all select 3, 3 from rdb$database) c on 1 = 1
    where d.id between 917002 and 917012;
  insert into tbDocVMServiceFiller (id, docVMService_id, container_no, containerType_id, new_containerType_id)
    values (917048, 917004, 18, 1, 1);

  -- the goods register of the history machine, written as posting writes
  -- it: chips loaded into cells 1 and 2 and sold, waffles in cell 3 sold
  -- out, a container's beans in and out, movements with neither side, and
  -- juice, which has no weight, in a cell beside chips come to nothing
  select id from tbTable where name = 'tbDocVmService' into :t;
  insert into tbRegVMGoods (id, table_id, docId, docDt, vm_id, productType_id, cell_container, nomenclature_id,
      quantity_in, quantity_out)
    select 917000 + d.id * 10 + m.n, :t, d.id, d.docDt, 917001, m.type_, m.cell, m.nmk, m.qin, m.qout
    from tbDocVmService d
    join (select 1 as n, 1 as type_, 1 as cell, 14 as nmk, 40.5 as qin, cast(null as numeric(18, 6)) as qout
            from rdb$database
          union all select 2, 1, 1, 14, null, 12.25 from rdb$database
          union all select 3, 1, 2, 14, 20, 7 from rdb$database
          union all select 4, 1, 3, 15, 5, 5 from rdb$database
          union all select 5, 2, 1, 17, 1.5, 0.375 from rdb$database
          union all select 6, 2, 2, 6037, null, null from rdb$database
          union all select 7, 1, 4, 13, 6, null from rdb$database
          union all select 8, 1, 4, 14, 2, 2 from rdb$database) m on 1 = 1
    where d.id between 917001 and 917006;
end)";

// Every row of a statement by its keys, with its values as numbers (unset
// for null).
using TValues = std::vector<std::optional<double>>;

QMap<QString, TValues> rowsByKey(TJTable& t, const QStringList& keys, const QStringList& values)
{
    QMap<QString, TValues> rows;
    for (int r = 0; r < t.recordCount(); ++r) {
        const auto rec = t.recordAt(r);
        QStringList key;
        for (const QString& k : keys) {
            const TField* f = t.fieldByName(k);
            key << (f->isNullAt(rec) ? QStringLiteral("null") : QString::number(f->intAt(rec)));
        }
        TValues v;
        for (const QString& name : values) {
            const TField* f = t.fieldByName(name);
            v.push_back(f->isNullAt(rec) ? std::nullopt : std::optional<double>(f->floatAt(rec)));
        }
        EXPECT_FALSE(rows.contains(key.join(QLatin1Char('_')))) << "a key twice: " << qPrintable(key.join(u'_'));
        rows.insert(key.join(QLatin1Char('_')), v);
    }
    return rows;
}

QStringList rateFields()
{
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QString::fromLatin1(ServicePriorityRateField(i));
    return names;
}

// The former statements' three levels above the rows of the intervals
// (level0: one row per interval and goods with h1, h2, b, d, whole_days,
// internal_holiday_count and quantity), grouped by keys.
QString formerRateLevels(const QString& level0, const QString& keys)
{
    QString quarters;
    for (int q = 1; q <= 4; ++q) {
        const QString a = QString::number(360 * (q - 1)), z = QString::number(360 * q);
        const QString a2 = QString::number(1440 + 360 * (q - 1)), z2 = QString::number(1440 + 360 * q);
        const QString first = QStringLiteral("(minvalue(e, %1) - maxvalue(b, %2))").arg(z, a);
        const QString second = QStringLiteral("(minvalue(e, %1) - maxvalue(b, %2))").arg(z2, a2);
        for (const char* kind : {"w", "h"}) {
            const bool w = *kind == 'w';
            quarters += QStringLiteral(", %1 + case when %2 > 0 and h1 = %3 then %2 else 0 end"
                                       " + case when %4 > 0 and h2 = %3 then %4 else 0 end as d%5%6")
                            .arg(w ? QStringLiteral("internal_w") : QStringLiteral("internal_h"), first,
                                 w ? QStringLiteral("0") : QStringLiteral("1"), second, QString::number(q),
                                 QLatin1String(kind));
        }
    }
    QString means, having;
    for (int q = 1; q <= 4; ++q)
        for (const char* kind : {"w", "h"}) {
            const QString d = QStringLiteral("d%1%2").arg(q).arg(QLatin1String(kind));
            means += QStringLiteral(", case when sum(%1) > 0 then sum(v * %1) / sum(%1) end as v%2%3")
                         .arg(d)
                         .arg(q)
                         .arg(QLatin1String(kind));
            if (!having.isEmpty())
                having += QStringLiteral(" or ");
            having += QStringLiteral("sum(v * %1) > 0").arg(d);
        }
    const QString level1 = QStringLiteral("select ") + keys
        + QStringLiteral(", h1, h2, b, cast(quantity as float)/d*60 as v,"
                         " (whole_days - internal_holiday_count) * 360 as internal_w,"
                         " internal_holiday_count * 360 as internal_h,"
                         " b + d - whole_days * 1440 as e from (")
        + level0 + QStringLiteral(") Interval_ ");
    const QString level2 = QStringLiteral("select ") + keys + QStringLiteral(", v") + quarters + QStringLiteral(" from (")
        + level1 + QStringLiteral(") Quarter_ ");
    return QStringLiteral("select ") + keys + means + QStringLiteral(" from (") + level2
        + QStringLiteral(") Weighed_ group by ") + keys + QStringLiteral(" having ") + having;
}

const char* const kFormerIntervalColumns =
    "case when H1.id is not null then 1 else 0 end as h1, "
    "case when H2.id is not null then 1 else 0 end as h2, "
    "extract(hour from Prev.docDt)*60 + extract(minute from Prev.docDt) as b, "
    "case when dateDiff(minute, Prev.docDt, Main.docDt)>0 then dateDiff(minute, Prev.docDt, Main.docDt) else 1 end as d, "
    "case when dateDiff(day, Prev.docDt, Main.docDt)>1 then dateDiff(day, Prev.docDt, Main.docDt)-1 else 0 end as whole_days, "
    "coalesce(case when Main.docDate > Prev.docDate+1 then (select count(*) from tbWorkday where dt between "
    "Prev.docDate+1 and Main.docDate-1 and isWorkday=0) end, 0) as internal_holiday_count";

const char* const kFormerJoins =
    "from tbDocVMService Main "
    "inner join tbDocVMService Prev On Prev.id = Main.prev_docVmService_id "
    "inner join tbVM VM on VM.id = Main.vm_id and VM.isDeleted = 0 and VM.point_id is not null "
    "inner join tbDocVmPlacing Placing On Placing.id = Main.docVmPlacing_id and Placing.point_id = VM.point_id ";

const char* const kFormerDays =
    "left join tbWorkday H1 On H1.dt = Prev.docDate and H1.isWorkday=0 "
    "left join tbWorkday H2 On H2.dt = Main.docDate and H2.isWorkday=0 ";

QString formerSnackRates()
{
    return formerRateLevels(QStringLiteral("select Main.vm_id, Sale.nomenclature_id, ") + QLatin1String(kFormerIntervalColumns)
        + QStringLiteral(", Sale.quantity ") + QLatin1String(kFormerJoins)
        + QStringLiteral("inner join (select docVmService_id, nomenclature_id, sum(total_quantity) as quantity "
                         "from tbDocVMServiceSale where nomenclature_id is not null and isSnack = 1 "
                         "group by docVmService_id, nomenclature_id) Sale on Sale.docVmService_id = Main.id ")
        + QLatin1String(kFormerDays) + QStringLiteral("where Main.docDt >= ? and Main.isActual = 1 "),
        QStringLiteral("vm_id, nomenclature_id"));
}

QString formerContainerRates()
{
    QString columns, picks;
    for (int n = 1; n <= 17; ++n) {
        columns += QStringLiteral(" ,sum(Main.total_quantity*Main.bev_container_%1) as container_%1 ").arg(n);
        picks += QStringLiteral(" when %1 then coalesce(Sale.container_%1, 0)").arg(n);
    }
    return formerRateLevels(QStringLiteral("select Main.vm_id, Filler.container_no, Filler.containerType_id, ")
        + QLatin1String(kFormerIntervalColumns) + QStringLiteral(", case Filler.container_no") + picks
        + QStringLiteral(" end as quantity ") + QLatin1String(kFormerJoins)
        + QStringLiteral("inner join tbDocVMServiceFiller Filler on Filler.docVmService_id = Main.id "
                         "and Filler.container_no > 0 and Filler.containerType_id > 0 "
                         "left join (select Main.docVmService_id")
        + columns
        + QStringLiteral("from tbDocVMServiceSale Main "
                         "inner join tbDocVMService Doc On Doc.id = Main.docVmService_id "
                         "inner join tbVM VM on VM.id = Doc.vm_id and VM.isDeleted = 0 and VM.point_id is not null "
                         "where Doc.docDt >= ? and Doc.isActual = 1 "
                         "group by Main.docVmService_id) Sale on Sale.docVmService_id = Main.id ")
        + QLatin1String(kFormerDays) + QStringLiteral("where Main.docDt >= ? and Main.isActual = 1 "),
        QStringLiteral("vm_id, container_no, containerType_id"));
}

// The rates' rows keyed as the former statements' rows.
void keyed(const QString& key, const TServicePriorityRates& rates, QMap<QString, TValues>& rows)
{
    EXPECT_FALSE(rows.contains(key)) << "a key twice: " << qPrintable(key);
    rows.insert(key, TValues(rates.begin(), rates.end()));
}

class ServicePrioritySameRows : public ServerSuite {
public:
    static void SetUpTestSuite() { startServer({QString::fromUtf8(kHistory)}); }

protected:
    void SetUp() override { ASSERT_TRUE(logIn(admin)); }

    // The rows of both texts, the former first, run by that client with the
    // window starting that many days back from the demo's today (params
    // times; none for a statement without a window).
    std::array<QMap<QString, TValues>, 2> rowsOfBoth(TJClient& client, const QString& former, const QString& now,
                                                     int params, int daysBack, const QStringList& keys,
                                                     const QStringList& values)
    {
        std::array<TJTable, 2> t;
        std::array<QMap<QString, TValues>, 2> rows;
        const QDateTime start(demoDay(-daysBack), QTime(0, 0));
        for (size_t i = 0; i < t.size(); ++i) {
            t[i].setJClient(&client);
            t[i].setSqlText(i == 0 ? former : now);
            for (int p = 0; p < params; ++p)
                t[i].addParam(TJValue::fromDateTime(start), TFieldType::DateTime);
            EXPECT_NO_THROW(t[i].selectFromDB(60)) << (i == 0 ? "former" : "new") << ", " << daysBack << " days";
            rows[i] = rowsByKey(t[i], keys, values);
        }
        return rows;
    }
    // Row by row: the same keys, and values equal but for the last bits,
    // which the order the engine sums a group's rows in may change.
    static void expectSameRows(const std::array<QMap<QString, TValues>, 2>& rows, const std::string& what)
    {
        EXPECT_EQ(rows[1].keys(), rows[0].keys()) << what;
        for (auto it = rows[0].cbegin(); it != rows[0].cend(); ++it) {
            if (!rows[1].contains(it.key()))
                continue;
            const TValues now = rows[1].value(it.key());
            ASSERT_EQ(now.size(), it.value().size());
            for (size_t i = 0; i < now.size(); ++i) {
                const std::optional<double>& a = it.value()[i];
                const std::optional<double>& b = now[i];
                ASSERT_EQ(a.has_value(), b.has_value()) << what << ", " << qPrintable(it.key()) << " value " << i;
                if (a)
                    EXPECT_NEAR(*b, *a, 1e-9 * std::max(1.0, std::fabs(*a)))
                        << what << ", " << qPrintable(it.key()) << " value " << i;
            }
        }
    }

    // The rates the workspace works out from the window's intervals and
    // lines, read as it reads them, with the window that many days back.
    std::array<QMap<QString, TValues>, 2> clientRates(int daysBack)
    {
        const TServicePriorityStatements s = statements();
        std::array<TJTable, 4> t;
        const QString sql[] = {s.intervals, s.saleLines, s.fillerLines, s.daysOff};
        const QDateTime start(demoDay(-daysBack), QTime(0, 0));
        for (size_t i = 0; i < t.size(); ++i) {
            t[i].setJClient(&admin);
            t[i].setSqlText(sql[i]);
            if (&t[i] != &t[3])
                t[i].addParam(TJValue::fromDateTime(start), TFieldType::DateTime);
            EXPECT_NO_THROW(t[i].selectFromDB(60)) << i << ", " << daysBack << " days";
        }
        const auto intervals = ServicePriorityIntervalsOf(t[0], t[3]);
        const auto sales = ServicePrioritySaleLinesOf(t[1]);
        std::array<QMap<QString, TValues>, 2> rows;
        for (const auto& r : ServicePrioritySnackRates(intervals, sales))
            keyed(QStringLiteral("%1_%2").arg(r.vm_id).arg(r.nomenclature_id), r.v, rows[0]);
        for (const auto& r : ServicePriorityContainerRates(intervals, sales, ServicePriorityFillerLinesOf(t[2])))
            keyed(QStringLiteral("%1_%2_%3").arg(r.vm_id).arg(r.container_no).arg(r.containerType_id), r.v, rows[1]);
        return rows;
    }
    // The former statement's rows.
    QMap<QString, TValues> formerRates(const QString& sql, int params, int daysBack, const QStringList& keys)
    {
        TJTable t;
        t.setJClient(&admin);
        t.setSqlText(sql);
        const QDateTime start(demoDay(-daysBack), QTime(0, 0));
        for (int p = 0; p < params; ++p)
            t.addParam(TJValue::fromDateTime(start), TFieldType::DateTime);
        EXPECT_NO_THROW(t.selectFromDB(60)) << "former, " << daysBack << " days";
        return rowsByKey(t, keys, rateFields());
    }

    static TServicePriorityStatements statements(const TJClient& client)
    {
        TServicePriorityQueryOptions o;
        o.login = client.login();
        o.userId = client.getUserID();
        return zx::ServicePriorityStatements(o);
    }
    TServicePriorityStatements statements() const { return statements(admin); }

    TJClient admin;
};

// The windows: the workspace's default month (the history machine's first
// two intervals before it, the third ending in it), one starting inside the
// third interval's end day, and two months, which take the older intervals in.
const int kWindows[] = {30, 25, 60, 75};

TEST_F(ServicePrioritySameRows, TheSnackRatesAreThoseOfTheFormerStatement)
{
    const QStringList keys = {QStringLiteral("vm_id"), QStringLiteral("nomenclature_id")};
    std::map<int, QMap<QString, TValues>> byWindow;
    for (int days : kWindows) {
        const QMap<QString, TValues> now = clientRates(days)[0];
        const auto rows = std::array<QMap<QString, TValues>, 2>{formerRates(formerSnackRates(), 1, days, keys), now};
        expectSameRows(rows, "snack rates over " + std::to_string(days) + " days");
        EXPECT_GT(rows[0].size(), 2) << days << " days: the demo's machines and the history's";
        EXPECT_TRUE(now.contains(QStringLiteral("917001_14"))) << days << " days";
        EXPECT_TRUE(now.contains(QStringLiteral("917001_15"))) << days << " days";
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            EXPECT_FALSE(it.key().startsWith(QStringLiteral("917002_"))) << "a deleted machine";
        byWindow[days] = now;
    }
    // The month leaves out the intervals before it, which two months take in.
    EXPECT_TRUE(byWindow[30].value(QStringLiteral("917001_14")) != byWindow[60].value(QStringLiteral("917001_14")));
    // Cookies sold without a quantity on one visit keep the rate of the
    // visit that had one, weighed over both intervals' minutes.
    EXPECT_TRUE(byWindow[30].contains(QStringLiteral("917001_16")));
}

TEST_F(ServicePrioritySameRows, TheContainerRatesAreThoseOfTheFormerStatement)
{
    const QStringList keys = {QStringLiteral("vm_id"), QStringLiteral("container_no"), QStringLiteral("containerType_id")};
    std::map<int, QMap<QString, TValues>> byWindow;
    for (int days : kWindows) {
        const QMap<QString, TValues> now = clientRates(days)[1];
        // The window start is passed twice, as the client passed it.
        const auto rows = std::array<QMap<QString, TValues>, 2>{formerRates(formerContainerRates(), 2, days, keys), now};
        expectSameRows(rows, "container rates over " + std::to_string(days) + " days");
        EXPECT_GT(rows[0].size(), 3) << days << " days: the demo's machines and the history's";
        for (const char* key : {"917001_1_1", "917001_2_2"})
            EXPECT_TRUE(now.contains(QLatin1String(key))) << days << " days, " << key;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            EXPECT_FALSE(it.key().startsWith(QStringLiteral("917002_"))) << "a deleted machine";
        byWindow[days] = now;
    }
    // Container 3 took nothing: its intervals weigh in at 0 and no group
    // of it is left; container 18 has no column of its own.
    EXPECT_FALSE(byWindow[30].contains(QStringLiteral("917001_3_3")));
    EXPECT_FALSE(byWindow[30].contains(QStringLiteral("917001_18_1")));
    EXPECT_TRUE(byWindow[30].value(QStringLiteral("917001_1_1")) != byWindow[60].value(QStringLiteral("917001_1_1")));
}

// The stock was the register's movements summed per product on every
// refresh; it is now read from the sums the server keeps as the movements
// are written, for the administrator and for a login of one firm, over the
// demo's postings and the history machine's movements, and again after
// movements were changed, deleted (a product's last ones too) and added.
TEST_F(ServicePrioritySameRows, TheStockIsThatOfTheFormerSumOfTheRegister)
{
    TJClient petrova;
    ASSERT_TRUE(logIn(petrova, QStringLiteral("petrova"), QStringLiteral("123")));
    const QStringList keys = {QStringLiteral("vm_id"), QStringLiteral("cell_container"), QStringLiteral("productType_id")};
    const QStringList values = {QStringLiteral("quantity"), QStringLiteral("weight")};
    const QString summed = QStringLiteral("from ( "
                                          "select vm_id, cell_container, productType_id, nomenclature_id, "
                                          "       sum(coalesce(quantity_in,0) - coalesce(quantity_out,0)) as quantity "
                                          "from tbRegVMGoods  "
                                          "group by vm_id, cell_container, productType_id, nomenclature_id "
                                          ") X ");
    // Every product's sum and count of movements as the register gives them.
    const QString mismatches = QStringLiteral(
        "select count(*) from (select vm_id, productType_id, cell_container, nomenclature_id, "
        "sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) as quantity, count(*) as movements "
        "from tbRegVMGoods group by vm_id, productType_id, cell_container, nomenclature_id) R "
        "full join tbRegVMGoodsRest S on S.vm_id = R.vm_id and S.productType_id = R.productType_id "
        "and S.cell_container = R.cell_container and S.nomenclature_id = R.nomenclature_id "
        "where R.vm_id is null or S.vm_id is null or S.quantity <> R.quantity or S.movements <> R.movements");
    const auto compare = [&](const char* what) {
        EXPECT_EQ(FirstRowText(admin, mismatches), QStringLiteral("0")) << what;
        QMap<QString, TValues> adminRows;
        for (TJClient* client : {&admin, &petrova}) {
            const QString now = statements(*client).rest;
            const qsizetype from = now.indexOf(QStringLiteral("from tbRegVMGoodsRest X "));
            if (from < 0) {
                ADD_FAILURE() << "the stock statement is not of the expected shape";
                return adminRows;
            }
            const QString former = now.left(from) + summed + now.mid(from + qsizetype(strlen("from tbRegVMGoodsRest X ")));
            const auto rows = rowsOfBoth(*client, former, now, 0, 0, keys, values);
            expectSameRows(rows, std::string(what) + ", " + qPrintable(client->login()));
            if (client == &admin)
                adminRows = rows[1];
            else
                EXPECT_LT(rows[1].size(), adminRows.size()) << what << ": a firm's login sees its machines only";
        }
        return adminRows;
    };
    const QMap<QString, TValues> before = compare("the demo and the history machine");
    EXPECT_TRUE(before.contains(QStringLiteral("917001_1_1")));
    EXPECT_TRUE(before.contains(QStringLiteral("917001_4_1"))) << "juice without a weight beside chips that came to 0";
    EXPECT_FALSE(before.contains(QStringLiteral("917001_3_1"))) << "waffles sold out";
    EXPECT_FALSE(before.contains(QStringLiteral("917001_2_2"))) << "movements with neither side";

    // A sale corrected, a visit's chips of cell 1 taken back, the chips that
    // came to nothing beside the juice gone whole, the waffles reloaded.
    RunSQL(admin, QStringLiteral("update tbRegVMGoods set quantity_out = 3.125 where id = %1").arg(917000 + 917003 * 10 + 2));
    RunSQL(admin, QStringLiteral("update tbRegVMGoods set docNo = 'x' where vm_id = 917001"));
    RunSQL(admin, QStringLiteral("delete from tbRegVMGoods where docId = 917002 and vm_id = 917001 and cell_container = 1 "
                                 "and productType_id = 1"));
    RunSQL(admin, QStringLiteral("delete from tbRegVMGoods where vm_id = 917001 and cell_container = 4 and nomenclature_id = 14"));
    RunSQL(admin, QStringLiteral("update tbRegVMGoods set quantity_out = null where vm_id = 917001 and cell_container = 3 "
                                 "and docId = 917006"));
    const QMap<QString, TValues> after = compare("after movements changed, deleted and added");
    EXPECT_TRUE(after.value(QStringLiteral("917001_1_1")) != before.value(QStringLiteral("917001_1_1")));
    EXPECT_TRUE(after.contains(QStringLiteral("917001_3_1")));
    EXPECT_EQ(FirstRowText(admin, QStringLiteral("select count(*) from tbRegVMGoodsRest where vm_id = 917001 and "
                                                 "cell_container = 4 and nomenclature_id = 14")),
              QStringLiteral("0"));
}

} // namespace service_priority_same_rows
