#include "logistics/crm/CrmInterfaces.h"

#include "framework/base/FmInterface.h"
#include "logistics/crm/CrmTaskCard.h"

#include <QString>

namespace zx {

TCrmInterfaces::TCrmInterfaces(QObject* owner) : QObject(owner)
{
    TfmCrmTaskCard::registerClass();
    fiCrmTaskCard = new TFmInterface(owner, QStringLiteral("fiCrmTaskCard"));
    fiCrmTaskCard->FormClass = QLatin1String(TfmCrmTaskCard::kFormClass);
    fiCrmTaskCard->Caption = QStringLiteral("Задача №^id от ^ins_dt (^author_employee)");
    fiCrmTaskCard->CaptionNew = QStringLiteral("Новая задача");
}

} // namespace zx
