#include "trade/accruals/PaymentSystemInterfaces.h"

#include "fleet/FleetServices.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include <QString>

namespace zx {

namespace {

const QString kPaymentPosted = QStringLiteral("*");

TFmInterface* paymentChooser(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

} // namespace

TPaymentSystemInterfaces::TPaymentSystemInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("PaymentSystemInterfaces"));
    fiBankAcquiringContract = NewListInterface(owner, QStringLiteral("fiBankAcquiringContract"),
                                               QStringLiteral("Договоры эквайринга"));
    fiSbpPayments = NewListInterface(owner, QStringLiteral("fiSbpPayments"),
                                     QStringLiteral("Продажи через внешние платёжные системы"));
    fiExtPaymentSystemCard = NewCardInterface(owner, QStringLiteral("fiExtPaymentSystemCard"),
                                              QStringLiteral("Внешняя платёжная система ^name"),
                                              QStringLiteral("Новая внешняя платёжная система"));
    fiExtPaymentSystem = NewListInterface(owner, QStringLiteral("fiExtPaymentSystem"),
                                          QStringLiteral("Внешние платёжные системы"), fiExtPaymentSystemCard);

    fiBankAcquiringContract->OnFormCreate = &fiBankAcquiringContractFormCreate;
    fiSbpPayments->OnFormCreate = &fiSbpPaymentsFormCreate;
    fiExtPaymentSystem->OnFormCreate = &fiExtPaymentSystemFormCreate;
    fiExtPaymentSystemCard->OnFormCreate = &fiExtPaymentSystemCardFormCreate;
}

// ---- Acquiring contracts

void TPaymentSystemInterfaces::fiBankAcquiringContractFormCreate(TFmCreateArgs& a)
{
    // The machine card names its machine just before it opens the list, so
    // each opening shows and makes the rows of that one machine.
    const QString vm = QString::number(acquiringContractVmId());
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbVmBankAcquiring"));
    c.setFrom(QStringLiteral("tbVmBankAcquiring Main"));
    c.setWhere(QStringLiteral("Main.vm_id = ") + vm);
    c.setGridEditing(true);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.dt"), QString(), kPaymentPosted).AddColumn(QStringLiteral("Дата"), QStringLiteral("Date"));
    c.addCol(QStringLiteral("Main.vm_id"), QString(), kPaymentPosted, vm);
    c.addModalCol(QStringLiteral("Main.client_id tbClient id name"), QString(), kPaymentPosted)
        .AddColumn(QStringLiteral("Контрагент"), QStringLiteral("Modal"), 0, QString(), paymentChooser("fiClient"));
    c.addModalCol(QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id} id name"), QString(),
                  kPaymentPosted)
        .AddColumn(QStringLiteral("Договор"), QStringLiteral("Modal"), 0, QString(), paymentChooser("fiContract"));
}

// ---- QR-code orders

void TPaymentSystemInterfaces::fiSbpPaymentsFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setFrom(QStringLiteral("tbSbpPayments Main"));
    c.setCanInsert(false);
    c.setCanEdit(false);
    c.setCanDelete(false);
    c.setCanCopyRec(false);
    c.setGridEditing(false);
    const QString order = QStringLiteral(" | Заказ");
    const QString machine = QStringLiteral(" | Торговый автомат");
    const QString refund = QStringLiteral(" | Возврат оплаты");
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.qr_code_dt")).AddColumn(QStringLiteral("Время") + order);
    c.addLJCol(QStringLiteral("Main.sbpPaymentStatus_id tbSbpPaymentStatus id name"), QStringLiteral("sbpPaymentStatus"))
        .AddColumn(QStringLiteral("Статус") + order);
    c.addCol(QStringLiteral("Main.amount")).AddColumn(QStringLiteral("Сумма") + order);
    c.addLJCol(QStringLiteral("Main.extPaymentSystem_id tbExtPaymentSystem id name"), QStringLiteral("extPaymentSystem"))
        .AddColumn(QStringLiteral("Платёжная система") + order);
    c.addCol(QStringLiteral("Main.terminal_id")).AddColumn(QStringLiteral("№ | Терминал"));
    c.addLJCol(QStringLiteral("Main.vm_id tbVM id vmModel_id tbVMModel id manufacturer_id tbManufacturer id name"),
               QStringLiteral("manufacturer"))
        .AddColumn(QStringLiteral("Производитель") + machine);
    c.addLJCol(QStringLiteral("Main.vm_id tbVM id vmModel_id tbVMModel id name"), QStringLiteral("vmModel"))
        .AddColumn(QStringLiteral("Модель") + machine);
    c.addLJCol(QStringLiteral("Main.vm_id tbVM id serialNumber"), QStringLiteral("serialNumber"))
        .AddColumn(QStringLiteral("Серийный номер") + machine);
    c.addLJCol(QStringLiteral("Main.vm_id tbVM id vmModel_id tbVMModel id vmKind_id tbVMKind id name"),
               QStringLiteral("vmKind"))
        .AddColumn(QStringLiteral("Тип") + machine);
    c.addLJCol(QStringLiteral("Main.point_id tbPoint id name"), QStringLiteral("point"))
        .AddColumn(QStringLiteral("Наименование | Торговая точка"));
    c.addCol(QStringLiteral("Main.payment_dt")).AddColumn(QStringLiteral("Время | Оплата"));
    c.addCol(QStringLiteral("Main.refund_dt")).AddColumn(QStringLiteral("Время") + refund);
    c.addCol(QStringLiteral("Main.dispense_error")).AddColumn(QStringLiteral("Ошибка выдачи товара") + refund);
    c.addDateIntervalFilter(QStringLiteral("qr_code_dt"), QStringLiteral("Дата"));
}

// ---- Outside payment systems

void TPaymentSystemInterfaces::fiExtPaymentSystemFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbExtPaymentSystem"));
    c.setFrom(QStringLiteral("tbExtPaymentSystem Main"));
    // The built-in systems are the server's: neither shown nor edited here.
    c.setWhere(QStringLiteral("Main.id > ") + QString::number(kLastBuiltInSystem));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kPaymentPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kPaymentPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.host"), QString(), kPaymentPosted).AddColumn(QStringLiteral("Хост"));
    c.addCol(QStringLiteral("Main.port"), QString(), kPaymentPosted).AddColumn(QStringLiteral("Порт"));
}

void TPaymentSystemInterfaces::fiExtPaymentSystemCardFormCreate(TFmCreateArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbExtPaymentSystem"));
    c.setFrom(QStringLiteral("tbExtPaymentSystem Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kPaymentPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kPaymentPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.host"), QString(), kPaymentPosted).AddField(QStringLiteral("Хост"));
    c.addCol(QStringLiteral("Main.port"), QString(), kPaymentPosted).AddField(QStringLiteral("Порт"));
    c.addCol(QStringLiteral("Main.login"), QString(), kPaymentPosted).AddField(QStringLiteral("Логин"));
    const TCoverBuiltRow password =
        c.addCol(QStringLiteral("Main.password"), QString(), kPaymentPosted).AddField(QStringLiteral("Пароль"));
    // Kept as typed, shown as the firm card shows its services' secrets.
    if (card && password.index >= 0)
        card->cardEdit->inspectorModel()->setRowMasked(password.index, u'*');
}

} // namespace zx
