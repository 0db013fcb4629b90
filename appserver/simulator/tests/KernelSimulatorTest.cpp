#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/audits/AuditComposer.h"
#include "appserver/simulator/provider/ProviderAccount.h"
#include "appserver/Schema.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/AccessValidator.h"
#include "core/services/KernelAPI.h"
#include "core/services/KernelKinds.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/wire/Wire.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(KernelSimulatorTest, "e2e");
ZX_SUITE_LABELS(KernelKind, "e2e");
ZX_SUITE_LABELS(KernelSimulatorWithoutFaults, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kNoBalanceProfile = QStringLiteral("Профиль соединения не содержит параметров запроса баланса.");

TJValue I(int v) { return TJValue(v); }
TJValue L(qint64 v) { return TJValue(v); }
TJValue U(uint32_t v) { return TJValue::fromUInt32(v); }
TJValue B(bool v) { return TJValue(v); }
TJValue D(double v) { return TJValue(v); }
TJValue C(double v) { return TJValue::fromCurrency(v); }
TJValue S(const char* utf8) { return TJValue(QString::fromUtf8(utf8)); }
TJValue Raw(const QByteArray& bytes) { return TJValue::fromBytes(bytes); }
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 5, 9));

// Real time for the client's waits; the fixed moment for what it stamps.
class FixedNowClock : public TClock {
public:
    qint64 msecs() const override { return m_base.msecs(); }
    QDateTime now() const override { return kNow; }

private:
    TSystemClock m_base;
};

QByteArray wireOf(const TJValue& v)
{
    QByteArray out;
    TWireWriter(out).value(v);
    return out;
}

std::string describe(const std::vector<TJValue>& values)
{
    QStringList parts;
    for (const TJValue& v : values)
        parts << DescribeValue(v);
    return parts.join(QStringLiteral(", ")).toStdString();
}

// Values the server decoded are the expected ones when they encode to the
// same bytes: an int and a 64-bit integer of one value differ, so do a number
// and its text.
void expectSameOnTheWire(const std::vector<TJValue>& actual, const std::vector<TJValue>& expected)
{
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = wireOf(actual[i]) == wireOf(expected[i]);
    EXPECT_TRUE(same) << "decoded:  " << describe(actual) << "\nexpected: " << describe(expected);
}

template <typename F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// ---- Fixture: a fresh demo server per test, so every test starts from the demo fleet --

class KernelSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.prepare(client);
        client.setClock(&clock);
        rights.addRow(TRightsRow{kRightsObjectAction, QStringLiteral("CSD_CALL"), 1, 0, 0, 0});
        validator.setTbAccess(&rights);
        validator.setLogin(QStringLiteral("Admin"));
        api.setValidator(&validator);
        db = TFbDatabase::attach(server.server().databaseTarget());
        // The provider's account answers only a server of several customers.
        server.faults().setSharedServer(true);
    }
    void TearDown() override { db.reset(); }

    // A fresh snapshot of the model each time, so committed changes show.
    TJValue value(const char* sql, const std::vector<TJValue>& params = {})
    {
        TFbTransaction tr = db->startTransaction();
        return db->selectValue(tr, sql, params);
    }
    qint64 version(const QString& table)
    {
        TFbTransaction tr = db->startTransaction();
        return DataVersion(*db, tr, table);
    }

    std::vector<TFaultSwitches::TCall> kernelCalls()
    {
        std::vector<TFaultSwitches::TCall> out;
        for (const TFaultSwitches::TCall& c : server.faults().calls())
            if (c.kind >= 1001 && c.kind != TFaultSwitches::kFaultControlKind)
                out.push_back(c);
        return out;
    }

    InProcessServer server;
    FixedNowClock clock;
    TJClient client;
    TMemoryRightsTable rights;
    TAccessValidator validator;
    TKernelAPI api{&client};
    std::unique_ptr<TFbDatabase> db;
};

// ---- Every kind, end to end ----------------------------------------------------------------

struct SimCase {
    const char* operation;
    uint16_t kind;
    std::vector<TJValue> params;          // as the server must decode them
    std::function<void(TKernelAPI&)> run; // calls the operation and checks its record
    const char* setup = nullptr;          // a statement run on the demo first
};

void PrintTo(const SimCase& c, std::ostream* os)
{
    *os << c.operation;
}

std::vector<SimCase> simCases()
{
    std::vector<SimCase> cases;
    auto plain = [&](const char* name, uint16_t kind, int id, std::function<void(TKernelAPI&)> run) {
        cases.push_back(SimCase{name, kind, {I(id)}, std::move(run)});
    };

    cases.push_back({"fillWorkdays", 1001, {D(45292), D(45657)}, [](TKernelAPI& k) { k.fillWorkdays(45292, 45657); }});
    cases.push_back({"refreshVmState", 1002, {I(31)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.refreshVmState(31), Q("ТА-31 Кофе: работает, кредит 0.00"));
                     }});
    plain("restartVmSoftware", 1003, 31, [](TKernelAPI& k) { k.restartVmSoftware(31); });
    plain("resetVmErrorAndRestart", 1004, 32, [](TKernelAPI& k) { k.resetVmErrorAndRestart(32); });
    cases.push_back({"runVmMotor", 1005, {I(31), I(0)}, [](TKernelAPI& k) { k.runVmMotor(31, 0); }});
    cases.push_back({"runVmAuditProgram", 1006, {I(32), S("2"), I(0)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.runVmAuditProgram(32, Q("2"), false), Q("Программа List 2 выполнена"));
                     }});
    cases.push_back({"exchangeVmParameters", 1007, {I(31), S("W\r\n0030141202009C4\r\n")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.exchangeVmParameters(31, Q("W\r\n0030141202009C4\r\n")),
                                   fromCp1251(QByteArray("\x02VMPW\0\x03\x01\x02\x09\xC4", 11)));
                     }});
    plain("rebootTerminal", 1008, 301, [](TKernelAPI& k) { k.rebootTerminal(301); });
    plain("rebootVm", 1009, 31, [](TKernelAPI& k) { k.rebootVm(31); });
    plain("switchOffVmPaymentPower", 1010, 31, [](TKernelAPI& k) { k.switchOffVmPaymentPower(31); });
    plain("switchOnVmPaymentPower", 1011, 31, [](TKernelAPI& k) { k.switchOnVmPaymentPower(31); });
    plain("switchOnTerminalPaymentPower", 1012, 301, [](TKernelAPI& k) { k.switchOnTerminalPaymentPower(301); });
    plain("requestSimBalance", 1013, 301,
          [](TKernelAPI& k) { EXPECT_EQ(k.requestSimBalance(301), Q("Баланс 154.20 р.")); });
    plain("sendSmsToServerModem", 1014, 303, [](TKernelAPI& k) { k.sendSmsToServerModem(303); });
    plain("createServiceDocByAudit", 1015, 502,
          [](TKernelAPI& k) { EXPECT_GT(k.createServiceDocByAudit(502), 0); });
    // The settings runs are the server's own jobs over the demo's visits of ТА-31.
    cases.push_back({"startVmSettingsApply", 1016, {I(0), I(21), S("s2\n"), I(1), I(0), I(1), I(0), I(1)},
                     [](TKernelAPI& k) {
                         EXPECT_GT(k.startVmSettingsApply(0, 21, Q("s2\n"), {true, false, true, false, true}), 0);
                     }});
    // The two progress kinds need a run: the case starts one first.
    cases.push_back({"getVmSettingsApplyInfo", 1017, {}, [](TKernelAPI& k) {
                         const int id = k.startVmSettingsApply(0, 21, Q("2\n"), {true, false, false, false, false});
                         const TApplyVmStgInfo info = k.getVmSettingsApplyInfo(id);
                         EXPECT_EQ(info.processId, id);
                         EXPECT_EQ(info.docCount, 1);
                         EXPECT_EQ(info.processedCount, 1);
                         EXPECT_EQ(info.currentDocId, 2);
                         EXPECT_EQ(info.currentDocNo, Q("ОБ-000106"));
                         EXPECT_GT(info.startTime, 0);
                         EXPECT_GT(info.endTime, 0);
                         EXPECT_EQ(info.errorText, QString());
                     }});
    cases.push_back({"cancelVmSettingsApply", 1018, {}, [](TKernelAPI& k) {
                         const int id = k.startVmSettingsApply(0, 22, Q("21\n2\n"), {true, false, false, false, false});
                         const TApplyVmStgInfo info = k.cancelVmSettingsApply(id);
                         EXPECT_EQ(info.processId, id);
                         EXPECT_EQ(info.processedCount, 0);
                         EXPECT_GT(info.endTime, 0);
                         EXPECT_EQ(info.errorText, Q("Загрузка настроек прервана пользователем."));
                     }});
    cases.push_back({"mergeVms", 1019, {I(31), I(32), I(5), S("SN-1"), S("PSN-2"), I(3), I(250), I(1)},
                     [](TKernelAPI& k) {
                         const TMergeVmsResult r = k.mergeVms({31, 32, 5, Q("SN-1"), Q("PSN-2"), 3, 250, true});
                         EXPECT_EQ(r.vmId, 31);
                         EXPECT_EQ(r.message, Q("Автомат «ТА-31 Кофе» объединён с «ТА-32 Снеки»."));
                     }});
    // The demo's unloading is set up; a period that ends before it starts is
    // refused.
    cases.push_back({"unloadVmAuditFiles", 1020, {D(45292), D(45322.999)}, [](TKernelAPI& k) {
                         EXPECT_NO_THROW(k.unloadVmAuditFiles(45292, 45322.999));
                         EXPECT_THROW(k.unloadVmAuditFiles(45322, 45292), Error);
                     }});
    // A point with nothing sold in the interval: an empty answer that says so.
    cases.push_back({"fillEmplDistr", 1021, {I(0), I(72), D(45400.375), I(14), B(false), I(0), B(true), B(false), I(0)},
                     [](TKernelAPI& k) {
                         const TEmplDistr d = k.fillEmplDistr({0, 72, 45400.375, 14, false, 0, true, false, 0});
                         EXPECT_TRUE(d.goods.empty());
                         EXPECT_TRUE(d.vms.empty());
                         EXPECT_EQ(d.message, Q("Нет товаров для выдачи: автоматы не продали ничего за 14 дн. до "
                                                "прибытия."));
                     }});
    // The demo's waybill ПЛ-000015 (1) from the main warehouse, a draft issue
    // for each of its two points; nothing to warn about.
    cases.push_back({"createEmplDistrs", 1022, {I(1), I(1), I(30), I(15), B(true), B(true), B(false), B(false), B(true), I(1)},
                     [](TKernelAPI& k) {
                         const TCreateEmplDistrsResult r = k.createEmplDistrs({1, 1, 30, 15, true, true, false, false, true, 1});
                         EXPECT_EQ(r.docCount, 2);
                         EXPECT_EQ(r.message, QString());
                     }});
    cases.push_back({"connectCsd", 1023, {S("+79001110301"), I(0)}, [](TKernelAPI& k) {
                         EXPECT_GT(k.connectCsd(Q("+79001110301"), 0), 0);
                     }});
    cases.push_back({"getCsdConnectionInfo", 1024, {}, [](TKernelAPI& k) {
                         const int id = k.connectCsd(Q("+79001110301"), 0);
                         for (int poll = 0; poll < 3; ++poll)
                             k.getCsdConnectionInfo(id);
                         const TCsdConnectionInfo info = k.getCsdConnectionInfo(id);
                         EXPECT_EQ(info.duration, 2000);
                         EXPECT_TRUE(info.flag);
                         EXPECT_EQ(info.statusText, QString());
                         EXPECT_EQ(info.endTime, 0);
                         EXPECT_EQ(info.auditFileCount, 1);
                         EXPECT_EQ(info.logRecordCount, 3);
                     }});
    cases.push_back({"disconnectCsd", 1025, {}, [](TKernelAPI& k) {
                         const int id = k.connectCsd(Q("+79001110301"), 0);
                         k.disconnectCsd(id);
                         EXPECT_GT(k.getCsdConnectionInfo(id).endTime, 0);
                     }});
    cases.push_back({"setNomenclaturePrices", 1026,
                     {D(45400), I(1), I(1), I(0), I(33), I(1), D(50), I(34), I(4), D(65.5)}, [](TKernelAPI& k) {
                         k.setNomenclaturePrices({45400, 1, 1, 0},
                                                 {{true, 33, 1, 50}, {false, 35, 1, 7}, {true, 34, 4, 65.5}});
                     }});
    plain("markVmOperable", 1027, 32, [](TKernelAPI& k) { k.markVmOperable(32); });
    plain("resetVmError", 1028, 32, [](TKernelAPI& k) { k.resetVmError(32); });
    plain("rebootPaymentModule", 1029, 301, [](TKernelAPI& k) { k.rebootPaymentModule(301); });
    plain("requestPointVmAudits", 1030, 72, [](TKernelAPI& k) { k.requestPointVmAudits(72); });
    cases.push_back({"addVmCredit", 1032, {I(31), D(12.5), C(0), S("tst20240305140509")},
                     [](TKernelAPI& k) { k.addVmCredit(31, 12.5); }});
    cases.push_back({"runVmMotorByCode", 1033, {I(31), S("B99")}, [](TKernelAPI& k) { k.runVmMotorByCode(31, Q("B99")); }});
    cases.push_back({"refundWebMoney", 1034, {S("txn-0042"), D(150.75)}, [](TKernelAPI& k) {
                         k.refundWebMoney(Q("txn-0042"), 150.75);
                     },
                     "update or insert into tbWebMoneyPayments (txn_date, txn_id, amount) "
                     "values (current_timestamp, 'txn-0042', 200) matching (txn_id)"});
    cases.push_back({"sendTerminalToServer", 1035, {I(301), S("version=0\rhost=zx2.example.org\rport=8002\r")},
                     [](TKernelAPI& k) { k.sendTerminalToServer(301, Q("zx2.example.org"), 8002); }});
    cases.push_back({"runAuditScript", 1036, {I(31), D(45401.5), S("ID1*12345"), S("replace 12345 54321")},
                     [](TKernelAPI& k) {
                         EXPECT_EQ(k.runAuditScript(31, 45401.5, Q("ID1*12345"), Q("replace 12345 54321")),
                                   Q("ID1*54321"));
                     }});
    cases.push_back({"requestAllVmAudits", 1037, {}, [](TKernelAPI& k) { k.requestAllVmAudits(); }});
    cases.push_back({"getAccountInfo", 1038, {B(false), B(true), D(0), D(0), D(3), D(4), D(5), D(6), D(0), D(0)},
                     [](TKernelAPI& k) {
                         const QString xml = k.getAccountInfo(false, true, {0, 0, 3, 4, 5, 6, 0, 0});
                         // The balance and the requisites come whatever is asked; only the
                         // sections of the periods given follow.
                         EXPECT_TRUE(xml.contains(QRegularExpression(
                             Q("^<root><balance>[0-9.-]+</balance><regInfo><pa_isLegalPerson>1</pa_isLegalPerson>.*"
                               "</regInfo><rent[/>].*<compensation[/>].*<history[/>].*</root>$"))))
                             << xml.toStdString();
                         EXPECT_FALSE(xml.contains(Q("<invoices>")));
                         EXPECT_FALSE(xml.contains(Q("<sms>")));
                     }});
    cases.push_back({"saveAccountSettings", 1039, {S("<root><regInfo><pa_inn>7701</pa_inn></regInfo></root>")},
                     [](TKernelAPI& k) {
                         k.saveAccountSettings(Q("<root><regInfo><pa_inn>7701</pa_inn></regInfo></root>"));
                         EXPECT_TRUE(k.getAccountInfo(true, true, {}).contains(Q("<pa_inn>7701</pa_inn>")));
                     }});
    cases.push_back({"createAccountInvoice", 1040, {D(1000)}, [](TKernelAPI& k) {
                         const TDocInvoiceInfo info = k.createAccountInvoice(1000);
                         EXPECT_GT(info.id, 0);
                         EXPECT_EQ(info.date, std::floor(DateTimeToDays(QDateTime::currentDateTime())));
                         EXPECT_EQ(info.number, QStringLiteral("СЧ-%1").arg(info.id, 6, 10, QLatin1Char('0')));
                     }});
    plain("rebootNuovaSimonelliControl", 1041, 310, [](TKernelAPI& k) { k.rebootNuovaSimonelliControl(310); });
    // The demo's act of last month.
    plain("getAccountActVms", 1042, 14703, [](TKernelAPI& k) {
        const QString xml = k.getAccountActVms(14703);
        EXPECT_TRUE(xml.contains(Q("<vm><isMicromarket>1</isMicromarket>"))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(Q("<vm_serialNumber>NK-20411</vm_serialNumber>"))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(Q("<sms><phone>+79001110301</phone><sms_cnt>5</sms_cnt>"))) << xml.toStdString();
    });
    plain("getAccountPayments", 1043, 14702, [](TKernelAPI& k) {
        const QString xml = k.getAccountPayments(14702);
        EXPECT_TRUE(xml.contains(Q("<bankDocNo>538</bankDocNo>"))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(Q("<amount>500.00</amount>"))) << xml.toStdString();
    });
    // ТА-35's terminal is off line in the demo; the machine stands in error.
    const char* const talentoOnline = "update tbTerminal set isConnected = 1 where id = 305";
    cases.push_back({"readTalentoState", 1044, {I(305)}, [](TKernelAPI& k) {
                         const QByteArray state = k.readTalentoState(305);
                         ASSERT_EQ(state.size(), 13);
                         EXPECT_EQ(int(state[0]), 6);        // blocked by the error
                         EXPECT_EQ(int(state[3]) & 0x02, 2); // coffee heater timeout
                     }, talentoOnline});
    cases.push_back({"readTalentoSettings", 1045, {I(305)},
                     [](TKernelAPI& k) { EXPECT_EQ(k.readTalentoSettings(305).size(), 84); }, talentoOnline});
    cases.push_back({"writeTalentoSettings", 1046, {}, [](TKernelAPI& k) {
                         QByteArray sent = k.readTalentoSettings(305);
                         sent[3] = 0;                  // in °C from now on
                         sent[6] = 0, sent[7] = char(140); // more steam than the boiler takes
                         sent[4] = 0, sent[5] = 90;
                         sent[8] = 0, sent[9] = 88;
                         sent[82] = 20;
                         const QByteArray back = k.writeTalentoSettings(305, sent);
                         QByteArray held = sent;
                         held[7] = char(130);
                         EXPECT_EQ(back, held);
                         EXPECT_EQ(k.readTalentoSettings(305), held);
                     }, talentoOnline});
    cases.push_back({"readTalentoRecipes", 1047, {I(305)},
                     [](TKernelAPI& k) { EXPECT_EQ(k.readTalentoRecipes(305).size(), 860); }, talentoOnline});
    cases.push_back({"writeTalentoRecipes", 1048, {}, [](TKernelAPI& k) {
                         QByteArray sent = k.readTalentoRecipes(305);
                         sent[43 * 2 + 6] = 7; // drink 3 becomes tea
                         sent[43 * 2 + 30] = 1;
                         EXPECT_EQ(k.writeTalentoRecipes(305, sent), sent);
                         EXPECT_EQ(k.readTalentoRecipes(305), sent);
                     }, talentoOnline});
    // The devices on the office server's ports that have no register yet.
    plain("findCashRegisters", 1052, 1, [](TKernelAPI& k) {
        EXPECT_EQ(k.findCashRegisters(1), Q("terminal-fa:com:7:0001299001\rkkt1:com:8:0000004802\r"));
    });
    // The device connects a while later: the search still finds it now.
    cases.push_back({"addCashServerConnections", 1053, {I(1), S("terminal-fa:tcp:10.0.0.5:7778"), S("kkt1:com:8")},
                     [](TKernelAPI& k) {
                         k.addCashServerConnections(
                             1, {TKernelAPI::cashServerTcpConnection(Q("10.0.0.5"), 7778), Q("kkt1:com:8")});
                         EXPECT_EQ(k.findCashRegisters(1),
                                   Q("terminal-fa:com:7:0001299001\rkkt1:com:8:0000004802\r"));
                     }});
    cases.push_back({"setCashRegisterOfd", 1054, {I(40), S("ofd2.example.ru"), S("10.1.1.1"), I(21101), I(60)},
                     [](TKernelAPI& k) { k.setCashRegisterOfd(40, Q("ofd2.example.ru"), Q("10.1.1.1"), 21101, 60); }});
    cases.push_back({"setCashRegisterNetwork", 1055,
                     {I(40), I(0), S("192.168.0.10"), S("255.255.255.0"), S("192.168.0.1")}, [](TKernelAPI& k) {
                         k.setCashRegisterNetwork(40, false, Q("192.168.0.10"), Q("255.255.255.0"), Q("192.168.0.1"));
                     }});
    cases.push_back({"setCashRegisterControlPort", 1066, {I(40), I(2), I(7778)}, [](TKernelAPI& k) {
                         k.setCashRegisterControlPort(40, 2, 7778);
                     }});
    // Register 40 is in its fiscal mode: registered again, for a new operator.
    cases.push_back({"registerCashRegister", 1067,
                     {I(40), I(2), S("0000000040002802"), S("ООО «Вендинг»"), S("7701234567"),
                      S("Москва, ул. Ленина, 1"), S("Торговый автомат"), S("Иванов И.И."), S("kkt@example.ru"),
                      S("A-001"), S("ОФД Пример"), S("7704211201"), I(5), I(32), I(0), I(2)},
                     [](TKernelAPI& k) {
                         TCashRegistration reg;
                         reg.cashRegisterId = 40;
                         reg.registrationType = 2;
                         reg.reregistrationReason = 2;
                         reg.registrationNumber = Q("0000000040002802");
                         reg.organisationName = Q("ООО «Вендинг»");
                         reg.inn = Q("7701234567");
                         reg.settlementAddress = Q("Москва, ул. Ленина, 1");
                         reg.settlementPlace = Q("Торговый автомат");
                         reg.authorisedPerson = Q("Иванов И.И.");
                         reg.senderEmail = Q("kkt@example.ru");
                         reg.automaticDeviceNo = Q("A-001");
                         reg.ofdName = Q("ОФД Пример");
                         reg.ofdInn = Q("7704211201");
                         reg.taxationModes = {0, 2};
                         reg.workModes = {5};
                         const TCashRegistrationInfo info = k.registerCashRegister(reg);
                         EXPECT_EQ(info.fiscalDocNumber, 58);
                         EXPECT_GT(info.fiscalSign, 0);
                         EXPECT_LE(info.fiscalSign, 0xFFFFFFFFLL);
                         EXPECT_GT(info.docDateTime, 45000);
                     }});
    // The id 501 is F5 01 00 00; "Кофе" in the OEM code page is 8A AE E4 A5.
    cases.push_back({"makeSaleCheck", 1068,
                     {I(1), D(DateTimeToDays(kNow)), U(0), S("31"), L(12345), L(9000), L(100), I(1),
                      Raw(QByteArray::fromHex("f50100008aaee4a5")), D(4550), I(2)},
                     [](TKernelAPI& k) {
                         TSaleCheck check;
                         check.vmId = 31;
                         check.firmSetting = 12345;
                         check.cashAmount = 90;
                         check.cashlessAmount = 1;
                         check.positions = {{501, Q("Кофе"), 45.5, 2}};
                         const TCheckInfo info = k.makeSaleCheck(check);
                         EXPECT_GT(info.id, 0);
                         EXPECT_EQ(info.value2, 58);
                         EXPECT_EQ(info.value6, 4); // the fourth receipt of the shift

                         EXPECT_EQ(info.text, Q("9999078900001234"));
                     },
                     // The receipt bears the client's moment, long past here:
                     // the demo's setting would give it up for its age.
                     "update tbConst set constValue = '<root><fiscalServer>1</fiscalServer></root>' "
                     "where constType = 1030"});
    plain("resetFnMockup", 1069, 42, [](TKernelAPI& k) { k.resetFnMockup(42); });
    cases.push_back({"makeCorrectionCheck", 1071,
                     {S("7701234567"), S("770101001"), S("Иванов И.И."), S("770000000001"), I(1), I(1), D(100.5),
                      D(200.25), D(3), D(4), D(5), D(6), D(7), D(8), D(9), D(10), D(11), S("Предписание"),
                      TJValue::fromDays(45380), S("П-15"), I(4), S("A-001"), S("Москва"), S("ТА-31")},
                     [](TKernelAPI& k) {
                         TCorrectionData d;
                         d.authorisedPerson = Q("Иванов И.И.");
                         d.authorisedPersonInn = Q("770000000001");
                         d.correctionType = 1;
                         // The general system, the one register 40 was registered with.
                         d.taxationSystem = 1;
                         d.cashAmount = 100.5;
                         d.cashlessAmount = 200.25;
                         d.prepaymentAmount = 3;
                         d.postpaymentAmount = 4;
                         d.counterProvisionAmount = 5;
                         d.vatFullAmount = 6;
                         d.vatReducedAmount = 7;
                         d.vatZeroAmount = 8;
                         d.noVatAmount = 9;
                         d.vatFullCalcAmount = 10;
                         d.vatReducedCalcAmount = 11;
                         d.baseDocName = Q("Предписание");
                         d.baseDocDate = 45380;
                         d.baseDocNo = Q("П-15");
                         d.paymentType = 4;
                         d.automaticDeviceNo = Q("A-001");
                         d.settlementAddress = Q("Москва");
                         d.settlementPlace = Q("ТА-31");
                         const TCorrectionCheckInfo info = k.makeCorrectionCheck(Q("7701234567"), Q("770101001"), d);
                         EXPECT_EQ(info.cashRegisterId, 40);
                         EXPECT_EQ(info.checkNumber, 4);
                         EXPECT_EQ(info.fiscalDocNumber, 58);
                         EXPECT_EQ(info.fnSerialNumber, Q("9999078900001234"));
                         EXPECT_EQ(info.registrationNumber, Q("0000000040002802"));
                     }});
    plain("resetVmCredit", 1072, 31, [](TKernelAPI& k) { k.resetVmCredit(31); });
    cases.push_back({"dispenseVmCash", 1073, {I(31), D(100)}, [](TKernelAPI& k) { k.dispenseVmCash(31, 100); }});
    plain("blockVm", 1074, 31, [](TKernelAPI& k) { k.blockVm(31); });
    plain("unblockVm", 1075, 31, [](TKernelAPI& k) { k.unblockVm(31); });
    cases.push_back({"decodeAddress", 1076, {S("Москва, Тверская 7, 15")}, [](TKernelAPI& k) {
                         const TAddressInfo a = k.decodeAddress(Q("Москва, Тверская 7, 15"));
                         EXPECT_EQ(a.sourceAddress, Q("Москва, Тверская 7, 15"));
                         EXPECT_EQ(a.unrecognisedParts, QString());
                         EXPECT_EQ(a.addressQuality, 0);
                         EXPECT_EQ(a.houseQuality, 0);
                         EXPECT_EQ(a.postalCode, Q("125009"));
                         EXPECT_EQ(a.region, Q("г. Москва"));
                         EXPECT_EQ(a.street, Q("Тверская"));
                         EXPECT_EQ(a.house, Q("7"));
                         EXPECT_EQ(a.flat, Q("15"));
                         EXPECT_EQ(a.flatType, Q("кв"));
                         EXPECT_DOUBLE_EQ(a.latitude, 55.757718);
                     }});
    cases.push_back({"closeFnArchive", 1077, {I(40), S("Иванов И.И."), S("7701234567")}, [](TKernelAPI& k) {
                         k.closeFnArchive(40, Q("Иванов И.И."), Q("7701234567"));
                     }});
    cases.push_back({"reconcileBankTerminal", 1079, {I(302), I(1)}, [](TKernelAPI& k) { k.reconcileBankTerminal(302, 1); }});
    plain("rebootQrDisplay", 1080, 309, [](TKernelAPI& k) { k.rebootQrDisplay(309); });
    plain("rebootVmPaymentSystems", 1083, 31, [](TKernelAPI& k) { k.rebootVmPaymentSystems(31); });
    plain("switchOffPosTerminalPower", 1084, 301, [](TKernelAPI& k) { k.switchOffPosTerminalPower(301); });
    plain("switchOnPosTerminalPower", 1085, 301, [](TKernelAPI& k) { k.switchOnPosTerminalPower(301); });
    plain("rebootCellVm", 1090, 312, [](TKernelAPI& k) { k.rebootCellVm(312); });
    cases.push_back({"loadCellVmGoods", 1091, {I(312), I(12)}, [](TKernelAPI& k) { k.loadCellVmGoods(312, 12); }});
    return cases;
}

class KernelKind : public KernelSimulatorTest, public ::testing::WithParamInterface<SimCase> {};

// The client's own operation against the simulator: the results parse into
// the client's records, and what the server decoded is what the case expects.
// A case that needs a run or a call to exist first lists no parameters: its
// own parameters are ids the server handed out.
TEST_P(KernelKind, AnswersTheClientInItsLayout)
{
    const SimCase& c = GetParam();
    if (c.setup) {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, c.setup);
        tr.commit();
    }
    server.faults().clearCalls();
    EXPECT_EQ(failureOf([&] { c.run(api); }), QStringLiteral("<no failure>"));
    EXPECT_EQ(client.pendingBatch(), nullptr);

    bool seen = false;
    for (const TFaultSwitches::TCall& call : kernelCalls()) {
        if (call.kind != c.kind)
            continue;
        seen = true;
        if (!c.params.empty()) {
            expectSameOnTheWire(call.params, c.params);
            break;
        }
    }
    EXPECT_TRUE(seen) << "no request of kind " << c.kind;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KernelKind, ::testing::ValuesIn(simCases()),
                         [](const ::testing::TestParamInfo<SimCase>& info) {
                             return std::string(info.param.operation);
                         });

TEST(KernelSimulatorKinds, EveryKindHasACase)
{
    std::set<uint16_t> listed;
    for (const kernel::TKernelKindInfo& info : kernel::kKernelKinds)
        listed.insert(info.kind);
    std::set<uint16_t> tested;
    for (const SimCase& c : simCases()) {
        EXPECT_TRUE(tested.insert(c.kind).second) << c.kind;
        const kernel::TKernelKindInfo* info = kernel::FindKernelKind(c.kind);
        ASSERT_NE(info, nullptr) << c.kind;
        EXPECT_EQ(info->operation, std::string_view(c.operation));
    }
    EXPECT_EQ(listed, tested);
}

// A second entry for a kind would never be reached; a kind without one is
// refused as unknown although the client knows it.
TEST(KernelSimulatorKinds, EveryKindHasOneHandler)
{
    std::multiset<uint16_t> handled;
    for (uint16_t kind : TKernelSimulator::handledKinds())
        handled.insert(kind);
    // Writing settings into stored documents is the server's own job, not a
    // device's: its kinds are answered before they reach the simulator.
    const std::set<uint16_t> serverJobs{kernel::kStartVmSettingsApply, kernel::kGetVmSettingsApplyInfo,
                                        kernel::kCancelVmSettingsApply};
    std::multiset<uint16_t> listed;
    for (const kernel::TKernelKindInfo& info : kernel::kKernelKinds)
        if (!serverJobs.count(info.kind))
            listed.insert(info.kind);
    EXPECT_EQ(handled, listed);
}

// ---- State changes reach the model and its data versions ------------------------------------------

struct StateCase {
    const char* name;
    const char* table;
    std::function<void(TKernelAPI&)> run; // none: looks at what an earlier row did
    const char* sql;                      // one value after the run
    TJValue expected;
};

