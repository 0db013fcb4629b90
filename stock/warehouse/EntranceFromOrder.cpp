#include "stock/warehouse/EntranceFromOrder.h"

#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "stock/rules/RuleServices.h"
#include "stock/warehouse/WarehouseServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace zx {

namespace {

const QString kFillGoodsPage = QStringLiteral("Товары");

QString fillKey(const TJValue& id)
{
    return id.isNull() ? QString() : QString::number(id.toInt64());
}

} // namespace

std::vector<TBaseFilledLine> planLinesFromBase(const std::vector<TBaseFillLine>& base, TBaseRemainders remainders)
{
    std::vector<TBaseFilledLine> out;
    for (const TBaseFillLine& line : base) {
        const double quantity = line.quantity * line.coeff;
        if (quantity <= 0)
            continue;
        const auto left = remainders.find(fillKey(line.nomenclatureId));
        if (left == remainders.end())
            continue;
        const double take = std::min(*left, quantity);
        *left -= take;
        if (*left <= 0)
            remainders.erase(left);
        TBaseFilledLine proposed;
        proposed.from = line;
        proposed.quantity = take / line.coeff;
        proposed.amount = proposed.quantity * (line.price.isNull() ? 0.0 : line.price.toDouble());
        const double percent = line.ndsRatePercent.isNull() ? 0.0 : line.ndsRatePercent.toDouble();
        // A rate of -100 % would divide by nothing: no VAT is contained then.
        proposed.ndsAmount =
            percent + 100 == 0 ? 0.0 : roundHalfEven(proposed.amount * percent / (percent + 100), 2);
        out.push_back(proposed);
    }
    return out;
}

std::vector<TEntranceFillLine> PlanEntranceFromOrder(const std::vector<TOrderFillLine>& order,
                                                     TOrderRemainders remainders)
{
    return planLinesFromBase(order, std::move(remainders));
}

QString OrderLinesSql(qint64 orderId)
{
    return QStringLiteral("select Main.*, N.name as nomenclature, O.name as okei, NDS.name as ndsRate, NDS.percent as "
                          "ndsRatePercent from tbDocOrderDetail Main left join tbNomenclature N on N.id = "
                          "Main.nomenclature_id left join tbOKEI O on O.id = Main.okei_id left join tbNDSRate NDS on "
                          "NDS.id = Main.ndsRate_id where docOrder_id = ")
           + QString::number(orderId);
}

QString OrderRemaindersSql(qint64 orderId, qint64 receiptId)
{
    const QString order = QString::number(orderId);
    return QStringLiteral("select nomenclature_id, sum(base_quantity) as base_quantity from (select "
                          "Main.nomenclature_id, sum(Main.quantity*Main.coeff) as base_quantity from tbDocOrderDetail "
                          "Main where Main.docOrder_id = ")
           + order + QStringLiteral(" ") + QStringLiteral("group by Main.nomenclature_id ")
           + QStringLiteral("UNION ALL ")
           + QStringLiteral("select Main.nomenclature_id, -sum(Main.quantity*Main.coeff) as base_quantity ")
           + QStringLiteral("from tbDocEntranceDetail Main ")
           + QStringLiteral("inner join tbDocEntrance E on E.id = Main.docEntrance_id ")
           + QStringLiteral("where E.id <> ") + QString::number(receiptId) + QStringLiteral(" and E.docOrder_id = ")
           + order + QStringLiteral(" ") + QStringLiteral("group by Main.nomenclature_id ") + QStringLiteral(") Main ")
           + QStringLiteral("group by nomenclature_id ") + QStringLiteral("having sum(base_quantity) > 0");
}

void FillEntranceFromOrder(TfmCard& card, TJTransport& connection)
{
    FillEntranceFromOrder(card.table, *card.getTableByPage(kFillGoodsPage), connection);
}

void FillEntranceFromOrder(const TDataSet& header, TJTable& lines, TJTransport& connection)
{
    const qint64 orderId = FieldId(header, "docOrder_id");
    fillLinesFromBase(lines, connection, OrderLinesSql(orderId), OrderRemaindersSql(orderId, FieldId(header, "id")));
}

void fillLinesFromBase(TJTable& lines, TJTransport& connection, const QString& baseLinesSql,
                       const QString& remaindersSql)
{
    if (lines.isEditing())
        lines.post();
    // The card's line rules stay out of the fill, which writes every field.
    lines.disableControls();
    const auto enable = qScopeGuard([&lines] { lines.enableControls(); });

    TJTable base, rest;
    for (TJTable* t : {&base, &rest}) {
        t->setTrackChanges(false);
        t->JClient = &connection;
    }
    base.SQL = {baseLinesSql};
    rest.SQL = {remaindersSql};
    TSystemRequests(connection).selectTables({&base, &rest}, 30);

    if (!lines.isEmpty()
        && !AskYesNo(QStringLiteral(
            "Заполнить табличную часть на основании заявки (перед заполнением табличная часть будет очищена)?")))
        return;
    while (!lines.isEmpty()) {
        lines.first();
        lines.deleteRecord();
    }

    std::vector<TBaseFillLine> due;
    for (base.first(); !base.eof(); base.next()) {
        TBaseFillLine l;
        l.nomenclatureId = FieldValue(base, "nomenclature_id");
        l.nomenclature = FieldValue(base, "nomenclature");
        l.quantity = FieldNumber(base, "quantity");
        l.okeiId = FieldValue(base, "okei_id");
        l.okei = FieldValue(base, "okei");
        l.coeff = FieldNumber(base, "coeff");
        l.priceNonReduced = FieldValue(base, "price_non_reduced");
        l.price = FieldValue(base, "price");
        l.ndsRateId = FieldValue(base, "ndsRate_id");
        l.ndsRate = FieldValue(base, "ndsRate");
        l.ndsRatePercent = FieldValue(base, "ndsRatePercent");
        due.push_back(l);
    }
    TBaseRemainders remainders;
    for (rest.first(); !rest.eof(); rest.next())
        remainders.insert(fillKey(FieldValue(rest, "nomenclature_id")), FieldNumber(rest, "base_quantity"));

    for (const TBaseFilledLine& l : planLinesFromBase(due, remainders)) {
        lines.append();
        SetFieldValue(lines, "nomenclature_id", l.from.nomenclatureId);
        SetFieldValue(lines, "nomenclature", l.from.nomenclature);
        SetFieldValue(lines, "quantity", TJValue(l.quantity));
        SetFieldValue(lines, "okei_id", l.from.okeiId);
        SetFieldValue(lines, "okei", l.from.okei);
        SetFieldValue(lines, "coeff", TJValue(l.from.coeff));
        // A base line without a price before the discount (a supplier
        // order's have none) leaves the column as the new line has it.
        if (!l.from.priceNonReduced.isNull())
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

} // namespace zx
