/*
 * Sets up the interface that opens the bank statement loading form.
 */
#include "trade/money/BankClientLoadingInterfaces.h"

#include "trade/money/fmBankClientLoading.h"

namespace zx {

TBankClientLoadingInterfaces::TBankClientLoadingInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("BankClientLoadingInterfaces"));
    // The interface below refers to the form by class name alone, so the class is registered
    // first.
    TfmBankClientLoading::registerClass();
    fiBankClientLoading = new TFmInterface(this, QStringLiteral("fiBankClientLoading"));
    fiBankClientLoading->FormClass = QString::fromLatin1(TfmBankClientLoading::kFormClass);
    fiBankClientLoading->Caption = QStringLiteral("Загрузка выписки банка");
}

} // namespace zx
