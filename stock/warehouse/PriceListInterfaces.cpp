#include "stock/warehouse/PriceListInterfaces.h"

#include "framework/forms/Cover.h"
#include "stock/rules/GoodsDocuments.h"

namespace zx {

TPriceListInterfaces::TPriceListInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("PriceListInterfaces"));
    // The items open in the catalogue's own card, when it is there.
    fiPriceList = NewListInterface(owner, QStringLiteral("fiPriceList"), QStringLiteral("Прайс-лист"),
                                   TGoodsDocuments::fi("fiNomenclatureCard"));
    fiPriceList->OnFormCreate = [](TFmCreateArgs& a) { fiPriceListFormCreate(a); };
    fiProductType = NewListInterface(owner, QStringLiteral("fiProductType"), QStringLiteral("Типы продуктов"));
    fiProductType->OnFormCreate = [](TFmCreateArgs& a) { fiProductTypeFormCreate(a); };
}

QString TPriceListInterfaces::priceListFrom()
{
    return QStringLiteral(
        "(  select nomenclature_id, max(case when dt <= ?dt0_1 then dt end) as dt_1, max(case when dt <= ?dt0_2 then dt "
        "end) as dt_2 from tbNomenclaturePrice where priceType_id = ?id1 group by nomenclature_id) Main left join "
        "tbNomenclaturePrice Price1 On Price1.nomenclature_id = Main.nomenclature_id and Price1.priceType_id = ?id1 and "
        "Price1.dt = Main.dt_1 left join tbNomenclaturePrice Price2 On Price2.nomenclature_id = Main.nomenclature_id "
        "and Price2.priceType_id = ?id1 and Price2.dt = Main.dt_2 right join tbNomenclature N On N.id = "
        "Main.nomenclature_id ");
}

void TPriceListInterfaces::fiPriceListFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTreeMode(true);
    c.setTable(QStringLiteral("tbNomenclature"));
    c.setFrom(priceListFrom());
    // Both filters have no field: they only give the FROM its parameters, by
    // their place in the panel.
    c.addDateIntervalFilter(QString(), QStringLiteral("Интервал"));
    c.addModalFilter(QString(), QStringLiteral("Тип цен"), TGoodsDocuments::fi("fiPriceType"), QStringLiteral("name"));
    const QString item = QStringLiteral(" | Номенклатура");
    const QString first = QStringLiteral(" | Начальная");
    const QString last = QStringLiteral(" | Конечная");
    const QString money = QStringLiteral("###,###,##0.##");
    c.addCol(QStringLiteral("N.id"));
    c.addCol(QStringLiteral("N.isDeleted"));
    c.addCol(QStringLiteral("N.isFolder"));
    c.addCol(QStringLiteral("N.parent_id"));
    c.addCol(QStringLiteral("N.marking")).AddColumn(QStringLiteral("Артикул") + item);
    c.addCol(QStringLiteral("N.name")).AddColumn(QStringLiteral("Наименование") + item);
    c.addCol(QStringLiteral("N.fullName")).AddColumn(QStringLiteral("Полное наименование") + item);
    c.addLJCol(QStringLiteral("N.nomenclatureType_id tbNomenclatureType id name")).AddColumn(QStringLiteral("Тип") + item);
    c.addLJCol(QStringLiteral("N.base_okei_id tbOKEI id name")).AddColumn(QStringLiteral("Ед.") + item);
    c.addCol(QStringLiteral("N.base_weight")).AddColumn(QStringLiteral("Вес, кг.") + item, QString(), 0, money);
    c.addLJCol(QStringLiteral("N.ndsRate_id tbNDSRate id name")).AddColumn(QStringLiteral("Ставка НДС") + item);
    c.addCol(QStringLiteral("Price1.price"), QStringLiteral("price1"))
        .AddColumn(QStringLiteral("Цена") + first, QString(), 0, money);
    c.addLJCol(QStringLiteral("Price1.okei_id tbOKEI id name"), QStringLiteral("okei1")).AddColumn(QStringLiteral("Ед.") + first);
    c.addLJCol(QStringLiteral("Price1.currency_id tbCurrency id name"), QStringLiteral("currency1"))
        .AddColumn(QStringLiteral("Валюта") + first);
    c.addCol(QStringLiteral("Price2.price"), QStringLiteral("price2"))
        .AddColumn(QStringLiteral("Цена") + last, QString(), 0, money);
    c.addLJCol(QStringLiteral("Price2.okei_id tbOKEI id name"), QStringLiteral("okei2")).AddColumn(QStringLiteral("Ед.") + last);
    c.addLJCol(QStringLiteral("Price2.currency_id tbCurrency id name"), QStringLiteral("currency2"))
        .AddColumn(QStringLiteral("Валюта") + last);
}

void TPriceListInterfaces::fiProductTypeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbProductType Main"));
    c.setGridEditing(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name")).AddColumn(QStringLiteral("Наименование"));
}

} // namespace zx
