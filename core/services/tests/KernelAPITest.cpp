/*
 * Drives TKernelAPI through a TJClient against a FakeServer and checks both directions: the kind
 * and typed parameters the server receives, and the records built from its answers. The table from
 * kernelCases() feeds three parameterised tests: the normal exchange, a server refusal and
 * agreement with the shared layout table. The KernelTest fixture ties client, server, clock, wait
 * window and rights together. A test first installs a handler on the server, then calls the
 * operation, then looks at the recorded batch. The other tests cover time-outs, rights, empty or
 * shortened answers and the static helpers that need no connection.
 */
#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/services/KernelAPI.h"
#include "core/services/KernelKinds.h"
#include "core/services/KernelLayout.h"
#include "core/wire/Clock.h"
#include "core/wire/Wire.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <set>
#include <string>

using namespace zx;
using namespace zx::test;

namespace {

// The text a call without its right must raise. It is compared whole, so it has to match the
// client's message letter for letter.
const QString kDenied = QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.");
// Takes the place of the server's text when the balance is refused with terminal error 3; other
// refusals keep their own text.
const QString kNoBalanceProfile = QStringLiteral("Профиль соединения не содержит параметров запроса баланса.");

// Typed values as the test writes them down.
TJValue I(int v) { return TJValue(v); }
TJValue L(qint64 v) { return TJValue(v); }
TJValue U(uint32_t v) { return TJValue::fromUInt32(v); }
TJValue B(bool v) { return TJValue(v); }
TJValue D(double v) { return TJValue(v); }
// Takes a double just as D does but makes a currency value: addVmCredit sends D(12.5) next to
// C(0), and a case has to name the right one.
TJValue C(double v) { return TJValue::fromCurrency(v); }
TJValue T(double days) { return TJValue::fromDays(days); }
TJValue S(const char* utf8) { return TJValue(QString::fromUtf8(utf8)); }
TJValue Raw(const QByteArray& bytes) { return TJValue::fromBytes(bytes); }
// For expected members and arguments, which are QString; S is for values on the wire.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Values are the same on the wire when they encode to the same bytes: an int
// and a 64-bit integer of equal value differ, so do a number and its text.
QByteArray wireOf(const TJValue& v)
{
    QByteArray out;
    TWireWriter(out).value(v);
    return out;
}

// Serves the failure message only; the comparison itself is made on the encoded bytes.
std::string describe(const std::vector<TJValue>& values)
{
    QStringList parts;
    for (const TJValue& v : values)
        parts << DescribeValue(v);
    return parts.join(QStringLiteral(", ")).toStdString();
}

// Reports one failure with both lists in full, so that a missing or shifted value can be seen in
// its surroundings.
void expectSameOnTheWire(const std::vector<TJValue>& actual, const std::vector<TJValue>& expected)
{
    bool same = actual.size() == expected.size();
    // `same` guards the index: with lists of 2 and 3 values it is false from the start, and
    // expected[i] is not touched.
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = wireOf(actual[i]) == wireOf(expected[i]);
    EXPECT_TRUE(same) << "sent:     " << describe(actual) << "\nexpected: " << describe(expected);
}

// Takes ints so that bytes from 0x80 up can be written without a cast, which a braced list of char
// would refuse as narrowing.
QByteArray bytesOf(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// Repeatable binary data: byte i is (i * 37 + 11) mod 256, so it starts 11, 48, 85. As 37 is odd,
// the sequence repeats only after 256 bytes; pattern(860) therefore holds every byte value, zero
// and line ends included.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 37 + 11) & 0xFF);
    return b;
}

// ---- Fixture ----------------------------------------------------------------------------------

class KernelTest : public ::testing::Test {
protected:
    // Gives the user the three action rights that the guarded operations ask for. A test of a
    // refusal has to replace these rows itself.
    void SetUp() override
    {
        PrepareClient(client, server);
        // The recorder receives the wait window's calls: answerWith() waits on its showCount, and
        // the tests read the time-out from shownTimeoutSec.
        client.setExecUi(&ui);
        // The wait window reports the time-out each batch runs under.
        client.setExecFormDelay(1);
        // The first of the four numbers decides for an action: the CsdRight cases pass with 1, 0,
        // 0, 0 and are refused with 0, 1, 1, 1.
        for (const char* action : {"CSD_CALL", "VM_CREDIT", "RUN_SNACK_MOTOR"})
            rights.addRow(TRightsRow{kRightsObjectAction, QLatin1String(action), 1, 0, 0, 0});
        // The table is handed over by address, so rows a test sets later count for its next call.
        validator.setTbAccess(&rights);
        validator.setLogin(QStringLiteral("user"));
        api.setValidator(&validator);
    }

    // Answers every batch, once the wait window is up, with the results given.
    void answerWith(std::vector<TJValue> results)
    {
        // The results are captured by copy because the handler runs after this method has
        // returned, during the operation the test calls next.
        server.setHandler([this, results](FakeConnection& c, const FakeBatch& b) {
            // Just past the one-second delay, then small steps: large ones on a
            // loaded machine, slow to show the window, would run the batch out
            // of its own time-out first.
            c.advanceClock(1100);
            // Without this wait the batch could end before the window appeared, and
            // shownTimeoutSec would have nothing to show.
            c.advanceUntil([this] { return ui.showCount.load() > 0; }, 10);
            FakeResponse r;
            // One entry, since each operation sends a single request in its batch.
            r.entries.push_back(FakeEntry{results, {}});
            c.respond(b, r);
        });
    }

    // Refuses every batch at once, without waiting for the window: the tests that use it compare
    // the raised text and do not look at the time-out.
    void answerWithError(const QString& message)
    {
        server.setHandler([message](FakeConnection& c, const FakeBatch& b) {
            FakeResponse r;
            r.errorCode = 1;
            r.message = message;
            // The request still gets its entry, left empty; the refusal itself travels in the
            // response's code and message.
            r.entries.emplace_back();
            c.respond(b, r);
        });
    }

    // Returns the text of the zx::Error that f raises, so that a test can compare it whole. When
    // nothing is raised, the marker "<no failure>" turns up as a readable mismatch, or is itself
    // the expected value for a call that must pass. Exceptions of other types are not caught here.
    template <typename F>
    static QString failureOf(F&& f)
    {
        try {
            f();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    }

    // The one kernel request the server received.
    FakeRequest onlyRequest() const
    {
        // Exactly one batch is demanded, so a test that goes on to send another request must read
        // this one first.
        const std::vector<FakeBatch> batches = server.batches();
        EXPECT_EQ(batches.size(), 1u);
        if (batches.size() != 1 || batches[0].requests.size() != 1) {
            // Not an ASSERT: those macros return without a value and do not compile in a function
            // that returns one. Leaving here keeps the index below in range, and the caller goes
            // on with an empty request.
            ADD_FAILURE() << "not exactly one request in one batch";
            return FakeRequest();
        }
        return batches[0].requests[0];
    }

    // Moved by the server's handlers, so what an operation derives from the time before it sends
    // is exact. The order of the members matters: they are destroyed in reverse, so the api and
    // the validator go before the client and the rights they point to, and the client goes before
    // the window, the server and the clock.
    TManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9))};
    FakeServer server{&clock};
    RecordingExecUi ui;
    TJClient client;
    TMemoryRightsTable rights;
    TAccessValidator validator;
    TKernelAPI api{&client};
};

// ---- Every operation ---------------------------------------------------------------------------

