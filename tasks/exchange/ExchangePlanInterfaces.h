#pragma once

#include "tasks/exchange/ExchangePlanRules.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace zx {

class TfmCard;
class TFmInterface;
struct TFmActionArgs;
struct TFmButtonColumnArgs;
struct TFmCreateArgs;
struct TFmFieldChangeArgs;
struct TFmMenuArgs;
struct TFmTableArgs;

// The exchange plans: their list, the plan card with its elements and
// converters, the element card and the list of database tables it chooses
// from. Owned by the synchronisation module's interface group.
class TExchangePlanInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TExchangePlanInterfaces(QObject* group);

    QPointer<TFmInterface> fiExchangePlan;
    QPointer<TFmInterface> fiExchangePlanCard;
    QPointer<TFmInterface> fiExchangePlanTableCard;
    QPointer<TFmInterface> fiTable;
    QPointer<TFmInterface> fiExchangePlanConverterCard;

    // The platform's dialogs, replaced by tests: a folder (empty: none
    // chosen), a file to save into and a file to read (empty: cancelled).
    static std::function<QString(QWidget*, const QString& title, const QString& start)>& chooseFolder();
    static std::function<QString(QWidget*, const QString& proposed)>& chooseSaveFile();
    static std::function<QString(QWidget*)>& chooseOpenFile();

    // The run of an order button on the card's page "Элементы" or
    // "Конвертеры"; false when the page is empty or the click sends nothing.
    static bool moveUnloadOrder(TfmCard& card, const QString& pageCaption, TUnloadOrderMove move);
    // The five actions by their captions.
    static void runAction(TfmCard& card, const QString& action);

private:
    void fiExchangePlanFormCreate(TFmCreateArgs& a);
    void fiExchangePlanCardFormCreate(TFmCreateArgs& a);
    void fiExchangePlanCardAfterRefresh(TFmTableArgs& a);
    void fiExchangePlanCardBeforePost(TFmTableArgs& a);
    void fiExchangePlanCardActionClick(TFmActionArgs& a);
    void fiExchangePlanCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiExchangePlanCardMenuInsert(TFmMenuArgs& a);
    void fiExchangePlanCardMenuEdit(TFmMenuArgs& a);
    void fiExchangePlanCardMenuDelete(TFmMenuArgs& a);
    void fiExchangePlanTableCardFormCreate(TFmCreateArgs& a);
    void fiExchangePlanTableCardAfterRefresh(TFmTableArgs& a);
    void fiExchangePlanTableCardBeforePost(TFmTableArgs& a);
    void fiExchangePlanTableCardFieldChange(TFmFieldChangeArgs& a);
    void fiTableFormCreate(TFmCreateArgs& a);
};

} // namespace zx
