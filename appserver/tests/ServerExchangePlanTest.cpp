// Exchange plans on zx-server: the plan's message written by task type 13
// (full and incremental, the identifiers kept, a failure told as the log's
// last line), the description saved and loaded back by requests 48 and 49
// with hostile descriptions refused whole, and the numbering of elements
// that the plan card's order buttons rely on.

#include "appserver/ExchangePlanXml.h"
#include "appserver/ExchangeUnloadTask.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerExchangePlanTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServerExchangePlanTest : public ::testing::Test {
protected:
    // Each test its own database: they move message numbers and bits.
    void SetUp() override
    {
        srv = std::make_unique<InProcessServer>();
        client = srv->client();
    }
    void TearDown() override
    {
        client.reset();
        srv.reset();
    }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    void sql(const QString& text) { TSystemRequests(*client).execSQL(text); }
    int count(const QString& sql) { return value(sql).toInt(); }

    // The run as the plan card starts it; the reason of a failure, empty on success.
    QString unload(qint64 planId, int unloading)
    {
        // The documents the plan card sends.
        const QString definitions =
            QStringLiteral("<parameters><parameter><name>exchangePlan</name><type>modal</type><hidden>true</hidden>"
                           "<isExpression>false</isExpression></parameter><parameter><name>unloading</name>"
                           "<type>checkBox</type><value>%1</value><isExpression>false</isExpression></parameter>"
                           "<parameter><name>loading</name><type>checkBox</type><value>0</value>"
                           "<isExpression>false</isExpression></parameter></parameters>")
                .arg(unloading);
        const QString values =
            QStringLiteral("<params><parameter><name>exchangePlan</name><value>%1</value></parameter></params>")
                .arg(planId);
        TSystemRequests requests(*client);
        try {
            const int step = requests.startStepByType(13, QString(), definitions, values, false, 90);
            return requests.getStepLastMessage(step);
        } catch (const Error& e) {
            return QStringLiteral("raised: ") + e.message();
        }
    }
    QString outFolder() { return QDir(srv->dataDir()).filePath(QStringLiteral("files/Exchange/Бухгалтерия/Out")); }
    QDomDocument message(int number)
    {
        QFile file(QDir(outFolder()).filePath(QStringLiteral("Message_ZX_BUH_%1.xml").arg(number)));
        QDomDocument doc;
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QString error;
        EXPECT_TRUE(doc.setContent(file.readAll(), false, &error)) << error.toStdString();
        return doc;
    }
    // The records of the message's body of one kind.
    static int records(const QDomDocument& doc, const QString& element)
    {
        int n = 0;
        const QDomElement body = doc.documentElement().firstChildElement("v8msg:Body");
        for (QDomElement e = body.firstChildElement(element); !e.isNull(); e = e.nextSiblingElement(element))
            ++n;
        return n;
    }
    static QStringList texts(const QDomDocument& doc, const QString& element, const QString& child)
    {
        QStringList list;
        const QDomNodeList nodes = doc.elementsByTagName(element);
        for (int i = 0; i < nodes.size(); ++i)
            list << nodes.at(i).firstChildElement(child).text();
        return list;
    }
    QStringList column(const QString& sql)
    {
        RecordingSink sink;
        Select(*client, sink, sql);
        QStringList list;
        for (const auto& row : sink.rows)
            list << (row[0].isNull() ? QString() : row[0].toString());
        return list;
    }

    std::unique_ptr<InProcessServer> srv;
    std::unique_ptr<TJClient> client;
};

