#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

// Management accounting: operations between the business's own accounts and
// subaccounts, for a firm, a department and a project; the chart of accounts,
// the project tree and the balance of the operations the server posts.
class TOperationInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TOperationInterfaces(QObject* owner);

    TFmInterface* fiDocOperation = nullptr;
    TFmInterface* fiDocOperationCard = nullptr;
    TFmInterface* fiOperationAccount = nullptr;
    TFmInterface* fiOperationAccountCard = nullptr;
    TFmInterface* fiOperationSubaccount = nullptr;
    TFmInterface* fiOperationSubaccountCard = nullptr;
    TFmInterface* fiRegOperation = nullptr;
    TFmInterface* fiProject = nullptr;
    TFmInterface* fiProjectCard = nullptr;

    static void fiDocOperationFormCreate(TFmCreateArgs& a);
    static void fiDocOperationCardFormCreate(TFmCreateArgs& a);
    static void fiDocOperationCardFieldChange(TFmFieldChangeArgs& a);
    static void fiOperationAccountFormCreate(TFmCreateArgs& a);
    static void fiOperationAccountCardFormCreate(TFmCreateArgs& a);
    static void fiOperationSubaccountFormCreate(TFmCreateArgs& a);
    static void fiOperationSubaccountCardFormCreate(TFmCreateArgs& a);
    static void fiRegOperationFormCreate(TFmCreateArgs& a);
    static void fiProjectFormCreate(TFmCreateArgs& a);
    static void fiProjectCardFormCreate(TFmCreateArgs& a);
};

} // namespace zx
