// The grouped statement a pivot sends, built without a server from a source
// selection shaped like a sales list: which joins it carries, how it groups on
// a dictionary's key, and the result selection around it.

#include "analysis/pivot/SummaryQuery.h"
#include "core/query/Selection.h"
#include "framework/base/FmInterface.h"

#include <gtest/gtest.h>


using namespace zx;

namespace {

// Sale lines: machine and its point through joins, the product, a date and
// two amounts; a calculated column reaches two joined tables.
struct SalesSource {
    TSelection sel;
    SalesSource() { fill(sel); }
    // The target is a parameter, so one description serves both the constructor and the
    // form-create handler in SavedDateListFilterSendsItsValues, which fills the selection handed
    // to it in args.
    static void fill(TSelection& sel)
    {
        // Main is the sale table's alias here, and the outer statement gives the grouped rows the
        // same alias. So Main.amount is a source column, while Main.amount_sum belongs to the
        // grouped result.
        sel.from = QStringLiteral("tbVMSale Main");
        sel.where = QStringLiteral("Main.isDeleted = 0");
        sel.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
        sel.addCol(QStringLiteral("Main.docDt"), QStringLiteral("docDt"))->caption = QStringLiteral("Дата");
        // The text reads as the linking column, the table, its key and the column shown. It gives
        // the join "Left Join tbVM tbVM__Dict On tbVM__Dict.id = Main.vm_id".
        TSelectionColumn* vm = sel.AddLJColumn(QStringLiteral("Main.vm_id tbVM id name"), QStringLiteral("vm"));
        vm->caption = QStringLiteral("Автомат");
        // A chain of two steps: vm_id leads to tbVM by id, then that row's point_id leads to
        // tbPoint by id, whose name is shown. The first step is shared with the machine's column,
        // so a statement carries one tbVM__Dict for both.
        TSelectionColumn* point =
            sel.AddLJColumn(QStringLiteral("Main.vm_id tbVM id point_id tbPoint id name"), QStringLiteral("point"));
        point->caption = QStringLiteral("Точка");
        TSelectionColumn* goods =
            sel.AddLJColumn(QStringLiteral("Main.goods_id tbGoods id name"), QStringLiteral("goods"));
        goods->caption = QStringLiteral("Товар");
        TSelectionColumn* amount = sel.addCol(QStringLiteral("Main.amount"), QStringLiteral("amount"));
        amount->caption = QStringLiteral("Сумма");
        // The band is the part before the dot when a user field names a column: "{Продажи.Сумма}"
        // finds the sum of this column by band and caption.
        amount->band = QStringLiteral("Продажи");
        sel.addCol(QStringLiteral("Main.qty"), QStringLiteral("qty"))->caption = QStringLiteral("Кол-во");
        // Point and goods together: the point hangs on the machine's join.
        const QString vmAlias = sel.findLeftJoinByColumnAlias(QStringLiteral("vm"))->alias;
        const QString pointAlias = sel.findLeftJoinByColumnAlias(QStringLiteral("point"))->alias;
        const QString goodsAlias = sel.findLeftJoinByColumnAlias(QStringLiteral("goods"))->alias;
        // An expression over two joins has no key of its own, so it is grouped on its whole text,
        // unlike the dictionary columns above, which are grouped on their linking column.
        sel.addCol(pointAlias + QStringLiteral(".name || ' / ' || ") + goodsAlias + QStringLiteral(".name"),
                   QStringLiteral("pointGoods"))
            ->caption = QStringLiteral("Точка и товар");
        (void)vmAlias;
    }
};

// Builds the pivot definition as an XML tree. An empty x means no X grouping, and the order of y
// is the order of the Y groupings. Summary, count and filter elements are added by the tests that
// need them.
TXmlElement definition(const QString& x, const QStringList& y, const QStringList& additional = {})
{
    TXmlElement root(QStringLiteral("root"));
    root.addChild(QStringLiteral("sourceInterface"), QStringLiteral("fiDocVMServiceSale"));
    root.addChild(QStringLiteral("xGrouping"), x);
    TXmlElement& yg = root.addChild(QStringLiteral("yGrouping"));
    for (const QString& a : y)
        yg.addChild(QStringLiteral("fld"), a);
    TXmlElement& ag = root.addChild(QStringLiteral("additionalGrouping"));
    for (const QString& a : additional)
        ag.addChild(QStringLiteral("fld"), a);
    return root;
}

void addSummary(TXmlElement& def, const QString& name, const QStringList& aggregates)
{
    // The summary element is made on the first call and found again on later ones, so two calls
    // give two fld entries under one summary instead of two summaries.
    TXmlElement* summary = def.child(QStringLiteral("summary"));
    if (!summary)
        summary = &def.addChild(QStringLiteral("summary"));
    TXmlElement& fld = summary->addChild(QStringLiteral("fld"));
    fld.addChild(QStringLiteral("name"), name);
    for (const QString& a : aggregates)
        fld.addChild(a, QStringLiteral("1"));
}

// Joins the expected lines with CR LF, as statements are compared character by character. No line
// end follows the last line, so a statement that ends with one needs an empty string as its last
// entry.
QString sql(std::initializer_list<const char*> lines)
{
    QStringList l;
    for (const char* line : lines)
        l << QString::fromUtf8(line);
    return l.join(QStringLiteral("\r\n"));
}

// Returns the inner grouped statement and fills result with the selection around it. The
// definition is not const because building can change it: conditions on columns the result lacks
// are removed from it.
QString build(SalesSource& s, TSelection& result, TXmlElement& def,
              const TSummaryQuery::TFilterBarWhere& bar = {})
{
    return TSummaryQuery::buildQuery(s.sel, result, def, bar);
}

// ---------------------------------------------------------------------------
// The inner statement

TEST(SummaryQueryInner, PlainGroupingCarriesNoJoins)
{
    SalesSource s;
    TSelection result;
    // docDt is read straight from Main, so none of the selection's three joins is needed and the
    // statement must come out without them.
    TXmlElement def = definition(QString(), {QStringLiteral("docDt")});
    addSummary(def, QStringLiteral("amount"), {QStringLiteral("sum"), QStringLiteral("max"), QStringLiteral("min"),
                                               QStringLiteral("avg"), QStringLiteral("cnt")});
    // Aggregates come in the order sum, min, max, avg, cnt whatever the document's order.
    EXPECT_EQ(build(s, result, def), sql({"select count(*) as cnt",
                                          ", Main.docDt as docDt",
                                          ", sum(Main.amount) as amount_sum",
                                          ", min(Main.amount) as amount_min",
                                          ", max(Main.amount) as amount_max",
                                          ", avg(Main.amount) as amount_avg",
                                          ", count(distinct Main.amount) as amount_cnt",
                                          "from tbVMSale Main",
                                          "where Main.isDeleted = 0",
                                          "group by",
                                          "Main.docDt"}));
}

TEST(SummaryQueryInner, CalculatedColumnBringsItsJoinsAndTheChainTheyHangOn)
{
    SalesSource s;
    TSelection result;
    TXmlElement def = definition(QString(), {QStringLiteral("pointGoods")});
    // The point's join hangs on the machine's, which the expression never
    // names; the joins come in the selection's order.
    EXPECT_EQ(build(s, result, def),
              sql({"select count(*) as cnt",
                   ", tbPoint__Dict.name || ' / ' || tbGoods__Dict.name as pointGoods",
                   "from tbVMSale Main",
                   "Left Join tbVM tbVM__Dict On tbVM__Dict.id = Main.vm_id",
                   "Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = tbVM__Dict.point_id",
                   "Left Join tbGoods tbGoods__Dict On tbGoods__Dict.id = Main.goods_id",
                   "where Main.isDeleted = 0",
                   "group by",
                   "tbPoint__Dict.name || ' / ' || tbGoods__Dict.name"}));
}

TEST(SummaryQueryInner, DictionaryNameGroupsOnTheKeyAndJoinsTheNameOutside)
{
    SalesSource s;
    // A second column showing the machine's name: one line, grouped twice.
    s.sel.AddLJColumn(QStringLiteral("Main.vm_id tbVM id name"), QStringLiteral("vmAgain"))->caption =
        QStringLiteral("Автомат ещё раз");
    TSelection result;
    // The grouping keys are the linking columns, named by turning the dot into two underscores:
    // tbVM__Dict.point_id becomes tbVM__Dict__point_id. tbVM is joined because it holds the
    // point's key; tbPoint is not, since its name is needed only outside.
    TXmlElement def = definition(QString(), {QStringLiteral("point"), QStringLiteral("vm"), QStringLiteral("vmAgain")});
    // Both machine columns have the key Main.vm_id. It is selected once, as a second column of the
    // same alias would be ambiguous outside, but stands twice in the group by, where a repeat
    // changes nothing.
    EXPECT_EQ(build(s, result, def), sql({"select count(*) as cnt",
                                          ", tbVM__Dict.point_id as tbVM__Dict__point_id",
                                          ", Main.vm_id as Main__vm_id",
                                          "from tbVMSale Main",
                                          "Left Join tbVM tbVM__Dict On tbVM__Dict.id = Main.vm_id",
                                          "where Main.isDeleted = 0",
                                          "group by",
                                          "tbVM__Dict.point_id,",
                                          "Main.vm_id,",
                                          "Main.vm_id"}));
    // Outside, each grouping shows the name joined on the dictionary's key.
    EXPECT_TRUE(result.getSQL().contains(
        QStringLiteral("Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = Main.tbVM__Dict__point_id")));
    // The name comes from the outer join, while the key stays in the result as a column of its
    // own, so that two points of one name can be told apart.
    EXPECT_EQ(result.getColumnExpression(QStringLiteral("group_point")), QStringLiteral("tbPoint__Dict.name"));
    EXPECT_TRUE(result.columnExists(QStringLiteral("tbVM__Dict__point_id")));
}

TEST(SummaryQueryInner, OuterLookupUsesTheJoinsOwnKey)
{
    SalesSource s;
    // This join goes to tbGoods by code, where the selection's first goods join goes by id. An
    // outer lookup that assumed id would attach wrong names or none.
    s.sel.AddLJColumn(QStringLiteral("Main.goods_code tbGoods code name"), QStringLiteral("goodsByCode"))->caption =
        QStringLiteral("Товар по коду");
    TSelection result;
    TXmlElement def = definition(QString(), {QStringLiteral("goodsByCode")});
    build(s, result, def);
    const QString outer = result.getSQL();
    // The first Main is the alias of the grouped rows, and Main__goods_code is the key's alias,
    // made from Main.goods_code. The check starts at the dot, so it leaves the join's own alias
    // open.
    EXPECT_TRUE(outer.contains(QStringLiteral(".code = Main.Main__goods_code"))) << qPrintable(outer);
}

TEST(SummaryQueryInner, XThenYThenAdditionalWithoutSummaryStillCounts)
{
    SalesSource s;
    TSelection result;
    TXmlElement def = definition(QStringLiteral("docDt"), {QStringLiteral("vm")}, {QStringLiteral("qty")});
    // Turning the count off takes away its caption, not the column: count(*) is still selected,
    // and the result tree needs it to weight averages.
    def.addChild(QStringLiteral("count"), QStringLiteral("0"));
    EXPECT_EQ(build(s, result, def), sql({"select count(*) as cnt",
                                          ", Main.docDt as docDt",
                                          ", Main.vm_id as Main__vm_id",
                                          ", Main.qty as qty",
                                          "from tbVMSale Main",
                                          "where Main.isDeleted = 0",
                                          "group by",
                                          "Main.docDt,",
                                          "Main.vm_id,",
                                          "Main.qty"}));
    QStringList aliases;
    for (int i = 0; i < result.getColumnCount(); ++i)
        aliases << result.getColumn(i)->alias;
    // Each grouping column gets the prefix group_. A dictionary's key follows its shown column, so
    // Main__vm_id comes right after group_vm; docDt and qty are their own keys and bring no extra
    // column.
    EXPECT_EQ(aliases, (QStringList{"cnt", "group_docDt", "group_vm", "Main__vm_id", "group_qty"}));
    EXPECT_TRUE(result.getColumnByAlias(QStringLiteral("cnt"))->caption.isEmpty()) << "count 0 gives no caption";
}

TEST(SummaryQueryInner, FilterBarAndWhereBringTheirJoins)
{
    SalesSource s;
    // The goods join is now needed by the where alone, as grouping on docDt asks for no join.
    s.sel.where = QStringLiteral("tbGoods__Dict.isDeleted = 0");
    TSelection result;
    TXmlElement def = definition(QString(), {QStringLiteral("docDt")});
    // The filter bar returns its condition as text and registers its parameters on the selection
    // it is given. The marker ?dt0_1 and the parameter dt0_1 have to match by name.
    const QString inner = build(s, result, def, [](TSelection& source) {
        source.addParam(QStringLiteral("dt0_1"), TJValue(1.0), TFieldType::DateTime);
        // The blanks around the dot do not hide the reference: tbPoint__Dict is still found, and
        // brings tbVM__Dict with it because its On condition reads tbVM__Dict.point_id.
        return QStringLiteral("tbPoint__Dict . id = 5 and Main.docDt >= ?dt0_1");
    });
    // The joins stand in the selection's order, machine, point, goods, although the where names
    // goods first. Each condition gets its own brackets, so an "or" inside one could not take in
    // the other.
    EXPECT_EQ(inner, sql({"select count(*) as cnt",
                          ", Main.docDt as docDt",
                          "from tbVMSale Main",
                          "Left Join tbVM tbVM__Dict On tbVM__Dict.id = Main.vm_id",
                          "Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = tbVM__Dict.point_id",
                          "Left Join tbGoods tbGoods__Dict On tbGoods__Dict.id = Main.goods_id",
                          "where (tbGoods__Dict.isDeleted = 0) AND (tbPoint__Dict . id = 5 and Main.docDt >= ?dt0_1)",
                          "group by",
                          "Main.docDt"}));
    // The bar's parameters travel with the result selection.
    ASSERT_EQ(result.getParamCount(), 1);
    EXPECT_EQ(result.getParamName(0), QStringLiteral("dt0_1"));
}

TEST(SummaryQueryJoins, TokenRule)
{
    SalesSource s;
    // Each case pairs a piece of SQL with the join aliases it refers to. An alias counts when it
    // is a whole word before a dot, in any letter case and with blanks allowed between. A longer
    // word around it, as in xtbVM__Dict or tbVM__Dict_x, is another name.
    const struct {
        const char* text;
        QStringList joins;
    } cases[] = {
        {"tbVM__Dict.name", {"tbVM__Dict"}},
        {"TBVM__DICT.name", {"tbVM__Dict"}},
        {"tbVM__Dict .name", {"tbVM__Dict"}},
        {"tbVM__Dict  .name", {"tbVM__Dict"}},
        {"xtbVM__Dict.name", {}},
        {"tbVM__Dict_x.name", {}},
        {"'Ж'||tbGoods__Dict.name||tbVM__Dict.name", {"tbGoods__Dict", "tbVM__Dict"}},
        {"coalesce(tbPoint__Dict.name,tbPoint__Dict.code)", {"tbPoint__Dict"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh list for each case, since the function adds to the list it is given.
        // tbPoint__Dict is expected without tbVM__Dict, so this call does not add the joins an
        // alias hangs on.
        QStringList list;
        TSummaryQuery::addReferencedJoins(s.sel, QString::fromUtf8(c.text), list);
        list.sort();
        QStringList expected = c.joins;
        expected.sort();
        EXPECT_EQ(list, expected);
    }
}

// ---------------------------------------------------------------------------
// The saved filter and the result's own filter and fields

TEST(SummaryQueryFilters, SavedDateListFilterSendsItsValues)
{
    SalesSource s;
    TXmlElement def = definition(QString(), {QStringLiteral("vm")});
    TXmlElement& filter = def.addChild(QStringLiteral("filter"));
    TXmlElement& col = filter.addChild(QStringLiteral("fields")).addChild(QStringLiteral("docDt"));
    col.addChild(QStringLiteral("type"), QStringLiteral("list"));
    TXmlElement& list = col.addChild(QStringLiteral("list"));
    list.addChild(QStringLiteral("dataType"), QStringLiteral("11"));
    list.addChild(QStringLiteral("include"), QStringLiteral("True"));
    // The items are day numbers. They come back as the values of two date parameters, so 45000
    // reads as 45000.0 from toDays.
    list.addChild(QStringLiteral("item"), QStringLiteral("45000"));
    list.addChild(QStringLiteral("item"), QStringLiteral("45001"));

    // The list fills the statement itself, as for its own window.
    TFmInterface sales;
    sales.OnFormCreate = [](TFmCreateArgs& args) { SalesSource::fill(*args.sel); };
    TSummaryQuery::prepareSourceSelection(s.sel, &sales, def);
    // The condition is already in the where text, with one marker for each list item, while the
    // values wait until the statement is built.
    EXPECT_EQ(s.sel.where,
              QStringLiteral("(Main.isDeleted = 0) AND (Main.docDt in (?grid_filter_docDt_2, ?grid_filter_docDt_3))"));
    EXPECT_EQ(s.sel.getParamCount(), 0) << "registered only with the statement that carries them";
    TSelection result;
    const QString inner = TSummaryQuery::buildQuery(s.sel, result, def, {});
    EXPECT_TRUE(inner.contains(
        QStringLiteral("where (Main.isDeleted = 0) AND (Main.docDt in (?grid_filter_docDt_2, ?grid_filter_docDt_3))")));
    // Every marker of the statement sent has its value.
    const TPreparedSelect p = result.prepareStatement();
    ASSERT_EQ(p.params.size(), 2u);
    EXPECT_EQ(p.paramNames, (QStringList{"grid_filter_docDt_2", "grid_filter_docDt_3"}));
    EXPECT_DOUBLE_EQ(p.params[0].value.toDays(), 45000.0);
    EXPECT_DOUBLE_EQ(p.params[1].value.toDays(), 45001.0);
    // Counts the markers in the text itself: two marks for two values, so none is left without a
    // value.
    EXPECT_EQ(p.sql.count(u'?'), 2);
}

TEST(SummaryQueryFilters, ResultFilterAndFieldsApplyAfterGrouping)
{
    SalesSource s;
    TSelection result;
    TXmlElement def = definition(QString(), {QStringLiteral("point")});
    addSummary(def, QStringLiteral("amount"), {QStringLiteral("sum")});
    // With count 1 the cnt column gets the caption "Кол-во" and the band "Записи", which the user
    // field's expression names below.
    def.addChild(QStringLiteral("count"), QStringLiteral("1"));
    TXmlElement& external = def.addChild(QStringLiteral("externalFilter"));
    TXmlElement& fields = external.addChild(QStringLiteral("fields"));
    // Two conditions of the same shape: group_point is a column of the result, gone is not. The
    // first must reach the outer where, the second must vanish.
    for (const char* alias : {"group_point", "gone"}) {
        TXmlElement& col = fields.addChild(QString::fromUtf8(alias));
        col.addChild(QStringLiteral("type"), QStringLiteral("list"));
        TXmlElement& list = col.addChild(QStringLiteral("list"));
        list.addChild(QStringLiteral("dataType"), QStringLiteral("1"));
        list.addChild(QStringLiteral("include"), QStringLiteral("True"));
        list.addChild(QStringLiteral("item"), QStringLiteral("Север"));
    }
    TXmlElement& userFields = def.addChild(QStringLiteral("externalUserFields"));
    TXmlElement& f = userFields.addChild(QStringLiteral("field"));
    f.addChild(QStringLiteral("name"), QStringLiteral("user_field_1"));
    f.addChild(QStringLiteral("caption"), QStringLiteral("Средний чек"));
    f.addChild(QStringLiteral("group"), QString());
    f.addChild(QStringLiteral("isFunction"), QStringLiteral("0"));
    // References are written as {band.caption} and replaced by the column's outer expression:
    // {Продажи.Сумма} becomes Main.amount_sum and {Записи.Кол-во} becomes Main.cnt. The quotient
    // is thus taken from the grouped values of each result row.
    f.addChild(QStringLiteral("expression"), QStringLiteral("{Продажи.Сумма} / {Записи.Кол-во}"));

    build(s, result, def);
    // The filter on the point's name stands in the outer where because the name is joined there.
    // Both sides become std::string, which GoogleTest prints readably when they differ.
    EXPECT_EQ(result.getSQL().toStdString(), sql({"select",
                                    "Main.cnt as cnt,",
                                    "tbPoint__Dict.name as group_point,",
                                    "Main.tbVM__Dict__point_id as tbVM__Dict__point_id,",
                                    "Main.amount_sum as amount_sum,",
                                    // The expression keeps the line end it was typed with.
                                    "Main.amount_sum / Main.cnt\r as user_field_1",
                                    "from (select count(*) as cnt",
                                    ", tbVM__Dict.point_id as tbVM__Dict__point_id",
                                    ", sum(Main.amount) as amount_sum",
                                    "from tbVMSale Main",
                                    "Left Join tbVM tbVM__Dict On tbVM__Dict.id = Main.vm_id",
                                    "where Main.isDeleted = 0",
                                    "group by",
                                    "tbVM__Dict.point_id) Main",
                                    "Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = Main.tbVM__Dict__point_id",
                                    "where tbPoint__Dict.name in ('Север')",
                                    ""}).toStdString());
    // The condition on a column the result does not have is dropped.
    const TXmlElement* kept = def.child(QStringLiteral("externalFilter"))->child(QStringLiteral("fields"));
    // The build edits the definition it was given, so def itself is looked at. A missing element
    // ends the test before it is read through.
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->child(QStringLiteral("group_point")), nullptr);
    EXPECT_EQ(kept->child(QStringLiteral("gone")), nullptr);
}

TEST(SummaryQueryCaptions, ResultColumnsAreNamedForTheFilterEditor)
{
    SalesSource s;
    TSelection result;
    TXmlElement def = definition(QStringLiteral("docDt"), {QStringLiteral("point")});
    addSummary(def, QStringLiteral("amount"), {QStringLiteral("sum"), QStringLiteral("max"), QStringLiteral("cnt")});
    addSummary(def, QStringLiteral("qty"), {QStringLiteral("avg"), QStringLiteral("min")});
    def.addChild(QStringLiteral("count"), QStringLiteral("1"));
    build(s, result, def);
    // The sum keeps its source column's caption, and the other aggregates add a word after a
    // colon. Grouping columns get the band "Категория", aggregates the band of their source
    // column. The band is what tells the record count "Кол-во" from results of the column qty,
    // which has the same caption.
    const struct {
        const char* alias;
        const char* caption;
        const char* band;
    } cases[] = {
        {"cnt", "Кол-во", "Записи"},
        {"group_docDt", "Дата", "Категория"},
        {"group_point", "Точка", "Категория"},
        {"amount_sum", "Сумма", "Продажи"},
        {"amount_max", "Сумма: максимум", "Продажи"},
        {"amount_cnt", "Сумма: количество", "Продажи"},
        {"qty_min", "Кол-во: минимум", ""},
        {"qty_avg", "Кол-во: среднее", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        const TSelectionColumn* col = result.getColumnByAlias(QString::fromUtf8(c.alias));
        EXPECT_EQ(col->caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(col->band, QString::fromUtf8(c.band));
    }
}

} // namespace