TEST_F(ServerExchangePlanTest, AFullUnloadingWritesEveryRowAndRaisesTheMessageNumber)
{
    EXPECT_EQ(unload(1, 2), QString());
    EXPECT_EQ(value("select messNumber from tbExchangePlan where id = 1"), "1");
    const QDomDocument doc = message(1);
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), "v8msg:Message");
    const QDomElement header = root.firstChildElement("v8msg:Header");
    EXPECT_EQ(header.firstChildElement("v8msg:ExchangePlan").text(), "Бухгалтерия");
    EXPECT_EQ(header.firstChildElement("v8msg:From").text(), "ZX");
    EXPECT_EQ(header.firstChildElement("v8msg:To").text(), "BUH");
    EXPECT_EQ(header.firstChildElement("v8msg:MessageNo").text(), "1");
    EXPECT_EQ(header.firstChildElement("v8msg:ReceivedNo").text(), "0");

    QStringList names = texts(doc, "Client", "Name");
    QStringList stored = column("select name from tbClient");
    names.sort();
    stored.sort();
    EXPECT_EQ(names, stored);
    // The goods' filter lets the marked ones stay behind.
    EXPECT_EQ(records(doc, "Item"), count("select count(*) from tbNomenclature where isDeleted = 0"));
    EXPECT_EQ(records(doc, "Firm"), count("select count(*) from tbFirm"));
    EXPECT_EQ(records(doc, "Unit"), count("select count(*) from tbOKEI"));
    // The unloading order: firms, units, clients, goods.
    const QDomElement body = root.firstChildElement("v8msg:Body");
    EXPECT_EQ(body.firstChildElement().tagName(), "Firm");
    EXPECT_EQ(body.lastChildElement().tagName(), "Item");

    // Identifiers: those kept stay, the others are made from the template and kept.
    const QString tableId = value("select id from tbTable where name = 'tbNomenclature'");
    const QStringList refs = texts(doc, "Item", "Ref");
    EXPECT_TRUE(refs.contains("00000001-0000-0000-0000-000000000010"));
    const QString made = "00000001-" + tableId.rightJustified(4, '0') + "-0000-0000-000000000012";
    EXPECT_TRUE(refs.contains(made)) << refs.join(' ').toStdString();
    EXPECT_EQ(value("select sync_id from tbExchangeID where exchangePlan_id = 1 and rec_id = 12 and table_id = " +
                    tableId),
              made);
    // A goods item's unit is its unit's identifier; an empty parent the null one.
    const QString unitTable = value("select id from tbTable where name = 'tbOKEI'");
    for (const QString& unit : texts(doc, "Item", "Unit"))
        EXPECT_TRUE(unit == "00000000-0000-0000-0000-000000000000"
                    || unit.startsWith("00000001-" + unitTable.rightJustified(4, '0')))
            << unit.toStdString();
}

TEST_F(ServerExchangePlanTest, OnlyAChangedClientGoesIntoTheNextMessage)
{
    ASSERT_EQ(unload(1, 2), QString());
    sql("update tbClient set name = 'ООО \"Ромашка & К\"' where id = (select min(id) from tbClient where isFolder = 0)");
    // Both plans are owed the change, the deleted-marked one too: it keeps its bit.
    EXPECT_EQ(value("select sync_unload from tbClient where id = (select min(id) from tbClient where isFolder = 0)"),
              "3");
    ASSERT_EQ(unload(1, 1), QString());
    EXPECT_EQ(value("select messNumber from tbExchangePlan where id = 1"), "2");
    const QDomDocument doc = message(2);
    EXPECT_EQ(texts(doc, "Client", "Name"), QStringList{"ООО \"Ромашка & К\""});
    EXPECT_EQ(records(doc, "Item"), 0);
    EXPECT_EQ(records(doc, "Firm"), 0);
    // Plan 1's bit is cleared, the other plan's stays.
    EXPECT_EQ(value("select sync_unload from tbClient where id = (select min(id) from tbClient where isFolder = 0)"),
              "2");
    // Nothing changed since: an empty message, and still a message.
    ASSERT_EQ(unload(1, 1), QString());
    EXPECT_EQ(records(message(3), "Client"), 0);
}

TEST_F(ServerExchangePlanTest, ADeletionGoesOutByTheDeletionTemplate)
{
    ASSERT_EQ(unload(1, 2), QString());
    sql("insert into tbClient (id, name) values (14400, 'Временный клиент')");
    ASSERT_EQ(unload(1, 1), QString());
    EXPECT_EQ(texts(message(2), "Client", "Name"), QStringList{"Временный клиент"});
    const QString ref = value("select sync_id from tbExchangeID where exchangePlan_id = 1 and rec_id = 14400");
    EXPECT_FALSE(ref.isEmpty());
    sql("delete from tbClient where id = 14400");
    ASSERT_EQ(unload(1, 1), QString());
    EXPECT_EQ(texts(message(3), "ClientDeleted", "Ref"), QStringList{ref});
    EXPECT_EQ(records(message(3), "Client"), 0);
    // Sent to plan 1; the marked plan still owes it.
    EXPECT_EQ(value("select sync_unload from tbSyncDeletion where rec_id = 14400"), "2");
}

