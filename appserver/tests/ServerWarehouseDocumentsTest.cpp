// Posting of transfers, goods postings and write-offs on zx-server, each
// saved through a post array as a card saves it: a transfer takes batches
// out of the sender and brings the same batches into the receiver, a
// posting brings its lines in as batches of its own at their price, a
// write-off takes batches out and writes what they cost; what stops any of
// them is said one message a line and moves nothing. The inventory moves
// nothing at all.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <functional>

ZX_SUITE_LABELS(ServerWarehouseDocumentsTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each test works in warehouses of its own, so one server serves the suite.
class ServerWarehouseDocumentsTest : public DocumentServerTest {
public:
    void warehouse(int id) { addWarehouse(id, QStringLiteral("Склад документов %1").arg(id)); }
    // A batch of chips (14) received days from the demo's today: its journal
    // key is name, its cost per piece cost.
    void batch(int warehouseId, const char* name, int keepingDays, double cost, double in, int days = -30,
               int item = 14)
    {
        addBatch({.warehouse = warehouseId, .journal = QLatin1String(name), .item = item, .keepingDays = keepingDays,
                  .cost = cost, .in = in, .days = days});
    }


    qint64 transfer(int from, int to, const TJValue& inFirm = TJValue(), int days = 0, int firm = 1)
    {
        return save("tbDocShift", -1,
                    {{"isActual", TJValue(0)}, {"docNo", TJValue(QStringLiteral("ПМ-Т"))},
                     {"docDt", TJValue::fromDateTime(DemoAt(days, QTime(12, 0)))}, {"firm_id", TJValue(firm)},
                     {"in_firm_id", inFirm}, {"out_warehouse_id", TJValue(from)}, {"in_warehouse_id", TJValue(to)}});
    }
    // values: nomenclature_id, keepingTime, quantity, okei_id, coeff
    void line(const char* table, const char* link, qint64 docId, const QString& values,
              const QString& columns = QStringLiteral("nomenclature_id, keepingTime, quantity, okei_id, coeff"))
    {
        exec(QStringLiteral("insert into %1 (%2, %3) values (%4, %5)")
                 .arg(QLatin1String(table), QLatin1String(link), columns)
                 .arg(docId)
                 .arg(values));
    }
    QString actError(const char* table, qint64 id)
    {
        return value(QStringLiteral("select coalesce(actError, '-') from %1 where id = %2").arg(QLatin1String(table)).arg(id));
    }
    // A document's movements: "warehouse firm batch in/out@cost expiry" in
    // the order written.
    QStringList movements(const char* table, qint64 id)
    {
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select warehouse_id || ' ' || firm_id || ' ' || posting_docJourn_id || ' ' || "
                                "iif(quantity_in is null, '-' || ZX_QUANTITY_TEXT(quantity_out), '+' || "
                                "ZX_QUANTITY_TEXT(quantity_in)) || '@' || cast(primeCost as numeric(18, 4)) || ' ' || "
                                "coalesce(keepingTime - current_date, '-') from tbRegWarehouse where table_id = %1 "
                                "and docId = %2 order by id")
                     .arg(tableId(table))
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
    // Days from the server's today to the demo's day days, as movements()
    // writes expiry dates.
    static QString expiry(int days) { return QString::number(QDate::currentDate().daysTo(DemoDay(days))); }

};

// Each batch taken from the sender comes into the receiver as the same
// batch; the receiving firm is the transfer's own when it names one.
TEST_F(ServerWarehouseDocumentsTest, ATransferBringsTheBatchesItTakesIntoTheReceiver)
{
    warehouse(9721);
    warehouse(9722);
    batch(9721, "A", 0, 10, 3);
    batch(9721, "B", 10, 11.5, 5);
    struct Case {
        const char* what;
        TJValue inFirm;
        const char* firm;
    };
    const Case cases[] = {{"the sender's firm", TJValue(), "1"}, {"another firm", TJValue(2), "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = transfer(9721, 9722, c.inFirm);
        line("tbDocShiftDetail", "docShift_id", id, "14, null, 6, 1, 1");
        repost("tbDocShift", id);
        EXPECT_EQ(actError("tbDocShift", id), "-");
        const QString to = QStringLiteral("9722 ") + QLatin1String(c.firm);
        EXPECT_EQ(movements("tbDocShift", id),
                  (QStringList{QStringLiteral("9721 1 A -3@10.0000 -"),
                               QStringLiteral("9721 1 B -3@11.5000 ") + expiry(10), to + QStringLiteral(" A +3@10.0000 -"),
                               to + QStringLiteral(" B +3@11.5000 ") + expiry(10)}));
        repost("tbDocShift", id);
        EXPECT_EQ(movements("tbDocShift", id).size(), 4) << "posted again, it replaces its movements";
        save("tbDocShift", id, {{"isActual", TJValue(0)}});
        EXPECT_TRUE(movements("tbDocShift", id).isEmpty());
    }
}

// What stops a transfer, one message a line, and no movement, also none of
// an earlier posting of it.
TEST_F(ServerWarehouseDocumentsTest, ARefusedTransferMovesNothing)
{
    warehouse(9723);
    warehouse(9724);
    batch(9723, "A", 0, 10, 3);
    const qint64 id = transfer(9723, 9724);
    line("tbDocShiftDetail", "docShift_id", id, "14, null, 2, 1, 1");
    repost("tbDocShift", id);
    ASSERT_EQ(movements("tbDocShift", id).size(), 2);

    line("tbDocShiftDetail", "docShift_id", id, "14, null, 2, 1, 1");
    repost("tbDocShift", id);
    EXPECT_EQ(actError("tbDocShift", id), "Строка 2: на складе не хватает товара \"Чипсы\": 1 в базовых единицах.");
    EXPECT_TRUE(movements("tbDocShift", id).isEmpty());
    EXPECT_EQ(value(QStringLiteral("select hasActError from tbDocJourn where id = '%1-%2'").arg(tableId("tbDocShift")).arg(id)),
              "1");

    // Into the warehouse it comes from, for the same firm, it is refused;
    // for another firm the goods change owner and it posts.
    const qint64 same = transfer(9723, 9723);
    line("tbDocShiftDetail", "docShift_id", same, "14, null, 1, 1, 1");
    repost("tbDocShift", same);
    EXPECT_EQ(actError("tbDocShift", same), "Склад-получатель совпадает со складом-отправителем той же организации.");
    EXPECT_TRUE(movements("tbDocShift", same).isEmpty());
    save("tbDocShift", same, {{"in_firm_id", TJValue(2)}});
    EXPECT_EQ(actError("tbDocShift", same), "-");
    EXPECT_EQ(movements("tbDocShift", same), (QStringList{QStringLiteral("9723 1 A -1@10.0000 -"),
                                                          QStringLiteral("9723 2 A +1@10.0000 -")}));

    // Nothing named: every reason at once.
    const qint64 bare = save("tbDocShift", -1,
                             {{"isActual", TJValue(1)}, {"docDt", TJValue::fromDateTime(DemoAt(0, QTime(12, 0)))}});
    line("tbDocShiftDetail", "docShift_id", bare, "null, null, 1, 1, 1");
    repost("tbDocShift", bare);
    EXPECT_EQ(actError("tbDocShift", bare), "Не указана организация.\r\nНе указан склад-отправитель.\r\nНе указан "
                                            "склад-получатель.\r\nСтрока 1: не указан товар.");
}

// A posting's lines come in as batches of the posting itself, at the price
// times the rate per base unit; a line without price comes in at no cost.
TEST_F(ServerWarehouseDocumentsTest, APostingBringsItsLinesInAsItsOwnBatches)
{
    warehouse(9725);
    const qint64 id = save("tbDocPosting", -1,
                           {{"isActual", TJValue(0)}, {"docDt", TJValue::fromDateTime(DemoAt(-1, QTime(9, 0)))},
                            {"firm_id", TJValue(1)}, {"warehouse_id", TJValue(9725)}, {"currency_id", TJValue(2)},
                            {"currencyRate", TJValue(88.3)}});
    line("tbDocPostingDetail", "docPosting_id", id,
         QStringLiteral("12, '%1', 2, 4, 24, 6, 12").arg(DemoDay(100).toString(Qt::ISODate)),
         QStringLiteral("nomenclature_id, keepingTime, quantity, okei_id, coeff, price, amount"));
    line("tbDocPostingDetail", "docPosting_id", id, "15, null, 3, 1, 1, null, null",
         QStringLiteral("nomenclature_id, keepingTime, quantity, okei_id, coeff, price, amount"));
    repost("tbDocPosting", id);
    EXPECT_EQ(actError("tbDocPosting", id), "-");
    const QString self = tableId("tbDocPosting") + u'-' + QString::number(id);
    EXPECT_EQ(movements("tbDocPosting", id),
              (QStringList{QStringLiteral("9725 1 %1 +48@%2 %3").arg(self, QString::number(6 * 88.3 / 24, 'f', 4), expiry(100)),
                           QStringLiteral("9725 1 %1 +3@0.0000 -").arg(self)}));

    // Refused, the journal flags it although its card shows no errors page.
    exec(QStringLiteral("update tbDocPosting set currencyRate = null where id = %1").arg(id));
    line("tbDocPostingDetail", "docPosting_id", id, "15, null, 0, 1, 1");
    repost("tbDocPosting", id);
    EXPECT_EQ(actError("tbDocPosting", id),
              "Не указан курс валюты документа.\r\nСтрока 3: количество в базовых единицах (количество, умноженное на "
              "коэффициент единицы) должно быть больше нуля.");
    EXPECT_TRUE(movements("tbDocPosting", id).isEmpty());
    EXPECT_EQ(value(QStringLiteral("select hasActError from tbDocJourn where id = '%1'").arg(self)), "1");
}

// A write-off takes batches out as any outgoing document does and writes,
// per line, what the batches it took cost; unposted, it moves nothing and
// has no cost.
TEST_F(ServerWarehouseDocumentsTest, AWriteOffTakesBatchesOutAndWritesTheirCostPerLine)
{
    warehouse(9726);
    batch(9726, "A", 0, 10, 3);
    batch(9726, "B", 10, 11.5, 5);
    batch(9726, "W", 100, 25, 48, -30, 12);
    const qint64 id = save("tbDocDiscarding", -1,
                           {{"isActual", TJValue(0)}, {"docDt", TJValue::fromDateTime(DemoAt(0, QTime(9, 0)))},
                            {"firm_id", TJValue(1)}, {"warehouse_id", TJValue(9726)}});
    line("tbDocDiscardingDetail", "docDiscarding_id", id, "14, null, 4, 1, 1");
    line("tbDocDiscardingDetail", "docDiscarding_id", id, "12, null, 1, 4, 24");
    const QString costs =
        QStringLiteral("select list(coalesce(ZX_QUANTITY_TEXT(primecost_amount), '-'), ' ') from (select primecost_amount from "
                       "tbDocDiscardingDetail where docDiscarding_id = %1 order by id)")
            .arg(id);
    EXPECT_EQ(value(costs), "- -");
    repost("tbDocDiscarding", id);
    EXPECT_EQ(actError("tbDocDiscarding", id), "-");
    EXPECT_EQ(value(costs), "41,5 600");
    EXPECT_EQ(movements("tbDocDiscarding", id),
              (QStringList{QStringLiteral("9726 1 A -3@10.0000 -"), QStringLiteral("9726 1 B -1@11.5000 ") + expiry(10),
                           QStringLiteral("9726 1 W -24@25.0000 ") + expiry(100)}));

    save("tbDocDiscarding", id, {{"isActual", TJValue(0)}});
    EXPECT_EQ(value(costs), "- -");
    EXPECT_TRUE(movements("tbDocDiscarding", id).isEmpty());

    line("tbDocDiscardingDetail", "docDiscarding_id", id, "14, null, 5, 1, 1");
    repost("tbDocDiscarding", id);
    EXPECT_EQ(actError("tbDocDiscarding", id), "Строка 3: на складе не хватает товара \"Чипсы\": 1 в базовых единицах.");
    EXPECT_EQ(value(costs), "- - -");
    EXPECT_TRUE(movements("tbDocDiscarding", id).isEmpty());
}

// The demo's transfer, inventory, posting, write-off and the refused
// transfer, as the demo's rules posted them.
TEST_F(ServerWarehouseDocumentsTest, TheDemoMovesGoodsToMytishchiAndCountsThem)
{
    const auto id = [&](const char* table, const char* docNo) {
        return value(QStringLiteral("select id from %1 where docNo = '%2'").arg(QLatin1String(table), QString::fromUtf8(docNo)))
            .toLongLong();
    };
    EXPECT_EQ(actError("tbDocShift", id("tbDocShift", "ПМ-001")), "-");
    EXPECT_EQ(movements("tbDocShift", id("tbDocShift", "ПМ-001")).size(), 8);
    EXPECT_EQ(actError("tbDocShift", id("tbDocShift", "ПМ-002")),
              "Строка 1: на складе не хватает товара \"Чипсы\": 73 в базовых единицах.");
    EXPECT_TRUE(movements("tbDocShift", id("tbDocShift", "ПМ-002")).isEmpty());
    EXPECT_EQ(value("select count(*) from tbRegWarehouse where table_id = (select id from tbTable where name = "
                    "'tbDocInventory')"),
              "0");
    EXPECT_EQ(value(QStringLiteral("select primecost_amount from tbDocDiscardingDetail where docDiscarding_id = %1")
                        .arg(id("tbDocDiscarding", "СП-001"))),
              "132");
    // Mytishchi's stock: the water with the pack found, the chips less the
    // three bags missing, the nut bars less the dozen issued to Смирнов
    // (ВО-000004).
    EXPECT_EQ(value("select list(x, ', ') from (select nomenclature_id || ':' || ZX_QUANTITY_TEXT(sum(coalesce(quantity_in, "
                    "0) - coalesce(quantity_out, 0))) as x from tbRegWarehouse where warehouse_id = 2 and firm_id = 1 "
                    "group by nomenclature_id order by nomenclature_id)"),
              "12:72, 14:27, 15:12, 34:12");
}

} // namespace
