// Documents on zx-server: the journal row that follows every save, the
// posting rules run after a post array, the numbers numerators give and the
// posting break that an out-of-order save sets.

#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerDocumentJournalTest, "e2e");
ZX_SUITE_LABELS(ServerNumberingTest, "e2e");
ZX_SUITE_LABELS(ServerRepostingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

struct TJournalSaleLine {
    int nomenclature = 0;
    double amount = 0;
};

// A sale card's tables: the header and its lines, saved by one post array.
class JournalSaleCard {
public:
    explicit JournalSaleCard(TJClient& client)
    {
        doc.JClient = &client;
        doc.TableName = "tbDocSale";
        doc.PostedFields = {"isActual", "docNo", "docDate", "docDt", "firm_id", "client_id", "amount"};
        lines.JClient = &client;
        lines.TableName = "tbDocSaleDetail";
        lines.PostedFields = {"docSale_id", "nomenclature_id", "okei_id", "quantity", "price", "amount"};
    }

    void open(qint64 id)
    {
        doc.SQL = {QStringLiteral("select id, isActual, docNo, docDate, docDt, firm_id, client_id, amount "
                                  "from tbDocSale where id = %1")
                       .arg(id)};
        doc.selectFromDB(30);
        lines.SQL = {QStringLiteral("select id, docSale_id, nomenclature_id, okei_id, quantity, price, amount "
                                    "from tbDocSaleDetail where docSale_id = %1")
                         .arg(id)};
        lines.selectFromDB(30);
        lines.setMasterSource(&doc, "id", "docSale_id");
    }

    // A new sale: its header set, its lines added, the whole saved; the new id.
    qint64 create(const QString& docNo, const QDateTime& dt, std::optional<int> client, double amount,
                  const std::vector<TJournalSaleLine>& saleLines, bool posted = true)
    {
        open(-1);
        doc.append();
        doc.fieldByName("isActual")->setAsInteger(posted ? 1 : 0);
        doc.fieldByName("docNo")->setAsString(docNo);
        doc.fieldByName("docDate")->setAsDateTime(QDateTime(dt.date(), QTime(0, 0)));
        doc.fieldByName("docDt")->setAsDateTime(dt);
        doc.fieldByName("firm_id")->setAsInteger(1);
        if (client)
            doc.fieldByName("client_id")->setAsInteger(*client);
        doc.fieldByName("amount")->setAsFloat(amount);
        for (const TJournalSaleLine& l : saleLines) {
            lines.append();
            lines.fieldByName("nomenclature_id")->setAsInteger(l.nomenclature);
            lines.fieldByName("okei_id")->setAsInteger(1);
            lines.fieldByName("quantity")->setAsInteger(1);
            lines.fieldByName("price")->setAsFloat(l.amount);
            lines.fieldByName("amount")->setAsFloat(l.amount);
            lines.post();
        }
        const qint64 id = doc.applyToDB();
        doc.post();
        return id;
    }

    TJTable doc;
    TJTable lines;
};

QDateTime saleAt(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

class ServerDocumentJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = server.client();
        saleTable = value("select id from tbTable where name = 'tbDocSale'");
    }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    QString journalKey(qint64 id) const { return saleTable + QLatin1Char('-') + QString::number(id); }
    QString journal(qint64 id, const char* columns)
    {
        return value(QStringLiteral("select %1 from tbDocJourn where id = '%2'").arg(QLatin1String(columns),
                                                                                    journalKey(id)));
    }
    QString breakDate() { return value("select min(breakDt) from tbPostingBreak"); }

    // The journal's tests restart the server over tables changed meanwhile:
    // each start checks the machinery as a server does over a found database.
    InProcessServer server{[](TServerConfig& c) { c.checkDocumentMachinery = true; }};
    std::unique_ptr<TJClient> client;
    QString saleTable;
};

TEST_F(ServerDocumentJournalTest, JournalRowFollowsTheSaleThroughInsertUpdateAndDelete)
{
    auto ivanov = server.client(QStringLiteral("ivanov"), QStringLiteral("123"));
    JournalSaleCard card(*ivanov);
    const qint64 id = card.create(QStringLiteral("Т-1"), saleAt("2026-03-02 10:00"), 2, 150, {{10, 100}, {11, 50}});
    ASSERT_GT(id, 0);

    const QString author = value("select id from tbUser where login = 'ivanov'");
    EXPECT_EQ(journal(id, "table_id, docId, docNo, docDt, firm_id, client_id, amount, isActual, hasActError"),
              QStringLiteral("%1 %2 Т-1 02.03.2026 10:00:00 1 2 150 1 0").arg(saleTable).arg(id));
    EXPECT_EQ(journal(id, "sys_user_id"), author);
    EXPECT_EQ(journal(id, "iif(sys_ins is null or postingDt is null, 0, 1)"), "1");
    const QString created = journal(id, "sys_ins");

    // Saved again by another user: the amount follows the lines whatever
    // was sent, the author and the creation time stay, and the rule now
    // finds no client.
    JournalSaleCard admin(*client);
    admin.open(id);
    admin.doc.edit();
    admin.doc.fieldByName("amount")->setAsFloat(175);
    admin.doc.fieldByName("client_id")->clear();
    admin.doc.applyToDB();
    EXPECT_EQ(journal(id, "amount, hasActError"), "150 1");
    EXPECT_EQ(journal(id, "sys_user_id"), author);
    EXPECT_EQ(journal(id, "sys_ins"), created);

    // A row written by SQL on the connection is kept as well.
    ExecSql(*client, QStringLiteral("update tbDocSale set note = 'срочно', client_id = 3 where id = %1").arg(id));
    EXPECT_EQ(journal(id, "note, client_id"), "срочно 3");

    ExecSql(*client, QStringLiteral("delete from tbDocSale where id = %1").arg(id));
    EXPECT_EQ(journal(id, "id"), "<no row>");
}

