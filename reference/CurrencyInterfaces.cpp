#include "reference/CurrencyInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "reference/ReferenceServices.h"

namespace zx {

namespace {

const QString kCurrencyPosted = QStringLiteral("*");

} // namespace

const QString& TCurrencyInterfaces::pageRates()
{
    static const QString s = QStringLiteral("Курс");
    return s;
}

TCurrencyInterfaces::TCurrencyInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("CurrencyInterfaces"));
    fiCurrencyCard = NewCardInterface(owner, QStringLiteral("fiCurrencyCard"), QStringLiteral("Валюта ^name"),
                                      QStringLiteral("Новая валюта"));
    fiCurrency = NewListInterface(owner, QStringLiteral("fiCurrency"), QStringLiteral("Валюты"), fiCurrencyCard);
    fiCurrency->OnFormCreate = [this](TFmCreateArgs& a) { fiCurrencyFormCreate(a); };
    fiCurrencyCard->OnFormCreate = [this](TFmCreateArgs& a) { fiCurrencyCardFormCreate(a); };
    fiCurrencyCard->BeforePost = [this](TFmTableArgs& a) { fiCurrencyCardBeforePost(a); };
}

void TCurrencyInterfaces::fiCurrencyFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCurrency"));
    c.setFrom(QStringLiteral("tbCurrency Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCurrencyPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCurrencyPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.longName"), QString(), kCurrencyPosted)
        .AddColumn(QStringLiteral("Полное наименование"));
    c.addCol(QStringLiteral("Main.code"), QString(), kCurrencyPosted).AddColumn(QStringLiteral("Код"));
    // The rate valid now, not the latest one: a rate may be entered ahead of
    // the day it takes effect.
    c.addCol(u'(' + getCurrencyRateSQL(QStringLiteral("Main.id"), QString()) + u')', QStringLiteral("rate"))
        .AddColumn(QStringLiteral("Курс"));
}

void TCurrencyInterfaces::fiCurrencyCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCurrency"));
    c.setFrom(QStringLiteral("tbCurrency Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCurrencyPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kCurrencyPosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.longName"), QString(), kCurrencyPosted)
        .AddField(QStringLiteral("Полное наименование"), QString(), nullptr, true);
    c.addCol(QStringLiteral("Main.code"), QString(), kCurrencyPosted)
        .AddField(QStringLiteral("Код"), QString(), nullptr, true);

    TCover p = addTablePage(a.sel, a.fm, QStringLiteral("currency_id"), pageRates());
    p.setTable(QStringLiteral("tbCurrencyRate"));
    p.setFrom(QStringLiteral("tbCurrencyRate Main"));
    p.addCol(QStringLiteral("Main.id"));
    p.addCol(QStringLiteral("Main.currency_id"), QString(), kCurrencyPosted);
    p.addCol(QStringLiteral("Main.dt"), QString(), kCurrencyPosted)
        .AddColumn(QStringLiteral("Дата"), QStringLiteral("Date"), 0, QString(), nullptr, true);
    p.addCol(QStringLiteral("Main.rate"), QString(), kCurrencyPosted)
        .AddColumn(QStringLiteral("Курс"), QString(), 0, QString(), nullptr, true);
}

void TCurrencyInterfaces::fiCurrencyCardBeforePost(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.table || a.table != CardPageTable(*card, pageRates()))
        return;
    // An empty rate is left to the required mark and the server. A zero or
    // negative one is refused here, in its row, rather than by the server's
    // check once the whole card is being saved.
    TField* rate = a.table->findField(QStringLiteral("rate"));
    if (rate && !rate->isNull() && rate->asFloat() <= 0)
        throw Error(Translate(QStringLiteral("Курс должен быть больше нуля.")));
}

} // namespace zx
