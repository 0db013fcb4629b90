// The pivot tree made from grouped rows, without a server: node keys, the
// X column groups and their limit, the aggregate rules on nodes and grand
// totals, and the grid's columns.

#include "analysis/pivot/SummaryResult.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <optional>

using namespace zx;

namespace {

using Cell = std::optional<QVariant>;

// Grouped rows as the server returns them: named columns, one row per
// combination of grouping values.
struct Rows {
    TDataSet table;
    // The fields are added before the table is opened, in the order in which add() takes its
    // values. Text fields are 40 characters wide; the other types are given no size.
    Rows(std::initializer_list<std::pair<const char*, TFieldType>> fields)
    {
        for (const auto& [name, type] : fields)
            table.addField(QString::fromUtf8(name), type, type == TFieldType::String ? 40 : 0);
        table.open();
    }
    void add(std::initializer_list<QVariant> values)
    {
        table.append();
        int i = 0;
        for (const QVariant& v : values) {
            TField* f = table.field(i++);
            // An invalid value leaves its field unset. The index has already moved on, so the
            // values after it still land in their own fields.
            if (!v.isValid())
                continue;
            if (f->dataType() == TFieldType::String)
                f->setAsString(v.toString());
            else
                f->setAsFloat(v.toDouble());
        }
        table.post();
    }
};

// The name is the column of the grouped rows, and the kind sets the rule for merging them. The two
// are given separately, so a column such as n_max needs skMax beside it.
TSummaryField sumField(const QString& name, TSummaryField::Kind kind, const QString& caption = QStringLiteral("Сумма"),
                       const QString& band = QString())
{
    return {name, kind, caption, band};
}

// Holds what a load gives: the tree table it fills and the description it returns. Grand totals
// are kept in info, not as a row of the tree, so record counts cover nodes only.
struct Result {
    TDataSet tree;
    TSummaryResultTree info;
    // The cell of the node, nullopt when empty or when there is no such node.
    std::optional<double> num(const QString& id, const QString& field)
    {
        // Locating moves the tree's current record, so this must not be called inside a loop that
        // walks the tree.
        if (!tree.locate(QStringLiteral("id"), TJValue(id)))
            return std::nullopt;
        TField* f = tree.fieldByName(field);
        if (f->isNull())
            return std::nullopt;
        return f->asFloat();
    }
    QString text(const QString& id, const QString& field)
    {
        return tree.locate(QStringLiteral("id"), TJValue(id)) ? tree.fieldByName(field)->asString()
                                                              : QStringLiteral("<none>");
    }
    double grand(const QString& field) { return info.grandTotals.value(field).toDouble(); }
    QStringList fieldNames() const
    {
        QStringList names;
        for (int i = 0; i < tree.fieldCount(); ++i)
            names << tree.field(i)->fieldName();
        return names;
    }
};

// Clients, their machines and months.
TSummaryShape clientMachineMonth(std::vector<TSummaryField> summary, bool withX = true)
{
    // Two Y levels, client then machine, with the month across unless withX is false. Without X
    // the tree's measure fields carry no number: cnt and n_avg instead of cnt_0 and n_avg_0.
    TSummaryShape s;
    if (withX) {
        s.xAlias = QStringLiteral("month");
        s.xKeyColumn = s.xDisplayColumn = QStringLiteral("group_month");
    }
    s.yAliases = {QStringLiteral("client"), QStringLiteral("vm")};
    s.yKeyColumns = {QStringLiteral("group_client"), QStringLiteral("group_vm")};
    s.yCaptions = {QStringLiteral("Клиент"), QStringLiteral("Автомат")};
    s.summary = std::move(summary);
    s.count = true;
    return s;
}

struct ClientRows : Rows {
    ClientRows()
        : Rows({{"cnt", TFieldType::Integer},
                {"group_client", TFieldType::String},
                {"group_vm", TFieldType::String},
                {"group_month", TFieldType::String},
                {"n_sum", TFieldType::Float}})
    {
        // cnt is the number of source records behind a grouped row: these four rows stand for 2 +
        // 1 + 3 + 1 = 7 records.
        add({2, "Альфа", "ТА-1", "2026-01", 10.0});
        add({1, "Альфа", "ТА-1", "2026-02", 5.0});
        add({3, "Альфа", "ТА-2", "2026-01", 7.0});
        add({1, "Бета", "ТА-3", "2026-02", 1.0});
    }
};

// ---------------------------------------------------------------------------
// The tree and its keys

TEST(SummaryResultTree, ClientMachineMonth)
{
    ClientRows rows;
    Result r;
    r.info = LoadSummaryResult(clientMachineMonth({sumField("n_sum", TSummaryField::skSum)}), rows.table, r.tree);

    // The number after a measure is its X value, in order of caption: 1 for January, 2 for
    // February, and 0 for the total over both.
    EXPECT_EQ(r.fieldNames(), (QStringList{"id", "parent_id", "category", "cnt_0", "cnt_1", "cnt_2", "n_sum_0",
                                           "n_sum_1", "n_sum_2"}));
    // A node's id is its level followed by the keys from the outermost level down to its own, and
    // the parent's id has one key less. For "0_Альфа" the total is 10 + 5 + 7 = 22, split into 17
    // for January and 5 for February, over 6 records.
    const struct {
        const char* id;
        const char* parent;
        const char* category;
        Cell sum0, sum1, sum2, cnt0;
    } cases[] = {
        {"0_Альфа", "", "Альфа", 22.0, 17.0, 5.0, 6.0},
        {"1_Альфа_ТА-1", "0_Альфа", "ТА-1", 15.0, 10.0, 5.0, 3.0},
        {"1_Альфа_ТА-2", "0_Альфа", "ТА-2", 7.0, 7.0, std::nullopt, 3.0},
        {"0_Бета", "", "Бета", 1.0, std::nullopt, 1.0, 1.0},
        {"1_Бета_ТА-3", "0_Бета", "ТА-3", 1.0, std::nullopt, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(r.text(id, QStringLiteral("parent_id")), QString::fromUtf8(c.parent));
        EXPECT_EQ(r.text(id, QStringLiteral("category")), QString::fromUtf8(c.category));
        // Checks first whether a cell is filled and then its value. ТА-2 has no February row, so
        // that cell must be empty and not 0.
        auto expect = [&](const Cell& want, const char* field) {
            const std::optional<double> got = r.num(id, QLatin1String(field));
            EXPECT_EQ(got.has_value(), want.has_value()) << field;
            if (got && want)
                EXPECT_DOUBLE_EQ(*got, want->toDouble()) << field;
        };
        expect(c.sum0, "n_sum_0");
        expect(c.sum1, "n_sum_1");
        expect(c.sum2, "n_sum_2");
        expect(c.cnt0, "cnt_0");
    }
    EXPECT_EQ(r.tree.recordCount(), 5);
    // The grand total is 10 + 5 + 7 + 1 = 23: a row counts once, although it feeds both a client
    // and a machine.
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("n_sum_0")), 23.0);
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("n_sum_1")), 17.0);
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("cnt_0")), 7.0);
    EXPECT_EQ(SummaryFooterText(r.info.grandTotals.value(QStringLiteral("n_sum_0"))), QStringLiteral("23,00"));
    EXPECT_EQ(r.info.categoryCaption, QStringLiteral("Клиент/Автомат"));

    // The columns: each month's group, then the totals.
    QStringList captions;
    for (const TSummaryColumn& c : r.info.columns)
        captions << c.fieldName + QStringLiteral(": ") + c.caption;
    // Within an X value the summaries come before the count, the reverse of the tree's field
    // order, and the totals stand last. The count has the band "Записи", so its caption carries
    // it; the sum was given none.
    EXPECT_EQ(captions, (QStringList{"n_sum_1: Сумма | 2026-01", "cnt_1: Кол-во | Записи - 2026-01",
                                     "n_sum_2: Сумма | 2026-02", "cnt_2: Кол-во | Записи - 2026-02",
                                     "n_sum_0: Сумма - Итого", "cnt_0: Кол-во | Записи - Итого"}));
}

