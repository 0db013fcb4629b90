#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QToolButton;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QTimer;

namespace zx {

class TAccessValidator;
class TAdvertisingThread;
class TCrmNotification;
class THelpUpdateThread;
class TfmSoftwareUpdateDialog;
class TDataSet;
class TFmInterface;
class TJClient;
class TKernelAPI;
class TMainMenu;
class TNotification;
class TPictureCache;
class TfmManager;
class THtmlHelpRouter;
class TRightsTable;
class TRoleInterfaces;
class TUserActionLogInterfaces;
class THistoryTableInterfaces;
class TSharedListInterfaces;
class TUserInterfaces;
class TWindowPanel;

// What the main window is given by the program's start.
struct TMainContext {
    TJClient* client = nullptr;
    // The user's rights rows (id, canView, ..., name, objectType).
    TDataSet* tbAccess = nullptr;
    // The same rows as the rights checker reads them.
    TRightsTable* rights = nullptr;
    QString login;
    int userID = 0;
    // Folder where the "extmode" marker is looked for; ProgramFilePath's
    // folder when empty.
    QString programFolder;
    // The per-user settings file; the default one when empty.
    QString settingsPath;
    // Told the name of each step of creation, showing and closing as the step
    // begins; raising there fails the step as a failure of its own would.
    // Diagnostics and tests follow the order through it.
    std::function<void(const QString& step)> OnStep;
    // The address of the vendor's promotions version file (the user's ini);
    // empty: the poller fetches nothing.
    QString advertisingVersionUrl;
    // The provider's support desk (the user's ini, section Support); an
    // empty host: the program has no support connection.
    QString supportHost;
    QString supportPort;
    // Showing the window checks the server's help (and refreshes the schema).
    // The program sets it; a window made to test something else leaves the
    // server's call record and fault switches to that test.
    bool updateHelp = false;
};

// One rights row as the menus need it.
struct TMenuRight {
    int objectType = 0;
    QString name;
    int canView = 0;
};

std::vector<TMenuRight> MenuRightsOf(TDataSet& tbAccess);

// For any login but "Admin": hides every item of the menu bar except the
// File, Window and Help menus (into submenus, leaving items without a name of
// their own and the service-document search alone), then shows "mn" + name
// for each row of objectType 1 or 2 with canView 1.
void ApplyMenuRights(QMenuBar* menuBar, const QString& login, const std::vector<TMenuRight>& rows);

// For any login but "Admin": hides the items that open one of the
// framework's lists (TfmTable, TfmReg) of an entity interface the user may
// not view, which would open only to say so over no rows. The quick-launch
// bar holds the same commands, so they go there too.
void HideClosedLists(QMenuBar* menuBar, TAccessValidator& validator);

// The name of the service-document search item, never hidden by rights.
inline constexpr char kServiceDocSearchItem[] = "mnDocVmServiceSearch";

// The main window: the MDI frame of every list and card, with its menus.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(const TMainContext& context, QWidget* parent = nullptr);
    ~TfmMain() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    const QString& login() const { return m_context.login; }
    int userID() const { return m_context.userID; }

    QMenu* mnFile() const { return m_mnFile; }
    QMenu* mnWindow() const { return m_mnWindow; }
    QMenu* mnHelp() const { return m_mnHelp; }
    QAction* mnSQLHistory() const { return m_mnSQLHistory; }
    TMainMenu* mainMenu() const { return m_mainMenu; }

    TfmManager* manager() const { return m_manager; }
    TWindowPanel* windowPanel() const { return m_windowPanel; }
    THtmlHelpRouter* helpRouter() const { return m_helpRouter; }
    TFmInterface* fiSQLHistory() const { return m_fiSQLHistory; }

    void applyMenuRights();
    // The user's pinned reports as buttons "id. name" at the end of the
    // "Анализ" menu, under a separator, made again from the server's list;
    // a failing query raises.
    void rebuildUserReportMenu();
    // A report button's click: opens its report; a report gone from the
    // server takes its button with it.
    void openUserReportButton(QAction* button);
    // "Открыть отчёт...": the report chooser, then the chosen report.
    void mnUserReportClick();
    // Queues or removes the checks of the screen notifications as the user's
    // settings say; any number of calls leave one check of each kind.
    void applyScreenNotificationSettings();
    // Pictures arrived or the cache was emptied: views showing them repaint.
    void pictureCacheChanged();
    // The offer of a newer version (the menu's check, the click on the
    // announcement): install now or at exit.
    void offerSoftwareUpdate(const QString& version);

