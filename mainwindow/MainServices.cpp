#include "mainwindow/MainServices.h"

#include "core/connection/JClient.h"
#include "core/query/Selection.h"
#include "framework/base/Availability.h"
#include "framework/base/CardContext.h"
#include "framework/base/CommandIcons.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/grid/LayoutValues.h"
#include "mainwindow/CrmNotification.h"
#include "mainwindow/Notification.h"
#include "mainwindow/fmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QStringList>

#include <mutex>
#include <utility>
#include <vector>

namespace zx {

namespace {
bool g_extmode = false;
bool g_recalcInProgress = false;
TPictureCache* g_pictureCache = nullptr;

TMonitorFactory& monitorFactoryRef()
{
    static TMonitorFactory factory;
    return factory;
}

// The name the monitor's command is bound to in the availability service.
const QString kMonitorDialog = QStringLiteral("TfmMonitor");

std::vector<std::pair<QString, TSubsystemInstaller>>& installers()
{
    static std::vector<std::pair<QString, TSubsystemInstaller>> list;
    return list;
}
} // namespace

namespace {
QHash<QString, std::function<void()>>& menuDialogs()
{
    static QHash<QString, std::function<void()>> dialogs;
    return dialogs;
}
} // namespace

void RegisterMenuDialog(const QString& name, std::function<void()> open)
{
    menuDialogs().insert(name, std::move(open));
    TAvailability::registerDialog(name);
}

void UnregisterMenuDialog(const QString& name)
{
    menuDialogs().remove(name);
    TAvailability::unregisterDialog(name);
}

const std::function<void()>* menuDialog(const QString& name)
{
    const auto it = menuDialogs().constFind(name);
    return it != menuDialogs().constEnd() && *it ? &*it : nullptr;
}

void RegisterSubsystemInstaller(const QString& name, TSubsystemInstaller installer)
{
    for (auto& entry : installers())
        if (entry.first == name) {
            entry.second = std::move(installer);
            return;
        }
    installers().emplace_back(name, std::move(installer));
}

void UnregisterSubsystemInstaller(const QString& name)
{
    std::erase_if(installers(), [&](const auto& entry) { return entry.first == name; });
}

void RunSubsystemInstallers(const TSubsystemContext& context)
{
    // A copy: an installer may register the installer of a subsystem it
    // brings along, which runs with the next window.
    const auto list = installers();
    for (const auto& entry : list)
        if (entry.second)
            entry.second(context);
}

QIcon MainImage(int index)
{
    // The indexes subsystems name for their actions, by the freedesktop
    // names of the pictures that stand for them.
    static const QHash<int, QStringList> names = {
        {42, {QStringLiteral("mail-receive"), QStringLiteral("go-down"), QStringLiteral("document-open")}},
        {82, {QStringLiteral("x-office-spreadsheet"), QStringLiteral("office-chart-bar"),
              QStringLiteral("accessories-calculator")}},
        // A terminal, its events, a machine's service.
        {39, {QStringLiteral("network-transmit-receive"), QStringLiteral("network-wireless"),
              QStringLiteral("computer")}},
        {15, {QStringLiteral("text-x-generic"), QStringLiteral("format-justify-fill"),
              QStringLiteral("emblem-documents")}},
        {45, {QStringLiteral("applications-engineering"), QStringLiteral("preferences-system"),
              QStringLiteral("emblem-system")}},
        // Running a motor, the goods in a machine, a CSD call, a place on the map.
        {44, {QStringLiteral("media-playback-start"), QStringLiteral("system-run")}},
        {55, {QStringLiteral("package-x-generic"), QStringLiteral("x-office-document"),
              QStringLiteral("document-properties")}},
        {86, {QStringLiteral("call-start"), QStringLiteral("phone"), QStringLiteral("network-transmit-receive")}},
        {106, {QStringLiteral("mark-location"), QStringLiteral("find-location"),
               QStringLiteral("applications-internet")}},
    };
    SetUpIconTheme();
    for (const QString& name : names.value(index))
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return QIcon();
}

void RebuildUserReportMenu()
{
    if (TfmMain* main = fmMain())
        main->rebuildUserReportMenu();
}

TPictureCache* pictureCache()
{
    return g_pictureCache;
}

void setPictureCache(TPictureCache* cache)
{
    g_pictureCache = cache;
    // The picture card and the cards' picture panes ask the same cache.
    TCardContext::setPictureCache(cache);
}

TGoodsRestAndOrderParams& goodsRestAndOrderParams()
{
    static TGoodsRestAndOrderParams params;
    return params;
}

QString& lastDocTypeCaption()
{
    static QString caption;
    return caption;
}

void setMonitorFactory(TMonitorFactory factory)
{
    monitorFactoryRef() = std::move(factory);
    if (monitorFactoryRef())
        TAvailability::registerDialog(kMonitorDialog);
    else
        TAvailability::unregisterDialog(kMonitorDialog);
}

const TMonitorFactory& monitorFactory()
{
    return monitorFactoryRef();
}

QWidget* fmMonitor()
{
    TfmMain* main = fmMain();
    return main ? main->monitor() : nullptr;
}

bool recalcInProgress()
{
    return g_recalcInProgress;
}

void setRecalcInProgress(bool on)
{
    g_recalcInProgress = on;
}

QDate changeGiverDate()
{
    if (TfmMain* main = fmMain(); main && main->changeGiverDate.isValid())
        return main->changeGiverDate;
    return QDate(2014, 7, 1);
}

bool extmode()
{
    return g_extmode;
}

void setExtmode(bool on)
{
    g_extmode = on;
}

bool ExtModeMarkerExists(const QString& folder)
{
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("extmode")));
}

