#include "trade/TradeServices.h"

#include "mainwindow/MainServices.h"
#include "reference/ReferenceServices.h"
#include "trade/DocVmCostInterfaces.h"
#include "trade/fiscal/CashRegisterInterfaces.h"
#include "trade/fiscal/CashServerInterfaces.h"
#include "trade/fiscal/FiscalReferenceInterfaces.h"
#include "trade/fiscal/fmAddressDialog.h"
#include "trade/sales/RequestInterfaces.h"
#include "trade/sales/SaleInterfaces.h"
#include "trade/sales/SaleReturnInterfaces.h"
#include "trade/sales/SalesRegisterInterfaces.h"
#include "trade/sales/SalesDirectoryInterfaces.h"
#include "trade/money/BankIncomeInterfaces.h"
#include "trade/money/CashIncomeInterfaces.h"
#include "trade/money/MoneyRegisterInterfaces.h"
#include "trade/money/CashSaleJournInterfaces.h"
#include "trade/money/ClientSettlementInterfaces.h"
#include "trade/fiscal/VmSaleInterfaces.h"
#include "trade/money/BankExpenseInterfaces.h"
#include "trade/money/CashExpenseInterfaces.h"
#include "trade/money/RentInterfaces.h"
#include "trade/money/SalaryInterfaces.h"

#include <QString>

namespace zx {

void InstallTradeSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("trade"), [](const TSubsystemContext& context) {
        new TDocVmCostInterfaces(context.owner);
        new TFiscalReferenceInterfaces(context.owner);
        new TCashServerInterfaces(context.owner);
        new TCashRegisterInterfaces(context.owner);
        new TSalesDirectoryInterfaces(context.owner);
        new TSaleInterfaces(context.owner, context.client);
        new TRequestInterfaces(context.owner, context.client);
        new TSaleReturnInterfaces(context.owner, context.client);
        new TSalesRegisterInterfaces(context.owner);
        // The reference cards' address buttons (a point's, a cash
        // register's) open the address dialog through reference/'s hook.
        setAddressDialog(&EditAddressWithDialog);
        // Money received and the money registers.
        new TCashIncomeInterfaces(context.owner, context.client);
        new TBankIncomeInterfaces(context.owner, context.client);
        new TMoneyRegisterInterfaces(context.owner);
        // The journals of cash and customer documents, and the settlements
        // with clients.
        new TCashSaleJournInterfaces(context.owner, context.client);
        new TClientSettlementInterfaces(context.owner, context.client);
        // Fiscal receipts; they take over the incoming payment card's
        // receipt action.
        new TVmSaleInterfaces(context.owner, context.client);
        // Money paid out.
        new TCashExpenseInterfaces(context.owner, context.client);
        new TBankExpenseInterfaces(context.owner, context.client);
        // Salary and rent accruals, paid by the expense documents above.
        new TSalaryInterfaces(context.owner);
        new TRentInterfaces(context.owner);
    });
}

} // namespace zx
