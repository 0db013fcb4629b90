// The simulated cash registers behind the demo's fiscal servers: devices
// found on a server's ports and connected a while later, settings written
// into the register's row, registration checked as the tax service's number
// is, documents waiting for the fiscal data operator until the register can
// reach it, the archive closed and a mock-up reset, all refused through a
// fiscal server that is off line.

#include "appserver/simulator/fiscal/CashRegisterDevice.h"
#include "appserver/simulator/tests/FreshDemoServer.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

// The label covers the tests on the demo server; the CashRegisterDeviceRules suite calls static
// functions of the device and needs no server.
ZX_SUITE_LABELS(CashRegisterSimulator, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The sources hold Russian text as UTF-8. Reading it with fromLatin1, as is done here for plain
// ASCII, would turn each Cyrillic letter into two wrong characters.
QString crQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Runs f and gives back the message of the Error it throws, so a refusal can be compared as text.
// Exceptions of other types pass through and fail the test.
template <typename F>
QString crFailureOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    // Reached when nothing was thrown. The text matches no expected message, so a command accepted
    // by mistake shows up clearly in the comparison.
    return QStringLiteral("<no failure>");
}

// A fresh demo server per test: the tests change the registers.
class CashRegisterSimulator : public FreshDemoServer {
protected:
    // A complete registration that the tests then spoil or change in one place. The number must
    // match both the INN given here and the factory number of the register with this id, so the
    // three cannot be chosen independently.
    TCashRegistration registration(int id, const char* number, const char* inn)
    {
        TCashRegistration reg;
        reg.cashRegisterId = id;
        reg.registrationNumber = QString::fromLatin1(number);
        reg.organisationName = crQ("ИП Петров");
        reg.inn = QString::fromLatin1(inn);
        reg.authorisedPerson = crQ("Петров С. Н.");
        reg.senderEmail = QStringLiteral("kkt@example.ru");
        reg.ofdName = crQ("ОФД Песочница");
        reg.ofdInn = QStringLiteral("7709364346");
        reg.taxationModes = {1};
        // Modes are given as bit positions and stored as a sum: work modes 0 and 2 become 1 + 4 =
        // 5 in the row, and taxation mode 1 becomes 2.
        reg.workModes = {0, 2};
        return reg;
    }
};

} // namespace

// ---- What the device computes -------------------------------------------------------

