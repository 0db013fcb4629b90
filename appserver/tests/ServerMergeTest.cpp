// Two records of one machine joined on zx-server: the demo's 40 (registered
// by hand) and 41 (made by its terminal). Every merge deletes a machine, so
// each case gets a server of its own.

#include "appserver/tests/ServerTestKit.h"

#include "core/services/KernelAPI.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

ZX_SUITE_LABELS(ServerMergeTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString mergeQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Everything that points at a machine, counted per machine.
const char* const kMergeReferences[] = {"tbDocVmService", "tbDocPmTuning", "tbRegVMCash", "tbVmBankAcquiring",
                                        "tbUserVm", "tbSimVmGoods"};

class ServerMergeTest : public ::testing::Test {
protected:
    void startServer()
    {
        server = std::make_unique<InProcessServer>();
        client = server->client();
        api = std::make_unique<TKernelAPI>(client.get());
    }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    QString value(const char* sql) { return value(mergeQ(sql)); }
    void exec(const char* sql) { RunSQL(*client, mergeQ(sql)); }
    int countOf(const char* table, int vm)
    {
        return value(QStringLiteral("select count(*) from %1 where vm_id = %2").arg(QLatin1String(table)).arg(vm))
            .toInt();
    }
    QString failureOf(const TVmMergeParams& p)
    {
        try {
            api->mergeVms(p, 60);
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }

    // The machine that goes carries one of everything that may point at a
    // machine; smirnov holds grants on both, machine 31 has it as its slave.
    void giveTheDuplicateEverything()
    {
        exec("insert into tbDocPmTuning (docNo, docDt, vm_id) values ('НПМ-000099', current_timestamp, 41)");
        exec("insert into tbRegVMCash (docDt, firm_id, vm_id, vmCashStorage_id, amount_in) "
             "values (current_timestamp, 1, 41, 3, 1270)");
        exec("insert into tbVmBankAcquiring (vm_id, dt) values (41, current_timestamp)");
        exec("insert into tbCardVerificationLog (dt, cardProject_id, card_no, isVerified, vm_id) "
             "values (current_timestamp, 1, '7700000101', 0, 41)");
        exec("insert into tbSbpPayments (qr_code_dt, sbpPaymentStatus_id, amount, vm_id) "
             "values (current_timestamp, 1, 100, 41)");
        exec("insert into tbUserVm (user_id, vm_id) select id, 40 from tbUser where login = 'smirnov'");
        exec("insert into tbUserVm (user_id, vm_id) select id, 41 from tbUser where login = 'smirnov'");
        exec("insert into tbUserVm (user_id, vm_id) select id, 41 from tbUser where login = 'Admin'");
        exec("insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature) values (41, 501, 'Кофе')");
        exec("update tbVM set slave_vm_id = 41 where id = 31");
    }

    std::unique_ptr<InProcessServer> server;
    std::unique_ptr<TJClient> client;
    std::unique_ptr<TKernelAPI> api;
};

TEST_F(ServerMergeTest, TheLowerIdRemainsWithTheChosenValuesAndEverythingOfTheOther)
{
    // Asked from either card, the older record stays.
    for (const auto& [first, second] : {std::pair{41, 40}, std::pair{40, 41}}) {
        SCOPED_TRACE(first);
        startServer();
        giveTheDuplicateEverything();
        std::map<std::string, int> together;
        for (const char* table : kMergeReferences)
            together[table] = countOf(table, 40) + countOf(table, 41);

        const TMergeVmsResult r =
            api->mergeVms({first, second, 10, mergeQ("SN-0440"), mergeQ("KM-2110-0440"), 5, 20, false}, 60);
        EXPECT_EQ(r.vmId, 40);
        EXPECT_FALSE(r.message.isEmpty());

        EXPECT_EQ(value("select count(*) from tbVM where id = 41"), "0");
        EXPECT_EQ(value("select count(*) from tbSimVm where id = 41"), "0");
        for (const char* table : kMergeReferences) {
            SCOPED_TRACE(table);
            EXPECT_EQ(countOf(table, 41), 0);
            // smirnov's two grants become one.
            EXPECT_EQ(countOf(table, 40), together[table] - (std::string(table) == "tbUserVm" ? 1 : 0));
        }
        EXPECT_EQ(value("select vmModel_id || '/' || serialNumber || '/' || protocolSerialNumber || '/' || "
                        "vmProtocol_id || '/' || maintenance_time || '/' || hasRecycler from tbVM where id = 40"),
                  "10/SN-0440/KM-2110-0440/5/20/0");
        // The terminal that reported the machine now reports the record that
        // stays; its collection is now its last service.
        EXPECT_EQ(value("select v.terminal_id || ' ' || s.docNo from tbVM v join tbDocVmService s on "
                        "s.id = v.last_docVMService_id where v.id = 40"),
                  mergeQ("308 ОБ-000108"));
        EXPECT_EQ(value("select slave_vm_id from tbVM where id = 31"), "40");
        // What the first card showed of its own stays where nothing was chosen.
        EXPECT_EQ(value("select name from tbVM where id = 40"), mergeQ("ТА-40 Кофе, офис 4 этажа"));
    }
}

// Every table with a foreign key to the machines, read from the database
// itself, so that a table added later is checked without being named here:
// each must have rows of the machine that goes (the fixture gives it one
// where the demo has none), and after the merge all of them are the kept
// machine's. A key whose rows the engine would drop or cut loose on the
// machine's deletion (cascade, set null) loses history silently otherwise.
TEST_F(ServerMergeTest, EveryTableThatPointsAtAMachineFollowsTheMerge)
{
    startServer();
    giveTheDuplicateEverything();
    exec("insert into tbTerminalLog (event_dt, event_id, terminal_id, vm_id) "
         "select current_timestamp, 1, 308, 41 from rdb$database");
    exec("insert into tbSimVmParameter (vm_id, par, read_code, value_hex) values (41, 7, 1, '0A')");
    exec("insert into tbSimVmParameter (vm_id, par, read_code, value_hex) values (41, 8, 1, '0B')");
    exec("insert into tbSimVmParameter (vm_id, par, read_code, value_hex) values (40, 8, 1, '0C')");
    exec("insert into tbCarimaliRecipe (vm_id, cell, recipe_descr) values (41, 1, 'Эспрессо')");
    exec("insert into tbCarimaliRecipe (vm_id, cell, recipe_descr) values (41, 2, 'Капучино')");
    exec("insert into tbCarimaliRecipe (vm_id, cell, recipe_descr) values (40, 2, 'Латте')");
    // The documents and registers the demo gives machine 41 none of, each a
    // copy of a line another machine has.
    exec("insert into tbDocCounterActVM (docCounterAct_id, vm_id) select first 1 docCounterAct_id, 41 "
         "from tbDocCounterActVM");
    exec("insert into tbDocCounterActCnt (docCounterAct_id, vm_id) select first 1 docCounterAct_id, 41 "
         "from tbDocCounterActCnt");
    exec("insert into tbDocVmCostDetail (docVmCost_id, vm_id) select first 1 docVmCost_id, 41 from tbDocVmCostDetail");
    exec("insert into tbDocVmInventoryDetail (docVmInventory_id, vm_id) select first 1 docVmInventory_id, 41 "
         "from tbDocVmInventoryDetail");
    exec("insert into tbRegVMGoods (table_id, docId, docDt, vm_id, productType_id, cell_container, nomenclature_id) "
         "select first 1 table_id, docId, docDt, 41, productType_id, cell_container, nomenclature_id "
         "from tbRegVMGoods");
    exec("insert into tbDocOperatorForm (vm_id, firm_id) values (41, 1)");
    exec("insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id) select first 1 docEmplDistr_id, 41 from tbDocEmplDistrVM");
    exec("insert into tbDocServiceRequest (docDt, vm_id, firm_id) values (current_timestamp, 41, 1)");
    exec("insert into tbDocVMPlacing (docDt, vm_id, firm_id, point_id) "
         "select first 1 dateadd(-400 day to current_timestamp), 41, 1, id from tbPoint");
    exec("insert into tbDocVMRemoval (docDt, vm_id) values (dateadd(-300 day to current_timestamp), 41)");
    exec("update tbTerminal set pm_vm_id = 41 where id = 308");
    exec("insert into tbVmSale (terminal_dt, vm_id) values (current_timestamp, 41)");
    exec("insert into tbDocRentDetail (id, docRent_id, vm_id) select first 1 999001, docRent_id, 41 from tbDocRentDetail");
    exec("insert into tbWebMoneyPayments (txn_date, txn_id, amount, vm_id) values (current_timestamp, 'merge-41', 50, 41)");
    exec("insert into tbVmError (vm_id, tm, error_code) values (41, current_timestamp, 'EA1')");

    const QStringList keys =
        value("select list(trim(r.rdb$relation_name) || '.' || trim(s.rdb$field_name), ' ') "
              "from rdb$relation_constraints r "
              "join rdb$ref_constraints f on f.rdb$constraint_name = r.rdb$constraint_name "
              "join rdb$relation_constraints u on u.rdb$constraint_name = f.rdb$const_name_uq "
              "join rdb$index_segments s on s.rdb$index_name = r.rdb$index_name "
              "where r.rdb$constraint_type = 'FOREIGN KEY' and u.rdb$relation_name = 'TBVM'")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(keys.size(), 10) << keys.join(QLatin1Char(' ')).toStdString();
    // Rows that fold into the kept machine's instead of joining them: the
    // grant smirnov holds on both, the parameter and the recipe cell both
    // machines have; the simulator keeps one row of its own per machine.
    const auto joined = [](int kept, int gone) { return kept + gone; };
    const auto oneShared = [](int kept, int gone) { return kept + gone - 1; };
    const std::map<QString, std::function<int(int, int)>> expected = {
        {QStringLiteral("TBUSERVM.VM_ID"), oneShared},
        {QStringLiteral("TBSIMVMPARAMETER.VM_ID"), oneShared},
        {QStringLiteral("TBCARIMALIRECIPE.VM_ID"), oneShared},
        {QStringLiteral("TBSIMVM.ID"), [](int, int) { return 1; }}};
    const auto count = [&](const QString& key, int vm) {
        const QString table = key.section(QLatin1Char('.'), 0, 0);
        const QString column = key.section(QLatin1Char('.'), 1, 1);
        return value(QStringLiteral("select count(*) from %1 where %2 = %3").arg(table, column).arg(vm)).toInt();
    };
    std::map<QString, int> after;
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const int gone = count(key, 41);
        EXPECT_GT(gone, 0) << "machine 41 has no row here: give it one above, so that the merge is seen to carry it";
        const auto rule = expected.find(key);
        after[key] = (rule == expected.end() ? joined : rule->second)(count(key, 40), gone);
    }

    ASSERT_EQ(api->mergeVms({41, 40, 10, mergeQ("SN-0440"), mergeQ("KM-2110-0440"), 5, 20, false}, 60).vmId, 40);

    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(count(key, 41), 0);
        EXPECT_EQ(count(key, 40), after[key]);
    }
    // Where both machines had a value the kept machine's stays.
    EXPECT_EQ(value("select value_hex from tbSimVmParameter where vm_id = 40 and par = 8"), "0C");
    EXPECT_EQ(value("select recipe_descr from tbCarimaliRecipe where vm_id = 40 and cell = 2"), mergeQ("Латте"));
    EXPECT_EQ(value("select recipe_descr from tbCarimaliRecipe where vm_id = 40 and cell = 1"), mergeQ("Эспрессо"));
}

