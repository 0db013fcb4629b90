#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;

namespace zx {

class TDataSet;
class TFmInterface;
class TJClient;
class TMainMenu;
class TfmManager;
class THtmlHelpRouter;
class TRightsTable;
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

    // A modal window is open over the application: the active document
    // window is shaded meanwhile. Qt tells the main window through
    // WindowBlocked and WindowUnblocked.
    bool modalOpen = false;
    void applicationModalBegin();
    void applicationModalEnd();
    // Told when a modal window opens or closes over the application.
    std::function<void(bool)> OnModalChange;

    // Set when the user accepted an update to be installed on exit; closing
    // then runs installUpdate, which clears the mark.
    bool pendingUpdate = false;
    std::function<void()> installUpdate;

    void mnExitClick();
    void mnAboutClick();
    void mnCascadeClick();
    void mnHorizontalClick();
    void mnVerticalClick();
    void mnCloseAllClick();
    void mnMinimizeClick();
    void mnSQLHistoryClick();
    void mnUserManualClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    // The global values the main window owns and the settings file.
    void saveSettings();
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
};

} // namespace zx
