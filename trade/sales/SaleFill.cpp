#include "trade/sales/SaleFill.h"

#include "core/data/FieldAccess.h"
#include "framework/forms/fmCard.h"
#include "stock/StockServices.h"

#include <utility>

namespace zx {

std::vector<TSaleFillLine> PlanSaleFromRequest(const std::vector<TRequestFillLine>& request,
                                               TRequestRemainders remainders)
{
    return planLinesFromBase(request, std::move(remainders));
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

void FillSaleFromRequest(const TDataSet& header, TJTable& lines, TJTransport& connection)
{
    const qint64 requestId = FieldId(header, "docRequest_id");
    fillLinesFromBase(lines, connection, RequestLinesSql(requestId),
                      RequestRemaindersSql(requestId, FieldId(header, "id")));
}

void FillSaleReturnFromRequest(TfmCard& card, TJTransport& connection)
{
    FillSaleReturnFromRequest(card.table, *card.getTableByPage(QStringLiteral("Товары")), connection);
}

void FillSaleReturnFromRequest(const TDataSet& header, TJTable& lines, TJTransport& connection)
{
    const qint64 requestId = FieldId(header, "docRequest_id");
    fillLinesFromBase(lines, connection, RequestLinesSql(requestId),
                      RequestReturnableSql(requestId, FieldId(header, "id")));
}

} // namespace zx