struct KernelCase {
    // Also the last part of the test's name, so it must be unique and made of letters, digits or
    // underscores. It has to equal the operation's name in the shared layout table as well.
    const char* operation;
    uint16_t kind;
    // The time-out the wait window must show when the caller passes none.
    int timeoutSec;
    std::vector<TJValue> params;  // as the server must decode them
    std::vector<TJValue> results; // the server's answer
    std::function<void(TKernelAPI&)> run; // calls the operation and checks its record
};

// gtest finds this by the argument's type and prints a case by its name; otherwise a failure would
// show the raw bytes of the struct.
void PrintTo(const KernelCase& c, std::ostream* os)
{
    *os << c.operation;
}

// Holds a zero byte, 0xFF and a CR LF pair, which a value treated as text on its way could lose or
// change.
const QByteArray kTalentoState = bytesOf({0x00, 0xFF, 0x98, 0x0D, 0x0A, 0x7F});
const QByteArray kTalentoSettings = pattern(84);
const QByteArray kTalentoRecipes = pattern(860); // longer than a short text

// Builds one case for each kernel kind, in ascending order of kinds. A new operation needs a case
// here and an entry in kernel::kKernelKinds, or EveryKindHasOneEntryAndOneCase fails. Values
// within a case differ where they can, so that two exchanged fields show up.
std::vector<KernelCase> kernelCases()
{
    std::vector<KernelCase> cases;
    // An operation without results and with one id.
    auto plain = [&](const char* name, uint16_t kind, int timeout, int id, std::function<void(TKernelAPI&)> run) {
        // The id stands twice in each use, once as the expected parameter and once in the call
        // inside run; the two must agree. The lambda holds `cases` by reference and so is of use
        // only inside this function.
        cases.push_back(KernelCase{name, kind, timeout, {I(id)}, {}, std::move(run)});
    };

    // The period goes as plain doubles (D), not as date values (T).
    cases.push_back({"fillWorkdays", 1001, 60, {D(45292), D(45657)}, {}, [](TKernelAPI& k) {
                         k.fillWorkdays(45292, 45657);
                     }});
    cases.push_back({"refreshVmState", 1002, 180, {I(17)}, {S("Состояние обновлено")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.refreshVmState(17), Q("Состояние обновлено"));
                     }});
    plain("restartVmSoftware", 1003, 120, 17, [](TKernelAPI& k) { k.restartVmSoftware(17); });
    plain("resetVmErrorAndRestart", 1004, 120, 18, [](TKernelAPI& k) { k.resetVmErrorAndRestart(18); });
    // Motor number 0 resets the motors' errors and is the one that needs no RUN_SNACK_MOTOR right.
    cases.push_back({"runVmMotor", 1005, 120, {I(19), I(0)}, {}, [](TKernelAPI& k) { k.runVmMotor(19, 0); }});
    // The flag true is expected as the int 1; fillEmplDistr and createEmplDistrs send real
    // booleans instead.
    cases.push_back({"runVmAuditProgram", 1006, 180, {I(20), S("1"), I(1)}, {S("Аудит получен")},
                     [](TKernelAPI& k) { EXPECT_EQ(k.runVmAuditProgram(20, Q("1"), true), Q("Аудит получен")); }});
    // The lines are separated by CR LF both ways, and the operation passes the text through as it
    // is.
    cases.push_back({"exchangeVmParameters", 1007, 300, {I(21), S("R\r\nP1\r\nP2")}, {S("P1=5\r\nP2=7")},
                     [](TKernelAPI& k) {
                         EXPECT_EQ(k.exchangeVmParameters(21, Q("R\r\nP1\r\nP2")), Q("P1=5\r\nP2=7"));
                     }});
    plain("rebootTerminal", 1008, 180, 300, [](TKernelAPI& k) { k.rebootTerminal(300); });
    plain("rebootVm", 1009, 180, 22, [](TKernelAPI& k) { k.rebootVm(22); });
    plain("switchOffVmPaymentPower", 1010, 180, 23, [](TKernelAPI& k) { k.switchOffVmPaymentPower(23); });
    plain("switchOnVmPaymentPower", 1011, 180, 24, [](TKernelAPI& k) { k.switchOnVmPaymentPower(24); });
    plain("switchOnTerminalPaymentPower", 1012, 180, 301,
          [](TKernelAPI& k) { k.switchOnTerminalPaymentPower(301); });
    cases.push_back({"requestSimBalance", 1013, 180, {I(302)}, {S("Баланс 154.20 р.")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.requestSimBalance(302), Q("Баланс 154.20 р."));
                     }});
    plain("sendSmsToServerModem", 1014, 180, 303, [](TKernelAPI& k) { k.sendSmsToServerModem(303); });
    cases.push_back({"createServiceDocByAudit", 1015, 30, {I(90001)}, {I(555)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.createServiceDocByAudit(90001), 555);
                     }});
    // The five flags go as ints in the order of the struct's members. Their alternation, 1, 0, 1,
    // 0, 1, exposes an exchange of two neighbours.
    cases.push_back({"startVmSettingsApply", 1016, 30, {I(0), I(77), S("1,2,3"), I(1), I(0), I(1), I(0), I(1)},
                     {I(4242)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.startVmSettingsApply(0, 77, Q("1,2,3"), {true, false, true, false, true}), 4242);
                     }});
    // Eight values come back, and the process id is not among them: info.processId is the argument
    // carried over. T(0) is an end time not yet set and must arrive as 0.
    cases.push_back({"getVmSettingsApplyInfo", 1017, 30, {I(4242)},
                     {I(10), I(4), I(991), S("ТО-00991"), T(45300.5), T(45300.25), T(0), S("")},
                     [](TKernelAPI& k) {
                         const TApplyVmStgInfo info = k.getVmSettingsApplyInfo(4242);
                         EXPECT_EQ(info.processId, 4242);
                         EXPECT_EQ(info.docCount, 10);
                         EXPECT_EQ(info.processedCount, 4);
                         EXPECT_EQ(info.currentDocId, 991);
                         EXPECT_EQ(info.currentDocNo, Q("ТО-00991"));
                         EXPECT_DOUBLE_EQ(info.currentDocDate, 45300.5);
                         EXPECT_DOUBLE_EQ(info.startTime, 45300.25);
                         EXPECT_EQ(info.endTime, 0);
                         EXPECT_TRUE(info.errorText.isEmpty());
                     }});
    // Answered with the same eight values as getVmSettingsApplyInfo, here for a process that has
    // ended: no current document, an end time and a text in the last place.
    cases.push_back({"cancelVmSettingsApply", 1018, 30, {I(4243)},
                     {I(10), I(10), I(0), S(""), T(0), T(45300.25), T(45300.75), S("Прервано пользователем")},
                     [](TKernelAPI& k) {
                         const TApplyVmStgInfo info = k.cancelVmSettingsApply(4243);
                         EXPECT_EQ(info.processId, 4243);
                         EXPECT_EQ(info.processedCount, 10);
                         EXPECT_DOUBLE_EQ(info.endTime, 45300.75);
                         EXPECT_EQ(info.errorText, Q("Прервано пользователем"));
                     }});
    // The record's members are sent in their own order, with the closing flag as an int. The ids
    // 31 and 32 differ, so exchanging the two machines would show.
    cases.push_back({"mergeVms", 1019, 180, {I(31), I(32), I(5), S("SN-1"), S("PSN-2"), I(3), I(250), I(1)},
                     {I(31), S("Автоматы объединены")}, [](TKernelAPI& k) {
                         const TMergeVmsResult r =
                             k.mergeVms({31, 32, 5, Q("SN-1"), Q("PSN-2"), 3, 250, true});
                         EXPECT_EQ(r.vmId, 31);
                         EXPECT_EQ(r.message, Q("Автоматы объединены"));
                     }});
    // The fraction in 45322.999 must arrive unrounded, as the comparison is made on the encoded
    // bytes.
    cases.push_back({"unloadVmAuditFiles", 1020, 180, {D(45292), D(45322.999)}, {}, [](TKernelAPI& k) {
                         k.unloadVmAuditFiles(45292, 45322.999);
                     }});
    cases.push_back(
        {"fillEmplDistr", 1021, 120,
         {I(71), I(72), D(45400.375), I(14), B(true), I(15), B(true), B(false), I(-2)},
         {I(1), I(501), S("Кофе"), D(2.5), I(796), S("шт"), T(45410), I(1), I(502), S("Чай"), D(4), I(796), S("шт"),
          T(0), I(0), I(1), I(501), S("Кофе"), D(1.5), I(796), S("шт"), T(45410), I(31), S("ТА-31"), I(72),
          S("Точка 72"), D(0.5), I(0), S("Готово")},
         [](TKernelAPI& k) {
             // The answer is a stream: I(1) announces a row, and another value ends the list. Here
             // come two goods rows of six values each, the end value, one machine row of eleven
             // values, its end value, and last the message. The rows carry names;
             // EmplDistrWithoutNamesReadsRowsWithoutTheNameFields covers the shorter form.
             const TEmplDistr d = k.fillEmplDistr({71, 72, 45400.375, 14, true, 15, true, false, -2});
             ASSERT_EQ(d.goods.size(), 2u);
             EXPECT_EQ(d.goods[0].nomenclatureId, 501);
             EXPECT_EQ(d.goods[0].nomenclature, Q("Кофе"));
             EXPECT_DOUBLE_EQ(d.goods[0].quantity, 2.5);
             EXPECT_EQ(d.goods[0].okeiId, 796);
             EXPECT_EQ(d.goods[0].okei, Q("шт"));
             EXPECT_DOUBLE_EQ(d.goods[0].keepingTime, 45410);
             EXPECT_EQ(d.goods[1].nomenclature, Q("Чай"));
             ASSERT_EQ(d.vms.size(), 1u);
             EXPECT_EQ(d.vms[0].nomenclatureId, 501);
             EXPECT_DOUBLE_EQ(d.vms[0].quantity, 1.5);
             EXPECT_EQ(d.vms[0].vmId, 31);
             EXPECT_EQ(d.vms[0].vm, Q("ТА-31"));
             EXPECT_EQ(d.vms[0].pointId, 72);
             EXPECT_EQ(d.vms[0].point, Q("Точка 72"));
             EXPECT_DOUBLE_EQ(d.vms[0].outQuantity, 0.5);
             EXPECT_EQ(d.message, Q("Готово"));
         }});
    // The text comes first and the number second, the reverse of mergeVms.
    cases.push_back({"createEmplDistrs", 1022, 120,
                     {I(71), I(3), I(14), I(15), B(true), B(false), B(true), B(false), B(true), I(1)},
                     {S("Создано документов: 2"), I(2)}, [](TKernelAPI& k) {
                         const TCreateEmplDistrsResult r =
                             k.createEmplDistrs({71, 3, 14, 15, true, false, true, false, true, 1});
                         EXPECT_EQ(r.message, Q("Создано документов: 2"));
                         EXPECT_EQ(r.docCount, 2);
                     }});
    cases.push_back({"connectCsd", 1023, 180, {S("+79001234567"), I(600)}, {I(88)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.connectCsd(Q("+79001234567"), 600), 88);
                     }});
    // Ten values read in order. The first two are 64-bit integers while the later counts are ints,
    // and the end time is a plain double rather than a date value.
    cases.push_back({"getCsdConnectionInfo", 1024, 30, {I(88)},
                     {L(65000), L(1500), B(true), S("Приём аудита"), S("Абонент занят"), D(45401.5), I(7), I(8),
                      I(2), I(340)},
                     [](TKernelAPI& k) {
                         const TCsdConnectionInfo info = k.getCsdConnectionInfo(88);
                         EXPECT_EQ(info.duration, 65000);
                         EXPECT_EQ(info.idleTime, 1500);
                         EXPECT_TRUE(info.flag);
                         EXPECT_EQ(info.statusText, Q("Приём аудита"));
                         EXPECT_EQ(info.endText, Q("Абонент занят"));
                         EXPECT_DOUBLE_EQ(info.endTime, 45401.5);
                         EXPECT_EQ(info.value7, 7);
                         EXPECT_EQ(info.value8, 8);
                         EXPECT_EQ(info.auditFileCount, 2);
                         EXPECT_EQ(info.logRecordCount, 340);
                     }});
    plain("disconnectCsd", 1025, 30, 88, [](TKernelAPI& k) { k.disconnectCsd(88); });
    // Three rows are given and the second is unchecked, so only 501 and 503 follow the four
    // leading values, with three values each. The time-out still counts all three rows: 3 * 3 + 30
    // = 39 seconds.
    cases.push_back({"setNomenclaturePrices", 1026, 3 * 3 + 30,
                     {D(45400), I(0), I(643), I(0), I(501), I(796), D(12.5), I(503), I(166), D(99.99)}, {},
                     [](TKernelAPI& k) {
                         k.setNomenclaturePrices({45400, 0, 643, 0}, {{true, 501, 796, 12.5},
                                                                      {false, 502, 796, 7},
                                                                      {true, 503, 166, 99.99}});
                     }});
    plain("markVmOperable", 1027, 180, 25, [](TKernelAPI& k) { k.markVmOperable(25); });
    plain("resetVmError", 1028, 180, 26, [](TKernelAPI& k) { k.resetVmError(26); });
    plain("rebootPaymentModule", 1029, 180, 304, [](TKernelAPI& k) { k.rebootPaymentModule(304); });
    plain("requestPointVmAudits", 1030, 180, 72, [](TKernelAPI& k) { k.requestPointVmAudits(72); });
    // The fixture's clock stands at 14:05:09 on 5 March 2024.
    cases.push_back({"addVmCredit", 1032, 180, {I(27), D(12.5), C(0), S("tst20240305140509")}, {},
                     [](TKernelAPI& k) { k.addVmCredit(27, 12.5); }});
    cases.push_back({"runVmMotorByCode", 1033, 180, {I(28), S("B99")}, {}, [](TKernelAPI& k) {
                         k.runVmMotorByCode(28, Q("B99"));
                     }});
    cases.push_back({"refundWebMoney", 1034, 180, {S("txn-0042"), D(150.75)}, {}, [](TKernelAPI& k) {
                         k.refundWebMoney(Q("txn-0042"), 150.75);
                     }});
    // Each of the three settings ends in a lone CR, the last one included.
    cases.push_back({"sendTerminalToServer", 1035, 180, {I(305), S("version=0\rhost=zx.example.org\rport=8001\r")},
                     {}, [](TKernelAPI& k) { k.sendTerminalToServer(305, Q("zx.example.org"), 8001); }});
    cases.push_back({"runAuditScript", 1036, 30, {I(29), D(45401.5), S("ID1*12345"), S("rename ID1")},
                     {S("ID1*54321")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.runAuditScript(29, 45401.5, Q("ID1*12345"), Q("rename ID1")), Q("ID1*54321"));
                     }});
    // No parameters and no results: the kind alone is the request.
    cases.push_back({"requestAllVmAudits", 1037, 180, {}, {}, [](TKernelAPI& k) { k.requestAllVmAudits(); }});
    // All eight numbers are sent, the two zeros included, so the list is ten values long with the
    // two flags.
    cases.push_back({"getAccountInfo", 1038, 30,
                     {B(false), B(true), D(1), D(2), D(3), D(4), D(5), D(6), D(0), D(0)},
                     {S("<root><balance>12.5</balance></root>")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.getAccountInfo(false, true, {1, 2, 3, 4, 5, 6, 0, 0}),
                                   Q("<root><balance>12.5</balance></root>"));
                     }});
    cases.push_back({"saveAccountSettings", 1039, 30, {S("<root><pa_inn>7701</pa_inn></root>")}, {},
                     [](TKernelAPI& k) { k.saveAccountSettings(Q("<root><pa_inn>7701</pa_inn></root>")); }});
    // The amount goes as a double although the call is written with 1000; I(1000) would be another
    // value on the wire.
    cases.push_back({"createAccountInvoice", 1040, 30, {D(1000)}, {I(610), T(45402), S("СЧ-610")},
                     [](TKernelAPI& k) {
                         const TDocInvoiceInfo info = k.createAccountInvoice(1000);
                         EXPECT_EQ(info.id, 610);
                         EXPECT_DOUBLE_EQ(info.date, 45402);
                         EXPECT_EQ(info.number, Q("СЧ-610"));
                     }});
    plain("rebootNuovaSimonelliControl", 1041, 180, 306,
          [](TKernelAPI& k) { k.rebootNuovaSimonelliControl(306); });
    cases.push_back({"getAccountActVms", 1042, 30, {I(700)}, {S("<root><vms/><sms/></root>")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.getAccountActVms(700), Q("<root><vms/><sms/></root>"));
                     }});
    cases.push_back({"getAccountPayments", 1043, 30, {I(610)}, {S("<root/>")}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.getAccountPayments(610), Q("<root/>"));
                     }});
    cases.push_back({"readTalentoState", 1044, 180, {I(307)}, {Raw(kTalentoState)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.readTalentoState(307), kTalentoState);
                     }});
    cases.push_back({"readTalentoSettings", 1045, 180, {I(307)}, {Raw(kTalentoSettings)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.readTalentoSettings(307), kTalentoSettings);
                     }});
    // The answer differs from the bytes sent, so handing the argument back instead of the server's
    // value would fail.
    cases.push_back({"writeTalentoSettings", 1046, 180, {I(307), Raw(kTalentoSettings)}, {Raw(kTalentoState)},
                     [](TKernelAPI& k) { EXPECT_EQ(k.writeTalentoSettings(307, kTalentoSettings), kTalentoState); }});
    cases.push_back({"readTalentoRecipes", 1047, 180, {I(307)}, {Raw(kTalentoRecipes)}, [](TKernelAPI& k) {
                         EXPECT_EQ(k.readTalentoRecipes(307), kTalentoRecipes);
                     }});
    cases.push_back({"writeTalentoRecipes", 1048, 180, {I(307), Raw(kTalentoRecipes)}, {Raw(kTalentoRecipes)},
                     [](TKernelAPI& k) { EXPECT_EQ(k.writeTalentoRecipes(307, kTalentoRecipes), kTalentoRecipes); }});
    // Each value of the answer becomes one line ended by CR, so two registers give two of them.
    cases.push_back({"findCashRegisters", 1052, 90, {I(5)}, {S("terminal-fa:com:3:A112"), S("kkt1:com:5:0001")},
                     [](TKernelAPI& k) {
                         EXPECT_EQ(k.findCashRegisters(5), Q("terminal-fa:com:3:A112\rkkt1:com:5:0001\r"));
                     }});
    cases.push_back({"addCashServerConnections", 1053, 30,
                     {I(5), S("terminal-fa:tcp:10.0.0.5:7778"), S("kkt1:com:5")}, {}, [](TKernelAPI& k) {
                         k.addCashServerConnections(
                             5, {TKernelAPI::cashServerTcpConnection(Q("10.0.0.5"), 7778), Q("kkt1:com:5")});
                     }});
    cases.push_back({"setCashRegisterOfd", 1054, 30, {I(40), S("ofd.example.ru"), S("10.1.1.1"), I(21101), I(60)},
                     {}, [](TKernelAPI& k) {
                         k.setCashRegisterOfd(40, Q("ofd.example.ru"), Q("10.1.1.1"), 21101, 60);
                     }});
    cases.push_back({"setCashRegisterNetwork", 1055, 30,
                     {I(40), I(1), S("192.168.0.10"), S("255.255.255.0"), S("192.168.0.1")}, {}, [](TKernelAPI& k) {
                         k.setCashRegisterNetwork(40, true, Q("192.168.0.10"), Q("255.255.255.0"), Q("192.168.0.1"));
                     }});
    cases.push_back({"setCashRegisterControlPort", 1066, 30, {I(40), I(2), I(7778)}, {}, [](TKernelAPI& k) {
                         k.setCashRegisterControlPort(40, 2, 7778);
                     }});
    cases.push_back({"registerCashRegister", 1067, 30,
                     {I(40), I(1), S("0000000001012345"), S("ООО «Вендинг»"), S("7701234567"),
                      S("Москва, ул. Ленина, 1"), S("Торговый автомат"), S("Иванов И.И."), S("kkt@example.ru"),
                      S("A-001"), S("ОФД Пример"), S("7704211201"), I(5), I(32), I(0), I(0)},
                     {L(12), L(3456789012LL), D(45403.5)}, [](TKernelAPI& k) {
                         // The option lists go as bit sets: taxationModes {0, 2} gives 1 + 4 = 5
                         // and workModes {5} gives 32. The two zeros after them in the expected
                         // list are option lists with nothing chosen.
                         TCashRegistration reg;
                         reg.cashRegisterId = 40;
                         reg.registrationType = 1;
                         reg.registrationNumber = Q("0000000001012345");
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
                         EXPECT_EQ(info.fiscalDocNumber, 12);
                         // 3456789012 is above 2147483647, the largest signed 32-bit number, so a
                         // narrower field would fail here.
                         EXPECT_EQ(info.fiscalSign, 3456789012LL);
                         EXPECT_DOUBLE_EQ(info.docDateTime, 45403.5);
                     }});
    // The id 501 is F5 01 00 00; "Кофе" in the OEM code page is 8A AE E4 A5.
    cases.push_back(
        {"makeSaleCheck", 1068, 30,
         {I(1), D(DateTimeToDays(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9)))), U(0), S("31"), L(5511), L(1235),
          L(50), I(1), Raw(bytesOf({0xF5, 0x01, 0x00, 0x00, 0x8A, 0xAE, 0xE4, 0xA5})), D(4550), I(2)},
         {I(9100), L(1), L(2), D(45356.6), I(3), I(4), S("ok")}, [](TKernelAPI& k) {
             // Amounts go as whole hundredths: 12.35 becomes L(1235) and 0.5 becomes L(50). The
             // price 45.5 becomes 4550 too, but as a double. The machine's id is sent as text, and
             // the int 1 after the amounts is the number of positions; each position then adds its
             // packed text, price and quantity.
             TSaleCheck check;
             check.vmId = 31;
             check.firmSetting = 5511;
             check.cashAmount = 12.35;
             check.cashlessAmount = 0.5;
             check.positions = {{501, Q("Кофе"), 45.5, 2}};
             const TCheckInfo info = k.makeSaleCheck(check);
             EXPECT_EQ(info.id, 9100);
             EXPECT_EQ(info.value2, 1);
             EXPECT_EQ(info.value3, 2);
             EXPECT_DOUBLE_EQ(info.dateTime, 45356.6);
             EXPECT_EQ(info.value5, 3);
             EXPECT_EQ(info.value6, 4);
             EXPECT_EQ(info.text, Q("ok"));
         }});
    plain("resetFnMockup", 1069, 30, 40, [](TKernelAPI& k) { k.resetFnMockup(40); });
    cases.push_back(
        {"makeCorrectionCheck", 1071, 30,
         {S("7701234567"), S("770101001"), S("Иванов И.И."), S("770000000001"), I(1), I(2), D(100.5), D(200.25),
          D(3), D(4), D(5), D(6), D(7), D(8), D(9), D(10), D(11), S("Предписание"), T(45380), S("П-15"), I(4),
          S("A-001"), S("Москва"), S("ТА-31")},
         {I(40), I(12), L(345), L(3456789012LL), S("9999078900001234"), S("0000000001012345")},
         [](TKernelAPI& k) {
             // The two arguments outside the record are sent first, then the members. The amounts
             // are all different (100.5, 200.25, then 3 to 11), so a pair sent in the wrong order
             // shows up.
             TCorrectionData d;
             d.authorisedPerson = Q("Иванов И.И.");
             d.authorisedPersonInn = Q("770000000001");
             d.correctionType = 1;
             d.taxationSystem = 2;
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
             EXPECT_EQ(info.checkNumber, 12);
             EXPECT_EQ(info.fiscalDocNumber, 345);
             EXPECT_EQ(info.fiscalSign, 3456789012LL);
             EXPECT_EQ(info.fnSerialNumber, Q("9999078900001234"));
             EXPECT_EQ(info.registrationNumber, Q("0000000001012345"));
         }});
    plain("resetVmCredit", 1072, 180, 33, [](TKernelAPI& k) { k.resetVmCredit(33); });
    cases.push_back({"dispenseVmCash", 1073, 180, {I(33), D(100)}, {}, [](TKernelAPI& k) {
                         k.dispenseVmCash(33, 100);
                     }});
    plain("blockVm", 1074, 180, 34, [](TKernelAPI& k) { k.blockVm(34); });
    plain("unblockVm", 1075, 180, 34, [](TKernelAPI& k) { k.unblockVm(34); });
    cases.push_back(
        {"decodeAddress", 1076, 30, {S("Москва, Ленина 1")},
         {S("Москва, Ленина 1"), S("Ленина 1"), I(1), I(2), I(3), I(0), S("101000"), S("Москва"),
          S("77"), S("район"), S("р-н"), S("Москва"), S("г"), S("посёлок"), S("п"), S("Ленина"), S("ул"), S("1"),
          S("д"), S("2"), S("корп"), S("15"), S("кв"), D(55.75), D(37.62)},
         [](TKernelAPI& k) {
             const TAddressInfo a = k.decodeAddress(Q("Москва, Ленина 1"));
             EXPECT_EQ(a.sourceAddress, Q("Москва, Ленина 1"));
             EXPECT_EQ(a.unrecognisedParts, Q("Ленина 1"));
             // result3 and result4 are the values at positions 3 and 4, counted from 0, while
             // addressQuality is at position 2 and houseQuality at 5. The answers 1, 2, 3, 0 in
             // these places tell the four apart.
             EXPECT_EQ(a.result3, 2);
             EXPECT_EQ(a.addressQuality, 1);
             EXPECT_EQ(a.result4, 3);
             EXPECT_EQ(a.houseQuality, 0);
             EXPECT_EQ(a.postalCode, Q("101000"));
             EXPECT_EQ(a.regionCode, Q("77"));
             EXPECT_EQ(a.cityType, Q("г"));
             EXPECT_EQ(a.settlement, Q("посёлок"));
             EXPECT_EQ(a.street, Q("Ленина"));
             EXPECT_EQ(a.house, Q("1"));
             EXPECT_EQ(a.blockType, Q("корп"));
             EXPECT_EQ(a.flat, Q("15"));
             EXPECT_EQ(a.flatType, Q("кв"));
             EXPECT_DOUBLE_EQ(a.latitude, 55.75);
             EXPECT_DOUBLE_EQ(a.longitude, 37.62);
         }});
    cases.push_back({"closeFnArchive", 1077, 30, {I(40), S("Иванов И.И."), S("7701234567")}, {}, [](TKernelAPI& k) {
                         k.closeFnArchive(40, Q("Иванов И.И."), Q("7701234567"));
                     }});
    cases.push_back({"reconcileBankTerminal", 1079, 180, {I(308), I(2)}, {}, [](TKernelAPI& k) {
                         k.reconcileBankTerminal(308, 2);
                     }});
    plain("rebootQrDisplay", 1080, 180, 309, [](TKernelAPI& k) { k.rebootQrDisplay(309); });
    plain("rebootVmPaymentSystems", 1083, 180, 35, [](TKernelAPI& k) { k.rebootVmPaymentSystems(35); });
    plain("switchOffPosTerminalPower", 1084, 180, 310, [](TKernelAPI& k) { k.switchOffPosTerminalPower(310); });
    plain("switchOnPosTerminalPower", 1085, 180, 310, [](TKernelAPI& k) { k.switchOnPosTerminalPower(310); });
    plain("rebootCellVm", 1090, 180, 36, [](TKernelAPI& k) { k.rebootCellVm(36); });
    cases.push_back({"loadCellVmGoods", 1091, 180, {I(36), I(12)}, {}, [](TKernelAPI& k) {
                         k.loadCellVmGoods(36, 12);
                     }});
    return cases;
}

