#pragma once

#include "core/data/JTable.h"
#include "tasks/provider/BugTrackerRules.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDialog;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace zx {

class TFmInterface;
class TJTransport;
struct TBugTrackerInfo;

// What a request row of the list carries for its drawing.
enum TBugTrackerRole {
    kBtIdRole = Qt::UserRole + 1,
    kBtTaskNoRole,
    kBtTypeRole,
    kBtAuthorRole,
    kBtDateRole,
    kBtPrivateRole,
    kBtPriorityRole,
    kBtMessageRole,
    kBtIncomingRole,
    kBtMessageAuthorRole,
    kBtGroupRole, // true on a status row
};

// "Bug Tracker": the customer's requests at the provider's support desk,
// grouped by status, each row drawn as a card of three lines. Everything is
// read over the support connection; the application server is asked only
// who this installation is.
class TfmBugTracker : public QWidget {
    Q_OBJECT
public:
    static constexpr char kFormClass[] = "TfmBugTracker";

    TfmBugTracker(TFmInterface* fi, TJTransport& support, TBugTrackerInfo& info, QWidget* parent = nullptr);
    ~TfmBugTracker() override;

    static void registerFormClass();
    static void unregisterFormClass();

    // "Обновить" (and the first load): the identity is made sure of, then
    // the requests and their types come in one batch. A failure is shown and
    // the rows stay.
    void load();
    // "Создать заявку": the registration first while the person is unknown.
    void createRequest();
    // Double-click: the request's card.
    void openRequest(int id);

    // Supplies the support identity while the client id is unknown; the
    // main window's connections by default.
    std::function<void(TBugTrackerInfo&)> Identify;
    // Opens the new request window; through fiBugTrackerCardNew by default.
    std::function<void()> OpenNewRequest;
    // Runs the registration and settings dialogs; exec by default.
    static std::function<int(QDialog&)>& execRegistration();

    QTreeView* grid() const { return m_grid; }
    QStandardItemModel* model() const { return m_model; }
    QPushButton* btCreate() const { return m_btCreate; }
    QPushButton* btRefresh() const { return m_btRefresh; }
    QPushButton* btSettings() const { return m_btSettings; }
    TJTable& table() { return m_table; }
    TJTable& types() { return m_types; }
    bool loaded() const { return m_loaded; }
    // The request row of that id; nullptr when it is not listed.
    QStandardItem* requestItem(int id) const;
    // The badge width used for every row.
    int badgeWidth();

    // The open list, for the new request window to reload; nullptr when none.
    static TfmBugTracker* openList();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();

    class TRowDelegate;
    TFmInterface* m_fi;
    TJTransport& m_support;
    TBugTrackerInfo& m_info;
    TJTable m_table;
    TJTable m_types;
    QStandardItemModel* m_model = nullptr;
    QTreeView* m_grid = nullptr;
    QPushButton* m_btCreate = nullptr;
    QPushButton* m_btRefresh = nullptr;
    QPushButton* m_btSettings = nullptr;
    QCheckBox* m_cbMine = nullptr;
    QCheckBox* m_cbArchive = nullptr;
    TBugTrackerBadgeWidth m_badgeWidth;
    bool m_loaded = false;
    bool m_positionLoaded = false;
    bool m_closed = false;
};

} // namespace zx
