#include "stock/registers/RegWarehouseInterfaces.h"

#include "core/text/Translate.h"
#include "framework/forms/fmReg.h"
#include "stock/rules/GoodsRegister.h"

namespace zx {

TRegWarehouseInterfaces::TRegWarehouseInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("RegWarehouseInterfaces"));
    fiRegWarehouse = new TFmInterface(owner, QStringLiteral("fiRegWarehouse"));
    fiRegWarehouse->FormClass = QLatin1String(TfmReg::kFormClass);
    fiRegWarehouse->Caption = QStringLiteral("Товары на складах");
    fiRegWarehouse->OnFormCreate = [](TFmCreateArgs& a) { fiRegWarehouseFormCreate(a); };
}

void TRegWarehouseInterfaces::fiRegWarehouseFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    TGoodsRegister::addSourceAndResources(*f, QStringLiteral("tbRegWarehouse"), QStringLiteral("warehouse_id"));
    // Rows by firm, warehouse and item; the unit beside them; the folder, the
    // batch's expiry date and its receipt wait in the hidden fields.
    f->vertColumns.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"),
                                  Translate(QStringLiteral("Организация")));
    f->vertColumns.addModalColumn(QStringLiteral("Main.warehouse_id tbWarehouse id name"), QStringLiteral("warehouse"),
                                  Translate(QStringLiteral("Склад")));
    f->vertColumns.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"),
                                  QStringLiteral("nomenclature"), Translate(QStringLiteral("Товар")));
    TGoodsRegister::addUnitBatchAndFilters(*f, false);
}

} // namespace zx
