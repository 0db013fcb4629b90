// Goods between the warehouses, the operators and the machines on zx-server,
// each document saved through a post array as a card saves it: an issue
// takes batches out of the warehouse and gives the operator the same
// batches, a return brings them back, and a visit loads what its operator
// carries into the machine before it loads anything as bought. What stops
// an issue or a return is said one message a line and moves nothing.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

ZX_SUITE_LABELS(ServerEmplGoodsTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each test works with a warehouse, an operator and a machine of its own
// (all numbered id), so one server serves the suite.
class ServerEmplGoodsTest : public DocumentServerTest {
public:
    void setUpOwn(int id)
    {
        exec(QStringLiteral("insert into tbWarehouse (id, name) values (%1, 'Склад операторов %1')").arg(id));
        exec(QStringLiteral("insert into tbEmployee (id, name) values (%1, 'Оператор %1')").arg(id));
        exec(QStringLiteral("insert into tbVM (id, name, firm_id, point_id) values (%1, 'Загрузка %1', 1, 72)").arg(id));
    }
    // A batch of chips (14) in the warehouse, received days from the demo's
    // today: its journal key is name, its cost per piece cost.
    void batch(int warehouseId, const char* name, int keepingDays, double cost, double in, int days = -30)
    {
        addBatch({.warehouse = warehouseId, .journal = QLatin1String(name), .keepingDays = keepingDays, .cost = cost,
                  .in = in, .days = days});
    }


    // A draft issue or return of the test's own warehouse and operator.
    qint64 issue(int own, int days = -1, const TJValue& employee = TJValue())
    {
        return save("tbDocEmplDistr", -1,
                    {{"isActual", TJValue(0)}, {"docNo", TJValue(QStringLiteral("ВО-Т"))},
                     {"docDt", TJValue::fromDateTime(DemoAt(days, QTime(8, 0)))}, {"firm_id", TJValue(1)},
                     {"warehouse_id", TJValue(own)}, {"employee_id", employee.isNull() ? TJValue(own) : employee}});
    }
    qint64 giveBack(int own, int days = 0)
    {
        return save("tbDocEmplReturn", -1,
                    {{"isActual", TJValue(0)}, {"docNo", TJValue(QStringLiteral("ВЗ-Т"))},
                     {"docDt", TJValue::fromDateTime(DemoAt(days, QTime(18, 0)))}, {"firm_id", TJValue(1)},
                     {"warehouse_id", TJValue(own)}, {"employee_id", TJValue(own)}});
    }
    // values: nomenclature_id, keepingTime, quantity, okei_id, coeff
    void line(const char* table, const char* link, qint64 docId, const QString& values)
    {
        exec(QStringLiteral("insert into %1 (%2, nomenclature_id, keepingTime, quantity, okei_id, coeff) "
                            "values (%3, %4)")
                 .arg(QLatin1String(table), QLatin1String(link))
                 .arg(docId)
                 .arg(values));
    }
    QString actError(const char* table, qint64 id)
    {
        return value(QStringLiteral("select coalesce(actError, '-') from %1 where id = %2").arg(QLatin1String(table)).arg(id));
    }
    // A document's movements in register reg: "place batch in/out@cost
    // expiry" in the order written; place is the warehouse, the operator or
    // the machine's cell.
    QStringList movements(const char* reg, const char* place, const char* table, qint64 id)
    {
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select %1 || ' ' || posting_docJourn_id || ' ' || "
                                "iif(quantity_in is null, '-' || ZX_QUANTITY_TEXT(quantity_out), '+' || "
                                "ZX_QUANTITY_TEXT(quantity_in)) || '@' || cast(primeCost as numeric(18, 4)) || ' ' || "
                                "coalesce(keepingTime - current_date, '-') from %2 where table_id = %3 "
                                "and docId = %4 order by id")
                     .arg(QLatin1String(place), QLatin1String(reg), tableId(table))
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
    QStringList warehouseMoves(const char* table, qint64 id)
    {
        return movements("tbRegWarehouse", "warehouse_id", table, id);
    }
    QStringList operatorMoves(const char* table, qint64 id)
    {
        return movements("tbRegEmplGoods", "employee_id", table, id);
    }
    // What the operator holds of the chips, now.
    QString held(int own)
    {
        return value(QStringLiteral("select ZX_QUANTITY_TEXT(coalesce(sum(coalesce(quantity_in, 0) - "
                                    "coalesce(quantity_out, 0)), 0)) from tbRegEmplGoods where employee_id = %1")
                         .arg(own));
    }
    // Days from the server's today to the demo's day days, as movements()
    // writes expiry dates.
    static QString expiry(int days) { return QString::number(QDate::currentDate().daysTo(DemoDay(days))); }

};

// The issue draws on the warehouse's batches (undated first, then the
// earliest expiry) and gives the operator each batch it took as it was:
// receipt, cost and expiry. The spread over the machines moves nothing.
// Posted again it replaces its movements; unposted or deleted it has none.
TEST_F(ServerEmplGoodsTest, AnIssueGivesTheOperatorTheBatchesItTakesFromTheWarehouse)
{
    setUpOwn(9731);
    batch(9731, "A", 10, 11.5, 5);
    batch(9731, "B", 0, 10, 3);
    const qint64 id = issue(9731);
    line("tbDocEmplDistrDetail", "docEmplDistr_id", id, "14, null, 6, 1, 1");
    exec(QStringLiteral("insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, quantity, "
                        "restricted_quantity, okei_id, coeff, out_quantity) values (%1, 9731, 72, 14, 6, 6, 1, 1, 2)")
             .arg(id));
    repost("tbDocEmplDistr", id);
    EXPECT_EQ(actError("tbDocEmplDistr", id), "-");
    const QString expiryA = expiry(10);
    EXPECT_EQ(warehouseMoves("tbDocEmplDistr", id),
              (QStringList{QStringLiteral("9731 B -3@10.0000 -"), QStringLiteral("9731 A -3@11.5000 ") + expiryA}));
    EXPECT_EQ(operatorMoves("tbDocEmplDistr", id),
              (QStringList{QStringLiteral("9731 B +3@10.0000 -"), QStringLiteral("9731 A +3@11.5000 ") + expiryA}));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegVMGoods where vm_id = 9731")), "0");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbTableRegister r join tbTable d on d.id = r.table_id "
                                   "join tbTable g on g.id = r.register_id where d.name = 'tbDocEmplDistr'")),
              "2")
        << "the register movements window lists both registers";

    repost("tbDocEmplDistr", id);
    EXPECT_EQ(operatorMoves("tbDocEmplDistr", id).size(), 2) << "posted again, it replaces its movements";
    save("tbDocEmplDistr", id, {{"isActual", TJValue(0)}});
    EXPECT_TRUE(warehouseMoves("tbDocEmplDistr", id).isEmpty());
    EXPECT_TRUE(operatorMoves("tbDocEmplDistr", id).isEmpty());
    repost("tbDocEmplDistr", id);
    exec(QStringLiteral("delete from tbDocEmplDistr where id = %1").arg(id));
    EXPECT_TRUE(warehouseMoves("tbDocEmplDistr", id).isEmpty());
    EXPECT_TRUE(operatorMoves("tbDocEmplDistr", id).isEmpty());
}