// gtest builds a new fixture for each test and case, so each has its own client, server and clock
// and starts without batches from another.
class KernelOperation : public KernelTest, public ::testing::WithParamInterface<KernelCase> {};

TEST_P(KernelOperation, SendsItsTypedParametersAndReadsItsResults)
{
    const KernelCase& c = GetParam();
    // The answer has to be in place before the call, which returns only once its batch has ended.
    answerWith(c.results);
    // The record made from the answer is checked inside run; the checks below deal with the
    // server's side and the window.
    c.run(api);

    const FakeRequest request = onlyRequest();
    EXPECT_EQ(request.kind, c.kind);
    expectSameOnTheWire(request.params, c.params);
    EXPECT_EQ(ui.shownTimeoutSec, c.timeoutSec);
    // A finished call must not leave its batch with the client, where it would be in the way of
    // the next one.
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

// The text holds the kind, so each case expects a refusal of its own. requestSimBalance passes as
// well, because this text does not mention terminal error 3.
TEST_P(KernelOperation, AServerRefusalRaisesTheServersTextUnchanged)
{
    const KernelCase& c = GetParam();
    const QString refusal = QStringLiteral("Ошибка ядра %1: нет связи с устройством").arg(c.kind);
    answerWithError(refusal);
    // The operation raises before the checks inside run see a result, so those expectations play
    // no part here.
    EXPECT_EQ(failureOf([&] { c.run(api); }), refusal);
    EXPECT_EQ(client.pendingBatch(), nullptr);
    // A refusal ends the request only; the connection stays open for the next call.
    EXPECT_TRUE(client.isConnected());
}

// The shared table must say what the client does, or the simulator built on it
// answers in a form the client cannot read.
TEST_P(KernelOperation, AgreesWithTheSharedLayoutTable)
{
    const KernelCase& c = GetParam();
    const kernel::TKernelKindInfo* info = kernel::FindKernelKind(c.kind);
    // An ASSERT, because the entry is read through this pointer in the lines below.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->operation, std::string_view(c.operation));
    // The time-out for prices depends on the number of rows, so it comes from a function and not
    // from the entry.
    if (c.kind == kernel::kSetNomenclaturePrices)
        EXPECT_EQ(kernel::NomenclaturePricesTimeoutSec(3), c.timeoutSec); // the case's table has three rows
    else
        EXPECT_EQ(info->timeoutSec, c.timeoutSec);
    QString why;
    // What is checked here are the case's own lists, not the traffic.
    // SendsItsTypedParametersAndReadsItsResults ties the same lists to the client, so the two
    // tests together tie the client to the table.
    EXPECT_TRUE(kernel::FollowsLayout(info->params, c.params, &why)) << "params: " << why.toStdString();
    EXPECT_TRUE(kernel::FollowsLayout(info->results, c.results, &why)) << "results: " << why.toStdString();
}

// The last argument names each test after its operation, which gives names such as
// Kinds/KernelOperation.AgreesWithTheSharedLayoutTable/rebootVm. A filter can then pick out a
// single operation.
INSTANTIATE_TEST_SUITE_P(Kinds, KernelOperation, ::testing::ValuesIn(kernelCases()),
                         [](const ::testing::TestParamInfo<KernelCase>& info) {
                             return std::string(info.param.operation);
                         });

TEST(KernelKinds, EveryKindHasOneEntryAndOneCase)
{
    std::set<uint16_t> listed;
    for (const kernel::TKernelKindInfo& info : kernel::kKernelKinds) {
        // insert() reports false in `second` for a kind already in the set, which is how a
        // duplicate entry is found.
        EXPECT_TRUE(listed.insert(info.kind).second) << info.kind;
        EXPECT_GE(info.kind, 1001);
    }
    std::set<uint16_t> tested;
    for (const KernelCase& c : kernelCases())
        EXPECT_TRUE(tested.insert(c.kind).second) << c.kind;
    // Equal sets mean that there is neither an entry without a case nor a case without an entry.
    EXPECT_EQ(listed, tested);
}

// ---- Time-outs -----------------------------------------------------------------------------------

TEST_F(KernelTest, TheCallersTimeOutIsUsed)
{
    answerWith({});
    // 45 takes the place of the 180 seconds this operation uses when no time-out is given.
    api.rebootVm(22, 45);
    EXPECT_EQ(ui.shownTimeoutSec, 45);
}

TEST_F(KernelTest, PricesWaitThreeSecondsPerTableRowAndSendOnlyCheckedRows)
{
    std::vector<TNomenclaturePriceRow> rows;
    // Rows 3, 13, 23 and so on up to 93 are checked, ten of the hundred. Row i has the id 1000 + i
    // and the price 10 + i, so a value tells which row it came from.
    for (int i = 0; i < 100; ++i)
        rows.push_back({i % 10 == 3, 1000 + i, 796, 10.0 + i});
    answerWith({});
    api.setNomenclaturePrices({45400, 2, 643, 9}, rows);

    // 100 rows * 3 + 30 seconds: the unchecked rows count for the time-out although they are not
    // sent.
    EXPECT_EQ(ui.shownTimeoutSec, 330);
    const FakeRequest request = onlyRequest();
    // Four leading values and three for each checked row, 34 in all. An ASSERT, because the ranges
    // taken below need that many values.
    ASSERT_EQ(request.params.size(), 4u + 3u * 10u);
    // The leading values and the first checked row: i = 3 gives the id 1003 and the price 13.
    expectSameOnTheWire(std::vector<TJValue>(request.params.begin(), request.params.begin() + 7),
                        {D(45400), I(2), I(643), I(9), I(1003), I(796), D(13)});
    // The last checked row: i = 93 gives the id 1093 and the price 103.
    expectSameOnTheWire(std::vector<TJValue>(request.params.end() - 3, request.params.end()),
                        {I(1093), I(796), D(103)});
}

// An operation to run into its time-out. The name ends up in the test's name, so the rules for
// KernelCase::operation hold here too.
struct TimedOutCall {
    const char* name;
    std::function<void(TKernelAPI&)> run;
};

void PrintTo(const TimedOutCall& c, std::ostream* os)
{
    *os << c.name;
}

class KernelTimeOut : public KernelTest, public ::testing::WithParamInterface<TimedOutCall> {};

TEST_P(KernelTimeOut, LeavesNoPendingBatchAndTheNextCallWorks)
{
    // Gives no answer and only moves the clock on until the client closes the connection, so the
    // time-out passes without being waited for in real time.
    server.setHandler([](FakeConnection& c, const FakeBatch&) { c.advanceUntilClosed(10000); });
    EXPECT_EQ(failureOf([&] { GetParam().run(api); }), QStringLiteral("Превышено время выполнения запроса."));
    EXPECT_EQ(client.pendingBatch(), nullptr);
    EXPECT_FALSE(client.isExecuting());

    // Replaces the silent handler and replies at once, without answerWith()'s wait for the window,
    // as the time-out shown does not matter here.
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        FakeResponse r;
        r.entries.push_back(FakeEntry{{TJValue(5)}, {}});
        c.respond(b, r);
    });
    // A different operation with an int result: the 5 shows that the answer belongs to this call
    // and not to the one that timed out. Nothing else is done to recover the client first; the
    // call alone has to work.
    EXPECT_EQ(api.createServiceDocByAudit(1), 5);
}

