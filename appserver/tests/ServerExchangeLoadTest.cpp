// The loading of exchange messages by task type 13: records made and found
// again by their identifiers, old messages passed over, the plan's own bit
// kept off what it brought, messages not meant for the plan and broken files
// refused with the file and the line, a broken record in one transaction or
// alone, references settled in a second pass, and the message reader's
// limits.

#include "appserver/ExchangeMessage.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Drives a running server as the plan card would: a test writes message files into the plan's
// incoming folder, starts the loading step, and judges the run by the text it gives back and by
// the rows in the database. The received number in tbExchangePlan ties the runs together, since a
// message is loaded when its number is past it, so tests either number messages upwards or set it
// back to 0. Rows outlive a test, which is why clients are counted against a number taken
// beforehand and remote identifiers differ between tests. The last test calls the message reader
// directly and needs no server.
ZX_SUITE_LABELS(ServerExchangeLoadTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Plan 1 is the one under test: it takes messages from node BUH to node ZX. SetUp must have run
// before the helpers are used, as they rely on the client, the server pointer and tableId it
// fills.
class ServerExchangeLoadTest : public SharedServerTest {
protected:
    // One database for the suite: each case starts the plan afresh, with an
    // empty incoming folder, and its records carry identifiers of its own.
    void SetUp() override
    {
        srv = &server();
        client = srv->client();
        tableId = value("select id from tbTable where name = 'tbClient'");
        // Tests switch these marks on and do not put them back, so they are cleared here. With
        // recvNumber at 0 a test may number its messages from 1 again.
        sql("update tbExchangePlan set recvNumber = 0, oneTransaction = 0, doublePass = 0, relaying = 0, "
            "ignoreOldDocs = 0 where id = 1");
        // Loaded files stay in the folder, so those of the previous test would be read again once
        // the received number is back at 0.
        QDir(QDir(srv->dataDir()).filePath(QStringLiteral("files/Exchange/Бухгалтерия/In"))).removeRecursively();
    }
    void TearDown() override { client.reset(); }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    void sql(const QString& text) { TSystemRequests(*client).execSQL(text); }

    // The run as the plan card's "Загрузка данных" starts it; its log's last
    // line, or what the request raised.
    QString load(qint64 planId = 1)
    {
        // The choice between loading and unloading travels as fixed values inside the definitions;
        // the plan's id alone is given apart, in the values below.
        const QString definitions =
            QStringLiteral("<parameters><parameter><name>exchangePlan</name><type>modal</type><hidden>true</hidden>"
                           "<isExpression>false</isExpression></parameter><parameter><name>unloading</name>"
                           "<type>checkBox</type><value>0</value><isExpression>false</isExpression></parameter>"
                           "<parameter><name>loading</name><type>checkBox</type><value>1</value>"
                           "<isExpression>false</isExpression></parameter></parameters>");
        const QString values =
            QStringLiteral("<params><parameter><name>exchangePlan</name><value>%1</value></parameter></params>")
                .arg(planId);
        TSystemRequests requests(*client);
        // The prefix keeps two outcomes apart: a run that was stopped gives "raised: ...", one
        // that logged a complaint and went on gives the bare line, and a run with nothing to tell
        // gives an empty string.
        try {
            const int step = requests.startStepByType(13, QString(), definitions, values, false, 90);
            return requests.getStepLastMessage(step);
        } catch (const Error& e) {
            return QStringLiteral("raised: ") + e.message();
        }
    }
    // A message of the remote node into the plan's incoming folder.
    void put(const QString& name, int number, const QString& body, const QString& from = QStringLiteral("BUH"))
    {
        const QString folder = QDir(srv->dataDir()).filePath(QStringLiteral("files/Exchange/Бухгалтерия/In"));
        // ASSERT_ needs a function returning void, and a failure leaves put, not the test that
        // called it.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text =
            QStringLiteral("<v8msg:Message xmlns:v8msg=\"http://exchange.zorvix.ru/messages\">\r\n"
                           "<v8msg:Header><v8msg:ExchangePlan>Бухгалтерия</v8msg:ExchangePlan>"
                           "<v8msg:To>ZX</v8msg:To><v8msg:From>%1</v8msg:From>"
                           "<v8msg:MessageNo>%2</v8msg:MessageNo><v8msg:ReceivedNo>0</v8msg:ReceivedNo>"
                           "</v8msg:Header>\r\n<v8msg:Body>\r\n%3</v8msg:Body></v8msg:Message>")
                .arg(from)
                .arg(number)
                .arg(body);
        file.write(text.toUtf8());
    }
    // Values go in as they are, so the caller escapes them: "&amp;" in a name is stored as "&". An
    // empty inn or parent leaves its element out altogether, which is not the same as sending it
    // empty.
    static QString record(const QString& ref, const QString& name, const QString& inn = QString(),
                          const QString& parent = QString())
    {
        QString x = QStringLiteral("<Client>\r\n<Ref>%1</Ref>\r\n<Name>%2</Name>\r\n").arg(ref, name);
        if (!inn.isEmpty())
            x += QStringLiteral("<INN>%1</INN>\r\n").arg(inn);
        if (!parent.isEmpty())
            x += QStringLiteral("<Parent>%1</Parent>\r\n").arg(parent);
        return x + QStringLiteral("</Client>\r\n");
    }
    // The record a remote identifier stands for; empty when none does.
    QString idOf(const QString& ref)
    {
        // Looks among the identifiers of clients under plan 1, so the same sync_id kept for
        // another table or plan does not count.
        const QString id = value("select rec_id from tbExchangeID where exchangePlan_id = 1 and sync_id = '" + ref +
                                 "' and table_id = " + tableId);
        return id == "<no row>" ? QString() : id;
    }
    int clients() { return value("select count(*) from tbClient").toInt(); }

    // Not owned: it points at the server shared by the suite.
    InProcessServer* srv = nullptr;
    std::unique_ptr<TJClient> client;
    QString tableId;
};

TEST_F(ServerExchangeLoadTest, NewIdentifiersMakeRecordsKnownOnesAreUpdatedOldMessagesArePassedOver)
{
    const int before = clients();
    put("2026_01_01_10_00_00.xml", 1, record("B-1", "ООО &amp; Ко", "7701000001") + record("B-2", "ИП Лебедев"));
    EXPECT_EQ(load(), QString());
    EXPECT_EQ(clients(), before + 2);
    const QString first = idOf("B-1");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(value("select name || '|' || inn from tbClient where id = " + first), "ООО & Ко|7701000001");
    EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "1");
    // What came from plan 1 is not owed back to it; the other plan still hears of it.
    EXPECT_EQ(value("select sync_unload from tbClient where id = " + first), "2");

    // The next message, in a name after the first, renames; the first is not read again.
    put("2026_01_01_10_00_00_1.xml", 2, record("B-1", "ООО Ко и партнёры"));
    EXPECT_EQ(load(), QString());
    EXPECT_EQ(clients(), before + 2);
    // The second message carries no INN element, and the INN from the first one stays.
    EXPECT_EQ(value("select name || '|' || inn from tbClient where id = " + first), "ООО Ко и партнёры|7701000001");
    EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "2");

    // A message numbered as one received already changes nothing.
    put("2026_01_02_10_00_00.xml", 2, record("B-3", "Повтор"));
    // The file's name is new, but its number 2 is not past the received number 2, so the number
    // decides and not the name.
    EXPECT_EQ(load(), QString());
    EXPECT_EQ(clients(), before + 2);

    // Elements the plan does not load are told once, and the rest loads.
    put("2026_01_02_11_00_00.xml", 3,
        "<Payment><Sum>1</Sum></Payment>\r\n<Payment><Sum>2</Sum></Payment>\r\n" + record("B-4", "ООО Четвёртый"));
    EXPECT_EQ(load(), "Файл \"2026_01_02_11_00_00.xml\", строка 4: элементы <Payment> не загружаются планом обмена.");
    EXPECT_FALSE(idOf("B-4").isEmpty());

    // A relaying plan passes what it brought on to itself as well.
    sql("update tbExchangePlan set relaying = 1 where id = 1");
    put("2026_01_03_10_00_00.xml", 4, record("B-2", "ИП Лебедев А.А."));
    EXPECT_EQ(load(), QString());
    // The value is a sum of plan bits: 2 for the other plan, as after the first message, plus 1
    // for plan 1 itself.
    EXPECT_EQ(value("select sync_unload from tbClient where id = " + idOf("B-2")), "3");
}

TEST_F(ServerExchangeLoadTest, AMessageNotForThePlanOrBrokenStopsTheRunNamingTheFile)
{
    struct Case {
        const char* name;
        // Kept as a function so that the file is written inside the loop, after the folder has
        // been emptied.
        std::function<void()> put;
        // Compared as a beginning, because the broken XML case goes on with the parser's own words
        // after the line number.
        const char* reason;
    };
    const Case cases[] = {
        {"another sender", [&] { put("a.xml", 1, record("X-1", "Чужой"), "OTHER"); },
         "raised: Файл \"a.xml\": сообщение плана \"Бухгалтерия\" от узла \"OTHER\" узлу \"ZX\" не относится к плану обмена "
         "\"Бухгалтерия\" (от узла \"BUH\" узлу \"ZX\")."},
        {"broken XML", [&] { put("b.xml", 1, "<Client>\r\n<Ref>X-1</Ref>\r\n<Name>a < b</Name>\r\n</Client>\r\n"); },
         "raised: Файл \"b.xml\", строка 6: "},
        {"a DTD",
         [&] {
             // Written by hand because put would wrap the text in a message, while a DOCTYPE has
             // to stand before the root element. The file has no header either, so the expected
             // reason also shows that the DTD is refused first.
             ASSERT_TRUE(QDir().mkpath(QDir(srv->dataDir()).filePath("files/Exchange/Бухгалтерия/In")));
             QFile f(QDir(srv->dataDir()).filePath("files/Exchange/Бухгалтерия/In/c.xml"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("<!DOCTYPE a [<!ENTITY x \"y\">]>\n<a/>");
         },
         "raised: Файл \"c.xml\", строка 1: объявление DTD не допускается."},
    };
    const int before = clients();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused file stops the run, so one left from the case before would be met again and
        // hide this one.
        QDir(QDir(srv->dataDir()).filePath("files/Exchange/Бухгалтерия/In")).removeRecursively();
        c.put();
        const QString reason = load();
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_EQ(clients(), before);
        EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "0");
    }
}

