/*
 * Lays out small templates over in-memory data sets and checks the prepared pages: which texts
 * come out, in what order, at what positions and on how many pages. Bands made by band() go into a
 * template; the template, the data sources and the variables go into a TReport; prepare() returns
 * pages, whose items texts() reduces to a list of strings. Sources are handed over by address and
 * point to their data set, so both must outlive the last prepare(). A report can be prepared again
 * after its sources or variables change, and printing puts the cursors back.
 */
#include "framework/report/Report.h"

#include "core/data/DataSet.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace zx;

namespace {

// Goods rows: name and amount.
struct Goods {
    TDataSet ds;
    // Row i holds the amount i * 10, so n rows add up to 5 * n * (n + 1): 60 for three rows, 8200
    // for forty.
    explicit Goods(int rows)
    {
        ds.addField(QStringLiteral("name"), TFieldType::String, 100);
        ds.addField(QStringLiteral("amount"), TFieldType::Float);
        ds.open();
        for (int i = 1; i <= rows; ++i) {
            ds.append();
            ds.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Товар %1").arg(i));
            ds.fieldByName(QStringLiteral("amount"))->setAsFloat(i * 10);
            ds.post();
        }
        // The appends move the cursor, so it is put back on row 1; the first layout test calls
        // next() once and expects recNo() 2 at the end.
        ds.first();
    }
};

// Each band gets one text object as high as the band and at its top-left corner, so a printed band
// yields one item and the item's top is the band's top. The checks by item index depend on that.
TReportBand band(TReportBandKind kind, const QString& name, double height, const QString& text,
                 const QString& dataSet = QString())
{
    TReportBand b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.dataSet = dataSet;
    TReportText t;
    t.name = name + QStringLiteral("Text");
    t.width = 150;
    t.height = height;
    t.text = text;
    b.objects.push_back(t);
    return b;
}

// Tests change single bands by index, and index 3 is the data band; a band inserted before it
// would shift those changes onto another one.
TReportTemplate invoice(double pageHeight = 297)
{
    TReportTemplate r;
    TReportPage p;
    p.height = pageHeight;
    p.bands.push_back(band(TReportBandKind::ReportTitle, QStringLiteral("Title"), 10, QStringLiteral("Счёт № [<ID>]")));
    // The bands are not listed in print order: the page header stands after the title here but
    // prints above it.
    p.bands.push_back(band(TReportBandKind::PageHeader, QStringLiteral("PageHeader"), 5,
                           QStringLiteral("Стр. [Page] из [TotalPages]")));
    p.bands.push_back(band(TReportBandKind::Header, QStringLiteral("Head"), 5, QStringLiteral("Наименование")));
    p.bands.push_back(band(TReportBandKind::MasterData, QStringLiteral("Data"), 6,
                           QStringLiteral("[Line]. [<table.\"name\">] [<table.\"amount\">]"), QStringLiteral("table")));
    p.bands.push_back(band(TReportBandKind::Footer, QStringLiteral("Foot"), 6,
                           QStringLiteral("Итого: [SUM(<table.\"amount\">)]")));
    p.bands.push_back(band(TReportBandKind::PageFooter, QStringLiteral("PageFooter"), 5, QStringLiteral("подвал")));
    r.pages.push_back(p);
    return r;
}

QStringList texts(const TPreparedPage& page)
{
    QStringList list;
    for (const auto& item : page.items)
        list << item.text;
    return list;
}

} // namespace