// Three shapes of call: one without a result, one that returns a text and one that returns an int
// after asking for a right, which SetUp grants.
INSTANTIATE_TEST_SUITE_P(
    Calls, KernelTimeOut,
    ::testing::Values(TimedOutCall{"rebootVm", [](TKernelAPI& k) { k.rebootVm(1); }},
                      TimedOutCall{"requestSimBalance", [](TKernelAPI& k) { k.requestSimBalance(1); }},
                      TimedOutCall{"connectCsd", [](TKernelAPI& k) { k.connectCsd(QStringLiteral("+7"), 0); }}),
    [](const ::testing::TestParamInfo<TimedOutCall>& info) { return std::string(info.param.name); });

// ---- The SIM balance ------------------------------------------------------------------------------

TEST_F(KernelTest, SimBalanceWithoutAProfileGivesTheProfileMessage)
{
    // The phrase "Terminal error 3." sits in the middle of a longer text, so the client has to
    // search for it and cannot compare the whole message.
    answerWithError(QStringLiteral("Ошибка терминала: Terminal error 3. (302)"));
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(302); }), kNoBalanceProfile);
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

TEST_F(KernelTest, OtherSimBalanceRefusalsKeepTheServersText)
{
    // Differs from error 3 only after the digit. A search for "Terminal error 3" without the
    // closing dot would take this refusal for a missing profile.
    const QString refusal = QStringLiteral("Terminal error 30.");
    answerWithError(refusal);
    EXPECT_EQ(failureOf([&] { api.requestSimBalance(302); }), refusal);
}

