// Posting of goods receipts on zx-server: a receipt saved through a post
// array brings each of its lines into the warehouse register as a batch of
// its own, in the item's base unit and valued in the base currency, and
// writes its amount; what stops it is reported one message a line and moves
// nothing; unposting, marking deleted and deleting take its movements away.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <functional>

ZX_SUITE_LABELS(ServerEntrancePostingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each test posts receipts of a warehouse of its own, so one server serves
// the suite.
class ServerEntrancePostingTest : public SharedServerTest {
public:
    void SetUp() override
    {
        client = s_server->client();
        doc.JClient = client.get();
        doc.TableName = "tbDocEntrance";
        doc.PostedFields = {"isActual", "isDeleted", "docNo", "docDt", "firm_id", "warehouse_id", "client_id",
                            "currency_id", "currencyRate"};
        table = value(QStringLiteral("select id from tbTable where name = 'tbDocEntrance'"));
    }

    void exec(const QString& sql) { RunSQL(*client, sql); }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }

    void warehouse(int id)
    {
        exec(QStringLiteral("insert into tbWarehouse (id, name) values (%1, 'Склад проводок %1')").arg(id));
    }
    void open(qint64 id)
    {
        doc.SQL = {QStringLiteral("select id, isActual, isDeleted, docNo, docDt, firm_id, warehouse_id, client_id, "
                                  "currency_id, currencyRate from tbDocEntrance where id = %1")
                       .arg(id)};
        doc.selectFromDB(30);
    }
    // A draft of firm 1 into the warehouse: its lines are written next, and
    // post() saves it posted.
    qint64 draft(const QVariant& warehouseId, int days, int currency = 1, double rate = 1, bool firm = true)
    {
        open(-1);
        doc.append();
        doc.fieldByName("isActual")->setAsInteger(0);
        doc.fieldByName("isDeleted")->setAsInteger(0);
        doc.fieldByName("docNo")->setAsString(QStringLiteral("ПТ-%1").arg(days));
        doc.fieldByName("docDt")->setAsDateTime(DemoAt(days, QTime(10, 0)));
        if (firm)
            doc.fieldByName("firm_id")->setAsInteger(1);
        if (!warehouseId.isNull())
            doc.fieldByName("warehouse_id")->setAsInteger(warehouseId.toInt());
        doc.fieldByName("client_id")->setAsInteger(5);
        doc.fieldByName("currency_id")->setAsInteger(currency);
        doc.fieldByName("currencyRate")->setAsFloat(rate);
        const qint64 id = doc.applyToDB();
        doc.post();
        return id;
    }
    void save(qint64 id, const std::function<void()>& change)
    {
        open(id);
        doc.edit();
        change();
        doc.applyToDB();
        doc.post();
    }
    void post(qint64 id, int actual = 1)
    {
        save(id, [&] { doc.fieldByName("isActual")->setAsInteger(actual); });
    }
    // columns: the line's fields after docEntrance_id; values in their order.
    void line(qint64 docId, const QString& columns, const QString& values)
    {
        exec(QStringLiteral("insert into tbDocEntranceDetail (docEntrance_id, %1) values (%2, %3)")
                 .arg(columns)
                 .arg(docId)
                 .arg(values));
    }
    QString actError(qint64 id)
    {
        return value(QStringLiteral("select coalesce(actError, '-') from tbDocEntrance where id = %1").arg(id));
    }
    QString movements(qint64 id)
    {
        return value(QStringLiteral("select count(*) from tbRegWarehouse where table_id = %1 and docId = %2")
                         .arg(table)
                         .arg(id));
    }
    // The receipt's movements, one text a row in line order: item, base
    // unit, folder, expiry date, batch document, quantity in, whether any
    // goes out, warehouse, firm and the cost of one base unit.
    QStringList rows(qint64 id)
    {
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select nomenclature_id || ' ' || okei_id || ' ' || coalesce(parent_nomenclature_id, 0) "
                                "|| ' ' || coalesce(keepingTime, '-') || ' ' || posting_docJourn_id || ' ' || "
                                "cast(quantity_in as integer) || ' ' || trim(iif(quantity_out is null, '-', 'out')) || ' ' || "
                                "warehouse_id || ' ' || firm_id, primeCost from tbRegWarehouse where table_id = %1 "
                                "and docId = %2 order by id")
                     .arg(table)
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString() + QStringLiteral(" @") + QString::number(t.field(1)->asFloat(), 'f', 6);
        return out;
    }

    std::unique_ptr<TJClient> client;
    TJTable doc;
    QString table;
};

