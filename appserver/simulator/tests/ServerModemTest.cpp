// The SMS the server takes from its clients (kind 55), how its modem sends
// them, and how a simulated terminal reads the configuration SMS it gets.

#include "appserver/FaultSwitches.h"
#include "appserver/SmsRequests.h"
#include "appserver/simulator/fleet/FleetActivity.h"
#include "appserver/simulator/modem/TerminalConfigSms.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/Hashes.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerModem, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Built by hand from the wire format (port 8001, host zx.example.org, APN
// internet.mts.ru, no DNS, user "гость", password "mts", phone
// +79001110301, profile 3).
const char* const kModemCpKeyed = "Q1ANODAwMQ16eC5leGFtcGxlLm9yZw1pbnRlcm5ldC5tdHMucnUNDQ3j7vHy/A1tdHMNKzc5MDAxMTEwMzAxDTMNWsvfEm9k";
// The same settings under the first line C1, with the word made for key 0, which leaves the plain
// CRC-32.
const char* const kModemC1Unkeyed = "QzENODAwMQ16eC5leGFtcGxlLm9yZw1pbnRlcm5ldC5tdHMucnUNDQ3j7vHy/A1tdHMNKzc5MDAxMTEwMzAxDTMNKqUUAOQ3";

QString modemText(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

// Runs the check directly, with no server: first a good text read line by line, then a table in
// which each case spoils one thing, so that a result can be traced to its cause.
TEST(TerminalConfigSms, ReadsTheLinesAndTellsEachFaultApart)
{
    QStringList lines;
    ASSERT_EQ(TTerminalConfigSms::check(modemText(kModemCpKeyed), 12345u, &lines), TTerminalConfigSms::TResult::Ok);
    // The two empty strings are the DNS lines. They must stay in the list, because the lines are
    // told apart by position.
    EXPECT_EQ(lines, (QStringList{"CP", "8001", "zx.example.org", "internet.mts.ru", "", "", QStringLiteral("гость"),
                                  "mts", "+79001110301", "3"}));
    EXPECT_EQ(TTerminalConfigSms::answer(TTerminalConfigSms::TResult::Ok, lines), QStringLiteral("OK CP"));

    // The change is made in the decoded bytes and encoded again, so the text stays good Base64 and
    // fails on its sums. Byte 5 is the second zero of the port: "8001" becomes "8011".
    QByteArray flipped = QByteArray::fromBase64(kModemCpKeyed);
    flipped[5] = char(flipped[5] ^ 1);
    // Of the 72 bytes the last two are the CRC-16 and the four before them the word, so size - 4
    // is byte 68, the word's third.
    QByteArray flippedWord = QByteArray::fromBase64(kModemCpKeyed);
    flippedWord[flippedWord.size() - 4] = char(flippedWord[flippedWord.size() - 4] ^ 1);
    struct Case {
        const char* name;
        QString text;
        std::uint32_t key;
        TTerminalConfigSms::TResult result;
        const char* answer;
    } const cases[] = {
        {"unkeyed C1", modemText(kModemC1Unkeyed), 0u, TTerminalConfigSms::TResult::Ok, "OK C1"},
        {"key -1", QStringLiteral("Q1ANODAwMQ16eC5leGFtcGxlLm9yZw1pbnRlcm5ldC5tdHMucnUNDQ3j7vHy/A1tdHMNKzc5MDAxMTEwMzAxDTMNnAQg7WJj"),
         0xFFFFFFFFu, TTerminalConfigSms::TResult::Ok, "OK CP"},
        {"wrong key", modemText(kModemCpKeyed), 54321u, TTerminalConfigSms::TResult::BadAuth, "ERR AUTH"},
        {"keyed read unkeyed", modemText(kModemCpKeyed), 0u, TTerminalConfigSms::TResult::BadAuth, "ERR AUTH"},
        {"a text byte changed", QString::fromLatin1(flipped.toBase64()), 12345u, TTerminalConfigSms::TResult::BadCrc,
         "ERR CRC"},
        // The CRC-16 covers the word too.
        {"a word byte changed", QString::fromLatin1(flippedWord.toBase64()), 12345u,
         TTerminalConfigSms::TResult::BadCrc, "ERR CRC"},
        {"not Base64", QStringLiteral("Q1AN!ODAw"), 0u, TTerminalConfigSms::TResult::Malformed, "ERR FORMAT"},
        {"empty", QString(), 0u, TTerminalConfigSms::TResult::Malformed, "ERR FORMAT"},
        {"too short", QString::fromLatin1(QByteArray("CP\r").toBase64()), 0u, TTerminalConfigSms::TResult::Malformed,
         "ERR FORMAT"},
        {"too long", QString(TTerminalConfigSms::kMaxText + 4, QLatin1Char('A')), 0u,
         TTerminalConfigSms::TResult::Malformed, "ERR FORMAT"},
    };
    // A changed text byte breaks both sums, yet BadCrc is expected: the CRC-16 has to be judged
    // before the word. A wrong key leaves the CRC-16 right and so shows up as BadAuth.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, so that an answer cannot carry the first line of the case
        // before.
        QStringList read;
        const TTerminalConfigSms::TResult result = TTerminalConfigSms::check(c.text, c.key, &read);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(TTerminalConfigSms::answer(result, read), QLatin1String(c.answer));
    }
}

