// Posting of kittings on zx-server, each saved through a post array as the
// card saves it: assembling takes the components out on their batches and
// brings the product in at what they and the costs cost; taking apart takes
// the product out and brings the components in at their shares of that; a
// shortage, a missing product or components refuse it all and nothing moves.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

ZX_SUITE_LABELS(ServerCompletePostingTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each test works in a warehouse of its own, so one server serves the suite.
class ServerCompletePostingTest : public DocumentServerTest {
public:
    void warehouse(int id) { addWarehouse(id, QStringLiteral("Склад комплектации %1").arg(id)); }
    // A batch of item received a month before the demo's today: its journal
    // key is name, its cost per base unit cost.
    void batch(int warehouseId, int item, const char* name, int keepingDays, double cost, double in)
    {
        addBatch({.warehouse = warehouseId, .journal = QLatin1String(name), .item = item, .keepingDays = keepingDays,
                  .cost = cost, .in = in});
    }

    // Saves a kitting of firm 1 as the card does and returns its id; the
    // server posts it as it saves it. The product is item, quantity of it in
    // unit unit of coeff base units.
    qint64 kitting(int warehouseId, int kind, const TJValue& item, double quantity, int unit = 1, double coeff = 1)
    {
        TJTable doc;
        doc.JClient = client.get();
        doc.TableName = QStringLiteral("tbDocComplete");
        doc.PostedFields = {QStringLiteral("isActual"), QStringLiteral("docNo"), QStringLiteral("docDt"),
                            QStringLiteral("firm_id"), QStringLiteral("warehouse_id"), QStringLiteral("completeKind_id"),
                            QStringLiteral("nomenclature_id"), QStringLiteral("quantity"), QStringLiteral("okei_id"),
                            QStringLiteral("coeff")};
        doc.SQL = {QStringLiteral("select id, %1 from tbDocComplete where id = -1").arg(doc.PostedFields.join(u','))};
        doc.selectFromDB(30);
        doc.append();
        doc.fieldByName(QStringLiteral("isActual"))->setAsInteger(0);
        doc.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("КМ-Т"));
        doc.fieldByName(QStringLiteral("docDt"))->setValue(TJValue::fromDateTime(DemoAt(0, QTime(9, 0))));
        doc.fieldByName(QStringLiteral("firm_id"))->setAsInteger(1);
        doc.fieldByName(QStringLiteral("warehouse_id"))->setAsInteger(warehouseId);
        doc.fieldByName(QStringLiteral("completeKind_id"))->setAsInteger(kind);
        if (!item.isNull())
            doc.fieldByName(QStringLiteral("nomenclature_id"))->setValue(item);
        doc.fieldByName(QStringLiteral("quantity"))->setAsFloat(quantity);
        doc.fieldByName(QStringLiteral("okei_id"))->setAsInteger(unit);
        doc.fieldByName(QStringLiteral("coeff"))->setAsFloat(coeff);
        const qint64 id = doc.applyToDB();
        doc.post();
        return id;
    }
    // Posts the kitting again as a save of it does.
    void repost(qint64 id)
    {
        TJTable doc;
        doc.JClient = client.get();
        doc.TableName = QStringLiteral("tbDocComplete");
        doc.PostedFields = {QStringLiteral("isActual")};
        doc.SQL = {QStringLiteral("select id, isActual from tbDocComplete where id = %1").arg(id)};
        doc.selectFromDB(30);
        doc.edit();
        doc.fieldByName(QStringLiteral("isActual"))->setAsInteger(1);
        doc.applyToDB();
        doc.post();
    }
    // quantity of item in unit of coeff base units, with its cost share.
    void component(qint64 id, int item, double quantity, int unit = 1, double coeff = 1, const char* share = "null")
    {
        exec(QStringLiteral("insert into tbDocCompleteDetail (docComplete_id, nomenclature_id, quantity, okei_id, coeff, "
                            "price) values (%1, %2, %3, %4, %5, %6)")
                 .arg(id)
                 .arg(item)
                 .arg(quantity)
                 .arg(unit)
                 .arg(coeff)
                 .arg(QLatin1String(share)));
    }
    void expense(qint64 id, double amount, const QString& journal = QString())
    {
        exec(QStringLiteral("insert into tbDocCompleteExpense (docComplete_id, amount, base_docJourn_id) values (%1, %2, %3)")
                 .arg(id)
                 .arg(amount)
                 .arg(journal.isEmpty() ? QStringLiteral("null") : u'\'' + journal + u'\''));
    }
    QString actError(qint64 id)
    {
        return value(QStringLiteral("select coalesce(actError, '-') from tbDocComplete where id = %1").arg(id));
    }
    QString amount(qint64 id)
    {
        return value(QStringLiteral("select coalesce(cast(amount as varchar(20)), '-') from tbDocComplete where id = %1")
                         .arg(id));
    }
    // The kitting's movements: "item batch in/out@cost" in the order written;
    // the kitting's own batches show as "self".
    QStringList movements(qint64 id)
    {
        const QString self = tableId("tbDocComplete") + u'-' + QString::number(id);
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select nomenclature_id || ' ' || iif(posting_docJourn_id = '%1', 'self', "
                                "posting_docJourn_id) || ' ' || iif(quantity_in is null, '-' || "
                                "ZX_QUANTITY_TEXT(quantity_out), '+' || ZX_QUANTITY_TEXT(quantity_in)) || '@' || "
                                "cast(primeCost as numeric(18, 4)) from tbRegWarehouse where table_id = %2 and docId = "
                                "%3 order by id")
                     .arg(self, tableId("tbDocComplete"))
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
};

// Assembling: the components go out on their batches, earliest expiry
// first, and the product comes in as the kitting's own batch at the
// components' cost plus the costs, per base unit. A cost line naming a
// document in dollars counts at that document's rate; the amount is the
// whole cost, which the journal shows.
TEST_F(ServerCompletePostingTest, AssemblingTakesTheComponentsOutAndBringsTheProductInAtTheirCost)
{
    warehouse(9801);
    batch(9801, 33, "A", 60, 40, 10);
    batch(9801, 33, "B", 30, 50, 10);
    batch(9801, 34, "C", 0, 30, 10);
    // Two boxes in packs of three: six sets of two chocolate and one nut bar.
    exec(QStringLiteral("insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (37, 4, 3)"));
    const qint64 id = kitting(9801, 1, TJValue(37), 2, 4, 3);
    component(id, 33, 12);
    component(id, 34, 6);
    expense(id, 60);
    // 10 dollars at the receipt's 88.3.
    expense(id, 10, tableId("tbDocEntrance") + QStringLiteral("-1"));
    repost(id);
    EXPECT_EQ(actError(id), "-");
    const double cost = 10 * 50 + 2 * 40 + 6 * 30 + 60 + 10 * 88.3;
    EXPECT_EQ(movements(id), (QStringList{QStringLiteral("33 B -10@50.0000"), QStringLiteral("33 A -2@40.0000"),
                                          QStringLiteral("34 C -6@30.0000"),
                                          QStringLiteral("37 self +6@%1").arg(cost / 6, 0, 'f', 4)}));
    EXPECT_EQ(amount(id), QString::number(cost, 'f', 2));
    EXPECT_EQ(value(QStringLiteral("select cast(amount as varchar(20)) from tbDocJourn where id = '%1-%2'")
                        .arg(tableId("tbDocComplete"))
                        .arg(id)),
              QString::number(cost, 'f', 2));

    // Unposted, it moves nothing and has cost nothing.
    exec(QStringLiteral("update tbDocComplete set isActual = 0 where id = %1").arg(id));
    exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(tableId("tbDocComplete")).arg(id));
    EXPECT_TRUE(movements(id).isEmpty());
    EXPECT_EQ(amount(id), "-");
}

