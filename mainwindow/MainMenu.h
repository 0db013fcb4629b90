#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

namespace zx {

// One place of an item in a menu or on the quick-launch bar.
struct TMenuEntry {
    QString name;
    QString caption;
    // Invisible until start-up or the rights show it.
    bool hidden = false;
    // A separator line goes before it.
    bool beginGroup = false;
};

struct TMenuTop {
    QString name;
    QString caption;
    QList<TMenuEntry> items;
};

// The main menu bar, top menus in bar order.
const QList<TMenuTop>& MainMenuTree();
// The quick-launch bar: names of items of the tree, in order.
const QList<TMenuEntry>& QuickLaunchEntries();

// What a command leads to.
enum class TMenuTargetKind {
    Interface, // the list of an entity interface, key "0", not modal
    Dialog,    // a window its subsystem registers under this name
    MainWindow // a command the main window carries out itself
};

struct TMenuTarget {
    TMenuTargetKind kind = TMenuTargetKind::Interface;
    QString name;
};

// "mn<Name>" opens "fi<Name>" unless the item is one of the known exceptions.
TMenuTarget MenuTargetOf(const QString& itemName);

// The main window's menu bar and quick-launch bar over one set of actions,
// each a child of the window named "mn" + the interface object's name, so the
// rights find it by name and one visibility holds wherever it is linked.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    explicit TMainMenu(QMainWindow* owner);

    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QToolBar* quickLaunch() const { return m_quickLaunch; }

    // The main window's own commands; the other commands open their target.
    void setHandler(const QString& name, std::function<void()> handler);

    // Every command whose window is not in this build is disabled with the tip.
    void refreshAvailability();

    // Shows the quick-launch bar's separators only between groups that have
    // a visible command; runs by itself whenever a command is shown or hidden.
    void tidyQuickLaunch();

private:
    void click(const QString& name);

    QMainWindow* m_owner;
    QToolBar* m_quickLaunch = nullptr;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, std::function<void()>> m_handlers;
};

} // namespace zx