// Seals texts of its own making, so that the refusals can come only from the rules on the lines:
// ten of them, a known first line and a CR at the end.
TEST(TerminalConfigSms, SumsThatHoldOverTheWrongLinesAreStillRefused)
{
    // Nine lines, with sums made right for them: the sums alone prove nothing.
    QByteArray body("CP\r8001\rhost\rapn\r\r\ruser\rpw\r+7900\r");
    // Builds what the check expects: the lines, the CRC-32 XORed with the key, then the CRC-16.
    // The CRC-16 must be added last, as it covers the word as well.
    const auto seal = [](QByteArray text, std::uint32_t key) {
        const std::uint32_t word = CalcCRC32(text) ^ key;
        for (int i = 0; i < 4; ++i)
            text += char((word >> (8 * i)) & 0xFF);
        text += CalcCRC16(text);
        return QString::fromLatin1(text.toBase64());
    };
    EXPECT_EQ(TTerminalConfigSms::check(seal(body, 7), 7), TTerminalConfigSms::TResult::Malformed);
    // The same body with a tenth line passes, which shows that the refusal above came from the
    // number of lines and not from the seal.
    EXPECT_EQ(TTerminalConfigSms::check(seal(body + "3\r", 7), 7), TTerminalConfigSms::TResult::Ok);
    // mid(2) drops "CP", so ten well-formed lines remain under an unknown first line.
    EXPECT_EQ(TTerminalConfigSms::check(seal("XX" + body.mid(2) + "3\r", 7), 7), TTerminalConfigSms::TResult::Malformed);
    // The last line must end with CR as every other.
    EXPECT_EQ(TTerminalConfigSms::check(seal(body + "3\rx", 7), 7), TTerminalConfigSms::TResult::Malformed);
}

TEST(SmsRequests, PartsAndPhones)
{
    // One message holds 160 characters, but a part of a longer one holds 153: 306 is exactly two
    // parts, 307 needs a third, and 2000 / 153 = 13.07 gives 14. An empty text still counts as one
    // part.
    for (const auto& [length, parts] : {std::pair{0, 1}, {1, 1}, {160, 1}, {161, 2}, {306, 2}, {307, 3}, {2000, 14}}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(TSmsRequests::partsOf(length), parts);
    }
    // The rule is 7 to 15 digits after at most one plus. Both limits are tried from both sides: 7
    // and 15 digits pass, 6 and 16 do not. Spaces, letters and a CR inside the number are refused.
    for (const auto& [phone, valid] : {std::pair{"+79001110301", true}, {"79001110301", true}, {"1234567", true},
                                       {"+123456789012345", true}, {"123456", false}, {"+1234567890123456", false},
                                       {"", false}, {"+", false}, {"++79001110301", false}, {"+7900111030a", false},
                                       {"+7 900 111 03 01", false}, {"7900\r111030", false}}) {
        SCOPED_TRACE(phone);
        EXPECT_EQ(TSmsRequests::validPhone(QString::fromUtf8(phone)), valid);
    }
}

