/*
 * Sets up the list and card interfaces for cars, car models and two status directories, and
 * describes the data behind each. The constructor creates the interfaces and attaches handlers;
 * when a form is created, its handler takes a cover from the event arguments and gives it a table,
 * a source and columns. A list and its card describe the same table separately, so a new column
 * may have to be added in both. The car card also has a handler that runs before posting and can
 * replace the car's name with one worked out from the model and number.
 */
#include "logistics/waybills/CarInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/FieldAccess.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "logistics/waybills/WaybillRules.h"

namespace zx {

namespace {

// Goes in the third argument of addCol and addModalCol. The id, attachment_count and the joined
// columns of the car list are declared without it.
const QString kCarPosted = QStringLiteral("*");

// Null reads as an empty string, so callers can compare values without a separate null case.
QString carText(const TDataSet& t, const char* name)
{
    return FieldIsNull(t, name) ? QString() : FieldValue(t, name).toString();
}

// The lookup runs each time a card form is created, not in the constructor. The name is plain
// text, so the compiler won't catch a misspelling.
TFmInterface* carFi(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

// The status lists are the server's fixed rows: the client only picks.
void carFixedStatusList(TFmCreateArgs& a, const QString& table)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(table);
    // Main is the alias that prefixes the columns below, so both must change together. For
    // tbWaybillStatus the source becomes "tbWaybillStatus Main".
    c.setFrom(table + QStringLiteral(" Main"));
    c.setCanInsert(false);
    c.setGridEditing(false);
    c.setCanCopyRec(false);
    c.setCanDelete(false);
    c.setCanEdit(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name"), QString(), kCarPosted).AddColumn(QStringLiteral("Наименование"));
}

} // namespace

TCarInterfaces::TCarInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("CarInterfaces"));
    // Each card is created before its list because the list takes the card pointer as an argument.
    // The two status lists are given no card.
    fiCarModelCard = NewCardInterface(owner, QStringLiteral("fiCarModelCard"), QStringLiteral("Модель автомобиля ^name"),
                                      QStringLiteral("Новая модель автомобиля"));
    fiCarModel = NewListInterface(owner, QStringLiteral("fiCarModel"), QStringLiteral("Модели автомобилей"),
                                  fiCarModelCard);
    fiCarCard = NewCardInterface(owner, QStringLiteral("fiCarCard"), QStringLiteral("Автомобиль ^name"),
                                 QStringLiteral("Новый автомобиль"));
    fiCar = NewListInterface(owner, QStringLiteral("fiCar"), QStringLiteral("Автомобили"), fiCarCard);
    fiWaybillStatus = NewListInterface(owner, QStringLiteral("fiWaybillStatus"), QStringLiteral("Статусы путевых листов"));
    fiDeliveryStatus =
        NewListInterface(owner, QStringLiteral("fiDeliveryStatus"), QStringLiteral("Статусы нарядов на доставку"));

    // The lambdas capture nothing, so the handlers work from the event arguments alone and can't
    // reach this object's fields.
    fiCarModel->OnFormCreate = [](TFmCreateArgs& a) { fiCarModelFormCreate(a); };
    fiCarModelCard->OnFormCreate = [](TFmCreateArgs& a) { fiCarModelCardFormCreate(a); };
    fiCar->OnFormCreate = [](TFmCreateArgs& a) { fiCarFormCreate(a); };
    fiCarCard->OnFormCreate = [](TFmCreateArgs& a) { fiCarCardFormCreate(a); };
    fiCarCard->BeforePost = [](TFmTableArgs& a) { fiCarCardBeforePost(a); };
    fiWaybillStatus->OnFormCreate = [](TFmCreateArgs& a) { fiWaybillStatusFormCreate(a); };
    fiDeliveryStatus->OnFormCreate = [](TFmCreateArgs& a) { fiDeliveryStatusFormCreate(a); };
}

