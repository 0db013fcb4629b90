#pragma once

#include "core/text/Files.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QIcon;
class QMdiArea;
class QObject;
class QWidget;

namespace zx {

class TfmMain;
class TJClient;
class TKernelAPI;
class TPictureCache;
class TSelection;
class TNotificationPopupHost;
class TNotificationQueue;
struct TNotificationItem;

// What other subsystems use of the main window. They include this header and
// nothing else of mainwindow/.

// The main window; nullptr before the login and after it closed.
TfmMain* fmMain();
QMdiArea* mainMdiArea();
// The main window's kernel-request object; nullptr without the window.
TKernelAPI* mainKernelAPI();

// The user's report buttons at the end of the "Анализ" menu, read again from
// the server: the report chooser and the report save dialog call it after
// the user pinned, unpinned or deleted a report. Nothing without the main
// window; a failing query raises.
void RebuildUserReportMenu();

// An audit requested with deferred delivery, queued for the screen
// notification of its arrival when the user's setting
// "screen_notification_vm_audit" (on by default) is on; nothing without the
// main window. requestTime: when it was asked for.
void queueVmAuditNotice(int vmId, const QString& vmName, const QDateTime& requestTime);
void queuePointAuditNotice(int pointId, const QString& pointName, const QDateTime& requestTime);
// The audits of every machine, shown through the audit list when they arrive.
void queueTotalAuditNotice(const QDateTime& requestTime);
// An SMS the server took, queued for the screen notification of its
// sending (text: the phone) when the user's setting
// "screen_notification_sms_sending" is on, and of its delivery (text: what
// the notice says) when "screen_notification_sms_delivery" is; both are on
// by default. Nothing without the main window.
void queueSMSSendNotice(int smsId, const QString& phone, const QString& cardInterface);
void queueSMSStatusNotice(int smsId, const QString& text, const QString& cardInterface);
// A posted payment-module tuning, queued for the screen notification that
// the machine applied it (text: what the notice says) when the user's
// setting "screen_notification_pm_tuning" (on by default) is on; nothing
// without the main window.
void queuePmTuningNotice(int docId, const QString& text, const QString& cardInterface);

// The screen notifications' check and popup, which the server tasks'
// subsystem installs; without a check the notification thread only sleeps,
// without a popup a fired check shows nothing. The check runs on the
// notification thread over that thread's own connection: true when its popup
// is to be shown, having set what the popup shows and its icon opens; a
// failure raises and counts as not fired. The popup is built on the interface
// thread, returns at once and tells the host when it closes.
using TNotificationCheckFn = std::function<bool(TNotificationItem& item, TJClient& connection,
                                                TNotificationQueue& queue)>;
void setNotificationCheck(TNotificationCheckFn check);
TNotificationCheckFn notificationCheck();
using TNotificationPopupFn = std::function<void(const TNotificationItem& item, TNotificationPopupHost& host)>;
void setNotificationPopup(TNotificationPopupFn popup);
TNotificationPopupFn notificationPopup();
// Registers or removes the standing checks by the user's settings, as the
// main window does at its start; nothing without the main window.
void ApplyScreenNotificationSettings();

// ---- Subsystem installers
// What a subsystem is given as the main window is made: the owner its entity
// interfaces and handlers live under (they go with the window) and the main
// connection, null when the window runs without one.
struct TSubsystemContext {
    QObject* owner = nullptr;
    TJClient* client = nullptr;
};
using TSubsystemInstaller = std::function<void(const TSubsystemContext&)>;
// A subsystem linked into the program registers its installer once, before
// the main window is made; registering a name again replaces its installer.
// The main window runs them in registration order while it is created,
// after its own interfaces and before its menu decides what is available.
void RegisterSubsystemInstaller(const QString& name, TSubsystemInstaller installer);
void UnregisterSubsystemInstaller(const QString& name);
void RunSubsystemInstallers(const TSubsystemContext& context);

// A pass over a card's lines re-assigns their fields so that the card's
// field-change handlers work every line out again; those handlers ignore
// changes made while the lines' controls are disabled, except during such a
// pass. False when the main window starts.
bool recalcInProgress();
void setRecalcInProgress(bool on);

// The picture of the main window's image list under that index, for the
// actions subsystems add to their lists and cards; a null icon for an index
// the list does not have.
QIcon MainImage(int index);

// The date before which a collection of the change giver (service kind 5)
// counts the change giver's contents into the stacker: the main window's,
// 1 July 2014 without it.
QDate changeGiverDate();

// The extended service mode: set at the main window's start when the marker
// file "extmode" lies beside the program.
bool extmode();
void setExtmode(bool on);
bool ExtModeMarkerExists(const QString& folder);

// The process's picture cache, made and ended by the main window; nullptr
// before and after it.
TPictureCache* pictureCache();
void setPictureCache(TPictureCache* cache);

// The parameters of the goods rest and order report: read from the user's
// global settings when the main window starts, stored when it closes; the
// report's dialog changes them in between.
struct TGoodsRestAndOrderParams {
    int statisticsInterval = 30;
    int normalRestDays = 20;
    int minRestDays = 7;
};
TGoodsRestAndOrderParams& goodsRestAndOrderParams();

// The caption of the document type chosen last in "Выбор типа документа":
// empty at start, kept until the program ends; the document journal and the
// client card's documents page start their choosers from it.
QString& lastDocTypeCaption();

// The machine monitor docked at the main window's left edge. Its unit
// registers how it is made; until then the monitor's command stays greyed.
using TMonitorFactory = std::function<QWidget*()>;
void setMonitorFactory(TMonitorFactory factory);

// A main-menu command that opens a subsystem's dialog by its name: the
// subsystem registers what the command does, which makes the command
// available; unregistering greys it again.
void RegisterMenuDialog(const QString& name, std::function<void()> open);
void UnregisterMenuDialog(const QString& name);
// What the command of that name does; nullptr when nothing is registered.
const std::function<void()>* menuDialog(const QString& name);
const TMonitorFactory& monitorFactory();
// The open monitor; nullptr when it is closed.
QWidget* fmMonitor();

// Row filters. Users other than "admin" (in any case) see only the rows of
// the firms, machines and clients their user record grants; the server does
// not enforce it, so every list applies them to the SELECT it builds, after
// setting its FROM and fixed WHERE. Each joins tbUser once under a fixed
// alias; a second call on another field adds its condition too (a row must
// pass both), the same call twice changes nothing. The user is the main
// window's, else the main connection's; with neither, no row passes. The
// overloads with login and user id are the same rules for a given user.

// firmField: the row's firm id expression ("Main.firm_id").
void addFirmFilter(TSelection& selection, const QString& firmField);
void addFirmFilter(TSelection& selection, const QString& firmField, const QString& login, int userId);
// vmField: the row's machine id expression ("Main.vm_id").
void addVmFilter(TSelection& selection, const QString& vmField);
void addVmFilter(TSelection& selection, const QString& vmField, const QString& login, int userId);
// A row stays when its client is missing (left-joined, folder flag null) or a
// folder, when the user sees all clients, or when the client's manager is the
// user's employee.
void addClientFilter(TSelection& selection, const QString& isFolderField, const QString& employeeField);
void addClientFilter(TSelection& selection, const QString& isFolderField, const QString& employeeField,
                     const QString& login, int userId);
// The visibility condition of CRM tasks under the alias, for the caller to
// combine: it holds for every user, the administrator too.
QString addCrmTaskFilter(const QString& alias);
QString addCrmTaskFilter(const QString& alias, int userId);

// A saved CRM task asks the reminder thread to read the due tasks again: the
// handler when one is set, else the main window's thread; nothing without
// either.
void requestCrmReminderReload();
void setCrmReminderReloadHandler(std::function<void()> handler);

// The work of the CRM reminder thread, installed by the CRM subsystem before
// the main window is made; the thread takes it when it starts. An empty work
// leaves the thread idle.
// What the work asks of the thread it runs on.
class TCrmReminderHost {
public:
    virtual ~TCrmReminderHost() = default;
    // The request of a saved task to read the due tasks again, cleared as it
    // is taken.
    virtual bool takeReloadRequest() = 0;
    // The login as the user entered it.
    virtual QString login() const = 0;
};
class TWorkerThread;
using TCrmReminderWorkFn = std::function<void(TWorkerThread& worker, TCrmReminderHost& host)>;
void setCrmReminderWork(TCrmReminderWorkFn work);
TCrmReminderWorkFn crmReminderWork();
// A modal window is open: the main window's mark, false without the window.
// Interface thread only.
bool crmModalOpen();

// The name a record of refTable (keyed by keyField, named by nameField, a
// table that keeps history) had at a moment: the old name its first change
// matching timeCondition recorded, else its present name. idExpression
// gives the record's id; timeCondition goes on from "where rec_id = <id>"
// and ends in HistoryFirstChangeTail() (" and tm > Main.tm" + the tail).
QString HistoryNameAtMoment(const QString& refTable, const QString& keyField, const QString& nameField,
                            const QString& idExpression, const QString& timeCondition);
QString HistoryFirstChangeTail();

// ---- Saved reports
// Whether the login is the administrator's ("Admin" in any case): he sees
// every saved report.
bool IsAdminLoginName(const QString& login);
// The condition (over tbUserReport as Main) under which the user may see a
// saved report: the one rule of the report buttons of "Анализ" and of the
// report chooser. Empty for the administrator's login.
QString UserReportVisibilityCondition(const QString& login, qint64 userId);

// ---- The support desk's connection
// The main window's second connection (msJClient), to the provider's support
// desk that the user's ini names, logged in with the program's own fixed
// login; it connects at its first request. nullptr without the main window
// or when no support desk is named.
TJClient* mainSupportClient();
// The fixed login (and password) every customer's program uses there.
inline constexpr char kSupportDeskLogin[] = "zx-support";

} // namespace zx

// ---- The frame of the server-settings dialogs, for the subsystems whose
// dialogs edit the server's settings.
#include "mainwindow/ParamsDialog.h"
