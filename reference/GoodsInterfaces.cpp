#include "reference/GoodsInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "reference/ReferenceServices.h"
#include "reference/fmNomenclaturePriceHistory.h"

#include <QAction>
#include <QDateEdit>
#include <QScopeGuard>

#include <memory>

namespace zx {

namespace {

const QString kGoodsPosted = QStringLiteral("*");

// The currency directory is another unit's, installed beside this one in
// either order: it is looked up as the form is made.
TFmInterface* goodsChooser(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

const QString kGoodsPricePage = QStringLiteral("Цены");
const QString kGoodsUnitPage = QStringLiteral("Дополнительные единицы измерения");
const QString kGoodsComponentPage = QStringLiteral("Комплектующие");
const QString kGoodsHiddenPrices = QStringLiteral("tbNomenclaturePrice");

bool goodsSameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

TfrTable* goodsPricePage(const TfmCard& card)
{
    return qobject_cast<TfrTable*>(card.findFrameByPage(kGoodsPricePage));
}

// The date the page shows its prices at: what the editor reads as a date,
// else the date it holds.
QDate goodsPriceDate(const TfmCard& card)
{
    TfrTable* page = goodsPricePage(card);
    if (!page || !page->filterPanel)
        return QDate();
    auto* edit = qobject_cast<QDateEdit*>(page->filterPanel->getFilterComponent(0));
    if (!edit)
        return QDate();
    const QDate typed = QDate::fromString(edit->text(), edit->displayFormat());
    return typed.isValid() ? typed : edit->date();
}

void goodsLoadPrices(TfmCard& card)
{
    TJTable* hidden = card.findHiddenDetail(kGoodsHiddenPrices);
    TfrTable* page = goodsPricePage(card);
    if (!hidden || !page)
        return;
    loadNomenclaturePricesAtDate(*hidden, page->table, goodsPriceDate(card));
}

// The first row of a one-off query; an empty table when there is none.
std::unique_ptr<TJTable> goodsQuery(TJTransport* connection, const QStringList& sql)
{
    auto t = std::make_unique<TJTable>();
    t->JClient = connection;
    t->SQL = sql;
    t->selectFromDB(30);
    t->first();
    return t;
}

void goodsPostIfEditing(TDataSet* table)
{
    if (table && table->isEditing())
        table->post();
}

} // namespace

TGoodsInterfaces::TGoodsInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("GoodsInterfaces"));
    fiNomenclatureCard =
        NewCardInterface(owner, QStringLiteral("fiNomenclatureCard"), QStringLiteral("Позиция номенклатуры ^name"),
                         QStringLiteral("Новая позиция номенклатуры"));
    fiNomenclature = NewListInterface(owner, QStringLiteral("fiNomenclature"), QStringLiteral("Номенклатура"),
                                      fiNomenclatureCard);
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
    fiNomenclatureCard->OnFormCreate = [this](TFmCreateArgs& a) { fiNomenclatureCardFormCreate(a); };
    fiNomenclatureCard->AfterRefresh = [this](TFmTableArgs& a) { fiNomenclatureCardAfterRefresh(a); };
    fiNomenclatureCard->BeforeRefresh = [this](TFmTableArgs& a) { fiNomenclatureCardBeforeRefresh(a); };
    fiNomenclatureCard->BeforePost = [this](TFmTableArgs& a) { fiNomenclatureCardBeforePost(a); };
    fiNomenclatureCard->BeforeDelete = [this](TFmTableArgs& a) { fiNomenclatureCardBeforeDelete(a); };
    fiNomenclatureCard->OnButtonColumnClick = [this](TFmButtonColumnArgs& a) {
        fiNomenclatureCardButtonColumnClick(a);
    };
    fiNomenclatureCard->OnFieldChange = [this](TFmFieldChangeArgs& a) { fiNomenclatureCardFieldChange(a); };
    fiNomenclatureCard->OnFilterPanelChange = [this](TFmFilterPanelArgs& a) {
        fiNomenclatureCardFilterPanelChange(a);
    };
    fiNomenclatureCard->OnApply = [this](TFmTableArgs& a) { fiNomenclatureCardApply(a); };
    fiNomenclatureCard->OnDuplicate = [this](TFmDuplicateArgs& a) { fiNomenclatureCardDuplicate(a); };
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
}