TEST_F(KernelSimulatorTest, CommandsChangeTheModelAndBumpItsDataVersions)
{
    const std::vector<StateCase> cases = {
        {"blockVm", "tbSimVm", [](TKernelAPI& k) { k.blockVm(31); }, "select isBlocked from tbSimVm where id = 31", I(1)},
        {"unblockVm", "tbSimVm", [](TKernelAPI& k) { k.unblockVm(31); }, "select isBlocked from tbSimVm where id = 31",
         I(0)},
        {"rebootVm", "tbSimVm", [](TKernelAPI& k) { k.rebootVm(31); }, "select rebootCount from tbSimVm where id = 31",
         I(1)},
        {"addVmCredit", "tbSimVm", [](TKernelAPI& k) { k.addVmCredit(31, 12.5); },
         "select credit from tbSimVm where id = 31", D(12.5)},
        {"addVmCredit's transaction", "tbSimVm", nullptr,
         "select lastTransaction from tbSimVm where id = 31", S("tst20240305140509")},
        {"dispenseVmCash", "tbSimVm", [](TKernelAPI& k) { k.dispenseVmCash(31, 40); },
         "select cashOut from tbSimVm where id = 31", D(40)},
        // The money left the coin changer as the card sums it.
        {"dispenseVmCash's movement", "tbRegVMCash", nullptr,
         "select sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)) from tbRegVMCash "
         "where vm_id = 31 and vmCashStorage_id = 2",
         D(1140)},
        {"resetVmCredit", "tbSimVm", [](TKernelAPI& k) { k.resetVmCredit(31); },
         "select credit from tbSimVm where id = 31", D(0)},
        {"switchOffVmPaymentPower", "tbVM", [](TKernelAPI& k) { k.switchOffVmPaymentPower(31); },
         "select power_switched_off from tbVM where id = 31", I(1)},
        {"lastCommand", "tbSimVm", nullptr, "select lastCommand from tbSimVm where id = 31",
         S("switchOffVmPaymentPower")},
        {"switchOnTerminalPaymentPower", "tbVM", [](TKernelAPI& k) { k.switchOnTerminalPaymentPower(301); },
         "select power_switched_off from tbVM where id = 31", I(0)},
        {"markVmOperable", "tbVM", [](TKernelAPI& k) { k.markVmOperable(32); },
         "select count(*) from tbVM where id = 32 and err_descr is null and has_vm_error = 0 "
         "and state_tm > dateadd(-1 minute to current_timestamp)",
         I(1)},
        {"resetVmErrorAndRestart", "tbVM", [](TKernelAPI& k) { k.resetVmErrorAndRestart(36); },
         "select coalesce(err_descr, 'cleared') from tbVM where id = 36", S("cleared")},
        {"loadCellVmGoods", "tbSimTerminal", [](TKernelAPI& k) { k.loadCellVmGoods(312, 12); },
         "select cellvm_occupied from tbSimTerminal where id = 312", S("FF0F0000000000")},
        {"exchangeVmParameters", "tbSimVmParameter",
         [](TKernelAPI& k) {
             k.exchangeVmParameters(31, Q("W\n0030141202009C4\n0030242202001F4"));
             k.exchangeVmParameters(31, Q("W\n003024220200FA0"));
             EXPECT_EQ(toCp1251(k.exchangeVmParameters(31, Q("R\n00302421020\n00301411020"))),
                       QByteArray("\x02VMPR\0\x03\x02\x02\x0F\xA0\x03\x01\x02\x09\xC4", 16));
         },
         "select list(value_hex, ',') from (select value_hex from tbSimVmParameter where vm_id = 31 and par = 3 "
         "and read_code in (1, 2) order by read_code)",
         S("09C4,0FA0")},
        {"rebootTerminal", "tbSimTerminal", [](TKernelAPI& k) { k.rebootTerminal(301); },
         "select rebootCount from tbSimTerminal where id = 301", I(1)},
        // The reboot dropped the connection; the terminal makes it again later.
        {"rebootTerminal's connection", "tbTerminal", nullptr,
         "select isConnected || ' ' || trim(iif(disconnection_tm > dateadd(-1 minute to current_timestamp), "
         "'dropped', 'untouched')) from tbTerminal where id = 301",
         S("0 dropped")},
        {"the rebooted terminal back", "tbTerminal", [this](TKernelAPI&) { EXPECT_EQ(server.server().stepDevices(), 1); },
         "select isConnected || ' ' || trim(iif(connection_tm >= disconnection_tm and connection_tm > "
         "dateadd(-1 minute to current_timestamp), 'reconnected', 'untouched')) from tbTerminal where id = 301",
         S("1 reconnected")},
        {"requestSimBalance", "tbSimCard", [](TKernelAPI& k) { k.requestSimBalance(301); },
         "select balance || ' ' || balance_reply || ' ' || trim(iif(balance_tm > "
         "dateadd(-1 minute to current_timestamp), 'now', 'earlier')) from tbSimCard where id = 401",
         S("154.20 Баланс 154.20 р. now")},
        {"switchOffPosTerminalPower", "tbSimTerminal", [](TKernelAPI& k) { k.switchOffPosTerminalPower(301); },
         "select posPowerOn from tbSimTerminal where id = 301", I(0)},
        {"sendTerminalToServer", "tbSimTerminal",
         [](TKernelAPI& k) { k.sendTerminalToServer(301, Q("zx2.example.org"), 8002); },
         "select host || ':' || port from tbSimTerminal where id = 301", S("zx2.example.org:8002")},
        // It left for the other server: gone from this one, and its log says so.
        {"the redirected terminal gone", "tbTerminal", nullptr,
         "select t.isConnected || ' ' || (select first 1 l.event_id from tbTerminalLog l where l.terminal_id = t.id "
         "order by l.event_no desc) from tbTerminal t where t.id = 301",
         S("0 102")},
        // Only the main supplier: no price is written.
        {"setNomenclaturePrices", "tbNomenclature",
         [](TKernelAPI& k) { k.setNomenclaturePrices({45500, 0, 1, 5}, {{true, 35, 1, 50}}); },
         "select client_id + 1000 * (select count(*) from tbNomenclaturePrice where nomenclature_id = 35) "
         "from tbNomenclature where id = 35",
         I(5 + 1000 * 1)},
        {"setCashRegisterNetwork", "tbCashRegister",
         [](TKernelAPI& k) {
             k.setCashRegisterNetwork(40, false, Q("192.168.0.10"), Q("255.255.255.0"), Q("192.168.0.1"));
         },
         "select ipAddress from tbCashRegister where id = 40", S("192.168.0.10")},
        {"registerCashRegister", "tbCashRegister",
         [](TKernelAPI& k) {
             TCashRegistration reg;
             reg.cashRegisterId = 40;
             reg.registrationType = 2;
             reg.reregistrationReason = 3;
             reg.registrationNumber = Q("0000000040002802");
             reg.inn = Q("7701234567");
             reg.taxationModes = {0, 2};
             reg.workModes = {5};
             reg.agentKinds = {1, 3};
             k.registerCashRegister(reg);
         },
         "select taxationMode * 10000 + mode * 100 + paymentAgent from tbCashRegister where id = 40",
         I(5 * 10000 + 32 * 100 + 10)},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = version(QString::fromLatin1(c.table));
        if (c.run) {
            ASSERT_EQ(failureOf([&] { c.run(api); }), QStringLiteral("<no failure>"));
        }
        const TJValue got = value(c.sql);
        if (c.expected.isFloat())
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble());
        else if (c.expected.isText())
            EXPECT_EQ(got.toString(), c.expected.toString());
        else
            EXPECT_EQ(got.toInt64(), c.expected.toInt64());
        if (c.run) {
            EXPECT_GT(version(QString::fromLatin1(c.table)), before);
        }
    }
}

TEST_F(KernelSimulatorTest, CataloguePricesReplaceTheirDayAndARefusalWritesNothing)
{
    const double day = 45800;
    const TJValue at = TJValue::fromDays(day);
    ASSERT_EQ(failureOf([&] { api.setNomenclaturePrices({day, 1, 1, 0}, {{true, 33, 1, 51}, {true, 34, 4, 900}}); }),
              QStringLiteral("<no failure>"));
    // A second price of the same item, type and day replaces the first, in
    // the unit and currency of the request.
    ASSERT_EQ(failureOf([&] { api.setNomenclaturePrices({day, 1, 2, 0}, {{true, 33, 4, 12}}); }),
              QStringLiteral("<no failure>"));
    const char* const row = "select count(*) || ' ' || max(okei_id) || ' ' || max(currency_id) || ' ' || max(price) "
                            "from tbNomenclaturePrice where nomenclature_id = ? and priceType_id = 1 and dt = ?";
    EXPECT_EQ(value(row, {I(33), at}).toString(), QStringLiteral("1 4 2 12.0000"));
    EXPECT_EQ(value(row, {I(34), at}).toString(), QStringLiteral("1 4 1 900.0000"));
    EXPECT_TRUE(value("select client_id from tbNomenclature where id = 33").isNull()) << "no supplier was asked for";

    struct Refusal {
        const char* name;
        TNomenclaturePrices prices;
        std::vector<TNomenclaturePriceRow> rows;
        QString text;
    };
    const std::vector<Refusal> refusals = {
        {"no currency", {day + 1, 1, 0, 5}, {{true, 33, 1, 10}}, Q("Не указана валюта.")},
        {"unknown currency", {day + 1, 1, 9, 5}, {{true, 33, 1, 10}}, Q("Валюта 9 не найдена.")},
        {"unknown price type", {day + 1, 7, 1, 5}, {{true, 33, 1, 10}}, Q("Тип цен 7 не найден.")},
        {"unknown item", {day + 1, 1, 1, 5}, {{true, 33, 1, 10}, {true, 999, 1, 5}}, Q("Товар 999 не найден.")},
        {"a folder is no item", {day + 1, 1, 1, 5}, {{true, 33, 1, 10}, {true, 32, 1, 5}}, Q("Товар 32 не найден.")},
        {"negative price", {day + 1, 1, 1, 5}, {{true, 33, 1, 10}, {true, 34, 1, -0.01}},
         Q("Цена товара \"Батончик ореховый 40 г\" отрицательна.")},
        {"unit of another item", {day + 1, 1, 1, 5}, {{true, 33, 4, 10}, {true, 35, 4, 5}},
         Q("Единица измерения 4 не относится к товару \"Шоколад плиточный 100 г\".")},
        {"unknown supplier", {day + 1, 0, 1, 4242}, {{true, 33, 1, 10}}, Q("Контрагент 4242 не найден.")},
    };
    const qint64 prices = value("select count(*) from tbNomenclaturePrice").toInt64();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(failureOf([&] { api.setNomenclaturePrices(r.prices, r.rows); }), r.text);
        EXPECT_EQ(value("select count(*) from tbNomenclaturePrice").toInt64(), prices);
        EXPECT_TRUE(value("select client_id from tbNomenclature where id = 33").isNull());
    }
}

TEST_F(KernelSimulatorTest, MergingMachinesMovesTheSecondsGoodsAndRemovesIt)
{
    api.addVmCredit(31, 10);
    const auto countOf = [&](const char* table, int vm) {
        return value(QStringLiteral("select count(*) from %1 where vm_id = %2").arg(QLatin1String(table)).arg(vm)
                         .toUtf8()
                         .constData())
            .toInt();
    };
    const char* const moved[] = {"tbSimVmGoods", "tbDocVmService", "tbDocPmTuning", "tbRegVMCash", "tbUserVm",
                                 "tbDocVmCostDetail", "tbDocCounterActVM", "tbDocCounterActCnt", "tbDocEmplDistrVM"};
    std::map<std::string, int> together;
    for (const char* table : moved)
        together[table] = countOf(table, 31) + countOf(table, 32);
    // 32 is valued and counted in the demo's cost evaluation and counter acts,
    // and goods were issued for it.
    for (const char* table : {"tbDocVmCostDetail", "tbDocCounterActVM", "tbDocCounterActCnt", "tbDocEmplDistrVM"})
        ASSERT_GT(countOf(table, 32), 0) << table;
    // Machine 32 is the first one's slave and smirnov's, as 31 is.
    ASSERT_EQ(value("select slave_vm_id from tbVM where id = 31").toInt(), 32);
    ASSERT_EQ(value("select count(*) from tbUserVm where vm_id in (31, 32)").toInt(), 2);

    const TMergeVmsResult r = api.mergeVms({31, 32, 7, Q("SN-9"), Q("PSN-9"), 4, 90, true});
    EXPECT_EQ(r.vmId, 31);
    EXPECT_EQ(r.message, Q("Автомат «ТА-31 Кофе» объединён с «ТА-32 Снеки»."));
    EXPECT_EQ(value("select count(*) from tbVM where id = 32").toInt(), 0);
    EXPECT_EQ(value("select count(*) from tbSimVm where id = 32").toInt(), 0);
    for (const char* table : moved) {
        SCOPED_TRACE(table);
        EXPECT_EQ(countOf(table, 31), table == std::string("tbUserVm") ? 1 : together[table]);
        EXPECT_EQ(countOf(table, 32), 0);
    }
    EXPECT_EQ(value("select serialNumber || '/' || protocolSerialNumber || '/' || vmModel_id || '/' || vmProtocol_id "
                    "|| '/' || maintenance_time || '/' || hasRecycler || '/' || terminal_id || '/' || "
                    "coalesce(slave_vm_id, 0) from tbVM where id = 31")
                  .toString(),
              Q("SN-9/PSN-9/7/4/90/1/301/0"));
    EXPECT_DOUBLE_EQ(value("select credit from tbSimVm where id = 31").toDouble(), 10);
    EXPECT_EQ(failureOf([&] { api.mergeVms({31, 31, 7, {}, {}, 4, 90, false}); }),
              Q("Автомат нельзя объединить с самим собой."));
}

// ---- Devices out of reach and refusals leave the model as it was ---------------------------------

TEST_F(KernelSimulatorTest, CommandsToAMachineBehindAnOfflineTerminalFailAndChangeNothing)
{
    const qint64 before = version(QStringLiteral("tbSimVm"));
    const qint64 vmsBefore = version(QStringLiteral("tbVM"));
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"switchOffVmPaymentPower", [&] { api.switchOffVmPaymentPower(33); }},
        {"resetVmError", [&] { api.resetVmError(33); }},
        {"rebootVm", [&] { api.rebootVm(33); }},
        {"blockVm", [&] { api.blockVm(33); }},
        {"addVmCredit", [&] { api.addVmCredit(33, 5); }},
        {"refreshVmState", [&] { api.refreshVmState(33); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(run), Q("Терминал 303 автомата 33 не на связи."));
    }
    EXPECT_EQ(failureOf([&] { api.rebootTerminal(303); }), Q("Терминал 303 не на связи."));
    EXPECT_EQ(failureOf([&] { api.rebootVm(99); }), Q("Автомат 99 не найден."));
    EXPECT_EQ(value("select rebootCount + isBlocked + credit from tbSimVm where id = 33").toInt(), 0);
    EXPECT_EQ(version(QStringLiteral("tbSimVm")), before);
    EXPECT_EQ(version(QStringLiteral("tbVM")), vmsBefore);
    // The machines without a terminal and the written-off one.
    EXPECT_EQ(failureOf([&] { api.switchOffVmPaymentPower(37); }), Q("Автомат 37 не подключён к терминалу."));
    EXPECT_EQ(failureOf([&] { api.resetVmError(34); }), Q("Автомат 34 не подключён к терминалу."));
    EXPECT_EQ(failureOf([&] { api.rebootVm(38); }), Q("Автомат 38 не найден."));
    EXPECT_EQ(value("select power_switched_off from tbVM where id = 37").toInt(), 0);
    EXPECT_TRUE(client.isConnected());
}

