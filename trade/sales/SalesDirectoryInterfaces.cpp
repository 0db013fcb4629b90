/*
 * Sets up three small directories, the discounts, the outgoing document statuses and the incoming
 * document statuses, each as a list window paired with a card window over one table. The
 * constructor creates the interfaces and hangs on each a handler that describes its table, FROM
 * and columns through a TCover when a form is created. The two status directories differ in
 * captions and table name, so they share statusList and statusCard. The discount card has one more
 * step: before it is posted, its percent is checked and turned into its name.
 */
#include "trade/sales/SalesDirectoryInterfaces.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Translate.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"

#include <QLocale>

namespace zx {

namespace {

// Goes as the third argument of addCol for name, percent and isDeleted; id and attachment_count
// are added without it.
const QString kDirectoryPosted = QStringLiteral("*");

// A list of statuses and its card over one table.
void statusList(TFmCreateArgs& a, const QString& table)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(table);
    c.setFrom(table + QStringLiteral(" Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kDirectoryPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kDirectoryPosted).AddColumn(QStringLiteral("Наименование"));
}

void statusCard(TFmCreateArgs& a, const QString& table)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(table);
    c.setFrom(table + QStringLiteral(" Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kDirectoryPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kDirectoryPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
}

} // namespace

TSalesDirectoryInterfaces::TSalesDirectoryInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("SalesDirectoryInterfaces"));
    // Each card is created before its list because NewListInterface takes the card's pointer; in
    // the other order the list would receive the nullptr the field starts with.
    fiReductionCard = NewCardInterface(owner, QStringLiteral("fiReductionCard"), QStringLiteral("Скидка ^name"),
                                       QStringLiteral("Новая скидка"));
    fiReduction = NewListInterface(owner, QStringLiteral("fiReduction"), QStringLiteral("Скидки"), fiReductionCard);
    fiOutgoingDocStatusCard = NewCardInterface(owner, QStringLiteral("fiOutgoingDocStatusCard"),
                                               QStringLiteral("Статус исходящего документа ^name"),
                                               QStringLiteral("Новый статус исходящего документа"));
    fiOutgoingDocStatus = NewListInterface(owner, QStringLiteral("fiOutgoingDocStatus"),
                                           QStringLiteral("Статусы исходящих документов"), fiOutgoingDocStatusCard);
    fiIncomingDocStatusCard = NewCardInterface(owner, QStringLiteral("fiIncomingDocStatusCard"),
                                               QStringLiteral("Статус входящего документа ^name"),
                                               QStringLiteral("Новый статус входящего документа"));
    fiIncomingDocStatus = NewListInterface(owner, QStringLiteral("fiIncomingDocStatus"),
                                           QStringLiteral("Статусы входящих документов"), fiIncomingDocStatusCard);

    fiReduction->OnFormCreate = [](TFmCreateArgs& a) {
        TCover c = getCover(a.sel, a.fm);
        c.setTable(QStringLiteral("tbReduction"));
        c.setFrom(QStringLiteral("tbReduction Main"));
        c.addCol(QStringLiteral("Main.id"));
        c.addCol(QStringLiteral("Main.name"), QString(), kDirectoryPosted).AddColumn(QStringLiteral("Наименование"));
        // Loaded, not shown: the cards' discount choosers copy it.
        c.addCol(QStringLiteral("Main.percent"), QString(), kDirectoryPosted);
    };
    fiReductionCard->OnFormCreate = [](TFmCreateArgs& a) {
        TCover c = getCover(a.sel, a.fm);
        c.setTable(QStringLiteral("tbReduction"));
        c.setFrom(QStringLiteral("tbReduction Main"));
        c.addCol(QStringLiteral("Main.id"));
        // Loaded without an edit field, since fiReductionCardBeforePost writes it from the
        // percent.
        c.addCol(QStringLiteral("Main.name"), QString(), kDirectoryPosted);
        c.addCol(QStringLiteral("Main.percent"), QString(), kDirectoryPosted)
            .AddField(QStringLiteral("Процент скидки"));
    };
    fiReductionCard->BeforePost = [](TFmTableArgs& a) { fiReductionCardBeforePost(a); };
    fiOutgoingDocStatus->OnFormCreate = [](TFmCreateArgs& a) { statusList(a, QStringLiteral("tbOutgoingDocStatus")); };
    fiOutgoingDocStatusCard->OnFormCreate = [](TFmCreateArgs& a) {
        statusCard(a, QStringLiteral("tbOutgoingDocStatus"));
    };
    fiIncomingDocStatus->OnFormCreate = [](TFmCreateArgs& a) { statusList(a, QStringLiteral("tbIncomingDocStatus")); };
    fiIncomingDocStatusCard->OnFormCreate = [](TFmCreateArgs& a) {
        statusCard(a, QStringLiteral("tbIncomingDocStatus"));
    };
}

void TSalesDirectoryInterfaces::fiReductionCardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    // A table other than the card's own is left alone, as it need not have a percent. When the
    // form is not a TfmCard, card is null and the table goes on to the check.
    if (!a.table || (card && a.table != &card->table))
        return;
    const TField* percent = a.table->findField(QStringLiteral("percent"));
    // A missing field counts as an empty one. The code relies on RaiseError not returning: percent
    // is dereferenced right after.
    if (!percent || percent->isNull())
        RaiseError(QStringLiteral("Укажите процент скидки."));
    const double value = percent->asFloat();
    // 100 itself is accepted, 100.5 is refused.
    if (value > 100)
        RaiseError(QStringLiteral("Неверный процент скидки."));
    // The name is overwritten at each post, so it follows the percent. QLocale() writes the number
    // the default locale's way with up to six significant digits: 12.5 becomes "12,5%" under a
    // Russian locale.
    a.table->fieldByName(QStringLiteral("name"))->setValue(TJValue(QLocale().toString(value) + QLatin1Char('%')));
}

} // namespace zx
