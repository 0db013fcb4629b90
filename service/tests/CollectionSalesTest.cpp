// The sales-since window's statements and its hiding of empty price levels,
// without a server.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "service/fmCollectionSales.h"
#include "service/fmDocVmServiceSearch.h"
#include "service/ServiceAnalysisInterfaces.h"
#include "service/ServiceCardActions.h"
#include "core/text/Error.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zx::test {
namespace {

// Both statements are checked as plain text. The flag passed to kindsText and previousSql picks
// the kinds: true gives 3 and 4, false gives 2 and 4, so kind 4 counts in either case.
TEST(CollectionSales, PreviousDocumentStatementByKind)
{
    EXPECT_EQ(TfmCollectionSales::kindsText(true), "3, 4");
    EXPECT_EQ(TfmCollectionSales::kindsText(false), "2, 4");
    // The comparison is exact, down to the two spaces after "isDeleted = 0". The braced parts are
    // still in the text, because previousSql returns the statement before one database's syntax is
    // chosen. The row limit therefore appears three times: first 1, top 1 and rownum.
    EXPECT_EQ(TfmCollectionSales::previousSql(33, true),
              "{O select * from (}select {F first 1}{M top 1} id, docNo, docDt from tbDocVmService where docDt < ? "
              "and vm_id = 33 and isDeleted = 0  and vmServiceKind_id in(3, 4) order by docDt desc {O ) where "
              "rownum <= 1}");
    EXPECT_TRUE(TfmCollectionSales::previousSql(5, false).contains("vmServiceKind_id in(2, 4)"));
}

// The statement is sent with four date-time values in the order of its
// markers: the previous date, the current, the previous, the current.
TEST(CollectionSales, SalesStatementMarkersInParameterOrder)
{
    const QString sql = TfmCollectionSales::salesSql(7);
    QStringList markers;
    // The name after the question mark is optional in the pattern, so a bare marker is captured
    // too. It then shows up as "?" in the list and fails the comparison instead of going
    // unnoticed.
    const QRegularExpression marker(QStringLiteral("\\?(/\\*docDt[12]\\*/)?"));
    for (auto it = marker.globalMatch(sql); it.hasNext();)
        markers << it.next().captured(0);
    EXPECT_EQ(markers, (QStringList{"?/*docDt1*/", "?/*docDt2*/", "?/*docDt1*/", "?/*docDt2*/"}));
    struct Case {
        const char* part;
    } const cases[] = {
        // sales: after the previous, up to and with the current
        {"Doc.docDt > ?/*docDt1*/ and Doc.docDt <= ?/*docDt2*/ and Doc.isDeleted = 0"},
        // tests: from the previous on, without the current
        {"Doc.docDt >= ?/*docDt1*/ and Doc.docDt < ?/*docDt2*/ and Doc.isDeleted = 0"},
        {"Doc.vm_id = 7 and"},
        {"group by cell, isSnack, new_nomenclature_id, new_normal_price, new_price1_price, new_price2_price, "
         "new_card_price, new_card2_price"},
        {"0 as free_quantity, sum(free_tst) as free_tst, 0 as free_price"},
        {"coalesce(new_card2_price,0) as card2_price"},
        {" or M.nomenclature_id is not null order by isSnack, cell, N.name"},
        {"left join tbNomenclature N on N.id = M.nomenclature_id"},
    };
    // Only these fragments are pinned, so the text between them may change freely. The bounds
    // matter most: a sale stamped exactly at the current date is counted, one at the previous date
    // is not, and for tests it is the other way round.
    for (const Case& c : cases)
        EXPECT_TRUE(sql.contains(QString::fromUtf8(c.part))) << c.part;
    // One union joins the sales half and the tests half, and each half has its own pair of dates,
    // which is why four values are sent.
    EXPECT_EQ(sql.count(QStringLiteral("union all")), 1);
    // The money statement has a single pair of dates, with the same bounds as sales: after the
    // previous document, up to and including the current one.
    EXPECT_EQ(TfmCollectionSales::moneySql(7).count(u'?'), 2);
    EXPECT_TRUE(TfmCollectionSales::moneySql(7).endsWith("where docDt > ? and docDt <= ? and vm_id = 7 and isDeleted = 0"));
}

// Rows of the sales table: {cell, normal_quantity, normal_tst, card_tst, free_quantity, test_quantity}.
struct TBandRow {
    int cell;
    // Rows are written as bare lists, so the order of these members gives the numbers their
    // meaning: {1, 0, 0, 2, 0, 0} is cell 1 with two card tests. Reordering them would silently
    // change the cases below.
    double normalQuantity, normalTst, cardTst, freeQuantity, testQuantity;
};

// Builds an open memory table with the given rows and returns what emptyLevels makes of it. Fields
// that TBandRow lacks, such as price1_quantity or free_tst, are never assigned, and the cases rely
// on them counting as nothing.
std::array<bool, 7> EmptyLevelsOf(const std::vector<TBandRow>& rows)
{
    TDataSet t;
    t.addField(QStringLiteral("cell"), TFieldType::Integer);
    for (const char* level : {"normal", "price1", "price2", "card", "card2", "free"}) {
        t.addField(QLatin1String(level) + QStringLiteral("_quantity"), TFieldType::Float);
        t.addField(QLatin1String(level) + QStringLiteral("_tst"), TFieldType::Float);
    }
    // The test level has a quantity but no _tst field, so it stays outside the loop.
    t.addField(QStringLiteral("test_quantity"), TFieldType::Float);
    t.open();
    for (const TBandRow& r : rows) {
        t.append();
        t.fieldByName(QStringLiteral("cell"))->setAsInteger(r.cell);
        t.fieldByName(QStringLiteral("normal_quantity"))->setAsFloat(r.normalQuantity);
        t.fieldByName(QStringLiteral("normal_tst"))->setAsFloat(r.normalTst);
        t.fieldByName(QStringLiteral("card_tst"))->setAsFloat(r.cardTst);
        t.fieldByName(QStringLiteral("free_quantity"))->setAsFloat(r.freeQuantity);
        t.fieldByName(QStringLiteral("test_quantity"))->setAsFloat(r.testQuantity);
        // Each row is posted before the next is appended, and the last one before emptyLevels
        // reads the table.
        t.post();
    }
    return TfmCollectionSales::emptyLevels(t);
}

TEST(CollectionSales, EmptyLevelsAreThoseWithoutSalesAndTests)
{
    using L = std::array<bool, 7>; // normal, price1, price2, card, card2, free, test
    struct Case {
        const char* name;
        // True means the level is empty and its band can hide. One non-zero row is enough to keep
        // a level: with normal quantities 0 and 3, the first flag is false.
        L expected;
        std::vector<TBandRow> rows;
    } const cases[] = {
        {"no rows: every band hides", L{true, true, true, true, true, true, true}, {}},
        {"a nought everywhere", L{true, true, true, true, true, true, true}, {{1, 0, 0, 0, 0, 0}}},
        {"sales of one row keep the level", L{false, true, true, true, true, true, true}, {{1, 0, 0, 0, 0, 0}, {2, 3, 0, 0, 0, 0}}},
        {"tests alone keep a level", L{true, true, true, false, true, true, true}, {{1, 0, 0, 2, 0, 0}}},
        {"negative counts are not empty", L{false, true, true, true, true, false, true}, {{1, -1, 0, 0, -2, 0}}},
        {"the test level by its quantity", L{true, true, true, true, true, true, false}, {{1, 0, 0, 0, 0, 1}}},
        {"normal tests and free sales", L{false, true, true, true, true, false, true}, {{4, 0, 1, 0, 0, 0}, {5, 0, 0, 0, 6, 0}}},
    };
    // The negative case shows that the check is for non-zero, not for above zero: -1 normal and -2
    // free turn flags 0 and 5 false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmptyLevelsOf(c.rows), c.expected);
    }
}

