// The operators' own documents on zx-server, each saved through a post array
// as a card saves it: a receipt gives the operator batches at their amount,
// a posting at its price, a write-off takes his batches out at their cost
// and a hand-over passes batches from one operator to another as they are.
// What stops one of them is said one message a line and moves nothing.

#include "appserver/tests/DocumentServerTest.h"
#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

ZX_SUITE_LABELS(ServerEmplOwnDocumentsTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each test has operators of its own (numbered from its id), so one server
// serves the suite.
class ServerEmplOwnDocumentsTest : public DocumentServerTest {
public:
    void employee(int id) { exec(QStringLiteral("insert into tbEmployee (id, name) values (%1, 'Оператор %1')").arg(id)); }

    // A draft of table dated days from the demo's today at hour, firm 1, with
    // the header fields given.
    qint64 draft(const char* table, int days, int hour, std::vector<std::pair<const char*, TJValue>> fields)
    {
        fields.insert(fields.begin(), {{"isActual", TJValue(0)},
                                       {"docNo", TJValue(QStringLiteral("Т-107"))},
                                       {"docDt", TJValue::fromDateTime(DemoAt(days, QTime(hour, 0)))},
                                       {"firm_id", TJValue(1)}});
        return save(table, -1, fields);
    }
    // columns and values of a line of the document docId
    void line(const char* table, const char* link, qint64 docId, const QString& columns, const QString& values)
    {
        exec(QStringLiteral("insert into %1 (%2, %3) values (%4, %5)")
                 .arg(QLatin1String(table), QLatin1String(link), columns)
                 .arg(docId)
                 .arg(values));
    }
    QString actError(const char* table, qint64 id)
    {
        return value(
            QStringLiteral("select coalesce(actError, '-') from %1 where id = %2").arg(QLatin1String(table)).arg(id));
    }
    // The document's movements of the operators' goods, "operator item
    // batch in/out@cost expiry" in the order written; batch "self" when the
    // document is its own batch's posting document.
    QStringList moves(const char* table, qint64 id)
    {
        const QString self = tableId(table) + u'-' + QString::number(id);
        TJTable t;
        t.JClient = client.get();
        t.SQL = {QStringLiteral("select employee_id || ' ' || nomenclature_id || ' ' || "
                                "iif(posting_docJourn_id = '%1', 'self', posting_docJourn_id) || ' ' || "
                                "iif(quantity_in is null, '-' || ZX_QUANTITY_TEXT(quantity_out), '+' || "
                                "ZX_QUANTITY_TEXT(quantity_in)) || '@' || cast(primeCost as numeric(18, 4)) || ' ' || "
                                "coalesce(keepingTime - current_date, '-') from tbRegEmplGoods where table_id = %2 "
                                "and docId = %3 order by id")
                     .arg(self, tableId(table))
                     .arg(id)};
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.field(0)->asString();
        return out;
    }
    QString held(int own, int item)
    {
        return value(QStringLiteral("select ZX_QUANTITY_TEXT(coalesce(sum(coalesce(quantity_in, 0) - "
                                    "coalesce(quantity_out, 0)), 0)) from tbRegEmplGoods where employee_id = %1 and "
                                    "nomenclature_id = %2")
                         .arg(own)
                         .arg(item));
    }
    static QString expiry(int days) { return QString::number(QDate::currentDate().daysTo(DemoDay(days))); }
    static QString date(int days) { return QStringLiteral("'%1'").arg(DemoDay(days).toString(Qt::ISODate)); }

    // Chips (14) given to operator own by a posted receipt: quantity in
    // pieces at cost each, expiring days from the demo's today (0: none).
    qint64 receipt(int own, double quantity, double cost, int keepingDays, int days = -3)
    {
        const qint64 id = draft("tbDocEmplEntrance", days, 9,
                                {{"employee_id", TJValue(own)}, {"client_id", TJValue(107)},
                                 {"currency_id", TJValue(1)}, {"currencyRate", TJValue(1.0)}});
        line("tbDocEmplEntranceDetail", "docEmplEntrance_id", id,
             "nomenclature_id, keepingTime, quantity, okei_id, coeff, price, amount",
             QStringLiteral("14, %1, %2, 1, 1, %3, %4")
                 .arg(keepingDays ? date(keepingDays) : QStringLiteral("null"))
                 .arg(quantity)
                 .arg(cost)
                 .arg(quantity * cost));
        repost("tbDocEmplEntrance", id);
        return id;
    }
};

// The receipt sums its amount always; posted, each line is a batch of its
// own at its amount in the base currency per base unit, the receipt being
// the batch's posting document. A pack of 24 at 960 in a currency at rate 2
// comes in as 24 pieces at 80.
TEST_F(ServerEmplOwnDocumentsTest, AReceiptGivesTheOperatorItsLinesAsBatchesAtTheirAmount)
{
    employee(10701);
    const qint64 id = draft("tbDocEmplEntrance", -2, 9,
                            {{"employee_id", TJValue(10701)}, {"client_id", TJValue(107)}, {"currency_id", TJValue(2)},
                             {"currencyRate", TJValue(2.0)}, {"paidByEmployee", TJValue(1)}});
    const QString columns = QStringLiteral("nomenclature_id, keepingTime, quantity, okei_id, coeff, price, amount");
    line("tbDocEmplEntranceDetail", "docEmplEntrance_id", id, columns, "12, null, 1, 4, 24, 960, 960");
    line("tbDocEmplEntranceDetail", "docEmplEntrance_id", id, columns,
         QStringLiteral("14, %1, 10, 1, 1, 5.5, 55").arg(date(20)));
    save("tbDocEmplEntrance", id, {{"note", TJValue(QStringLiteral("не проведено"))}});
    EXPECT_EQ(value(QStringLiteral("select amount from tbDocEmplEntrance where id = %1").arg(id)), "1015")
        << "the amount is summed unposted too";
    EXPECT_TRUE(moves("tbDocEmplEntrance", id).isEmpty());

    repost("tbDocEmplEntrance", id);
    EXPECT_EQ(actError("tbDocEmplEntrance", id), "-");
    EXPECT_EQ(moves("tbDocEmplEntrance", id),
              (QStringList{QStringLiteral("10701 12 self +24@80.0000 -"),
                           QStringLiteral("10701 14 self +10@11.0000 ") + expiry(20)}));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbTableRegister r join tbTable d on d.id = r.table_id "
                                   "join tbTable g on g.id = r.register_id where g.name = 'tbRegEmplGoods' and "
                                   "d.name in ('tbDocEmplEntrance', 'tbDocEmplPosting', 'tbDocEmplDisc', "
                                   "'tbDocEmplShift', 'tbDocEmplInv')")),
              "4")
        << "all but the count move the operators' register";

    exec(QStringLiteral("delete from tbDocEmplEntrance where id = %1").arg(id));
    EXPECT_TRUE(moves("tbDocEmplEntrance", id).isEmpty());
}

// What stops each document: the missing operator (or operators), the
// lines' own faults, and for those that take goods, what the operator does
// not hold before the document's moment. Nothing moves, not even an earlier
// posting of the document.
TEST_F(ServerEmplOwnDocumentsTest, MissingOperatorsAndShortagesAreRefused)
{
    employee(10702);
    employee(10703);
    receipt(10702, 5, 10, 0);

    const qint64 entrance = draft("tbDocEmplEntrance", -1, 9, {{"client_id", TJValue(107)}});
    line("tbDocEmplEntranceDetail", "docEmplEntrance_id", entrance, "nomenclature_id, quantity, okei_id, coeff, amount",
         "null, 1, 1, 1, 10");
    repost("tbDocEmplEntrance", entrance);
    EXPECT_EQ(actError("tbDocEmplEntrance", entrance), "Не указан оператор.\r\nСтрока 1: не указан товар.");

    const qint64 posting = draft("tbDocEmplPosting", -1, 9, {});
    line("tbDocEmplPostingDetail", "docEmplPosting_id", posting, "nomenclature_id, quantity, okei_id, coeff, price",
         "14, 1, 1, 1, 5");
    repost("tbDocEmplPosting", posting);
    EXPECT_EQ(actError("tbDocEmplPosting", posting), "Не указан оператор.");
    EXPECT_TRUE(moves("tbDocEmplPosting", posting).isEmpty());

    const qint64 disc = draft("tbDocEmplDisc", -1, 9, {{"employee_id", TJValue(10702)}});
    line("tbDocEmplDiscDetail", "docEmplDisc_id", disc, "nomenclature_id, quantity, okei_id, coeff", "14, 3, 1, 1");
    repost("tbDocEmplDisc", disc);
    ASSERT_EQ(actError("tbDocEmplDisc", disc), "-");
    ASSERT_EQ(moves("tbDocEmplDisc", disc).size(), 1);
    line("tbDocEmplDiscDetail", "docEmplDisc_id", disc, "nomenclature_id, quantity, okei_id, coeff", "14, 3, 1, 1");
    repost("tbDocEmplDisc", disc);
    EXPECT_EQ(actError("tbDocEmplDisc", disc),
              "Строка 2: у оператора не хватает товара \"Чипсы\": 1 в базовых единицах.");
    EXPECT_TRUE(moves("tbDocEmplDisc", disc).isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocEmplDiscDetail where docEmplDisc_id = %1 and "
                                   "primecost_amount is not null")
                        .arg(disc)),
              "0")
        << "a refused write-off has no cost";
    const qint64 noOne = draft("tbDocEmplDisc", -1, 9, {});
    repost("tbDocEmplDisc", noOne);
    EXPECT_EQ(actError("tbDocEmplDisc", noOne), "Не указан оператор.");

    const qint64 shift = draft("tbDocEmplShift", -1, 9, {});
    repost("tbDocEmplShift", shift);
    EXPECT_EQ(actError("tbDocEmplShift", shift), "Не указан оператор-отправитель.\r\nНе указан оператор-получатель.");
    const qint64 self = draft("tbDocEmplShift", -1, 9,
                              {{"out_employee_id", TJValue(10702)}, {"in_employee_id", TJValue(10702)}});
    line("tbDocEmplShiftDetail", "docEmplShift_id", self, "nomenclature_id, quantity, okei_id, coeff", "14, 1, 1, 1");
    repost("tbDocEmplShift", self);
    EXPECT_EQ(actError("tbDocEmplShift", self), "Оператор-получатель совпадает с оператором-отправителем.");
    // Given to him after the hand-over's moment: not his to hand over yet.
    const qint64 early = draft("tbDocEmplShift", -4, 9,
                               {{"out_employee_id", TJValue(10702)}, {"in_employee_id", TJValue(10703)}});
    line("tbDocEmplShiftDetail", "docEmplShift_id", early, "nomenclature_id, quantity, okei_id, coeff", "14, 1, 1, 1");
    repost("tbDocEmplShift", early);
    EXPECT_EQ(actError("tbDocEmplShift", early),
              "Строка 1: у оператора не хватает товара \"Чипсы\": 1 в базовых единицах.");
    EXPECT_TRUE(moves("tbDocEmplShift", early).isEmpty());
    EXPECT_EQ(held(10702, 14), "5");
    EXPECT_EQ(held(10703, 14), "0");
}

