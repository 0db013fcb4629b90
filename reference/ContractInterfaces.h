#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Contracts with the counterparties, and the two small directories their
// cards and the bank accounts choose from: contract types and bank account
// types, both the program's own and read-only.
class TContractInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TContractInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiContract = nullptr;
    TFmInterface* fiContractCard = nullptr;
    TFmInterface* fiContractType = nullptr;
    TFmInterface* fiAccountType = nullptr;

    void fiContractFormCreate(TFmCreateArgs& a);
    void fiContractCardFormCreate(TFmCreateArgs& a);
    // A new contract is dated today.
    void fiContractCardAfterInsert(TFmTableArgs& a);
    // A contract saved without a name is called after its type.
    void fiContractCardBeforePost(TFmTableArgs& a);
    void fiContractTypeFormCreate(TFmCreateArgs& a);
    void fiAccountTypeFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx
