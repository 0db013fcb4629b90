#include "stock/operators/RegEmplGoodsInterfaces.h"

#include "core/text/Translate.h"
#include "framework/forms/fmReg.h"
#include "stock/rules/GoodsRegister.h"

namespace zx {

TRegEmplGoodsInterfaces::TRegEmplGoodsInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("RegEmplGoodsInterfaces"));
    fiRegEmplGoods = new TFmInterface(owner, QStringLiteral("fiRegEmplGoods"));
    fiRegEmplGoods->FormClass = QLatin1String(TfmReg::kFormClass);
    fiRegEmplGoods->Caption = QStringLiteral("Товары у операторов");
    fiRegEmplGoods->OnFormCreate = [](TFmCreateArgs& a) { fiRegEmplGoodsFormCreate(a); };
}

void TRegEmplGoodsInterfaces::fiRegEmplGoodsFormCreate(TFmCreateArgs& a)
{
    auto* f = qobject_cast<TfmReg*>(a.fm);
    if (!f)
        return;
    TGoodsRegister::addSourceAndResources(*f, QStringLiteral("tbRegEmplGoods"), QStringLiteral("employee_id"));
    // Rows by operator and item; the unit beside them; the firm, the folder,
    // the batch's expiry date and its receipt wait among the others.
    f->vertColumns.addModalColumn(QStringLiteral("Main.employee_id tbEmployee id name"), QStringLiteral("employee"),
                                  Translate(QStringLiteral("Оператор")));
    f->vertColumns.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"),
                                  QStringLiteral("nomenclature"), Translate(QStringLiteral("Товар")));
    TGoodsRegister::addUnitBatchAndFilters(*f, true);
}

} // namespace zx
