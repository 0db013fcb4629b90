#include "bench/FormBenchKit.h"

#include "bench/BenchKit.h"

#include "framework/base/FmInterface.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace zx::bench {

FormSetUp::FormSetUp(TJClient& client, const QString& settingsFile) : m_manager(nullptr, nullptr, settingsFile)
{
    accessValidator().setTbAccess(&m_noRows);
    accessValidator().setLogin(QStringLiteral("Admin"));
    TfmTable::registerFormClass(client);
}

FormSetUp::~FormSetUp()
{
    TfmTable::unregisterFormClass();
}

bool GridFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || painted)
        return false;
    QAbstractItemView* pane = m_form->grid ? m_form->grid->pane(TGridPaneSide::Center) : nullptr;
    if (!pane || watched != pane->viewport() || !m_form->table.active() || m_form->table.isEmpty()
        || pane->model() == nullptr || pane->model()->rowCount() == 0)
        return false;
    watched->removeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    painted = true;
    return true;
}

double openListUntilPainted(TFmInterface& fi, const QString& what)
{
    QElapsedTimer timer;
    timer.start();
    auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
    if (!form)
        fail(QStringLiteral("the %1 did not open").arg(what));
    GridFirstPaint watch(form);
    processEventsUntil(&watch, [&] { return watch.painted; },
                       QStringLiteral("the %1 never painted its rows").arg(what));
    const double seconds = timer.nsecsElapsed() / 1e9;
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

} // namespace zx::bench