TEST(SummaryResultTree, KeysOfTextsWithUnderscoresStayApart)
{
    // Joined with plain underscores, both innermost keys would be 1_A_B_C, and the two rows would
    // fall into one node.
    Rows rows({{"cnt", TFieldType::Integer}, {"group_client", TFieldType::String}, {"group_vm", TFieldType::String}});
    rows.add({1, "A_B", "C"});
    rows.add({2, "A", "B_C"});
    TSummaryShape s = clientMachineMonth({}, false);
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    EXPECT_EQ(r.tree.recordCount(), 4);
    EXPECT_EQ(r.num(SummaryNodeKey(1, {"A_B", "C"}), QStringLiteral("cnt")), 1.0);
    EXPECT_EQ(r.num(SummaryNodeKey(1, {"A", "B_C"}), QStringLiteral("cnt")), 2.0);
    // A backslash in the text must not blur the border either: joined plainly, both pairs would
    // give A\__B.
    EXPECT_NE(SummaryNodeKey(1, {"A\\", "_B"}), SummaryNodeKey(1, {"A\\_", "B"}));
}

// The rows of a node need not follow each other, nor come in the order of
// its parents; an additional column's text is part of the innermost key.
TEST(SummaryResultTree, RowsOfANodeApartMeetInIt)
{
    Rows rows({{"cnt", TFieldType::Integer},
               {"Main__point_id", TFieldType::Integer},
               {"group_point", TFieldType::String},
               {"group_vm", TFieldType::String},
               {"group_model", TFieldType::String},
               {"group_month", TFieldType::String},
               {"n_sum", TFieldType::Float}});
    // The rows of point 7 are split by one of point 9, and the two rows of ТА-1 are not
    // neighbours, so a load that compared each row with the one before it would make too many
    // nodes.
    rows.add({1, 7, "Север", "ТА-1", "Bianchi", "2026-01", 1.0});
    rows.add({2, 9, "Юг", "ТА-2", "Necta", "2026-01", 2.0});
    rows.add({3, 7, "Север", "ТА-3", "Bianchi", "2026-01", 4.0});
    rows.add({4, 7, "Север", "ТА-1", "Bianchi", "2026-02", 8.0});
    rows.add({5, 9, "Юг", "ТА-2", "Saeco", "2026-02", 16.0});
    TSummaryShape s;
    s.xAlias = QStringLiteral("month");
    s.xKeyColumn = s.xDisplayColumn = QStringLiteral("group_month");
    s.yAliases = {QStringLiteral("point"), QStringLiteral("vm")};
    // The point is keyed by its id, while its caption comes from group_point, found through the
    // alias. So the node is 0_7 and shows "Север".
    s.yKeyColumns = {QStringLiteral("Main__point_id"), QStringLiteral("group_vm")};
    // The model takes part in the innermost key but adds no level: ТА-2 with Necta and with Saeco
    // gives two nodes under 0_9.
    s.additionalColumns = {QStringLiteral("group_model")};
    s.additionalCaptions = {QStringLiteral("Модель")};
    s.summary = {sumField("n_sum", TSummaryField::skSum)};
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    // Point 7 gathers 1 + 4 + 8 = 13 over 1 + 3 + 4 = 8 records, and its February cell is the 8 of
    // the fourth row alone.
    const struct {
        QString id, parent, category;
        double total, cnt;
        Cell february;
    } cases[] = {
        {"0_7", "", "Север", 13.0, 8.0, 8.0},
        {"1_7_ТА-1_Bianchi", "0_7", "ТА-1", 9.0, 5.0, 8.0},
        {"1_7_ТА-3_Bianchi", "0_7", "ТА-3", 4.0, 3.0, std::nullopt},
        {"0_9", "", "Юг", 18.0, 7.0, 16.0},
        {"1_9_ТА-2_Necta", "0_9", "ТА-2", 2.0, 2.0, std::nullopt},
        {"1_9_ТА-2_Saeco", "0_9", "ТА-2", 16.0, 5.0, 16.0},
    };
    EXPECT_EQ(r.tree.recordCount(), 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(r.text(c.id, QStringLiteral("parent_id")), c.parent);
        EXPECT_EQ(r.text(c.id, QStringLiteral("category")), c.category);
        EXPECT_EQ(r.num(c.id, QStringLiteral("n_sum_0")), c.total);
        EXPECT_EQ(r.num(c.id, QStringLiteral("cnt_0")), c.cnt);
        const std::optional<double> february = r.num(c.id, QStringLiteral("n_sum_2"));
        EXPECT_EQ(february.has_value(), c.february.has_value());
        if (february && c.february)
            EXPECT_EQ(*february, c.february->toDouble());
    }
    EXPECT_EQ(r.text(QStringLiteral("1_9_ТА-2_Saeco"), QStringLiteral("group_model")), QStringLiteral("Saeco"));
    EXPECT_EQ(r.text(QStringLiteral("0_9"), QStringLiteral("group_model")), QString()) << "a parent has none";
    // Parents first, then each parent's children as their rows came.
    QStringList order;
    for (r.tree.first(); !r.tree.eof(); r.tree.next())
        order << r.tree.fieldByName(QStringLiteral("id"))->asString();
    EXPECT_EQ(order, (QStringList{"0_7", "0_9", "1_7_ТА-1_Bianchi", "1_7_ТА-3_Bianchi", "1_9_ТА-2_Necta",
                                  "1_9_ТА-2_Saeco"}));
}