    // ---- State other parts read or set
    // The user's last keyboard or mouse input; the start at creation.
    QDateTime lastInputTime;
    // A modal window is open over the application: the active document
    // window is shaded and the notification threads wait meanwhile. Qt tells
    // the main window through WindowBlocked and WindowUnblocked.
    bool modalOpen = false;
    void applicationModalBegin();
    void applicationModalEnd();
    // Told when a modal window opens or closes over the application.
    std::function<void(bool)> OnModalChange;

    // Set when the user accepted an update to be installed on exit; closing
    // then runs installUpdate, which clears the mark.
    bool updatePending = false;
    std::function<void()> installUpdate;

    // Service documents change their change-giver rules from this day on.
    QDate changeGiverDate;
    // Login and new password last set in a user card.
    QString pendingLogin;
    QString pendingPassword;
    // The password as tbUser stores it.
    static QString passwordHash(const QString& login, const QString& password);
    // Asks for a user's new password and writes its hash into the user
    // record table (put into edit or append when browsing); false when the
    // user cancelled.
    bool setUserPassword(TDataSet& table);
    // Asks for the new password; false on Cancel. Tests answer in its place.
    std::function<bool(QString& password)> AskUserPassword;
    // The logged-in user changes his own password; reconnects use the new one.
    void mnChangePasswordClick();
    void mnRegParamsClick();
    void mnServiceStandardHourPriceClick();
    void mnMobileSettingsClick();
    TJClient* client() const { return m_context.client; }
    TRoleInterfaces* roleInterfaces() const { return m_roleInterfaces; }
    TUserInterfaces* userInterfaces() const { return m_userInterfaces; }
    TSharedListInterfaces* sharedListInterfaces() const { return m_sharedListInterfaces; }
    // The user reports' buttons in the menus, the window's own.
    QList<QPointer<QAction>> userReportButtons;
    // The line above the first of them; null without buttons.
    QAction* userReportSeparator() const { return m_userReportSeparator.data(); }

    TKernelAPI* kernelAPI() const { return m_kernelAPI.get(); }
    // msJClient: the second connection, to the provider's support desk, with
    // the program's own login; made at the first call and connected at its
    // first request. nullptr when the context names no support desk.
    TJClient* supportClient();
    TNotification* notification() const { return m_notification.get(); }
    TCrmNotification* crmNotification() const { return m_crmNotification.get(); }

    // ---- Help, update notes, program update and promotions
    // The help archive in the per-user folder ("zx_ru.zip"); its pages are
    // unpacked beside it into the folder of the same name.
    QString helpFile;
    // Takes that archive and shows its pages when they are there, else the
    // help beside the program.
    void setHelpFile(const QString& file);
    THelpUpdateThread* helpUpdateThread() const { return m_helpUpdateThread.get(); }
    // Help checks started so far: a new check's thread may well sit at the
    // address its predecessor was freed from.
    int helpUpdateStarts() const { return m_helpUpdateStarts; }
    // A new help check (and schema refresh) over the server, as at showing.
    void startHelpUpdate();
    QWidget* pnHelpDownload() const { return m_pnHelpDownload; }
    QLabel* pnHelpDownloadLabel() const { return m_pnHelpDownloadLabel; }
    QProgressBar* pnHelpDownloadProgress() const { return m_pnHelpDownloadProgress; }
    QLabel* pnHelpDownloadError() const { return m_pnHelpDownloadError; }
    QToolButton* pnHelpDownloadClose() const { return m_pnHelpDownloadClose; }
    QTimer* pnHelpDownloadTimer() const { return m_pnHelpDownloadTimer; }
    void pnHelpDownloadTimerTimer();
    void pnHelpDownloadCloseClick();
    TFmInterface* fiUpdateDescr() const { return m_fiUpdateDescr; }
    void mnUpdateDescrClick();
    void mnCheckUpdateClick();
    void mnAdvertisingClick();
    // Shows the offer modally; tests answer in its place.
    std::function<int(TfmSoftwareUpdateDialog& dialog)> ExecSoftwareUpdateDialog;
    TAdvertisingThread* advertisingThread() const { return m_advertisingThread.get(); }
    // How often and how patiently the poller asks; tests make it quick.
    qint64 advertisingPassIntervalMs = qint64(12) * 3600 * 1000;
    int advertisingIdleSeconds = 30;

    // ---- The docked machine monitor
    QSplitter* splitter() const { return m_splitter; }
    QWidget* monitor() const { return m_monitor; }
    void mnMonitorClick();
    void closeMonitor();

