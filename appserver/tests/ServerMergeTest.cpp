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