QMdiArea* mainMdiArea()
{
    TfmMain* main = fmMain();
    return main ? main->mdiArea() : nullptr;
}

TJClient* mainSupportClient()
{
    TfmMain* main = fmMain();
    return main ? main->supportClient() : nullptr;
}

TKernelAPI* mainKernelAPI()
{
    TfmMain* main = fmMain();
    return main ? main->kernelAPI() : nullptr;
}

namespace {

TNotification* mainNoticesWhenOn(const char* setting)
{
    TfmMain* main = fmMain();
    TfmManager* manager = TFmInterface::fmManager();
    if (!main || !main->notification() || !manager)
        return nullptr;
    const QVariant value = manager->getValue(QString(), QString(), QLatin1String(setting), true);
    const bool on =
        value.metaType().id() == QMetaType::Bool ? value.toBool() : StoredTextToBool(value.toString(), true);
    return on ? main->notification() : nullptr;
}

TNotification* auditNotices()
{
    return mainNoticesWhenOn("screen_notification_vm_audit");
}

} // namespace

void queueVmAuditNotice(int vmId, const QString& vmName, const QDateTime& requestTime)
{
    if (TNotification* n = auditNotices())
        n->addVmAuditItem(vmId, vmName, requestTime, QStringLiteral("fiVMAuditCard"), QStringLiteral("fiVMCard"));
}

void queuePointAuditNotice(int pointId, const QString& pointName, const QDateTime& requestTime)
{
    if (TNotification* n = auditNotices())
        n->addPointAuditItem(pointId, pointName, requestTime, QStringLiteral("fiPointCard"));
}

void queueTotalAuditNotice(const QDateTime& requestTime)
{
    if (TNotification* n = auditNotices())
        n->addTotalAuditItem(QStringLiteral("fiVMAudit"), requestTime);
}

void queueSMSSendNotice(int smsId, const QString& phone, const QString& cardInterface)
{
    if (TNotification* n = mainNoticesWhenOn("screen_notification_sms_sending"))
        n->addSMSSendItem(smsId, phone, cardInterface);
}

void queueSMSStatusNotice(int smsId, const QString& text, const QString& cardInterface)
{
    if (TNotification* n = mainNoticesWhenOn("screen_notification_sms_delivery"))
        n->addSMSStatusItem(smsId, text, cardInterface);
}

void ApplyScreenNotificationSettings()
{
    if (TfmMain* main = fmMain())
        main->applyScreenNotificationSettings();
}