// The parameter exchange of protocol 1: the machine's store answers a read
// record by record, a write stores what it confirms, and a script the machine
// would misread is refused whole.
TEST_F(KernelSimulatorTest, TalentoMachinesTakeWholeBlocksAndOthersRefuse)
{
    EXPECT_EQ(failureOf([&] { api.readTalentoState(305); }), QStringLiteral("Терминал 305 не на связи."));
    // ТА-31's terminal is on line, but no Talento machine hangs on it.
    EXPECT_EQ(failureOf([&] { api.readTalentoSettings(301); }),
              QStringLiteral("К терминалу 301 не подключена кофемашина Talento."));
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "update tbTerminal set isConnected = 1 where id = 305");
        tr.commit();
    }
    const QByteArray settings = api.readTalentoSettings(305);
    ASSERT_EQ(settings.size(), 84);
    // Terminal 305's machine counts in Fahrenheit: 92 °C for coffee.
    EXPECT_EQ(int(settings[3]), 1);
    EXPECT_EQ((quint8(settings[4]) << 8) | quint8(settings[5]), 198);
    EXPECT_EQ(failureOf([&] { api.writeTalentoSettings(305, settings.left(83)); }),
              QStringLiteral("Блок настроек Talento должен содержать 84 байта, получено 83."));
    EXPECT_EQ(failureOf([&] { api.writeTalentoRecipes(305, QByteArray(861, '\0')); }),
              QStringLiteral("Блок рецептур Talento должен содержать 860 байт, получено 861."));
    // The machine keeps its own first two bytes whatever it is sent.
    QByteArray sent = settings;
    sent[0] = sent[1] = char(0x77);
    EXPECT_EQ(api.writeTalentoSettings(305, sent), settings);

    // A machine at work: ready, then a drink that grows in steps of a quarter.
    TFbTransaction tr = db->startTransaction();
    db->execute(tr, "update tbVM set has_vm_error = 0 where id = 35");
    tr.commit();
    QList<int> modes, readiness;
    for (int n = 0; n < 7; ++n) {
        const QByteArray s = api.readTalentoState(305);
        modes << s[0];
        readiness << s[6];
    }
    EXPECT_TRUE(modes.contains(2));
    EXPECT_TRUE(modes.contains(4));
    EXPECT_TRUE(readiness.contains(25));

    // A reply broken off on the line is one byte short, once.
    server.faults().apply(QStringLiteral("truncate,kind=1047,times=1"));
    EXPECT_EQ(api.readTalentoRecipes(305).size(), 859);
    EXPECT_EQ(api.readTalentoRecipes(305).size(), 860);
}

TEST_F(KernelSimulatorTest, ParameterExchangeReadsWritesAndRefusesWholeScripts)
{
    const QByteArray readHeader("\x02VMPR\0", 6);
    // Seeded values, an unsupported parameter (code + 100, no value), and one
    // nobody wrote: derived, the same on every read.
    const QByteArray read = toCp1251(api.exchangeVmParameters(31, Q("R\r\n00201311030\r\n00403531011\r\n"
                                                                      "00409591021\r\n")));
    ASSERT_TRUE(read.startsWith(readHeader));
    EXPECT_EQ(read.mid(6, 12), QByteArray("\x02\x01\x03\x1E\x08\x1F\x04\x67\x00\x04\x09\x02", 12));
    EXPECT_EQ(read.size(), 6 + 6 + 3 + 5);
    EXPECT_EQ(toCp1251(api.exchangeVmParameters(31, Q("R\n00409591021"))).mid(6), read.mid(15));
    EXPECT_NE(toCp1251(api.exchangeVmParameters(32, Q("R\n00409591021"))).mid(6), read.mid(15));

    // Only lines of action 2 are written and confirmed.
    EXPECT_EQ(toCp1251(api.exchangeVmParameters(31, Q("W\r\n00201312030000000\r\n00203331010\r\n"))),
              QByteArray("\x02VMPW\0\x02\x01\x03\x00\x00\x00", 12));
    EXPECT_EQ(value("select value_hex from tbSimVmParameter where vm_id = 31 and par = 2 and read_code = 1")
                  .toString(),
              Q("000000"));

    const qint64 before = version(QStringLiteral("tbSimVmParameter"));
    const struct {
        int vm;
        const char* script;
        const char* error;
    } refused[] = {
        {33, "R\n00201311030", "Терминал 303 автомата 33 не на связи."},
        {31, "X\n00201311030", "Первая строка сценария должна быть R или W."},
        {31, "", "Первая строка сценария должна быть R или W."},
        {31, "W\n00201312030001234\n002013120", "Строка 3 сценария неверна: строка короче 11 знаков или не начинается с 0."},
        {31, "W\n0020131203000123G", "Строка 2 сценария неверна: не шестнадцатеричная цифра."},
        {31, "W\n002013120300012", "Строка 2 сценария неверна: длина значения 4 знаков вместо 6."},
        {31, "R\n0020131103012", "Строка 2 сценария неверна: длина значения 2 знаков вместо 0."},
        {31, "W\n00201313030", "Строка 2 сценария неверна: действие 3 не 1 и не 2."},
        // A good line first: the read-only one after it stops the whole script.
        {31, "W\n00201312030001234\n00104002020FFFF", "Параметр 4 блока 1 только для чтения."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(failureOf([&] { api.exchangeVmParameters(r.vm, Q(r.script)); }), Q(r.error));
    }
    EXPECT_EQ(version(QStringLiteral("tbSimVmParameter")), before);
    EXPECT_EQ(value("select value_hex from tbSimVmParameter where vm_id = 31 and par = 2 and read_code = 1")
                  .toString(),
              Q("000000"));

    // The fault switch cuts the last record short, once.
    server.faults().apply(QStringLiteral("truncate,kind=1007,times=1"));
    EXPECT_EQ(toCp1251(api.exchangeVmParameters(31, Q("R\n00201311030\n00301411020"))),
              QByteArray("\x02VMPR\0\x02\x01\x03\x00\x00\x00\x03\x01\x02\x09", 16));
    EXPECT_EQ(toCp1251(api.exchangeVmParameters(31, Q("R\n00301411020"))).size(), 6 + 5);
}

TEST_F(KernelSimulatorTest, TheSameCreditTransactionIsNotTakenTwice)
{
    api.addVmCredit(31, 12.5);
    EXPECT_EQ(failureOf([&] { api.addVmCredit(31, 12.5); }), Q("Транзакция tst20240305140509 уже проведена."));
    EXPECT_DOUBLE_EQ(value("select credit from tbSimVm where id = 31").toDouble(), 12.5);
}

// ---- The special rules ---------------------------------------------------------------------------

TEST_F(KernelSimulatorTest, SimBalanceAnswersRefusesOrDefersByTheTerminal)
{
    EXPECT_EQ(api.requestSimBalance(301), Q("Баланс 154.20 р."));
    // Terminal 302's profile has no balance query: the server's refusal
    // carries the marker and the client shows its own text.
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(302); }), kNoBalanceProfile);
    EXPECT_TRUE(TKernelSimulator::noBalanceProfileText().contains(QLatin1String("Terminal error 3.")));
    // Out of reach: the request is taken and the answer comes later.
    EXPECT_EQ(api.requestSimBalance(303), QString());
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(399); }), Q("Терминал 399 не найден."));
}

// ---- Devices acting later on their own -----------------------------------------------------------

TEST_F(KernelSimulatorTest, ARebootedTerminalIsOffLineUntilTheDevicesActThenBack)
{
    const qint64 before = version(QStringLiteral("tbTerminal"));
    api.rebootTerminal(301);
    EXPECT_GT(version(QStringLiteral("tbTerminal")), before);
    EXPECT_EQ(value("select isConnected || ' ' || trim(iif(disconnection_tm > dateadd(-1 minute to "
                    "current_timestamp), 'fresh', 'stale')) from tbTerminal where id = 301")
                  .toString(),
              Q("0 fresh"));
    // Meanwhile neither the terminal nor its machine takes commands.
    EXPECT_EQ(failureOf([&] { api.rebootVm(31); }), Q("Терминал 301 автомата 31 не на связи."));
    EXPECT_EQ(failureOf([&] { api.rebootTerminal(301); }), Q("Терминал 301 не на связи."));
    EXPECT_EQ(server.server().kernel().pendingDeviceEvents(), 1u);

    const qint64 dropped = version(QStringLiteral("tbTerminal"));
    EXPECT_EQ(server.server().stepDevices(), 1);
    EXPECT_GT(version(QStringLiteral("tbTerminal")), dropped);
    EXPECT_EQ(value("select isConnected || ' ' || trim(iif(connection_tm >= disconnection_tm, 'after', 'before')) "
                    "from tbTerminal where id = 301")
                  .toString(),
              Q("1 after"));
    api.rebootVm(31);
    // Nothing is left to do.
    EXPECT_EQ(server.server().stepDevices(), 0);
    // The terminal's log tells both: the drop and the return, in that order.
    EXPECT_EQ(value("select list(event_id, ' ') from (select event_id from tbTerminalLog where terminal_id = 301 "
                    "and log_place = 'kernel' order by event_no)")
                  .toString(),
              Q("102 103"));
}

TEST(KernelSimulatorRedirect, TheSettingsTextIsReadStrictly)
{
    const struct {
        const char* text;
        const char* host; // nullptr: refused
        int port;
    } cases[] = {
        {"version=0\rhost=zx2.example.org\rport=8002\r", "zx2.example.org", 8002},
        {"version=0\rhost=10.0.0.5\rport=1\r", "10.0.0.5", 1},
        {"version=0\rhost=h\rport=65535\r", "h", 65535},
        {"version=0\rhost=h\rport=65536\r", nullptr, 0},
        {"version=0\rhost=h\rport=0\r", nullptr, 0},
        {"version=0\rhost=h\rport=-1\r", nullptr, 0},
        {"version=0\rhost=h\rport=80a\r", nullptr, 0},
        {"version=0\rhost=h\rport=\r", nullptr, 0},
        {"version=0\rhost=h\rport=8000", nullptr, 0},
        {"version=1\rhost=h\rport=8000\r", nullptr, 0},
        {"version=0\rhost=\rport=8000\r", nullptr, 0},
        {"version=0\rhost=a b\rport=8000\r", nullptr, 0},
        {"version=0\rhost=a\tb\rport=8000\r", nullptr, 0},
        {"version=0\rhost=a\nport=1\rport=8000\r", nullptr, 0},
        {"version=0\rhost=h\rport=8000\rextra=1\r", nullptr, 0},
        {"version=0\rport=8000\rhost=h\r", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TTerminalServer> parsed = parseTerminalServer(Q(c.text));
        ASSERT_EQ(parsed.has_value(), c.host != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->host, Q(c.host));
            EXPECT_EQ(parsed->port, c.port);
        }
    }
    EXPECT_FALSE(parseTerminalServer(QStringLiteral("version=0\rhost=") + QString(100000, QLatin1Char('a'))
                                     + QStringLiteral("\rport=1\r")));
}

TEST_F(KernelSimulatorTest, ARedirectTheClientWouldNeverSendIsRefusedAndTheTerminalStays)
{
    const char* const target = "select coalesce(max(host || ':' || port), '-') from tbSimTerminal where id = 301";
    const QString before = value(target).toString();
    TFbTransaction tr = db->startTransaction();
    const std::vector<TJValue> params{I(301), S("version=0\rhost=evil\r\nport=1\rport=8000\r")};
    EXPECT_EQ(failureOf([&] { server.server().kernel().call(kernel::kSendTerminalToServer, params, tr); }).left(28),
              Q("Неверные настройки сервера: "));
    tr.rollback();
    EXPECT_EQ(value("select isConnected from tbTerminal where id = 301").toInt(), 1);
    EXPECT_EQ(value(target).toString(), before);
    EXPECT_NE(before, Q("evil:8000"));
}

// Every line may multiply the text: twelve lines that quadruple a marker
// would ask for gigabytes. Refused before the text grows past the bound.
TEST_F(KernelSimulatorTest, AnAuditScriptThatWouldGrowWithoutBoundIsRefused)
{
    QString script;
    for (int i = 0; i < 12; ++i)
        script += Q("replace PA1 PA1PA1PA1PA1\n");
    TFbTransaction tr = db->startTransaction();
    const QString audit = Q("DXS*1\r\n") + Q("PA1*1*100\r\n").repeated(100);
    EXPECT_EQ(failureOf([&] {
                  server.server().kernel().call(kernel::kRunAuditScript, {I(31), D(45401.5), TJValue(audit), TJValue(script)}, tr);
              }),
              Q("Скрипт обработки аудита даёт текст длиннее 8388608 символов."));
    // A script that stays under the bound is run.
    const std::vector<TJValue> done = server.server().kernel().call(
        kernel::kRunAuditScript, {I(31), D(45401.5), TJValue(audit), TJValue(Q("replace PA1 PA1PA1\nreplace PA1 PA1PA1"))}, tr);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].toString().count(Q("PA1")), 400);
    tr.rollback();
}

TEST_F(KernelSimulatorTest, AnOfflineTerminalAnswersTheBalanceOnceItIsBack)
{
    const char* const balance = "select balance || ' ' || balance_reply || ' ' || trim(iif(balance_tm > "
                                "dateadd(-1 minute to current_timestamp), 'now', 'earlier')) from tbSimCard where id = 403";
    const qint64 before = version(QStringLiteral("tbSimCard"));
    EXPECT_EQ(api.requestSimBalance(303), QString());
    // Asked again before it is back: it answers once.
    EXPECT_EQ(api.requestSimBalance(303), QString());
    EXPECT_EQ(value(balance).toString(), Q("12.00 Баланс 12.00 р. earlier"));
    EXPECT_EQ(version(QStringLiteral("tbSimCard")), before);
    EXPECT_EQ(value("select isConnected from tbTerminal where id = 303").toInt(), 0);

    // Back on line, then the answer by SMS.
    EXPECT_EQ(server.server().stepDevices(), 2);
    EXPECT_EQ(value(balance).toString(), Q("12.00 Баланс 12.00 р. now"));
    EXPECT_GT(version(QStringLiteral("tbSimCard")), before);
    EXPECT_EQ(value("select isConnected from tbTerminal where id = 303").toInt(), 1);
    // Now on line, it answers at once.
    EXPECT_EQ(api.requestSimBalance(303), Q("Баланс 12.00 р."));
    // A profile without a balance query refuses whether on line or not.
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(302); }), kNoBalanceProfile);
    EXPECT_EQ(server.server().kernel().pendingDeviceEvents(), 0u);
}

// The card's balance and its history agree after every answer, at once or
// by SMS once the terminal is back.
TEST_F(KernelSimulatorTest, EveryBalanceAnswerAddsAHistoryRowEqualToTheCard)
{
    const char* const count = "select count(*) from tbSimCardBalance where simCard_id = ?";
    const char* const lastAgrees =
        "select count(*) from tbSimCard c join tbSimCardBalance b on b.simCard_id = c.id and b.tm = c.balance_tm "
        "and b.balance = c.balance and b.balance_reply = c.balance_reply where c.id = ? "
        "and b.tm > dateadd(-1 minute to current_timestamp)";
    const qint64 online = value(count, {I(401)}).toInt();
    EXPECT_EQ(api.requestSimBalance(301), Q("Баланс 154.20 р."));
    EXPECT_EQ(value(count, {I(401)}).toInt(), online + 1);
    EXPECT_EQ(value(lastAgrees, {I(401)}).toInt(), 1);

    // A refusal writes nothing.
    const qint64 refused = value(count, {I(402)}).toInt();
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(302); }), kNoBalanceProfile);
    EXPECT_EQ(value(count, {I(402)}).toInt(), refused);

    // Off line: nothing until the answer comes, then one row however often asked.
    const qint64 offline = value(count, {I(403)}).toInt();
    EXPECT_EQ(api.requestSimBalance(303), QString());
    EXPECT_EQ(api.requestSimBalance(303), QString());
    EXPECT_EQ(value(count, {I(403)}).toInt(), offline);
    EXPECT_EQ(server.server().stepDevices(), 2);
    EXPECT_EQ(value(count, {I(403)}).toInt(), offline + 1);
    EXPECT_EQ(value(lastAgrees, {I(403)}).toInt(), 1);
}

