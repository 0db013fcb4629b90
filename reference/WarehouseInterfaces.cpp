/*
 * Sets up two linked interfaces for warehouses, a list and the card it opens, and describes the
 * columns of each. The constructor creates both and hooks their form creation to the two handlers.
 * Each handler binds a cover to the form being created and declares the table, its source and its
 * columns. List and card read the same table, so a new warehouse attribute usually has to be
 * declared in both handlers.
 */
#include "reference/WarehouseInterfaces.h"

#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"

namespace zx {

namespace {

const QString kWarehousePosted = QStringLiteral("*");

} // namespace

TWarehouseInterfaces::TWarehouseInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("WarehouseInterfaces"));
    fiWarehouseCard = NewCardInterface(owner, QStringLiteral("fiWarehouseCard"), QStringLiteral("Склад ^name"),
                                       QStringLiteral("Новый склад"));
    // The list takes the card interface as an argument, so the card has to exist first; in the
    // other order the list would be given a null card.
    fiWarehouse = NewListInterface(owner, QStringLiteral("fiWarehouse"), QStringLiteral("Склады"), fiWarehouseCard);
    // Both handlers hold a bare this, so this object must be alive whenever one of its forms is
    // created.
    fiWarehouse->OnFormCreate = [this](TFmCreateArgs& a) { fiWarehouseFormCreate(a); };
    fiWarehouseCard->OnFormCreate = [this](TFmCreateArgs& a) { fiWarehouseCardFormCreate(a); };
}

void TWarehouseInterfaces::fiWarehouseFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbWarehouse"));
    c.setFrom(QStringLiteral("tbWarehouse Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kWarehousePosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kWarehousePosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.phones"), QString(), kWarehousePosted).AddColumn(QStringLiteral("Телефон"));
    c.addCol(QStringLiteral("Main.business_hours"), QString(), kWarehousePosted)
        .AddColumn(QStringLiteral("Режим работы"));
    c.addCol(QStringLiteral("Main.address"), QString(), kWarehousePosted)
        .AddColumn(QStringLiteral("Адрес"), QStringLiteral("Memo"));
}

void TWarehouseInterfaces::fiWarehouseCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbWarehouse"));
    c.setFrom(QStringLiteral("tbWarehouse Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kWarehousePosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kWarehousePosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.phones"), QString(), kWarehousePosted).AddField(QStringLiteral("Телефон"));
    c.addCol(QStringLiteral("Main.business_hours"), QString(), kWarehousePosted)
        .AddField(QStringLiteral("Режим работы"));
    c.addCol(QStringLiteral("Main.address"), QString(), kWarehousePosted);
    // The address gets a page of its own, which is a feature of TfmCard. On a form of another
    // class the cast gives null: the column is still declared, but no page shows it.
    if (auto* card = qobject_cast<TfmCard*>(a.fm))
        card->addMemoPage(QStringLiteral("Адрес"), QStringLiteral("address"));
}

} // namespace zx
