/*
 * Builds the printed form of one delivery order as a report template assembled in code. Two
 * queries feed it, both bound to the order's id: tbMain yields one row whose dates and names are
 * already turned into text by SQL, and tbDetail yields the goods lines. The template gets its
 * variables and queries first, then one page whose bands are stacked in print order, some of them
 * with a condition on a tbMain column. The SQL column aliases and the names inside the band
 * expressions are matched only as text, so renaming one means renaming the other.
 */
#include "logistics/field/DeliveryOrderReport.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"

#include <utility>

namespace zx {

namespace {

// A4 is 210 wide, so two margins of 10 leave 190. Captioned lines and the footer derive their last
// width from this value, but the goods columns and the Executed band use literal widths that add
// up to the same 190, so a change here has to be carried to them by hand.
constexpr double kOrderWidth = 190; // A4 portrait within margins of 10
constexpr double kOrderCaptionWidth = 45;

// The square brackets mark an expression to be evaluated inside a printed text, so the result can
// be joined with plain words, as the title does with the number and the date.
QString orderMainField(const char* field)
{
    return QStringLiteral("[<tbMain.\"%1\">]").arg(QLatin1String(field));
}

// A band condition is a bare expression, hence no square brackets here. The columns tested this
// way are built in mainSql() so that they yield an empty string rather than null, and a new one
// should keep to that.
QString orderNotEmpty(const QString& field)
{
    return QStringLiteral("<tbMain.\"%1\"> <> ''").arg(field);
}

// The trailing arguments are positional: a caller that wants only an alignment still has to spell
// out size, bold and frame before it.
TReportText orderText(const QString& name, double left, double top, double width, double height, const QString& value,
                      double size = 9, bool bold = false, bool frame = false, TReportAlign align = TReportAlign::Left)
{
    return ReportText(name, left, top, width, height, value, size, bold, frame, align);
}

// Each block of the form is its own MasterData band over tbMain. That works as a fixed layout
// because the query returns one row, so a band prints once; a join that multiplied the row would
// repeat each block.
TReportBand orderMainBand(const QString& name, double height, const QString& condition = QString())
{
    TReportBand b;
    b.kind = TReportBandKind::MasterData;
    b.name = name;
    b.dataSet = QStringLiteral("tbMain");
    b.height = height;
    b.condition = condition;
    return b;
}

// A caption in bold and its value, printed only when the value is there.
TReportBand orderCaptionLine(const QString& name, const QString& caption, const QString& field,
                             double captionWidth = kOrderCaptionWidth)
{
    // The band is 6 high and its texts 5, which leaves a gap of 1 between consecutive lines. With
    // the default caption width the value gets 190 - 45 = 145.
    TReportBand b = orderMainBand(name, 6, orderNotEmpty(field));
    b.objects.push_back(orderText(name + QStringLiteral("Caption"), 0, 0, captionWidth, 5, caption, 9, true));
    b.objects.push_back(orderText(name + QStringLiteral("Value"), captionWidth, 0, kOrderWidth - captionWidth, 5,
                                  QStringLiteral("[<tbMain.\"%1\">]").arg(field)));
    return b;
}

// A timestamp as dd.mm.yyyy hh:mm, empty when there is none.
QString orderDateTimeSql(const QString& column)
{
    // Concatenating a null part makes the whole expression null, so the single outer coalesce is
    // enough to turn a missing timestamp into an empty string. The lpad calls keep two digits: day
    // 5, month 3, 9 hours 7 minutes give 05.03 and 09:07. One arg() call fills each %1 with the
    // same column.
    return QStringLiteral("coalesce(lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') "
                          "|| '.' || extract(year from %1) || ' ' || lpad(extract(hour from %1), 2, '0') || ':' || "
                          "lpad(extract(minute from %1), 2, '0'), '')")
        .arg(column);
}

// Same construction as orderDateTimeSql() without the time part, also empty for a null column.
QString orderDateSql(const QString& column)
{
    return QStringLiteral("coalesce(lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') "
                          "|| '.' || extract(year from %1), '')")
        .arg(column);
}

// One side of the route: "<type caption>: <name>" and its details, each
// empty when there is nothing, and "<side>_any" telling whether the block
// has anything to print.
QString orderSideSql(const QString& side, const char* warehouse, const char* point, const char* client,
                     const char* table)
{
    // The prefix carries the side into the column names: "from_" gives Main.from_, and
    // %1warehouse_id below becomes Main.from_warehouse_id.
    const QString m = QStringLiteral("Main.") + side;
    // The first id that is set decides, in the order warehouse, point, client. With none set the
    // case yields null, which the entity expression below turns into an empty string. The aliases
    // passed in must be those joined in mainSql().
    const QString name
        = QStringLiteral("case when %1warehouse_id is not null then %2.name  when %1point_id is not null "
                         "then %3.name  when %1client_id is not null then %4.name end")
              .arg(m, QLatin1String(warehouse), QLatin1String(point), QLatin1String(client));
    // The colon is joined to the caption inside the coalesce, so a side without a table row loses
    // the caption and the colon together and prints just the name.
    const QString entity
        = QStringLiteral("trim(coalesce(%1.caption || ': ', '') || coalesce(%2, ''))").arg(QLatin1String(table), name);
    const auto detail
        = [&](const char* field) { return QStringLiteral("trim(coalesce(%1%2, ''))").arg(m, QLatin1String(field)); };
    QString sql = entity + QStringLiteral(" as ") + side + QStringLiteral("entity, ");
    for (const char* field : {"address", "business_hours", "phone", "person"})
        sql += detail(field) + QStringLiteral(" as ") + side + QLatin1String(field) + QStringLiteral(", ");
    // The parts are joined without separators because the result is only compared with an empty
    // string, never printed. Each part is already coalesced; one null among them would wipe out
    // the whole concatenation and hide a block that has content.
    sql += entity + QStringLiteral(" || ") + detail("address") + QStringLiteral(" || ") + detail("business_hours")
        + QStringLiteral(" || ") + detail("phone") + QStringLiteral(" || ") + detail("person") + QStringLiteral(" as ")
        + side + QStringLiteral("any");
    return sql;
}

} // namespace

QString TDeliveryOrderReport::reportName()
{
    return QStringLiteral("Наряд на доставку");
}

QString TDeliveryOrderReport::mainSql()
{
    // The operator's name between slashes, nothing at all without one.
    const auto operatorOf = [](const char* side) {
        // A missing waybill or employee gives no row, and the scalar subquery is then null; a null
        // name makes the concatenation null too. The outer coalesce covers both, so the slashes
        // never print around nothing.
        return QStringLiteral("coalesce((select '/' || E.name || '/' from tbDocWaybill W inner join tbEmployee E on "
                              "E.id = W.employee_id where W.id = Main.%1docWaybill_id), '')")
            .arg(QLatin1String(side));
    };
    // The interval has three forms: empty when both ends are missing, "до" and the end when only
    // the start is missing, otherwise start and end around a dash. The base is tested on J.id,
    // since its fixed words would otherwise print for an order that has no base document. The
    // other tables are left joined so that an order lacking a type, firm or base still returns its
    // row, on which the main bands depend. The query has one positional parameter, matching the
    // single entry in the params of reportTemplate().
    return QStringLiteral("select Main.id, coalesce(Main.docNo, '') as docNo, ")
        + orderDateSql(QStringLiteral("Main.docDt"))
        + QStringLiteral(" as docDate, coalesce(T.name, '') as orderType, coalesce(F.name, '') as firm, "
                         "case when Main.endDt is null and Main.startDt is null then '' when Main.startDt is null "
                         "then 'до ' || ")
        + orderDateTimeSql(QStringLiteral("Main.endDt")) + QStringLiteral(" else ")
        + orderDateTimeSql(QStringLiteral("Main.startDt")) + QStringLiteral(" || ' - ' || ")
        + orderDateTimeSql(QStringLiteral("Main.endDt"))
        + QStringLiteral(" end as deliveryInterval, case when J.id is null then '' else coalesce(BT.caption, '') || "
                         "' №' || coalesce(J.docNo, '') || ' от ' || ")
        + orderDateSql(QStringLiteral("J.docDt")) + QStringLiteral(" end as base, ")
        + orderSideSql(QStringLiteral("from_"), "FW", "FP", "FC", "FT") + QStringLiteral(", ")
        + orderSideSql(QStringLiteral("to_"), "TW", "TP", "TC", "TT") + QStringLiteral(", ")
        + QStringLiteral("coalesce(Main.vm_count, 0) as vm_count, coalesce((select sum(D.weight) from "
                         "tbDocDeliveryOrderDetail D where D.docDeliveryOrder_id = Main.id), 0) as weight, ")
        + operatorOf("from_") + QStringLiteral(" as from_employee, ") + operatorOf("to_")
        + QStringLiteral(" as to_employee, trim(coalesce(Main.note, '')) as note "
                         "from tbDocDeliveryOrder Main left join tbDeliveryOrderType T on T.id = "
                         "Main.deliveryOrderType_id left join tbFirm F on F.id = Main.firm_id left join tbDocJourn J "
                         "on J.id = Main.base_docJourn_id left join tbTable BT on BT.id = J.table_id "
                         "left join tbTable FT on FT.id = Main.from_table_id left join tbWarehouse FW on FW.id = "
                         "Main.from_warehouse_id left join tbPoint FP on FP.id = Main.from_point_id left join tbClient "
                         "FC on FC.id = Main.from_client_id left join tbTable TT on TT.id = Main.to_table_id left join "
                         "tbWarehouse TW on TW.id = Main.to_warehouse_id left join tbPoint TP on TP.id = "
                         "Main.to_point_id left join tbClient TC on TC.id = Main.to_client_id where Main.id = ?");
}

QString TDeliveryOrderReport::detailSql()
{
    // Zeros print as nothing: a line without a quantity or a weight leaves
    // its cell blank.
    return QStringLiteral(
        "select (select count(*) from tbDocDeliveryOrderDetail X where X.docDeliveryOrder_id = D.docDeliveryOrder_id "
        "and X.id <= D.id) as lineNo, coalesce(N.name, '') as nomenclature, coalesce(D.serialNumbers, '') as "
        "serialNumbers, nullif(D.quantity, 0) as quantity, coalesce(U.name, '') as unit, nullif(D.weight, 0) as weight "
        "from tbDocDeliveryOrderDetail D left join tbNomenclature N on N.id = D.nomenclature_id left join tbOKEI U on "
        "U.id = D.okei_id where D.docDeliveryOrder_id = ? order by D.id");
}

// The band and page objects are collected by copy, so each one has to be complete before it is
// pushed: an object added to a band after its push_back would not reach the page.
TReportTemplate TDeliveryOrderReport::reportTemplate()
{
    TReportTemplate t;
    // The variable takes its value from the id column of the data set named table, and both
    // queries receive it through the <ID> expression in their parameter.
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    // Set by a waybill's document packet; empty on an order printed alone.
    t.variables.push_back({QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''")});
    // The name given here is what bands use as dataSet and what expressions write before the dot.
    // Each query has exactly one parameter, so SQL with a second question mark needs a second
    // entry in params.
    auto query = [&](const char* name, const QString& sql) {
        TReportQueryDef q;
        q.name = QLatin1String(name);
        q.sql = sql;
        q.params = {{QStringLiteral("ID"), int(TFieldType::Integer), QStringLiteral("<ID>")}};
        t.queries.push_back(q);
    };
    query("tbMain", mainSql());
    query("tbDetail", detailSql());

    TReportPage page;
    TReportBand title = orderMainBand(QStringLiteral("Title"), 16);
    title.objects.push_back(orderText(QStringLiteral("Caption"), 0, 0, kOrderWidth, 8,
                                      QStringLiteral("Наряд на доставку № ") + orderMainField("docNo")
                                          + QStringLiteral(" от ") + orderMainField("docDate"),
                                      14, true, false, TReportAlign::Center));
    title.objects.push_back(orderText(QStringLiteral("OrderType"), 0, 8, kOrderWidth, 6, orderMainField("orderType"),
                                      11, false, false, TReportAlign::Center));
    page.bands.push_back(title);

    // The firm's line stays, emptied, when there is none.
    TReportBand firm = orderMainBand(QStringLiteral("Firm"), 6);
    firm.objects.push_back(orderText(QStringLiteral("FirmCaption"), 0, 0, kOrderCaptionWidth, 5,
                                     QStringLiteral("Организация: "), 9, true));
    firm.objects.push_back(orderText(QStringLiteral("FirmValue"), kOrderCaptionWidth, 0,
                                     kOrderWidth - kOrderCaptionWidth, 5, orderMainField("firm")));
    page.bands.push_back(firm);
    page.bands.push_back(orderCaptionLine(QStringLiteral("Interval"), QStringLiteral("Интервал доставки: "),
                                          QStringLiteral("deliveryInterval")));
    page.bands.push_back(
        orderCaptionLine(QStringLiteral("Base"), QStringLiteral("Основание: "), QStringLiteral("base")));

    // The sender's block, then the recipient's, each at the page's width and
    // left out when it has nothing.
    for (const QString& side : {QStringLiteral("from_"), QStringLiteral("to_")}) {
        const bool from = side == QLatin1String("from_");
        const QString prefix = from ? QStringLiteral("From") : QStringLiteral("To");
        TReportBand head
            = orderMainBand(prefix + QStringLiteral("Block"), 8, orderNotEmpty(side + QStringLiteral("any")));
        head.objects.push_back(orderText(prefix + QStringLiteral("Title"), 0, 2, kOrderWidth, 6,
                                         from ? QStringLiteral("Отправитель") : QStringLiteral("Получатель"), 10,
                                         true));
        page.bands.push_back(head);
        TReportBand entity
            = orderMainBand(prefix + QStringLiteral("Entity"), 6, orderNotEmpty(side + QStringLiteral("entity")));
        entity.objects.push_back(orderText(prefix + QStringLiteral("EntityValue"), 0, 0, kOrderWidth, 5,
                                           QStringLiteral("[<tbMain.\"%1entity\">]").arg(side)));
        page.bands.push_back(entity);
        // The captions are Cyrillic and go through fromUtf8, while the field names are plain ASCII
        // and can use QLatin1String; a caption passed as Latin-1 would print garbled. The field
        // names must be among the details that orderSideSql() selects.
        const std::pair<const char*, const char*> lines[] = {{"address", "Адрес: "},
                                                             {"business_hours", "Режим работы: "},
                                                             {"phone", "Телефоны: "},
                                                             {"person", "Контактные лица: "}};
        for (const auto& [field, caption] : lines)
            page.bands.push_back(orderCaptionLine(prefix + QLatin1String(field), QString::fromUtf8(caption),
                                                  side + QLatin1String(field)));
    }

    struct TColumn {
        const char* name;
        const char* caption;
        double width;
        const char* field;
        TReportAlign align;
    };
    // One table drives both the header and the data cells, which keeps them aligned. The widths
    // add up to the page width: 10 + 80 + 40 + 20 + 18 + 22 = 190. A wider column has to take its
    // space from another.
    const TColumn columns[] = {{"No", "№", 10, "lineNo", TReportAlign::Center},
                               {"Goods", "Товар", 80, "nomenclature", TReportAlign::Left},
                               {"Serials", "Серийные номера", 40, "serialNumbers", TReportAlign::Left},
                               {"Quantity", "Кол-во", 20, "quantity", TReportAlign::Right},
                               {"Unit", "Ед.", 18, "unit", TReportAlign::Center},
                               {"Weight", "Вес, кг.", 22, "weight", TReportAlign::Right}};
    TReportBand header;
    header.kind = TReportBandKind::Header;
    header.name = QStringLiteral("GoodsHeader");
    header.height = 9;
    TReportBand goods;
    goods.kind = TReportBandKind::MasterData;
    goods.name = QStringLiteral("Goods");
    goods.dataSet = QStringLiteral("tbDetail");
    goods.height = 5;
    // The running left edge places the cells at 0, 10, 90, 130, 150 and 168, shared by the header
    // cell and the data cell of a column.
    double left = 0;
    for (const TColumn& c : columns) {
        const QString name = QLatin1String(c.name);
        header.objects.push_back(orderText(QStringLiteral("H") + name, left, 3, c.width, 6,
                                           QString::fromUtf8(c.caption), 8, true, true, TReportAlign::Center));
        TReportText cell
            = orderText(name, left, 0, c.width, 5, QStringLiteral("[<tbDetail.\"%1\">]").arg(QLatin1String(c.field)), 8,
                        false, true, c.align);
        // Text stays on one line, in keeping with the cell and band height of 5.
        cell.wordWrap = false;
        goods.objects.push_back(cell);
        left += c.width;
    }
    page.bands.push_back(header);
    page.bands.push_back(goods);

    // The column is coalesced to 0 in mainSql(), so an order without a count skips this line, just
    // as one without machines does. The weight line below works the same way on the sum of the
    // goods lines.
    TReportBand machines = orderMainBand(QStringLiteral("Machines"), 7, QStringLiteral("<tbMain.\"vm_count\"> <> 0"));
    machines.objects.push_back(orderText(QStringLiteral("MachinesCaption"), 0, 2, 70, 5,
                                         QStringLiteral("Количество торговых автоматов: "), 9, true));
    machines.objects.push_back(
        orderText(QStringLiteral("MachinesValue"), 70, 2, kOrderWidth - 70, 5, orderMainField("vm_count")));
    page.bands.push_back(machines);
    TReportBand weight = orderMainBand(QStringLiteral("Weight"), 6, QStringLiteral("<tbMain.\"weight\"> <> 0"));
    weight.objects.push_back(orderText(QStringLiteral("WeightCaption"), 0, 0, 20, 5, QStringLiteral("Вес: "), 9, true));
    weight.objects.push_back(orderText(QStringLiteral("WeightValue"), 20, 0, kOrderWidth - 20, 5,
                                       orderMainField("weight") + QStringLiteral(" кг.")));
    page.bands.push_back(weight);

    // Filled in by hand on the road.
    TReportBand executed = orderMainBand(QStringLiteral("Executed"), 20);
    // The second member is both the tbMain column to print and the stem of the object names, which
    // keeps the names of the two rows apart.
    const std::pair<const char*, const char*> steps[]
        = {{"Дата и время загрузки:", "from_employee"}, {"Дата и время разгрузки:", "to_employee"}};
    // The rows start at 4 and 11, and the second ends at 16, inside the band height of 20. A third
    // row would start at 18 and end at 23, so the height would have to grow with it.
    double top = 4;
    for (const auto& [caption, field] : steps) {
        const QString name = QLatin1String(field);
        executed.objects.push_back(
            orderText(name + QStringLiteral("Caption"), 0, top, 55, 5, QString::fromUtf8(caption), 9, true));
        executed.objects.push_back(
            orderText(name + QStringLiteral("Blank"), 55, top, 50, 5, QStringLiteral("____________")));
        executed.objects.push_back(
            orderText(name + QStringLiteral("Executor"), 105, top, 25, 5, QStringLiteral("Исполнитель:"), 9, true));
        // The operator's name is empty until that side has a waybill with an employee; the caption
        // before it still prints, as this band has no condition.
        executed.objects.push_back(orderText(name, 130, top, 60, 5, orderMainField(field)));
        top += 7;
    }
    page.bands.push_back(executed);

    // The note is trimmed in SQL, so one made only of spaces leaves out the heading as well. The
    // heading takes 2 to 8 and the text 8 to 20, filling the band exactly.
    TReportBand note = orderMainBand(QStringLiteral("Note"), 20, orderNotEmpty(QStringLiteral("note")));
    note.objects.push_back(
        orderText(QStringLiteral("NoteTitle"), 0, 2, kOrderWidth, 6, QStringLiteral("Примечание"), 10, true));
    note.objects.push_back(orderText(QStringLiteral("NoteText"), 0, 8, kOrderWidth, 12, orderMainField("note")));
    page.bands.push_back(note);

    // Unlike the bands above, the footer has no data set: it prints a report variable and the page
    // counters.
    TReportBand footer;
    footer.kind = TReportBandKind::PageFooter;
    footer.name = QStringLiteral("PageFooter");
    footer.height = 6;
    footer.objects.push_back(
        orderText(QStringLiteral("WaybillPacket"), 0, 0, 140, 5, QStringLiteral("[WAYBILL_PACKET]"), 8));
    footer.objects.push_back(orderText(QStringLiteral("PageNo"), 140, 0, kOrderWidth - 140, 5,
                                       QStringLiteral("Страница [Page] из [TotalPages]"), 8, false, false,
                                       TReportAlign::Right));
    page.bands.push_back(footer);
    // The page is copied into the template, so this has to come after the last band is added.
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TDeliveryOrderReport::report()
{
    // Each call builds a new report, so changes a caller makes to one, such as setting its
    // variables, do not reach another. The name is translated here, while reportName() returns the
    // untranslated text.
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