// Sends through a real client to a server in this process, moves the modem on by ticks and reads
// the outcome from the journal table tbSMS. The server is shared by the suite's tests, so they
// look rows up by the ids they got or compare with a count taken beforehand, and none expects an
// empty table.
class ServerModem : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both switches are needed: the ticks come from the fleet activity, and the broken modem
        // test sets a fault.
        s_server = new InProcessServer([](TServerConfig& c) {
            c.fleetActivity = true;
            c.faults = true;
        });
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override { s_server->prepare(client); }

    // Reads one value past the server, over a connection and a transaction of its own, so it sees
    // what the server has committed by then. Null comes back as the text "null", which keeps it
    // apart from an empty string.
    QString value(const QString& sql)
    {
        const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s_server->server().databaseTarget());
        TFbTransaction tr = db->startTransaction();
        const TJValue v = db->selectValue(tr, sql.toUtf8());
        return v.isNull() ? QStringLiteral("null") : v.toString();
    }
    // Returns the id of the journal row. The two fixed true values are the delivery report and the
    // terminal switch, stored as reportDelivery and toTerminal; keyed is stored as keyedAuth and
    // decides whether the terminal checks the text with the server's key or without one.
    int send(const QString& phone, const QString& text, bool keyed = true)
    {
        return TSystemRequests(client).sendSMS(phone, text, nullptr, 30, true, true, keyed);
    }
    // The journal row's state: sent, delivered, the error.
    QString state(int id)
    {
        // The trims are needed because Firebird pads the shorter literal of an iif to the length
        // of the longer: 'sent' would come back with three spaces after it. A message just sent
        // without an error reads "sent|-|".
        return value(QStringLiteral("select trim(iif(sentTime is null, 'waiting', 'sent')) || '|' || "
                                    "trim(iif(deliverTime is null, '-', 'delivered')) || '|' || coalesce(send_error, '') "
                                    "from tbSMS where id = %1")
                         .arg(id));
    }
    // The newest answer received from the phone after the message id.
    QString answerAfter(int id, const QString& phone)
    {
        // The terminal's answer is a later row with the same phone, marked as incoming. The bound
        // on the id keeps out answers to earlier messages.
        return value(QStringLiteral("select first 1 smsText from tbSMS where isIncoming = 1 and id > %1 and phone = "
                                    "'%2' order by id desc")
                         .arg(id)
                         .arg(phone));
    }
    // A message takes two ticks: the first sends it, the second delivers it and brings the
    // terminal's answer.
    void step(int ticks) { s_server->server().stepFleetActivity(ticks); }

    static InProcessServer* s_server;
    TJClient client;
};

InProcessServer* ServerModem::s_server = nullptr;

TEST_F(ServerModem, ARefusedSmsLeavesNoRow)
{
    // The count is taken before the attempts and compared after them, so rows left by other tests
    // do not matter.
    const QString before = value(QStringLiteral("select count(*) from tbSMS"));
    // Each pair has one fault: too few digits, a letter in the number, an empty text, an empty
    // phone.
    for (const auto& [phone, text] : {std::pair{"12345", "Проверка"}, {"+7900111030x", "Проверка"},
                                      {"+79001110301", ""}, {"", "Проверка"}}) {
        SCOPED_TRACE(phone);
        EXPECT_THROW(send(QString::fromUtf8(phone), QString::fromUtf8(text)), Error);
    }
    EXPECT_THROW(send(QStringLiteral("+79001110301"), QString(TSmsRequests::kMaxText + 1, QLatin1Char('a'))), Error);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSMS")), before);
}