TEST_F(KernelSimulatorTest, TheTerminalAnswersAnSmsFromItsSimCardsNumberOnceALater)
{
    const char* const answers = "select count(*) || ' ' || coalesce(max(phone), '-') || ' ' || coalesce(max(smsText), '-') "
                                "from tbSMS where isIncoming = 1 and ins_dt > dateadd(-1 minute to current_timestamp) "
                                "and smsText starting with 'OK '";
    EXPECT_EQ(value(answers).toString(), Q("0 - -"));
    api.sendSmsToServerModem(303);
    // Not yet: the answer is the device's, which waits to be stepped.
    api.sendSmsToServerModem(303);
    EXPECT_EQ(value(answers).toString(), Q("0 - -"));
    // Terminal 311 has no SIM card: the step runs and writes nothing.
    api.sendSmsToServerModem(311);
    EXPECT_EQ(server.server().stepDevices(), 2);
    EXPECT_EQ(value(answers).toString(), Q("1 +79001110303 OK Терминал 303"));
    EXPECT_EQ(value("select count(*) from tbSMS where isIncoming = 1 and sentTime is null and deliverTime is null "
                    "and coalesce(send_error, '') = '' and parts_count = 1 and phone = '+79001110303' "
                    "and smsText starting with 'OK '")
                  .toInt(),
              1);
    EXPECT_EQ(server.server().stepDevices(), 0);
}

// The demo the windows are looked at on: every SIM card whose profile asks
// the balance has two months of answers ending in its own, with top-ups and
// an answer that could not be read; the SMS journal has every state.
TEST_F(KernelSimulatorTest, TheDemoHasTheBalanceHistoriesAndSmsOfEveryState)
{
    EXPECT_EQ(value("select list(id, ' ') from (select c.id from tbSimCard c where "
                    "(select count(*) from tbSimCardBalance b where b.simCard_id = c.id and b.balance is not null) = 60 "
                    "and (select count(*) from tbSimCardBalance b where b.simCard_id = c.id and b.balance is null) = 1 "
                    "order by c.id)")
                  .toString(),
              Q("401 403 404 405 406 407 408"));
    EXPECT_EQ(value("select count(*) from tbSimCardBalance where simCard_id = 402").toInt(), 0);
    // The last answer is the card's; the first is two months and a day earlier.
    EXPECT_EQ(value("select count(*) from tbSimCard c where c.balance is not null and c.balance = (select first 1 "
                    "b.balance from tbSimCardBalance b where b.simCard_id = c.id order by b.tm desc) and "
                    "datediff(day from (select min(b.tm) from tbSimCardBalance b where b.simCard_id = c.id) to "
                    "c.balance_tm) = 59")
                  .toInt(),
              7);
    // Two top-ups a card: a balance above the one before.
    EXPECT_EQ(value("select count(*) from tbSimCardBalance b where b.simCard_id = 403 and b.balance > "
                    "(select first 1 p.balance from tbSimCardBalance p where p.simCard_id = b.simCard_id and "
                    "p.balance is not null and p.tm < b.tm order by p.tm desc)")
                  .toInt(),
              2);
    // Received, waiting, sent, delivered, refused.
    EXPECT_EQ(value("select list(trim(s), ' ') from (select distinct case when isIncoming = 1 then 'in' "
                    "when coalesce(send_error, '') <> '' then 'error' when deliverTime is not null then 'delivered' "
                    "when sentTime is not null then 'sent' else 'waiting' end s from tbSMS order by 1)")
                  .toString(),
              Q("delivered error in sent waiting"));
}

// ---- The provider's account ---------------------------------------------------------------

// Account periods as the client sends them: whole days.
TAccountPeriods accountPeriods(const QDate& from, const QDate& to, int sections)
{
    const double a = DateTimeToDays(QDateTime(from, QTime(0, 0)));
    const double b = DateTimeToDays(QDateTime(to, QTime(0, 0)));
    TAccountPeriods p;
    if (sections & 1) {
        p.invoicesFrom = a;
        p.invoicesTo = b;
    }
    if (sections & 2) {
        p.actsFrom = a;
        p.actsTo = b;
    }
    if (sections & 4) {
        p.balanceFrom = a;
        p.balanceTo = b;
    }
    if (sections & 8) {
        p.smsFrom = a;
        p.smsTo = b;
    }
    return p;
}

// An act drawn at a month change charges the machines on terminals and the
// micro-markets not written off at the tariff, takes the month's SMS, and the
// balance loses what the act comes to; a machine written off leaves the next
// month's act. The same month is never charged twice.
TEST_F(KernelSimulatorTest, AMonthChangeDrawsAnActThatChargesTheBalance)
{
    const auto closeAt = [&](const QDate& today) {
        TFbTransaction tr = db->startTransaction();
        const int n = TProviderAccount::closeMonths(tr, today, 7);
        tr.commit();
        return n;
    };
    // Literals of the statements are not the wire's texts: the prefix goes as a parameter.
    const TJValue prefix(Q("ММ-"));
    const qint64 vms = value("select count(*) from tbVM where isDeleted = 0 and terminal_id is not null and "
                             "name not starting with cast(? as varchar(10))",
                             {prefix})
                           .toInt64();
    const qint64 markets =
        value("select count(*) from tbVM where isDeleted = 0 and name starting with cast(? as varchar(10))", {prefix})
            .toInt64();
    ASSERT_EQ(markets, 1);
    ASSERT_GT(vms, 1);
    const QDate firstOfMonth(DemoDay(0).year(), DemoDay(0).month(), 1);
    // Nothing is due within the demo's own month.
    EXPECT_EQ(closeAt(DemoDay(0)), 0);

    const double before = value("select balance from tbSimAccount where id = 1").toDouble();
    EXPECT_EQ(closeAt(firstOfMonth.addMonths(1)), 1);
    const int act = value("select max(id) from tbSimAccountAct").toInt();
    EXPECT_EQ(value("select vm_cnt from tbSimAccountAct where id = ?", {I(act)}).toInt64(), vms);
    EXPECT_EQ(value("select micromarket_cnt from tbSimAccountAct where id = ?", {I(act)}).toInt64(), markets);
    EXPECT_EQ(value("select amount from tbSimAccountAct where id = ?", {I(act)}).toDouble(),
              vms * TProviderAccount::kVmTariff + markets * TProviderAccount::kMicromarketTariff);
    EXPECT_EQ(value("select docDate from tbSimAccountAct where id = ?", {I(act)}).toDateTime().date(),
              firstOfMonth.addMonths(1).addDays(-1));
    EXPECT_EQ(value("select count(*) from tbSimAccountActVm where act_id = ?", {I(act)}).toInt64(), vms + markets);
    // The demo's SMS of this month with an amount, by phone.
    EXPECT_EQ(value("select sms_amount from tbSimAccountAct where id = ?", {I(act)}).toDouble(),
              value("select sum(amount) from tbSMS where isIncoming = 0 and amount is not null and ins_dt >= ?",
                    {TJValue::fromDateTime(QDateTime(firstOfMonth, QTime(0, 0)))})
                  .toDouble());
    const double charge = value("select amount + sms_amount - reduction from tbSimAccountAct where id = ?", {I(act)})
                              .toDouble();
    const double rewards = value("select coalesce(sum(amount), 0) from tbSimAccountReward where docDate = ?",
                                 {TJValue::fromDateTime(QDateTime(firstOfMonth.addMonths(1), QTime(0, 0)))})
                               .toDouble();
    EXPECT_NEAR(value("select balance from tbSimAccount where id = 1").toDouble(), before - charge + rewards, 0.001);
    EXPECT_NEAR(value("select sum(a) from tbSimAccountMove").toDouble(),
                value("select balance from tbSimAccount where id = 1").toDouble(), 0.001);
    EXPECT_EQ(closeAt(firstOfMonth.addMonths(1).addDays(10)), 0);

    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "update tbVM set isDeleted = 1 where id = 31");
        tr.commit();
    }
    // Two months later: the month between is caught up too.
    EXPECT_EQ(closeAt(firstOfMonth.addMonths(3)), 2);
    EXPECT_EQ(value("select vm_cnt from tbSimAccountAct where id = (select max(id) from tbSimAccountAct)").toInt64(),
              vms - 1);
}

// The rewards fall on the months the seed chooses, whoever steps the clock.
TEST_F(KernelSimulatorTest, RewardsFollowTheSeedAndTheMonth)
{
    const auto rewardsOverAYear = [&](uint32_t seed) {
        TFbTransaction tr = db->startTransaction();
        const QDate first(DemoDay(0).year(), DemoDay(0).month(), 1);
        TProviderAccount::closeMonths(tr, first.addMonths(13), seed);
        const QString list = db->selectValue(tr, "select list(docDate || ':' || amount, ' ') from "
                                                 "(select docDate, amount from tbSimAccountReward where id <> 14701 "
                                                 "order by docDate)")
                                 .toString();
        tr.rollback();
        return list;
    };
    const QString once = rewardsOverAYear(11);
    EXPECT_EQ(rewardsOverAYear(11), once);
    EXPECT_FALSE(once.isEmpty()) << "a year without a reward";
    EXPECT_NE(rewardsOverAYear(12), once);
}

// The bank pays a new invoice once the devices act: in full, in part or
// over by the invoice's number; each payment moves the balance and is the
// invoice's payment with its purpose.
TEST_F(KernelSimulatorTest, TheBankPaysAnInvoiceAfterTheDevices)
{
    std::map<int, TDocInvoiceInfo> byRest; // id % 3 -> invoice
    while (byRest.size() < 3) {
        const TDocInvoiceInfo inv = api.createAccountInvoice(2000);
        byRest.emplace(inv.id % 3, inv);
    }
    const double before = value("select balance from tbSimAccount where id = 1").toDouble();
    for (const auto& [rest, inv] : byRest)
        EXPECT_EQ(value("select paid_amount from tbSimAccountInvoice where id = ?", {I(inv.id)}).toDouble(), 0);
    EXPECT_GE(server.server().stepDevices(), 3);
    const std::map<int, double> expected{{0, 2000}, {1, 1000}, {2, 2500}};
    double paid = 0;
    for (const auto& [rest, inv] : byRest) {
        SCOPED_TRACE(rest);
        const double amount = expected.at(rest);
        paid += amount;
        EXPECT_EQ(value("select paid_amount from tbSimAccountInvoice where id = ?", {I(inv.id)}).toDouble(), amount);
        const QString xml = api.getAccountPayments(inv.id);
        EXPECT_TRUE(xml.contains(QStringLiteral("<amount>%1</amount>").arg(amount, 0, 'f', 2))) << xml.toStdString();
        EXPECT_TRUE(xml.contains(QStringLiteral("Оплата по счёту № %1 от %2")
                                     .arg(inv.number, DaysToDateTime(inv.date).toString(Q("dd.MM.yyyy")))));
    }
    // Paid ones stay paid however often the devices are stepped.
    server.server().stepDevices();
    EXPECT_NEAR(value("select balance from tbSimAccount where id = 1").toDouble(), before + paid, 0.001);
    EXPECT_NEAR(value("select sum(a) from tbSimAccountMove").toDouble(), before + paid, 0.001);
}

// An invoice keeps the requisites it was made with; the account's saved ones
// come back in the next document, and acts that lacked them take them.
TEST_F(KernelSimulatorTest, SavedRequisitesComeBackAndCompleteTheActs)
{
    const TDocInvoiceInfo older = api.createAccountInvoice(1000);
    api.saveAccountSettings(Q("<root><balance>1</balance><regInfo><pa_isLegalPerson>1</pa_isLegalPerson>"
                              "<pa_firm>ООО &quot;Вендинг Плюс М&quot;</pa_firm><pa_dirAppointment>Генеральный директор"
                              "</pa_dirAppointment><pa_dirFIO>Сидоров Пётр Ильич</pa_dirFIO><pa_passportDate/>"
                              "</regInfo><invoices/></root>"));
    const QString xml = api.getAccountInfo(false, true, accountPeriods(DemoDay(-100), DemoDay(0), 3));
    EXPECT_TRUE(xml.contains(Q("<pa_dirFIO>Сидоров Пётр Ильич</pa_dirFIO>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(Q("<regInfo><pa_isLegalPerson>1</pa_isLegalPerson><pa_firm>ООО &quot;Вендинг Плюс "
                              "М&quot;</pa_firm>")))
        << xml.toStdString();
    // What the document did not carry stays.
    EXPECT_TRUE(xml.contains(Q("<pa_inn>7716123456</pa_inn>"))) << xml.toStdString();
    // The balance is the billing's, never the client's.
    EXPECT_FALSE(xml.contains(Q("<balance>1</balance>")));
    EXPECT_EQ(value("select count(*) from tbSimAccountAct where pa_dirFIO = ?", {TJValue(Q("Сидоров Пётр Ильич"))}).toInt(),
              3);
    // The invoice made before still shows what the bank was shown.
    EXPECT_EQ(value("select pa_firm from tbSimAccountInvoice where id = ?", {I(older.id)}).toString(),
              Q("ООО \"Вендинг Плюс\""));
}

// What the billing refuses of a settings document, with its reason; the
// requisites stay as they were.
TEST_F(KernelSimulatorTest, TheBillingRefusesABadSettingsDocument)
{
    const struct {
        const char* name;
        QString xml;
        const char* reason;
    } cases[] = {
        {"not XML", Q("pa_inn=7701"), "документом XML"},
        {"broken XML", Q("<root><regInfo><pa_inn>7701</regInfo></root>"), "документом XML"},
        {"empty", Q(""), "документом XML"},
        {"no requisites", Q("<root><balance>5</balance></root>"), "regInfo"},
        {"INN too long", Q("<root><regInfo><pa_inn>%1</pa_inn></regInfo></root>").arg(QString(21, QLatin1Char('7'))),
         "pa_inn"},
        {"firm too long", Q("<root><regInfo><pa_firm>%1</pa_firm></regInfo></root>").arg(QString(201, QChar(0x416))),
         "pa_firm"},
        {"passport date", Q("<root><regInfo><pa_passportDate>31.12.2020</pa_passportDate></regInfo></root>"),
         "дата"},
        {"huge", Q("<root><regInfo><pa_fio>%1</pa_fio></regInfo></root>")
                     .arg(QString(int(TProviderAccount::kMaxSettingsText), QLatin1Char('a'))),
         "длиннее"},
    };
    const QString before = value("select pa_inn || pa_firm from tbSimAccount where id = 1").toString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = failureOf([&] { api.saveAccountSettings(c.xml); });
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.reason))) << failure.toStdString();
    }
    EXPECT_EQ(value("select pa_inn || pa_firm from tbSimAccount where id = 1").toString(), before);
}

// A server of one customer has no account with the provider.
TEST_F(KernelSimulatorTest, OnlyASharedServerHasAnAccount)
{
    server.faults().setSharedServer(false);
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"1038", [&] { api.getAccountInfo(true, true, {}); }},
        {"1039", [&] { api.saveAccountSettings(Q("<root><regInfo/></root>")); }},
        {"1040", [&] { api.createAccountInvoice(1000); }},
        {"1042", [&] { api.getAccountActVms(14703); }},
        {"1043", [&] { api.getAccountPayments(14701); }},
    };
    for (const auto& [kind, call] : calls)
        EXPECT_EQ(failureOf(call), TProviderAccount::notSharedText()) << kind;
    EXPECT_EQ(value("select count(*) from tbSimAccountInvoice").toInt(), 3);
}