void queuePmTuningNotice(int docId, const QString& text, const QString& cardInterface)
{
    if (TNotification* n = mainNoticesWhenOn("screen_notification_pm_tuning"))
        n->addPmTuningItem(docId, text, cardInterface);
}

namespace {

bool IsAdminLogin(const QString& login)
{
    return login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) == 0;
}

// Whose rows a list may show when the caller names no user. Lists opened
// without a main window (start-up, tests, tools) still carry a connection;
// with neither, user 0 matches no tbUser row and the list stays empty rather
// than showing everything.
struct TFilterUser {
    QString login;
    int userId = 0;
};

TFilterUser CurrentFilterUser()
{
    if (TfmMain* main = fmMain())
        return {main->login(), main->userID()};
    if (TJClient* client = TCardContext::connection())
        return {client->login(), client->getUserID()};
    return {};
}

// Joins the user's row under the alias on a line of its own (a lone CR, no
// line feed) and adds the condition.
void AddUserFilter(TSelection& selection, const QString& alias, int userId, const QString& condition)
{
    // The alias is fixed: a selection filtered on two fields (a document's
    // firm and its counter-firm) joins the user once and takes both
    // conditions. The same condition twice would only lengthen the text.
    const QString join = QStringLiteral("inner join tbUser %1 on %1.id = ").arg(alias);
    if (!selection.from.contains(join, Qt::CaseInsensitive))
        selection.from += u'\r' + join + QString::number(userId);
    if (!selection.where.contains(condition))
        selection.where = TSelection::AndConditions(selection.where, condition);
}

} // namespace

void addFirmFilter(TSelection& selection, const QString& firmField)
{
    const TFilterUser user = CurrentFilterUser();
    addFirmFilter(selection, firmField, user.login, user.userId);
}

void addFirmFilter(TSelection& selection, const QString& firmField, const QString& login, int userId)
{
    if (IsAdminLogin(login))
        return;
    const QString id = QString::number(userId);
    AddUserFilter(selection, QStringLiteral("FirmFilterUser"), userId,
                  QStringLiteral("FirmFilterUser.allFirms = 1 or exists(select {F first 1}{M top 1} id from "
                                 "tbUserFirm where user_id = ")
                      + id + QStringLiteral(" and firm_id = ") + firmField + QStringLiteral(" and hasAccess = 1)"));
}

void addVmFilter(TSelection& selection, const QString& vmField)
{
    const TFilterUser user = CurrentFilterUser();
    addVmFilter(selection, vmField, user.login, user.userId);
}

void addVmFilter(TSelection& selection, const QString& vmField, const QString& login, int userId)
{
    if (IsAdminLogin(login))
        return;
    const QString id = QString::number(userId);
    AddUserFilter(selection, QStringLiteral("VmFilterUser"), userId,
                  QStringLiteral("VmFilterUser.allVms = 1 or exists(select {F first 1}{M top 1} id from "
                                 "tbUserVm where user_id = ")
                      + id + QStringLiteral(" and vm_id = ") + vmField + u')');
}

void addClientFilter(TSelection& selection, const QString& isFolderField, const QString& employeeField)
{
    const TFilterUser user = CurrentFilterUser();
    addClientFilter(selection, isFolderField, employeeField, user.login, user.userId);
}

void addClientFilter(TSelection& selection, const QString& isFolderField, const QString& employeeField,
                     const QString& login, int userId)
{
    if (IsAdminLogin(login))
        return;
    AddUserFilter(selection, QStringLiteral("ClientFilterUser"), userId,
                  isFolderField + QStringLiteral(" is null or ") + isFolderField
                      + QStringLiteral(" = 1 or ClientFilterUser.allClients = 1 or ") + employeeField
                      + QStringLiteral(" = ClientFilterUser.employee_id "));
}

QString addCrmTaskFilter(const QString& alias)
{
    return addCrmTaskFilter(alias, CurrentFilterUser().userId);
}

