/*
 * Tells whether a form, interface or dialog can be opened, and greys out actions whose target
 * cannot. Forms and interfaces are looked up in TfmManager, while dialogs count as available
 * between registerDialog and unregisterDialog, under names compared without regard to case. apply
 * then enables the action or explains why it is off.
 */
#include "framework/Availability.h"

#include "core/text/Translate.h"
#include "framework/FmInterface.h"
#include "framework/fmManager.h"

#include <QAction>
#include <QSet>

namespace zx {

namespace {

// Built on first use, so a registration made during static initialisation already finds the set.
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
    const QString tip = available ? QString() : notImplementedTip();
    action->setToolTip(tip);
    action->setStatusTip(tip);
}

} // namespace zx