TEST_F(ServerDocumentJournalTest, DemoDocumentsHaveRowsWithTheirAuthor)
{
    EXPECT_EQ(value("select count(*) from tbDocSale"),
              value(QStringLiteral("select count(*) from tbDocJourn where table_id = %1").arg(saleTable)));
    EXPECT_EQ(journal(10, "docNo, sys_user_id"),
              QStringLiteral("Р-00001 ") + value("select id from tbUser where login = 'Admin'"));
    // The demo sale short of goods, the weekly visit with a container
    // numbered 0, the receipt of loose dragée without a unit, the transfer
    // of more chips than Mytishchi held and the issue of more chocolate bars
    // than the warehouse holds, the operation that debits the revenue and
    // the service request needing a spare part without a price and the
    // round that skipped a trip number were posted by their rules, not typed.
    EXPECT_EQ(value("select list(t.name, ' ') from (select t.name from tbDocJourn j join tbTable t on t.id = "
                    "j.table_id where j.hasActError = 1 and j.isActual = 1 order by t.name) t"),
              "tbDocEmplDistr tbDocEntrance tbDocOperation tbDocSale tbDocServiceRequest tbDocShift tbDocVmService "
              "tbDocWaybill");
    // The one sale entered after the later ones breaks the posting order.
    EXPECT_EQ(breakDate(), DemoAt(-46, QTime(10, 20)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

// A document's movements are shown register by register, each field under
// its caption: a register field left without one would show the user its
// name.
TEST_F(ServerDocumentJournalTest, EveryShownFieldOfARegisterADocumentMovesHasACaption)
{
    const QString registers = QStringLiteral(
        "from rdb$relation_fields f where trim(f.rdb$relation_name) in (select distinct upper(g.name) from "
        "tbTableRegister x join tbTable g on g.id = x.register_id) and trim(f.rdb$field_name) not in ('ID', "
        "'TABLE_ID', 'DOCID', 'DOCNO', 'DOCDT_')");
    EXPECT_GT(value(QStringLiteral("select count(*) ") + registers).toInt(), 40);
    EXPECT_EQ(value(QStringLiteral("select list(trim(f.rdb$relation_name) || '.' || trim(f.rdb$field_name), ' ') ")
                    + registers
                    + QStringLiteral(" and not exists (select 1 from tbFieldCaption c where upper(c.table_name) = "
                                     "trim(f.rdb$relation_name) and upper(c.field_name) = trim(f.rdb$field_name))")),
              "null");
}

TEST_F(ServerDocumentJournalTest, PostingRuleWritesTheMessagesOfAPostedSaleOnly)
{
    struct TCase {
        const char* name;
        std::optional<int> client;
        double amount;
        std::vector<TJournalSaleLine> lines;
        bool posted;
        const char* actError; // as stored, "null" when none
        const char* hasActError;
    };
    const TCase cases[] = {
        {"everything right", 2, 100, {{10, 60}, {11, 40}}, true, "null", "0"},
        {"no client", std::nullopt, 100, {{10, 100}}, true, "Не указан контрагент.", "1"},
        {"no lines", 2, 0, {}, true, "В документе нет строк.", "1"},
        {"an amount off its lines takes theirs", 2, 150, {{10, 100}}, true, "null", "0"},
        {"two faults", std::nullopt, 0, {}, true, "Не указан контрагент.\r\nВ документе нет строк.", "1"},
        {"not posted", std::nullopt, 150, {}, false, "null", "0"},
    };
    JournalSaleCard card(*client);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = card.create(QStringLiteral("П-%1").arg(&c - cases), saleAt("2026-03-10 12:00"), c.client, c.amount,
                                      c.lines, c.posted);
        EXPECT_EQ(value(QStringLiteral("select actError from tbDocSale where id = %1").arg(id)),
                  QString::fromUtf8(c.actError));
        EXPECT_EQ(journal(id, "hasActError"), c.hasActError);
    }
}

TEST_F(ServerDocumentJournalTest, FixingAFailedSaleClearsItsErrors)
{
    JournalSaleCard card(*client);
    const qint64 id = card.create(QStringLiteral("Ф-1"), saleAt("2026-03-10 12:00"), std::nullopt, 100, {{10, 100}});
    ASSERT_EQ(journal(id, "hasActError"), "1");

    card.open(id);
    card.doc.edit();
    card.doc.fieldByName("client_id")->setAsInteger(5);
    card.doc.applyToDB();
    EXPECT_EQ(value(QStringLiteral("select actError from tbDocSale where id = %1").arg(id)), "null");
    EXPECT_EQ(journal(id, "hasActError"), "0");

    // Unposting a failing sale clears its errors too.
    card.doc.edit();
    card.doc.fieldByName("amount")->setAsFloat(1);
    card.doc.fieldByName("isActual")->setAsInteger(0);
    card.doc.applyToDB();
    EXPECT_EQ(journal(id, "isActual, hasActError"), "0 0");
}

// The posting rules see a document marked deleted as unposted, whatever its
// kind: a machine's stock correction leaves the goods register with its mark,
// comes back when the mark is taken off and leaves for good when deleted.
TEST_F(ServerDocumentJournalTest, AStockCorrectionMarkedDeletedLeavesTheRegisterUnmarkedComesBackAndDeletedGoes)
{
    const QString table = value("select id from tbTable where name = 'tbDocVmInventory'");
    ExecSql(*client, QStringLiteral("insert into tbDocVmInventory (id, isActual, docNo, docDt, firm_id) "
                                    "values (7100, 1, 'К-1', '%1', 1)")
                         .arg(DemoAt(-3, QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    ExecSql(*client, "insert into tbDocVmInventoryDetail (docVmInventory_id, vm_id, productType_id, cell_container, "
                     "nomenclature_id, real_quantity, reg_quantity, price) values (7100, 31, 1, '77', 14, 5, 0, 10)");
    ExecSql(*client, QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, 7100)").arg(table));
    const QString moved = QStringLiteral("select count(*) || ' ' || coalesce(sum(quantity_in), 0) from tbRegVMGoods "
                                         "where table_id = %1 and docId = 7100")
                              .arg(table);
    ASSERT_EQ(value(moved), "1 5.000000");

    TJTable row;
    row.JClient = client.get();
    row.TableName = "tbDocVmInventory";
    row.SQL = {QStringLiteral("select id from tbDocVmInventory where id = 7100")};
    row.selectFromDB(30);
    row.setDeletedMark(true, 30);
    EXPECT_EQ(value(moved), "0 0.000000");
    row.setDeletedMark(false, 30);
    EXPECT_EQ(value(moved), "1 5.000000");
    // Deleted for good, it takes its movements with it.
    ExecSql(*client, "delete from tbDocVmInventory where id = 7100");
    EXPECT_EQ(value(moved), "0 0.000000");
}

TEST_F(ServerDocumentJournalTest, PostedSaleSavedBeforeALaterPostedOneMovesTheBreakBack)
{
    ExecSql(*client, "delete from tbPostingBreak");
    // Far beyond the demo's documents, which follow the current date.
    JournalSaleCard card(*client);
    // After every posted sale, and unposted ones anywhere: no break.
    card.create(QStringLiteral("Б-1"), saleAt("2096-06-01 10:00"), 2, 10, {{10, 10}});
    card.create(QStringLiteral("Б-2"), saleAt("2096-01-01 10:00"), 2, 10, {{10, 10}}, false);
    EXPECT_EQ(breakDate(), "null");

    const qint64 early = card.create(QStringLiteral("Б-3"), saleAt("2096-05-01 10:00"), 2, 10, {{10, 10}});
    EXPECT_EQ(breakDate(), "01.05.2096 10:00:00");
    card.create(QStringLiteral("Б-4"), saleAt("2096-04-20 09:00"), 2, 10, {{10, 10}});
    EXPECT_EQ(breakDate(), "20.04.2096 09:00:00");
    // A later one moves nothing back.
    card.create(QStringLiteral("Б-5"), saleAt("2096-05-15 09:00"), 2, 10, {{10, 10}});
    EXPECT_EQ(breakDate(), "20.04.2096 09:00:00");

    // What the server writes itself is no save: attachments and posting
    // errors of an early document leave the break where it is.
    ExecSql(*client, "delete from tbPostingBreak");
    ExecSql(*client, QStringLiteral("update tbDocSale set attachment_count = 3, actError = 'x' where id = %1").arg(early));
    EXPECT_EQ(breakDate(), "null");
    // Deleting a posted document before later ones breaks the order too.
    ExecSql(*client, QStringLiteral("delete from tbDocSale where id = %1").arg(early));
    EXPECT_EQ(breakDate(), "01.05.2096 10:00:00");
}

TEST_F(ServerDocumentJournalTest, TableMadeADocumentGetsItsJournalAtTheNextStart)
{
    ExecSql(*client, "create table tdDocTest (id integer not null primary key, docNo varchar(10), "
                     "docDt timestamp, amount numeric(15, 2), isActual smallint, sys_user_id integer)");
    ExecSql(*client, "insert into tdDocTest (id, docNo, docDt, amount, isActual, sys_user_id) "
                     "values (7, 'Т-7', '2026-02-01 08:00:00', 12.5, 1, (select id from tbUser where login = 'ivanov'))");
    ExecSql(*client, "insert into tbTable (name, caption, tableType_id) values ('tdDocTest', 'Тест', 3)");
    const QString table = value("select id from tbTable where name = 'tdDocTest'");
    client.reset();

    server.server().stop();
    server.server().start();
    client = server.client();
    EXPECT_EQ(value(QStringLiteral("select docNo, amount, isActual from tbDocJourn where id = '%1-7'").arg(table)),
              "Т-7 12.5 1");
    EXPECT_EQ(value(QStringLiteral("select u.login from tbDocJourn j join tbUser u on u.id = j.sys_user_id "
                                   "where j.id = '%1-7'")
                        .arg(table)),
              "ivanov")
        << "written before it was a document, it keeps the author it names";
    ExecSql(*client, "insert into tdDocTest (id, docNo, docDt, amount) values (8, 'Т-8', '2026-02-02 08:00:00', 3)");
    EXPECT_EQ(value(QStringLiteral("select docNo, isActual from tbDocJourn where id = '%1-8'").arg(table)), "Т-8 0");

    // No longer a document: its rows leave the journal, its saves are not followed.
    ExecSql(*client, "update tbTable set tableType_id = 4 where name = 'tdDocTest'");
    client.reset();
    server.server().stop();
    server.server().start();
    client = server.client();
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where table_id = %1").arg(table)), "0");
    ExecSql(*client, "insert into tdDocTest (id, docNo) values (9, 'Т-9')");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where table_id = %1").arg(table)), "0");
}

// ---- Numbering -----------------------------------------------------------------

class ServerNumberingTest : public ServerDocumentJournalTest {
protected:
    // A numerator of the test's own, given to the sales.
    void useNumerator(const QString& prefix, int length, int periodicity, const QString& postfix = QString())
    {
        ++m_numerator;
        ExecSql(*client, QStringLiteral("insert into tbNumerator (id, name, prefix, postfix, numberLength, "
                                        "periodicity_id) values (%1, 'Тест %1', '%2', %3, %4, %5)")
                             .arg(m_numerator)
                             .arg(prefix, postfix.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + postfix + QLatin1Char('\''))
                             .arg(length)
                             .arg(periodicity));
        ExecSql(*client, QStringLiteral("update tbTable set numerator_id = %1 where name = 'tbDocSale'").arg(m_numerator));
    }

    // A sale inserted by SQL, its number as given (SQL text or null).
    QString insertSale(const char* dt, const QString& docNo = QStringLiteral("null"))
    {
        ++m_sale;
        ExecSql(*client, QStringLiteral("insert into tbDocSale (id, isActual, docNo, docDate, docDt, client_id) "
                                        "values (%1, 0, %2, '%3', '%4', 2)")
                             .arg(m_sale)
                             .arg(docNo, QLatin1String(dt).left(10), QLatin1String(dt)));
        return value(QStringLiteral("select docNo from tbDocSale where id = %1").arg(m_sale));
    }

    int m_numerator = 900;
    int m_sale = 90000;
};

TEST_F(ServerNumberingTest, MonthlyNumeratorCountsTwoSalesAndStartsAgainNextMonth)
{
    useNumerator(QStringLiteral("Р-"), 5, 4);
    JournalSaleCard card(*client);
    const qint64 first = card.create(QString(), saleAt("2026-01-10 10:00"), 2, 10, {{10, 10}});
    const qint64 second = card.create(QString(), saleAt("2026-01-20 10:00"), 2, 10, {{10, 10}});
    const qint64 next = card.create(QString(), saleAt("2026-02-01 10:00"), 2, 10, {{10, 10}});
    EXPECT_EQ(value(QStringLiteral("select docNo from tbDocSale where id = %1").arg(first)), "Р-00001");
    EXPECT_EQ(value(QStringLiteral("select docNo from tbDocSale where id = %1").arg(second)), "Р-00002");
    EXPECT_EQ(value(QStringLiteral("select docNo from tbDocSale where id = %1").arg(next)), "Р-00001");
    // The journal shows the number given.
    EXPECT_EQ(journal(second, "docNo"), "Р-00002");

    // A typed number stays and takes no number from the counter.
    EXPECT_EQ(insertSale("2026-01-25 10:00:00", QStringLiteral("'РУЧ-1'")), "РУЧ-1");
    EXPECT_EQ(insertSale("2026-01-26 10:00:00", QStringLiteral("''")), "Р-00003");
}

TEST_F(ServerNumberingTest, EachPeriodicityStartsCountingAgainAtItsPeriod)
{
    struct TCase {
        int periodicity;
        std::vector<const char*> dates;
        std::vector<const char*> numbers;
    };
    const TCase cases[] = {
        {1, {"2025-01-31 10:00:00", "2026-07-01 10:00:00"}, {"N-001", "N-002"}},
        {2, {"2025-12-31 23:59:00", "2026-01-01 00:00:00", "2026-12-31 10:00:00"}, {"N-001", "N-001", "N-002"}},
        {3, {"2026-03-31 10:00:00", "2026-04-01 10:00:00", "2026-06-30 10:00:00", "2026-07-01 10:00:00"},
         {"N-001", "N-001", "N-002", "N-001"}},
        {4, {"2026-01-31 23:00:00", "2026-02-01 01:00:00", "2026-02-28 10:00:00"}, {"N-001", "N-001", "N-002"}},
        {5, {"2026-01-10 09:00:00", "2026-01-10 18:00:00", "2026-01-11 09:00:00"}, {"N-001", "N-002", "N-001"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.periodicity);
        useNumerator(QStringLiteral("N-"), 3, c.periodicity);
        for (size_t i = 0; i < c.dates.size(); ++i)
            EXPECT_EQ(insertSale(c.dates[i]), QLatin1String(c.numbers[i])) << c.dates[i];
    }
}

TEST_F(ServerNumberingTest, NumberLongerThanTheColumnIsRefusedNotCut)
{
    useNumerator(QStringLiteral("ДЛИННЫЙ-ПРЕФИКС-"), 5, 1); // 16 + 5 > 20
    try {
        insertSale("2026-01-10 10:00:00");
        FAIL() << "saved";
    } catch (const Error& e) {
        // The text alone, without the engine's frame around it.
        EXPECT_EQ(e.message(), "Номер документа длиннее 20 символов, допустимых для номера: уменьшите длину, "
                               "префикс или постфикс нумератора.");
    }
    EXPECT_EQ(value("select count(*) from tbDocSale where id = 90001"), "0");

    // Through a card's post array the same refusal reaches the client.
    JournalSaleCard card(*client);
    EXPECT_THROW(card.create(QString(), saleAt("2026-01-10 10:00"), 2, 10, {{10, 10}}), Error);

    // The counter outgrowing the length is refused as well.
    useNumerator(QStringLiteral("ПРЕФИКС-ПРЕФИКС-"), 1, 1, QStringLiteral("/БВ")); // 16 + 1 + 3 = 20
    for (int i = 1; i <= 9; ++i)
        ASSERT_EQ(insertSale("2026-01-10 10:00:00"), QStringLiteral("ПРЕФИКС-ПРЕФИКС-%1/БВ").arg(i));
    try {
        insertSale("2026-01-10 10:00:00");
        FAIL() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Номер документа \"ПРЕФИКС-ПРЕФИКС-10/БВ\" длиннее 20 символов, допустимых для "
                               "номера: уменьшите длину, префикс или постфикс нумератора.");
    }
}

TEST_F(ServerNumberingTest, SalesSavedSideBySideNeverShareANumber)
{
    useNumerator(QStringLiteral("C-"), 4, 4);
    constexpr int kWriters = 4;
    constexpr int kSales = 12;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            try {
                auto own = server.client();
                for (int i = 0; i < kSales; ++i)
                    ExecSql(*own, QStringLiteral("insert into tbDocSale (id, docNo, docDate, docDt) "
                                                 "values (%1, null, '2026-03-01', '2026-03-01 10:00:00')")
                                      .arg(80000 + w * 100 + i));
            } catch (const Error&) {
                ++failures;
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    ASSERT_EQ(failures.load(), 0);
    RecordingSink sink;
    Select(*client, sink, "select docNo from tbDocSale where id between 80000 and 89999");
    std::set<QString> numbers;
    for (const auto& row : sink.rows)
        numbers.insert(row[0].toString());
    EXPECT_EQ(numbers.size(), size_t(kWriters * kSales));
    EXPECT_EQ(*numbers.rbegin(), QStringLiteral("C-%1").arg(kWriters * kSales, 4, 10, QLatin1Char('0')));
}

// ---- Reposting ------------------------------------------------------------------

class ServerRepostingTest : public ServerDocumentJournalTest {
protected:
    static int startOn(TJClient& c, int startMode, const QDateTime& from, int endMode, const QDateTime& to, int kinds,
                       const QString& condition = QString())
    {
        return TSystemRequests(c).startReactualization(startMode, endMode, 30, condition, kinds, to, from);
    }
    int start(int startMode, const QDateTime& from, int endMode, const QDateTime& to, int kinds,
              const QString& condition = QString())
    {
        return startOn(*client, startMode, from, endMode, to, kinds, condition);
    }
    static TReactulizationInfo pollOn(TJClient& c, int id)
    {
        TReactulizationInfo r;
        TSystemRequests(c).getReactualizationInfo(id, r);
        return r;
    }
    TReactulizationInfo poll(int id) { return pollOn(*client, id); }
    // Polls until the run ends; the posted counts seen.
    static std::vector<int> runToEnd(TJClient& c, int id, TReactulizationInfo* last = nullptr)
    {
        std::vector<int> posted;
        TReactulizationInfo r;
        for (int i = 0; i < 100 && !r.isFinished(); ++i) {
            r = pollOn(c, id);
            posted.push_back(r.docsPosted);
        }
        if (last)
            *last = r;
        return posted;
    }
    static QString breakOn(TJClient& c)
    {
        const QDateTime d = TSystemRequests(c).getReactualizationBadDate();
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QStringLiteral("none");
    }
    // A moment that many days after the demo's today, after all of its documents.
    static QDateTime ahead(int days, const QTime& time = QTime(0, 0)) { return DemoAt(days, time); }
    static double days(const QDateTime& dt) { return TJValue::fromDateTime(dt).toDays(); }

    // Sales of the month ahead written by SQL, which the server has not
    // posted: inserted latest first, five posted, one not, two at the same
    // minute, one without lines. They ship a request of their own, unposted
    // and dated before them, so that posting makes no requests in the run.
    void addSalesAhead()
    {
        ExecSql(*client, QStringLiteral("insert into tbDocRequest (id, isActual, docNo, docDt, firm_id, client_id) "
                                        "values (70000, 0, 'З-0', '%1', 1, 2)")
                             .arg(ahead(1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        struct TRow {
            int id;
            QDateTime dt;
            int posted;
            const char* client;
            int amount;
            int lines;
            const char* note;
        };
        const TRow rows[] = {
            {70007, ahead(48, QTime(18, 0)), 1, "2", 40, 40, "null"},
            {70006, ahead(32, QTime(10, 0)), 1, "2", 30, 30, "null"},
            {70005, ahead(32, QTime(10, 0)), 1, "null", 20, 20, "null"},
            {70004, ahead(29, QTime(10, 0)), 0, "2", 10, 10, "null"},
            {70003, ahead(27, QTime(10, 0)), 1, "5", 80, 0, "'сломан'"},
            {70002, ahead(24, QTime(10, 0)), 1, "3", 50, 50, "null"},
            {70001, ahead(22, QTime(10, 0)), 1, "2", 100, 100, "null"},
        };
        for (const TRow& r : rows) {
            ExecSql(*client, QStringLiteral("insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, "
                                            "client_id, amount, note, docRequest_id) values (%1, %2, 'Я-%3', '%4', "
                                            "'%5', 1, %6, %7, %8, 70000)")
                                 .arg(r.id)
                                 .arg(r.posted)
                                 .arg(r.id - 70000)
                                 .arg(r.dt.toString(QStringLiteral("yyyy-MM-dd")),
                                      r.dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), QLatin1String(r.client))
                                 .arg(r.amount)
                                 .arg(QString::fromUtf8(r.note)));
            if (r.lines)
                ExecSql(*client, QStringLiteral("insert into tbDocSaleDetail (docSale_id, nomenclature_id, okei_id, "
                                                "quantity, price, amount) values (%1, 10, 1, 1, %2, %2)")
                                     .arg(r.id)
                                     .arg(r.lines));
        }
    }
    QString saleState(int id)
    {
        return value(QStringLiteral("select isActual, coalesce(actError, '-') from tbDocSale where id = %1").arg(id));
    }

    const QDateTime aheadStart = ahead(18);
    const QDateTime aheadEnd = ahead(48);
};

TEST_F(ServerRepostingTest, RunRepostsThePeriodInDateOrderAFewDocumentsAPoll)
{
    addSalesAhead();
    const int id = start(0, aheadStart, 0, aheadEnd, 0);

    const TReactulizationInfo first = poll(id);
    EXPECT_EQ(first.docsToPost, 6);
    EXPECT_EQ(first.docsPosted, 5);
    EXPECT_FALSE(first.isFinished());
    // The fifth by date, the later id of two at the same minute.
    EXPECT_EQ(QString::number(first.tableId), saleTable);
    EXPECT_EQ(first.value5, 70006);
    EXPECT_EQ(first.docNo, "Я-6");
    EXPECT_DOUBLE_EQ(first.docDate, days(ahead(32, QTime(10, 0))));

    TReactulizationInfo last;
    EXPECT_EQ(runToEnd(*client, id, &last), (std::vector<int>{6}));
    EXPECT_TRUE(last.isFinished());
    EXPECT_TRUE(last.errorText.isEmpty());
    // The end date takes in its whole day.
    EXPECT_EQ(last.value5, 70007);

    EXPECT_EQ(saleState(70001), "1 -");
    EXPECT_EQ(saleState(70003), "1 В документе нет строк.");
    EXPECT_EQ(saleState(70005), "1 Не указан контрагент.");
    EXPECT_EQ(saleState(70004), "0 -");
    EXPECT_EQ(value("select count(*) from tbDocJourn where hasActError = 1 and docDt >= zxDemoDay(18)"), "2");
    // Polled again, a finished run answers the same.
    EXPECT_EQ(poll(id).docsPosted, 6);
}

TEST_F(ServerRepostingTest, KindsTakePostedUnpostedOrBothAndUnpostedOnesArePosted)
{
    addSalesAhead();
    const std::pair<int, int> totals[] = {{0, 6}, {1, 1}, {2, 7}};
    for (const auto& [kinds, total] : totals)
        EXPECT_EQ(poll(start(0, aheadStart, 0, aheadEnd, kinds)).docsToPost, total) << kinds;

    runToEnd(*client, start(0, aheadStart, 0, aheadEnd, 1));
    EXPECT_EQ(saleState(70004), "1 -");
    EXPECT_EQ(journal(70004, "isActual"), "1");
    EXPECT_EQ(saleState(70001), "1 -");
}

TEST_F(ServerRepostingTest, StartsAtTheFirstDocumentOrTheBreakAndChecksItsDates)
{
    TReactulizationInfo r = poll(start(1, QDateTime(), 1, QDateTime(), 0));
    EXPECT_EQ(QString::number(r.docsToPost), value("select count(*) from tbDocJourn where isActual = 1 and isDeleted = 0"));
    r = poll(start(2, QDateTime(), 1, QDateTime(), 0));
    const QString fromBreak = QStringLiteral("from tbDocJourn where isActual = 1 and isDeleted = 0 "
                                             "and docDt >= zxDemoAt(-46, time '10:20:00')");
    EXPECT_EQ(QString::number(r.docsToPost), value(QStringLiteral("select count(*) ") + fromBreak));
    // Five taken from the sale entered late on, in date order.
    EXPECT_EQ(QString::number(r.value5),
              value(QStringLiteral("select docId ") + fromBreak + QStringLiteral(" order by docDt, table_id, docId rows 5 to 5")));

    struct TRefusal {
        const char* name;
        std::function<void()> start;
        const char* message;
    };
    const TRefusal refusals[] = {
        {"no start date", [&] { start(0, QDateTime(), 1, QDateTime(), 0); },
         "Не указана начальная дата проведения документов."},
        {"no end date", [&] { start(1, QDateTime(), 0, QDateTime(), 0); },
         "Не указана конечная дата проведения документов."},
        {"start after end", [&] { start(0, ahead(49), 0, aheadStart, 0); },
         "Начальная дата проведения документов позже конечной."},
        {"bad condition", [&] { start(1, QDateTime(), 1, QDateTime(), 0, QStringLiteral("Main.nothing = 1")); },
         "Ошибка в условии отбора документов"},
        {"no break", [&] {
             ExecSql(*client, "delete from tbPostingBreak");
             start(2, QDateTime(), 1, QDateTime(), 0);
         },
         "Последовательность проведения документов не нарушена."},
    };
    for (const TRefusal& c : refusals) {
        SCOPED_TRACE(c.name);
        try {
            c.start();
            ADD_FAILURE() << "started";
        } catch (const Error& e) {
            EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST_F(ServerRepostingTest, ConditionPicksTheJournalRowsItNamesWithinTheStatementLimits)
{
    addSalesAhead();
    EXPECT_EQ(poll(start(0, aheadStart, 0, aheadEnd, 2, QStringLiteral("Main.client_id = 2"))).docsToPost, 4);
    EXPECT_EQ(poll(start(0, aheadStart, 0, aheadEnd, 2, QStringLiteral("Main.docNo like 'Я-%'"))).docsToPost, 7);

    InProcessServer strict([](TServerConfig& c) { c.statementLimits.maxLength = 2048; });
    auto c = strict.client();
    const QString longCondition = QStringLiteral("Main.id > 0") + QStringLiteral(" and Main.id > 0").repeated(200);
    try {
        startOn(*c, 1, QDateTime(), 1, QDateTime(), 0, longCondition);
        ADD_FAILURE() << "started";
    } catch (const Error& e) {
        EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr("Текст запроса слишком длинный"));
    }
    // A run is its database's: another server does not know it.
    const int id = start(0, aheadStart, 0, aheadEnd, 0);
    EXPECT_THROW(pollOn(*c, id), Error);
}

TEST_F(ServerRepostingTest, CancelStopsTheRunAfterWhatItReposted)
{
    addSalesAhead();
    const int id = start(0, aheadStart, 0, aheadEnd, 0);
    poll(id);
    TReactulizationInfo r;
    TSystemRequests(*client).cancelReactualization(id, r);
    EXPECT_TRUE(r.isFinished());
    EXPECT_EQ(r.docsPosted, 5);
    EXPECT_EQ(r.errorText, "Перепроведение прервано пользователем.");
    EXPECT_EQ(poll(id).docsPosted, 5);
    // The sixth was left as it was: its rule never ran.
    ExecSql(*client, "update tbDocSale set amount = 41 where id = 70007");
    ExecSql(*client, "update tbDocSale set actError = null where id = 70007");
    EXPECT_EQ(poll(id).docsPosted, 5);
    EXPECT_EQ(saleState(70007), "1 -");
}

TEST_F(ServerRepostingTest, FailingDocumentEndsTheRunWithItsError)
{
    addSalesAhead();
    ExecSql(*client, "create exception tdRepostRefused 'Документ не проводится.'");
    ExecSql(*client, "create trigger tdRepostRefuse for tbDocSale active before update position 50 as begin "
                     "if (new.note = 'сломан' and new.actError is not null) then exception tdRepostRefused; end");
    const int id = start(0, aheadStart, 0, aheadEnd, 0);
    TReactulizationInfo r = poll(id);
    EXPECT_TRUE(r.isFinished());
    EXPECT_EQ(r.docsPosted, 2);
    EXPECT_THAT(r.errorText.toStdString(), ::testing::HasSubstr(QStringLiteral("Документ № Я-3 от %1 не проведён")
                                                                     .arg(ahead(27, QTime(10, 0)).toString(
                                                                         QStringLiteral("dd.MM.yyyy hh:mm:ss")))
                                                                     .toStdString()));
    EXPECT_THAT(r.errorText.toStdString(), ::testing::HasSubstr("Документ не проводится."));
    EXPECT_EQ(saleState(70003), "1 -");
    EXPECT_EQ(saleState(70005), "1 -"); // never reached
    EXPECT_EQ(poll(id).docsPosted, 2);
}

// A posted document saved with a new date breaks the order at the earlier of
// its two dates: moved back, the documents from its new date on were posted
// without it; moved forward, those after its old date were posted with it.
// Either way the days between are what a reposting from the break takes.
TEST_F(ServerRepostingTest, APostedDocumentMovedInTimeBreaksTheOrderAtTheEarlierOfItsDates)
{
    ExecSql(*client, "delete from tbPostingBreak");
    JournalSaleCard card(*client);
    qint64 moved = 0;
    for (const int day : {5, 7, 10, 20}) {
        const qint64 id = card.create(QStringLiteral("В-%1").arg(day), ahead(day, QTime(10, 0)), 2, 10, {{10, 10}});
        if (day == 10)
            moved = id;
    }
    ASSERT_EQ(breakOn(*client), "none");

    struct TCase {
        const char* name;
        QDateTime to;
        QDateTime breakAt;
        int lastDay; // of the period reposted from the break
        int offered;
    };
    const TCase cases[] = {
        // From the 10th back to the 5th, before В-5: it, В-5 and В-7. The
        // requests their postings made are not posted: sold without a
        // warehouse, they have nothing to reserve.
        {"back", ahead(5, QTime(9, 0)), ahead(5, QTime(9, 0)), 10, 3},
        // From there forward to the 12th: В-5, В-7 and it.
        {"forward", ahead(12, QTime(10, 0)), ahead(5, QTime(9, 0)), 12, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExecSql(*client, "delete from tbPostingBreak");
        card.open(moved);
        card.doc.edit();
        card.doc.fieldByName("docDate")->setAsDateTime(QDateTime(c.to.date(), QTime(0, 0)));
        card.doc.fieldByName("docDt")->setAsDateTime(c.to);
        card.doc.applyToDB();
        EXPECT_EQ(breakOn(*client), c.breakAt.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        EXPECT_EQ(poll(start(2, QDateTime(), 0, ahead(c.lastDay), 0)).docsToPost, c.offered);
    }
}

// A period that ends on a day takes that day up to its last moment and no
// further: a document at midnight after it belongs to the next day.
TEST_F(ServerRepostingTest, APeriodEndingOnADayEndsBeforeTheNextMidnight)
{
    struct TRow {
        int id;
        QDateTime dt;
    };
    const TRow rows[] = {
        {70101, ahead(60, QTime(0, 0))},
        {70102, ahead(60, QTime(23, 59, 59))},
        {70103, ahead(61, QTime(0, 0))},
    };
    for (const TRow& r : rows)
        ExecSql(*client, QStringLiteral("insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, "
                                        "amount) values (%1, 1, 'Ч-%1', '%2', '%3', 1, 2, 0)")
                             .arg(r.id)
                             .arg(r.dt.toString(QStringLiteral("yyyy-MM-dd")),
                                  r.dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    const int id = start(0, ahead(60), 0, ahead(60), 0);
    TReactulizationInfo last;
    runToEnd(*client, id, &last);
    ASSERT_TRUE(last.isFinished());
    EXPECT_TRUE(last.errorText.isEmpty()) << last.errorText.toStdString();
    // The counts the progress window shows, and the last document it names.
    EXPECT_EQ(last.docsToPost, 2);
    EXPECT_EQ(last.docsPosted, 2);
    EXPECT_EQ(last.value5, 70102);
    EXPECT_DOUBLE_EQ(last.docDate, days(ahead(60, QTime(23, 59, 59))));
    // The rule never ran on the next day's sale: it has no lines and no error.
    EXPECT_EQ(saleState(70102), "1 В документе нет строк.");
    EXPECT_EQ(saleState(70103), "1 -");
}

TEST_F(ServerRepostingTest, RunFromTheBreakClearsItAsFarAsItGot)
{
    // The demo's break: the sale entered late, 46 days ago at 10:20.
    const QString demoBreak = DemoAt(-46, QTime(10, 20)).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    ASSERT_EQ(breakOn(*client), demoBreak);
    // Where the order is broken once a run has posted only part of what
    // follows the break: at the first posted document it left behind.
    const auto moment = [&](const QString& sql) {
        return QDateTime::fromString(value(sql).left(16), QStringLiteral("yyyy-MM-dd hh:mm"))
            .toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    };
    const QString posted = QStringLiteral("from tbDocJourn where isActual = 1 and isDeleted = 0 ");
    const QString afterEnd = moment(QStringLiteral("select first 1 cast(docDt as varchar(24)) ") + posted
                                    + QStringLiteral("and docDt >= zxDemoDay(-29) order by docDt"));
    const QString sixth = moment(QStringLiteral("select cast(docDt as varchar(24)) ") + posted
                                 + QStringLiteral("and docDt >= zxDemoAt(-46, time '10:20:00') "
                                                  "order by docDt, table_id, docId rows 6 to 6"));
    const QDateTime none;
    struct TCase {
        const char* name;
        int startMode;
        QDateTime from;
        int endMode;
        QDateTime to;
        int kinds;
        const char* condition;
        bool cancelAfterOnePoll;
        QString breakAfter;
    };
    const TCase cases[] = {
        {"every posted one from the break", 2, none, 1, none, 0, "", false, "none"},
        {"all kinds from before the break", 0, DemoAt(-59, QTime(0, 0)), 1, none, 2, "", false, "none"},
        // The later documents were left out: the order is broken from the first.
        {"up to an end date", 2, none, 0, DemoAt(-30, QTime(0, 0)), 0, "", false, afterEnd},
        {"cancelled after five", 2, none, 1, none, 0, "", true, sixth},
        {"started after the break", 0, DemoAt(-29, QTime(0, 0)), 1, none, 0, "", false, demoBreak},
        {"unposted only", 2, none, 1, none, 1, "", false, demoBreak},
        {"a condition's documents", 2, none, 1, none, 0, "Main.firm_id = 1", false, demoBreak},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessServer own;
        auto ownClient = own.client();
        const int id = startOn(*ownClient, c.startMode, c.from, c.endMode, c.to, c.kinds, QString::fromUtf8(c.condition));
        if (c.cancelAfterOnePoll) {
            pollOn(*ownClient, id);
            TReactulizationInfo r;
            TSystemRequests(*ownClient).cancelReactualization(id, r);
        } else {
            runToEnd(*ownClient, id);
        }
        EXPECT_EQ(breakOn(*ownClient), c.breakAfter);
    }
}

} // namespace