QString addCrmTaskFilter(const QString& alias, int userId)
{
    const QString id = QString::number(userId);
    return QStringLiteral("((select employee_id from tbUser where id = ") + id + QStringLiteral(") in (") + alias
           + QStringLiteral(".author_employee_id, ") + alias + QStringLiteral(".exec_employee_id) ")
           + QStringLiteral("OR ") + alias + QStringLiteral(".isPrivate = 0 ") + QStringLiteral("and ") + alias
           + QStringLiteral(".exec_employee_id in (select id from tbEmployee where department_id in (select id "
                            "from tbDepartment where chief_employee_id = (select employee_id from tbUser where id = ")
           + id + QStringLiteral("))) ") + u')';
}

namespace {
std::function<void()>& crmReminderReloadHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void requestCrmReminderReload()
{
    if (crmReminderReloadHandler())
        crmReminderReloadHandler()();
    else if (TfmMain* main = fmMain(); main && main->crmNotification())
        main->crmNotification()->requestReload();
}

void setCrmReminderReloadHandler(std::function<void()> handler)
{
    crmReminderReloadHandler() = std::move(handler);
}

namespace {
std::mutex& crmReminderWorkLock()
{
    static std::mutex lock;
    return lock;
}
TCrmReminderWorkFn& crmReminderWorkSlot()
{
    static TCrmReminderWorkFn work;
    return work;
}
} // namespace

void setCrmReminderWork(TCrmReminderWorkFn work)
{
    const std::lock_guard<std::mutex> guard(crmReminderWorkLock());
    crmReminderWorkSlot() = std::move(work);
}

TCrmReminderWorkFn crmReminderWork()
{
    const std::lock_guard<std::mutex> guard(crmReminderWorkLock());
    return crmReminderWorkSlot();
}

bool crmModalOpen()
{
    TfmMain* main = fmMain();
    return main && main->crmNotification() && main->crmNotification()->modalOpen();
}

bool IsAdminLoginName(const QString& login)
{
    return login.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0;
}

QString UserReportVisibilityCondition(const QString& login, qint64 userId)
{
    // The login decides, as for the menu rights: a name is only a name and
    // may be given to anyone. Anyone but the administrator sees pivot
    // reports only, and of those the ones he may: public or his own over a
    // list one of his roles may view, or shared with a role of his or with
    // him.
    if (IsAdminLoginName(login))
        return {};
    const QString user = QString::number(userId);
    return QStringList{QStringLiteral("(Main.userReportType_id = "), QStringLiteral("2"), QStringLiteral(" "),
                       QStringLiteral("And "), QStringLiteral("("), QStringLiteral("("),
                       QStringLiteral("(Main.isPublic = 1 or Main.user_id = "), user, QStringLiteral(") "),
                       QStringLiteral(" and "), QStringLiteral(" exists(select M.id "),
                       QStringLiteral("from tbUserRole M "),
                       QStringLiteral("inner join tbGUIObject G On G.objectType = "), QStringLiteral("3"),
                       QStringLiteral(" and lower(G.name) = lower(Main.source_fi) "),
                       QStringLiteral("inner join tbRoleGUIObject RG On RG.role_id = M.role_id and "
                                      "RG.guiObject_id=G.id and RG.canView = 1 "),
                       QStringLiteral("where M.hasAccess = 1 and M.user_id = "), user, QStringLiteral(") "),
                       QStringLiteral(") or ( "), QStringLiteral("exists(select M.id "),
                       QStringLiteral("from tbUserRole M "),
                       QStringLiteral("inner join tbUserReportRole R On R.role_id = M.role_id and "
                                      "R.userReport_id = Main.id "),
                       QStringLiteral("where M.hasAccess = 1 and M.user_id = "), user, QStringLiteral(") "),
                       QStringLiteral(") or ("), QStringLiteral("exists(select M.id "),
                       QStringLiteral("from tbUserReportUser M "),
                       QStringLiteral("where M.userReport_id = Main.id and M.user_id = "), user,
                       QStringLiteral(") "), QStringLiteral(") "), QStringLiteral(")"), QStringLiteral(")")}
        .join(QString());
}

} // namespace zx
