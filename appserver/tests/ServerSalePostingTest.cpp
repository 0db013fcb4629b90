// The posting of a sale on zx-server: its amount from its lines, its goods
// out of the warehouse by the batches' rule at their cost, the client's debt,
// the request made for a sale without one, and every movement taken back on
// unposting, deleting and re-dating.

#include "appserver/tests/ServerTestKit.h"

#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>

ZX_SUITE_LABELS(ServerSalePostingTest, "e2e");

using namespace zx;
using namespace zx::test;

class ServerSalePostingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = server.client();
        saleTable = value("select id from tbTable where name = 'tbDocSale'");
    }

    QString value(const QString& sql) { return FirstRowText(*client, sql); }
    void post(int id) { ExecSql(*client, QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(saleTable).arg(id)); }
    // The sale's movements: "<rows> <base quantity out> | <rows> <amount in>".
    QString moves(int id)
    {
        return value(QStringLiteral("select (select count(*) || ' ' || coalesce(sum(quantity_out), 0) from "
                                    "tbRegWarehouse where table_id = %1 and docId = %2) || ' | ' || (select count(*) "
                                    "|| ' ' || coalesce(sum(amount_in), 0) from tbRegClient where table_id = %1 and "
                                    "docId = %2) from rdb$database")
                         .arg(saleTable)
                         .arg(id));
    }
    static QString at(int days, const QTime& time = QTime(12, 0))
    {
        return DemoAt(days, time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // A sale of the main warehouse with one line, not posted yet; request is
    // the SQL of its docRequest_id, none when empty.
    void addSale(int id, const QString& dt, int item, double quantity, double amount, const QString& request = QString())
    {
        ExecSql(*client, QStringLiteral("insert into tbDocSale (id, isActual, docNo, docDt, docDate, firm_id, client_id, "
                                        "warehouse_id, currency_id, currencyRate, docRequest_id) values (")
                             + QString::number(id) + QStringLiteral(", 1, 'Т-") + QString::number(id) + QStringLiteral("', '")
                             + dt + QStringLiteral("', '") + dt.left(10) + QStringLiteral("', 1, 2, 1, 1, 1, ")
                             + (request.isEmpty() ? QStringLiteral("null") : request) + QStringLiteral(")"));
        ExecSql(*client, QStringLiteral("insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, "
                                        "coeff, price, amount) values (%1, %2, %3, 1, 1, 1, %4)")
                             .arg(id)
                             .arg(item)
                             .arg(quantity)
                             .arg(amount, 0, 'g', 17));
    }

    InProcessServer server;
    std::unique_ptr<TJClient> client;
    QString saleTable;
};

TEST_F(ServerSalePostingTest, TheDemoSalesMovedTheirGoodsAndDebtsOrNothing)
{
    // The discounted sale: a box of water (24 pieces) and 5 wafers at cost,
    // the client owing 864 + 225, and a posted request made of it.
    EXPECT_EQ(moves(31), "2 29.000000 | 1 1089.00");
    EXPECT_EQ(value("select amount || ' ' || iif(primecost_amount > 0, 1, 0) || ' ' || iif(actError is null, 1, 0) "
                    "from tbDocSale where id = 31"),
              "1089.00 1 1");
    EXPECT_EQ(value("select sum(primecost_amount) - (select primecost_amount from tbDocSale where id = 31) from "
                    "tbDocSaleDetail where docSale_id = 31"),
              "0");
    EXPECT_EQ(value("select R.isActual || ' ' || R.client_id || ' ' || R.contract_id || ' ' || R.warehouse_id || ' ' || "
                    "R.reduction_id || ' ' || R.amount || ' ' || (select count(*) from tbDocRequestDetail where "
                    "docRequest_id = R.id) from tbDocSale S join tbDocRequest R on R.id = S.docRequest_id where S.id = 31"),
              "1 8 6 1 3 1089.00 2");
    EXPECT_EQ(value("select iif(R.docNo = S.docNo, 1, 0) from tbDocSale S join tbDocRequest R on R.id = "
                    "S.docRequest_id where S.id = 31"),
              "1")
        << "without a numerator the request goes by its sale's number";
    EXPECT_EQ(value("select client_id || ' ' || contract_id || ' ' || currencyRate from tbRegClient where table_id = "
                    "(select id from tbTable where name = 'tbDocSale') and docId = 31"),
              "8 6 1.000000000000000");
    // Short of nut bars: refused line by line, nothing moved, no request.
    EXPECT_EQ(moves(34), "0 0.000000 | 0 0.00");
    EXPECT_TRUE(value("select actError from tbDocSale where id = 34")
                    .startsWith(QStringLiteral("Строка 1: на складе не хватает товара")))
        << value("select actError from tbDocSale where id = 34").toStdString();
    EXPECT_EQ(value("select coalesce(docRequest_id, 0) from tbDocSale where id = 34"), "0");
    // Not posted: nothing either.
    EXPECT_EQ(moves(33), "0 0.000000 | 0 0.00");
    EXPECT_EQ(value("select coalesce(docRequest_id, 0) from tbDocSale where id = 33"), "0");
}

TEST_F(ServerSalePostingTest, TheAmountIsTheLinesToTheKopeckAnExactHalfToEven)
{
    struct Case {
        double lines;
        const char* amount;
    } const cases[] = {{0.125, "0.12"}, {0.375, "0.38"}, {0.625, "0.62"}, {100.0 / 3, "33.33"}};
    int id = 80100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Services: no warehouse, so only the amount and the debt move.
        addSale(++id, at(-3), 14, 1, c.lines);
        ExecSql(*client, QStringLiteral("update tbDocSale set warehouse_id = null, amount = 999 where id = %1").arg(id));
        post(id);
        EXPECT_EQ(value(QStringLiteral("select amount from tbDocSale where id = %1").arg(id)), QLatin1String(c.amount));
        EXPECT_EQ(value(QStringLiteral("select amount_in from tbRegClient where table_id = %1 and docId = %2")
                            .arg(saleTable)
                            .arg(id)),
                  QLatin1String(c.amount));
    }
}