// A key longer than the key field is a fault of the load, not a cut key.
TEST(SummaryResultTree, AKeyWiderThanItsFieldIsRefused)
{
    Rows rows({{"cnt", TFieldType::Integer}, {"group_client", TFieldType::Largeint}, {"group_vm", TFieldType::Largeint}});
    // Each key is a 19-digit number, so the innermost id, with its level and two separators, would
    // take 41 characters. Cutting it could make different nodes share one id.
    rows.add({1, 1234567890123456789.0, 1234567890123456789.0});
    TSummaryShape s = clientMachineMonth({}, false);
    Result r;
    EXPECT_THROW(LoadSummaryResult(s, rows.table, r.tree), Error);
}

TEST(SummaryResultTree, OneLevelIsFlat)
{
    Rows rows({{"cnt", TFieldType::Integer}, {"group_client", TFieldType::String}, {"n_sum", TFieldType::Float}});
    rows.add({2, "Альфа", 3.0});
    rows.add({1, "Бета", 4.0});
    // No X alias is given and count is not set, so the measure field is n_sum without a number and
    // the sum is the one column shown.
    TSummaryShape s;
    s.yAliases = {QStringLiteral("client")};
    s.yKeyColumns = {QStringLiteral("group_client")};
    s.summary = {sumField("n_sum", TSummaryField::skSum)};
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    ASSERT_EQ(r.tree.recordCount(), 2);
    for (r.tree.first(); !r.tree.eof(); r.tree.next())
        EXPECT_TRUE(r.tree.fieldByName(QStringLiteral("parent_id"))->isNull());
    EXPECT_EQ(r.num(QStringLiteral("0_Бета"), QStringLiteral("n_sum")), 4.0);
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("n_sum")), 7.0);
    // Count off: the count field is kept, no column shows it.
    ASSERT_EQ(r.info.columns.size(), 1u);
    EXPECT_EQ(r.info.columns[0].caption, QStringLiteral("Сумма"));
}