void TCarInterfaces::fiCarModelFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCarModel"));
    c.setFrom(QStringLiteral("tbCarModel Main"));
    c.addCol(QStringLiteral("Main.id"));
    // Without an AddColumn call the field is part of the data but gets no grid column here.
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCarPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCarPosted).AddColumn(QStringLiteral("Наименование"));
}

void TCarInterfaces::fiCarModelCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCarModel"));
    c.setFrom(QStringLiteral("tbCarModel Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCarPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCarPosted).AddField(QStringLiteral("Наименование"));
}

void TCarInterfaces::fiCarFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCar"));
    c.setFrom(QStringLiteral("tbCar Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCarPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCarPosted).AddColumn(QStringLiteral("Наименование"));
    // The string packs four parts separated by spaces: the key column in Main, the table it refers
    // to, that table's key and the column to show.
    c.addLJCol(QStringLiteral("Main.carModel_id tbCarModel id name")).AddColumn(QStringLiteral("Модель"));
    c.addCol(QStringLiteral("Main.carNumber"), QString(), kCarPosted).AddColumn(QStringLiteral("Гос. номер"));
    c.addCol(QStringLiteral("Main.tonnage"), QString(), kCarPosted).AddColumn(QStringLiteral("Грузоподъемность, кг."));
    c.addLJCol(QStringLiteral("Main.employee_id tbEmployee id name")).AddColumn(QStringLiteral("Водитель"));
    c.addCol(QStringLiteral("Main.note"), QString(), kCarPosted)
        .AddColumn(QStringLiteral("Примечание"), QStringLiteral("Memo"));
}

void TCarInterfaces::fiCarCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCar"));
    c.setFrom(QStringLiteral("tbCar Main"));
    const QString modal = QStringLiteral("Modal");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCarPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kCarPosted).AddField(QStringLiteral("Наименование"));
    // The explicit field name carModel is the one fiCarCardBeforePost reads, so renaming it here
    // means renaming it there.
    c.addModalCol(QStringLiteral("Main.carModel_id tbCarModel id name"), QStringLiteral("carModel"), kCarPosted)
        .AddField(QStringLiteral("Модель"), modal, carFi("fiCarModel"), true);
    c.addCol(QStringLiteral("Main.carNumber"), QString(), kCarPosted)
        .AddField(QStringLiteral("Государственный номер"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.tonnage"), QString(), kCarPosted).AddField(QStringLiteral("Грузоподъемность, кг."));
    c.addModalCol(QStringLiteral("Main.employee_id tbEmployee id name"), QString(), kCarPosted)
        .AddField(QStringLiteral("Водитель"), modal, carFi("fiEmployee"));
    c.addCol(QStringLiteral("Main.note"), QString(), kCarPosted);
    // The note has no AddField; it is edited on its own memo page instead. If the form isn't a
    // TfmCard the cast gives null and just the page is skipped.
    if (auto* card = qobject_cast<TfmCard*>(a.fm))
        card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
}

void TCarInterfaces::fiCarCardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    // Comparing addresses limits the handler to the card's own main table; a post from another
    // table on the form passes through unchanged.
    if (!card || a.table != &card->table)
        return;
    const QString name = carText(*a.table, "name");
    const QString wanted = carNameToSave(name, carText(*a.table, "carModel"), carText(*a.table, "carNumber"));
    // Writes only on a real difference. If the stored name is null and the wanted one is empty,
    // both compare as empty and the field stays null.
    if (wanted != name)
        SetFieldValue(*a.table, "name", TJValue(wanted));
}

void TCarInterfaces::fiWaybillStatusFormCreate(TFmCreateArgs& a)
{
    carFixedStatusList(a, QStringLiteral("tbWaybillStatus"));
}

void TCarInterfaces::fiDeliveryStatusFormCreate(TFmCreateArgs& a)
{
    carFixedStatusList(a, QStringLiteral("tbDeliveryStatus"));
}

} // namespace zx
