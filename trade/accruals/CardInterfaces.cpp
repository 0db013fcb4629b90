#include "trade/accruals/CardInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/FieldAccess.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/ColumnEditor.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "trade/accruals/CardProjectRules.h"

#include <QList>

namespace zx {

namespace {

const QString kCardPosted = QStringLiteral("*");

TFmInterface* cardChooser(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

// The band and category of the sales limits.
QString limits()
{
    return QStringLiteral(" | Ограничение по количеству или сумме продаж");
}

// The three limits a project sets and a card may set over it.
void addLimitColumns(TCover& c, bool posted)
{
    const QString post = posted ? kCardPosted : QString();
    c.addCol(QStringLiteral("Main.maxSaleCount"), QString(), post)
        .AddColumn(QStringLiteral("Общее количество продаж") + limits());
    c.addCol(QStringLiteral("Main.saleCountPerNomenclature"), QString(), post)
        .AddColumn(QStringLiteral("Количество продаж по товару") + limits());
    c.addCol(QStringLiteral("Main.maxSaleAmount"), QString(), post)
        .AddColumn(QStringLiteral("Общая сумма продаж") + limits());
}

void addLimitRows(TCover& c)
{
    c.addCol(QStringLiteral("Main.maxSaleCount"), QString(), kCardPosted)
        .AddField(QStringLiteral("Общее количество продаж") + limits());
    c.addCol(QStringLiteral("Main.saleCountPerNomenclature"), QString(), kCardPosted)
        .AddField(QStringLiteral("Количество продаж по товару") + limits());
    c.addCol(QStringLiteral("Main.maxSaleAmount"), QString(), kCardPosted)
        .AddField(QStringLiteral("Общая сумма продаж") + limits());
}

void maskRow(TfmCard* card, const char* field)
{
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    const int row = rows->findRowByFieldName(QLatin1String(field));
    if (row >= 0)
        rows->setRowMasked(row, u'*');
}

} // namespace

TCardInterfaces::TCardInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("CardInterfaces"));
    fiCardProjectCard = NewCardInterface(owner, QStringLiteral("fiCardProjectCard"),
                                         QStringLiteral("Проект использования идентификационных карт ^name"),
                                         QStringLiteral("Новый проект использования идентификационных карт"));
    fiCardProject = NewListInterface(owner, QStringLiteral("fiCardProject"),
                                     QStringLiteral("Проекты использования идентификационных карт"), fiCardProjectCard);
    fiCardReaderModelCard = NewCardInterface(owner, QStringLiteral("fiCardReaderModelCard"),
                                             QStringLiteral("Модель считывателя ^name"),
                                             QStringLiteral("Новая модель считывателя"));
    fiCardReaderModel = NewListInterface(owner, QStringLiteral("fiCardReaderModel"), QStringLiteral("Модели считывателей"),
                                         fiCardReaderModelCard);
    fiCardCard = NewCardInterface(owner, QStringLiteral("fiCardCard"), QStringLiteral("Идентификационная карта ^card_no"),
                                  QStringLiteral("Новая идентификационная карта"));
    fiCard = NewListInterface(owner, QStringLiteral("fiCard"), QStringLiteral("Идентификационные карты"), fiCardCard);
    fiCardVerificationLog = NewListInterface(owner, QStringLiteral("fiCardVerificationLog"),
                                             QStringLiteral("Лог верификации идентификационных карт"));
    fiPeriod = NewListInterface(owner, QStringLiteral("fiPeriod"), QStringLiteral("Периоды"));

    fiCardProject->OnFormCreate = &fiCardProjectFormCreate;
    fiCardProjectCard->OnFormCreate = &fiCardProjectCardFormCreate;
    fiCardProjectCard->OnApply = &fiCardProjectCardApply;
    fiCardReaderModel->OnFormCreate = &fiCardReaderModelFormCreate;
    fiCardReaderModelCard->OnFormCreate = &fiCardReaderModelCardFormCreate;
    fiCard->OnFormCreate = &fiCardFormCreate;
    fiCardCard->OnFormCreate = &fiCardCardFormCreate;
    fiCardVerificationLog->OnFormCreate = &fiCardVerificationLogFormCreate;
    fiPeriod->OnFormCreate = &fiPeriodFormCreate;
}