TEST_F(ServerSalePostingTest, UnpostingDeletingAndRedatingMoveEveryMovement)
{
    const int id = 80200;
    addSale(id, at(-1), 14, 2, 110, QStringLiteral("(select min(id) from tbDocRequest)"));
    post(id);
    ASSERT_EQ(moves(id), "1 2.000000 | 1 110.00");
    const auto dates = [&] {
        return value(QStringLiteral("select (select list(distinct cast(docDt as date)) from tbRegWarehouse where "
                                    "table_id = %1 and docId = %2) || ' ' || (select list(distinct cast(docDt as "
                                    "date)) from tbRegClient where table_id = %1 and docId = %2) from rdb$database")
                         .arg(saleTable)
                         .arg(id));
    };
    const QString day = DemoAt(-1, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(dates(), day + QLatin1Char(' ') + day);

    ExecSql(*client, QStringLiteral("update tbDocSale set docDt = '%1' where id = %2").arg(at(-2)).arg(id));
    post(id);
    const QString earlier = DemoAt(-2, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(dates(), earlier + QLatin1Char(' ') + earlier);
    EXPECT_EQ(moves(id), "1 2.000000 | 1 110.00");

    ExecSql(*client, QStringLiteral("update tbDocSale set isActual = 0 where id = %1").arg(id));
    post(id);
    EXPECT_EQ(moves(id), "0 0.000000 | 0 0.00");
    EXPECT_EQ(value(QStringLiteral("select coalesce(primecost_amount, -1) from tbDocSale where id = %1").arg(id)), "-1");

    ExecSql(*client, QStringLiteral("update tbDocSale set isActual = 1 where id = %1").arg(id));
    post(id);
    EXPECT_EQ(moves(id), "1 2.000000 | 1 110.00");
    ExecSql(*client, QStringLiteral("update tbDocSale set isDeleted = 1 where id = %1").arg(id));
    post(id);
    EXPECT_EQ(moves(id), "0 0.000000 | 0 0.00");

    ExecSql(*client, QStringLiteral("update tbDocSale set isDeleted = 0 where id = %1").arg(id));
    post(id);
    ASSERT_EQ(moves(id), "1 2.000000 | 1 110.00");
    ExecSql(*client, QStringLiteral("delete from tbDocSale where id = %1").arg(id));
    EXPECT_EQ(moves(id), "0 0.000000 | 0 0.00");
}

// Every register a sale is listed with is its rule's own: posted, the sale
// has rows in each; marked deleted, none are left in any of them; unmarked,
// each holds again exactly what the first posting wrote. The goods register
// counts what was sold at the price it was sold at.
TEST_F(ServerSalePostingTest, EveryRegisterTheSaleIsListedWithGoesAndComesBackWithTheDeletedMark)
{
    RecordingSink listed;
    Select(*client, listed,
           QStringLiteral("select r.name from tbTableRegister x join tbTable r on r.id = x.register_id "
                          "where x.table_id = %1 order by r.name")
               .arg(saleTable));
    QStringList registers;
    for (const auto& row : listed.rows)
        registers << row[0].toString();
    ASSERT_EQ(registers.join(u' '), "tbRegClient tbRegGoods tbRegReserve tbRegWarehouse");

    // Wafers shipped on ЗП-000003, which holds twenty of them: the sale
    // releases two of its reserve.
    const int id = 80300;
    addSale(id, at(-2), 15, 2, 110,
            QStringLiteral("(select id from tbDocRequest where docNo = 'ЗП-000003')"));
    ExecSql(*client, QStringLiteral("update tbDocSale set client_id = 3 where id = %1").arg(id));
    post(id);
    ASSERT_EQ(value(QStringLiteral("select coalesce(actError, '-') from tbDocSale where id = %1").arg(id)), "-");
    const QString mine = QStringLiteral("table_id = %1 and docId = %2").arg(saleTable).arg(id);
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || sum(quantity_out) || ' ' || sum(amount_out) || ' ' "
                                   "|| min(nomenclature_id) from tbRegGoods where %1")
                        .arg(mine)),
              "1 2.000 110.00 15");
    std::map<QString, QStringList> posted;
    for (const QString& r : registers) {
        posted[r] = RegisterRows(*client, r, mine);
        EXPECT_FALSE(posted[r].isEmpty()) << r.toStdString();
    }

    const auto setDeleted = [&](int on) {
        ExecSql(*client, QStringLiteral("update tbDocSale set isDeleted = %1 where id = %2").arg(on).arg(id));
        post(id);
    };
    setDeleted(1);
    for (const QString& r : registers)
        EXPECT_EQ(RegisterRows(*client, r, mine), QStringList()) << r.toStdString();
    setDeleted(0);
    for (const QString& r : registers)
        EXPECT_EQ(RegisterRows(*client, r, mine), posted[r]) << r.toStdString();

    ExecSql(*client, QStringLiteral("delete from tbDocSale where id = %1").arg(id));
    for (const QString& r : registers)
        EXPECT_EQ(RegisterRows(*client, r, mine), QStringList()) << r.toStdString();
}
