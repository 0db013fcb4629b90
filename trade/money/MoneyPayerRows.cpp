#include "trade/money/MoneyPayerRows.h"

#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include <QScopeGuard>

namespace zx {

void ShowMoneyPayerRows(TInspectorView& inspector, const QString& payerCategory, const QString& paymentCategory,
                        const QStringList& fields, const QStringList& shown)
{
    TInspectorModel& model = *inspector.inspectorModel();
    const int payer = model.findCategory(payerCategory);
    if (payer < 0)
        return;
    const bool updates = inspector.updatesEnabled();
    inspector.setUpdatesEnabled(false);
    const auto restore = qScopeGuard([&inspector, updates] { inspector.setUpdatesEnabled(updates); });
    inspector.setRowVisible(payer, true);
    const int payment = model.findCategory(paymentCategory);
    if (payment >= 0)
        inspector.moveRowBefore(payer, payment);
    for (const QString& field : fields) {
        const int row = model.findRowByFieldName(field);
        if (row >= 0)
            inspector.setRowVisible(row, false);
    }
    int children = 0;
    for (const QString& field : fields) {
        if (!shown.contains(field, Qt::CaseInsensitive))
            continue;
        const int row = model.findRowByFieldName(field);
        if (row < 0)
            continue;
        inspector.setRowVisible(row, true);
        inspector.moveRowToCategoryEnd(row, payer);
        ++children;
    }
    if (children == 0)
        inspector.setRowVisible(payer, false);
}

} // namespace zx
