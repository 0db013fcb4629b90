// The rule by which every document that takes goods out of a warehouse
// draws its lines on the batches of the warehouse register: batches of the
// firm in the warehouse from movements dated before the document, a line
// with an expiry date only on batches of that date, the undated batches
// first, then the earliest expiry, then the batch that came in first; what
// one line takes the next no longer finds; a shortage names the line, the
// item and the base quantity missing, and a refused document moves nothing.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerWarehouseDrawTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// One line for the rule: item, unit, expiry date (invalid: none) and base
// quantity (negative: null).
struct DrawLine {
    int item;
    int unit;
    int keepingDays; // days from the demo's today; 0: no expiry date
    double quantity;
};

// Each test draws on a warehouse of its own. The batches are written into
// the register directly, each named by its posting document ("A", "B"...),
// so that what the rule took reads as those names.
class ServerWarehouseDrawTest : public DocumentServerTest {
public:
    void warehouse(int id) { addWarehouse(id, QStringLiteral("Склад выборки %1").arg(id)); }
    // A movement of a batch, dated days from the demo's today at 10:00.
    void batch(int warehouseId, const char* name, int item, int keepingDays, double cost, double in, double out = 0,
               int days = -30, int firm = 1)
    {
        addBatch({.warehouse = warehouseId, .journal = QLatin1String(name), .item = item, .keepingDays = keepingDays,
                  .cost = cost, .in = in, .out = out, .days = days, .firm = firm});
    }

    static QString linesSql(const std::vector<DrawLine>& lines)
    {
        QString sql = QStringLiteral("delete from ZX_GOODS_LINE; ");
        int n = 0;
        for (const DrawLine& l : lines) {
            ++n;
            sql += QStringLiteral("insert into ZX_GOODS_LINE (line_no, line_id, nomenclature_id, okei_id, keepingTime, "
                                  "quantity) values (%1, %2, %3, %4, %5, %6); ")
                       .arg(n)
                       .arg(100 + n)
                       .arg(l.item ? QString::number(l.item) : QStringLiteral("null"))
                       .arg(l.unit ? QString::number(l.unit) : QStringLiteral("null"))
                       .arg(l.keepingDays ? SqlDay(DemoDay(l.keepingDays)) : QStringLiteral("null"))
                       .arg(l.quantity < 0 ? QStringLiteral("null") : QString::number(l.quantity));
        }
        return sql;
    }

    // What the rule takes for the lines, without writing anything: "line:batch:quantity"
    // in the order taken, then " | " and the refusal ("-" for none).
    QString draw(int warehouseId, const std::vector<DrawLine>& lines, int days = 0, const QString& firm = "1")
    {
        return value(QStringLiteral("execute block returns (res varchar(8000)) as "
                                    "declare err varchar(1000); declare l integer; declare j varchar(40); "
                                    "declare q numeric(18, 6); "
                                    "begin %1"
                                    "execute procedure ZX_WAREHOUSE_DRAW(%2, %3, %4) returning_values :err; "
                                    "res = ''; "
                                    "for select line_no, posting_docJourn_id, quantity from ZX_GOODS_TAKE "
                                    "order by take_no into :l, :j, :q do "
                                    "res = res || l || ':' || j || ':' || ZX_QUANTITY_TEXT(q) || ' '; "
                                    "res = trim(res) || ' | ' || coalesce(err, '-'); suspend; end")
                         .arg(linesSql(lines), firm)
                         .arg(warehouseId)
                         .arg(SqlMoment(DemoAt(days, QTime(10, 0)))));
    }

    // A document's posting as the rule's comment tells it: its own movements
    // go, the lines are drawn, and only when nothing is refused do they go
    // out. Returns the refusal, "-" for none.
    QString post(int warehouseId, int docId, const std::vector<DrawLine>& lines, int days = 0)
    {
        return value(QStringLiteral("execute block returns (res varchar(1000)) as "
                                    "declare t integer; declare err varchar(1000); "
                                    "begin select id from tbTable where name = 'tbDocEntrance' into :t; "
                                    "delete from tbRegWarehouse where table_id = :t and docId = %1; %2"
                                    "execute procedure ZX_WAREHOUSE_DRAW(1, %3, %4) returning_values :err; "
                                    "if (err is null) then "
                                    "execute procedure ZX_WAREHOUSE_MOVE(:t, %1, 'РАСХОД', %4, 1, %3, 0); "
                                    "res = coalesce(err, '-'); suspend; end")
                         .arg(docId)
                         .arg(linesSql(lines))
                         .arg(warehouseId)
                         .arg(SqlMoment(DemoAt(days, QTime(10, 0)))));
    }
    // The movements a document owns: "batch:quantity out@cost" in their order.
    QString movements(int docId)
    {
        return value(QStringLiteral("select coalesce(list(x, ' '), '') from (select posting_docJourn_id || ':' || "
                                    "ZX_QUANTITY_TEXT(quantity_out) || '@' || cast(primeCost as integer) || "
                                    "':' || warehouse_id || ':' || firm_id || ':' || coalesce(keepingTime, '-') as x "
                                    "from tbRegWarehouse where docId = %1 and table_id = (select id from tbTable "
                                    "where name = 'tbDocEntrance') order by id)")
                         .arg(docId));
    }
};

