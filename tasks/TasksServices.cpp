#include "tasks/TasksServices.h"

#include "mainwindow/MainServices.h"
#include "mainwindow/NotificationServices.h"
#include "tasks/NotificationChecks.h"
#include "tasks/dmSync.h"
#include "tasks/fmStepLog.h"
#include "tasks/fmStepMonitor.h"
#include "tasks/fmNotification.h"
#include "tasks/fmScreenNotificationSettings.h"

#include <QPointer>

namespace zx {

namespace {
// The module the installer had to make itself, for want of the program's.
QPointer<TdmSync>& ownModule()
{
    static QPointer<TdmSync> module;
    return module;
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
        RegisterMenuDialog(QStringLiteral("ShowScreenNotificationSettings"),
                           [] { TfmScreenNotificationSettings::showDialog(); });
    });
    setNotificationCheck([](TNotificationItem& item, TJClient& connection, TNotificationQueue& queue) {
        TClientNotificationSource source(connection);
        return CheckNotificationItem(item, source, queue);
    });
    setNotificationPopup([](const TNotificationItem& item, TNotificationPopupHost& host) {
        TfmNotification::showPopup(item, host);
    });
}

void UninstallTasksSubsystem()
{
    UnregisterSubsystemInstaller(QStringLiteral("tasks"));
    UnregisterMenuDialog(QStringLiteral("ShowScreenNotificationSettings"));
    setNotificationCheck(nullptr);
    setNotificationPopup(nullptr);
    if (TdmSync* dm = TdmSync::instance())
        dm->uninstallInterfaces();
    delete ownModule().data();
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