TEST(SummaryResultTree, DictionaryEntriesOfOneNameStayTwoGroups)
{
    Rows rows({{"cnt", TFieldType::Integer}, {"group_point", TFieldType::String}, {"Main__point_id", TFieldType::Integer}});
    // Grouping by the shown text would merge these two rows; keyed by Main__point_id they become
    // 0_1 and 0_2.
    rows.add({1, "Север", 1});
    rows.add({2, "Север", 2});
    TSummaryShape s;
    s.yAliases = {QStringLiteral("point")};
    s.yKeyColumns = {QStringLiteral("Main__point_id")};
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    EXPECT_EQ(r.tree.recordCount(), 2);
    EXPECT_EQ(r.text(QStringLiteral("0_2"), QStringLiteral("category")), QStringLiteral("Север"));
}

TEST(SummaryResultTree, LongNamesAreFoundByTheirFirst31Characters)
{
    const QString longName = QStringLiteral("user_field_with_a_very_long_name_sum");
    // Guards the test itself: a name of 31 characters or less would not be cut.
    ASSERT_GE(longName.size(), 32);
    Rows rows({{"cnt", TFieldType::Integer}, {"group_client", TFieldType::String}});
    // The constructor has already opened the table, so it is closed to take one more field. The
    // rows hold the name cut to 31 characters, while the summary below asks for all 36.
    rows.table.close();
    rows.table.addField(longName.left(31), TFieldType::Float);
    rows.table.open();
    rows.add({1, "Альфа", 2.5});
    TSummaryShape s;
    s.yAliases = {QStringLiteral("client")};
    s.yKeyColumns = {QStringLiteral("group_client")};
    s.summary = {sumField(longName, TSummaryField::skSum)};
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    EXPECT_EQ(r.num(QStringLiteral("0_Альфа"), longName), 2.5);
    // A name that matches no column is an error, not an empty result.
    EXPECT_THROW(SummaryResultField(rows.table, QStringLiteral("missing")), Error);
}