TEST_F(KernelTest, SimBalanceWithoutAResultIsAnEmptyText)
{
    // An empty list of results is accepted here, while mergeVms and getCsdConnectionInfo raise an
    // error when results are missing.
    answerWith({});
    EXPECT_EQ(api.requestSimBalance(302), QString());
}

// ---- The CSD call ----------------------------------------------------------------------------------

TEST_F(KernelTest, AnUnknownCallIsThreadNotFound)
{
    // An answer without a single value means that the server does not know the call. One that
    // stops after some values raises an index error instead, see ARecordCutShortIsOutOfBounds.
    answerWith({});
    EXPECT_EQ(failureOf([&] { api.getCsdConnectionInfo(88); }), QStringLiteral("Thread not found."));
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

// The login and rows in force when connectCsd is called, and whether the call may then reach the
// server.
struct RightsCase {
    const char* name;
    QString login;
    std::vector<TRightsRow> rows;
    bool allowed;
};

void PrintTo(const RightsCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsdRight : public KernelTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(CsdRight, IsCheckedBeforeTheCallIsSent)
{
    const RightsCase& c = GetParam();
    // Replaces the rows from SetUp, which include CSD_CALL.
    rights.setRows(c.rows);
    validator.setLogin(c.login);
    // Whatever the checker was prepared for before, the call checks its own right.
    validator.forInterface(nullptr, opEdit);
    // Needed in the refused cases too, because the disconnect at the end is sent and has to be
    // answered.
    answerWith({I(88)});

    if (c.allowed) {
        EXPECT_EQ(api.connectCsd(QStringLiteral("+79001234567"), 0), 88);
        EXPECT_EQ(onlyRequest().kind, kernel::kConnectCsd);
        return;
    }
    EXPECT_EQ(failureOf([&] { api.connectCsd(QStringLiteral("+79001234567"), 0); }), kDenied);
    EXPECT_TRUE(server.batches().empty());
    EXPECT_EQ(client.pendingBatch(), nullptr);
    EXPECT_TRUE(client.isConnected());
    // Other requests need no right and go through on the same connection.
    api.disconnectCsd(88);
    // The disconnect must be the only request: had the refused call been kept and sent later, it
    // would be counted here as well.
    EXPECT_EQ(onlyRequest().kind, kernel::kDisconnectCsd);
    EXPECT_EQ(server.connectionCount(), 1);
}

// The lower-case "csd_call" shows that the letter case of an action's name does not matter. In the
// denied row the three other numbers are 1 and do not help, and rows for other objects do not
// either. The login Admin passes with no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsdRight,
    ::testing::Values(
        RightsCase{"WithTheRight", QStringLiteral("user"), {{kRightsObjectAction, QStringLiteral("csd_call"), 1, 0, 0, 0}},
                   true},
        RightsCase{"WithoutTheRow", QStringLiteral("user"),
                   {{kRightsObjectAction, QStringLiteral("CONFIG_SMS"), 1, 1, 1, 1},
                    {kRightsObjectInterface, QStringLiteral("VM"), 1, 1, 1, 1}},
                   false},
        RightsCase{"WithTheRowDenied", QStringLiteral("user"),
                   {{kRightsObjectAction, QStringLiteral("CSD_CALL"), 0, 1, 1, 1}}, false},
        RightsCase{"AdminWithNoRows", QStringLiteral("Admin"), {}, true}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.name); });

