#include "logistics/crm/CrmInterfaces.h"

#include "framework/base/FmInterface.h"
#include "logistics/crm/CrmListInterfaces.h"
#include "logistics/crm/CrmTaskCard.h"
#include "logistics/crm/MailMessageInterfaces.h"
#include "logistics/crm/fmCrmCalendar.h"
#include "logistics/crm/fmCrmNotification.h"
#include "reference/ReferenceServices.h"

#include <QString>

namespace zx {

TCrmInterfaces::TCrmInterfaces(QObject* owner) : QObject(owner)
{
    TfmCrmTaskCard::registerClass();
    fiCrmTaskCard = new TFmInterface(owner, QStringLiteral("fiCrmTaskCard"));
    fiCrmTaskCard->FormClass = QLatin1String(TfmCrmTaskCard::kFormClass);
    fiCrmTaskCard->Caption = QStringLiteral("Задача №^id от ^ins_dt (^author_employee)");
    fiCrmTaskCard->CaptionNew = QStringLiteral("Новая задача");
    fiCrmTaskCard->OnMenuEdit = [](TFmMenuArgs& a) { TfmCrmTaskCard::fiCrmTaskCardMenuEdit(a); };
    fiCrmTaskCard->OnGridDrawCell = [](TFmGridDrawArgs& a) { TfmCrmTaskCard::fiCrmTaskCardGridDrawCell(a); };
    TfmCrmCalendar::registerClass();
    fiCrmCalendar = new TFmInterface(owner, QStringLiteral("fiCrmCalendar"));
    fiCrmCalendar->FormClass = QLatin1String(TfmCrmCalendar::kFormClass);
    fiCrmCalendar->Caption = QStringLiteral("Календарь");
    lists = new TCrmListInterfaces(owner, fiCrmTaskCard);
    mail = new TMailMessageInterfaces(owner);
    // The client card's "Создать задачу" and its tasks page's "+".
    setCrmTaskForClient([](TfmCard* clientCard) { createCrmTaskForClient(clientCard); });
}

TCrmInterfaces::~TCrmInterfaces()
{
    TCrmPopups::instance().closeAll();
}

} // namespace zx