TEST(ReportLayout, DataBandRepeatsPerRowBetweenItsHeaderAndFooter)
{
    Goods goods(3);
    goods.ds.next(); // the report walks every row from the first whatever the cursor
    TReportDataSource table{QStringLiteral("table"), &goods.ds};
    TReport report;
    report.setTemplate(invoice());
    report.addDataSource(&table);
    report.setVariable(QStringLiteral("ID"), 17);
    const TPreparedReport out = report.prepare();
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(texts(out.pages[0]),
              (QStringList{QStringLiteral("Стр. 1 из 1"), QStringLiteral("Счёт № 17"), QStringLiteral("Наименование"),
                           QStringLiteral("1. Товар 1 10"), QStringLiteral("2. Товар 2 20"),
                           QStringLiteral("3. Товар 3 30"), QStringLiteral("Итого: 60"), QStringLiteral("подвал")}));
    // Positions: the page header at the top margin, the title under it, rows one band apart,
    // the page footer on the bottom margin.
    const auto& items = out.pages[0].items;
    EXPECT_DOUBLE_EQ(items[0].rect.top(), 10);
    // The 5 mm page header under the 10 mm margin puts the title at 15. Items 3 and 4 are the
    // first two data rows, and the page footer ends up at 297 - 10 - 5 = 282.
    EXPECT_DOUBLE_EQ(items[1].rect.top(), 15);
    EXPECT_DOUBLE_EQ(items[4].rect.top() - items[3].rect.top(), 6);
    EXPECT_DOUBLE_EQ(items.back().rect.top(), 297 - 10 - 5);
    EXPECT_DOUBLE_EQ(items[0].rect.left(), 10);
    // The cursor is where it was.
    EXPECT_EQ(goods.ds.recNo(), 2);
}

TEST(ReportLayout, RowsFlowOntoNewPagesWithHeadersFootersAndPageCount)
{
    Goods goods(40);
    TReportDataSource table{QStringLiteral("table"), &goods.ds};
    TReport report;
    report.setTemplate(invoice(120)); // 100 mm usable less the footer: 14 rows fit on the first page
    report.addDataSource(&table);
    report.setVariable(QStringLiteral("ID"), 1);
    const TPreparedReport out = report.prepare();
    // Forty rows of 6 mm take 240 mm and a page has 100 mm between its margins, so three pages is
    // the least that can hold them. The exact page breaks are left open.
    ASSERT_GE(out.pages.size(), 3u);
    int rows = 0;
    for (size_t i = 0; i < out.pages.size(); ++i) {
        const QStringList t = texts(out.pages[i]);
        // The total is known only once the last band is placed, yet the first page has to print it
        // too.
        EXPECT_EQ(t.first(), QStringLiteral("Стр. %1 из %2").arg(i + 1).arg(out.pages.size()));
        EXPECT_EQ(t.last(), QStringLiteral("подвал"));
        for (const auto& item : out.pages[i].items) {
            // The tolerance absorbs rounding from adding up lengths as doubles.
            EXPECT_LE(item.rect.bottom(), 120 - 10 + 1e-9) << item.text.toStdString();
            if (item.text.contains(QStringLiteral("Товар")))
                ++rows;
        }
    }
    // Counted over all pages, so a row lost or printed twice at a page break would change the
    // number.
    EXPECT_EQ(rows, 40);
    EXPECT_TRUE(texts(out.pages.back()).contains(QStringLiteral("Итого: 8200")));
}

TEST(ReportLayout, RangeFlagsAndDisabledSources)
{
    Goods goods(5);
    goods.ds.setRecNo(3);
    // The two ones set the start and the end of the range to the current row, so only row 3
    // prints. [Line] counts printed rows and is therefore 1, and SUM covers the same range: 30.
    TReportDataSource table{QStringLiteral("table"), &goods.ds, 1, 1};
    TReport report;
    report.setTemplate(invoice());
    report.addDataSource(&table);
    report.setVariable(QStringLiteral("ID"), 1);
    QStringList t = texts(report.prepare().pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("1. Товар 3 30")));
    EXPECT_FALSE(t.contains(QStringLiteral("2. Товар 4 40")));
    EXPECT_TRUE(t.contains(QStringLiteral("Итого: 30")));

    table.rangeEnd = 0; // from the current row to the last
    t = texts(report.prepare().pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("3. Товар 5 50")));
    EXPECT_FALSE(t.contains(QStringLiteral("1. Товар 1 10")));

    // A disabled source is not an error: the footer still prints, and SUM over no rows is 0. A
    // name with no source at all raises an error instead.
    table.enabled = false; // detached: the band has no rows
    t = texts(report.prepare().pages[0]);
    EXPECT_FALSE(t.join(u'|').contains(QStringLiteral("Товар")));
    EXPECT_TRUE(t.contains(QStringLiteral("Итого: 0")));
}

TEST(ReportLayout, ErrorsOfTheTemplateAreReportedNotCrashed)
{
    TReport report;
    // A 60 mm page leaves 40 mm between its margins, so moving the 100 mm band to a fresh page
    // cannot help and an error is the only way out.
    TReportTemplate r = invoice(60);
    r.pages[0].bands[3].height = 100; // taller than the page
    report.setTemplate(r);
    Goods goods(1);
    TReportDataSource table{QStringLiteral("table"), &goods.ds};
    report.addDataSource(&table);
    report.setVariable(QStringLiteral("ID"), 1);
    try {
        report.prepare();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Полоса «Data» не помещается на странице."));
    }

    // A data set nobody bound.
    r = invoice();
    r.pages[0].bands[3].dataSet = QStringLiteral("nosuch");
    report.setTemplate(r);
    EXPECT_THROW(report.prepare(), Error);

    // A variable defined through itself.
    report.setTemplate(invoice());
    // This takes the place of the value set earlier. The expression is accepted here, and the loop
    // is found only in prepare(), when the value of ID needs ID again.
    report.setVariableExpression(QStringLiteral("ID"), QStringLiteral("<ID> + 1"));
    try {
        report.prepare();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ссылается сама на себя"))) << e.message().toStdString();
    }
}

TEST(ReportLayout, VariablesOfTheTemplateAndOfTheCallerCompareWithoutCase)
{
    TReportTemplate r;
    // Spellings differ on purpose: the band asks for caption, the variable is Caption, and its
    // expression reads id, which the caller sets as ID.
    r.variables.push_back({QStringLiteral("Caption"), QStringLiteral("'Акт ' + <id>")});
    TReportPage p;
    p.bands.push_back(band(TReportBandKind::ReportTitle, QStringLiteral("T"), 10,
                           QStringLiteral("[caption]|[WAYBILL_PACKET]|")));
    r.pages.push_back(p);
    TReport report;
    report.setTemplate(r);
    report.setVariable(QStringLiteral("ID"), QStringLiteral("5"));
    // Two quotes are an expression that gives an empty text; the bars in the band show that it
    // prints as nothing.
    report.setVariableExpression(QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''"));
    EXPECT_EQ(report.prepare().pages[0].items[0].text, QStringLiteral("Акт 5||"));
    EXPECT_TRUE(report.hasVariable(QStringLiteral("id")));
    report.clearVariables();
    EXPECT_FALSE(report.hasVariable(QStringLiteral("ID")));
}

// A band with a condition is printed only where it holds: a text when not
// empty, a number when not 0; what it would have taken is not left blank.
TEST(ReportLayout, ABandWithAConditionIsLeftOutWhereItDoesNotHold)
{
    struct Case {
        QVariant waybill;
        bool shown;
    };
    for (const Case& c : {Case{QStringLiteral("ПЛ-7"), true}, Case{QString(), false}, Case{QVariant(), false},
                          Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(c.waybill.toString().toStdString());
        TReportTemplate t;
        TReportPage p;
        p.bands.push_back(band(TReportBandKind::ReportTitle, QStringLiteral("Title"), 10, QStringLiteral("Выдача")));
        TReportBand waybill =
            band(TReportBandKind::ReportTitle, QStringLiteral("Waybill"), 7, QStringLiteral("Путевой лист [WAYBILL]"));
        waybill.condition = QStringLiteral("<WAYBILL>");
        p.bands.push_back(waybill);
        p.bands.push_back(band(TReportBandKind::ReportSummary, QStringLiteral("Sign"), 5, QStringLiteral("Получил:")));
        t.pages.push_back(p);
        TReport report;
        report.setTemplate(t);
        report.setVariable(QStringLiteral("WAYBILL"), c.waybill);
        const TPreparedReport out = report.prepare();
        ASSERT_EQ(out.pages.size(), 1u);
        const QStringList printed = texts(out.pages[0]);
        EXPECT_EQ(printed.filter(QStringLiteral("Путевой лист")).size(), c.shown ? 1 : 0);
        // The summary closes the gap: it starts at 10 + 10 + 7 = 27 when the waybill band prints
        // and at 20 when it does not.
        EXPECT_DOUBLE_EQ(out.pages[0].items.back().rect.top(), 10 + 10 + (c.shown ? 7 : 0));
    }
}

// Group headers before a data band start a group wherever their expression
// changes: the inner group restarts with the outer one, the line numbers
// restart with each group, and a group that starts its own page does so for
// every group but the first.
TEST(ReportLayout, GroupHeadersStartTheirGroupsAndPages)
{
    TDataSet ds;
    ds.addField(QStringLiteral("vm"), TFieldType::String, 50);
    ds.addField(QStringLiteral("shelf"), TFieldType::Integer);
    ds.addField(QStringLiteral("name"), TFieldType::String, 50);
    ds.open();
    // The fourth row keeps shelf 2 from the third while vm changes, so a shelf header there can
    // come only from the restart by the outer group. Groups follow changes between neighbouring
    // rows, so equal values have to stand together.
    const std::vector<std::tuple<const char*, int, const char*>> rows = {
        {"ТА-1", 1, "Чипсы"}, {"ТА-1", 1, "Вафли"}, {"ТА-1", 2, "Вода"}, {"ТА-2", 2, "Сок"}, {"ТА-2", 2, "Чай"}};
    for (const auto& [vm, shelf, name] : rows) {
        ds.append();
        ds.fieldByName(QStringLiteral("vm"))->setAsString(QString::fromUtf8(vm));
        ds.fieldByName(QStringLiteral("shelf"))->setAsInteger(shelf);
        ds.fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(name));
        ds.post();
    }
    // The cursor is still on the last appended row; with the default range the report prints from
    // the first row all the same.
    TReportDataSource source{QStringLiteral("lines"), &ds};
    TReportTemplate t;
    TReportPage p;
    p.bands.push_back(band(TReportBandKind::ReportTitle, QStringLiteral("Title"), 10, QStringLiteral("Распределение")));
    TReportBand byVm = band(TReportBandKind::GroupHeader, QStringLiteral("ByVm"), 6, QStringLiteral("[<lines.\"vm\">]"));
    byVm.groupBy = QStringLiteral("<lines.\"vm\">");
    // Only the outer header breaks the page. ТА-1 is the first group and stays under the title,
    // ТА-2 moves to page 2, and the change to shelf 2 within ТА-1 stays on page 1.
    byVm.startNewPage = true;
    p.bands.push_back(byVm);
    TReportBand byShelf =
        band(TReportBandKind::GroupHeader, QStringLiteral("ByShelf"), 5, QStringLiteral("полка [<lines.\"shelf\">]"));
    byShelf.groupBy = QStringLiteral("<lines.\"shelf\">");
    // The order of the group headers sets the nesting: the one placed first is the outer group.
    p.bands.push_back(byShelf);
    p.bands.push_back(band(TReportBandKind::MasterData, QStringLiteral("Data"), 5,
                           QStringLiteral("[Line]. [<lines.\"name\">]"), QStringLiteral("lines")));
    p.bands.push_back(band(TReportBandKind::PageFooter, QStringLiteral("Foot"), 5, QStringLiteral("[Page] из [TotalPages]")));
    t.pages.push_back(p);
    TReport report;
    report.setTemplate(t);
    report.addDataSource(&source);
    const TPreparedReport out = report.prepare();
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(texts(out.pages[0]),
              (QStringList{QStringLiteral("Распределение"), QStringLiteral("ТА-1"), QStringLiteral("полка 1"),
                           QStringLiteral("1. Чипсы"), QStringLiteral("2. Вафли"), QStringLiteral("полка 2"),
                           QStringLiteral("1. Вода"), QStringLiteral("1 из 2")}));
    EXPECT_EQ(texts(out.pages[1]),
              (QStringList{QStringLiteral("ТА-2"), QStringLiteral("полка 2"), QStringLiteral("1. Сок"),
                           QStringLiteral("2. Чай"), QStringLiteral("2 из 2")}));
}

// Rows of one data set printed in two shapes: the data band prints nothing
// itself and its child bands print each row in the shape its condition
// picks; the footer still comes after the rows, and the kind survives a
// save.
TEST(ReportLayout, ChildBandsPrintEachRowInTheShapeItsConditionPicks)
{
    Goods goods(4);
    TReportDataSource table{QStringLiteral("table"), &goods.ds};
    TReportTemplate t;
    TReportPage p;
    // With height 0 and no objects this band prints nothing and takes no space, but it still walks
    // the rows and so drives the child bands after it.
    TReportBand row = band(TReportBandKind::MasterData, QStringLiteral("Row"), 0, QString(), QStringLiteral("table"));
    row.objects.clear();
    p.bands.push_back(row);
    TReportBand odd = band(TReportBandKind::Child, QStringLiteral("Odd"), 5, QStringLiteral("нечёт [<table.\"name\">]"));
    // The amounts are 10, 20, 30 and 40, so each row meets exactly one of the two conditions and
    // prints once.
    odd.condition = QStringLiteral("<table.\"amount\"> = 10 or <table.\"amount\"> = 30");
    p.bands.push_back(odd);
    TReportBand even = band(TReportBandKind::Child, QStringLiteral("Even"), 7, QStringLiteral("чёт [<table.\"name\">]"));
    even.condition = QStringLiteral("<table.\"amount\"> = 20 or <table.\"amount\"> = 40");
    p.bands.push_back(even);
    p.bands.push_back(band(TReportBandKind::Footer, QStringLiteral("Foot"), 5, QStringLiteral("итого")));
    t.pages.push_back(p);
    // The layout below runs on the reread template, so a kind or condition lost in saving would
    // show in the printed rows too.
    const TReportTemplate back = ReadReportTemplate(WriteReportTemplate(t));
    ASSERT_EQ(back, t);

    TReport report;
    report.setTemplate(back);
    report.addDataSource(&table);
    const TPreparedReport out = report.prepare();
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(texts(out.pages[0]),
              (QStringList{QStringLiteral("нечёт Товар 1"), QStringLiteral("чёт Товар 2"), QStringLiteral("нечёт Товар 3"),
                           QStringLiteral("чёт Товар 4"), QStringLiteral("итого")}));
    const auto& items = out.pages[0].items;
    // The first odd row takes 5 mm and the even row after it 7 mm; the child band left out for a
    // row adds nothing.
    EXPECT_DOUBLE_EQ(items[1].rect.top() - items[0].rect.top(), 5);
    EXPECT_DOUBLE_EQ(items[2].rect.top() - items[1].rect.top(), 7) << "each shape takes its own height";
}

// Points, their machines and the machines' products, each level a data set
// whose rows name their parent: a detail band prints under each row of the
// band above it only the rows that name that row, numbered from one under
// each, its header only where it has rows; the master's footer comes after
// all of them, and the link survives a save.
TEST(ReportLayout, DetailBandsNestEachLevelUnderTheRowItBelongsTo)
{
    // Builds one level from rows of id, parent id and name. The ids are plain Latin letters, while
    // the names are Cyrillic and need UTF-8 decoding.
    const auto level = [](std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
        auto ds = std::make_unique<TDataSet>();
        for (const char* f : {"id", "parent_id", "name"})
            ds->addField(QLatin1String(f), TFieldType::String, 50);
        ds->open();
        for (const auto& [id, parent, name] : rows) {
            ds->append();
            ds->fieldByName(QStringLiteral("id"))->setAsString(QLatin1String(id));
            ds->fieldByName(QStringLiteral("parent_id"))->setAsString(QLatin1String(parent));
            ds->fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(name));
            ds->post();
        }
        ds->first();
        return ds;
    };
    auto points = level({{"p1", "", "Вокзал"}, {"p2", "", "Офис"}, {"p3", "", "Склад"}});
    // m2 of point p2 stands between the two machines of p1, so the rows of one parent are not
    // adjacent and the search cannot stop at the first mismatch. The goods are likewise listed in
    // the reverse order of their machines.
    auto machines = level({{"m1", "p1", "Кофе"}, {"m2", "p2", "Снеки"}, {"m3", "p1", "Вода"}});
    auto goods = level({{"g1", "m3", "Вода 0,5"}, {"g2", "m1", "Эспрессо"}});
    TReportDataSource table{QStringLiteral("table"), points.get()};
    TReportDataSource table1{QStringLiteral("table1"), machines.get()};
    TReportDataSource table2{QStringLiteral("table2"), goods.get()};

    TReportTemplate t;
    TReportPage p;
    p.bands.push_back(band(TReportBandKind::MasterData, QStringLiteral("Points"), 6,
                           QStringLiteral("[Line]. [<table.\"name\">]"), QStringLiteral("table")));
    // This header goes with the detail band after it, so it prints under each point that has
    // machines and not once for the whole report.
    p.bands.push_back(band(TReportBandKind::Header, QStringLiteral("MachinesHead"), 5, QStringLiteral("автоматы:")));
    TReportBand machineRows = band(TReportBandKind::DetailData, QStringLiteral("Machines"), 5,
                                   QStringLiteral("  [Line]. [<table1.\"name\">]"), QStringLiteral("table1"));
    machineRows.masterField = QStringLiteral("id");
    machineRows.detailField = QStringLiteral("parent_id");
    p.bands.push_back(machineRows);
    TReportBand goodsRows = band(TReportBandKind::DetailData, QStringLiteral("Goods"), 4,
                                 QStringLiteral("    [<table2.\"name\">]"), QStringLiteral("table2"));
    // The master row here is the machine, not the point, because the link goes to the data band
    // just before: the goods row with parent m1 prints under m1.
    goodsRows.masterField = QStringLiteral("id");
    goodsRows.detailField = QStringLiteral("parent_id");
    p.bands.push_back(goodsRows);
    p.bands.push_back(band(TReportBandKind::Footer, QStringLiteral("Foot"), 5, QStringLiteral("точек: [COUNT()]")));
    t.pages.push_back(p);
    const TReportTemplate back = ReadReportTemplate(WriteReportTemplate(t));
    ASSERT_EQ(back, t);

    TReport report;
    report.setTemplate(back);
    for (TReportDataSource* source : {&table, &table1, &table2})
        report.addDataSource(source);
    const TPreparedReport out = report.prepare();
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(texts(out.pages[0]),
              (QStringList{QStringLiteral("1. Вокзал"), QStringLiteral("автоматы:"), QStringLiteral("  1. Кофе"),
                           QStringLiteral("    Эспрессо"), QStringLiteral("  2. Вода"), QStringLiteral("    Вода 0,5"),
                           QStringLiteral("2. Офис"), QStringLiteral("автоматы:"), QStringLiteral("  1. Снеки"),
                           QStringLiteral("3. Склад"), QStringLiteral("точек: 3")}));
    // Printing leaves every level's cursor where it was.
    EXPECT_EQ(machines->recNo(), 1);
}