TEST_F(ServerModem, TheRowCarriesTheCallerPartsCostAndSwitches)
{
    // At 161 characters the text is one over a single message, so the row must show two parts.
    // Sending it unkeyed makes the last of the three switches 0, hence "110".
    const int id = send(QStringLiteral("+79001110399"), QString(161, QLatin1Char('x')), false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(value(QStringLiteral("select isIncoming || '|' || phone || '|' || parts_count || '|' || "
                                   "cast(amount as numeric(15, 2)) || '|' || reportDelivery || toTerminal || keyedAuth "
                                   "|| '|' || (select login from tbUser u where u.id = s.user_id) from tbSMS s "
                                   "where id = %1")
                  .arg(id)),
              QStringLiteral("0|+79001110399|2|5.00|110|Admin"));
    // No tick has been run since the message was sent, so it is still waiting.
    EXPECT_EQ(state(id), QStringLiteral("waiting|-|"));
}

// Follows four messages through both ticks: two configurations for one terminal, a number unknown
// to the fleet and a card that is in no terminal. Being sent says nothing about being received, so
// all four look alike after the first tick and part on the second.
TEST_F(ServerModem, SentOnATickDeliveredOnTheNextAndTheTerminalAnswers)
{
    const QString phone = QStringLiteral("+79001110301");
    // The keyed text is accepted only if the server's key is the one the sample was sealed with.
    const int keyed = send(phone, modemText(kModemCpKeyed));
    const int unkeyed = send(phone, modemText(kModemC1Unkeyed), false);
    const int stranger = send(QStringLiteral("+79990001122"), QStringLiteral("Привет"));
    // The spare card sits in no terminal: nobody receives it.
    const int spare = send(QStringLiteral("+79001110399"), QStringLiteral("Привет"));
    step(1);
    for (int id : {keyed, unkeyed, stranger, spare})
        EXPECT_EQ(state(id), QStringLiteral("sent|-|")) << id;
    step(1);
    EXPECT_EQ(state(keyed), QStringLiteral("sent|delivered|"));
    EXPECT_EQ(state(unkeyed), QStringLiteral("sent|delivered|"));
    for (int id : {stranger, spare})
        EXPECT_EQ(state(id), QStringLiteral("sent|-|") + TFleetActivity::unreachableText()) << id;
    // The inner query is ordered because list() joins the values in the order they reach it. The
    // answers have to follow the order of the messages: CP first, then C1.
    EXPECT_EQ(value(QStringLiteral("select list(smsText, ',') from (select smsText from tbSMS where isIncoming = 1 "
                                   "and phone = '%1' and id > %2 order by id)")
                        .arg(phone)
                        .arg(keyed)),
              QStringLiteral("OK CP,OK C1"));
    // The accepted settings must reach the terminal's own row. Both samples carry the same host,
    // port and APN, so this does not tell which of them was applied last.
    EXPECT_EQ(value(QStringLiteral("select host || ':' || port || ' ' || apn from tbSimTerminal where id = 301")),
              QStringLiteral("zx.example.org:8001 internet.mts.ru"));
    // Nothing more happens to a message once it is settled.
    step(2);
    // Two idle ticks must neither change the state nor make the terminal answer a second time.
    EXPECT_EQ(state(keyed), QStringLiteral("sent|delivered|"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSMS where isIncoming = 1 and id > %1").arg(keyed)),
              QStringLiteral("2"));
}

TEST_F(ServerModem, TheTerminalRefusesWhatFailsItsChecks)
{
    const QString phone = QStringLiteral("+79001110302");
    QByteArray broken = QByteArray::fromBase64(kModemCpKeyed);
    // Byte 3 is the first digit of the port: '8' (0x38) becomes '(' (0x28). The text is still good
    // Base64, so the terminal gets as far as the CRC-16.
    broken[3] = char(broken[3] ^ 0x10);
    struct Case {
        const char* name;
        QString text;
        bool keyed;
        const char* answer;
    } const cases[] = {
        {"bad CRC-16", QString::fromLatin1(broken.toBase64()), true, "ERR CRC"},
        // Unkeyed by the client's word but checked with the server's key.
        {"bad word", modemText(kModemC1Unkeyed), true, "ERR AUTH"},
        {"not a configuration", QStringLiteral("Привет"), true, "ERR FORMAT"},
    };
    // A refused configuration still counts as delivered, with no send error: the refusal travels
    // back only as the text of the answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = send(phone, c.text, c.keyed);
        step(2);
        EXPECT_EQ(state(id), QStringLiteral("sent|delivered|"));
        EXPECT_EQ(answerAfter(id, phone), QLatin1String(c.answer));
    }
}

TEST_F(ServerModem, ABrokenModemFailsWhatItSendsWithoutSendingIt)
{
    // The fault does not stop the server from taking the message; it strikes on the tick that
    // would send it.
    s_server->faults().apply(QStringLiteral("modem"));
    const int id = send(QStringLiteral("+79001110301"), modemText(kModemCpKeyed));
    step(1);
    // Switched off before the next message, and because the tests after this one use the same
    // server.
    s_server->faults().apply(QStringLiteral("modem=off"));
    // A failed message keeps an empty sent time, so it reads as waiting and only the error text
    // sets it apart from one not yet tried.
    EXPECT_EQ(state(id), QStringLiteral("waiting|-|") + TFaultSwitches::defaultModemFailure());
    // Once failed it stays failed; the next message goes out again.
    const int next = send(QStringLiteral("+79001110301"), QStringLiteral("Проверка"));
    step(2);
    EXPECT_EQ(state(id), QStringLiteral("waiting|-|") + TFaultSwitches::defaultModemFailure());
    EXPECT_EQ(state(next), QStringLiteral("sent|delivered|"));
    // The second text is no configuration, so an answer about its format shows that it did reach
    // the terminal.
    EXPECT_EQ(answerAfter(id, QStringLiteral("+79001110301")), QStringLiteral("ERR FORMAT"));
}