TEST(CashRegisterDeviceRules, ARegistrationNumberEndsInTheCheckOfItsStartTheInnAndTheFactoryNumber)
{
    struct TCase {
        const char* number;
        const char* inn;
        const char* works;
        bool fits;
    };
    // The first case fits, and later ones change one thing each: the number's last digit, the INN,
    // the factory number, the length to 15 or 17 characters, or a letter O in place of the final
    // zero. The last case shows that a factory number with leading zeros is taken as it stands.
    const TCase cases[] = {
        {"0000000123007140", "1234567890", "9876543210", true},
        // The INN and the factory number are padded, so blanks round them change nothing.
        {"0000000123007140", " 1234567890 ", "9876543210 ", true},
        {"0000000123007141", "1234567890", "9876543210", false},
        {"0000000123007140", "1234567891", "9876543210", false},
        {"0000000123007140", "1234567890", "9876543211", false},
        {"000000123007140", "1234567890", "9876543210", false},
        {"00000001230071400", "1234567890", "9876543210", false},
        {"000000012300714O", "1234567890", "9876543210", false},
        {"0000000040002802", "7701234567", "0001234567", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(TCashRegisterDevice::registrationNumberFits(QString::fromLatin1(c.number), QString::fromLatin1(c.inn),
                                                              QString::fromLatin1(c.works)),
                  c.fits);
    }
}

// The moment is passed in, so the borders can be tested to the day without depending on the clock.
TEST(CashRegisterDeviceRules, WarningsNameDocumentsWaitingAMonthAndAStorageNearItsEnd)
{
    const QDateTime at(QDate(2026, 3, 10), QTime(12, 0));
    struct TCase {
        const char* name;
        int queued;
        QDateTime oldest;
        QDate validity;
        const char* text;
    };
    // Both limits are 30 days but lie on different sides. Documents waiting exactly 30 days give
    // no warning and 31 days do, whereas a storage with 31 days left gives none and with 30 days
    // left does. The last day counts as 0 days left, and the day after it is told as ended. An
    // unset date means nothing is known and gives no text. Two warnings are joined by a line
    // break, the queue's first.
    const TCase cases[] = {
        {"nothing waits", 0, QDateTime(), QDate(2027, 1, 1), ""},
        {"waiting 30 days", 2, at.addDays(-30), QDate(2027, 1, 1), ""},
        {"waiting longer", 2, at.addDays(-31), QDate(2027, 1, 1),
         "Документы не передавались в ОФД более 30 дней (в очереди: 2)."},
        {"31 days left", 0, QDateTime(), QDate(2026, 4, 10), ""},
        {"30 days left", 0, QDateTime(), QDate(2026, 4, 9), "Срок действия ФН истекает 09.04.2026 (осталось дней: 30)."},
        {"the last day", 0, QDateTime(), QDate(2026, 3, 10), "Срок действия ФН истекает 10.03.2026 (осталось дней: 0)."},
        {"ended", 0, QDateTime(), QDate(2026, 3, 9), "Срок действия ФН истёк 09.03.2026."},
        {"both", 1, at.addDays(-40), QDate(2026, 3, 20),
         "Документы не передавались в ОФД более 30 дней (в очереди: 1).\r\n"
         "Срок действия ФН истекает 20.03.2026 (осталось дней: 10)."},
        {"no validity known", 0, QDateTime(), QDate(), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCashRegisterDevice::warnings(c.queued, c.oldest, c.validity, at), crQ(c.text));
    }
}

TEST(CashRegisterDeviceRules, AFiscalSignHoldsInThirtyTwoBitsAndFollowsRegisterNumberAndMoment)
{
    const QDateTime at(QDate(2026, 3, 10), QTime(12, 0, 5));
    // The arguments are the register, the document number and the moment. The result is held in 64
    // bits because the upper half of the unsigned 32-bit range would not fit a signed int.
    const qint64 sign = TCashRegisterDevice::fiscalSign(40, 58, at);
    EXPECT_GE(sign, 0);
    EXPECT_LE(sign, 0xFFFFFFFFLL);
    // The same input must give the same sign again, so it cannot contain a random part. The next
    // lines change one argument at a time by the smallest step.
    EXPECT_EQ(TCashRegisterDevice::fiscalSign(40, 58, at), sign);
    EXPECT_NE(TCashRegisterDevice::fiscalSign(41, 58, at), sign);
    EXPECT_NE(TCashRegisterDevice::fiscalSign(40, 59, at), sign);
    EXPECT_NE(TCashRegisterDevice::fiscalSign(40, 58, at.addSecs(1)), sign);
}

// ---- Finding and connecting -------------------------------------------------------------

TEST_F(CashRegisterSimulator, AConnectedPortBecomesARegisterAfterTheDevicesStepAndLeavesTheSearch)
{
    // Each device found ends in a carriage return, and its fields are the model, the port type,
    // the port number and the factory number.
    EXPECT_EQ(api.findCashRegisters(1), crQ("terminal-fa:com:7:0001299001\rkkt1:com:8:0000004802\r"));
    const QString registers = row("select count(*) from tbCashRegister");
    // Port 8 has a device on it and port 9 has none. Both are accepted, since the call just notes
    // the connections.
    api.addCashServerConnections(1, {QStringLiteral("kkt1:com:8"), QStringLiteral("kkt1:com:9")});
    // The server connects it in its own time.
    EXPECT_EQ(row("select count(*) from tbCashRegister"), registers);
    EXPECT_EQ(step(), 2);
    // The new register starts in life stage 1, ready for its first registration, with an empty
    // queue to the operator.
    EXPECT_EQ(row("select r.cashRegisterModel_id, r.worksNumber, r.cashServer_id, r.connectionStr, r.fnLifeStage, "
                  "r.fnSerialNumber, r.version, r.configVersion, r.ofd_exch_queue_size from tbCashRegister r "
                  "where r.worksNumber = '0000004802'"),
              crQ("2 0000004802 1 kkt1:com:8 1 9999078902008002 1.4.0 1.0.25.1 0"));
    EXPECT_EQ(row("select count(*) from tbCashRegister"), QString::number(registers.toInt() + 1));
    EXPECT_EQ(api.findCashRegisters(1), crQ("terminal-fa:com:7:0001299001\r"));
    // A port with nothing on it stays in the server's list; nothing appears.
    EXPECT_EQ(row("select count(*) from tbSimCashServerConnection where cashServer_id = 1 and connection = 'kkt1:com:9'"),
              QStringLiteral("1"));
    // Told again, the server makes no second register of the device.
    api.addCashServerConnections(1, {QStringLiteral("kkt1:com:8")});
    // The device is recognised as one already registered, so a repeated connection leaves the
    // count at one more than at the start.
    step();
    EXPECT_EQ(row("select count(*) from tbCashRegister"), QString::number(registers.toInt() + 1));
}

TEST_F(CashRegisterSimulator, ANetworkConnectionBecomesTheConnectionOfTheRegisterAtThatAddressAndPort)
{
    // The order matters here: the network connection is noted while no register has that address
    // and port, so register 40 stays on its serial port for now.
    api.addCashServerConnections(1, {TKernelAPI::cashServerTcpConnection(QStringLiteral("10.0.0.5"), 7790)});
    EXPECT_EQ(row("select connectionStr from tbCashRegister where id = 40"), QStringLiteral("terminal-fa:com:3"));
    // The address comes to the register after the connection was added, as
    // the card sends them.
    api.setCashRegisterNetwork(40, false, QStringLiteral("10.0.0.5"), QStringLiteral("255.255.255.0"),
                               QStringLiteral("10.0.0.1"));
    // This completes the pair of address and port. The match is made within the command itself,
    // with no step() between it and the check of the new connection string.
    api.setCashRegisterControlPort(40, 1, 7790);
    EXPECT_EQ(row("select connectionStr from tbCashRegister where id = 40"),
              QStringLiteral("terminal-fa:tcp:10.0.0.5:7790"));
    EXPECT_EQ(api.findCashRegisters(1), crQ("terminal-fa:com:7:0001299001\rkkt1:com:8:0000004802\r"))
        << "the search never answers the network connections";
    // Refused are an unknown form, a port that is no number, port 0 on either kind of connection
    // and an address of three parts. The message quotes the connection as it was given.
    for (const char* bad : {"a:b:c", "kkt1:com:x", "kkt1:com:0", "terminal-fa:tcp:10.0.0:7", "terminal-fa:tcp:10.0.0.5:0"})
        EXPECT_EQ(crFailureOf([&] { api.addCashServerConnections(1, {QString::fromLatin1(bad)}); }),
                  crQ("Неверное подключение: «%1».").arg(QString::fromLatin1(bad)));
}

TEST_F(CashRegisterSimulator, AFiscalServerOffLineRefusesWhatGoesThroughItUntilItIsBack)
{
    // The message names the server and not the register, so the four different commands below must
    // fail with the same text.
    const QString offline = crQ("Фискальный сервер «Фискальный сервер склада» не на связи.");
    EXPECT_EQ(crFailureOf([&] { api.findCashRegisters(2); }), offline);
    EXPECT_EQ(crFailureOf([&] { api.addCashServerConnections(2, {QStringLiteral("kkt1:com:2")}); }), offline);
    EXPECT_EQ(crFailureOf([&] { api.setCashRegisterControlPort(43, 2, 7778); }), offline);
    EXPECT_EQ(crFailureOf([&] { api.closeFnArchive(43, crQ("Петров С. Н."), QString()); }), offline);
    // Read after the refusals and before the server comes back, so a later change belongs to the
    // command that got through.
    const QString seen = row("select last_activity_dt from tbCashServer where id = 2");

    exec("update tbSimCashServer set isOnline = 1 where id = 2");
    api.setCashRegisterControlPort(43, 2, 7778);
    EXPECT_EQ(row("select controlPlug || ' ' || controlTcpPort from tbCashRegister where id = 43"),
              QStringLiteral("2 7778"));
    EXPECT_NE(row("select last_activity_dt from tbCashServer where id = 2"), seen) << "it talked to the server";
    // Inequality alone would also accept a wrong date, so the new activity must lie within the
    // last minute by the database's own clock.
    EXPECT_EQ(row("select count(*) from tbCashServer where id = 2 and last_activity_dt > dateadd(-1 minute to "
                  "current_timestamp)"),
              QStringLiteral("1"));
}

// ---- Settings -----------------------------------------------------------------------------

TEST_F(CashRegisterSimulator, SettingsAreWrittenIntoTheRegistersRowAndWhatNoDeviceTakesIsRefused)
{
    // Settings reach the row at once, without a step().
    api.setCashRegisterOfd(40, QStringLiteral("ofd2.example.ru"), QStringLiteral("10.1.1.1"), 21101, 90);
    // With DHCP on, the three addresses may be empty; they are checked when it is off, as two of
    // the refusals below show.
    api.setCashRegisterNetwork(40, true, QString(), QString(), QString());
    api.setCashRegisterControlPort(40, 1, 7778);
    EXPECT_EQ(row("select ofdHost, ofdIpAddress, ofdPort, ofdPeriod, useDHCP, controlPlug, controlTcpPort "
                  "from tbCashRegister where id = 40"),
              QStringLiteral("ofd2.example.ru 10.1.1.1 21101 90 1 1 7778"));
    // A register left without an operator has no port to name.
    api.setCashRegisterOfd(41, QString(), QString(), 0, 60);

    struct TRefusal {
        const char* name;
        std::function<void()> run;
        const char* text;
    };
    // Ports run from 1 to 65535, so both 0 and 65536 are tried. Port 0 is refused here because a
    // host is named, while register 41 above had none.
    const TRefusal refusals[] = {
        {"OFD port 0 with a host", [&] { api.setCashRegisterOfd(40, QStringLiteral("ofd.ru"), QString(), 0, 60); },
         "Неверный порт ОФД: 0"},
        {"OFD port too high", [&] { api.setCashRegisterOfd(40, QStringLiteral("ofd.ru"), QString(), 65536, 60); },
         "Неверный порт ОФД: 65536"},
        {"OFD address", [&] { api.setCashRegisterOfd(40, QString(), QStringLiteral("10.1.1"), 7790, 60); },
         "Неверный адрес ОФД: 10.1.1"},
        {"no DHCP, bad address",
         [&] {
             // A part of an address may not exceed 255, so the 300 is refused although the form of
             // four parts is right.
             api.setCashRegisterNetwork(40, false, QStringLiteral("192.168.1.300"), QStringLiteral("255.255.255.0"),
                                        QStringLiteral("192.168.1.1"));
         },
         "Неверный адрес: 192.168.1.300"},
        {"no DHCP, no gateway",
         [&] {
             // The gateway is required without DHCP. The message quotes the missing address, so it
             // ends right after the colon and the blank.
             api.setCashRegisterNetwork(40, false, QStringLiteral("192.168.1.30"), QStringLiteral("255.255.255.0"),
                                        QString());
         },
         "Неверный адрес: "},
        {"control port 0", [&] { api.setCashRegisterControlPort(40, 1, 0); }, "Неверный порт управления: 0"},
        {"control port too high", [&] { api.setCashRegisterControlPort(40, 1, 70000); },
         "Неверный порт управления: 70000"},
        {"no such plug", [&] { api.setCashRegisterControlPort(40, 3, 7778); }, "Неверный разъём управления: 3"},
        {"no such register", [&] { api.setCashRegisterControlPort(99, 1, 7778); }, "ККТ № 99 не найдена."},
    };
    for (const TRefusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(crFailureOf(r.run), crQ(r.text));
    }
    // The same row as before the refusals: a refused command must not leave part of its settings
    // behind.
    EXPECT_EQ(row("select ofdHost, ofdIpAddress, ofdPort, ofdPeriod, useDHCP, controlPlug, controlTcpPort "
                  "from tbCashRegister where id = 40"),
              QStringLiteral("ofd2.example.ru 10.1.1.1 21101 90 1 1 7778"));
}

TEST_F(CashRegisterSimulator, ARegisterThatLosesItsAnswersRefusesItsCommands)
{
    // The flag sits in the simulator's own table, not in the register's row. The fiscal server is
    // on line here, so the message blames the register.
    exec("update tbSimCashRegister set lostAnswer = 1 where id = 41");
    EXPECT_EQ(crFailureOf([&] { api.setCashRegisterControlPort(41, 1, 7778); }), crQ("ККТ № 41 не отвечает."));
}

// ---- Registration -------------------------------------------------------------------------

TEST_F(CashRegisterSimulator, RegistrationChecksPhaseInnAndNumberThenPutsTheRegisterIntoItsFiscalMode)
{
    // 42 is ready for its first registration; the second firm's INN has 12 digits.
    const char* const number = "0000000042015385";
    struct TRefusal {
        const char* name;
        std::function<void(TCashRegistration&)> change;
        const char* text;
    };
    // Each case starts from a registration that would succeed and spoils one thing. The number's
    // check depends on the INN, so another well-formed INN is reported as a wrong number. An INN
    // of 11 digits would fail that check too, but its own message is expected, so the INN has to
    // be checked before the number.
    const TRefusal refusals[] = {
        {"re-registration before the first",
         [](TCashRegistration& r) {
             // Type 2 is a re-registration. Register 42 is still in stage 1, and this needs stage
             // 3, the fiscal mode.
             r.registrationType = 2;
             r.reregistrationReason = 3;
         },
         "Перерегистрация возможна только в фазе «Фискальный режим»."},
        {"INN of 11 digits", [](TCashRegistration& r) { r.inn = QStringLiteral("77010011223"); },
         "Неверный ИНН: 77010011223"},
        {"the check of another INN", [](TCashRegistration& r) { r.inn = QStringLiteral("7701234567"); },
         "Неверный регистрационный номер ККТ."},
        {"a wrong check", [](TCashRegistration& r) { r.registrationNumber = QStringLiteral("0000000042015386"); },
         "Неверный регистрационный номер ККТ."},
        {"no taxation", [](TCashRegistration& r) { r.taxationModes.clear(); }, "Не указана система налогообложения."},
    };
    for (const TRefusal& r : refusals) {
        SCOPED_TRACE(r.name);
        TCashRegistration reg = registration(42, number, "770100112233");
        r.change(reg);
        EXPECT_EQ(crFailureOf([&] { api.registerCashRegister(reg); }), crQ(r.text));
    }
    // After all refusals the register is still in stage 1, without a number and without a
    // document.
    EXPECT_EQ(row("select fnLifeStage, coalesce(regNumber, '-'), coalesce(last_fd, 0) from tbCashRegister where id = 42"),
              QStringLiteral("1 - 0"));

    const TCashRegistrationInfo info = api.registerCashRegister(registration(42, number, "770100112233"));
    // The registration is itself a fiscal document, the first of this storage. It is therefore
    // also the first one in the operator's queue, which the row below shows with a size of 1.
    EXPECT_EQ(info.fiscalDocNumber, 1);
    EXPECT_GE(info.fiscalSign, 0);
    EXPECT_LE(info.fiscalSign, 0xFFFFFFFFLL);
    EXPECT_EQ(row("select fnLifeStage, regNumber, inn, reg_type, coalesce(reg_rewrite_reason, 0), reg_firm, reg_fio, "
                  "reg_ofd_inn, taxationMode, mode, paymentAgent, reg_fd, last_fd, ofd_exch_queue_size, "
                  "ofd_exch_first_fd from tbCashRegister where id = 42"),
              crQ("3 0000000042015385 770100112233 0 0 ИП Петров Петров С. Н. 7709364346 2 5 0 1 1 1 1"));
    // The sign follows the moment of registration and differs from run to run, so the row is
    // compared with the returned value instead of a fixed one.
    EXPECT_EQ(row(QStringLiteral("select count(*) from tbCashRegister where id = 42 and reg_fp = %1")
                      .arg(info.fiscalSign)),
              QStringLiteral("1"));
    // Registered once, it is registered again only as a re-registration.
    EXPECT_EQ(crFailureOf([&] { api.registerCashRegister(registration(42, number, "770100112233")); }),
              crQ("Первоначальная регистрация возможна только в фазе «Готовность к фискализации»."));
    // The same number and INN are used again; the type and the reason are what turn it into a
    // re-registration. It takes the next document number, 2, and fnRewriteDone then stands at 1.
    TCashRegistration again = registration(42, number, "770100112233");
    again.registrationType = 2;
    again.reregistrationReason = 4;
    EXPECT_EQ(api.registerCashRegister(again).fiscalDocNumber, 2);
    EXPECT_EQ(row("select reg_type, reg_rewrite_reason, fnRewriteDone from tbCashRegister where id = 42"),
              QStringLiteral("2 4 1"));
}

// ---- The fiscal data operator -------------------------------------------------------------

TEST_F(CashRegisterSimulator, DocumentsLeaveForTheOperatorWhenTheRegisterKnowsItAndIsNotAutonomous)
{
    // 41 has had no operator for five weeks: its documents wait and say so.
    EXPECT_EQ(row("select ofd_exch_queue_size, ofd_exch_first_fd, fnWarningsDescr from tbCashRegister where id = 41"),
              crQ("3 210 Документы не передавались в ОФД более 30 дней (в очереди: 3)."));
    // Changing the control port gives the register no operator, so the three documents must stay
    // where they are.
    api.setCashRegisterControlPort(41, 1, 7778);
    EXPECT_EQ(step(), 0) << "nothing to send: no operator";
    api.setCashRegisterOfd(41, QStringLiteral("f1.set-ofd.example"), QString(), 21101, 60);
    // Naming the operator sends nothing yet; the documents leave with the next step.
    EXPECT_EQ(row("select ofd_exch_queue_size from tbCashRegister where id = 41"), QStringLiteral("3"));
    // The step counts 1 although three documents leave, so its result is not a number of
    // documents.
    EXPECT_EQ(step(), 1);
    // An emptied queue also clears the number of its first document and the warning about waiting,
    // which would otherwise outlive their cause.
    EXPECT_EQ(row("select ofd_exch_queue_size, coalesce(ofd_exch_first_fd, 0), coalesce(fnWarningsDescr, '-') "
                  "from tbCashRegister where id = 41"),
              QStringLiteral("0 0 -"));
    EXPECT_EQ(row("select count(*) from tbSimFiscalDocument where cashRegister_id = 41 and sentAt is null"),
              QStringLiteral("0"));

    // In the autonomous mode a register keeps its receipts to itself.
    exec("update tbCashRegister set mode = 7 where id = 40");
    TSaleCheck check;
    // Machine 31 sells through register 40, as the document numbers below show. The cash paid
    // equals the one position, 45.5 times 1.
    check.vmId = 31;
    check.firmSetting = 12345;
    check.cashAmount = 45.5;
    check.positions = {{501, crQ("Кофе"), 45.5, 1}};
    const TCheckInfo receipt = api.makeSaleCheck(check);
    step();
    // The receipt is document 58 and the only one in the queue, so it is both the first waiting
    // and the last made.
    EXPECT_EQ(row("select ofd_exch_queue_size, ofd_exch_first_fd, last_fd from tbCashRegister where id = 40"),
              QStringLiteral("1 58 58"));
    EXPECT_EQ(receipt.value2, 58);
    // Mode 7 is 5 with the bit of work mode 1 added, so going back to 5 takes the autonomous mode
    // away. The receipt was held and not dropped, and after the next step the queue is empty.
    exec("update tbCashRegister set mode = 5 where id = 40");
    api.setCashRegisterOfd(40, QStringLiteral("k-server.ofd-first.example"), QStringLiteral("91.107.67.212"), 7790, 60);
    step();
    EXPECT_EQ(row("select ofd_exch_queue_size from tbCashRegister where id = 40"), QStringLiteral("0"));
}

// ---- The archive and the mock-up ----------------------------------------------------------

TEST_F(CashRegisterSimulator, ClosingTheArchiveClosesTheShiftFirstAndEndsOnceTheOperatorHasTheDocument)
{
    // A name of blanks counts as missing.
    EXPECT_EQ(crFailureOf([&] { api.closeFnArchive(40, QStringLiteral("  "), QString()); }),
              crQ("Не указано уполномоченное лицо."));
    EXPECT_EQ(crFailureOf([&] { api.closeFnArchive(42, crQ("Петров С. Н."), QString()); }),
              crQ("Закрытие архива ФН возможно только в фазе «Фискальный режим»."));
    // The authorised person's INN may be left out.
    api.closeFnArchive(40, crQ("Сидоров П. И."), QString());
    // The shift was open, so closing it takes document 58 and the archive's closing takes 59. Both
    // wait for the operator, and the register stays in stage 7 until they are delivered.
    EXPECT_EQ(row("select r.fnLifeStage, r.last_fd, r.ofd_exch_queue_size, r.ofd_exch_first_fd, s.isShiftOpen "
                  "from tbCashRegister r join tbSimCashRegister s on s.id = r.id where r.id = 40"),
              QStringLiteral("7 59 2 58 0"));
    // The inner query puts the documents in the order of their numbers before they are joined into
    // one text, which proves that the shift was closed before the archive.
    EXPECT_EQ(row("select list(kind, ',') from (select kind from tbSimFiscalDocument where cashRegister_id = 40 "
                  "order by fiscalDocNumber)"),
              QStringLiteral("shiftClose,archiveClose"));
    EXPECT_EQ(step(), 1);
    // Stage 15 is reached once the queue is empty. Closing again is then refused, because the
    // register has left the fiscal mode for good.
    EXPECT_EQ(row("select fnLifeStage, ofd_exch_queue_size from tbCashRegister where id = 40"), QStringLiteral("15 0"));
    EXPECT_EQ(crFailureOf([&] { api.closeFnArchive(40, crQ("Сидоров П. И."), QString()); }),
              crQ("Закрытие архива ФН возможно только в фазе «Фискальный режим»."));
}

TEST_F(CashRegisterSimulator, OnlyAMockUpIsResetAndItComesBackUnregisteredWithItsCountersAtZero)
{
    // Register 40 holds a real storage, so the reset is refused before anything is changed.
    EXPECT_EQ(crFailureOf([&] { api.resetFnMockup(40); }), crQ("ФН не является массогабаритным макетом."));
    api.registerCashRegister(registration(42, "0000000042015385", "770100112233"));
    api.closeFnArchive(42, crQ("Петров С. Н."), QString());
    // No shift was opened after the registration, so no shift closing is added here: the
    // registration is document 1 and the archive's closing is 2.
    EXPECT_EQ(row("select fnLifeStage, last_fd from tbCashRegister where id = 42"), QStringLiteral("7 2"));
    api.resetFnMockup(42);
    // The counters lie in two tables, the register's row and the simulator's, and both must be
    // back at zero. The mode is read as -1 to tell an unset value from a stored 0.
    EXPECT_EQ(row("select r.fnLifeStage, coalesce(r.regNumber, '-'), coalesce(r.inn, '-'), coalesce(r.mode, -1), "
                  "coalesce(r.reg_fd, 0), coalesce(r.last_fd, 0), r.ofd_exch_queue_size, s.fiscalDocNumber, "
                  "s.shiftNumber from tbCashRegister r join tbSimCashRegister s on s.id = r.id where r.id = 42"),
              QStringLiteral("1 - - -1 0 0 0 0 0"));
    // The exchange the registration set off finds nothing left to send.
    step();
    // An exchange that ran on after the reset must not carry the register from stage 1 to the
    // closed stage 15.
    EXPECT_EQ(row("select fnLifeStage, ofd_exch_queue_size from tbCashRegister where id = 42"), QStringLiteral("1 0"));
    // The same registration number fits again because the factory number has not changed, and the
    // documents are numbered from 1 once more.
    EXPECT_EQ(api.registerCashRegister(registration(42, "0000000042015385", "770100112233")).fiscalDocNumber, 1);
}