// Each section comes for its own period only; the history opens with the
// balance the period starts from, so the chart starts where the money was.
TEST_F(KernelSimulatorTest, TheDocumentHoldsThePeriodsAsked)
{
    const QString invoices = api.getAccountInfo(false, true, accountPeriods(DemoDay(-50), DemoDay(-10), 1));
    EXPECT_TRUE(invoices.contains(Q("<docNo>СЧ-014702</docNo>"))) << invoices.toStdString();
    EXPECT_FALSE(invoices.contains(Q("СЧ-014701")));
    EXPECT_FALSE(invoices.contains(Q("СЧ-014703")));
    EXPECT_TRUE(invoices.contains(Q("<paid_amount>3500.00</paid_amount>")));
    EXPECT_FALSE(invoices.contains(Q("<rent>")));

    const QString history = api.getAccountInfo(true, true, accountPeriods(DemoDay(-37), DemoDay(0), 4));
    // 5000 and a reward of 1000 before, less the acts before the period.
    const double opening =
        value("select sum(a) from tbSimAccountMove where dt < ?", {TJValue::fromDateTime(DemoAt(-37, QTime(0, 0)))})
            .toDouble();
    EXPECT_TRUE(history.contains(QStringLiteral("<history><move><dt>%1</dt><a>%2</a></move>")
                                     .arg(DemoDay(-37).toString(Q("yyyy-MM-dd")))
                                     .arg(opening, 0, 'f', 2)))
        << history.toStdString();
    EXPECT_TRUE(history.contains(Q("<a>500.00</a>")));

    const QString sms = api.getAccountInfo(true, true, accountPeriods(DemoDay(-7), DemoDay(0), 8));
    // The charged ones only: the received and the free ones are not.
    EXPECT_EQ(sms.count(Q("<sms><id>")), value("select count(*) from tbSMS where isIncoming = 0 and amount is not null "
                                              "and ins_dt >= ?",
                                              {TJValue::fromDateTime(DemoAt(-7, QTime(0, 0)))})
                                           .toInt())
        << sms.toStdString();
}

// Stepped over the wire by the control request, as a client test does with
// the test support's helpers; the record comes back a line per request.
TEST_F(KernelSimulatorTest, TheControlRequestStepsTheDevicesAndReadsTheRecord)
{
    ControlServer(client, {QStringLiteral("calls,clear")});
    api.dispenseVmCash(31, 12.5);
    api.runVmAuditProgram(31, Q("Total Counters"), true);
    api.rebootTerminal(301);
    EXPECT_EQ(ServerCalls(client), (QStringList{Q("1073: 31; 12.5"), Q("1006: 31; Total Counters; 1"), Q("1008: 301")}));
    EXPECT_EQ(value("select isConnected from tbTerminal where id = 301").toInt(), 0);
    EXPECT_EQ(StepServerDevices(client), 1);
    EXPECT_EQ(value("select isConnected from tbTerminal where id = 301").toInt(), 1);
    // Several texts in one request answer in their order; a fault text answers nothing.
    EXPECT_EQ(ControlServer(client, {QStringLiteral("devices"), QStringLiteral("delay=0,times=1"),
                                     QStringLiteral("calls,clear")}),
              (QStringList{Q("0"), Q("1073: 31; 12.5\n1006: 31; Total Counters; 1\n1008: 301")}));
    EXPECT_EQ(ServerCalls(client), QStringList());
    // A text inside a parameter stays on its line.
    api.exchangeVmParameters(31, Q("W\r\n0030141202009C4"));
    EXPECT_EQ(ServerCalls(client), QStringList{Q("1007: 31; W\\r\\n0030141202009C4")});
    EXPECT_THROW(ControlServer(client, {QStringLiteral("devices,now")}), Error);
}

// A test counts the requests of the connection it drives: another
// connection's, sent meanwhile, are left out of its own record, and the
// record of every connection tags each line with the one that sent it.
TEST_F(KernelSimulatorTest, TheRecordIsReadForTheAskingConnectionOrTaggedByConnection)
{
    TJClient other;
    server.prepare(other);
    other.setClock(&clock);
    TKernelAPI otherApi{&other};
    otherApi.setValidator(&validator);
    ControlServer(client, {QStringLiteral("calls,clear")});
    api.dispenseVmCash(31, 12.5);
    otherApi.rebootTerminal(301);
    api.restartVmSoftware(32);
    EXPECT_EQ(ServerCalls(client), (QStringList{Q("1073: 31; 12.5"), Q("1003: 32")}));
    EXPECT_EQ(ServerCalls(other), QStringList{Q("1008: 301")});
    EXPECT_EQ(AllServerCalls(client), (QStringList{Q("1073: 31; 12.5"), Q("1008: 301"), Q("1003: 32")}));

    const std::map<int, QStringList> each = ServerCallsOfEach(client);
    ASSERT_EQ(each.size(), 2u);
    QList<QStringList> lists;
    for (const auto& [connection, calls] : each) {
        EXPECT_GT(connection, 0);
        lists << calls;
    }
    EXPECT_TRUE(lists.contains(QStringList{Q("1008: 301")}));
    EXPECT_TRUE(lists.contains(QStringList{Q("1073: 31; 12.5"), Q("1003: 32")}));

    // Clearing through one connection empties the whole record.
    ServerCalls(other, true);
    EXPECT_EQ(AllServerCalls(client), QStringList());
    for (const char* wrong : {"calls,mine", "calls,own,each", "calls,"})
        EXPECT_THROW(ControlServer(client, {QString::fromLatin1(wrong)}), Error) << wrong;
}

TEST(KernelSimulatorDevices, WithADeviceDelayTheTerminalComesBackByItself)
{
    InProcessServer server([](TServerConfig& config) { config.deviceDelayMs = 50; });
    TJClient client;
    server.prepare(client);
    RunRequest(client, kernel::kRebootTerminal, {TJValue(301)});
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.server().databaseTarget());
    EXPECT_TRUE(server.server().waitFor([&] {
        TFbTransaction tr = db->startTransaction();
        return db->selectValue(tr, "select isConnected from tbTerminal where id = 301").toInt() == 1;
    }));
    EXPECT_EQ(server.server().kernel().pendingDeviceEvents(), 0u);
}

TEST(KernelSimulatorDevices, TheQueueKeepsOneEventAKeyAndRunsThemInTheOrderTheyFallDue)
{
    TKernelSimulator k;
    QStringList ran;
    auto note = [&ran](const char* what) { return [&ran, what](TFbTransaction&) { ran << QLatin1String(what); }; };
    EXPECT_TRUE(k.queueDeviceEvent(QStringLiteral("b"), note("b"), 0));
    EXPECT_TRUE(k.queueDeviceEvent(QStringLiteral("a"), note("a"), 60000));
    EXPECT_FALSE(k.queueDeviceEvent(QStringLiteral("b"), note("b again"), 0));
    EXPECT_TRUE(k.queueDeviceEvent(QString(), note("c"), 0));
    // Without a device delay an event waits to be stepped.
    EXPECT_TRUE(k.queueDeviceEvent(QStringLiteral("d"), note("d")));
    EXPECT_EQ(k.pendingDeviceEvents(), 4u);
    InProcessServer server;
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.server().databaseTarget());
    EXPECT_EQ(k.runDeviceEvents(*db, false), 2);
    EXPECT_EQ(ran, (QStringList{Q("b"), Q("c")}));
    EXPECT_EQ(k.runDeviceEvents(*db, true), 2);
    EXPECT_EQ(ran, (QStringList{Q("b"), Q("c"), Q("a"), Q("d")}));
}

// ---- Commands refused by what the device lacks, and their successes -------------------------------

TEST_F(KernelSimulatorTest, DeviceCommandsSucceedWhereTheDeviceHasWhatTheyNeed)
{
    const struct {
        const char* name;
        std::function<void()> run;
        const char* sql;
        const char* expected;
    } cases[] = {
        {"all the change of 31", [&] { api.dispenseVmCash(31, 1180); },
         "select sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)) || '/' || count(*) from tbRegVMCash "
         "where vm_id = 31 and vmCashStorage_id = 2",
         // the recent visits' three movements, the 14 of its weekly visits'
         // coins put in and collected, and the pay-out
         "0.00/18"},
        {"notes from the recycler first", [&] { api.dispenseVmCash(36, 50.25); },
         "select list(vmCashStorage_id || ':' || amount_out || ':' || firm_id || ':' || point_id || ':' || "
         "subdivision_id || ':' || currency_id) from tbRegVMCash where vm_id = 36 and docDt > "
         "dateadd(-1 minute to current_timestamp)",
         "4:50.25:1:73:2:1"},
        {"the payment module of 302", [&] { api.rebootPaymentModule(302); },
         "select rebootCount || ' ' || lastCommand from tbSimTerminal where id = 302", "1 rebootPaymentModule"},
        {"the bank reader of 302's first system", [&] { api.reconcileBankTerminal(302, 1); },
         "select lastCommand from tbSimTerminal where id = 302", "reconcileBankTerminal"},
        {"a SAECO program by name", [&] { EXPECT_EQ(api.runVmAuditProgram(31, Q("Сервисная"), false),
                                                    Q("Программа «Сервисная» выполнена")); },
         "select count(auditRequestTime) from tbSimVm where id = 31", "1"},
        {"list 1 on protocol 3", [&] { EXPECT_EQ(api.runVmAuditProgram(32, Q("1"), true),
                                                  Q("Программа List 1 запущена, аудит придёт позже")); },
         "select count(auditRequestTime) from tbSimVm where id = 32", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(failureOf(c.run), QStringLiteral("<no failure>"));
        EXPECT_EQ(value(c.sql).toString(), Q(c.expected));
    }
}

TEST_F(KernelSimulatorTest, DeviceCommandsAreRefusedWhereTheDeviceLacksWhatTheyNeed)
{
    const struct {
        const char* name;
        std::function<void()> run;
        const char* refusal;
    } cases[] = {
        {"more than the change", [&] { api.dispenseVmCash(31, 1180.01); },
         "В автомате 31 недостаточно наличных для выдачи: в наличии 1180.00, запрошено 1180.01."},
        {"the stacker and the safe give nothing", [&] { api.dispenseVmCash(32, 601); },
         "В автомате 32 недостаточно наличных для выдачи: в наличии 600.00, запрошено 601.00."},
        {"no board", [&] { api.rebootPaymentModule(304); },
         "К терминалу 304 не подключены ни Bianchi Control, ни платёжный модуль."},
        {"a board off line", [&] { api.rebootPaymentModule(305); }, "Терминал 305 не на связи."},
        {"no bank reader", [&] { api.reconcileBankTerminal(301, 1); },
         "В безналичной системе 1 терминала 301 нет банковского терминала."},
        {"no bank reader in the second system", [&] { api.reconcileBankTerminal(302, 2); },
         "В безналичной системе 2 терминала 302 нет банковского терминала."},
        {"a list number on protocol 1", [&] { api.runVmAuditProgram(31, Q("1"), false); },
         "Неизвестная программа аудита \"1\"."},
        {"a deleted SAECO program", [&] { api.runVmAuditProgram(31, Q("Старая"), false); },
         "Неизвестная программа аудита \"Старая\"."},
        {"the caption instead of the number", [&] { api.runVmAuditProgram(32, Q("List 1"), false); },
         "Неизвестная программа аудита \"List 1\"."},
        {"a third list", [&] { api.runVmAuditProgram(32, Q("3"), false); }, "Неизвестная программа аудита \"3\"."},
        {"no machine of the point on line", [&] { api.requestPointVmAudits(74); },
         "На точке 74 нет автоматов на связи."},
        {"no Nuova Simonelli port", [&] { api.rebootNuovaSimonelliControl(301); },
         "К терминалу 301 не подключён Nuova Simonelli Control."},
        {"no QR display address", [&] { api.rebootQrDisplay(301); }, "К терминалу 301 не подключён QR-дисплей."},
    };
    const qint64 cash = version(QStringLiteral("tbRegVMCash"));
    const qint64 terminals = version(QStringLiteral("tbSimTerminal"));
    const qint64 vms = version(QStringLiteral("tbSimVm"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.run), Q(c.refusal));
    }
    EXPECT_EQ(version(QStringLiteral("tbRegVMCash")), cash);
    EXPECT_EQ(version(QStringLiteral("tbSimTerminal")), terminals);
    EXPECT_EQ(version(QStringLiteral("tbSimVm")), vms);
}

TEST_F(KernelSimulatorTest, AnUnknownDataCallIsThreadNotFoundAndACallEndsByItsDelay)
{
    EXPECT_EQ(failureOf([&] { api.getCsdConnectionInfo(424242); }), Q("Thread not found."));
    api.disconnectCsd(424242); // hanging up nothing is no fault

    // 301 carries machine 31 and kept 4 + 301 % 5 records; the line is held 2 s.
    const int logsBefore = value("select count(*) from tbTerminalLog where terminal_id = 301").toInt();
    const int callsBefore = value("select count(*) from tbCsdCall").toInt();
    const int id = api.connectCsd(Q("+79001110301"), 2);
    struct Step {
        const char* status;
        qint64 duration, idle;
        int audits, logs;
    } const steps[] = {
        {"Вызов…", 0, 0, 0, 0},  // dialing
        {"", 0, 0, 0, 0},        // answered
        {"", 1000, 0, 0, 0},     // collecting
        {"", 2000, 0, 1, 3},     //
        {"", 3000, 0, 1, 5},     // all in: idle from now on
        {"", 4000, 1000, 1, 5},  //
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.duration);
        const TCsdConnectionInfo info = api.getCsdConnectionInfo(id);
        EXPECT_EQ(info.statusText, Q(step.status));
        EXPECT_EQ(info.duration, step.duration);
        EXPECT_EQ(info.idleTime, step.idle);
        EXPECT_EQ(info.auditFileCount, step.audits);
        EXPECT_EQ(info.logRecordCount, step.logs);
        EXPECT_EQ(info.endTime, 0);
    }
    const TCsdConnectionInfo ended = api.getCsdConnectionInfo(id);
    EXPECT_GT(ended.endTime, 0);
    EXPECT_FALSE(ended.flag);
    EXPECT_EQ(ended.endText, Q("разъединено по истечении задержки"));
    EXPECT_EQ(api.getCsdConnectionInfo(id).duration, ended.duration); // an ended call stands still
    EXPECT_EQ(value("select count(*) from tbTerminalLog where terminal_id = 301").toInt(), logsBefore + 5);
    EXPECT_EQ(value("select count(*) from tbVMAudit where vm_id = 31 and prgName = 'CSD'").toInt(), 1);
    // One journal row, written once however often the ended call is asked.
    EXPECT_EQ(value("select count(*) from tbCsdCall").toInt(), callsBefore + 1);
    EXPECT_EQ(value("select duration from tbCsdCall where id = (select max(id) from tbCsdCall)").toInt(), 5);
    EXPECT_EQ(value("select phone from tbCsdCall where id = (select max(id) from tbCsdCall)").toString(),
              Q("+79001110301"));
}

// One modem: a call while another is up is refused until that one ends; a
// number of no terminal rings out; a hang-up ends the call on the next poll.
TEST_F(KernelSimulatorTest, OneLineAtATimeAndANumberNobodyAnswersRingsOut)
{
    const int first = api.connectCsd(Q("+79001110303"), 0);
    EXPECT_EQ(failureOf([&] { api.connectCsd(Q("+79001110301"), 0); }),
              Q("GSM-модем сервера занят: идёт CSD-соединение с номером +79001110303."));
    api.disconnectCsd(first);
    const TCsdConnectionInfo hungUp = api.getCsdConnectionInfo(first);
    EXPECT_GT(hungUp.endTime, 0);
    EXPECT_EQ(hungUp.endText, Q("разъединено оператором"));

    const int nobody = api.connectCsd(Q("  +70000000000 "), 60);
    EXPECT_EQ(api.getCsdConnectionInfo(nobody).statusText, Q("Вызов…"));
    const TCsdConnectionInfo rang = api.getCsdConnectionInfo(nobody);
    EXPECT_GT(rang.endTime, 0);
    EXPECT_EQ(rang.endText, Q("Абонент не отвечает"));
    EXPECT_EQ(rang.duration, 0);
    EXPECT_EQ(value("select phone || ' ' || duration from tbCsdCall where id = (select max(id) from tbCsdCall)")
                  .toString(),
              Q("+70000000000 0"));
    // No modem dials past what the journal keeps.
    EXPECT_EQ(failureOf([&] { api.connectCsd(QString(31, QLatin1Char('7')), 0); }),
              Q("Неверный номер телефона: ") + QString(30, QLatin1Char('7')) + Q("…"));
    // The line is free again.
    EXPECT_GT(api.connectCsd(Q("+79001110301"), 0), 0);
}