// ---- Projects

void TCardInterfaces::fiCardProjectFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCardProject"));
    c.setFrom(QStringLiteral("tbCardProject Main"));
    const QString project = QStringLiteral(" | Проект");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCardPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCardPosted).AddColumn(QStringLiteral("Наименование") + project);
    c.addLJCol(QStringLiteral("Main.client_id tbClient id name"), QStringLiteral("client"))
        .AddColumn(QStringLiteral("Контрагент") + project);
    c.addCol(QStringLiteral("Main.credit_amount"), QString(), kCardPosted)
        .AddColumn(QStringLiteral("Начисляемый кредит") + project);
    c.addCol(QStringLiteral("Main.beginningOfDay"), QString(), kCardPosted)
        .AddColumn(QStringLiteral("Начало производственных суток") + project);
    addLimitColumns(c, true);
    c.addCol(QStringLiteral("Main.period_duration"), QString(), kCardPosted)
        .AddColumn(QStringLiteral("Длительность") + limits());
    c.addLJCol(QStringLiteral("Main.period_id tbPeriod id name"), QStringLiteral("period"))
        .AddColumn(QStringLiteral("Период") + limits());
}

void TCardInterfaces::fiCardProjectCardFormCreate(TFmCreateArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCardProject"));
    c.setFrom(QStringLiteral("tbCardProject Main"));
    const QString& posted = kCardPosted;
    const QString check = QStringLiteral("Check");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), posted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), posted).AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addModalCol(QStringLiteral("Main.client_id tbClient id name"), QString(), posted)
        .AddField(QStringLiteral("Контрагент"), QStringLiteral("Modal"), cardChooser("fiClient"));
    c.addCol(QStringLiteral("Main.credit_amount"), QString(), posted).AddField(QStringLiteral("Начисляемый кредит"));
    c.addCol(QStringLiteral("Main.bit_quantity"), QString(), posted)
        .AddField(QStringLiteral("Количество бит в номере карты"));
    const TCoverBuiltRow day = c.addCol(QStringLiteral("Main.beginningOfDay"), QString(), posted)
                                   .AddField(QStringLiteral("Начало производственных суток"), QStringLiteral("Mask"));
    c.addCol(QStringLiteral("Main.cards_auto_creation"), QString(), posted, QStringLiteral("0"))
        .AddField(QStringLiteral("Автоматическое добавление карт"), check);
    c.addCol(QStringLiteral("Main.min_balance"), QString(), posted).AddField(QStringLiteral("Минимальный баланс"));
    addLimitRows(c);
    c.addCol(QStringLiteral("Main.period_duration"), QString(), posted)
        .AddField(QStringLiteral("Длительность") + limits());
    c.addModalCol(QStringLiteral("Main.period_id tbPeriod id name"), QString(), posted)
        .AddField(QStringLiteral("Период") + limits(), QStringLiteral("Modal"), cardChooser("fiPeriod"));
    const TCoverBuiltRow limitType = c.addCol(QStringLiteral("Main.limit_type"), QString(), posted, QStringLiteral("0"))
                                         .AddField(QStringLiteral("Тип ограничения") + limits(), QStringLiteral("Image"));
    const QString foodcard = QStringLiteral(" | Foodcard");
    c.addCol(QStringLiteral("Main.foodCard_enabled"), QString(), posted, QStringLiteral("0"))
        .AddField(QStringLiteral("Поддержка Foodcard") + foodcard, check);
    c.addCol(QStringLiteral("Main.foodCard_cashBoxId"), QString(), posted).AddField(QStringLiteral("Номер кассы") + foodcard);
    c.addCol(QStringLiteral("Main.foodCard_authToken"), QString(), posted)
        .AddField(QStringLiteral("Токен авторизации") + foodcard);
    const QString cafeco = QStringLiteral(" | Cafeco");
    c.addCol(QStringLiteral("Main.cafeco_enabled"), QString(), posted, QStringLiteral("0"))
        .AddField(QStringLiteral("Поддержка Cafeco") + cafeco, check);
    c.addCol(QStringLiteral("Main.cafeco_login"), QString(), posted).AddField(QStringLiteral("Логин") + cafeco);
    c.addCol(QStringLiteral("Main.cafeco_password"), QString(), posted).AddField(QStringLiteral("Пароль") + cafeco);
    c.addCol(QStringLiteral("Main.cafeco_delayed_transaction"), QString(), posted, QStringLiteral("0"))
        .AddField(QStringLiteral("Отложенное списание средств") + cafeco, check);
    c.addCol(QStringLiteral("Main.descr"), QString(), posted);
    if (!card)
        return;
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("descr"));
    if (auto* mask = qobject_cast<TMaskDelegate*>(card->cardEdit->rowDelegate(day.index)))
        mask->setEditMask(QStringLiteral("99:99"));
    if (auto* image = qobject_cast<TImageDelegate*>(card->cardEdit->rowDelegate(limitType.index))) {
        image->setItems({{QStringLiteral("0"), -1, Translate(QStringLiteral("По номеру карты"))},
                         {QStringLiteral("1"), -1, Translate(QStringLiteral("По ФИО сотрудника"))}});
        image->setShowDescription(true);
    }
    // The outside services' secrets are not for whoever looks over the
    // user's shoulder; they are stored as typed.
    maskRow(card, "foodCard_authToken");
    maskRow(card, "cafeco_password");
}