TEST_F(ServerExchangePlanTest, AFailedRunTellsWhyAndChangesNothing)
{
    struct Case {
        const char* name;
        const char* change;
        const char* reason;
    };
    const Case cases[] = {
        {"outside", "update tbExchangePlan set outPath = '/etc' where id = 1",
         "Папка исходящих файлов \"/etc\" лежит вне папки данных сервера."},
        {"climbing", "update tbExchangePlan set outPath = 'Exchange/../../..' where id = 1",
         "Папка исходящих файлов \"Exchange/../../..\" лежит вне папки данных сервера."},
        {"no folder", "update tbExchangePlan set outPath = null where id = 1",
         "У плана обмена \"Бухгалтерия\" не указана папка исходящих файлов."},
        {"unknown field",
         "update tbExchangePlanTable set template = '<X>#nosuch#</X>' where id = 14401",
         "Элемент \"Единицы измерения\": в таблице tbOKEI нет поля nosuch."},
        {"no message tag", "update tbExchangePlan set fileTemplate = '<a/>' where id = 1",
         "В шаблоне файла плана обмена \"Бухгалтерия\" нет метки #Message#."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("update tbExchangePlan set outPath = 'Exchange/Бухгалтерия/Out', fileTemplate = null where id = 1");
        sql("update tbExchangePlanTable set template = '<Unit><Ref>#@id#</Ref></Unit>' where id = 14401");
        sql("update tbClient set name = name where id = (select min(id) from tbClient)");
        sql(QString::fromUtf8(c.change));
        const QString before = value("select count(*) from tbExchangeID");
        const QString reason = unload(1, 1);
        EXPECT_TRUE(reason.endsWith(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_EQ(value("select messNumber from tbExchangePlan where id = 1"), "0");
        EXPECT_EQ(value("select count(*) from tbExchangeID"), before);
        EXPECT_NE(value("select bin_and(sync_unload, 1) from tbClient where id = (select min(id) from tbClient)"), "0");
    }
    EXPECT_FALSE(QFile::exists(QDir(outFolder()).filePath("Message_ZX_BUH_1.xml")));
}

TEST_F(ServerExchangePlanTest, APlanSavedAndLoadedBackIsTheSame)
{
    TSystemRequests requests(*client);
    sql("update tbExchangePlanTable set template = 'a' || ascii_char(13) || ascii_char(10) || 'b & <c>' "
        "where id = 14400");
    const QString saved = requests.getExchangePlanXML(1);
    const QString mask = value("select mask from tbExchangePlan where id = 1");
    // A new plan takes the description whole, in the same order.
    sql("insert into tbExchangePlan (id, name, thisNode, remoteNode, mask, messNumber) values "
        "(14401, 'Копия', 'A', 'B', 4, 7)");
    // Through a file written in CR LF lines and read back as the card does.
    QString asFile = saved;
    asFile.replace("\n", "\r\n");
    requests.setExchangePlanXML(14401, asFile);
    EXPECT_EQ(requests.getExchangePlanXML(14401), saved);
    EXPECT_EQ(column("select t.name from tbExchangePlanTable e join tbTable t on t.id = e.table_id "
                     "where e.exchangePlan_id = 14401 order by e.unloadOrderNumber"),
              (QStringList{"tbFirm", "tbOKEI", "tbClient", "tbNomenclature"}));
    EXPECT_EQ(value("select template from tbExchangePlanTable where exchangePlan_id = 14401 and unloadOrderNumber = 1"),
              "a\r\nb & <c>");
    EXPECT_EQ(value("select mask || ' ' || messNumber from tbExchangePlan where id = 14401"), "4 7");
    // Loading the plan's own description back changes nothing.
    requests.setExchangePlanXML(1, saved);
    EXPECT_EQ(requests.getExchangePlanXML(1), saved);
    EXPECT_EQ(value("select mask from tbExchangePlan where id = 1"), mask);
}

TEST_F(ServerExchangePlanTest, AHostileDescriptionIsRefusedWholeAndSaysWhy)
{
    TSystemRequests requests(*client);
    const QString saved = requests.getExchangePlanXML(1);
    const auto replaced = [&](const QString& from, const QString& to) {
        QString text = saved;
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        return text.replace(from, to);
    };
    struct Case {
        const char* name;
        QString xml;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not XML", "это не XML", "Файл не является описанием плана обмена"},
        {"cut short", saved.left(saved.size() / 2), "Файл не является описанием плана обмена"},
        {"other root", "<plan/>", "корневой элемент \"plan\" вместо \"exchangePlan\""},
        {"unknown table", replaced("table=\"tbOKEI\"", "table=\"tbNoSuchTable\""),
         "Таблица \"tbNoSuchTable\" из описания плана обмена не найдена в базе данных."},
        {"required field missing", replaced("<thisNode>ZX</thisNode>", ""),
         "В описании плана обмена нет поля \"thisNode\" (план обмена)."},
        {"required field empty", replaced("<remoteNode>BUH</remoteNode>", "<remoteNode> </remoteNode>"),
         "не заполнено обязательное поле \"remoteNode\""},
        {"bad flag", replaced("<isMaster>1</isMaster>", "<isMaster>yes</isMaster>"), "поле \"isMaster\" должно быть 0 или 1"},
        {"unknown element", replaced("<relaying>", "<mask>9</mask><relaying>"), "неизвестный элемент \"mask\""},
        {"table twice", replaced("table=\"tbOKEI\"", "table=\"tbFirm\""), "таблица \"tbFirm\" указана дважды"},
        {"entity bomb",
         "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><exchangePlan>&b;"
         "</exchangePlan>",
         "объявление типа документа не допускается"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            requests.setExchangePlanXML(1, c.xml);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        EXPECT_EQ(requests.getExchangePlanXML(1), saved);
    }
}

TEST_F(ServerExchangePlanTest, ElementsAreNumberedLastAndADeletionLeavesNoGap)
{
    const auto numbers = [&](int plan) {
        return column(QStringLiteral("select unloadOrderNumber from tbExchangePlanTable where exchangePlan_id = %1 "
                                     "order by unloadOrderNumber")
                          .arg(plan))
            .join(' ');
    };
    EXPECT_EQ(numbers(1), "1 2 3 4");
    sql("insert into tbExchangePlanTable (exchangePlan_id, table_id) select 1, id from tbTable where name = 'tbStep'");
    EXPECT_EQ(value("select unloadOrderNumber from tbExchangePlanTable t join tbTable b on b.id = t.table_id "
                    "where t.exchangePlan_id = 1 and b.name = 'tbStep'"),
              "5");
    sql("delete from tbExchangePlanTable where id = 14401");
    EXPECT_EQ(numbers(1), "1 2 3 4");
    EXPECT_EQ(value("select unloadOrderNumber from tbExchangePlanTable where id = 14402"), "2");
    // Another plan's numbers are its own.
    sql("insert into tbExchangePlanTable (exchangePlan_id, table_id) select 14400, id from tbTable where name = 'tbStep'");
    EXPECT_EQ(numbers(14400), "1");
    sql("insert into tbExchangePlanConverter (exchangePlan_id, caption) values (1, 'Второй')");
    sql("delete from tbExchangePlanConverter where id = 14400");
    EXPECT_EQ(value("select unloadOrderNumber from tbExchangePlanConverter where exchangePlan_id = 1"), "1");
}

TEST(ExchangeTemplates, FieldsIdentifiersAndTextStayApart)
{
    struct Case {
        const char* text;
        const char* parts; // field marks in brackets, identifiers with '@'
    };
    const Case cases[] = {
        {"<a>#name#</a>", "<a>|[name]|</a>"},
        {"#@id##name#", "[@id]|[name]"},
        {"# not a mark # #", "# not a mark # #"},
        {"##", "##"},
        {"a#b", "a#b"},
        {"#@#", "#@#"},
        {"<x>#@client_id#</x>#", "<x>|[@client_id]|</x>#"},
    };
    for (const Case& c : cases) {
        QStringList parts;
        for (const auto& p : TExchangeUnloadTask::parseTemplate(QString::fromUtf8(c.text)))
            parts << (p.field ? QStringLiteral("[%1%2]").arg(p.identifier ? "@" : "", p.text) : p.text);
        EXPECT_EQ(parts.join('|'), QString::fromUtf8(c.parts)) << c.text;
    }
}

TEST(ExchangeTemplates, IdentifiersFillTheirRunsOrRefuse)
{
    const QString pattern = "00000001-TTTT-IIII-IIII-IIIIIIIIIIII";
    EXPECT_EQ(TExchangeUnloadTask::identifierFromTemplate(pattern, 12, 345), "00000001-0012-0000-0000-000000000345");
    EXPECT_EQ(TExchangeUnloadTask::identifierFromTemplate(pattern, 1, 12345678901234567LL),
              "00000001-0001-0001-2345-678901234567");
    EXPECT_THROW(TExchangeUnloadTask::identifierFromTemplate(pattern, 10000, 1), Error);
    EXPECT_EQ(TExchangeUnloadTask::identifierFromTemplate("fixed", 1, 2), "fixed");
    EXPECT_EQ(TExchangeUnloadTask::escaped("a<b>&\"c'\x01"), "a&lt;b&gt;&amp;&quot;c&apos;&#x1;");
    EXPECT_EQ(TExchangeUnloadTask::fileName("ZX", "../etc", 3), "Message_ZX____etc_3.xml");
}

} // namespace
