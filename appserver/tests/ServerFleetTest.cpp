// The fleet on zx-server: the demo machines, terminals, SIM cards and the
// money in the machines as the machine list and card read them, the operator
// who sees one point's machines only, and kernel requests changing the rows
// the list and the card show.

#include "appserver/SqlText.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/query/DatabaseStructure.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerFleetDemoTest, "e2e");
ZX_SUITE_LABELS(ServerFleetKernelTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The machine list's state picture, computed by the server from the list's
// own expression over the join the list makes.
const char* const kFleetStateSql =
    "select Main.id, case when Main.terminal_id is null and COALESCE(Main.err_descr, '') = '' then 6 "
    "when Main.terminal_id is null then 7 when COALESCE(tbTerminal__Dict.isConnected,0) = 1 then "
    " case when COALESCE(Main.err_descr, '') = '' then 0       when Main.has_vm_error=1 then 2       else 4  end "
    "else  case when COALESCE(Main.err_descr, '') = '' then 1       when Main.has_vm_error=1 then 3       else 5  end "
    "end as vm_state_image from tbVM Main left join tbTerminal tbTerminal__Dict on tbTerminal__Dict.id = "
    "Main.terminal_id where Main.isDeleted = 0";

QString fleetQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The park-state list's statement as the client sends it: its FROM text word
// for word, the cash storages summed with their empty side as 0, and the
// joins its lookup columns make (the terminal's for the state picture, the
// chain to the firm for the firm filter).
QString fleetParkMoney(const char* storage, const char* alias)
{
    return QStringLiteral("           sum(case when vmCashStorage_id = ") + QLatin1String(storage)
           + QStringLiteral(" then coalesce(amount_in, 0) - coalesce(amount_out, 0) end) as ") + QLatin1String(alias);
}

QString fleetParkFrom()
{
    return QStringLiteral("tbVM Main left join (select vm_id, ") + fleetParkMoney("1", "safe") + QStringLiteral(", ")
           + fleetParkMoney("2", "changegiver") + QStringLiteral(", ") + fleetParkMoney("3", "stacker")
           + QStringLiteral(", ") + fleetParkMoney("4", "recycler")
           + QStringLiteral(
                 " "
                 "           from tbRegVMCash "
                 "           group by vm_id "
                 "           ) MoneyRest On MoneyRest.vm_id = Main.id "
                 "inner join (select VM.id as vm_id, max(LastLoading.docDt) as lastServiceDt, "
                 "                    cast(sum(case when S.docDt > LastLoading.docDt then S.total_quantity end) as "
                 "integer) as total_quantity, "
                 "                    sum(case when S.docDt > LastLoading.docDt then S.sale_total_amount end) as "
                 "sale_total_amount, "
                 "                    max(case when S.total_quantity > 0 then S.docDt end) as lastSaleDt, "
                 "                    cast(sum(case when DateDiff(DAY, S.docDate, cast('now' as timeStamp)) = 1 "
                 "   then S.total_quantity end) as integer) as yesterday_quantity, "
                 "                    sum(case when DateDiff(DAY, S.docDate, cast('now' as timeStamp)) = 1 "
                 "   then S.sale_total_amount end) as yesterday_amount, "
                 "                    cast(sum(case when DateDiff(DAY, S.docDate, cast('now' as timeStamp)) = 0 "
                 "   then S.total_quantity end) as integer) as today_quantity, "
                 "                    sum(case when DateDiff(DAY, S.docDate, cast('now' as timeStamp)) = 0 "
                 "   then S.sale_total_amount end) as today_amount "
                 "            from tbVM VM "
                 "left join tbDocVmService LastLoading on LastLoading.id = VM.loading_docVmService_id "
                 "left join tbDocVmService S on S.docDt >= case when LastLoading.docDt < dateAdd(day, -1, "
                 "current_date) then LastLoading.docDt else cast(dateAdd(day, -1, current_date) as timestamp) end "
                 "         and S.vm_id = VM.id and S.isActual = 1 "
                 "            group by VM.id) VmInf on VmInf.vm_id = Main.id ");
}

QString fleetParkSelect(const char* where = "Main.isDeleted = 0")
{
    return QStringLiteral(
               "select Main.id, case when Main.terminal_id is null and COALESCE(Main.err_descr, '') = '' then 6 "
               "when Main.terminal_id is null then 7 when COALESCE(tbTerminal__Dict.isConnected,0) = 1 then  case "
               "when COALESCE(Main.err_descr, '') = '' then 0       when Main.has_vm_error=1 then 2       else 4  end "
               "else  case when COALESCE(Main.err_descr, '') = '' then 1       when Main.has_vm_error=1 then 3       "
               "else 5  end end as vm_state_image, tbPoint__Dict.name as point_name, Main.name, "
               "tbFirm__Dict.name as firm, tbTerminal__Dict.imei as imei, MoneyRest.stacker, MoneyRest.changegiver, "
               "MoneyRest.safe, MoneyRest.recycler, coalesce(MoneyRest.stacker, 0) + coalesce(MoneyRest.changegiver, 0) "
               "+ coalesce(MoneyRest.safe, 0) + coalesce(MoneyRest.recycler, 0) as cashRest, VmInf.lastServiceDt as "
               "lastDocDt, VmInf.total_quantity, VmInf.sale_total_amount, case when coalesce(VmInf.lastSaleDt, "
               "cast('01.01.2000' as timestamp)) >= coalesce(Main.last_vmSale_dt, cast('01.01.2000' as timestamp)) "
               "then VmInf.lastSaleDt else Main.last_vmSale_dt end as lastSaleDt, VmInf.yesterday_quantity, "
               "VmInf.yesterday_amount, VmInf.today_quantity, VmInf.today_amount, Main.power_switched_off, "
               "Main.err_descr from ")
           + fleetParkFrom()
           + QStringLiteral(
                 "Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = Main.point_id "
                 "Left Join tbSubdivision tbSubdivision__Dict On tbSubdivision__Dict.id = tbPoint__Dict.subdivision_id "
                 "Left Join tbFirm tbFirm__Dict On tbFirm__Dict.id = tbSubdivision__Dict.firm_id "
                 "Left Join tbTerminal tbTerminal__Dict On tbTerminal__Dict.id = Main.terminal_id where ")
           + QLatin1String(where);
}

class ServerFleetDemoTest : public SharedServerTest {
protected:
    void SetUp() override { client = s_server->client(); }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    QString value(const char* sql) { return value(fleetQ(sql)); }

    std::unique_ptr<TJClient> client;
};

TEST_F(ServerFleetDemoTest, TheUndeletedMachinesShowEachOfTheEightStatesOnce)
{
    const QString states = QStringLiteral("(") + QLatin1String(kFleetStateSql) + QStringLiteral(")");
    // 40 and 41, one machine recorded twice, repeat states 6 and 0; 61, a
    // snack machine on line, works as 31 does; the micro-market and the
    // combination machine have no terminal yet; 15450's terminal has never
    // reported: off line, as 33.
    // Every machine not written off has one state.
    EXPECT_EQ(value("select count(*) from tbVM where isDeleted = 0"),
              value(QStringLiteral("select count(*) from ") + states + QStringLiteral(" s")));
    EXPECT_EQ(value(QStringLiteral("select count(distinct vm_state_image) as n, min(vm_state_image) as lo, max(vm_state_image) as hi "
                                   "from ") + states + QStringLiteral(" s")),
              "8 0 7");
    // Which machine has which state: the demo's comment and the card tests
    // rely on it. The machines without a terminal or an error wait in 6, as
    // do the ones the other documents' demos add.
    EXPECT_EQ(value(QStringLiteral("select list(id || ':' || vm_state_image, ' ') from (select * from ") + states +
                    QStringLiteral(" s where vm_state_image <> 6 or id in (37, 40, 1061, 1062) order by id)")),
              "31:0 32:2 33:1 34:7 35:3 36:4 37:6 39:5 40:6 41:0 61:0 1061:6 1062:6 15450:1");
    EXPECT_EQ(value(QStringLiteral("select count(*) from ") + states +
                    QStringLiteral(" s join tbVM v on v.id = s.id where (s.vm_state_image = 6) is distinct from "
                                   "(v.terminal_id is null and coalesce(v.err_descr, '') = '')")),
              "0");
}

TEST_F(ServerFleetDemoTest, TheFleetMixesKindsProtocolsPlacesAndBoards)
{
    const struct {
        const char* what;
        const char* sql;
        const char* expected;
    } cases[] = {
        {"kinds", "select count(distinct m.vmKind_id) from tbVM v join tbVMModel m on m.id = v.vmModel_id", "3"},
        {"protocols", "select list(distinct vmProtocol_id) from tbVM", "1,2,3,4,5"},
        // An audit came over a protocol: no machine that sent one has none.
        {"audits of machines without a protocol",
         "select count(*) from tbVMAudit a join tbVM v on v.id = a.vm_id where v.vmProtocol_id = 0", "0"},
        {"the post machine's audit over EVA-DTS",
         "select p.name from tbVMAudit a join tbVM v on v.id = a.vm_id join tbVMProtocol p on p.id = v.vmProtocol_id "
         "where a.id = 3510",
         "EVA-DTS (DEX/UCS)"},
        {"the extension board on protocol 1",
         "select list(id) from tbVM where hasBrontavikExt = 1 and vmProtocol_id = 1", "31"},
        // Point 75 stays without machines for the point list's empty count.
        // Less the service plan's own points (14900 ...).
        {"points in use",
         "select list(distinct point_id) from tbVM where isDeleted = 0 and id not between 14900 and 14999",
         "72,73,74"},
        {"in a warehouse, at no point",
         "select list(id) from tbVM where warehouse_id is not null and point_id is null and id < 100", "37"},
        {"a machine removed to a warehouse leaves its point",
         "select count(*) from tbVM where warehouse_id is not null and point_id is not null", "0"},
        {"written off", "select list(id) from tbVM where isDeleted <> 0", "38"},
        {"payment power off", "select list(id) from tbVM where power_switched_off = 1", "35"},
        {"Talento on protocol 5 with its model",
         "select list(v.id) from tbVM v join tbVMModel m on m.id = v.vmModel_id "
         "where v.vmProtocol_id = 5 and upper(m.eva_code) = 'TALENTO'",
         "35"},
        {"a Bianchi Control board wired to the machine",
         "select list(id) from tbTerminal where bc_hardware_version = '3.0' and bianchi_control_gpio_no is not null",
         "301"},
        {"a payment module 3.5 with its first cashless channel",
         "select count(*) from tbTerminal where bc_hardware_version = '3.5' and pm_CHLS1Type = 1", "2"},
        {"hardware 8.1", "select count(*) from tbTerminal where hardware_version = '8.1'", "4"},
        {"automatic, switched off and forced updates",
         "select count(*) from tbTerminal where preffered_sw_version = '0'", "5"},
        {"updates switched off", "select list(id) from tbTerminal where id < 307 and preffered_sw_version is null",
         "303"},
        {"a forced version", "select list(id) from tbTerminal where preffered_sw_version = '2.4.1'", "302"},
        {"a terminal off line since it dropped",
         "select count(*) from tbTerminal where isConnected = 0 and disconnection_tm > connection_tm", "3"},
        {"an error long enough to wrap", "select trim(iif(char_length(err_descr) > 200, 'long', 'short')) from tbVM where id = 35",
         "long"},
        {"last service documents are the machine's own",
         "select count(*) from tbVM v join tbDocVmService s on s.id = v.last_docVMService_id and s.vm_id <> v.id", "0"},
        {"the fleet's machines with a last service document",
         "select list(id) from (select v.id from tbVM v join tbDocVmService s on s.id = v.last_docVMService_id "
         "where v.id < 100 order by v.id)",
         "31,32,33,35,36,39,41,42"},
        {"the payment module tuning", "select d.docNo from tbVM v join tbDocPmTuning d on d.id = v.docPmTuning_id "
                                      "and d.vm_id = v.id",
         "НПМ-000012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value(c.sql), fleetQ(c.expected));
    }
}

// The terminals beside the machines: the devices the terminal card deals
// with, and a month of events of every group for each terminal in use.
TEST_F(ServerFleetDemoTest, TheTerminalsCarryTheirBoardsAndAMonthOfEventsOfEveryGroup)
{
    const struct {
        const char* what;
        const char* sql;
        const char* expected;
    } cases[] = {
        {"hardware versions", "select list(distinct hardware_version) from tbTerminal where hardware_version < '3'",
         "1.5,2.0,2.1"},
        {"software versions", "select count(*) from tbTerminal where software_version in ('3.9', '3.15', '3.100')", "4"},
        {"Bianchi Control 3.0 and a payment module 3.00",
         "select list(id || '=' || bc_hardware_version, ' ') from (select * from tbTerminal "
         "where bc_hardware_version in ('3.0', '3.00') order by id)",
         "301=3.0 311=3.00"},
        {"a QR display, Nuova Simonelli, a parcel locker",
         "select count(qr_mdb_address) || ' ' || count(ns_gpio_no) || ' ' || count(cellvm_gpio_no) from tbTerminal",
         "2 1 1"},
        {"sensors on two",
         "select list(id) from (select id from tbTerminal where at1_gpio_no is not null order by id)", "309,310"},
        {"preferred null, 0 and 3.15",
         "select count(distinct coalesce(preffered_sw_version, 'null')) from tbTerminal "
         "where coalesce(preffered_sw_version, 'null') in ('null', '0', '3.15')",
         "3"},
        {"terminals in use without a SIM card",
         "select list(id) from (select id from tbTerminal where simCard_id is null and id > 308 order by id)",
         "311,361,15450"},
        {"every terminal in use has a month of events",
         "select count(*) from tbTerminal t where t.id <> 307 and (select datediff(day from min(event_dt) to "
         "max(event_dt)) from tbTerminalLog where terminal_id = t.id) >= 28",
         "12"},
        {"every group on every terminal in use",
         "select count(*) from (select terminal_id, count(distinct case when event_id in (51, 52, 44) then 1 "
         "when event_id in (32, 33) then 2 when event_id in (101, 102, 103) then 3 "
         "when event_id in (61, 63, 62, 65, 45, 46, 47, 66, 70, 67, 71) then 4 when event_id in (31, 72, 73, 74) "
         "then 5 else 6 end) as n from tbTerminalLog group by terminal_id) where n = 6",
         "12"},
        {"machine states with and without a text",
         "select iif(sum(iif(event_descr > '', 1, 0)) > 0 and sum(iif(event_descr > '', 0, 1)) > 0, 'both', 'one') "
         "from tbTerminalLog where event_id = 44",
         "both"},
        {"sales with and without their machine, with goods, amount and credit",
         "select iif(count(vm_id) > 0 and count(vm_id) < count(*) and count(nomenclature_id) = count(*) "
         "and count(creditSource_id) = count(*) and count(cell) = count(*), 'ok', 'no') "
         "from tbTerminalLog where event_id in (61, 63, 62, 65, 45, 46, 47, 66, 70, 67, 71)",
         "ok"},
        {"cards with their project", "select iif(count(*) = count(cardProject_id) and count(*) > 0, 'ok', 'no') "
                                     "from tbTerminalLog where event_id = 65",
         "ok"},
        {"the point is the event's machine's", "select count(*) from tbTerminalLog l join tbVM v on v.id = l.vm_id "
                                               "where l.point_id is distinct from v.point_id",
         "0"},
        {"an off line terminal's last word is its drop",
         "select first 1 event_id from tbTerminalLog where terminal_id = 306 order by event_dt desc", "102"},
        {"every kind named", "select count(*) from tbTerminalLog l where not exists (select 1 from tbEvent e "
                             "where e.id = l.event_id)",
         "0"},
        {"the rights object of the complete log",
         "select count(*) from tbGUIObject where objectType = 4 and name = 'COMPLETE_TERMINAL_LOG'", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value(c.sql), fleetQ(c.expected));
    }

    // The unique key carries the name the clients derive from its fields.
    TDatabaseStructure schema(client.get());
    const TTableStructure* log = schema.getTable(QStringLiteral("tbTerminalLog"));
    ASSERT_TRUE(log);
    const QString name = log->getUniqueName(QStringLiteral("event_dt,terminal_id,event_id,event_no"));
    EXPECT_EQ(name, QStringLiteral("untbTerminalLog__3_7_1_2"));
    EXPECT_EQ(value(QStringLiteral("select trim(rdb$constraint_type) from rdb$relation_constraints where "
                                   "rdb$constraint_name = '") + name.toUpper() + u'\''),
              QStringLiteral("UNIQUE"));
    // A terminal's repeat of an event is refused.
    const QString repeat = value("select first 1 'insert into tbTerminalLog (event_dt, terminal_id, event_id, event_no) "
                                 "values (''' || event_dt || ''', ' || terminal_id || ', ' || event_id || ', ' || "
                                 "event_no || ')' from tbTerminalLog");
    EXPECT_THROW(RunSQL(*client, repeat), Error);
}

// The statements the machine list and card send, word for word where they
// are fixed: the names in them must exist and mean what the client reads.
TEST_F(ServerFleetDemoTest, TheMachineListAndCardStatementsRunOverTheDemo)
{
    // KEY is no reserved word in Firebird 3: the card names the column as it stands.
    EXPECT_EQ(value("select Main.key from tbVM Main where Main.id = 31"), fleetQ("Ключ №12"));
    EXPECT_EQ(value("select Main.id, eva_err_codes, err_descr, softwareVersion, hasBrontavikExt, T.isConnected, "
                    "SimCard.balance, SimCard.balance_reply, Main.vendista_sn from tbVM Main left join tbTerminal T On "
                    "T.id = Main.terminal_id left join tbSimCard SimCard On SimCard.id = T.simCard_id where Main.id = 32"),
              fleetQ("32 EC1 Ошибка мотора 14 1.08 0 1 null null null"));
    EXPECT_EQ(value("select count(state_tm) + count(T.connection_tm) + count(T.disconnection_tm) + count(SimCard.balance_tm) as n "
                    "from tbVM Main left join tbTerminal T On T.id = Main.terminal_id left join tbSimCard SimCard On "
                    "SimCard.id = T.simCard_id where Main.id = 31"),
              "4");
    // The list's board columns.
    EXPECT_EQ(value("select list(Main.id || '=' || trim(coalesce(case when T.bc_hardware_version = '3.0' then 'Bianchi "
                    "Control'      when T.bc_hardware_version > '' then 'Payment Module' end, '-')), ' ') from (select * "
                    "from tbVM order by id) Main left join tbTerminal T on T.id = Main.terminal_id where Main.isDeleted = 0 "
                    "and Main.id in (31, 32, 33, 34, 35, 36, 37, 39, 40, 41, 61, 1061, 1062)"),
              "31=Bianchi Control 32=Payment Module 33=- 34=- 35=Payment Module 36=- 37=- 39=- 40=- 41=- 61=- 1061=- 1062=-");
    EXPECT_EQ(value(fleetQ("select case when T.preffered_sw_version = '0' then 'Автоматически' else "
                           "coalesce(T.preffered_sw_version, 'Отключено') end from tbVM Main left join tbTerminal T on "
                           "T.id = Main.terminal_id where Main.id = 33")),
              fleetQ("Отключено"));
    // The money in the storages as the card sums it: 2 coin changer, 3 stacker, 1 safe, 4 recycler.
    const QString rest = QStringLiteral("round((select sum(case when amount_in is null then 0 else amount_in end - "
                                        "case when amount_out is null then 0 else amount_out end) from TbRegVMCash "
                                        "where vm_id  = Main.id and vmCashStorage_id = %1),6)");
    const QString rests = QStringLiteral("select %1 as changegiver_rest, %2 as stacker_rest, %3 as safe_rest, "
                                         "%4 as recycler_rest from tbVM Main where Main.id = ")
                              .arg(rest.arg(2), rest.arg(3), rest.arg(1), rest.arg(4));
    EXPECT_EQ(value(rests + QStringLiteral("31")), "1180 4200 0 null");
    EXPECT_EQ(value(rests + QStringLiteral("36")), "200 168 0 1750");
    EXPECT_EQ(value(rests + QStringLiteral("37")), "null null null null");
    EXPECT_EQ(value("select (select name from tbContract where id = (select first 1 contract_id from tbVmBankAcquiring "
                    "where vm_id = Main.id order by dt desc)) as bankAcquiringContract from tbVM Main where Main.id = 31"),
              fleetQ("Эквайринг 45/Э"));
}

// ---- The park state over the demo --------------------------------------------

// The server runs the park's text as it came: nothing in it is the client's
// dialect or a call the server rewrites.
TEST_F(ServerFleetDemoTest, TheParkStatementReachesTheEngineAsSent)
{
    const QByteArray sql = fleetParkSelect().toLatin1();
    EXPECT_EQ(ClientSqlToFirebird(sql), sql);
}

// Per machine, what the park shows of its money, loading and sales: loaded
// three (31), four (33, nothing since) and two (35) days ago or never (34,
// 36, 41); a loading not yet posted (32's) still dates the loading, and the
// not-posted document's 40 items stay out of 32's day; movements fill one
// side only.
TEST_F(ServerFleetDemoTest, TheParkShowsEachMachinesCashLoadingAndSales)
{
    const QString park = QStringLiteral("(") + fleetParkSelect() + QStringLiteral(") P");
    const QString cells = QStringLiteral(
        "select P.stacker, P.changegiver, P.safe, P.recycler, P.cashRest, "
        "coalesce(cast(datediff(day, cast(P.lastDocDt as date), current_date) as varchar(5)), 'never'), "
        "P.total_quantity, P.sale_total_amount, P.yesterday_quantity, P.yesterday_amount, P.today_quantity, "
        "P.today_amount from ");
    const struct {
        int vm;
        const char* expected;
    } cases[] = {
        {31, "4200 1180 0 null 5380 3 37 5000 0 2350 null null"},
        {32, "0 600 null null 600 0 null null 37 1665 12 546"},
        {33, "2460 950 null null 3410 4 null null null null null null"},
        {34, "null null null null 0 never null null null null null null"},
        {35, "2640 800 0 null 3440 2 53 3180 44 2640 9 540"},
        {36, "168 200 0 1750 2118 never null null 5 1250 null null"},
        {39, "1940 null null null 1940 never null null null null null null"},
        {41, "null null null null 0 never null null 0 1270 null null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vm);
        EXPECT_EQ(value(cells + park + QStringLiteral(" where P.id = %1").arg(c.vm)), fleetQ(c.expected));
    }
    // Every undeleted machine is there once, with the machine list's state.
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || count(distinct P.id) from ") + park),
              value("select count(*) || ' ' || count(*) from tbVM where isDeleted = 0"));
    const QString states = QStringLiteral("(") + QLatin1String(kFleetStateSql) + QStringLiteral(")");
    EXPECT_EQ(value(QStringLiteral("select count(*) from ") + park + QStringLiteral(" join ") + states +
                    QStringLiteral(" s on s.id = P.id where s.vm_state_image <> P.vm_state_image")),
              "0");
    EXPECT_EQ(value(QStringLiteral("select list(id || ':' || vm_state_image, ' ') from (select P.id, P.vm_state_image "
                                   "from ") + park + QStringLiteral(" where P.vm_state_image <> 6 or P.id in (37, 40, 1061, 1062) order by P.id)")),
              "31:0 32:2 33:1 34:7 35:3 36:4 37:6 39:5 40:6 41:0 61:0 1061:6 1062:6 15450:1");
    // The last sale: the machine's own stamp where it is later (31, 36, 39),
    // the newest document with sales where the machine has none (35).
    const QString lastSale = QStringLiteral(
        "select list(P.id || ':' || trim(iif(P.lastSaleDt is null, 'none', iif(P.lastSaleDt = v.last_vmSale_dt, "
        "'vm', 'doc'))), ' ') from (select * from %1 order by P.id) P join tbVM v on v.id = P.id "
        "where P.id in (31, 34, 35, 36, 39)").arg(park);
    EXPECT_EQ(value(lastSale), "31:vm 34:none 35:doc 36:vm 39:vm");
    // The firm filter on the firm the point's subdivision belongs to: the
    // university's machines, ТА-1370 back there since ten days ago, and the
    // snack machine of its hall that the service priority's demo added, and
    // the drinks machine of its library whose terminal has never reported.
    EXPECT_EQ(value(QStringLiteral("select list(id) from (")
                    + fleetParkSelect("Main.isDeleted = 0 and tbFirm__Dict.id = 2 and Main.id not between 14900 and 14999")
                    + QStringLiteral(")")),
              "39,1061,13700,15300,15450");
    // The balance as first written, in - out, loses every movement.
    EXPECT_EQ(value("select count(sum_in_out) from (select sum(amount_in - amount_out) as sum_in_out from tbRegVMCash "
                    "group by vm_id, vmCashStorage_id)"),
              "0");
}

TEST_F(ServerFleetDemoTest, ACashMovementFillsOneSideAndTheOtherIsRefused)
{
    // The movements the recent and the weekly visits of the demo posted.
    EXPECT_EQ(value("select count(*) as movements, count(distinct vm_id) as vms, count(distinct vmCashStorage_id) as storages "
                    "from tbRegVMCash"), "185 6 4");
    EXPECT_EQ(value("select count(*) from tbRegVMCash where (amount_in is null and amount_out is null) or "
                    "(amount_in is not null and amount_out is not null)"),
              "0");
    EXPECT_EQ(value("select count(*) from tbRegVMCash where amount_in is null"), "69");
    for (const char* sides : {"100, 50", "null, null"}) {
        SCOPED_TRACE(sides);
        EXPECT_THROW(RunSQL(*client, QStringLiteral("insert into tbRegVMCash (docDt, vm_id, vmCashStorage_id, "
                                                    "amount_in, amount_out) values (current_timestamp, 31, 1, %1)")
                                         .arg(QLatin1String(sides))),
                     Error);
    }
    EXPECT_EQ(value("select count(*) from tbRegVMCash"), "185");
}

TEST_F(ServerFleetDemoTest, SmirnovSeesThePointSeventyTwoMachinesOnlyThroughTheOperatorRole)
{
    EXPECT_EQ(value("select name, allFirms, allVms, allClients, employee_id, isLocked from tbUser where login = 'smirnov'"),
              fleetQ("Смирнов Олег Викторович 1 0 1 5 0"));
    // Granted exactly the machines standing at point 72, the written-off one too.
    EXPECT_EQ(value("select list(vm_id) from (select x.vm_id from tbUserVm x join tbUser u on u.id = x.user_id "
                    "where u.login = 'smirnov' order by x.vm_id)"),
              value("select list(id) from (select id from tbVM where point_id = 72 order by id)"));
    EXPECT_EQ(value("select list(id) from (select id from tbVM where point_id = 72 order by id)"), "31,32,34,38");
    EXPECT_EQ(value(fleetQ("select list(r.name) from tbUserRole x join tbUser u on u.id = x.user_id join tbRole r on "
                           "r.id = x.role_id where u.login = 'smirnov' and x.hasAccess = 1")),
              fleetQ("Оператор"));
    EXPECT_EQ(value(fleetQ("select list(g.objectType || g.name || ':' || x.canView, ' ') from (select * from tbGUIObject "
                           "order by objectType, name) g join tbRoleGUIObject x on x.guiObject_id = g.id join tbRole r "
                           "on r.id = x.role_id where r.name = 'Оператор' and g.name in ('VM', 'VMCard')")),
              "2VM:1 3VM:1 3VMCard:1");
    // His password is 123.
    std::unique_ptr<TJClient> smirnov = s_server->client(QStringLiteral("smirnov"), QStringLiteral("123"));
    EXPECT_EQ(FirstRowText(*smirnov, QStringLiteral("select count(*) from tbVM")), value("select count(*) from tbVM"));
}

// ---- Kernel requests write what the list and the card show -------------------

class ServerFleetKernelTest : public SharedServerTest {
protected:
    void SetUp() override { client = s_server->client(); }
    QString value(const char* sql) { return FirstRowText(*client, fleetQ(sql)); }
    QString stateOf(int vm)
    {
        return FirstRowText(*client, QStringLiteral("select vm_state_image from (") + QLatin1String(kFleetStateSql) +
                                         QStringLiteral(") where id = %1").arg(vm));
    }
    void run(uint16_t kind, int id) { RunRequest(*client, kind, {TJValue(id)}, 60); }

    std::unique_ptr<TJClient> client;
};

TEST_F(ServerFleetKernelTest, PowerOffAndOnAreTheMachinesPaymentPower)
{
    run(kernel::kSwitchOffVmPaymentPower, 31);
    EXPECT_EQ(value("select power_switched_off from tbVM where id = 31"), "1");
    run(kernel::kSwitchOnVmPaymentPower, 31);
    EXPECT_EQ(value("select power_switched_off from tbVM where id = 31"), "0");
}

TEST_F(ServerFleetKernelTest, ResettingAnErrorTurnsTheMachineToWorkingNow)
{
    ASSERT_EQ(stateOf(36), "4");
    run(kernel::kResetVmError, 36);
    EXPECT_EQ(stateOf(36), "0");
    EXPECT_EQ(value("select coalesce(err_descr, 'none') || ' ' || has_vm_error || ' ' || "
                    "trim(iif(state_tm > dateadd(-1 minute to current_timestamp), 'now', 'before')) from tbVM where id = 36"),
              "none 0 now");
}

TEST_F(ServerFleetKernelTest, ARestartedTerminalDropsOffLineAndComesBackWhenTheDevicesAct)
{
    const QString before = value("select connection_tm from tbTerminal where id = 302");
    run(kernel::kRebootTerminal, 302);
    EXPECT_EQ(value("select isConnected || ' ' || trim(iif(disconnection_tm > dateadd(-1 minute to "
                    "current_timestamp), 'fresh', 'stale')) from tbTerminal where id = 302"),
              "0 fresh");
    // Off line with its own error, as the list shows it.
    EXPECT_EQ(stateOf(32), "3");
    // The devices stepped over the wire, as a client's test does.
    EXPECT_EQ(StepServerDevices(*client), 1);
    EXPECT_EQ(value("select isConnected || ' ' || trim(iif(connection_tm >= disconnection_tm and connection_tm > "
                    "dateadd(-1 minute to current_timestamp), 'fresh', 'stale')) from tbTerminal where id = 302"),
              "1 fresh");
    EXPECT_NE(value("select connection_tm from tbTerminal where id = 302"), before);
    // The machine behind it keeps its own error.
    EXPECT_EQ(stateOf(32), "2");
}

// What the card's money columns sum: the cash given out leaves the change storages.
TEST_F(ServerFleetKernelTest, CashGivenOutLeavesTheChangeStoragesTheCardSums)
{
    const char* const change = "select sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)) from tbRegVMCash "
                               "where vm_id = 32 and vmCashStorage_id in (2, 4)";
    ASSERT_EQ(value(change), "600");
    RunRequest(*client, kernel::kDispenseVmCash, {TJValue(32), TJValue(250.0)}, 60);
    EXPECT_EQ(value(change), "350");
    try {
        RunRequest(*client, kernel::kDispenseVmCash, {TJValue(32), TJValue(350.5)}, 60);
        ADD_FAILURE() << "more than the machine holds was given out";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), fleetQ("В автомате 32 недостаточно наличных для выдачи: в наличии 350.00, запрошено 350.50."));
    }
    EXPECT_EQ(value(change), "350");
}