TEST_F(ServerExchangeLoadTest, ABrokenRecordSpoilsAWholeTransactionOrOnlyItself)
{
    // The second record's INN does not fit its column.
    const QString body = record("T-1", "Первый") + record("T-2", "Второй", "1234567890123456789") +
                         record("T-3", "Третий");
    const int before = clients();
    sql("update tbExchangePlan set oneTransaction = 1 where id = 1");
    put("m1.xml", 1, body);
    const QString whole = load();
    // The message's second record starts on its eighth line.
    EXPECT_TRUE(whole.startsWith("raised: Файл \"m1.xml\", строка 8: ")) << whole.toStdString();
    EXPECT_EQ(clients(), before);
    // The number goes back with the records, which lets the same file be loaded again below
    // without writing it anew.
    EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "0");

    sql("update tbExchangePlan set oneTransaction = 0 where id = 1");
    const QString alone = load();
    // Logged, and the run goes on: the card shows it all the same.
    EXPECT_TRUE(alone.startsWith("Файл \"m1.xml\", строка 8: ")) << alone.toStdString();
    EXPECT_EQ(clients(), before + 2);
    EXPECT_TRUE(idOf("T-2").isEmpty());
    EXPECT_FALSE(idOf("T-3").isEmpty());
    // The message counts as received although T-2 was left out, so a further run would pass it
    // over and not try that record again.
    EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "1");
}

TEST_F(ServerExchangeLoadTest, AReferenceToARecordLaterInTheMessageNeedsTheSecondPass)
{
    // P-1 names F-1 as its parent, and F-1 comes after it in the body.
    const QString body = record("P-1", "Покупатель", QString(), "F-1")
                         + QStringLiteral("<Client>\r\n<Ref>F-1</Ref>\r\n<IsFolder>1</IsFolder>\r\n"
                                          "<Name>Новая папка</Name>\r\n</Client>\r\n");
    put("m1.xml", 1, body);
    const QString single = load();
    EXPECT_TRUE(single.endsWith("элемент \"Контрагенты\": объект с идентификатором \"F-1\" (поле parent_id) не найден."))
        << single.toStdString();
    EXPECT_TRUE(idOf("P-1").isEmpty());

    // The single pass took the message as received and made the folder F-1. The number, the folder
    // and its identifier are all undone, or the file would be passed over, or the reference would
    // find F-1 already there and prove nothing about the second pass.
    sql("update tbExchangePlan set doublePass = 1, recvNumber = 0 where id = 1");
    sql("delete from tbClient where name = 'Новая папка'");
    sql("delete from tbExchangeID where sync_id = 'F-1'");
    EXPECT_EQ(load(), QString());
    ASSERT_FALSE(idOf("P-1").isEmpty());
    EXPECT_EQ(value("select parent_id from tbClient where id = " + idOf("P-1")), idOf("F-1"));
}

