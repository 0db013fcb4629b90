#include "mainwindow/fmMain.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translator.h"
#include "framework/Availability.h"
#include "framework/FmInterface.h"
#include "framework/HtmlHelpRouter.h"
#include "framework/PrintReports.h"
#include "framework/WindowPanel.h"
#include "framework/fmEnvelop.h"
#include "framework/fmFolderFieldDialog.h"
#include "framework/fmManager.h"
#include "framework/fmCard.h"
#include "framework/fmSQLHistory.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainServices.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace zx {

namespace {

TfmMain* g_fmMain = nullptr;

bool isAdmin(const QString& login)
{
    return login.compare(QStringLiteral("Admin"), Qt::CaseInsensitive) == 0;
}

void collectActions(const QList<QAction*>& actions, QList<QAction*>& into)
{
    for (QAction* action : actions) {
        into.append(action);
        if (QMenu* menu = action->menu())
            collectActions(menu->actions(), into);
    }
}

void hideByRights(QAction* action)
{
    const QString name = action->objectName();
    if (name.size() > 2 && name != QLatin1String(kServiceDocSearchItem))
        action->setVisible(false);
    if (QMenu* menu = action->menu()) {
        const QList<QAction*> children = menu->actions();
        for (QAction* child : children)
            hideByRights(child);
    }
}

} // namespace

TfmMain* fmMain()
{
    return g_fmMain;
}

std::vector<TMenuRight> MenuRightsOf(TDataSet& tbAccess)
{
    std::vector<TMenuRight> rows;
    if (!tbAccess.active())
        return rows;
    TField* objectType = tbAccess.fieldByName(QStringLiteral("objectType"));
    TField* name = tbAccess.fieldByName(QStringLiteral("name"));
    TField* canView = tbAccess.fieldByName(QStringLiteral("canView"));
    const TBookmark keep = tbAccess.getBookmark();
    tbAccess.disableControls();
    for (tbAccess.first(); !tbAccess.eof(); tbAccess.next())
        rows.push_back({objectType->asInteger(), name->asString(), canView->asInteger()});
    if (tbAccess.bookmarkValid(keep))
        tbAccess.gotoBookmark(keep);
    tbAccess.enableControls();
    return rows;
}

void ApplyMenuRights(QMenuBar* menuBar, const QString& login, const std::vector<TMenuRight>& rows)
{
    if (!menuBar || isAdmin(login))
        return;
    // The bars are redrawn once, when every item has its final visibility.
    struct Freeze {
        QWidget* w;
        bool was;
        explicit Freeze(QWidget* widget) : w(widget), was(widget->updatesEnabled()) { w->setUpdatesEnabled(false); }
        ~Freeze() { w->setUpdatesEnabled(was); }
    } freeze(menuBar);
    static const QStringList kept = {QStringLiteral("mnFile"), QStringLiteral("mnWindow"), QStringLiteral("mnHelp")};
    const QList<QAction*> top = menuBar->actions();
    for (QAction* action : top) {
        if (!kept.contains(action->objectName()))
            hideByRights(action);
    }
    QList<QAction*> all;
    collectActions(top, all);
    for (const TMenuRight& row : rows) {
        if ((row.objectType != 1 && row.objectType != 2) || row.canView != 1)
            continue;
        const QString name = QStringLiteral("mn") + row.name;
        for (QAction* action : std::as_const(all)) {
            if (action->objectName().compare(name, Qt::CaseInsensitive) == 0)
                action->setVisible(true);
        }
    }
}