// Two packs of 24 bars in dollars and loose wafers: 48 bars at the pack's
// dollar amount times the rate, spread over the bars; each line its own
// batch with its expiry date and the receipt as the batch's document.
TEST_F(ServerEntrancePostingTest, EachLineComesInAsABatchInBaseUnitsValuedInTheBaseCurrency)
{
    warehouse(9701);
    const qint64 id = draft(9701, -40, 2, 88.3);
    line(id, "nomenclature_id, quantity, okei_id, coeff, price, amount, keepingTime",
         QStringLiteral("33, 2, 4, 24, 13.2, 26.4, '%1'").arg(DemoDay(90).toString(Qt::ISODate)));
    line(id, "nomenclature_id, quantity, okei_id, coeff, price, amount", "15, 3, 1, 1, 0.5, 1.5");
    post(id);
    EXPECT_EQ(actError(id), "-");
    const QString batch = table + u'-' + QString::number(id);
    const QStringList expected{
        QStringLiteral("33 1 32 %1 %2 48 - 9701 1 @%3")
            .arg(DemoDay(90).toString(Qt::ISODate), batch, QString::number(26.4 * 88.3 / 48, 'f', 6)),
        QStringLiteral("15 1 0 - %1 3 - 9701 1 @%2").arg(batch, QString::number(1.5 * 88.3 / 3, 'f', 6)),
    };
    EXPECT_EQ(rows(id), expected);
    // The whole batch is worth what the line cost.
    EXPECT_NEAR(value(QStringLiteral("select sum(quantity_in * primeCost) from tbRegWarehouse where table_id = %1 "
                                     "and docId = %2")
                          .arg(table)
                          .arg(id))
                    .toDouble(),
                27.9 * 88.3, 1e-6);
    EXPECT_EQ(value(QStringLiteral("select amount from tbDocEntrance where id = %1").arg(id)), "27.9");
    // The journal carries the new amount, the document no posting error.
    EXPECT_EQ(value(QStringLiteral("select amount || ' ' || hasActError from tbDocJourn where id = '%1'").arg(batch)),
              "27.90 0");

    // Saved again after an edit, the movements are the edited ones, not added.
    exec(QStringLiteral("update tbDocEntranceDetail set quantity = 4, amount = 2 where docEntrance_id = %1 and "
                        "nomenclature_id = 15")
             .arg(id));
    post(id);
    EXPECT_EQ(movements(id), "2");
    EXPECT_EQ(value(QStringLiteral("select sum(quantity_in) from tbRegWarehouse where table_id = %1 and docId = %2")
                        .arg(table)
                        .arg(id)),
              "52");
    EXPECT_EQ(value(QStringLiteral("select amount from tbDocEntrance where id = %1").arg(id)), "28.4");
}

