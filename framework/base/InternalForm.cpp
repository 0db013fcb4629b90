/*
 * Closes a form in a fixed order: the interface may refuse, then release runs, the interface is
 * told, and the form is freed.
 */
#include "framework/base/InternalForm.h"

#include "framework/base/FmInterface.h"

#include <QCloseEvent>

namespace zx {

bool TInternalForm::closeThroughInterface(QCloseEvent* event, TFmInterface* fi, bool modal, bool& closed,
                                          const std::function<void(TCloseAction action)>& release)
{
    if (closed) {
        event->accept();
        return false;
    }
    const TCloseAction action = fi ? fi->doFormClose(this, TCloseAction::Free) : TCloseAction::Free;
    if (action == TCloseAction::None) {
        event->ignore();
        return false;
    }
    // Set before the callbacks, so a close arriving from within them is accepted without releasing
    // twice.
    closed = true;
    if (release)
        release(action);
    if (fi)
        fi->formClosed(this);
    // Deferred, because the form's own close event is still being handled.
    if (!modal)
        deleteLater();
    event->accept();
    return true;
}

} // namespace zx