TEST_F(ServerMergeTest, EmptyValuesClearTheAttributes)
{
    startServer();
    const TMergeVmsResult r = api->mergeVms({40, 41, 0, QString(), QString(), 3, 0, true}, 60);
    EXPECT_EQ(r.vmId, 40);
    EXPECT_EQ(value("select coalesce(vmModel_id, -1) || '/' || coalesce(serialNumber, '-') || '/' || "
                    "coalesce(protocolSerialNumber, '-') || '/' || vmProtocol_id || '/' || "
                    "coalesce(maintenance_time, -1) || '/' || hasRecycler from tbVM where id = 40"),
              "-1/-/-/3/-1/1");
}

TEST_F(ServerMergeTest, RefusalsNameTheFaultAndChangeNothing)
{
    startServer();
    const QString longText(10000, QLatin1Char('9'));
    const struct {
        const char* what;
        TVmMergeParams params;
        const char* refusal;
    } cases[] = {
        {"one machine twice", {40, 40, 5, {}, {}, 3, 20, false}, "Автомат нельзя объединить с самим собой."},
        {"no such machine", {40, 99, 5, {}, {}, 3, 20, false}, "Автомат 99 не найден."},
        {"a written-off machine", {38, 40, 5, {}, {}, 3, 20, false}, "Автомат 38 не найден."},
        {"a negative id", {-7, 41, 5, {}, {}, 3, 20, false}, "Автомат -7 не найден."},
        {"no such model", {40, 41, 999, {}, {}, 3, 20, false}, "Модель ТА 999 не найдена."},
        {"no such protocol", {40, 41, 5, {}, {}, 77, 20, false}, "Протокол обмена 77 не найден."},
        {"a serial number too long", {40, 41, 5, longText, {}, 3, 20, false}, "Серийный номер длиннее 50 символов."},
        {"an internal number too long",
         {40, 41, 5, {}, longText, 3, 20, false},
         "Внутренний серийный номер длиннее 50 символов."},
    };
    const QString before = value("select list(id || ':' || coalesce(serialNumber, '') || ':' || "
                                 "coalesce(vmModel_id, 0), ' ') from (select * from tbVM order by id)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(c.params), mergeQ(c.refusal));
    }
    EXPECT_EQ(value("select list(id || ':' || coalesce(serialNumber, '') || ':' || coalesce(vmModel_id, 0), ' ') "
                    "from (select * from tbVM order by id)"),
              before);
    EXPECT_EQ(countOf("tbDocVmService", 41), 1);
    // The server is still there for the next request.
    EXPECT_EQ(api->mergeVms({41, 40, 5, {}, {}, 3, 20, false}, 60).vmId, 40);
}

} // namespace
