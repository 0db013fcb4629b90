#include "fleet/FleetServices.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainServices.h"

#include <QDateTime>
#include <QFont>
#include <QSet>

namespace zx {

namespace {

bool serviceDocHooksIsOne(const TDataSet& t, const char* name, int64_t rec)
{
    const TField* f = t.findField(QLatin1String(name));
    return f && !f->isNullAt(rec) && f->intAt(rec) == 1;
}

double serviceDocHooksAmount(const TDataSet& t, const char* name, int64_t rec, bool* isSet = nullptr)
{
    const TField* f = t.findField(QLatin1String(name));
    const bool set = f && !f->isNullAt(rec);
    if (isSet)
        *isSet = set;
    return set ? f->floatAt(rec) : 0.0;
}

// Before every load of the card: the selection's parameters anew, the one the
// opening balances of the cash storages compare the document date with.
void serviceDocCardBeforeRefresh(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table)
        return;
    TSelection& sel = card->selection();
    sel.clearParams();
    sel.addParam(QStringLiteral("CHANGEGIVER_DT"), TJValue::fromDateTime(changeGiverDate().startOfDay()),
                 TFieldType::DateTime);
}

void serviceDocListGridDrawCell(TFmGridDrawArgs& a)
{
    auto* grid = qobject_cast<GridView*>(a.grid);
    if (!grid || !a.table || a.groupRow)
        return;
    const int row = grid->dataSetRow(a.node);
    if (row < 0 || row >= a.table->recordCount())
        return;
    const TDataSet& t = *a.table;
    const int64_t rec = t.recordAt(row);
    bool delivered = false;
    const double handedIn = serviceDocHooksAmount(t, "delivered_to_cash", rec, &delivered);
    const QColor color = serviceDocRowColor(serviceDocHooksIsOne(t, "loadingIsNotChecked", rec),
                                            serviceDocHooksAmount(t, "collected_amount", rec),
                                            delivered && handedIn != 0.0);
    if (color.isValid() && !a.focused)
        a.color = color;
    if (a.font && serviceDocHooksIsOne(t, "hasActError", rec))
        a.font->setBold(true);
}

// A minimarket sells each product from one cell: a second cell of the same
// new product is most likely a typing slip, but the user may keep it.
void serviceDocCardApply(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table || !serviceDocHooksIsOne(card->table, "isMinimarket", card->table.currentRecord()))
        return;
    TJTable* sales = card->getTableByPage(QStringLiteral("Продажи"));
    if (!sales || !sales->active())
        return;
    if (sales->isEditing())
        sales->post();
    const QString name = serviceDocDuplicatedProduct(*sales);
    if (!name.isEmpty() && !AskOkCancel(TranslateFmt(QStringLiteral("Товар \"%\" дважды указан в настройках автомата."), {name})))
        throw Abort();
}

} // namespace

QString serviceDocDuplicatedProduct(const TDataSet& sales)
{
    const TField* id = sales.findField(QStringLiteral("new_nomenclature_id"));
    const TField* name = sales.findField(QStringLiteral("new_nomenclature"));
    if (!id)
        return QString();
    QSet<qint64> seen;
    for (int row = 0; row < sales.recordCount(); ++row) {
        const TBookmark rec = sales.recordAt(row);
        if (id->isNullAt(rec))
            continue;
        const qint64 product = id->intAt(rec);
        if (seen.contains(product))
            return name && !name->isNullAt(rec) ? name->valueAt(rec).toString().trimmed()
                                                 : QString::number(product);
        seen.insert(product);
    }
    return QString();
}

QColor serviceDocRowColor(bool loadingIsNotChecked, double collectedAmount, bool deliveredToCash)
{
    if (loadingIsNotChecked)
        return QColor(0xCC, 0xFF, 0xCC);
    if (collectedAmount > 0 && !deliveredToCash)
        return QColor(0xFF, 0xFF, 0xAA);
    return QColor();
}

void bindServiceDocHooks(TFmInterface* list, TFmInterface* card)
{
    if (list)
        list->OnGridDrawCell = serviceDocListGridDrawCell;
    if (card) {
        card->BeforeRefresh = serviceDocCardBeforeRefresh;
        card->OnApply = serviceDocCardApply;
    }
}

} // namespace zx