// Taking apart: the product goes out on its batches and each component comes
// in at its share of what the product and the costs cost; the shares are
// weights, so 2 and 1 split as two thirds and one third.
TEST_F(ServerCompletePostingTest, TakingApartBringsTheComponentsInAtTheirShares)
{
    warehouse(9802);
    batch(9802, 37, "S", 0, 150, 4);
    const qint64 id = kitting(9802, 2, TJValue(37), 3);
    component(id, 33, 6, 1, 1, "2");
    component(id, 34, 3, 1, 1, "1");
    expense(id, 30);
    repost(id);
    EXPECT_EQ(actError(id), "-");
    const double cost = 3 * 150 + 30;
    EXPECT_EQ(movements(id), (QStringList{QStringLiteral("37 S -3@150.0000"),
                                          QStringLiteral("33 self +6@%1").arg(cost * 2 / 3 / 6, 0, 'f', 4),
                                          QStringLiteral("34 self +3@%1").arg(cost / 3 / 3, 0, 'f', 4)}));
    EXPECT_EQ(amount(id), QString::number(cost, 'f', 2));
}

// What stops a kitting, one message a line; nothing moves, also nothing of
// an earlier posting of it, and it has cost nothing.
TEST_F(ServerCompletePostingTest, ARefusedKittingMovesNothing)
{
    warehouse(9803);
    batch(9803, 33, "A", 0, 40, 5);
    batch(9803, 34, "C", 0, 30, 5);
    batch(9803, 37, "S", 0, 150, 1);
    struct Case {
        const char* what;
        int kind;
        TJValue item;
        double quantity;
        std::vector<std::tuple<int, double, const char*>> components;
        const char* error;
    };
    const Case cases[] = {
        {"a component short", 1, TJValue(37), 1, {{34, 2, "null"}, {33, 6, "null"}},
         "Строка 2: на складе не хватает товара \"Батончик шоколадный 50 г\": 1 в базовых единицах."},
        {"no product", 1, TJValue(), 1, {{33, 2, "null"}}, "Не указана номенклатура."},
        {"no components", 1, TJValue(37), 1, {}, "Не указаны комплектующие."},
        {"the product among its components", 1, TJValue(37), 1, {{33, 1, "null"}, {37, 1, "null"}},
         "Строка 2: комплектующая совпадает с номенклатурой документа."},
        {"no quantity", 1, TJValue(37), 0, {{33, 1, "null"}},
         "Количество номенклатуры в базовых единицах (количество, умноженное на коэффициент единицы) должно быть "
         "больше нуля."},
        {"the product short", 2, TJValue(37), 3, {{33, 2, "1"}},
         "На складе не хватает номенклатуры \"Набор сладостей\": 2 в базовых единицах."},
        {"no shares", 2, TJValue(37), 1, {{33, 2, "null"}, {34, 1, "0"}},
         "Не указаны доли стоимости комплектующих: стоимость номенклатуры не на что распределить."},
        {"a negative share", 2, TJValue(37), 1, {{33, 2, "2"}, {34, 1, "-1"}},
         "Доли стоимости комплектующих не могут быть отрицательными."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = kitting(9803, c.kind, c.item, c.quantity);
        for (const auto& [item, quantity, share] : c.components)
            component(id, item, quantity, 1, 1, share);
        repost(id);
        EXPECT_EQ(actError(id), QString::fromUtf8(c.error));
        EXPECT_TRUE(movements(id).isEmpty());
        EXPECT_EQ(amount(id), "-");
    }

    // Posted once, then refused: the earlier movements go too.
    const qint64 id = kitting(9803, 1, TJValue(37), 1);
    component(id, 33, 2);
    component(id, 34, 1);
    repost(id);
    ASSERT_EQ(actError(id), "-");
    ASSERT_EQ(movements(id).size(), 3);
    component(id, 34, 10);
    repost(id);
    EXPECT_EQ(actError(id), "Строка 3: на складе не хватает товара \"Батончик ореховый 40 г\": 6 в базовых единицах.");
    EXPECT_TRUE(movements(id).isEmpty());
    EXPECT_EQ(value(QStringLiteral("select hasActError from tbDocJourn where id = '%1-%2'").arg(tableId("tbDocComplete")).arg(id)),
              "1");

    // Deleted, a posted kitting takes its movements with it.
    exec(QStringLiteral("delete from tbDocCompleteDetail where docComplete_id = %1 and quantity = 10").arg(id));
    repost(id);
    ASSERT_EQ(movements(id).size(), 3);
    exec(QStringLiteral("delete from tbDocComplete where id = %1").arg(id));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegWarehouse where table_id = %1 and docId = %2")
                        .arg(tableId("tbDocComplete"))
                        .arg(id)),
              "0");
}

} // namespace