// What the server refuses, one message a line in the order of the lines,
// and no movement at all, also none of an earlier posting.
TEST_F(ServerEntrancePostingTest, ARefusedReceiptMovesNothingAndSaysWhyLineByLine)
{
    warehouse(9702);
    const qint64 id = draft(9702, -39);
    line(id, "nomenclature_id, quantity, okei_id, coeff, amount", "14, 5, 1, 1, 200");
    post(id);
    ASSERT_EQ(movements(id), "1");

    struct Case {
        const char* what;
        const char* columns;
        const char* values;
        const char* message;
    };
    const Case cases[] = {
        {"no item", "quantity, okei_id, coeff, amount", "1, 1, 1, 10", "Строка 2: не указан товар."},
        {"no unit", "nomenclature_id, quantity, amount", "36, 3, 750", "Строка 2: не указана единица измерения."},
        {"nothing", "nomenclature_id, quantity, okei_id, coeff, amount", "14, 0, 1, 1, 0",
         "Строка 2: количество в базовых единицах (количество, умноженное на коэффициент единицы) должно быть "
         "больше нуля."},
        {"returned", "nomenclature_id, quantity, okei_id, coeff, amount", "14, -2, 1, 1, -80",
         "Строка 2: количество в базовых единицах (количество, умноженное на коэффициент единицы) должно быть "
         "больше нуля."},
        {"no coefficient", "nomenclature_id, quantity, okei_id, amount", "14, 2, 1, 80",
         "Строка 2: количество в базовых единицах (количество, умноженное на коэффициент единицы) должно быть "
         "больше нуля."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line(id, QLatin1String(c.columns), QLatin1String(c.values));
        post(id);
        EXPECT_EQ(actError(id), QString::fromUtf8(c.message));
        EXPECT_EQ(movements(id), "0");
        exec(QStringLiteral("delete from tbDocEntranceDetail where docEntrance_id = %1 and id <> (select min(id) from "
                            "tbDocEntranceDetail where docEntrance_id = %1)")
                 .arg(id));
    }
    // Mended, it posts, and the journal no longer flags it.
    post(id);
    EXPECT_EQ(actError(id), "-");
    EXPECT_EQ(movements(id), "1");

    // A header without firm and warehouse, in dollars without a rate, and
    // two bad lines: every reason at once.
    const qint64 bad = draft(QVariant(), -38, 2, 0, false);
    exec(QStringLiteral("update tbDocEntrance set currencyRate = null where id = %1").arg(bad));
    line(bad, "quantity, okei_id, coeff", "1, 1, 1");
    line(bad, "nomenclature_id, quantity, okei_id, coeff", "14, 1, 1, 1");
    line(bad, "nomenclature_id, quantity", "36, 1");
    post(bad);
    EXPECT_EQ(actError(bad), QStringLiteral("Не указана организация.\r\nНе указан склад.\r\nНе указан курс валюты "
                                            "документа.\r\nСтрока 1: не указан товар.\r\nСтрока 3: не указана единица "
                                            "измерения."));
    EXPECT_EQ(movements(bad), "0");
    EXPECT_EQ(value(QStringLiteral("select hasActError from tbDocJourn where id = '%1-%2'").arg(table).arg(bad)), "1");
}

// Unposting, marking deleted and deleting each take the movements away;
// posting again brings them back.
TEST_F(ServerEntrancePostingTest, UnpostedMarkedOrDeletedReceiptsHoldNoStock)
{
    warehouse(9703);
    const qint64 id = draft(9703, -37);
    line(id, "nomenclature_id, quantity, okei_id, coeff, amount", "12, 1, 4, 24, 600");
    post(id);
    EXPECT_EQ(movements(id), "1");
    post(id, 0);
    EXPECT_EQ(movements(id), "0");
    EXPECT_EQ(actError(id), "-");
    post(id);
    EXPECT_EQ(movements(id), "1");
    save(id, [&] { doc.fieldByName("isDeleted")->setAsInteger(int(id)); });
    EXPECT_EQ(movements(id), "0");
    save(id, [&] { doc.fieldByName("isDeleted")->setAsInteger(0); });
    EXPECT_EQ(movements(id), "1");

    exec(QStringLiteral("delete from tbDocEntrance where id = %1").arg(id));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocEntrance where id = %1").arg(id)), "0");
    EXPECT_EQ(movements(id), "0");
}

// The demo's receipts were posted by the rule as the demo was made.
TEST_F(ServerEntrancePostingTest, TheDemoReceiptsArePostedByTheRule)
{
    const auto receipt = [&](const char* docNo) {
        return value(QStringLiteral("select id from tbDocEntrance where docNo = '%1'").arg(QString::fromUtf8(docNo)));
    };
    // The first delivery: two packs of 24 bars at 26.40 dollars.
    const QStringList first = rows(receipt("П-001").toLongLong());
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("33 1 32 ")));
    EXPECT_TRUE(first[0].endsWith(QStringLiteral(" 48 - 1 1 @48.565000"))) << first[0].toStdString();
    EXPECT_EQ(actError(receipt("П-006").toLongLong()), "Строка 2: не указана единица измерения.");
    EXPECT_EQ(movements(receipt("П-006").toLongLong()), "0");
    EXPECT_EQ(movements(receipt("П-005").toLongLong()), "0");
    // What the receipts brought into the main warehouse.
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || sum(quantity_in) from tbRegWarehouse where warehouse_id = 1 "
                                   "and table_id = %1")
                        .arg(table)),
              "7 541.000000");
    // What the order still awaits: 12 ordered, 5 received.
    EXPECT_EQ(value("select sum(l.quantity * l.coeff) from tbDocEntranceDetail l join tbDocEntrance e on "
                    "e.id = l.docEntrance_id where e.docOrder_id = 1"),
              "5");
    EXPECT_EQ(value("select quantity * coeff from tbDocOrderDetail where docOrder_id = 1"), "12");
    // One receipt is paid by two payments, one of them posted.
    EXPECT_EQ(value(QStringLiteral("select (select sum(amount) from tbDocCashExpense where base_docJourn_id = '%1-%2' "
                                   "and isActual = 1) || ' ' || (select sum(amount) from tbDocBankExpense where "
                                   "base_docJourn_id = '%1-%2' and isActual = 0) from rdb$database")
                        .arg(table, receipt("П-002"))),
              "100.00 50.00");
}

} // namespace