// The demo's waybill ПЛ-000015 (1) went to the business centre (72) and then
// the station (73) yesterday. In the 30 days before the arrivals ТА-32 sold
// 7 bottles of water, 7 bags of chips, 9 wafers and 4 bags of old chips,
// ТА-33 7 bottles of water and 2 of juice, ТА-42 60 nut bars, 35 chocolate
// bars and 4 sweet sets; the other machines there sold no snacks (the coffee
// machines' drinks are not goods to carry).
TEST_F(KernelSimulatorTest, EmployeeDistributionForecastsTheRoundFromTheSales)
{
    // Goods by name, summed over the machines; machines point by point.
    TEmplDistr d = api.fillEmplDistr({1, 0, 0, 30, false, 0, true, false, 0});
    QStringList goods;
    for (const auto& g : d.goods)
        goods << QStringLiteral("%1 %2 %3 %4").arg(g.nomenclatureId).arg(g.nomenclature).arg(g.quantity).arg(g.okei);
    EXPECT_EQ(goods, (QStringList{Q("34 Батончик ореховый 40 г 60 шт"), Q("33 Батончик шоколадный 50 г 35 шт"),
                                  Q("15 Вафли 'Артек' 9 шт"), Q("12 Вода 0,5 л 14 шт"), Q("37 Набор сладостей 4 шт"),
                                  Q("13 Сок_яблочный 2 л"), Q("14 Чипсы 7 шт"), Q("16 Чипсы старые 4 шт")}));
    QStringList vms;
    for (const auto& v : d.vms)
        vms << QStringLiteral("%1 %2 %3 %4 %5").arg(v.pointId).arg(v.vmId).arg(v.nomenclatureId).arg(v.quantity).arg(v.outQuantity);
    EXPECT_EQ(vms, (QStringList{"72 32 12 7 0", "72 32 14 7 0", "72 32 15 9 0", "72 32 16 4 0", "73 33 12 7 0",
                                "73 33 13 2 0", "73 42 33 35 0", "73 42 34 60 0", "73 42 37 4 0"}));
    EXPECT_EQ(d.vms[0].vm, Q("ТА-32 Снеки"));
    EXPECT_EQ(d.vms[0].point, Q("Точка 72, бизнес-центр"));
    EXPECT_DOUBLE_EQ(d.goods[0].keepingTime, 0);
    EXPECT_TRUE(d.message.isEmpty());

    // One point at the arrival given, raised by a fifth and rounded up
    // (7 * 1.2 = 8.4 makes 9), every item the machines' cells hold besides,
    // no names; the goods expire the day after arrival, and what the cells
    // hold expiring before that comes out.
    const double arrival =
        value("select planned_arrival_dt from tbDocWaybillTrip where docWaybill_id = 1 and point_id = 72").toDays();
    d = api.fillEmplDistr({0, 72, arrival, 30, true, 20, false, true, 1});
    QStringList raised;
    for (const auto& g : d.goods)
        raised << QStringLiteral("%1 %2").arg(g.nomenclatureId).arg(g.quantity);
    EXPECT_EQ(raised.size(), 4) << raised.join(u'|').toStdString();
    for (const char* item : {"12 9", "14 9", "15 11", "16 5"})
        EXPECT_TRUE(raised.contains(QLatin1String(item))) << item << " in " << raised.join(u'|').toStdString();
    EXPECT_TRUE(d.goods[0].nomenclature.isEmpty());
    EXPECT_DOUBLE_EQ(d.goods[0].keepingTime, std::floor(arrival) + 1);
    double expiring = 0;
    for (const auto& v : d.vms) {
        EXPECT_EQ(v.pointId, 72);
        EXPECT_DOUBLE_EQ(v.keepingTime, std::floor(arrival) + 1);
        expiring += v.outQuantity;
    }
    EXPECT_DOUBLE_EQ(expiring, value("select sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) from tbRegVMGoods g "
                                     "join tbVM v on v.id = g.vm_id where v.point_id = 72 and g.productType_id = 1 "
                                     "and g.docDt < ? and g.keepingTime < ?",
                                     {TJValue::fromDays(arrival), TJValue::fromDays(std::floor(arrival) + 1)})
                                   .toDouble());

    // Unknown waybills and points are refused; a point needs its arrival.
    for (const auto& [params, message] :
         std::vector<std::pair<TEmplDistrParams, QString>>{
             {{71, 0, 0, 30, false, 0, true, false, 0}, Q("Путевой лист 71 не найден.")},
             {{0, 99, arrival, 30, false, 0, true, false, 0}, Q("Торговая точка 99 не найдена.")},
             {{0, 72, 0, 30, false, 0, true, false, 0}, Q("Не указано планируемое время прибытия на торговую точку.")},
             {{0, 0, arrival, 30, false, 0, true, false, 0}, Q("Укажите путевой лист либо торговую точку.")}}) {
        try {
            api.fillEmplDistr(params);
            ADD_FAILURE() << message.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

// The issues of ПЛ-000015's round (Иванов, firm 1) are made from a warehouse
// of the test's own, which holds what the business centre needs (72: water
// 7, chips 7, wafers 9, old chips 4) and no juice, which the station (73:
// water 7, juice 2) needs.
TEST_F(KernelSimulatorTest, CreatingTheRoundsIssuesMakesPostedDocuments)
{
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "insert into tbWarehouse (id, name) values (9110, 'Склад выдач')");
        for (const auto& [item, quantity] : std::vector<std::pair<int, int>>{{12, 7}, {14, 7}, {15, 9}, {16, 4}})
            db->execute(tr,
                        "insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                        "nomenclature_id, okei_id, posting_docJourn_id, primeCost, quantity_in) "
                        "select id, 991100, 'ТЕСТ', dateadd(-30 day to current_timestamp), 1, 9110, ?, 1, 'П-1', 10, ? "
                        "from tbTable where name = 'tbDocEntrance'",
                        {I(item), I(quantity)});
        tr.commit();
    }
    const auto issues = [&](int after) {
        TFbTransaction tr = db->startTransaction();
        QStringList out;
        for (const TFbRow& r : db->select(
                 tr, "select d.id, d.isActual, d.firm_id, d.employee_id, d.warehouse_id, d.docWaybill_id, "
                     "coalesce(d.point_id, 0), coalesce(d.actError, '-'), (select list(l.nomenclature_id || ':' || "
                     "cast(l.quantity as integer), ' ') from (select * from tbDocEmplDistrDetail "
                     "where docEmplDistr_id = d.id order by nomenclature_id) l), "
                     "(select count(*) from tbDocEmplDistrVM v where v.docEmplDistr_id = d.id), "
                     "(select count(*) from tbRegEmplGoods g join tbTable t on t.id = g.table_id "
                     "where t.name = 'tbDocEmplDistr' and g.docId = d.id) "
                     "from tbDocEmplDistr d where d.id > ? order by d.id",
                 {I(after)}))
            out << QStringLiteral("%1 %2/%3/%4/%5 p%6 [%7] vm%8 moved%9")
                       .arg(r[1].toInt())
                       .arg(r[2].toInt())
                       .arg(r[3].toInt())
                       .arg(r[4].toInt())
                       .arg(r[5].toInt())
                       .arg(r[6].toInt())
                       .arg(r[8].toString())
                       .arg(r[9].toInt())
                       .arg(r[10].toInt() > 0 ? QStringLiteral("+") : QStringLiteral("-"))
                   << r[7].toString();
        return out;
    };
    int last = value("select coalesce(max(id), 0) from tbDocEmplDistr").toInt();

    // Posted, one a point: the centre's issue moves its goods, the station's
    // is made with its shortages of bars and juice, which the message tells.
    TCreateEmplDistrsResult r = api.createEmplDistrs({1, 9110, 30, 0, false, true, true, false, false, 0});
    EXPECT_EQ(r.docCount, 2);
    QStringList made = issues(last);
    ASSERT_EQ(made.size(), 4) << made.join(u'|').toStdString();
    EXPECT_EQ(made[0], "1 1/2/9110/1 p72 [12:7 14:7 15:9 16:4] vm4 moved+");
    EXPECT_EQ(made[1], "-");
    EXPECT_EQ(made[2], "1 1/2/9110/1 p73 [12:7 13:2 33:35 34:60 37:4] vm5 moved-");
    EXPECT_NE(made[3], "-");
    EXPECT_TRUE(r.message.endsWith(Q(" (Точка 73, вокзал):\r\n") + made[3])) << r.message.toStdString();
    EXPECT_FALSE(r.message.contains(Q("Точка 72"))) << "only the warnings";

    // Skipping on warnings: the station's issue would be short of bars
    // and juice again and is not made; the centre's is, as the posting rule counts
    // only what the warehouse held before the issue's moment, which the
    // first centre's issue shares.
    last = value("select max(id) from tbDocEmplDistr").toInt();
    r = api.createEmplDistrs({1, 9110, 30, 0, false, true, true, true, false, 0});
    EXPECT_EQ(r.docCount, 1);
    made = issues(last);
    ASSERT_EQ(made.size(), 2) << made.join(u'|').toStdString();
    EXPECT_EQ(made[0], "1 1/2/9110/1 p72 [12:7 14:7 15:9 16:4] vm4 moved+");
    EXPECT_TRUE(r.message.startsWith(Q("Точка 73, вокзал: документ не создан.\r\n"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(Q("Строка 5: на складе не хватает товара \"Сок_яблочный\"")))
        << r.message.toStdString();
    EXPECT_EQ(r.message.count(Q("документ не создан")), 1);

    // One draft issue for the whole round from the main warehouse, its lines
    // summed over the points, expiry the day after the first arrival.
    last = value("select max(id) from tbDocEmplDistr").toInt();
    r = api.createEmplDistrs({1, 1, 30, 0, false, false, false, false, true, 1});
    EXPECT_EQ(r.docCount, 1);
    EXPECT_TRUE(r.message.isEmpty()) << "a draft is not posted, so nothing to warn of";
    made = issues(last);
    ASSERT_EQ(made.size(), 2);
    EXPECT_TRUE(made[0].startsWith(Q("0 1/2/1/1 p0 [12:14 13:2 14:7 15:9 16:4 33:35 34:60 37:4] vm")))
        << made[0].toStdString();
    EXPECT_TRUE(made[0].endsWith(Q("moved-")));
    EXPECT_EQ(value("select count(*) from tbDocEmplDistrDetail where docEmplDistr_id = (select max(id) from "
                    "tbDocEmplDistr) and keepingTime = cast(dateadd(1 day to (select min(planned_arrival_dt) from "
                    "tbDocWaybillTrip where docWaybill_id = 1)) as date)")
                  .toInt(),
              8);

    // What the server cannot work with.
    for (const auto& [params, message] : std::vector<std::pair<TCreateEmplDistrsParams, QString>>{
             {{1, 0, 30, 0, false, true, true, false, false, 0}, Q("Не указан склад.")},
             {{1, 99, 30, 0, false, true, true, false, false, 0}, Q("Склад 99 не найден.")},
             {{71, 1, 30, 0, false, true, true, false, false, 0}, Q("Путевой лист 71 не найден.")}}) {
        const TCreateEmplDistrsParams sentParams = params;
        EXPECT_EQ(failureOf([&] { api.createEmplDistrs(sentParams); }), message);
    }
}

TEST_F(KernelSimulatorTest, ASaleCheckDecodesItsPositionsAndChecksThePayment)
{
    TSaleCheck check;
    check.vmId = 31;
    check.firmSetting = 12345;
    check.cashAmount = 91;
    check.positions = {{10, Q("Кофе"), 45.5, 2}, {70000, Q("Чай зелёный"), 0, 1}};
    // The receipt bears the client's moment, long past here: the demo's
    // setting would give it up for its age at once.
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "update tbConst set constValue = '<root><fiscalServer>1</fiscalServer></root>' "
                        "where constType = 1030");
        tr.commit();
    }
    const TCheckInfo info = api.makeSaleCheck(check);
    EXPECT_EQ(DaysToDateTime(value("select terminal_dt from tbVmSale where id = ?", {I(info.id)}).toDays()), kNow);
    // The receipt's lines; a code the catalogue does not know keeps its name only.
    EXPECT_EQ(value("select list(coalesce(nomenclature_id, 0) || ' ' || nomenclature_name || ' ' || cast(price * 100 as integer) || ' x ' || "
                    "cast(quantity as integer), '; ') from (select * from tbVmSaleDetail where vmSale_id = ? order by id)",
                    {I(info.id)})
                  .toString(),
              Q("10 Кофе 4550 x 2; 0 Чай зелёный 0 x 1"));
    EXPECT_DOUBLE_EQ(value("select cash_amount from tbVmSale where id = ?", {I(info.id)}).toDouble(), 91);
    EXPECT_EQ(value("select fiscalDocNumber from tbSimCashRegister where id = 40").toInt(), 58);

    check.cashAmount = 90;
    EXPECT_EQ(failureOf([&] { api.makeSaleCheck(check); }), Q("Сумма оплаты 90.00 не равна сумме позиций 91.00."));
    check.cashAmount = 91;
    check.firmSetting = 5511;
    EXPECT_EQ(failureOf([&] { api.makeSaleCheck(check); }),
              Q("Значение настройки 1002 (5511) не совпадает со значением сервера."));

    // A closed archive makes no more fiscal documents: the receipt keeps the
    // register's refusal. A real fiscal storage cannot be reset as a mock-up can.
    check.firmSetting = 12345;
    api.closeFnArchive(40, Q("Иванов И.И."), Q("7701234567"));
    // A sale of its own: the same moment, machine and sums would be the
    // first request repeated.
    check.at = kNow.addSecs(60);
    const TCheckInfo refused = api.makeSaleCheck(check);
    EXPECT_EQ(refused.value2, 0);
    EXPECT_EQ(value("select cashRegisterError from tbVmSale where id = ?", {I(refused.id)}).toString(),
              Q("Архив фискального накопителя кассы 40 закрыт."));
    EXPECT_EQ(failureOf([&] { api.resetFnMockup(40); }), Q("ФН не является массогабаритным макетом."));
}

