#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Banks as a folder tree and the bank accounts of counterparties and of the own firms.
class TBankInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TBankInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiBank = nullptr;
    TFmInterface* fiBankCard = nullptr;
    // Accounts of counterparties: every account, those of the own firms too.
    TFmInterface* fiBankAccount = nullptr;
    TFmInterface* fiBankAccountCard = nullptr;
    // Accounts of the own firms: no counterparty, and only the user's firms.
    TFmInterface* fiOrgBankAccount = nullptr;
    TFmInterface* fiOrgBankAccountCard = nullptr;

    void fiBankFormCreate(TFmCreateArgs& a);
    void fiBankCardFormCreate(TFmCreateArgs& a);
    void fiBankAccountFormCreate(TFmCreateArgs& a);
    void fiBankAccountCardFormCreate(TFmCreateArgs& a);
    // Refuses an account without counterparty and names an unnamed one after
    // its bank and account type.
    void fiBankAccountCardBeforePost(TFmTableArgs& a);
    void fiOrgBankAccountFormCreate(TFmCreateArgs& a);
    void fiOrgBankAccountCardFormCreate(TFmCreateArgs& a);
    // The same for an account of an own firm, which must name the firm.
    void fiOrgBankAccountCardBeforePost(TFmTableArgs& a);

    // The name an account saved without one gets: "<bank> (<account type>)",
    // with an empty pair of parentheses when no type is chosen.
    static QString DefaultAccountName(const QString& bank, const QString& accountType);

private:
    TJTransport* m_connection;
};

} // namespace zx