// Chips (14) in the warehouse: an undated batch A of 3, two batches of the
// same expiry date (B in later than C), D later still of which 2 went out,
// and what the rule must not see: E dated at the document itself, F of the
// other firm, G whose movements cancel out.
void chips(ServerWarehouseDrawTest& t, int w)
{
    t.warehouse(w);
    t.batch(w, "A", 14, 0, 10, 3, 0, -30);
    t.batch(w, "B", 14, 10, 11, 5, 0, -20);
    t.batch(w, "C", 14, 10, 12, 4, 0, -25);
    t.batch(w, "D", 14, 40, 13, 10, 0, -40);
    t.batch(w, "D", 14, 40, 13, 0, 2, -10);
    t.batch(w, "E", 14, 5, 14, 6, 0, 0);
    t.batch(w, "F", 14, 1, 15, 100, 0, -30, 2);
    t.batch(w, "G", 14, 2, 16, 5, 0, -30);
    t.batch(w, "G", 14, 2, 16, 0, 5, -29);
}

TEST_F(ServerWarehouseDrawTest, LinesTakeTheBatchesUndatedFirstThenEarliestExpiryThenOldestReceipt)
{
    chips(*this, 9711);
    struct Case {
        const char* what;
        std::vector<DrawLine> lines;
        const char* expected;
    };
    const Case cases[] = {
        {"the whole stock", {{14, 1, 0, 20}}, "1:A:3 1:C:4 1:B:5 1:D:8 | -"},
        {"a part", {{14, 1, 0, 2.5}}, "1:A:2,5 | -"},
        {"one expiry date only", {{14, 1, 10, 6}}, "1:C:4 1:B:2 | -"},
        {"the later date only", {{14, 1, 40, 8}}, "1:D:8 | -"},
        {"what a line takes the next does not find",
         {{14, 1, 0, 5}, {14, 1, 10, 5}, {14, 1, 0, 9}},
         "1:A:3 1:C:2 2:C:2 2:B:3 3:B:2 3:D:7 | -"},
        {"other goods take nothing of the chips'", {{15, 1, 0, 1}, {14, 1, 0, 1}},
         "2:A:1 | Строка 1: на складе не хватает товара \"Вафли 'Артек'\": 1 в базовых единицах."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(draw(9711, c.lines), QString::fromUtf8(c.expected));
    }
}

// One message a line, in the order of the lines, each with the item, the
// expiry date the line asked for and the base quantity missing; the line
// faults of the receipt's rule come first within their line.
TEST_F(ServerWarehouseDrawTest, AShortageNamesTheLineTheItemItsDateAndTheBaseQuantityMissing)
{
    chips(*this, 9712);
    const QString keeping = DemoDay(10).toString(QStringLiteral("dd.MM.yyyy"));
    const QString dated = DemoDay(5).toString(QStringLiteral("dd.MM.yyyy"));
    struct Case {
        const char* what;
        std::vector<DrawLine> lines;
        QString expected;
    };
    const Case cases[] = {
        {"one over the stock", {{14, 1, 0, 21}},
         QStringLiteral("1:A:3 1:C:4 1:B:5 1:D:8 | Строка 1: на складе не хватает товара \"Чипсы\": 1 в базовых "
                        "единицах.")},
        {"a date held by the other lines", {{14, 1, 0, 18}, {14, 1, 10, 2.25}},
         QStringLiteral("1:A:3 1:C:4 1:B:5 1:D:6 | Строка 2: на складе не хватает товара \"Чипсы\" со сроком "
                        "годности %1: 2,25 в базовых единицах.")
             .arg(keeping)},
        {"a batch dated at the document itself", {{14, 1, 5, 3}},
         QStringLiteral(" | Строка 1: на складе не хватает товара \"Чипсы\" со сроком годности %1: 3 в базовых "
                        "единицах.")
             .arg(dated)},
        {"the other firm's batch", {{14, 1, 1, 1}},
         QStringLiteral(" | Строка 1: на складе не хватает товара \"Чипсы\" со сроком годности %1: 1 в базовых "
                        "единицах.")
             .arg(DemoDay(1).toString(QStringLiteral("dd.MM.yyyy")))},
        {"lines the rule cannot draw", {{0, 1, 0, 1}, {14, 0, 0, 1}, {14, 1, 0, 0}, {14, 1, 0, -1}, {14, 1, 0, 1}},
         QStringLiteral("5:A:1 | Строка 1: не указан товар.\r\nСтрока 2: не указана единица измерения.\r\nСтрока 3: "
                        "количество в базовых единицах (количество, умноженное на коэффициент единицы) должно быть "
                        "больше нуля.\r\nСтрока 4: количество в базовых единицах (количество, умноженное на "
                        "коэффициент единицы) должно быть больше нуля.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(draw(9712, c.lines), c.expected);
    }
    // Without a firm the lines are still checked, the stock is not.
    EXPECT_EQ(draw(9712, {{0, 1, 0, 1}, {14, 1, 0, 500}}, 0, QStringLiteral("null")),
              QStringLiteral(" | Строка 1: не указан товар."));
}

// A document posted by the rule: each batch goes out at its own cost and
// expiry date; posted again it replaces its movements and does not count
// them; refused, it leaves none, not even those of before.
TEST_F(ServerWarehouseDrawTest, ADocumentGoesOutBatchByBatchAndARefusedOneMovesNothing)
{
    chips(*this, 9713);
    const QString d10 = DemoDay(10).toString(Qt::ISODate);
    EXPECT_EQ(post(9713, 990101, {{14, 1, 0, 9}}), "-");
    EXPECT_EQ(movements(990101), QStringLiteral("A:3@10:9713:1:- C:4@12:9713:1:%1 B:2@11:9713:1:%1").arg(d10));
    // Posted again with more, it draws on the stock without its own movements.
    EXPECT_EQ(post(9713, 990101, {{14, 1, 0, 12}}), "-");
    EXPECT_EQ(movements(990101),
              QStringLiteral("A:3@10:9713:1:- C:4@12:9713:1:%1 B:5@11:9713:1:%1").arg(d10));
    // A document of the next day finds only what the first one left, and
    // the batch that came in at the first one's moment.
    EXPECT_EQ(draw(9713, {{14, 1, 0, 14}}, 1), "1:E:6 1:D:8 | -");
    EXPECT_EQ(draw(9713, {{14, 1, 0, 15}}, 1).section(QStringLiteral(" | "), 1),
              QStringLiteral("Строка 1: на складе не хватает товара \"Чипсы\": 1 в базовых единицах."));
    // Refused, it keeps none of what it moved before.
    EXPECT_EQ(post(9713, 990101, {{14, 1, 0, 12}, {14, 1, 0, 9}}),
              QStringLiteral("Строка 2: на складе не хватает товара \"Чипсы\": 1 в базовых единицах."));
    EXPECT_EQ(movements(990101), QString());
    EXPECT_EQ(value("select coalesce(sum(quantity_in), 0) - coalesce(sum(quantity_out), 0) from tbRegWarehouse "
                    "where warehouse_id = 9713 and firm_id = 1"),
              "26");
}

// The lines of a document's detail table, listed for the rule in the order
// of their ids, in base units; a table or field the catalogue does not know
// is refused before anything is read.
TEST_F(ServerWarehouseDrawTest, TheLinesOfADetailTableAreListedInBaseUnits)
{
    const QString entrance = value("select min(id) from tbDocEntrance where docNo = 'П-003'");
    EXPECT_EQ(value(QStringLiteral("execute block returns (res varchar(1000)) as declare n integer; "
                                   "declare i integer; declare q numeric(18, 6); declare k date; begin res = ''; "
                                   "execute procedure ZX_GOODS_LINES('tbDocEntranceDetail', 'docEntrance_id', %1); "
                                   "for select line_no, nomenclature_id, quantity, keepingTime from ZX_GOODS_LINE "
                                   "order by line_no into :n, :i, :q, :k do "
                                   "res = res || n || ':' || i || ':' || ZX_QUANTITY_TEXT(q) || ':' || k || ' '; "
                                   "suspend; end")
                        .arg(entrance))
                  .trimmed(),
              QStringLiteral("1:15:60:%1 2:34:48:%2 3:14:40:%3")
                  .arg(DemoDay(30).toString(Qt::ISODate), DemoDay(150).toString(Qt::ISODate),
                       DemoDay(10).toString(Qt::ISODate)));
    for (const QString& call : {QStringLiteral("'tbNoSuchTable', 'docEntrance_id'"),
                                QStringLiteral("'tbDocEntranceDetail', 'id = id or 1'")}) {
        SCOPED_TRACE(call.toStdString());
        try {
            exec(QStringLiteral("execute procedure ZX_GOODS_LINES(%1, 1)").arg(call));
            ADD_FAILURE() << "no refusal";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Incorrect goods lines table"))) << e.message().toStdString();
        }
    }
}

} // namespace
