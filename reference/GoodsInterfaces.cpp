#include "reference/GoodsInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"

#include <QAction>

namespace zx {

namespace {

const QString kGoodsPosted = QStringLiteral("*");

// The currency directory is another unit's, installed beside this one in
// either order: it is looked up as the form is made.
TFmInterface* goodsChooser(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

} // namespace

TGoodsInterfaces::TGoodsInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("GoodsInterfaces"));
    fiNomenclature = NewListInterface(owner, QStringLiteral("fiNomenclature"), QStringLiteral("Номенклатура"),
                                      TfmManager::findFmInterface(QStringLiteral("fiNomenclatureCard")));
    fiNDSRateCard = NewCardInterface(owner, QStringLiteral("fiNDSRateCard"), QStringLiteral("Ставка НДС ^name"),
                                     QStringLiteral("Новая ставка НДС"));
    fiNDSRate = NewListInterface(owner, QStringLiteral("fiNDSRate"), QStringLiteral("Ставки НДС"), fiNDSRateCard);
    fiOKEICard = NewCardInterface(owner, QStringLiteral("fiOKEICard"), QStringLiteral("Единица измерения ^name"),
                                  QStringLiteral("Новая единица измерения"));
    fiOKEI = NewListInterface(owner, QStringLiteral("fiOKEI"), QStringLiteral("Единицы измерения"), fiOKEICard);
    fiNomenclatureType =
        NewListInterface(owner, QStringLiteral("fiNomenclatureType"), QStringLiteral("Типы номенклатуры"));
    fiPriceTypeCard = NewCardInterface(owner, QStringLiteral("fiPriceTypeCard"), QStringLiteral("Тип цен ^name"),
                                       QStringLiteral("Новый тип цен"));
    fiPriceType = NewListInterface(owner, QStringLiteral("fiPriceType"), QStringLiteral("Типы цен"), fiPriceTypeCard);

    fiNomenclature->OnFormCreate = [this](TFmCreateArgs& a) { fiNomenclatureFormCreate(a); };
    fiNDSRate->OnFormCreate = [this](TFmCreateArgs& a) { fiNDSRateFormCreate(a); };
    fiNDSRateCard->OnFormCreate = [this](TFmCreateArgs& a) { fiNDSRateCardFormCreate(a); };
    fiOKEI->OnFormCreate = [this](TFmCreateArgs& a) { fiOKEIFormCreate(a); };
    fiOKEICard->OnFormCreate = [this](TFmCreateArgs& a) { fiOKEICardFormCreate(a); };
    fiOKEICard->BeforePost = [this](TFmTableArgs& a) { fiOKEICardBeforePost(a); };
    fiNomenclatureType->OnFormCreate = [this](TFmCreateArgs& a) { fiNomenclatureTypeFormCreate(a); };
    fiPriceType->OnFormCreate = [this](TFmCreateArgs& a) { fiPriceTypeFormCreate(a); };
    fiPriceTypeCard->OnFormCreate = [this](TFmCreateArgs& a) { fiPriceTypeCardFormCreate(a); };
}

// ---- Goods

