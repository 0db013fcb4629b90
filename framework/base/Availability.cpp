/*
 * Answers whether the window behind a command can be opened, and enables or disables actions to
 * match. An interface counts when TfmManager finds it and has a form class registered for it; a
 * dialog counts while its name is in the set kept here. The bind functions store the target's name
 * as a dynamic property on the action, and refresh() finds those properties again by walking the
 * object tree, so no list of actions has to be kept.
 */
#include "framework/base/Availability.h"

#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace zx {

namespace {

// Built on the first call, so a library may register its dialogs from a static initializer,
// whatever order those run in.
QSet<QString>& dialogs()
{
    static QSet<QString> set;
    return set;
}

} // namespace

QString TAvailability::notImplementedTip()
{
    return Translate(QStringLiteral("Не реализовано в этой версии"));
}

bool TAvailability::formClassAvailable(const QString& formClass)
{
    return !formClass.isEmpty() && TfmManager::findFormClass(formClass) != nullptr;
}

bool TAvailability::interfaceAvailable(const QString& fiName)
{
    const TFmInterface* fi = TfmManager::findFmInterface(fiName);
    return fi && formClassAvailable(fi->FormClass);
}

void TAvailability::registerDialog(const QString& name)
{
    // Lower case here, in removal and in lookup makes names case-insensitive: "FmStock" and
    // "fmstock" are one dialog.
    dialogs().insert(name.toLower());
}

void TAvailability::unregisterDialog(const QString& name)
{
    dialogs().remove(name.toLower());
}

bool TAvailability::dialogAvailable(const QString& name)
{
    return dialogs().contains(name.toLower());
}

void TAvailability::apply(QAction* action, bool available)
{
    if (!action)
        return;
    action->setEnabled(available);
    // An available action gets both tips cleared, and QAction then offers its caption as the
    // tooltip.
    const QString tip = available ? QString() : notImplementedTip();
    action->setToolTip(tip);
    action->setStatusTip(tip);
}

namespace {

const char* const kInterfaceProperty = "zxAvailabilityInterface";
const char* const kDialogProperty = "zxAvailabilityDialog";

// A menu and its own action lead to each other: each object is walked once.
void collect(QObject* root, QSet<QObject*>& seen, QSet<QAction*>& into)
{
    if (!root || seen.contains(root))
        return;
    seen.insert(root);
    if (auto* action = qobject_cast<QAction*>(root)) {
        into.insert(action);
        collect(action->menu(), seen, into);
    }
    if (auto* widget = qobject_cast<QWidget*>(root))
        for (QAction* action : widget->actions())
            collect(action, seen, into);
    for (QObject* child : root->children())
        collect(child, seen, into);
}

} // namespace

void TAvailability::bindInterface(QAction* action, const QString& fiName)
{
    action->setProperty(kInterfaceProperty, fiName);
    apply(action, available(action));
}

void TAvailability::bindDialog(QAction* action, const QString& dialogName)
{
    action->setProperty(kDialogProperty, dialogName);
    apply(action, available(action));
}

// An invalid property means no such binding. An action bound both ways needs both targets to be
// available.
bool TAvailability::available(const QAction* action)
{
    const QVariant fi = action->property(kInterfaceProperty);
    if (fi.isValid() && !interfaceAvailable(fi.toString()))
        return false;
    const QVariant dialog = action->property(kDialogProperty);
    if (dialog.isValid() && !dialogAvailable(dialog.toString()))
        return false;
    return true;
}

void TAvailability::refresh(QObject* root)
{
    if (!root)
        return;
    QSet<QObject*> seen;
    QSet<QAction*> actions;
    collect(root, seen, actions);
    // Actions without a binding are skipped, so their enabled state and tips stay as other code
    // set them.
    for (QAction* action : std::as_const(actions))
        if (action->property(kInterfaceProperty).isValid() || action->property(kDialogProperty).isValid())
            apply(action, available(action));
}

} // namespace zx