void TCardInterfaces::fiCardProjectCardApply(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table || !card->table.isEditing())
        return;
    const TInspectorModel* rows = card->cardEdit->inspectorModel();
    const int row = rows->findRowByFieldName(QStringLiteral("beginningOfDay"));
    if (row < 0)
        return;
    // The time as the row shows it, typed but perhaps not yet committed; the
    // mask lets impossible and half-typed times through, which the server's
    // production day could not start at.
    const std::optional<QString> text = BeginningOfDayText(rows->displayedValue(row));
    if (!text)
        throw Error(BeginningOfDayError());
    const TJValue stored = FieldValue(card->table, "beginningOfDay");
    const TJValue wanted = text->isEmpty() ? TJValue() : TJValue(*text);
    if (stored.isNull() != wanted.isNull() || stored.toString() != wanted.toString())
        SetFieldValue(card->table, "beginningOfDay", wanted);
}

// ---- Reader models

void TCardInterfaces::fiCardReaderModelFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCardReaderModel"));
    c.setFrom(QStringLiteral("tbCardReaderModel Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCardPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCardPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.manufacturer"), QString(), kCardPosted).AddColumn(QStringLiteral("Производитель"));
}

void TCardInterfaces::fiCardReaderModelCardFormCreate(TFmCreateArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCardReaderModel"));
    c.setFrom(QStringLiteral("tbCardReaderModel Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCardPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCardPosted).AddField(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.manufacturer"), QString(), kCardPosted).AddField(QStringLiteral("Производитель"));
    c.addCol(QStringLiteral("Main.descr"), QString(), kCardPosted);
    if (card)
        card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("descr"));
}

// ---- Cards

void TCardInterfaces::fiCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCard"));
    c.setFrom(QStringLiteral("tbCard Main"));
    const QString card = QStringLiteral(" | Карта");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isEnabled"), QString(), kCardPosted)
        .AddColumn(QStringLiteral("Активна") + card, QStringLiteral("Check"));
    c.addLJCol(QStringLiteral("Main.cardProject_id tbCardProject id name"), QStringLiteral("cardProject"))
        .AddColumn(QStringLiteral("Проект") + card);
    c.addCol(QStringLiteral("Main.card_no"), QString(), kCardPosted).AddColumn(QStringLiteral("Номер") + card);
    c.addCol(QStringLiteral("Main.name"), QString(), kCardPosted).AddColumn(QStringLiteral("ФИО") + card);
    // The server keeps the balance; the list only shows it.
    c.addCol(QStringLiteral("Main.balance")).AddColumn(QStringLiteral("Баланс") + card);
    addLimitColumns(c, true);
}

