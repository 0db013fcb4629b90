#include "tasks/TasksServices.h"

#include "framework/base/FmInterface.h"
#include "mainwindow/MainServices.h"
#include "tasks/dmSync.h"
#include "tasks/fmAdvertising.h"
#include "tasks/fmStepLog.h"
#include "tasks/fmStepMonitor.h"

#include <QPointer>

namespace zx {

namespace {
// The module the installer had to make itself, for want of the program's.
QPointer<TdmSync>& ownModule()
{
    static QPointer<TdmSync> module;
    return module;
}

// The main window's promotions descriptor, made with the window.
QPointer<TFmInterface>& advertisingInterface()
{
    static QPointer<TFmInterface> fi;
    return fi;
}
} // namespace

void InstallTasksSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("tasks"), [](const TSubsystemContext& context) {
        TdmSync* dm = TdmSync::instance();
        if (!dm) {
            dm = new TdmSync;
            ownModule() = dm;
        }
        dm->installInterfaces(context.owner);

        TfmAdvertising::registerFormClass();
        delete advertisingInterface().data();
        auto* fi = new TFmInterface(context.owner, QStringLiteral("fiAdvertising"));
        fi->FormClass = QLatin1String(TfmAdvertising::kFormClass);
        fi->Caption = QStringLiteral("Акции и специальные предложения");
        advertisingInterface() = fi;
    });
}

void UninstallTasksSubsystem()
{
    UnregisterSubsystemInstaller(QStringLiteral("tasks"));
    if (TdmSync* dm = TdmSync::instance())
        dm->uninstallInterfaces();
    delete ownModule().data();
    delete advertisingInterface().data();
    TfmAdvertising::unregisterFormClass();
}

namespace {
QString& promotionsVersionUrl()
{
    static QString url;
    return url;
}
} // namespace

void SetPromotionsVersionUrl(const QString& url)
{
    promotionsVersionUrl() = url;
}

QString PromotionsVersionUrl()
{
    return promotionsVersionUrl();
}

bool RunStep(int taskId, const QString& name, bool async, const QString& typeName)
{
    return TfmStepMonitor::runStep(taskId, name, async, typeName);
}

void ShowStepLogRecord(QWidget* parent, const QString& stepName, int type, const QDateTime& dt,
                       const QString& descr)
{
    TfmStepLog viewer(parent);
    viewer.setRecord(stepName, type, dt, descr);
    TfmStepLog::execDialog()(viewer);
}

} // namespace zx