TEST_F(ServerExchangeLoadTest, DocumentsUpToTheProhibitionDateAreLeftAndLogged)
{
    // The table row and the date below stay in the shared database. The date has no effect on a
    // plan without ignoreOldDocs, which SetUp clears.
    sql("insert into tbExchangePlanTable (id, exchangePlan_id, table_id, caption, template) select 14500, 1, id, "
        "'Отпуска', '<Leave><Ref>#@id#</Ref><No>#docNo#</No><Dt>#docDt#</Dt><Firm>#firm_id#</Firm></Leave>' "
        "from tbTable "
        "where name = 'tbDocEmployeeLeave'");
    sql("update or insert into tbConst (constType, constValue) values (5, '01.03.2026 00:00:00') matching (constType)");
    const auto leave = [](const char* ref, const char* no, const char* dt) {
        return QStringLiteral("<Leave>\r\n<Ref>%1</Ref>\r\n<No>%2</No>\r\n<Dt>%3</Dt>\r\n<Firm>1</Firm>\r\n</Leave>\r\n")
            .arg(QLatin1String(ref), QString::fromUtf8(no), QLatin1String(dt));
    };
    const QString body = leave("L-1", "ОТ-900", "2026-03-01T00:00:00") + leave("L-2", "ОТ-901", "2026-03-02T09:30:00");
    // Without the plan's mark both go in.
    put("m1.xml", 1, body);
    EXPECT_EQ(load(), QString());
    EXPECT_EQ(value("select count(*) from tbDocEmployeeLeave where docNo in ('ОТ-900', 'ОТ-901')"), "2");

    sql("update tbExchangePlan set ignoreOldDocs = 1 where id = 1");
    // L-1 is dated exactly at the prohibition date and is left, as the date itself is still
    // prohibited; L-2 is a day later and is updated. Both are known by now, so the mark holds back
    // updates as well as new documents.
    put("m2.xml", 2, leave("L-1", "ОТ-900 изм.", "2026-03-01T00:00:00") + leave("L-2", "ОТ-901 изм.", "2026-03-02T09:30:00"));
    EXPECT_EQ(load(), "Файл \"m2.xml\", строка 4: документ от 01.03.2026 00:00:00 не загружен: он не позже даты "
                      "запрета загрузки 01.03.2026 00:00:00.");
    EXPECT_EQ(value("select list(docNo, '|') from (select docNo from tbDocEmployeeLeave where docNo starting with "
                    "'ОТ-90' order by docNo)"),
              "ОТ-900|ОТ-901 изм.");
    // A document left out does not hold the message back: its number is still taken as received.
    EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "2");
}

TEST(ExchangeMessages, TheReaderKeepsToItsLimits)
{
    const auto reason = [](const QByteArray& bytes) {
        try {
            ReadExchangeMessage(bytes, "m.xml");
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    };
    // The elements are never closed, yet the reason is the depth: the limit is met before the
    // reader gets to the end of the text.
    QByteArray deep = "<M><Header><MessageNo>1</MessageNo></Header><Body>";
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    EXPECT_EQ(reason(deep), "Файл \"m.xml\", строка 1: элементы вложены глубже 32 уровней.");
    EXPECT_EQ(reason("<M><Body/></M>"), "Файл \"m.xml\", строка 1: в сообщении нет заголовка (Header).");
    EXPECT_EQ(reason("<M><Header><MessageNo>x</MessageNo></Header><Body/></M>"),
              "Файл \"m.xml\", строка 1: номер сообщения \"x\" не является числом.");
    EXPECT_EQ(reason("<M><Header><MessageNo>3</MessageNo></Header>\n</M>"),
              "Файл \"m.xml\", строка 1: в сообщении нет тела (Body).");
    // The prefix here is neither the one put writes nor absent as in the texts above, so elements
    // are told by their local names. A direct child of the body becomes a record, and its text
    // comes out with entities resolved.
    const TExchangeMessage m = ReadExchangeMessage("<p:M xmlns:p=\"u\"><p:Header><p:To>ZX</p:To><p:MessageNo>3"
                                                   "</p:MessageNo></p:Header><p:Body><R><a>1 &amp; 2</a></R>"
                                                   "</p:Body></p:M>",
                                                   "m.xml");
    EXPECT_EQ(m.to, "ZX");
    EXPECT_EQ(m.number, 3);
    // Stops the test on a wrong count, before the first record is read.
    ASSERT_EQ(m.records.size(), 1u);
    EXPECT_EQ(m.records[0].child("a")->text, "1 & 2");
}

} // namespace