void TCardInterfaces::fiCardCardFormCreate(TFmCreateArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCard"));
    c.setFrom(QStringLiteral("tbCard Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addModalCol(QStringLiteral("Main.cardProject_id tbCardProject id name"), QString(), kCardPosted)
        .AddField(QStringLiteral("Проект"), QStringLiteral("Modal"), cardChooser("fiCardProject"));
    c.addCol(QStringLiteral("Main.card_no"), QString(), kCardPosted).AddField(QStringLiteral("Карта"));
    c.addCol(QStringLiteral("Main.isEnabled"), QString(), kCardPosted, QStringLiteral("1"))
        .AddField(QStringLiteral("Активна"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.name"), QString(), kCardPosted).AddField(QStringLiteral("ФИО"));
    c.addCol(QStringLiteral("Main.credit_amount"), QString(), kCardPosted).AddField(QStringLiteral("Начисляемый кредит"));
    const TCoverBuiltRow balance = c.addCol(QStringLiteral("Main.balance")).AddField(QStringLiteral("Баланс"));
    addLimitRows(c);
    c.addCol(QStringLiteral("Main.descr"), QString(), kCardPosted);
    if (!card)
        return;
    card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("descr"));
    if (balance.index >= 0)
        card->cardEdit->inspectorModel()->setRowReadOnly(balance.index, true);
}

// ---- The verification log and the periods

void TCardInterfaces::fiCardVerificationLogFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCardVerificationLog"));
    c.setFrom(QStringLiteral("tbCardVerificationLog Main"));
    // The server's record of its checks: a copied row would be a check that
    // never happened.
    c.setCanInsert(false);
    c.setCanCopyRec(false);
    c.setCanEdit(false);
    c.setCanDelete(false);
    const QString check = QStringLiteral(" | Верификация");
    const QString delayed = QStringLiteral(" | Отложенная оплата");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.dt")).AddColumn(QStringLiteral("Дата") + check);
    c.addLJCol(QStringLiteral("Main.cardProject_id tbCardProject id name"), QStringLiteral("cardProject"))
        .AddColumn(QStringLiteral("Проект") + check);
    c.addCol(QStringLiteral("Main.card_no")).AddColumn(QStringLiteral("Карта") + check);
    c.addLJCol(QStringLiteral("Main.nomenclature_id tbNomenclature id name"), QStringLiteral("nomenclature"))
        .AddColumn(QStringLiteral("Номенклатура") + check);
    c.addCol(QStringLiteral("Main.isVerified")).AddColumn(QStringLiteral("Проверка пройдена") + check, QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.credit_amount")).AddColumn(QStringLiteral("Начисленный кредит") + check);
    c.addCol(QStringLiteral("Main.delayed_transaction"))
        .AddColumn(QStringLiteral("Отложенная оплата") + delayed, QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.delayed_transaction_dt")).AddColumn(QStringLiteral("Дата оплаты") + delayed);
    c.addLJCol(QStringLiteral("Main.vm_id tbVM id name"), QStringLiteral("vm"))
        .AddColumn(QStringLiteral("Наименование | Торговый автомат"));
    c.addDateIntervalFilter(QStringLiteral("dt"), QStringLiteral("Дата"));
}

void TCardInterfaces::fiPeriodFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbPeriod Main"));
    c.setCanInsert(false);
    c.setCanEdit(false);
    c.setCanDelete(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name")).AddColumn(QStringLiteral("Наименование"));
}

} // namespace zx
