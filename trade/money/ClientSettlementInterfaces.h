#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TJTable;
class TfmCard;

// Settlements with clients: the opening balances of the settlements and the
// settlement inventory (lists and cards, whose page "Задолженность" keeps a
// client, contract and currency per line), and the register of the clients'
// debts "Задолженность контрагентов". The server numbers and posts both
// documents into tbRegClient; the cards edit, fill and ask.
class TClientSettlementInterfaces : public QObject {
    Q_OBJECT
public:
    // connection is the main one (the cards' own when null).
    TClientSettlementInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocClientRest = nullptr;
    TFmInterface* fiDocClientRestCard = nullptr;
    TFmInterface* fiDocClientInv = nullptr;
    TFmInterface* fiDocClientInvCard = nullptr;
    TFmInterface* fiRegClient = nullptr;

    static QString pageDebts();            // "Задолженность"
    static QString actionRecalcRates();    // "Пересчитать курсы валют"
    static QString actionSetRegister();    // "Установить учётные задолженности"
    static QString actionSetRegisterAndReal(); // "Установить учётные и фактические задолженности"

    // The register balances of the firm before the moment "?dt", as the
    // inventory reads them.
    static QString registerBalancesFrom(qint64 firmId);

    void fiDocClientRestFormCreate(TFmCreateArgs& a);
    void fiDocClientRestCardFormCreate(TFmCreateArgs& a);
    void fiDocClientRestCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocClientRestCardActionClick(TFmActionArgs& a);
    void fiDocClientInvFormCreate(TFmCreateArgs& a);
    void fiDocClientInvCardFormCreate(TFmCreateArgs& a);
    void fiDocClientInvCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocClientInvCardActionClick(TFmActionArgs& a);
    void fiDocClientInvCardBeforePost(TFmTableArgs& a);
    static void fiRegClientFormCreate(TFmCreateArgs& a);

private:
    TJClient* client() const;
    void listCreate(TFmCreateArgs& a, const QString& table);
    void cardCreate(TFmCreateArgs& a, bool inventory);
    void cardFieldChange(TFmFieldChangeArgs& a, TFmInterface* fi, bool inventory);
    void recalcRates(TfmCard& card);
    void fillFromRegister(TfmCard& card, bool withReal);

    TJClient* m_connection;
};

} // namespace zx