// ---- The goods card

void TGoodsInterfaces::fiNomenclatureCardFormCreate(TFmCreateArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TCover c = getCover(a.sel, a.fm);
    c.setTreeMode(true);
    c.setTable(QStringLiteral("tbNomenclature"));
    c.setFrom(QStringLiteral("tbNomenclature Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kGoodsPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.isFolder"), QString(), kGoodsPosted);
    c.addModalCol(QStringLiteral("Main.parent_id tbNomenclature id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Папка"), QStringLiteral("Folder"), fiNomenclature);
    c.addCol(QStringLiteral("Main.marking"), QString(), kGoodsPosted).AddField(QStringLiteral("Артикул"));
    c.addCol(QStringLiteral("Main.name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.fullName"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Полное наименование"));
    c.addModalCol(QStringLiteral("Main.nomenclatureType_id tbNomenclatureType id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Тип"), QStringLiteral("Modal"), fiNomenclatureType);
    c.addModalCol(QStringLiteral("Main.base_okei_id tbOKEI id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Базовая единица измерения"), QStringLiteral("Modal"), fiOKEI, true);
    c.addCol(QStringLiteral("Main.base_weight"), QString(), kGoodsPosted).AddField(QStringLiteral("Вес, кг."));
    c.addModalCol(QStringLiteral("Main.ndsRate_id tbNDSRate id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Ставка НДС"), QStringLiteral("Modal"), fiNDSRate);
    c.addCol(QStringLiteral("Main.code"), QString(), kGoodsPosted).AddField(QStringLiteral("Код"));
    c.addModalCol(QStringLiteral("Main.client_id tbClient id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Основной поставщик"), QStringLiteral("Modal"), goodsChooser("fiClient"));
    c.addModalCol(QStringLiteral("Main.committent_client_id tbClient id name"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Комитент"), QStringLiteral("Modal"), goodsChooser("fiClient"));
    c.addCol(QStringLiteral("Main.keeping_time"), QString(), kGoodsPosted)
        .AddField(QStringLiteral("Срок годности, дни"));
    c.addCol(QStringLiteral("Main.barcode"), QString(), kGoodsPosted).AddField(QStringLiteral("Штрих-код"));
    // The mark takes no null: a new item is not subject to marking until
    // someone ticks it.
    c.addCol(QStringLiteral("Main.isMarked"), QString(), kGoodsPosted, QStringLiteral("0"))
        .AddField(QStringLiteral("Маркируемый товар"), QStringLiteral("Check"));
    c.addModalCol(QStringLiteral("Main.picture_id tbPicture{Main.isFolder = 0} id name"),
                  QStringLiteral("picture_name"), kGoodsPosted);
    c.addLJCol(QStringLiteral("Main.picture_id tbPicture id img_version"), QStringLiteral("picture_version"));
    c.addCol(QStringLiteral("Main.note"), QString(), kGoodsPosted);

    {
        TCover p = addTablePage(a.sel, a.fm, QStringLiteral("nomenclature_id"), kGoodsUnitPage);
        p.setTable(QStringLiteral("tbNomenclatureUnit"));
        p.setFrom(QStringLiteral("tbNomenclatureUnit Main"));
        p.addCol(QStringLiteral("Main.id"));
        p.addCol(QStringLiteral("Main.nomenclature_id"), QString(), kGoodsPosted);
        p.addModalCol(QStringLiteral("Main.okei_id tbOKEI id name"), QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Единица измерения"), QStringLiteral("Modal"), 0, QString(), fiOKEI, true);
        p.addCol(QStringLiteral("Main.coeff"), QString(), kGoodsPosted, QStringLiteral("1"))
            .AddColumn(QStringLiteral("Коэффициент"), QString(), 0, QString(), nullptr, true);
        p.addCol(QStringLiteral("Main.barcode"), QString(), kGoodsPosted).AddColumn(QStringLiteral("Штрих-код"));
    }
    {
        // Bound to no table: its rows are the hidden history's at the
        // filter's date, put there by the handlers.
        TCover p = addTablePage(a.sel, a.fm, QString(), kGoodsPricePage);
        p.addCol(QStringLiteral("Main.id"));
        p.addCol(QStringLiteral("Main.nomenclature_id"), QString(), kGoodsPosted);
        p.addModalCol(QStringLiteral("Main.priceType_id tbPriceType id name"), QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Тип"), QStringLiteral("Modal"), 0, QString(), fiPriceType, true);
        p.addModalCol(QStringLiteral("Main.okei_id tbOKEI id name"), QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Единица измерения"), QStringLiteral("Modal"), 0, QString(), fiOKEI, true);
        p.addCol(QStringLiteral("Main.dt"), QString(), kGoodsPosted);
        p.addCol(QStringLiteral("Main.price"), QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Цена"), QStringLiteral("Button"), 0, QString(), nullptr, true);
        p.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Валюта"), QStringLiteral("Modal"), 0, QString(), goodsChooser("fiCurrency"),
                       true);

        // The page takes its fields from the history, so the history comes
        // first, before the filter whose change refills the page.
        TCover h = addHiddenDetail(a.sel, a.fm, kGoodsHiddenPrices, QStringLiteral("nomenclature_id"));
        h.setTable(QStringLiteral("tbNomenclaturePrice"));
        h.setFrom(QStringLiteral("tbNomenclaturePrice Main"));
        h.addCol(QStringLiteral("Main.id"));
        h.addCol(QStringLiteral("Main.nomenclature_id"), QString(), kGoodsPosted);
        h.addModalCol(QStringLiteral("Main.priceType_id tbPriceType id name"), QString(), kGoodsPosted);
        h.addModalCol(QStringLiteral("Main.okei_id tbOKEI id name"), QString(), kGoodsPosted);
        h.addCol(QStringLiteral("Main.dt"), QString(), kGoodsPosted);
        h.addModalCol(QStringLiteral("Main.currency_id tbCurrency id name"), QString(), kGoodsPosted);
        h.addCol(QStringLiteral("Main.price"), QString(), kGoodsPosted);

        p.addDateFilter(QStringLiteral("dt"), QStringLiteral("Отобразить/установить цены на дату"));
    }
    {
        TCover p = addTablePage(a.sel, a.fm, QStringLiteral("nomenclature_id"), kGoodsComponentPage);
        p.setTable(QStringLiteral("tbComponentPart"));
        p.setFrom(QStringLiteral("tbComponentPart Main"));
        p.addCol(QStringLiteral("Main.id"));
        p.addCol(QStringLiteral("Main.nomenclature_id"), QString(), kGoodsPosted);
        // Goods only, and never the item itself.
        p.addModalCol(QStringLiteral("Main.cp_nomenclature_id tbNomenclature{Main.isFolder=0 and Main.id <> @@id} "
                                     "id name"),
                      QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Комплектующая номенклатуры"), QStringLiteral("Modal"), 0, QString(),
                       fiNomenclature, true);
        p.addCol(QStringLiteral("Main.quantity"), QString(), kGoodsPosted, QStringLiteral("1"))
            .AddColumn(QStringLiteral("Количество"), QString(), 0, QString(), nullptr, true);
        // A component is counted in its base unit or one of its own extra units.
        p.addModalCol(QStringLiteral("Main.okei_id tbOKEI{Main.id = (select base_okei_id from tbNomenclature where "
                                     "id = @cp_nomenclature_id) or exists(select * from tbNomenclatureUnit where "
                                     "isDeleted = 0 and nomenclature_id = @cp_nomenclature_id and "
                                     "okei_id=Main.id)} id name"),
                      QString(), kGoodsPosted)
            .AddColumn(QStringLiteral("Ед."), QStringLiteral("Modal"), 0, QString(), fiOKEI, true);
    }
    if (card) {
        card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
        card->setPictureFields(QStringLiteral("picture_id"), QStringLiteral("picture_version"),
                               QStringLiteral("picture_name"), goodsChooser("fiPicture"), false);
    }
}

void TGoodsInterfaces::fiNomenclatureCardAfterRefresh(TFmTableArgs& a)
{
    if (auto* card = qobject_cast<TfmCard*>(a.fm))
        goodsLoadPrices(*card);
}

void TGoodsInterfaces::fiNomenclatureCardBeforeRefresh(TFmTableArgs& a)
{
    // Every refresh adds the link to the record to the history's condition:
    // without clearing it the conditions would pile up.
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card)
        return;
    if (TSelection* sel = card->hiddenDetailSelection(kGoodsHiddenPrices))
        sel->additionalWhere.clear();
}

void TGoodsInterfaces::fiNomenclatureCardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.table)
        return;
    TfrTable* pricePage = goodsPricePage(*card);

    if (a.table == &card->table) {
        TDataSet& t = card->table;
        TField* fullName = t.fieldByName(QStringLiteral("fullName"));
        if (fullName->asString().isEmpty())
            fullName->setValue(t.fieldByName(QStringLiteral("name"))->value());

        TField* type = t.fieldByName(QStringLiteral("nomenclatureType_id"));
        if (type->isNull()) {
            auto q = goodsQuery(m_connection, {QStringLiteral("select name from tbNomenclatureType where id = ") +
                                               QString::number(1)});
            if (q->isEmpty())
                throw Error(Translate(QStringLiteral("Укажите тип номенклатуры.")));
            type->setAsInteger(1);
            t.fieldByName(QStringLiteral("nomenclatureType"))->setValue(q->fieldByName(QStringLiteral("name"))->value());
        }

        if (pricePage)
            goodsPostIfEditing(&pricePage->table);

        TField* unit = t.fieldByName(QStringLiteral("base_okei_id"));
        TField* unitName = t.fieldByName(QStringLiteral("base_okei"));
        if (unit->isNull()) {
            auto q = goodsQuery(m_connection,
                                {QStringLiteral("{O select * from (}select {F first 1}{M top 1} * from tbOKEI where "
                                                "isDeleted = 0 order by id {O ) where rownum <= 1}")});
            if (q->isEmpty())
                throw Error(Translate(QStringLiteral("Укажите базовую единицу измерения.")));
            unit->setValue(q->fieldByName(QStringLiteral("id"))->value());
            unitName->setValue(q->fieldByName(QStringLiteral("name"))->value());
        }

        // Weights of goods are kept per kilogram: a base unit of kilograms
        // weighs 1 by definition.
        TField* weight = t.fieldByName(QStringLiteral("base_weight"));
        const QString name = unitName->asString();
        if (!weight->isNull() && weight->asFloat() != 1 &&
            (name.startsWith(Translate(QStringLiteral("кг")), Qt::CaseInsensitive) ||
             name.startsWith(Translate(QStringLiteral("кг.")), Qt::CaseInsensitive)) &&
            !AskYesNo(QStringLiteral("Вес базовой единицы измерения \"кг\" должен равняться 1. Продолжить?")))
            throw Abort();

        // The base unit listed again as an extra unit is one base unit.
        if (TJTable* units = card->getTableByPage(kGoodsUnitPage); units && units->active()) {
            goodsPostIfEditing(units);
            units->disableControls();
            const auto enable = qScopeGuard([&] { units->enableControls(); });
            const TBookmark current = units->getBookmark();
            const qint64 base = unit->asLargeInt();
            for (units->first(); !units->eof(); units->next()) {
                TField* okei = units->fieldByName(QStringLiteral("okei_id"));
                TField* coeff = units->fieldByName(QStringLiteral("coeff"));
                if (!okei->isNull() && okei->asLargeInt() == base && (coeff->isNull() || coeff->asFloat() != 1)) {
                    units->edit();
                    coeff->setAsFloat(1);
                    units->post();
                }
            }
            if (units->bookmarkValid(current))
                units->gotoBookmark(current);
        }
        return;
    }

    if (TJTable* units = card->getTableByPage(kGoodsUnitPage); a.table == units) {
        // A coefficient of zero or below breaks every price of the item
        // reckoned per base unit.
        TField* coeff = units->fieldByName(QStringLiteral("coeff"));
        if (!coeff->isNull() && coeff->asFloat() <= 0)
            throw Error(Translate(QStringLiteral("Коэффициент должен быть больше нуля.")));
        return;
    }

    if (pricePage && a.table == &pricePage->table && !pricePage->table.controlsDisabled()) {
        TDataSet& row = pricePage->table;
        if (row.fieldByName(QStringLiteral("priceType_id"))->isNull())
            throw Error(Translate(QStringLiteral("Укажите тип цены.")));
        if (row.fieldByName(QStringLiteral("price"))->isNull())
            throw Error(Translate(QStringLiteral("Укажите цену.")));
        if (row.fieldByName(QStringLiteral("currency_id"))->isNull())
            throw Error(Translate(QStringLiteral("Укажите валюту.")));
        TField* dt = row.fieldByName(QStringLiteral("dt"));
        dt->setAsDateTime(goodsPriceDate(*card).startOfDay());

        // A price typed at a date is the history's row of that type and date.
        TJTable* hidden = card->findHiddenDetail(kGoodsHiddenPrices);
        if (!hidden)
            return;
        goodsPostIfEditing(hidden);
        if (hidden->locate(QStringLiteral("priceType_id;dt"),
                           {row.fieldByName(QStringLiteral("priceType_id"))->value(), dt->value()}))
            hidden->edit();
        else
            hidden->append();
        for (int i = 1; i < row.fieldCount() && i < hidden->fieldCount(); ++i)
            hidden->field(i)->setValue(row.field(i)->value());
        hidden->fieldByName(QStringLiteral("nomenclature_id"))
            ->setValue(card->table.fieldByName(QStringLiteral("id"))->value());
        hidden->post();
    }
}

void TGoodsInterfaces::fiNomenclatureCardBeforeDelete(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TfrTable* page = card ? goodsPricePage(*card) : nullptr;
    if (!page || a.table != &page->table || page->table.controlsDisabled() || page->table.isEmpty())
        return;
    TJTable* hidden = card->findHiddenDetail(kGoodsHiddenPrices);
    const TJValue type = page->table.fieldByName(QStringLiteral("priceType_id"))->value();
    if (!hidden || type.isNull())
        return;
    // The row stands for the whole history of its price type.
    goodsPostIfEditing(hidden);
    while (hidden->locate(QStringLiteral("priceType_id"), type))
        hidden->deleteRecord();
}

void TGoodsInterfaces::fiNomenclatureCardButtonColumnClick(TFmButtonColumnArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TfrTable* page = card ? goodsPricePage(*card) : nullptr;
    if (!page || a.table != &page->table || !goodsSameName(a.fieldName, "price") || a.absoluteIndex != 0)
        return;
    TJTable* hidden = card->findHiddenDetail(kGoodsHiddenPrices);
    if (!hidden)
        return;
    goodsPostIfEditing(&page->table);
    if (page->table.isEmpty())
        return;
    const TJValue type = page->table.fieldByName(QStringLiteral("priceType_id"))->value();
    const QString typeName = page->table.fieldByName(QStringLiteral("priceType"))->asString();

    const TDataSet::TFilterEvent previous = hidden->OnFilterRecord;
    hidden->OnFilterRecord = [type](TDataSet& t, TDataSet::TFilterArgs& f) {
        f.accept = t.fieldByName(QStringLiteral("priceType_id"))->value() == type;
    };
    hidden->setFiltered(true);
    const auto unfilter = qScopeGuard([&] {
        hidden->setFiltered(false);
        hidden->OnFilterRecord = previous;
    });
    TfmNomenclaturePriceHistory dialog(card);
    dialog.setWindowTitle(
        Translate(QStringLiteral("История изменения цены \"%\"")).replace(QLatin1Char('%'), typeName));
    dialog.setDataSet(hidden);
    dialog.exec();
}

void TGoodsInterfaces::fiNomenclatureCardFieldChange(TFmFieldChangeArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.table || !a.field)
        return;
    TDataSet& t = *a.table;
    TfrTable* pricePage = goodsPricePage(*card);
    if (pricePage && a.table == &pricePage->table) {
        if (t.controlsDisabled())
            return;
        if (!card->table.isEditing())
            card->table.edit();
        if (goodsSameName(a.field->fieldName(), "priceType_id") && !a.field->isNull() &&
            t.fieldByName(QStringLiteral("currency_id"))->isNull()) {
            auto q = goodsQuery(m_connection, {QStringLiteral("select Main.currency_id, C.name as currency "),
                                               QStringLiteral("from tbPriceType Main"),
                                               QStringLiteral("left join tbCurrency C On C.id = Main.currency_id"),
                                               QStringLiteral("where Main.id = ") + a.field->asString()});
            if (!q->isEmpty()) {
                t.fieldByName(QStringLiteral("currency_id"))
                    ->setValue(q->fieldByName(QStringLiteral("currency_id"))->value());
                t.fieldByName(QStringLiteral("currency"))->setValue(q->fieldByName(QStringLiteral("currency"))->value());
            }
        }
        return;
    }
    if (a.table != card->getTableByPage(kGoodsComponentPage) ||
        !goodsSameName(a.field->fieldName(), "cp_nomenclature_id"))
        return;
    TField* okei = t.fieldByName(QStringLiteral("okei_id"));
    TField* okeiName = t.fieldByName(QStringLiteral("okei"));
    if (a.field->isNull()) {
        okei->clear();
        okeiName->clear();
        return;
    }
    const QString component = a.field->asString();
    auto base = goodsQuery(m_connection, {QStringLiteral("select OKEI.id as okei_id, OKEI.name as okei from "
                                                         "tbNomenclature Main left join tbOKEI OKEI On OKEI.id = "
                                                         "Main.base_okei_id where Main.id = ") +
                                          component});
    TField* baseId = base->isEmpty() ? nullptr : base->fieldByName(QStringLiteral("okei_id"));
    // A unit the new component also counts in stays.
    if (!okei->isNull() && (!baseId || baseId->isNull() || okei->asLargeInt() != baseId->asLargeInt())) {
        auto n = goodsQuery(m_connection, {QStringLiteral("select count(*) from tbNomenclatureUnit where "
                                                          "nomenclature_id = ") +
                                           component + QStringLiteral(" ") + QStringLiteral("and okei_id = ") +
                                           okei->asString()});
        if (!n->isEmpty() && n->field(0)->asInteger() > 0)
            return;
    }
    if (base->isEmpty()) {
        okei->clear();
        okeiName->clear();
        return;
    }
    okei->setValue(baseId->value());
    okeiName->setValue(base->fieldByName(QStringLiteral("okei"))->value());
}

void TGoodsInterfaces::fiNomenclatureCardFilterPanelChange(TFmFilterPanelArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TfrTable* page = card ? goodsPricePage(*card) : nullptr;
    if (!page || a.formOrFrame != page)
        return;
    // The history is at hand: a new date needs no load.
    a.done = true;
    goodsLoadPrices(*card);
}

void TGoodsInterfaces::fiNomenclatureCardApply(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (TfrTable* page = card ? goodsPricePage(*card) : nullptr)
        goodsPostIfEditing(&page->table);
}

void TGoodsInterfaces::fiNomenclatureCardDuplicate(TFmDuplicateArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    auto* source = qobject_cast<TfmCard*>(a.duplicatedFm);
    if (!card || !source)
        return;
    TJTable* to = card->findHiddenDetail(kGoodsHiddenPrices);
    TJTable* from = source->findHiddenDetail(kGoodsHiddenPrices);
    if (!to || !from || !from->active())
        return;
    if (!to->active())
        to->open();
    goodsPostIfEditing(from);
    for (int row = 0; row < from->recordCount(); ++row) {
        const TBookmark rec = from->recordAt(row);
        to->append();
        for (int i = 0; i < from->fieldCount() && i < to->fieldCount(); ++i) {
            TField* f = to->field(i);
            if (goodsSameName(f->fieldName(), "id") || goodsSameName(f->fieldName(), "nomenclature_id"))
                continue;
            f->setValue(from->field(i)->valueAt(rec));
        }
        to->post();
    }
    goodsLoadPrices(*card);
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
