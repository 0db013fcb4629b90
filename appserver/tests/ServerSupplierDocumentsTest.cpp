// Posting of supplier orders and returns to suppliers on zx-server, each
// saved through a post array as a card saves it: an order only sums its
// lines into its amount; a return sums its lines too and takes its goods
// out of the warehouse as every outgoing document does, except that a line
// naming the receipt the goods came with takes that receipt's batches
// first. What stops a return is said one message a line and moves nothing.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerSupplierDocumentsTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each test works in a warehouse of its own, so one server serves the suite.
class ServerSupplierDocumentsTest : public DocumentServerTest {
public:
    // The journal key of a demo receipt, as its batches name it.
    QString receiptKey(int receipt) { return tableId("tbDocEntrance") + u'-' + QString::number(receipt); }

    void warehouse(int id) { addWarehouse(id, QStringLiteral("Склад возвратов %1").arg(id)); }
    // A batch of chips (14) that came in thirty days before the demo's
    // today with the receipt whose journal key is journal.
    void batch(int warehouseId, const QString& journal, int keepingDays, double cost, double in, int days = -30)
    {
        addBatch({.warehouse = warehouseId, .journal = journal, .keepingDays = keepingDays, .cost = cost, .in = in,
                  .days = days});
    }


    qint64 newReturn(const TJValue& warehouseId, const TJValue& firm = TJValue(1))
    {
        return save("tbDocReturn", -1,
                    {{"isActual", TJValue(0)}, {"docNo", TJValue(QStringLiteral("ВЗ-Т"))},
                     {"docDt", TJValue::fromDateTime(DemoAt(0, QTime(9, 0)))}, {"firm_id", firm},
                     {"warehouse_id", warehouseId}, {"client_id", TJValue(5)}, {"currency_id", TJValue(1)},
                     {"currencyRate", TJValue(1.0)}});
    }
    // quantity pieces of chips at price, from receipt (0: none).
    void returnLine(qint64 id, double quantity, double price, int receipt)
    {
        exec(QStringLiteral("insert into tbDocReturnDetail (docReturn_id, nomenclature_id, quantity, okei_id, coeff, "
                            "price, amount, docEntrance_id) values (%1, 14, %2, 1, 1, %3, %4, %5)")
                 .arg(id)
                 .arg(quantity)
                 .arg(price)
                 .arg(quantity * price)
                 .arg(receipt ? QString::number(receipt) : QStringLiteral("null")));
    }
    QString field(const char* table, qint64 id, const char* name)
    {
        return value(QStringLiteral("select coalesce(%1, '-') from %2 where id = %3")
                         .arg(QLatin1String(name), QLatin1String(table))
                         .arg(id));
    }
    // A return's movements: "warehouse batch -quantity@cost" in the order
    // written.
    QStringList movements(qint64 id)
    {
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select warehouse_id || ' ' || posting_docJourn_id || ' ' || "
                                "iif(quantity_in is null, '-' || ZX_QUANTITY_TEXT(quantity_out), '+' || "
                                "ZX_QUANTITY_TEXT(quantity_in)) || '@' || cast(primeCost as numeric(18, 4)) "
                                "from tbRegWarehouse where table_id = %1 and docId = %2 order by id")
                     .arg(tableId("tbDocReturn"))
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
};

// The undated batch of receipt 3 would go first; a line naming receipt 2
// empties receipt 2's batch before it takes the rest from receipt 3's, and
// a line naming no receipt draws in the usual order on what is left.
TEST_F(ServerSupplierDocumentsTest, ALineNamingItsReceiptTakesThatReceiptsBatchesFirst)
{
    warehouse(9741);
    batch(9741, receiptKey(3), 0, 10, 3);
    batch(9741, receiptKey(2), 10, 11.5, 5);
    const qint64 id = newReturn(TJValue(9741));
    returnLine(id, 6, 45, 2);
    returnLine(id, 1, 44, 0);
    EXPECT_EQ(field("tbDocReturn", id, "amount"), "0.00") << "nothing summed before the save";
    repost("tbDocReturn", id);
    EXPECT_EQ(field("tbDocReturn", id, "actError"), "-");
    EXPECT_EQ(field("tbDocReturn", id, "amount"), "314.00");
    const QString two = receiptKey(2);
    const QString three = receiptKey(3);
    EXPECT_EQ(movements(id), (QStringList{QStringLiteral("9741 %1 -5@11.5000").arg(two),
                                          QStringLiteral("9741 %1 -1@10.0000").arg(three),
                                          QStringLiteral("9741 %1 -1@10.0000").arg(three)}));

    // A receipt whose batch is not in the warehouse: the usual order.
    exec(QStringLiteral("update tbDocReturnDetail set docEntrance_id = 4 where docReturn_id = %1 and quantity = 6").arg(id));
    repost("tbDocReturn", id);
    EXPECT_EQ(movements(id), (QStringList{QStringLiteral("9741 %1 -3@10.0000").arg(three),
                                          QStringLiteral("9741 %1 -3@11.5000").arg(two),
                                          QStringLiteral("9741 %1 -1@11.5000").arg(two)}));

    // Unposted, it moves nothing and its amount still follows its lines.
    returnLine(id, 1, 10, 0);
    save("tbDocReturn", id, {{"isActual", TJValue(0)}});
    EXPECT_TRUE(movements(id).isEmpty());
    EXPECT_EQ(field("tbDocReturn", id, "amount"), "324.00");
}