TEST_F(KernelSimulatorTest, SettingsApplicationMovesOneDocumentPerLookAndEnds)
{
    // The demo's coffee template into three visits of ТА-31, one a line.
    const int id = api.startVmSettingsApply(1, 0, Q("22\n21\n2"), {false, false, false, true, false});
    std::vector<int> processed;
    TApplyVmStgInfo info;
    do {
        info = api.getVmSettingsApplyInfo(id);
        processed.push_back(info.processedCount);
    } while (info.endTime == 0 && processed.size() < 10);
    EXPECT_EQ(processed, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(info.errorText.isEmpty());
    // Cancelling a finished run changes nothing.
    EXPECT_TRUE(api.cancelVmSettingsApply(id).errorText.isEmpty());
    EXPECT_EQ(failureOf([&] { api.getVmSettingsApplyInfo(777777); }), Q("Процесс 777777 не найден на сервере."));
    EXPECT_EQ(failureOf([&] { api.startVmSettingsApply(0, 0, Q("1"), {true}); }), Q("Не указан источник настроек."));
}

// A background thread polls over its own connection copy: the simulator is
// one for the whole server, not one per connection.
TEST_F(KernelSimulatorTest, ARunStartedOnOneConnectionIsPolledFromAnother)
{
    TJClient poller;
    server.prepare(poller);
    TKernelAPI polling(&poller);

    const int run = api.startVmSettingsApply(0, 21, Q("1\n2"), {true, true, true, true, true});
    EXPECT_EQ(polling.getVmSettingsApplyInfo(run).processedCount, 1);
    const int call = api.connectCsd(Q("+79001110302"), 0);
    polling.disconnectCsd(call);
    EXPECT_GT(api.getCsdConnectionInfo(call).endTime, 0);

    std::set<int> connections;
    for (const TFaultSwitches::TCall& c : kernelCalls())
        connections.insert(c.connection);
    EXPECT_EQ(connections.size(), 2u);
}

// ---- Fault switch and parameter checks ------------------------------------------------------------

// ---- The address register behind 1076 ---------------------------------------------------

namespace {

// An answer as the cases below write it: qualities, then the parts that are
// set as "type name" (the district "name type"), the postal code first, the
// unrecognised pieces last.
QString addressSummary(const TAddressInfo& a)
{
    QStringList parts{QStringLiteral("q%1 h%2").arg(a.addressQuality).arg(a.houseQuality)};
    const auto add = [&](const QString& name, const QString& type, bool typeAfter = false) {
        if (!name.isEmpty())
            parts << (type.isEmpty() ? name : typeAfter ? name + u' ' + type : type + u' ' + name);
    };
    add(a.postalCode, QString());
    add(a.region, a.regionCode.isEmpty() ? QString() : a.regionCode, true);
    add(a.area, a.areaType, true);
    add(a.city, a.cityType);
    add(a.settlement, a.settlementType);
    add(a.street, a.streetType);
    add(a.house, a.houseType);
    add(a.block, a.blockType);
    add(a.flat, a.flatType);
    if (!a.unrecognisedParts.isEmpty())
        parts << QStringLiteral("?") + a.unrecognisedParts;
    return parts.join(QStringLiteral(" | "));
}

} // namespace

TEST_F(KernelSimulatorTest, TheAddressRegisterFindsWhatItKnowsAndSaysWhatItMissed)
{
    struct TCase {
        const char* text;
        const char* answer;
        double latitude;
    };
    const TCase cases[] = {
        {"Москва, Тверская 7, 15", "q0 h0 | 125009 | г. Москва 77 | ул Тверская | д 7 | кв 15", 55.757718},
        // case, dots, types in full, glued markers, the town after the street
        {"ТВЕРСКАЯ УЛ., Д.7, КВ.15, МОСКВА Г.", "q0 h0 | 125009 | г. Москва 77 | ул Тверская | д 7 | кв 15",
         55.757718},
        {"Мытищи, Олимпийский проспект, д. 50",
         "q0 h0 | 141006 | Московская обл 50 | г Мытищи | пр-кт Олимпийский | д 50", 55.911350},
        {"Московская область, Раменский район, рп Ильинский, Октябрьская 5",
         "q0 h0 | 140120 | Московская обл 50 | Раменский р-н | рп Ильинский | ул Октябрьская | д 5", 55.618760},
        {"Раменское, Красноармейская, 10",
         "q0 h0 | 140100 | Московская обл 50 | Раменский р-н | г Раменское | ул Красноармейская | д 10", 55.567250},
        {"Москва, проспект Мира 26 к1", "q0 h0 | 129090 | г. Москва 77 | пр-кт Мира | д 26 | корп 1", 55.780960},
        {"г. Санкт-Петербург, Невский пр-кт, 28", "q0 h0 | 191186 | г. Санкт-Петербург 78 | пр-кт Невский | д 28",
         59.935600},
        // The street of two towns: the town named, the type typed, or neither.
        {"Мытищи, Мира 3", "q0 h0 | 141009 | Московская обл 50 | г Мытищи | ул Мира | д 3", 55.907430},
        {"ул Мира 3", "q0 h0 | 141009 | Московская обл 50 | г Мытищи | ул Мира | д 3", 55.907430},
        {"Мира 3", "q3 h1", 0},
        // No such house: the street's postal code and position.
        {"Москва, Тверская 99", "q0 h10 | 125009 | г. Москва 77 | ул Тверская | д 99", 55.760186},
        {"Москва, проспект Мира 26 к2", "q0 h10 | 129090 | г. Москва 77 | пр-кт Мира | д 26 | корп 2", 55.781863},
        // No house named: nothing to look for.
        {"Москва, Тверская", "q0 h1 | 125009 | г. Москва 77 | ул Тверская", 55.760186},
        // Pieces found nowhere are named; without a street the town's position.
        {"Москва, Тверская 7, подъезд 2", "q1 h0 | 125009 | г. Москва 77 | ул Тверская | д 7 | ?подъезд 2",
         55.757718},
        {"Москва, Ленинградский 5", "q2 h1 | 101000 | г. Москва 77 | ?Ленинградский 5", 55.755864},
        {"Казань, Баумана 1", "q2 h1 | ?Казань, Баумана 1", 0},
        // A postal code typed is taken as read; the register gives its own.
        {"125000, Москва, Тверская 13", "q0 h0 | 125009 | г. Москва 77 | ул Тверская | д 13", 55.761588},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TAddressInfo a = api.decodeAddress(Q(c.text));
        EXPECT_EQ(addressSummary(a), Q(c.answer));
        EXPECT_DOUBLE_EQ(a.latitude, c.latitude);
        EXPECT_EQ(a.sourceAddress, Q(c.text));
    }
}

TEST_F(KernelSimulatorTest, TheAddressServiceRefusesNothingToReadAndTooMuchAndCanBeOutOfReach)
{
    EXPECT_EQ(failureOf([&] { api.decodeAddress(Q("  ")); }), Q("Адрес не указан."));
    EXPECT_EQ(failureOf([&] { api.decodeAddress(QString(1001, u'а')); }), Q("Адрес длиннее 1000 знаков."));
    EXPECT_EQ(api.decodeAddress(QString(1000, u'а')).addressQuality, 2);
    const QString host = QString::fromLatin1(kernel::kAddressServiceHost);
    server.faults().apply(QStringLiteral("fail,kind=1076,times=1,text=") + host);
    EXPECT_EQ(failureOf([&] { api.decodeAddress(Q("Москва, Тверская 7")); }), host);
    EXPECT_EQ(api.decodeAddress(Q("Москва, Тверская 7")).houseQuality, 0);
}

TEST_F(KernelSimulatorTest, AFailingKindRaisesTheServersTextUnchanged)
{
    const QString text = Q("Ошибка ядра: нет связи с устройством, повторите позже");
    server.faults().apply(QStringLiteral("fail,kind=1009,times=1,text=") + text);
    api.blockVm(31); // another kind is not hit
    EXPECT_EQ(failureOf([&] { api.rebootVm(31); }), text);
    EXPECT_EQ(value("select rebootCount from tbSimVm where id = 31").toInt(), 0);
    api.rebootVm(31); // used up
    EXPECT_EQ(value("select rebootCount from tbSimVm where id = 31").toInt(), 1);

    // Every kind, with the default text; the SIM balance's own rule still applies.
    server.faults().apply(QStringLiteral("fail"));
    EXPECT_EQ(failureOf([&] { api.rebootVm(31); }), TFaultSwitches::defaultKernelFailure());
    EXPECT_EQ(failureOf([&] { api.decodeAddress(Q("Москва")); }), TFaultSwitches::defaultKernelFailure());
    server.faults().setKernelFailure(Q("Terminal error 3. (modem)"), kernel::kRequestSimBalance);
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(301); }), kNoBalanceProfile);
    server.faults().clear();
    EXPECT_EQ(api.requestSimBalance(301), Q("Баланс 154.20 р."));
}

TEST_F(KernelSimulatorTest, ParametersOffTheLayoutAreRefusedAsBadParameters)
{
    client.clearBatch();
    const std::vector<std::vector<TJValue>> bad = {
        {},                                       // missing
        {TJValue(QStringLiteral("31"))},          // text for an int
        {TJValue(31), TJValue(1)},                // one too many
    };
    for (const std::vector<TJValue>& params : bad) {
        SCOPED_TRACE(describe(params));
        const QString failure = failureOf([&] { RunRequest(client, kernel::kRebootVm, params); });
        EXPECT_TRUE(failure.startsWith(Q("Неверные параметры запроса 1009"))) << failure.toStdString();
    }
    EXPECT_EQ(value("select rebootCount from tbSimVm where id = 31").toInt(), 0);
}

// The switch is asked only once a request has passed its layout check: a
// malformed request must not use up a failure meant for a real one.
TEST_F(KernelSimulatorTest, ARequestOffItsLayoutLeavesTheFailSwitchForTheNextOne)
{
    const QString text = Q("Устройство занято");
    server.faults().apply(QStringLiteral("fail,kind=1009,times=1,text=") + text);
    client.clearBatch();
    const QString refusal = failureOf([&] { RunRequest(client, kernel::kRebootVm, {TJValue(QStringLiteral("31"))}); });
    EXPECT_TRUE(refusal.startsWith(Q("Неверные параметры запроса 1009"))) << refusal.toStdString();
    EXPECT_EQ(failureOf([&] { api.rebootVm(31); }), text);
    api.rebootVm(31);
    EXPECT_EQ(value("select rebootCount from tbSimVm where id = 31").toInt(), 1);
}

// A server started without fault switches gives the simulator no failures to
// ask for, so a switch set on it anyway changes nothing.
TEST(KernelSimulatorWithoutFaults, TheFailSwitchIsNotAsked)
{
    InProcessServer server([](TServerConfig& config) { config.faults = false; });
    server.faults().apply(QStringLiteral("fail"));
    TJClient client;
    server.prepare(client);
    RunRequest(client, kernel::kRebootVm, {TJValue(31)});
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.server().databaseTarget());
    TFbTransaction tr = db->startTransaction();
    EXPECT_EQ(db->selectValue(tr, "select rebootCount from tbSimVm where id = 31").toInt(), 1);
}

TEST(KernelSimulatorFaults, TheFailSwitchFromTheCommandLine)
{
    TFaultSwitches f;
    f.apply(QStringLiteral("fail,kind=1074,times=2,text=Нет, не сейчас, kind=1"));
    EXPECT_FALSE(f.takeKernelFailure(1075).has_value());
    EXPECT_EQ(f.takeKernelFailure(1074).value_or(QString()), Q("Нет, не сейчас, kind=1"));
    EXPECT_TRUE(f.takeKernelFailure(1074).has_value());
    EXPECT_FALSE(f.takeKernelFailure(1074).has_value()); // used up
    f.apply(QStringLiteral("fail"));
    EXPECT_EQ(f.takeKernelFailure(1001).value_or(QString()), TFaultSwitches::defaultKernelFailure());
    f.apply(QStringLiteral("clear"));
    EXPECT_FALSE(f.takeKernelFailure(1001).has_value());
    for (const char* bad : {"fail=3", "fail,when=now", "failure"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(f.apply(QString::fromLatin1(bad)), Error);
    }
}

} // namespace

// ---- Audits ----------------------------------------------------------------------------------

// Only machines whose terminal is on line answer; each sends its own file,
// made from its own counters.
TEST_F(KernelSimulatorTest, AllAuditsComeFromTheMachinesOnLineOnlyEachItsOwn)
{
    const int before = value("select count(*) from tbVMAudit").toInt();
    // The audits asked for now come after every audit the database holds.
    const TJValue last = value("select max(id) from tbVMAudit");
    const QString online = value("select list(v.id) from (select v.id from tbVM v join tbTerminal t on "
                                 "t.id = v.terminal_id where v.isDeleted = 0 and t.isConnected = 1 order by v.id) v")
                               .toString();
    ASSERT_FALSE(online.isEmpty());
    api.requestAllVmAudits();
    const int added = value("select count(*) from tbVMAudit").toInt() - before;
    EXPECT_EQ(added, online.split(QLatin1Char(',')).size());
    EXPECT_EQ(value("select list(vm_id) from (select vm_id from tbVMAudit where id > ? order by vm_id)", {last}).toString(),
              online);
    // 33 sits behind an offline terminal, 34 and 37 have none.
    EXPECT_EQ(value("select count(*) from tbVMAudit where id > ? and vm_id in (33, 34, 37)", {last}).toInt(), 0);
    EXPECT_EQ(value("select count(*) from tbVMAudit where id > ? and (auditReason_id <> 2 or terminal_id is null)", {last})
                  .toInt(),
              0);
    // Each is processed on arrival, as an audit saved by hand is: a posted
    // service document of its machine, dated as the audit.
    EXPECT_EQ(value("select count(*) from tbVMAudit a where a.id > ? and (a.status <> 0 or a.doc_error is not null "
                    "or (select count(*) from tbDocVmService d where d.vmAudit_id = a.id and d.vm_id = a.vm_id "
                    "and d.docDt = a.audit_dt and d.isActual = 1 and d.vmServiceKind_id = 1) <> 1)", {last})
                  .toInt(),
              0);
    // Each in its machine's format: the parameter audit of protocol 1, the
    // coffee counters of protocol 5, EVA-DTS of the others.
    EXPECT_EQ(value("select list(distinct v.vmProtocol_id || ':' || a.prgName || ':' || "
                    "iif(a.audit_file like 'DXS*%', 'eva', 'bytes')) from tbVMAudit a join tbVM v on v.id = a.vm_id "
                    "where a.id > ?", {last})
                  .toString()
                  .split(QLatin1Char(','))
                  .filter(QRegularExpression(QStringLiteral("^(1:(?!Аудит:bytes)|5:(?!Talento:bytes)|[02346]:(?!List 1:eva))")))
                  .join(QLatin1Char(',')),
              QString());
    EXPECT_EQ(value("select count(distinct cast(audit_file as varchar(8000))) from tbVMAudit where id > ?", {last}).toInt(),
              added);
}

// The document takes its kind from the audit's reason and points back at the
// audit; an audit that does not exist makes nothing.
TEST_F(KernelSimulatorTest, AServiceDocumentByAuditTakesItsKindFromTheReason)
{
    const struct {
        int audit;
        int kind;
    } cases[] = {{504, 4}, {502, 1}, {506, 2}, {501, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audit);
        const int id = api.createServiceDocByAudit(c.audit);
        ASSERT_GT(id, 0);
        EXPECT_EQ(value("select vmServiceKind_id || '/' || vmAudit_id || '/' || vm_id || '/' || "
                        "iif(docDt = (select audit_dt from tbVMAudit where id = ?), 'same', 'diff') "
                        "from tbDocVmService where id = ?",
                        {I(c.audit), I(id)})
                      .toString(),
                  QStringLiteral("%1/%2/%3/same")
                      .arg(c.kind)
                      .arg(c.audit)
                      .arg(value("select vm_id from tbVMAudit where id = ?", {I(c.audit)}).toInt()));
    }
    EXPECT_EQ(value("select status from tbVMAudit where id = 506").toInt(), 0);
    const int docs = value("select count(*) from tbDocVmService").toInt();
    EXPECT_EQ(failureOf([&] { api.createServiceDocByAudit(90001); }), Q("Аудит 90001 не найден."));
    EXPECT_EQ(value("select count(*) from tbDocVmService").toInt(), docs);
}

TEST(AuditComposer, WritesOneLinePerCounterAndKeepsSeparatorsOutOfTexts)
{
    TAuditCounters c;
    c.vmId = 32;
    c.serialNumber = QStringLiteral("SN*32\r\nX");
    c.modelCode = QStringLiteral("FBOX");
    c.softwareVersion = QStringLiteral("1.08");
    c.at = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    c.auditNo = 3;
    c.cashIn = 150000;
    c.products = {{1, 4500, 3, 13500}, {12, 6000, 1, 6000}};
    c.events = {QStringLiteral("EC1")};
    const QString text = ComposeEvaDtsAudit(c);
    EXPECT_EQ(text,
              QStringLiteral("DXS*ZXV0000032*VA*V0/6*1\r\nST*001*0003\r\nID1*SN32X*FBOX*1.08****0032\r\n"
                             "ID5*20260305*140700\r\nCA2*19500*4*19500*4\r\nCA3*150000*0*150000*0\r\nVA1*19500*4*19500*4\r\n"
                             "PA1*1*4500\r\nPA2*3*13500*3*13500\r\nPA1*12*6000\r\nPA2*1*6000*1*6000\r\n"
                             "EA1*EC1*260305*1407\r\nG85*75EC\r\nSE*13*0003\r\nDXE*1*1\r\n"));
}