// A role refused the credit or the snack motors sends neither; resetting the
// motors' errors needs no right.
TEST_F(KernelTest, CreditAndMotorsAskTheirRightsBeforeAnythingIsSent)
{
    // Both rows exist but their first number is 0, so this is an explicit denial and not a missing
    // row.
    rights.setRows({{kRightsObjectAction, QStringLiteral("VM_CREDIT"), 0, 0, 0, 0},
                    {kRightsObjectAction, QStringLiteral("RUN_SNACK_MOTOR"), 0, 0, 0, 0}});
    answerWith({});
    const QString denied = QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.");
    EXPECT_EQ(failureOf([&] { api.addVmCredit(31, 12.5); }), denied);
    EXPECT_EQ(failureOf([&] { api.runVmMotorByCode(31, QStringLiteral("B99")); }), denied);
    // Motor 14 asks for the right; the same operation with motor 0 goes through below.
    EXPECT_EQ(failureOf([&] { api.runVmMotor(31, 14); }), denied);
    EXPECT_TRUE(server.batches().empty());
    api.runVmMotor(31, 0);
    // Read before the credit is sent again, because onlyRequest() accepts a single batch.
    EXPECT_EQ(onlyRequest().kind, kernel::kRunVmMotor);
    // Admin needs no rows.
    validator.setLogin(QStringLiteral("Admin"));
    // The table still denies VM_CREDIT, so it is the login alone that lets the call pass. The
    // marker is the expected outcome here.
    EXPECT_EQ(failureOf([&] { api.addVmCredit(31, 12.5); }), QStringLiteral("<no failure>"));
}