// Prepared reports put one after another keep their pages in order and
// their own page numbers; past the page limit nothing is appended.
TEST(ReportLayout, PreparedReportsAppendInOrderWithinThePageLimit)
{
    Goods three(40), one(2);
    TReportDataSource first{QStringLiteral("table"), &three.ds};
    TReport a;
    a.setTemplate(invoice(120));
    a.addDataSource(&first);
    a.setVariable(QStringLiteral("ID"), 1);
    TPreparedReport packet = a.prepare();
    const size_t firstPages = packet.pages.size();
    ASSERT_GE(firstPages, 3u);
    TReportDataSource second{QStringLiteral("table"), &one.ds};
    TReport b;
    b.setTemplate(invoice());
    b.addDataSource(&second);
    b.setVariable(QStringLiteral("ID"), 2);
    TPreparedReport more = b.prepare();
    AppendPreparedPages(packet, std::move(more));
    ASSERT_EQ(packet.pages.size(), firstPages + 1);
    // The append itself has to empty its source; std::move alone would not do so.
    EXPECT_TRUE(more.pages.empty());
    // Page numbers were written into the texts by each prepare(), so appending does not renumber:
    // the added page still reads 1 of 1.
    EXPECT_EQ(texts(packet.pages[0]).first(), QStringLiteral("Стр. 1 из %1").arg(firstPages));
    EXPECT_EQ(texts(packet.pages.back()).first(), QStringLiteral("Стр. 1 из 1"));
    EXPECT_TRUE(texts(packet.pages.back()).contains(QStringLiteral("Итого: 30")));

    TPreparedReport full;
    // Filled exactly to the limit, so that one more page is the smallest excess.
    full.pages.resize(size_t(kMaxReportPages));
    TPreparedReport extra;
    extra.pages.resize(1);
    EXPECT_THROW(AppendPreparedPages(full, std::move(extra)), Error);
    // A refused append must leave the packet as it was, so the limit has to be checked before any
    // page is added.
    EXPECT_EQ(full.pages.size(), size_t(kMaxReportPages));
}