TfmMain::TfmMain(const TMainContext& context, QWidget* parent) : QMainWindow(parent), m_context(context)
{
    setObjectName(QStringLiteral("fmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(ApplicationTitle());
    resize(1024, 720);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnClient"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_windowPanel = new TWindowPanel(central);
    layout->addWidget(m_mdi, 1);
    layout->addWidget(m_windowPanel);
    setCentralWidget(central);
    m_manager = new TfmManager(this, m_mdi,
                               m_context.settingsPath.isEmpty() ? TSettingsStore::DefaultSettingsPath()
                                                                : m_context.settingsPath);
    m_manager->setObjectName(QStringLiteral("fmManager"));
    m_manager->ExtendedMode = &extmode;
    // Print forms read their templates and data through the main connection.
    m_manager->printReports().setMainConnection(m_context.client);
    // Folder columns of every form choose through the one folder chooser.
    TFmInterface::setFolderFieldChooser([](const TFolderFieldChoice& choice) {
        auto* table = dynamic_cast<TJTable*>(choice.table);
        if (!table)
            throw Error(QStringLiteral("Folder chooser needs a server table (%1).").arg(choice.tableName));
        return TfmFolderFieldDialog::execute(table, choice.tableName, choice.idField, choice.nameField,
                                             choice.rootCaption, choice.showDeleted);
    });
    m_windowPanel->setManager(m_manager);
    // The task bar follows the document windows the manager registers.
    m_manager->OnAddForm = [this](QWidget* window) {
        m_windowPanel->Add(window);
        m_windowPanel->SetActiveForm(window);
    };
    m_manager->OnDeleteForm = [this](QWidget* window) { m_windowPanel->Delete(window); };
    m_manager->OnFormActivate = [this](QWidget* window) { m_windowPanel->SetActiveForm(window); };
    m_manager->OnFormUpdate = [this](QWidget*) { m_windowPanel->UpdateCaptions(); };

    const QString language = globalTranslator ? globalTranslator->languageCode() : QString();
    m_helpRouter =
        new THtmlHelpRouter(this, ProgramFilePath(QStringLiteral("help/") + THtmlHelpRouter::folderName(language)));

    m_fiSQLHistory = new TFmInterface(this, QStringLiteral("fiSQLHistory"));
    m_fiSQLHistory->FormClass = QLatin1String(TfmSQLHistory::kFormClass);
    m_fiSQLHistory->Caption = QStringLiteral("История SQL-запросов");
    if (m_context.client) {
        TfmSQLHistory::registerFormClass(*m_context.client);
        TfmCard::setConnection(m_context.client);
        TfmCard::registerClass();
    }

    m_mainMenu = new TMainMenu(this);
    m_mnFile = m_mainMenu->menu(QStringLiteral("mnFile"));
    m_mnWindow = m_mainMenu->menu(QStringLiteral("mnWindow"));
    m_mnHelp = m_mainMenu->menu(QStringLiteral("mnHelp"));
    m_mnSQLHistory = m_mainMenu->item(QStringLiteral("mnSQLHistory"));
    const auto own = [this](const char* name, void (TfmMain::*slot)()) {
        m_mainMenu->setHandler(QLatin1String(name), [this, slot] { (this->*slot)(); });
    };
    own("mnSQLHistory", &TfmMain::mnSQLHistoryClick);
    own("mnExit", &TfmMain::mnExitClick);
    own("mnCascade", &TfmMain::mnCascadeClick);
    own("mnHorizontal", &TfmMain::mnHorizontalClick);
    own("mnVertical", &TfmMain::mnVerticalClick);
    own("mnCloseAll", &TfmMain::mnCloseAllClick);
    own("mnMinimize", &TfmMain::mnMinimizeClick);
    own("mnUserManual", &TfmMain::mnUserManualClick);
    own("mnAbout", &TfmMain::mnAboutClick);
    m_windowPanel->setMnWindow(m_mnWindow);

    g_fmMain = this;
    FormCreate();
    TranslateComponent(this);
}

TfmMain::~TfmMain()
{
    if (g_fmMain == this)
        g_fmMain = nullptr;
    // Envelopes still open go before the manager and the task bar that
    // their closing would tell.
    m_manager->OnAddForm = nullptr;
    m_manager->OnDeleteForm = nullptr;
    m_manager->OnFormActivate = nullptr;
    m_manager->OnFormUpdate = nullptr;
    for (QMdiSubWindow* window : m_mdi->subWindowList())
        delete window;
    // The factory holds on to this window's connection, which may not
    // outlive it.
    if (m_context.client) {
        TfmManager::unregisterFormClass(QLatin1String(TfmSQLHistory::kFormClass));
        TfmManager::unregisterFormClass(QStringLiteral("TfmCard"));
        TfmCard::setConnection(nullptr);
    }
}

void TfmMain::FormCreate()
{
    if (m_context.client)
        m_context.client->setLogEnabled(true);
    accessValidator().setTbAccess(m_context.rights);
    accessValidator().setLogin(m_context.login);
    const QString folder =
        m_context.programFolder.isEmpty() ? QFileInfo(ProgramFilePath(QStringLiteral("extmode"))).absolutePath()
                                          : m_context.programFolder;
    setExtmode(ExtModeMarkerExists(folder));
    if (extmode())
        m_mnSQLHistory->setVisible(true);
    if (!isMultiServer() || extmode())
        m_mainMenu->item(QStringLiteral("mnRestore"))->setVisible(true);
    TAvailability::bindInterface(m_mnSQLHistory, m_fiSQLHistory->objectName());
    TAvailability::refresh(this);
    applyMenuRights();
    // The firmware uploads are service tools, whatever the rights say.
    for (const char* name : {"mnWriteFirmware", "mnWriteBCFirmware"})
        m_mainMenu->item(QLatin1String(name))->setVisible(extmode());

    // A settings file that cannot be read leaves the defaults; the store has
    // told the user already.
    if (m_context.client && !m_context.client->host().trimmed().isEmpty())
        m_manager->settings().setServer(m_context.client->host(), m_context.client->port());
    try {
        m_manager->loadSettings(true);
    } catch (...) {
    }
    Guarded([&] { m_manager->loadPosition(QString(), this, true); });
}

void TfmMain::applyMenuRights()
{
    if (m_context.tbAccess)
        ApplyMenuRights(menuBar(), m_context.login, MenuRightsOf(*m_context.tbAccess));
    // A single-customer server has no personal account, whatever a role grants;
    // the rights come again after each re-authentication, so this does too.
    if (!isMultiServer())
        m_mainMenu->item(QStringLiteral("mnPersonalAccount"))->setVisible(false);
}

bool TfmMain::isMultiServer() const
{
    return m_context.client && m_context.client->isMultiServer();
}

void TfmMain::mnExitClick()
{
    close();
}

void TfmMain::mnAboutClick()
{
    QString text = ApplicationTitle();
    if (m_context.client && !m_context.client->clientVersion().isEmpty())
        text += QStringLiteral("\n") + TranslateFmt(QStringLiteral("Версия: %"), {m_context.client->clientVersion()});
    ShowInfo(text);
}

void TfmMain::mnCascadeClick()
{
    m_manager->cascade();
}

void TfmMain::mnHorizontalClick()
{
    m_manager->tileHorizontal();
}

void TfmMain::mnVerticalClick()
{
    m_manager->tileVertical();
}

void TfmMain::mnCloseAllClick()
{
    m_manager->closeAll();
}

void TfmMain::mnSQLHistoryClick()
{
    // The list key: a second click brings the open console forward.
    m_fiSQLHistory->open({}, QStringLiteral("0"), false);
}

void TfmMain::mnMinimizeClick()
{
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    for (QMdiSubWindow* w : windows)
        TWindowPanel::minimizeWindow(w);
}

void TfmMain::mnUserManualClick()
{
    m_helpRouter->showContents();
}

bool TfmMain::FormCloseQuery()
{
    // A program about to be replaced must not ask its forms: the installer is
    // already waiting for it to end.
    if (m_context.client && (m_context.client->isUpdateRequired() || m_context.client->isAppServerTooOld()))
        return true;
    return m_manager->closeAll();
}

void TfmMain::saveSettings()
{
    try {
        if (globalTranslator)
            m_manager->putValue(QString(), QString(), QStringLiteral("language_code"),
                                globalTranslator->languageCode());
        m_manager->saveSettings();
    } catch (const Error& e) {
        if (extmode())
            ShowWarning(QStringLiteral("TfmMain.FormCloseQuery, fmManager.putValue: ") + e.message());
    } catch (const std::exception& e) {
        if (extmode())
            ShowWarning(QStringLiteral("TfmMain.FormCloseQuery, fmManager.putValue: ") + QString::fromLocal8Bit(e.what()));
    }
}

bool TfmMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked)
        applicationModalBegin();
    else if (event->type() == QEvent::WindowUnblocked)
        applicationModalEnd();
    return QMainWindow::event(event);
}

void TfmMain::applicationModalBegin()
{
    if (modalOpen)
        return;
    modalOpen = true;
    if (auto* envelope = qobject_cast<TfmEnvelop*>(m_mdi->activeSubWindow()))
        envelope->FormDeactivate();
    if (OnModalChange)
        OnModalChange(true);
}

void TfmMain::applicationModalEnd()
{
    if (!modalOpen)
        return;
    modalOpen = false;
    if (auto* envelope = qobject_cast<TfmEnvelop*>(m_mdi->activeSubWindow()))
        envelope->FormActivate();
    if (OnModalChange)
        OnModalChange(false);
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The update goes before the settings: a failed installation is told
    // every time and the closing goes on, so nothing the user set is lost.
    if (pendingUpdate && installUpdate) {
        try {
            installUpdate();
        } catch (const Abort&) {
        } catch (const Error& e) {
            ShowWarningFmt(QStringLiteral("Не удалось установить обновление (%)."), {e.message()});
        } catch (const std::exception& e) {
            ShowWarningFmt(QStringLiteral("Не удалось установить обновление (%)."), {QString::fromLocal8Bit(e.what())});
        }
    }
    saveSettings();
    event->accept();
}

} // namespace zx
