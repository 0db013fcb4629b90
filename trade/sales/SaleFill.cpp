#include "trade/sales/SaleFill.h"

#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "stock/StockServices.h"

#include <QScopeGuard>

#include <algorithm>

namespace zx {

namespace {

QString saleFillKey(const TJValue& id)
{
    return id.isNull() ? QString() : QString::number(id.toInt64());
}

} // namespace

std::vector<TSaleFillLine> PlanSaleFromRequest(const std::vector<TRequestFillLine>& request,
                                               TRequestRemainders remainders)
{
    std::vector<TSaleFillLine> out;
    for (const TRequestFillLine& line : request) {
        const double base = line.quantity * line.coeff;
        if (base <= 0)
            continue;
        const auto left = remainders.find(saleFillKey(line.nomenclatureId));
        if (left == remainders.end())
            continue;
        const double take = std::min(*left, base);
        *left -= take;
        if (*left <= 0)
            remainders.erase(left);
        TSaleFillLine sale;
        sale.from = line;
        sale.quantity = take / line.coeff;
        sale.amount = sale.quantity * (line.price.isNull() ? 0.0 : line.price.toDouble());
        const double percent = line.ndsRatePercent.isNull() ? 0.0 : line.ndsRatePercent.toDouble();
        // A rate of -100 % would divide by nothing: no VAT is contained then.
        sale.ndsAmount = percent + 100 == 0 ? 0.0 : roundHalfEven(sale.amount * percent / (percent + 100), 2);
        out.push_back(sale);
    }
    return out;
}

QString RequestLinesSql(qint64 requestId)
{
    return QStringLiteral("select Main.*, N.name as nomenclature, O.name as okei, NDS.name as ndsRate, NDS.percent as "
                          "ndsRatePercent from tbDocRequestDetail Main left join tbNomenclature N on N.id = "
                          "Main.nomenclature_id left join tbOKEI O on O.id = Main.okei_id left join tbNDSRate NDS on "
                          "NDS.id = Main.ndsRate_id where docRequest_id = ")
           + QString::number(requestId);
}

QString RequestRemaindersSql(qint64 requestId, qint64 saleId)
{
    const QString request = QString::number(requestId);
    // A sale marked deleted ships nothing; one not posted still counts.
    return QStringLiteral("select nomenclature_id, sum(base_quantity) as base_quantity from (select "
                          "Main.nomenclature_id, sum(Main.quantity*Main.coeff) as base_quantity from tbDocRequestDetail "
                          "Main where Main.docRequest_id = ")
           + request + QStringLiteral(" ") + QStringLiteral("group by Main.nomenclature_id ")
           + QStringLiteral("UNION ALL ")
           + QStringLiteral("select Main.nomenclature_id, -sum(Main.quantity*Main.coeff) as base_quantity ")
           + QStringLiteral("from tbDocSaleDetail Main ") + QStringLiteral("inner join tbDocSale S on S.id = Main.docSale_id ")
           + QStringLiteral("where S.id <> ") + QString::number(saleId) + QStringLiteral(" and S.docRequest_id = ") + request
           + QStringLiteral(" and S.isDeleted = 0") + QStringLiteral(" ") + QStringLiteral("group by Main.nomenclature_id ")
           + QStringLiteral(") Main ") + QStringLiteral("group by nomenclature_id ")
           + QStringLiteral("having sum(base_quantity) > 0");
}

void FillSaleFromRequest(TfmCard& card, TJTransport& connection)
{
    FillSaleFromRequest(card.table, *card.getTableByPage(QStringLiteral("Товары")), connection);
}

QString RequestReturnableSql(qint64 requestId, qint64 returnId)
{
    const QString request = QString::number(requestId);
    return QStringLiteral("select nomenclature_id, sum(base_quantity) as base_quantity from (select "
                          "Main.nomenclature_id, sum(Main.quantity*Main.coeff) as base_quantity from tbDocSaleDetail "
                          "Main inner join tbDocSale S on S.id = Main.docSale_id where S.docRequest_id = ")
           + request + QStringLiteral(" and S.isDeleted = 0") + QStringLiteral(" ")
           + QStringLiteral("group by Main.nomenclature_id ") + QStringLiteral("UNION ALL ")
           + QStringLiteral("select Main.nomenclature_id, -sum(Main.quantity*Main.coeff) as base_quantity ")
           + QStringLiteral("from tbDocSaleReturnDetail Main ")
           + QStringLiteral("inner join tbDocSaleReturn S on S.id = Main.docSaleReturn_id ")
           + QStringLiteral("where S.id <> ") + QString::number(returnId) + QStringLiteral(" and S.docRequest_id = ")
           + request + QStringLiteral(" and S.isDeleted = 0") + QStringLiteral(" ")
           + QStringLiteral("group by Main.nomenclature_id ") + QStringLiteral(") Main ")
           + QStringLiteral("group by nomenclature_id ") + QStringLiteral("having sum(base_quantity) > 0");
}

namespace {

// The fill of a sale or a return from its request: the request's lines
// and what each item leaves (restSql), then the lines replaced after the
// question.
void fillFromRequestLines(TJTable& lines, TJTransport& connection, qint64 requestId, const QString& restSql)
{
    if (lines.isEditing())
        lines.post();
    lines.disableControls();
    const auto enable = qScopeGuard([&lines] { lines.enableControls(); });

    TJTable request, rest;
    for (TJTable* t : {&request, &rest}) {
        t->setTrackChanges(false);
        t->JClient = &connection;
    }
    request.SQL = {RequestLinesSql(requestId)};
    rest.SQL = {restSql};
    TSystemRequests(connection).selectTables({&request, &rest}, 30);

    if (!lines.isEmpty()
        && !AskYesNo(QStringLiteral(
            "Заполнить табличную часть на основании заявки (перед заполнением табличная часть будет очищена)?")))
        return;
    while (!lines.isEmpty()) {
        lines.first();
        lines.deleteRecord();
    }

    std::vector<TRequestFillLine> due;
    for (request.first(); !request.eof(); request.next()) {
        TRequestFillLine l;
        l.nomenclatureId = FieldValue(request, "nomenclature_id");
        l.nomenclature = FieldValue(request, "nomenclature");
        l.quantity = FieldNumber(request, "quantity");
        l.okeiId = FieldValue(request, "okei_id");
        l.okei = FieldValue(request, "okei");
        l.coeff = FieldNumber(request, "coeff");
        l.priceNonReduced = FieldValue(request, "price_non_reduced");
        l.price = FieldValue(request, "price");
        l.ndsRateId = FieldValue(request, "ndsRate_id");
        l.ndsRate = FieldValue(request, "ndsRate");
        l.ndsRatePercent = FieldValue(request, "ndsRatePercent");
        due.push_back(l);
    }
    TRequestRemainders remainders;
    for (rest.first(); !rest.eof(); rest.next())
        remainders.insert(saleFillKey(FieldValue(rest, "nomenclature_id")), FieldNumber(rest, "base_quantity"));

    for (const TSaleFillLine& l : PlanSaleFromRequest(due, remainders)) {
        lines.append();
        SetFieldValue(lines, "nomenclature_id", l.from.nomenclatureId);
        SetFieldValue(lines, "nomenclature", l.from.nomenclature);
        SetFieldValue(lines, "quantity", TJValue(l.quantity));
        SetFieldValue(lines, "okei_id", l.from.okeiId);
        SetFieldValue(lines, "okei", l.from.okei);
        SetFieldValue(lines, "coeff", TJValue(l.from.coeff));
        SetFieldValue(lines, "price_non_reduced", l.from.priceNonReduced);
        SetFieldValue(lines, "price", l.from.price);
        SetFieldValue(lines, "ndsRate_id", l.from.ndsRateId);
        SetFieldValue(lines, "ndsRate", l.from.ndsRate);
        SetFieldValue(lines, "ndsRatePercent", l.from.ndsRatePercent);
        SetFieldValue(lines, "amount", TJValue(l.amount));
        SetFieldValue(lines, "ndsAmount", TJValue(l.ndsAmount));
        lines.post();
    }
    lines.first();
}

} // namespace

void FillSaleFromRequest(const TDataSet& header, TJTable& lines, TJTransport& connection)
{
    const qint64 requestId = FieldId(header, "docRequest_id");
    fillFromRequestLines(lines, connection, requestId, RequestRemaindersSql(requestId, FieldId(header, "id")));
}

void FillSaleReturnFromRequest(TfmCard& card, TJTransport& connection)
{
    FillSaleReturnFromRequest(card.table, *card.getTableByPage(QStringLiteral("Товары")), connection);
}

void FillSaleReturnFromRequest(const TDataSet& header, TJTable& lines, TJTransport& connection)
{
    const qint64 requestId = FieldId(header, "docRequest_id");
    fillFromRequestLines(lines, connection, requestId, RequestReturnableSql(requestId, FieldId(header, "id")));
}

} // namespace zx
