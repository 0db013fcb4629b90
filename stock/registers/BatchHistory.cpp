#include "stock/registers/BatchHistory.h"

#include "core/text/Translate.h"

#include <cmath>
#include <limits>

namespace zx {

TRegQuantity RegQuantity(double value)
{
    const double scaled = std::round(value * double(kRegQuantityScale));
    // numeric(18, 6) holds at most 10^12 base units; anything beyond is no
    // quantity of a register.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e18)
        RaiseError(QStringLiteral("Quantity is out of range (RegQuantity)."));
    return TRegQuantity(scaled);
}

double RegQuantityValue(TRegQuantity quantity)
{
    return double(quantity) / double(kRegQuantityScale);
}

void TBatchQueue::add(const TRegMovement& row)
{
    if (row.quantity_in <= 0)
        return;
    m_batches.push_back({row.id, row.table_id, row.docID, row.docNo, row.docDt, row.quantity_in});
}

void TBatchQueue::consume(TRegQuantity x, TDocInfoArray* record)
{
    while (x > 0) {
        if (m_batches.empty())
            RaiseError(QStringLiteral("Поступление товара не найдено."));
        TRest& batch = m_batches.front();
        const TRegQuantity taken = x >= batch.rest ? batch.rest : x;
        if (record)
            record->push_back({batch.id, batch.table_id, batch.docID, batch.docNo, batch.docDt, taken});
        x -= taken;
        if (taken == batch.rest)
            m_batches.pop_front();
        else
            batch.rest -= taken;
    }
}

TDocInfoArray ReplayBatchHistory(const std::vector<TRegMovement>& rows)
{
    TDocInfoArray consumed;
    TBatchQueue queue;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TRegMovement& row = rows[i];
        queue.add(row);
        const bool last = i + 1 == rows.size();
        queue.consume(row.quantity_out, last ? &consumed : nullptr);
    }
    return consumed;
}

bool IsBatchHistoryRegister(const QString& regTable)
{
    for (const char* name : {"tbRegVMGoods", "tbRegEmplGoods", "tbRegWarehouse"})
        if (regTable.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString BatchTraceCondition(const QString& regTable)
{
    if (regTable.compare(QLatin1String("tbRegVMGoods"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("and M.vm_id = R.vm_id and M.productType_id = R.productType_id "
                              "and M.cell_container = R.cell_container ");
    if (regTable.compare(QLatin1String("tbRegEmplGoods"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("and coalesce(M.firm_id,0) = coalesce(R.firm_id,0) and M.employee_id = R.employee_id ");
    if (regTable.compare(QLatin1String("tbRegWarehouse"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("and coalesce(M.firm_id,0) = coalesce(R.firm_id,0) and M.warehouse_id = R.warehouse_id ");
    return QString();
}

QString BatchTraceSql(const QString& regTable, qint64 rowId)
{
    return QStringLiteral("select M.id, M.table_id, M.docID, M.docNo, coalesce(M.docDt_, M.docDt) as docDt, "
                          "M.quantity_in, M.quantity_out from ")
        + regTable + QStringLiteral(" M ") + QStringLiteral("inner join ") + regTable + QStringLiteral(" R on R.id = ")
        + QString::number(rowId) + QStringLiteral(" ") + QStringLiteral("where M.docDt <= R.docDt ")
        + QStringLiteral("   and M.nomenclature_id = R.nomenclature_id ")
        + QStringLiteral("   and coalesce(M.posting_docJourn_id, 0) = coalesce(R.posting_docJourn_id, 0) ")
        + QStringLiteral("   and (M.keepingTime = R.keepingTime or (M.keepingTime is null and R.keepingTime is null)) ")
        + QStringLiteral("   and (M.docDt < R.docDt or M.id <= R.id) ") + BatchTraceCondition(regTable)
        + QStringLiteral(" ") + QStringLiteral("order by M.docDt, M.id");
}

QString BatchOriginSql(const QString& reg, const QString& sourceReg, qint64 rowId)
{
    return QStringLiteral("select M.id from ") + reg + QStringLiteral(" M ") + QStringLiteral("inner join ")
        + sourceReg + QStringLiteral(" R on R.id = ") + QString::number(rowId) + QStringLiteral(" ")
        + QStringLiteral("where M.nomenclature_id = R.nomenclature_id ")
        + QStringLiteral("  and M.quantity_out = R.quantity_in ")
        + QStringLiteral("  and (M.keepingTime = R.keepingTime or (M.keepingTime is null and R.keepingTime is null)) ")
        + QStringLiteral("  and M.table_id = R.table_id and M.docID = R.docID ")
        + QStringLiteral("  and coalesce(M.posting_docJourn_id, 0) = coalesce(R.posting_docJourn_id, 0) ");
}

QString DocJournId(int tableId, qint64 docId)
{
    return QString::number(tableId) + QLatin1Char('-') + QString::number(docId);
}

} // namespace zx
