#include "service/ServiceServices.h"

#include "mainwindow/MainServices.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/ServiceAnalysisInterfaces.h"
#include "service/ServiceCardActions.h"
#include "service/VmServiceListInterfaces.h"
#include "service/VmStgTemplInterfaces.h"

#include <QString>

namespace zx {

namespace {

TDocServiceCashFrameFactory& serviceServicesCashFactory()
{
    static TDocServiceCashFrameFactory factory;
    return factory;
}

} // namespace

void InstallServiceSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("service"), [](const TSubsystemContext& context) {
        // The lists the card's lookups open come first.
        new TVmServiceListInterfaces(context.owner);
        new TVmStgTemplInterfaces(context.owner);
        auto* documents = new TDocVMServiceInterfaces(context.owner, context.client);
        new TServiceCardActions(context.owner, documents->fiDocVMService, documents->fiDocVMServiceCard,
                                context.client);
        new TServiceAnalysisInterfaces(context.owner, context.client);
    });
}

void setDocServiceCashFrameFactory(TDocServiceCashFrameFactory factory)
{
    serviceServicesCashFactory() = std::move(factory);
}

const TDocServiceCashFrameFactory& docServiceCashFrameFactory()
{
    return serviceServicesCashFactory();
}

} // namespace zx
