#include "audit/formats/AuditRendererKind.h"

namespace zx {

TAuditRendererKind ChooseAuditRenderer(int vmProtocolId, const QString& prgName)
{
    int k = vmProtocolId;
    if (prgName == QLatin1String("Payment Module"))
        k = 5;
    if (prgName.startsWith(QLatin1String("List "), Qt::CaseInsensitive))
        k = 4;
    switch (k) {
    case 1: return TAuditRendererKind::VmProtocol;
    case 2: return TAuditRendererKind::Binary;
    case 3:
    case 4: return TAuditRendererKind::EvaDts;
    case 5:
        if (prgName == QLatin1String("Payment Module"))
            return TAuditRendererKind::PaymentModule;
        if (prgName.startsWith(QLatin1String("Payment Module +"), Qt::CaseInsensitive))
            return TAuditRendererKind::PaymentModuleText;
        return TAuditRendererKind::CoffeeMachine;
    default: return TAuditRendererKind::None;
    }
}

} // namespace zx