// What stops an issue: the header's blanks and each line the warehouse
// cannot serve, one message a line; nothing moves, not even an earlier
// posting of it.
TEST_F(ServerEmplGoodsTest, ARefusedIssueMovesNothing)
{
    setUpOwn(9732);
    batch(9732, "A", 0, 10, 3);
    const qint64 id = issue(9732);
    line("tbDocEmplDistrDetail", "docEmplDistr_id", id, "14, null, 2, 1, 1");
    repost("tbDocEmplDistr", id);
    ASSERT_EQ(operatorMoves("tbDocEmplDistr", id).size(), 1);

    line("tbDocEmplDistrDetail", "docEmplDistr_id", id,
         QStringLiteral("14, '%1', 2, 1, 1").arg(DemoDay(20).toString(Qt::ISODate)));
    line("tbDocEmplDistrDetail", "docEmplDistr_id", id, "14, null, 2, 1, 1");
    repost("tbDocEmplDistr", id);
    EXPECT_EQ(actError("tbDocEmplDistr", id),
              QStringLiteral("Строка 2: на складе не хватает товара \"Чипсы\" со сроком годности %1: 2 в базовых "
                             "единицах.\r\nСтрока 3: на складе не хватает товара \"Чипсы\": 1 в базовых единицах.")
                  .arg(DemoDay(20).toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_TRUE(warehouseMoves("tbDocEmplDistr", id).isEmpty());
    EXPECT_TRUE(operatorMoves("tbDocEmplDistr", id).isEmpty());

    const qint64 nobody = save("tbDocEmplDistr", -1,
                               {{"isActual", TJValue(1)}, {"docDt", TJValue::fromDateTime(DemoAt(-1, QTime(8, 0)))},
                                {"firm_id", TJValue(1)}});
    EXPECT_EQ(actError("tbDocEmplDistr", nobody), "Не указан склад.\r\nНе указан оператор.");
}

// A return takes the operator's batches back into the warehouse, the same
// batches; what he does not hold before the return's moment is refused.
TEST_F(ServerEmplGoodsTest, AReturnBringsTheOperatorsBatchesBack)
{
    setUpOwn(9733);
    batch(9733, "A", 10, 11.5, 5);
    batch(9733, "B", 0, 10, 3);
    const qint64 distr = issue(9733);
    line("tbDocEmplDistrDetail", "docEmplDistr_id", distr, "14, null, 8, 1, 1");
    repost("tbDocEmplDistr", distr);
    ASSERT_EQ(held(9733), "8");

    const qint64 id = giveBack(9733);
    line("tbDocEmplReturnDetail", "docEmplReturn_id", id,
         QStringLiteral("14, '%1', 4, 1, 1").arg(DemoDay(10).toString(Qt::ISODate)));
    line("tbDocEmplReturnDetail", "docEmplReturn_id", id, "14, null, 2, 1, 1");
    repost("tbDocEmplReturn", id);
    EXPECT_EQ(actError("tbDocEmplReturn", id), "-");
    const QString expiryA = expiry(10);
    EXPECT_EQ(operatorMoves("tbDocEmplReturn", id),
              (QStringList{QStringLiteral("9733 A -4@11.5000 ") + expiryA, QStringLiteral("9733 B -2@10.0000 -")}));
    EXPECT_EQ(warehouseMoves("tbDocEmplReturn", id),
              (QStringList{QStringLiteral("9733 A +4@11.5000 ") + expiryA, QStringLiteral("9733 B +2@10.0000 -")}));
    EXPECT_EQ(held(9733), "2");

    // Two more than he holds; and nothing he was given at the very moment
    // of the return.
    line("tbDocEmplReturnDetail", "docEmplReturn_id", id, "14, null, 4, 1, 1");
    repost("tbDocEmplReturn", id);
    EXPECT_EQ(actError("tbDocEmplReturn", id),
              "Строка 3: у оператора не хватает товара \"Чипсы\": 2 в базовых единицах.");
    EXPECT_TRUE(operatorMoves("tbDocEmplReturn", id).isEmpty());
    EXPECT_TRUE(warehouseMoves("tbDocEmplReturn", id).isEmpty());
    batch(9733, "C", 0, 9, 2);
    const qint64 late = issue(9733, 0);
    save("tbDocEmplDistr", late, {{"docDt", TJValue::fromDateTime(DemoAt(0, QTime(18, 0)))}});
    line("tbDocEmplDistrDetail", "docEmplDistr_id", late, "14, null, 2, 1, 1");
    repost("tbDocEmplDistr", late);
    ASSERT_EQ(actError("tbDocEmplDistr", late), "-");
    repost("tbDocEmplReturn", id);
    EXPECT_EQ(actError("tbDocEmplReturn", id),
              "Строка 3: у оператора не хватает товара \"Чипсы\": 2 в базовых единицах.");
}

// A visit loads its cell first from the batches its operator carries from
// before the visit, the earliest expiry first and the undated last, each
// entering the machine as itself; only the rest enters as bought at the
// visit. Unposted, the operator has his goods again. A visit by somebody
// who carries nothing loads as it always did.
TEST_F(ServerEmplGoodsTest, AVisitLoadsWhatItsOperatorCarries)
{
    setUpOwn(9734);
    batch(9734, "A", 10, 11.5, 5);
    batch(9734, "B", 0, 10, 3);
    const qint64 distr = issue(9734);
    line("tbDocEmplDistrDetail", "docEmplDistr_id", distr, "14, null, 6, 1, 1");
    repost("tbDocEmplDistr", distr);
    ASSERT_EQ(held(9734), "6");
    // Given to him after the visit: not his to load yet.
    const qint64 after = issue(9734, 0);
    save("tbDocEmplDistr", after, {{"docDt", TJValue::fromDateTime(DemoAt(0, QTime(12, 0)))}});
    line("tbDocEmplDistrDetail", "docEmplDistr_id", after, "14, null, 2, 1, 1");
    repost("tbDocEmplDistr", after);
    ASSERT_EQ(held(9734), "8");

    auto visit = [&](const TJValue& employee, const QTime& at) {
        const qint64 id = save("tbDocVmService", -1,
                               {{"isActual", TJValue(0)}, {"docDt", TJValue::fromDateTime(DemoAt(0, at))},
                                {"vm_id", TJValue(9734)}, {"firm_id", TJValue(1)}, {"vmServiceKind_id", TJValue(2)},
                                {"employee_id", employee}, {"posting_priceType_id", TJValue(1)},
                                {"new_currency_id", TJValue(1)}, {"new_currencyRate", TJValue(1)}});
        exec(QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                            "snack_in_quantity, new_keepingTime) values (%1, 1, 1, 14, 8, '%2')")
                 .arg(id)
                 .arg(DemoDay(90).toString(Qt::ISODate)));
        repost("tbDocVmService", id);
        return id;
    };
    const qint64 id = visit(TJValue(9734), QTime(10, 0));
    ASSERT_EQ(actError("tbDocVmService", id), "-");
    const QString visitKey = tableId("tbDocVmService") + u'-' + QString::number(id);
    EXPECT_EQ(operatorMoves("tbDocVmService", id),
              (QStringList{QStringLiteral("9734 A -3@11.5000 ") + expiry(10), QStringLiteral("9734 B -3@10.0000 -")}));
    QStringList cell = movements("tbRegVMGoods", "cell_container", "tbDocVmService", id);
    ASSERT_EQ(cell.size(), 3) << cell.join(u'|').toStdString();
    EXPECT_EQ(cell[0], QStringLiteral("1 A +3@11.5000 ") + expiry(10));
    EXPECT_EQ(cell[1], QStringLiteral("1 B +3@10.0000 -"));
    EXPECT_TRUE(cell[2].startsWith(QStringLiteral("1 ") + visitKey + QStringLiteral(" +2@")))
        << "what he did not carry is bought at the visit: " << cell[2].toStdString();
    EXPECT_TRUE(cell[2].endsWith(u' ' + expiry(90))) << cell[2].toStdString();
    EXPECT_EQ(held(9734), "2");

    save("tbDocVmService", id, {{"isActual", TJValue(0)}});
    EXPECT_TRUE(operatorMoves("tbDocVmService", id).isEmpty());
    EXPECT_EQ(held(9734), "8");

    exec(QStringLiteral("insert into tbEmployee (id, name) values (97341, 'Оператор без товара')"));
    const qint64 other = visit(TJValue(97341), QTime(11, 0));
    cell = movements("tbRegVMGoods", "cell_container", "tbDocVmService", other);
    ASSERT_EQ(cell.size(), 1);
    EXPECT_TRUE(cell[0].startsWith(QStringLiteral("1 ") + tableId("tbDocVmService") + u'-' + QString::number(other)
                                   + QStringLiteral(" +8@")))
        << cell[0].toStdString();
    EXPECT_TRUE(operatorMoves("tbDocVmService", other).isEmpty());
    EXPECT_EQ(held(9734), "8");
}

} // namespace