// ---- The employee distribution stream -----------------------------------------------------------

TEST_F(KernelTest, EmplDistrWithoutNamesReadsRowsWithoutTheNameFields)
{
    // Without names a goods row has four values after its marker instead of six, and a machine row
    // seven instead of eleven. A reader that still expected a name would take the quantity for it
    // and be out of step from there on.
    answerWith({I(1), I(501), D(2.5), I(796), T(45410), I(0), I(1), I(502), D(1), I(166), T(0), I(31), I(72), D(0.25),
                I(1), I(503), D(3), I(796), T(45411), I(32), I(73), D(0), I(0), S("")});
    const TEmplDistr d = api.fillEmplDistr({71, 72, 45400, 14, false, 15, false, true, 0});

    ASSERT_EQ(d.goods.size(), 1u);
    EXPECT_EQ(d.goods[0].nomenclatureId, 501);
    EXPECT_TRUE(d.goods[0].nomenclature.isEmpty());
    EXPECT_DOUBLE_EQ(d.goods[0].quantity, 2.5);
    EXPECT_EQ(d.goods[0].okeiId, 796);
    EXPECT_DOUBLE_EQ(d.goods[0].keepingTime, 45410);
    ASSERT_EQ(d.vms.size(), 2u);
    // The unit id comes before the keeping time and the machine's id after it; both being right
    // shows that the reader kept its place across the row.
    EXPECT_EQ(d.vms[0].okeiId, 166);
    EXPECT_EQ(d.vms[0].vmId, 31);
    EXPECT_EQ(d.vms[0].pointId, 72);
    EXPECT_DOUBLE_EQ(d.vms[0].outQuantity, 0.25);
    EXPECT_TRUE(d.vms[0].vm.isEmpty());
    EXPECT_EQ(d.vms[1].nomenclatureId, 503);
    EXPECT_EQ(d.vms[1].vmId, 32);
    EXPECT_TRUE(d.message.isEmpty());
}

TEST_F(KernelTest, EmplDistrWithNoGoodsReadsOneEndValuePerList)
{
    // Any value but 1 ends a list.
    answerWith({I(0), I(-1), S("Нет продаж за период")});
    const TEmplDistr d = api.fillEmplDistr({71, 72, 45400, 14, false, 15, true, false, 0});
    EXPECT_TRUE(d.goods.empty());
    EXPECT_TRUE(d.vms.empty());
    // The message follows the second end value directly, so reading it correctly proves that each
    // list took exactly one value.
    EXPECT_EQ(d.message, QStringLiteral("Нет продаж за период"));
}

