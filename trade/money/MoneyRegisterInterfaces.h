#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TfmReg;

// Where the money is: the four money registers (cash held by employees, in
// the desks, on the accounts, in desks and on accounts together) and the
// card of a cash flow type, the dimension all four share.
class TMoneyRegisterInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TMoneyRegisterInterfaces(QObject* owner);

    TFmInterface* fiRegEmplCash = nullptr;
    TFmInterface* fiRegCash = nullptr;
    TFmInterface* fiRegBankAccount = nullptr;
    TFmInterface* fiRegMoney = nullptr;
    TFmInterface* fiCashFlowTypeCard = nullptr;

    // The source of "ДС в кассах и на счетах": the desks' movements as money
    // type 1, the accounts' as 2.
    static QString moneySource();

    static void fiRegEmplCashFormCreate(TFmCreateArgs& a);
    static void fiRegCashFormCreate(TFmCreateArgs& a);
    static void fiRegBankAccountFormCreate(TFmCreateArgs& a);
    static void fiRegMoneyFormCreate(TFmCreateArgs& a);
    static void fiCashFlowTypeCardFormCreate(TFmCreateArgs& a);
};

} // namespace zx