// Blanks around the number are dropped, but blanks inside it are refused. Empty or blank input has
// a message of its own, apart from the one for malformed numbers.
TEST(DocVmServiceSearch, TypedAuditNumbers)
{
    struct Case {
        const char* typed;
        qint64 id;
        const char* error;
    } const cases[] = {
        {"42", 42, ""},
        {"  42 ", 42, ""},
        {"\t7\n", 7, ""},
        {"", 0, "Введите номер файла аудита."},
        {"   ", 0, "Введите номер файла аудита."},
        {"42a", 0, "Неверно указан номер файла аудита."},
        {"4 2", 0, "Неверно указан номер файла аудита."},
        {"1.5", 0, "Неверно указан номер файла аудита."},
        {"1 or 1=1", 0, "Неверно указан номер файла аудита."},
        {"99999999999999999999", 0, "Неверно указан номер файла аудита."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString error;
        // Starts at 0 for each case and stays so when auditIdOf throws, which is why the refused
        // inputs expect 0. The twenty-digit input is refused because it exceeds the qint64 maximum
        // of 9223372036854775807.
        qint64 id = 0;
        try {
            id = TfmDocVmServiceSearch::auditIdOf(QString::fromUtf8(c.typed));
        } catch (const Error& e) {
            error = e.message();
        }
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        EXPECT_EQ(id, c.id);
    }
    // The id becomes part of the statement text rather than a parameter, so auditIdOf has to let
    // through nothing but a whole number.
    EXPECT_TRUE(TfmDocVmServiceSearch::searchSql(42).endsWith("where Main.vmAudit_id = 42"));
}

TEST(ServiceAnalysis, SalesLinesFromNamesTheIndexAndTheKey)
{
    // The first name goes to the index of the documents, A, and the second to that of the sale
    // lines, B. Swapping the arguments would still build a statement, but with a plan naming the
    // wrong indexes.
    const QString from = TServiceAnalysisInterfaces::saleFrom(QStringLiteral("IDX"), QStringLiteral("FK"));
    EXPECT_EQ(from,
              "tbDocVMServiceSale Main inner join (select B.id, B.docVmService_id  from tbDocVMService A  inner join "
              "tbDocVMServiceSale B on B.docVmService_id = A.id  where A.docDt between ?dt0_1  and ?dt0_2  PLAN JOIN "
              "(A INDEX (IDX), B INDEX (FK)) ) X on X.id = Main.id inner join tbDocVMService DocVMService on "
              "DocVMService.id = X.docVMService_id inner join tbVM VM On VM.id = DocVMService.vm_id inner join "
              "tbVmModel Model On Model.id = VM.vmModel_id");
    // In Firebird, adding 0 to a column keeps the optimizer from using that column's index for the
    // join, so the odd-looking term must not be simplified away.
    EXPECT_TRUE(TServiceAnalysisInterfaces::fillerFrom().contains("DocVMService.id {F + 0} = Main.docVMService_id"));
}

// Setting 1017 is pasted into a statement: anything but a whole number
// counts as not set.
TEST(ServiceCardActions, CashFlowTypeSetting)
{
    struct Case {
        const char* setting;
        bool set;
        qint64 id;
    } const cases[] = {
        {"1", true, 1}, {" 12 ", true, 12}, {"", false, 0}, {"abc", false, 0},
        {"1; delete from tbUser", false, 0}, {"1 or 1=1", false, 0}, {"2.5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The result says whether the setting counts as set, and the number comes back through
        // this argument. Both are checked: " 12 " gives true and 12, while "2.5" gives false and
        // leaves 0.
        qint64 id = 0;
        EXPECT_EQ(TServiceCardActions::cashFlowTypeId(QString::fromUtf8(c.setting), id), c.set);
        EXPECT_EQ(id, c.id);
    }
}

} // namespace
} // namespace zx::test