// ---------------------------------------------------------------------------
// Aggregates

TEST(SummaryResultAggregates, AverageIsWeightedByRecords)
{
    Rows rows({{"cnt", TFieldType::Integer},
               {"group_client", TFieldType::String},
               {"group_vm", TFieldType::String},
               {"n_avg", TFieldType::Float}});
    // Each row's average weighs as much as it has records: (10 * 1 + 20 * 3) / 4 = 17.5.
    rows.add({1, "Альфа", "ТА-1", 10.0});
    rows.add({3, "Альфа", "ТА-2", 20.0});
    Result r;
    r.info = LoadSummaryResult(clientMachineMonth({sumField("n_avg", TSummaryField::skAvg)}, false), rows.table, r.tree);
    EXPECT_DOUBLE_EQ(*r.num(QStringLiteral("0_Альфа"), QStringLiteral("n_avg")), 17.5) << "not the mean of 10 and 20";
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("n_avg")), 17.5);
}

TEST(SummaryResultAggregates, RulesOnNodesAndGrandTotals)
{
    Rows rows({{"cnt", TFieldType::Integer},
               {"group_client", TFieldType::String},
               {"group_vm", TFieldType::String},
               {"group_month", TFieldType::String},
               {"n_max", TFieldType::Float},
               {"n_min", TFieldType::Float},
               {"n_avg", TFieldType::Float},
               {"n_cnt", TFieldType::Integer}});
    // Negative maxima and positive minima: a month a machine never had must
    // not count as 0 on the client.
    rows.add({1, "Альфа", "ТА-1", "2026-01", -5.0, 4.0, 2.0, 1});
    rows.add({1, "Альфа", "ТА-2", "2026-02", -3.0, 6.0, 4.0, 2});
    rows.add({2, "Альфа", "ТА-2", "2026-01", -7.0, 8.0, 5.0, 3});
    // All four kinds run over the same three rows. Maxima and minima take the extreme of the
    // filled cells, averages are weighted by cnt, and the n_cnt values are added up.
    TSummaryShape s = clientMachineMonth({sumField("n_max", TSummaryField::skMax),
                                          sumField("n_min", TSummaryField::skMin),
                                          sumField("n_avg", TSummaryField::skAvg),
                                          sumField("n_cnt", TSummaryField::skCnt)});
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    const QString client = QStringLiteral("0_Альфа");
    // The client's average is (2 * 1 + 5 * 2) / 3 = 4 in January and (2 * 1 + 4 * 1 + 5 * 2) / 4 =
    // 4 over both months. n_cnt_0 is 1 + 2 + 3 = 6. With a single client the grand totals equal
    // the node's values.
    const struct {
        const char* field;
        double node;
        double grand;
    } cases[] = {
        {"n_max_1", -5.0, -5.0}, {"n_max_2", -3.0, -3.0}, {"n_max_0", -3.0, -3.0},
        {"n_min_1", 4.0, 4.0},   {"n_min_2", 6.0, 6.0},   {"n_min_0", 4.0, 4.0},
        {"n_avg_1", 4.0, 4.0},   {"n_avg_0", 4.0, 4.0},   {"n_cnt_0", 6.0, 6.0},
        {"cnt_0", 4.0, 4.0},     {"cnt_1", 3.0, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromUtf8(c.field);
        ASSERT_TRUE(r.num(client, field).has_value());
        EXPECT_DOUBLE_EQ(*r.num(client, field), c.node);
        EXPECT_DOUBLE_EQ(r.grand(field), c.grand);
    }
    // The machine's own total over its two months.
    EXPECT_DOUBLE_EQ(*r.num(QStringLiteral("1_Альфа_ТА-2"), QStringLiteral("n_avg_0")), (4.0 * 1 + 5.0 * 2) / 3);
}

// ---------------------------------------------------------------------------
// The X values

TEST(SummaryResultX, ValuesAreDistinctWithoutCaseAndOrderedByCaption)
{
    Rows rows({{"cnt", TFieldType::Integer}, {"group_client", TFieldType::String}, {"group_month", TFieldType::String}});
    // "b" comes before "B", so its spelling names the value they share. "a" comes last, yet its
    // caption gives it number 1 and leaves 2 to "b".
    rows.add({1, "Альфа", "b"});
    rows.add({1, "Бета", "B"});
    rows.add({1, "Альфа", "a"});
    TSummaryShape s;
    s.xAlias = QStringLiteral("month");
    s.xKeyColumn = s.xDisplayColumn = QStringLiteral("group_month");
    s.yAliases = {QStringLiteral("client")};
    s.yKeyColumns = {QStringLiteral("group_client")};
    s.count = true;
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    ASSERT_EQ(r.info.xValues.size(), 2u);
    EXPECT_EQ(r.info.xValues[0].caption, QStringLiteral("a"));
    EXPECT_EQ(r.info.xValues[1].caption, QStringLiteral("b"));
    EXPECT_EQ(r.num(QStringLiteral("0_Бета"), QStringLiteral("cnt_2")), 1.0) << "\"B\" is the value \"b\"";
}

TEST(SummaryResultX, TooManyValuesAreDroppedFromTheEndAndStillCountInTotals)
{
    Rows rows({{"cnt", TFieldType::Integer},
               {"group_client", TFieldType::String},
               {"group_day", TFieldType::String},
               {"a_sum", TFieldType::Float},
               {"b_sum", TFieldType::Float}});
    double total = 0;
    for (int i = 0; i < 600; ++i) {
        // The zero padding makes the order of captions the order of i. Each day has one row, with
        // i as a_sum, 1 as b_sum and one to three records.
        rows.add({1 + i % 3, i % 2 ? "Альфа" : "Бета", QStringLiteral("день %1").arg(i, 3, 10, QLatin1Char('0')), double(i), 1.0});
        // The records go 1, 2, 3 in turn, so 600 rows make 200 * 6 = 1200.
        total += 1 + i % 3;
    }
    TSummaryShape s;
    s.xAlias = QStringLiteral("day");
    s.xKeyColumn = s.xDisplayColumn = QStringLiteral("group_day");
    s.yAliases = {QStringLiteral("client")};
    s.yKeyColumns = {QStringLiteral("group_client")};
    s.summary = {sumField("a_sum", TSummaryField::skSum), sumField("b_sum", TSummaryField::skSum)};
    s.count = true;
    Result r;
    r.info = LoadSummaryResult(s, rows.table, r.tree);
    // Of 600 days 509 keep their columns and 91 lose them. The kept ones are the first by caption,
    // 000 to 508.
    EXPECT_EQ(r.info.xValues.size(), 509u);
    EXPECT_EQ(r.info.hiddenCount, 91);
    EXPECT_EQ(r.info.xValues.back().caption, QStringLiteral("день 508"));
    // The numbers of the kept days run from 1 to 509, so 510 would be the first dropped one.
    EXPECT_EQ(r.tree.findField(QStringLiteral("a_sum_510")), nullptr);
    // Dropped values fill no column but count in the totals.
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("b_sum_0")), 600.0);
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("cnt_0")), total) << "Кол-во | Записи - Итого";
    // Each row belongs to one of the two clients, so their totals together must include the
    // records of the hidden days as well.
    EXPECT_DOUBLE_EQ(*r.num(QStringLiteral("0_Бета"), QStringLiteral("cnt_0")) +
                         *r.num(QStringLiteral("0_Альфа"), QStringLiteral("cnt_0")),
                     total);
}

TEST(SummaryResultX, CountTotalEqualsRecordsWithSeveralValuesPerNode)
{
    // No summary fields here, the count alone. The months give 2 + 3 = 5 and 1 + 1 = 2, together
    // the 7 records rather than the 4 grouped rows.
    ClientRows rows;
    Result r;
    r.info = LoadSummaryResult(clientMachineMonth({}), rows.table, r.tree);
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("cnt_0")), 7.0);
    EXPECT_DOUBLE_EQ(r.grand(QStringLiteral("cnt_1")) + r.grand(QStringLiteral("cnt_2")), 7.0);
}

} // namespace