TEST_F(ServerFleetKernelTest, AMachineBehindATerminalOffLineKeepsItsRows)
{
    const char* const rows = "select err_descr || ' ' || has_vm_error || ' ' || power_switched_off || ' ' || state_tm "
                             "from tbVM where id = 35";
    const QString before = value(rows);
    for (const uint16_t kind : {kernel::kResetVmError, kernel::kSwitchOnVmPaymentPower, kernel::kResetVmErrorAndRestart}) {
        SCOPED_TRACE(kind);
        try {
            run(kind, 35);
            ADD_FAILURE() << "the command reached the machine";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), fleetQ("Терминал 305 автомата 35 не на связи."));
        }
    }
    EXPECT_EQ(value(rows), before);
    EXPECT_EQ(stateOf(35), "3");
}

} // namespace

// ---- A payment module serves one machine ------------------------------------

TEST_F(ServerFleetKernelTest, BindingAMachineTakesItFromTheTerminalThatServedItInTheSameTransaction)
{
    const auto bound = [&] {
        return value("select coalesce(list(id || '=' || pm_vm_id, ' '), '') from (select id, pm_vm_id from tbTerminal "
                     "where pm_vm_id in (31, 39) order by id)");
    };
    constexpr uint16_t kExecSql = 2;
    const auto versionOfTerminals = [&] {
        constexpr uint16_t kTableVersions = 56;
        return RunRequest(*client, kTableVersions, {TJValue(QStringLiteral("tbTerminal"))})
            ->request(0)
            ->resultParam(0)
            .toInt64();
    };
    ASSERT_EQ(bound(), "301=31 311=39") << "the demo's bindings";

    const qint64 before = versionOfTerminals();
    ExecSql(*client, QStringLiteral("update tbTerminal set pm_vm_id = 39 where id = 306"));
    EXPECT_EQ(bound(), "301=31 306=39");
    EXPECT_GT(versionOfTerminals(), before);

    // Unbinding, or saving a terminal without touching its machine, takes
    // nothing from anybody.
    ExecSql(*client, QStringLiteral("update tbTerminal set pm_vm_id = null where id = 301"));
    ExecSql(*client, QStringLiteral("update tbTerminal set pm_maxCredit = 900, pm_vm_id = 39 where id = 306"));
    EXPECT_EQ(bound(), "306=39");

    // A save that fails keeps the other terminal's binding too.
    client->clearBatch();
    client->addRequest(kExecSql)->addParam(
        TJValue(QStringLiteral("update tbTerminal set pm_vm_id = 39 where id = 311")));
    client->addRequest(kExecSql)->addParam(
        TJValue(QStringLiteral("update tbTerminal set pm_vm_id = 999999 where id = 311")));
    EXPECT_NE(client->executeBatch(30)->errorCode, 0);
    EXPECT_EQ(bound(), "306=39");

    // A new terminal bound at once takes the machine as well.
    ExecSql(*client, QStringLiteral("insert into tbTerminal (id, name, pm_vm_id) values (990, 'Пробный', 39)"));
    EXPECT_EQ(bound(), "990=39");
    ExecSql(*client, QStringLiteral("delete from tbTerminal where id = 990"));

    ExecSql(*client, QStringLiteral("update tbTerminal set pm_vm_id = 31 where id = 301"));
    ExecSql(*client, QStringLiteral("update tbTerminal set pm_vm_id = 39, pm_maxCredit = 1000 where id = 311"));
    EXPECT_EQ(bound(), "301=31 311=39");
    EXPECT_EQ(value("select cast(pm_maxCredit as integer) from tbTerminal where id = 306"), "900");
    ExecSql(*client, QStringLiteral("update tbTerminal set pm_maxCredit = null where id = 306"));
}
