#pragma once

#include <QString>

class QAction;
class QObject;

namespace zx {

// Whether a window can be opened in this version. Decided from the
// registries at run time, so a subsystem that lands later lights up its menus
// without a menu edit.
class TAvailability {
public:
    // The tip of every command whose window is not built.
    static QString notImplementedTip();

    // An entity interface exists under the name and a form class is
    // registered for its FormClass.
    static bool interfaceAvailable(const QString& fiName);
    static bool formClassAvailable(const QString& formClass);

    // Dialogs of the subsystems register under a name of their own when
    // their library is linked in.
    static void registerDialog(const QString& name);
    static void unregisterDialog(const QString& name);
    static bool dialogAvailable(const QString& name);

    // Disables the command with the tip when the window is not available;
    // its visibility stays with its own rules.
    static void apply(QAction* action, bool available);

    // A command that leads to a window names it once; refresh() then decides
    // every such command under a main window, a form or a menu, whenever
    // the registries may have changed.
    static void bindInterface(QAction* action, const QString& fiName);
    static void bindDialog(QAction* action, const QString& dialogName);
    // Unbound commands are always available.
    static bool available(const QAction* action);
    static void refresh(QObject* root);
};

} // namespace zx
