#include "service/ServiceCardActions.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "reference/ReferenceServices.h"
#include "service/ServiceSaveFirst.h"
#include "service/fmCollectionSales.h"
#include "service/fmLoadingCreation.h"

#include <QAction>
#include <QMenu>

namespace zx {

namespace {

const QString kServiceSinceCollection = QStringLiteral("Отобразить продажи с предыдущей инкассации");
const QString kServiceSinceLoading = QStringLiteral("Отобразить продажи с предыдущей загрузки");
const QString kServiceLoading = QStringLiteral("Создать документ загрузки...");
const QString kServiceCashIncome = QStringLiteral("Создать приходный кассовый ордер...");
const QString kServiceCashIncomeCard = QStringLiteral("fiDocCashIncomeCard");

TJClient* serviceActionsClient(TJClient* connection, const TJTable& table)
{
    if (auto* own = dynamic_cast<TJClient*>(table.JClient.get()))
        return own;
    if (connection)
        return connection;
    return dynamic_cast<TJClient*>(TfmCard::connection());
}

// The actions this build carries out leave the greyed state the card and
// list were built with.
void serviceActionsEnable(QMenu* menu, const QStringList& captions)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions())
        for (const QString& caption : captions)
            if (SameTranslatedText(action->text(), caption))
                TAvailability::apply(action, true);
}

} // namespace

TServiceCardActions::TServiceCardActions(QObject* owner, TFmInterface* list, TFmInterface* card,
                                         TJClient* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("ServiceCardActions"));
    if (card) {
        m_prevCardAction = card->OnActionClick;
        m_prevCardCreate = card->OnFormCreate;
        card->OnActionClick = [this](TFmActionArgs& a) { cardActionClick(a); };
        card->OnFormCreate = [this](TFmCreateArgs& a) { cardFormCreate(a); };
    }
    if (list) {
        m_prevListAction = list->OnActionClick;
        m_prevListCreate = list->OnFormCreate;
        list->OnActionClick = [this](TFmActionArgs& a) { listActionClick(a); };
        list->OnFormCreate = [this](TFmCreateArgs& a) { listFormCreate(a); };
    }
}

QStringList TServiceCardActions::cardActions()
{
    return {kServiceSinceCollection, kServiceSinceLoading, kServiceLoading};
}

QStringList TServiceCardActions::listActions()
{
    return {kServiceSinceCollection, kServiceSinceLoading};
}

QString TServiceCardActions::cashIncomeAction()
{
    return kServiceCashIncome;
}

void TServiceCardActions::cardFormCreate(TFmCreateArgs& a)
{
    if (m_prevCardCreate)
        m_prevCardCreate(a);
    if (auto* card = qobject_cast<TfmCard*>(a.fm)) {
        QStringList live = cardActions();
        // The cash income order is another subsystem's card.
        if (TAvailability::interfaceAvailable(kServiceCashIncomeCard))
            live << kServiceCashIncome;
        serviceActionsEnable(card->pmAction, live);
    }
}

void TServiceCardActions::listFormCreate(TFmCreateArgs& a)
{
    if (m_prevListCreate)
        m_prevListCreate(a);
    if (auto* list = qobject_cast<TfmTable*>(a.fm))
        serviceActionsEnable(list->pmAction, listActions());
}

bool TServiceCardActions::cashFlowTypeId(const QString& setting, qint64& id)
{
    bool ok = false;
    const qint64 value = setting.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    id = value;
    return true;
}

QVariantList TServiceCardActions::cashIncomeValues(TfmCard& card, TJClient& connection, const QDateTime& now)
{
    const QStringList settings = TSystemRequests(connection).getConsts({1016, 1017}, 30);
    const TField* docDt = card.table.findField(QStringLiteral("docDt"));
    const QDateTime date = settings.value(0) == QLatin1String("1") && docDt && !docDt->isNull() ? docDt->asDateTime()
                                                                                                  : now;
    QVariantList values{QStringLiteral("docDt"), date};
    values += DocumentLinkValues(&card);
    qint64 flowId = 0;
    QVariant flow, flowName;
    if (cashFlowTypeId(settings.value(1), flowId)) {
        TJTable name;
        name.setTrackChanges(false);
        name.JClient = &connection;
        name.SQL = {QStringLiteral("select name from tbCashFlowType where id = ") + QString::number(flowId)};
        name.selectFromDB(30);
        flow = flowId;
        if (!name.isEmpty()) {
            name.first();
            const TField* f = name.field(0);
            if (!f->isNull())
                flowName = f->asString();
        }
    }
    values << QStringLiteral("cashFlowType_id") << flow << QStringLiteral("cashFlowType") << flowName;
    return values;
}

void TServiceCardActions::cardActionClick(TFmActionArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.frameCaption.isEmpty()) {
        if (m_prevCardAction)
            m_prevCardAction(a);
        return;
    }
    TJClient* client = serviceActionsClient(m_connection, card->table);
    const bool sinceCollection = SameTranslatedText(a.action, kServiceSinceCollection);
    if (sinceCollection || SameTranslatedText(a.action, kServiceSinceLoading)) {
        if (!serviceSaveFirst(*card, Translate(QStringLiteral("Текущий документ будет сохранён."))))
            return;
        showCollectionSales(card->table, sinceCollection, client);
        return;
    }
    if (SameTranslatedText(a.action, kServiceLoading)) {
        if (!TfmLoadingCreation::execute(*card))
            return;
        TfmLoadingCreationWait wait(card);
        wait.card = card;
        wait.exec();
        return;
    }
    if (SameTranslatedText(a.action, kServiceCashIncome)) {
        // Nothing is saved for a card this build cannot open.
        if (!TAvailability::interfaceAvailable(kServiceCashIncomeCard))
            throw Error(TAvailability::notImplementedTip());
        if (!serviceSaveFirst(*card, Translate(QStringLiteral(
                                         "Перед созданием приходного кассового ордера текущий документ будет сохранён."))))
            return;
        if (!client)
            throw Error(Translate(QStringLiteral("Нет соединения с сервером.")));
        OpenInterfaceFrom(card, kServiceCashIncomeCard, QString(),
                          cashIncomeValues(*card, *client, QDateTime::currentDateTime()));
        return;
    }
    if (m_prevCardAction)
        m_prevCardAction(a);
}

void TServiceCardActions::listActionClick(TFmActionArgs& a)
{
    auto* list = qobject_cast<TfmTable*>(a.fm);
    const bool sinceCollection = SameTranslatedText(a.action, kServiceSinceCollection);
    if (list && a.frameCaption.isEmpty() && (sinceCollection || SameTranslatedText(a.action, kServiceSinceLoading))) {
        if (list->table.isEmpty())
            return;
        showCollectionSales(list->table, sinceCollection, serviceActionsClient(m_connection, list->table));
        return;
    }
    if (m_prevListAction)
        m_prevListAction(a);
}

} // namespace zx