TEST_F(KernelTest, AnEmplDistrStreamCutShortIsOutOfBounds)
{
    // The marker, the id and the quantity fill indexes 0 to 2, so the next read asks for index 3,
    // the number in the message.
    answerWith({I(1), I(501), D(2.5)});
    EXPECT_EQ(failureOf([&] { api.fillEmplDistr({71, 72, 45400, 14, false, 15, false, false, 0}); }),
              QStringLiteral("Index is out of bounds (3, TRequest.nextResultParam)."));
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

// ---- Missing results ---------------------------------------------------------------------------------

TEST_F(KernelTest, AFixedListCutShortIsOutOfBounds)
{
    answerWith({I(31)});
    // The result needs an id and a message, and only the id is there. This operation reads its
    // results by position (resultParam), and that error carries no index, unlike the one from
    // reading in sequence.
    EXPECT_EQ(failureOf([&] { api.mergeVms({31, 32, 5, {}, {}, 3, 0, false}); }),
              QStringLiteral("Index is out of bounds (TRequest.resultParam)."));
}

TEST_F(KernelTest, ARecordCutShortIsOutOfBounds)
{
    // Three values fill indexes 0 to 2; the status text would be the fourth, at index 3.
    answerWith({L(1), L(2), B(false)});
    EXPECT_EQ(failureOf([&] { api.getCsdConnectionInfo(88); }),
              QStringLiteral("Index is out of bounds (3, TRequest.nextResultParam)."));
}

// ---- Cash registers ----------------------------------------------------------------------------------

TEST_F(KernelTest, FoundRegistersJoinEveryValueAsText)
{
    // Values that are not texts are converted: the int gives "42" and the double "1.5", each
    // followed by its CR.
    answerWith({S("kkt1:com:5:0001"), I(42), D(1.5)});
    EXPECT_EQ(api.findCashRegisters(5), QStringLiteral("kkt1:com:5:0001\r42\r1.5\r"));
}

TEST_F(KernelTest, NoRegisterFoundIsAnEmptyText)
{
    answerWith({});
    EXPECT_EQ(api.findCashRegisters(5), QString());
}

TEST(KernelBitSet, IsTheSumOfThePowersOfTheCheckedOptions)
{
    EXPECT_EQ(TKernelAPI::bitSet({}), 0);
    // Option n counts as 2 to the power n, so 0, 3 and 5 give 1, 8 and 32, together 41.
    EXPECT_EQ(TKernelAPI::bitSet({0, 3, 5}), 1 + 8 + 32);
    // Option 31 is the sign bit: it still fits, but the result is the negative number -2147483648.
    EXPECT_EQ(TKernelAPI::bitSet({31}), int(0x80000000u));
}

TEST(KernelBitSet, RefusesOptionsAnIntegerCannotHold)
{
    // 32 and -1 are the nearest values outside 0 to 31, and shifting a 32-bit integer by either is
    // undefined in C++.
    EXPECT_THROW(TKernelAPI::bitSet({32}), Error);
    EXPECT_THROW(TKernelAPI::bitSet({-1}), Error);
}

TEST_F(KernelTest, ARegistrationWithABadOptionSendsNothing)
{
    // An answer is ready although no request is expected: should one go out, the test fails on its
    // checks and does not hang waiting for a reply.
    answerWith({L(1), L(2), D(3)});
    TCashRegistration reg;
    reg.cashRegisterId = 40;
    // 2 is a valid option and 40 is not: one bad option refuses the whole registration, before a
    // batch is sent.
    reg.agentKinds = {2, 40};
    EXPECT_THROW(api.registerCashRegister(reg), Error);
    EXPECT_TRUE(server.batches().empty());
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

TEST_F(KernelTest, ARedirectToAHostThatWouldBreakItsLineSendsNothing)
{
    // The hosts are the empty name and names with CR, LF, an inner or leading space, a tab, DEL
    // and U+2028. A CR would end the host's line early, and what follows it would be read as a
    // setting of its own.
    answerWith({});
    for (const QString& host : {QString(), Q("zx.example.org\r"), Q("zx.example.org\nport=1"), Q("zx example.org"),
                                Q(" zx.example.org"), Q("zx\tex"), QString(QChar(0x7F)), Q("zx\u2028ex")}) {
        SCOPED_TRACE(host.toStdString());
        try {
            api.sendTerminalToServer(305, host, 8001);
            // Reached only when the call raised nothing. The failure is recorded and the loop goes
            // on to the next host.
            ADD_FAILURE() << "sent";
        } catch (const Error& e) {
            // The message quotes the host exactly as given, unprintable characters included.
            EXPECT_EQ(e.message(), Q("Неверное имя хоста: ") + host + Q("."));
        }
    }
    EXPECT_TRUE(server.batches().empty());
    EXPECT_EQ(client.pendingBatch(), nullptr);
    // The same function with a valid host: three settings, each closed by CR.
    EXPECT_EQ(TKernelAPI::terminalServerSettings(Q("10.0.0.5"), 8000), Q("version=0\rhost=10.0.0.5\rport=8000\r"));
}

struct PositionCase {
    const char* name;
    // Its last two numbers, the price and the quantity, do not enter the bytes; makeSaleCheck
    // sends them as values of their own.
    TSaleReportPosition position;
    QByteArray bytes;
};

void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Not based on KernelTest, because salePositionText is static and needs neither client nor server.
class SalePosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(SalePosition, IsTheIdLeastSignificantByteFirstThenTheOemName)
{
    EXPECT_EQ(TKernelAPI::salePositionText(GetParam().position), GetParam().bytes);
}

// The id 0x01020304 gives 04 03 02 01, and -1 gives four FF bytes, its two's complement form. An
// empty name leaves the four id bytes alone. A character the code page lacks, such as "中", becomes
// 3F, a question mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalePosition,
    ::testing::Values(
        PositionCase{"FourBytes", {0x01020304, QStringLiteral("Чай"), 0, 0},
                     bytesOf({0x04, 0x03, 0x02, 0x01, 0x97, 0xA0, 0xA9})},
        PositionCase{"EmptyName", {7, QString(), 0, 0}, bytesOf({0x07, 0x00, 0x00, 0x00})},
        PositionCase{"NegativeId", {-1, QStringLiteral("A"), 0, 0}, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x41})},
        // Ё and ё sit apart from the rest of the alphabet in both code pages.
        PositionCase{"YoAndUnmappable", {0, QStringLiteral("Ёё中"), 0, 0},
                     bytesOf({0x00, 0x00, 0x00, 0x00, 0xF0, 0xF1, 0x3F})}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST_F(KernelTest, ASaleCheckWithoutAMachineSendsAnEmptyMachineText)
{
    answerWith({I(9101), L(0), L(0), D(0), I(0), I(0), S("")});
    // The machine and firmSetting are left at their defaults, which must go out as an empty text
    // and 0.
    TSaleCheck check;
    check.cashAmount = 0;
    check.cashlessAmount = 99.99;
    EXPECT_EQ(api.makeSaleCheck(check).id, 9101);
    const FakeRequest request = onlyRequest();
    // Seven values and the number of positions; with no positions nothing follows that 0.
    ASSERT_EQ(request.params.size(), 8u);
    // Starts at the machine's text; the three values before it, the time among them, are covered
    // by the makeSaleCheck case. 99.99 must come out as exactly 9999 hundredths.
    expectSameOnTheWire(std::vector<TJValue>(request.params.begin() + 3, request.params.end()),
                        {S(""), L(0), L(0), L(9999), I(0)});
}

// ---- Binding ------------------------------------------------------------------------------------------

TEST(KernelBinding, AnUnboundApiRaisesInsteadOfCrashing)
{
    // Made without a client, unlike the fixture's api, so the call below has nothing to send
    // through and must raise zx::Error.
    TKernelAPI api;
    EXPECT_THROW(api.rebootVm(1), Error);
}

} // namespace