// A shortage or a header without firm or warehouse refuses the return, one
// message a reason, and nothing of an earlier posting stays.
TEST_F(ServerSupplierDocumentsTest, ARefusedReturnMovesNothing)
{
    warehouse(9742);
    batch(9742, receiptKey(2), 10, 11.5, 5);
    const qint64 id = newReturn(TJValue(9742));
    returnLine(id, 4, 45, 2);
    repost("tbDocReturn", id);
    ASSERT_EQ(movements(id).size(), 1);

    returnLine(id, 3, 45, 2);
    repost("tbDocReturn", id);
    EXPECT_EQ(field("tbDocReturn", id, "actError"),
              "Строка 2: на складе не хватает товара \"Чипсы\": 2 в базовых единицах.");
    EXPECT_TRUE(movements(id).isEmpty());
    EXPECT_EQ(value(QStringLiteral("select hasActError from tbDocJourn where id = '%1-%2'").arg(tableId("tbDocReturn")).arg(id)),
              "1");

    const qint64 bare = newReturn(TJValue(), TJValue());
    returnLine(bare, 1, 45, 0);
    repost("tbDocReturn", bare);
    EXPECT_EQ(field("tbDocReturn", bare, "actError"), "Не указана организация.\r\nНе указан склад.");
    EXPECT_TRUE(movements(bare).isEmpty());
}

// An order moves no goods: its posting sums its lines into amount, and
// nothing else.
TEST_F(ServerSupplierDocumentsTest, AnOrderIsPostedIntoItsTotalOnly)
{
    const qint64 id = save("tbDocOrder", -1,
                           {{"isActual", TJValue(0)}, {"docNo", TJValue(QStringLiteral("ЗП-Т"))},
                            {"docDt", TJValue::fromDateTime(DemoAt(0, QTime(9, 0)))}, {"firm_id", TJValue(1)},
                            {"client_id", TJValue(5)}, {"warehouse_id", TJValue(1)}});
    for (const char* values : {"33, 10, 1, 1, 0.55, 5.5", "34, 2, 4, 24, 960, 1920"})
        exec(QStringLiteral("insert into tbDocOrderDetail (docOrder_id, nomenclature_id, quantity, okei_id, coeff, "
                            "price, amount) values (%1, %2)")
                 .arg(id)
                 .arg(QLatin1String(values)));
    repost("tbDocOrder", id);
    EXPECT_EQ(field("tbDocOrder", id, "amount"), "1925.50");
    EXPECT_EQ(field("tbDocOrder", id, "actError"), "-");
    exec(QStringLiteral("delete from tbDocOrderDetail where docOrder_id = %1 and nomenclature_id = 34").arg(id));
    save("tbDocOrder", id, {{"isActual", TJValue(0)}});
    EXPECT_EQ(field("tbDocOrder", id, "amount"), "5.50");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegWarehouse where table_id = %1 and docId = %2")
                        .arg(tableId("tbDocOrder"))
                        .arg(id)),
              "0");
}

// The demo's two orders, the one received in full and the one still
// awaiting seven bars, their payments, and the damaged pack of water sent
// back from its receipt and partly refunded.
TEST_F(ServerSupplierDocumentsTest, TheDemoOrdersAndReturnAreAsTheirRulesLeftThem)
{
    EXPECT_EQ(value("select list(docNo || ':' || amount || ':' || coalesce((select sum(e.amount) from tbDocEntrance e "
                    "where e.docOrder_id = o.id and e.isActual = 1), 0), ' ') from (select * from tbDocOrder where docNo "
                    "like 'ЗП-00%' order by id) o"),
              "ЗП-001:6.60:2.75 ЗП-002:5780.00:5780.00");
    const QString order = tableId("tbDocOrder");
    const QString receipt = tableId("tbDocEntrance");
    EXPECT_EQ(value(QStringLiteral("select list(docNo, ' ') from (select docNo from tbDocCashExpense where "
                                   "base_docJourn_id = '%1-1' or base_docJourn_id in (select '%2-' || id from "
                                   "tbDocEntrance where docOrder_id = 1) order by docNo)")
                        .arg(order, receipt)),
              "РК-002 РК-003");

    const qint64 id = value("select id from tbDocReturn where docNo = 'ВЗ-001'").toLongLong();
    EXPECT_EQ(field("tbDocReturn", id, "actError"), "-");
    EXPECT_EQ(field("tbDocReturn", id, "amount"), "600.00");
    EXPECT_EQ(movements(id), QStringList{QStringLiteral("1 %1 -24@25.0000").arg(receiptKey(2))});
    const QString key = tableId("tbDocReturn") + u'-' + QString::number(id);
    EXPECT_EQ(value(QStringLiteral("select (select ZX_QUANTITY_TEXT(sum(amount * currencyRate)) from tbDocCashIncome "
                                   "where isActual = 1 and base_docJourn_id = '%1') || ' ' || (select "
                                   "ZX_QUANTITY_TEXT(sum(amount * currencyRate)) from tbDocBankIncome where isActual = 1 "
                                   "and base_docJourn_id = '%1') from rdb$database")
                        .arg(key)),
              "30 20");
}

} // namespace