    // ---- Timers
    // The first tick after the window is up; runs once.
    QTimer* tmUpdateDescr() const { return m_tmUpdateDescr; }
    void tmUpdateDescrTimer();
    // Closes the window outside the handler that decided it.
    QTimer* tmClose() const { return m_tmClose; }
    void tmCloseTimer();

    void mnExitClick();
    void mnAboutClick();
    void mnCascadeClick();
    void mnHorizontalClick();
    void mnVerticalClick();
    void mnCloseAllClick();
    void mnMinimizeClick();
    void mnSQLHistoryClick();
    void mnUserManualClick();
    void mnClearPictureCacheClick();
    void mnPDFHelpClick();
    void mnQuickStartGuideClick();
    // Opens a file as the desktop would; tests look instead.
    std::function<void(const QString& path)> ShellOpen;
    // Opens an address (a web page, a messenger's call, a new mail) as the
    // desktop would; tests look instead.
    std::function<void(const QString& url)> OpenURL;
    // The save dialog of the mobile application's download; an empty name
    // when the user cancels. Tests answer in its place.
    std::function<QString(const QString& fileName)> PromptSaveApk;
    void mnSupportClick();
    void mnLicenseAgreementClick();
    void mnDbStatisticsClick();
    void mnDownloadAndroidAppClick();
    // The about window while it is open.
    QWidget* about() const { return m_about; }
    TUserActionLogInterfaces* userActionLogInterfaces() const { return m_userActionLogInterfaces; }
    THistoryTableInterfaces* historyTableInterfaces() const { return m_historyTableInterfaces; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    // Every event of the application: input time and the inspector's wheel.
    bool ApplicationEventsMessage(QEvent* event);
    void ApplicationEventsDeactivate();
    void step(const char* name) const;
    // A step of closing: a failure is told in extended mode only and never
    // stops the next step.
    template <class Work>
    void closingStep(const char* name, const QString& prefix, Work&& work);
    // The global values the main window owns and the settings file.
    void saveSettings();
    void deleteTempFolder();
    // A file the program keeps beside itself, in the context's folder when given.
    QString programFile(const QString& name) const;
    // Connected to a server of several customers.
    bool isMultiServer() const;

    TMainContext m_context;
    QMdiArea* m_mdi = nullptr;
    QMenu* m_mnFile = nullptr;
    QMenu* m_mnWindow = nullptr;
    QMenu* m_mnHelp = nullptr;
    QAction* m_mnSQLHistory = nullptr;
    TMainMenu* m_mainMenu = nullptr;
    TfmManager* m_manager = nullptr;
    TWindowPanel* m_windowPanel = nullptr;
    THtmlHelpRouter* m_helpRouter = nullptr;
    TFmInterface* m_fiSQLHistory = nullptr;
    TRoleInterfaces* m_roleInterfaces = nullptr;
    TUserInterfaces* m_userInterfaces = nullptr;
    TUserActionLogInterfaces* m_userActionLogInterfaces = nullptr;
    THistoryTableInterfaces* m_historyTableInterfaces = nullptr;
    QPointer<QWidget> m_about;
    TSharedListInterfaces* m_sharedListInterfaces = nullptr;
    QSplitter* m_splitter = nullptr;
    QPointer<QWidget> m_monitor;
    bool m_monitorClosing = false;
    QPointer<QAction> m_userReportSeparator;
    void freeUserReportButtons();
    QTimer* m_tmUpdateDescr = nullptr;
    QTimer* m_tmClose = nullptr;
    bool m_shown = false;
    bool m_redirectingWheel = false;
    std::unique_ptr<TKernelAPI> m_kernelAPI;
    std::unique_ptr<TPictureCache> m_pictureCache;
    std::unique_ptr<TNotification> m_notification;
    std::unique_ptr<TCrmNotification> m_crmNotification;
    void makeHelpDownloadPanel();
    void layoutHelpDownloadPanel();
    void stopHelpUpdate();
    void startAdvertising();
    QWidget* m_pnHelpDownload = nullptr;
    QLabel* m_pnHelpDownloadLabel = nullptr;
    QProgressBar* m_pnHelpDownloadProgress = nullptr;
    QLabel* m_pnHelpDownloadError = nullptr;
    QToolButton* m_pnHelpDownloadClose = nullptr;
    QTimer* m_pnHelpDownloadTimer = nullptr;
    TFmInterface* m_fiUpdateDescr = nullptr;
    std::unique_ptr<THelpUpdateThread> m_helpUpdateThread;
    int m_helpUpdateStarts = 0;
    std::unique_ptr<TAdvertisingThread> m_advertisingThread;
    std::unique_ptr<TJClient> m_msJClient;
};

} // namespace zx