void TGoodsInterfaces::fiNomenclatureFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTreeMode(true);
    c.setTable(QStringLiteral("tbNomenclature"));
    c.setFrom(QStringLiteral("tbNomenclature Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.isFolder"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.parent_id"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.marking"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Артикул"));
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.fullName"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Полное наименование"));
    c.addModalCol(QStringLiteral("Main.nomenclatureType_id tbNomenclatureType id name"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Тип"));
    c.addModalCol(QStringLiteral("Main.base_okei_id tbOKEI id name"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Ед."));
    c.addCol(QStringLiteral("Main.base_weight"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Вес, кг."));
    c.addModalCol(QStringLiteral("Main.ndsRate_id tbNDSRate id name"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Ставка НДС"));

    // The goods card is a unit of its own, installed before or after this
    // one: until it is there the commands that lead to it are greyed and the
    // grid edits nothing in its place.
    const QString cardName = QStringLiteral("fiNomenclatureCard");
    if (TFmInterface* card = TfmManager::findFmInterface(cardName)) {
        fiNomenclature->Card = card;
        fiNomenclature->CardNew = card;
    }
    auto* list = qobject_cast<TfmTable*>(a.fm);
    if (!list || TAvailability::interfaceAvailable(cardName))
        return;
    c.setGridEditing(false);
    for (QAction* command : {list->btNewElement, list->mnNewElement, list->mnCopyRec, list->btEdit, list->mnEdit})
        if (command)
            TAvailability::bindInterface(command, cardName);
}

// ---- VAT rates

void TGoodsInterfaces::fiNDSRateFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbNDSRate"));
    c.setFrom(QStringLiteral("tbNDSRate Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Наименование"));
    // Loaded for the documents that pick a rate here and compute with it.
    c.addCol(QStringLiteral("Main.percent"), QString(), kGoodsPosted);
}

void TGoodsInterfaces::fiNDSRateCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbNDSRate"));
    c.setFrom(QStringLiteral("tbNDSRate Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.percent"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Процент"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.cashRegisterCode"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Код для фискального документа"));
}

// ---- Units of measure

void TGoodsInterfaces::fiOKEIFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbOKEI"));
    c.setFrom(QStringLiteral("tbOKEI Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.fullName"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Полное наименование"));
    c.addCol(QStringLiteral("Main.code"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Код"));
}

void TGoodsInterfaces::fiOKEICardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbOKEI"));
    c.setFrom(QStringLiteral("tbOKEI Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.fullName"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Полное наименование"));
    c.addCol(QStringLiteral("Main.code"), QString(), kGoodsPosted).AddField(QStringLiteral("Код"));
}

void TGoodsInterfaces::fiOKEICardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table)
        return;
    // Documents print the full name: a unit never goes without one.
    TField* fullName = a.table->findField(QStringLiteral("fullName"));
    TField* name = a.table->findField(QStringLiteral("name"));
    if (fullName && name && fullName->asString().isEmpty())
        fullName->setValue(name->value());
}

// ---- Goods types

void TGoodsInterfaces::fiNomenclatureTypeFormCreate(TFmCreateArgs& a)
{
    // No update table: the types are fixed by the server, type 1 being the
    // one new goods get. Nothing is edited in the grid either.
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbNomenclatureType Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Наименование"));
    c.setGridEditing(false);
}

// ---- Price types

void TGoodsInterfaces::fiPriceTypeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbPriceType"));
    c.setFrom(QStringLiteral("tbPriceType Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Наименование"));
    c.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Валюта"));
    c.addCol(QStringLiteral("Main.ndsIncluded"), QString(), kGoodsPosted, QStringLiteral("1"))
        .AddColumn(QStringLiteral("НДС включен в цену"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.isPostingPriceType"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Тип цен оприходования"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.isControlPriceType"), QString(), kGoodsPosted)
        .AddColumn(QStringLiteral("Тип цен контрольной себестоимости"), QStringLiteral("Check"));
}

void TGoodsInterfaces::fiPriceTypeCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbPriceType"));
    c.setFrom(QStringLiteral("tbPriceType Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Валюта"), QStringLiteral("Modal"), goodsChooser("fiCurrency"));
    // The flags take no null: a new type starts with VAT included and as
    // neither the posting nor the control price type.
    c.addCol(QStringLiteral("Main.ndsIncluded"), QString(), kGoodsPosted, QStringLiteral("1"))
        .AddField(QStringLiteral("НДС включен в цену"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.isPostingPriceType"), QString(), kGoodsPosted, QStringLiteral("0"))
        .AddField(QStringLiteral("Тип цен оприходования"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.isControlPriceType"), QString(), kGoodsPosted, QStringLiteral("0"))
        .AddField(QStringLiteral("Тип цен контрольной себестоимости"), QStringLiteral("Check"));
}

} // namespace zx