// A posting comes in at price × rate / coefficient; a write-off takes the
// operator's batches (undated first, then the earliest expiry) and writes
// what they cost; a hand-over passes each batch it takes to the receiver as
// it was: receipt, cost and expiry.
TEST_F(ServerEmplOwnDocumentsTest, PostingsWriteOffsAndHandOversMoveTheOperatorsBatches)
{
    employee(10704);
    employee(10705);
    const qint64 a = receipt(10704, 4, 10, 30);
    const qint64 b = receipt(10704, 3, 12, 0);
    const QString keyA = tableId("tbDocEmplEntrance") + u'-' + QString::number(a);
    const QString keyB = tableId("tbDocEmplEntrance") + u'-' + QString::number(b);

    const qint64 posting = draft("tbDocEmplPosting", -1, 9,
                                 {{"employee_id", TJValue(10704)}, {"currency_id", TJValue(2)},
                                  {"currencyRate", TJValue(3.0)}});
    line("tbDocEmplPostingDetail", "docEmplPosting_id", posting,
         "nomenclature_id, keepingTime, quantity, okei_id, coeff, price, amount", "12, null, 1, 4, 24, 48, 48");
    repost("tbDocEmplPosting", posting);
    EXPECT_EQ(actError("tbDocEmplPosting", posting), "-");
    EXPECT_EQ(moves("tbDocEmplPosting", posting), QStringList{QStringLiteral("10704 12 self +24@6.0000 -")});

    const qint64 disc = draft("tbDocEmplDisc", -1, 10, {{"employee_id", TJValue(10704)}});
    line("tbDocEmplDiscDetail", "docEmplDisc_id", disc, "nomenclature_id, quantity, okei_id, coeff, discardingReason_id",
         "14, 5, 1, 1, 1");
    repost("tbDocEmplDisc", disc);
    EXPECT_EQ(actError("tbDocEmplDisc", disc), "-");
    EXPECT_EQ(moves("tbDocEmplDisc", disc),
              (QStringList{QStringLiteral("10704 14 %1 -3@12.0000 -").arg(keyB),
                           QStringLiteral("10704 14 %1 -2@10.0000 %2").arg(keyA, expiry(30))}));
    EXPECT_EQ(value(QStringLiteral("select primecost_amount from tbDocEmplDiscDetail where docEmplDisc_id = %1").arg(disc)),
              "56");

    const qint64 shift = draft("tbDocEmplShift", -1, 11,
                               {{"out_employee_id", TJValue(10704)}, {"in_employee_id", TJValue(10705)}});
    line("tbDocEmplShiftDetail", "docEmplShift_id", shift, "nomenclature_id, keepingTime, quantity, okei_id, coeff",
         QStringLiteral("14, %1, 2, 1, 1").arg(date(30)));
    line("tbDocEmplShiftDetail", "docEmplShift_id", shift, "nomenclature_id, keepingTime, quantity, okei_id, coeff",
         "12, null, 1, 4, 24");
    repost("tbDocEmplShift", shift);
    EXPECT_EQ(actError("tbDocEmplShift", shift), "-");
    const QString keyP = tableId("tbDocEmplPosting") + u'-' + QString::number(posting);
    EXPECT_EQ(moves("tbDocEmplShift", shift),
              (QStringList{QStringLiteral("10704 14 %1 -2@10.0000 %2").arg(keyA, expiry(30)),
                           QStringLiteral("10704 12 %1 -24@6.0000 -").arg(keyP),
                           QStringLiteral("10705 14 %1 +2@10.0000 %2").arg(keyA, expiry(30)),
                           QStringLiteral("10705 12 %1 +24@6.0000 -").arg(keyP)}));
    EXPECT_EQ(held(10704, 14), "0");
    EXPECT_EQ(held(10705, 14), "2");

    save("tbDocEmplShift", shift, {{"isActual", TJValue(0)}});
    EXPECT_TRUE(moves("tbDocEmplShift", shift).isEmpty());
    EXPECT_EQ(held(10704, 14), "2");
}

// The demo: Петрова's own water, the count of Иванов's van with its posting
// and write-off, and the hand-over, all posted without a fault.
TEST_F(ServerEmplOwnDocumentsTest, TheDemoDocumentsArePosted)
{
    for (const char* table : {"tbDocEmplEntrance", "tbDocEmplPosting", "tbDocEmplDisc", "tbDocEmplShift"})
        EXPECT_EQ(actError(table, 1), "-") << table;
    EXPECT_EQ(value("select primecost_amount from tbDocEmplDiscDetail where docEmplDisc_id = 1"), "70")
        << "two wafers at the cost of their receipt";
    EXPECT_EQ(moves("tbDocEmplShift", 1).size(), 2);
    EXPECT_EQ(held(4, 12), "48") << "36 left of her issue and her own dozen";
}

} // namespace
