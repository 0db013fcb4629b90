#include "bench/FormBenchKit.h"

#include "bench/BenchKit.h"

#include "framework/base/FmInterface.h"
#include "framework/controls/FolderTree.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace zx::bench {

namespace {

int& offscreenUnlessSet(int& argc)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

FormBenchApplication::FormBenchApplication(int& argc, char* argv[], const char* program)
    : QApplication(offscreenUnlessSet(argc), argv)
{
    setProgramName(program);
}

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

bool TreeListFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_inside)
        return false;
    QAbstractItemView* pane = m_form->grid ? m_form->grid->pane(TGridPaneSide::Center) : nullptr;
    QAbstractItemView* tree = m_form->treeList;
    bool* flag = nullptr;
    if (!gridPainted && pane && watched == pane->viewport() && m_form->table.active() && !m_form->table.isEmpty()
        && pane->model() && pane->model()->rowCount() > 0)
        flag = &gridPainted;
    else if (!treePainted && tree && watched == tree->viewport() && m_form->tbTree.active() && tree->model()
             && tree->model()->rowCount() > 0)
        flag = &treePainted;
    if (!flag)
        return false;
    m_inside = true;
    QCoreApplication::sendEvent(watched, event);
    m_inside = false;
    *flag = true;
    return true;
}

bool ViewportPainted::eventFilter(QObject* watched, QEvent* event)
{
    if (painted || event->type() != QEvent::Paint || watched != m_viewport || !m_ready())
        return false;
    // The paint goes on to the view; the wait ends after it.
    m_viewport->removeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::sendEvent(m_viewport, event);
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

double openTreeListUntilPainted(TFmInterface& fi, const QString& what)
{
    QElapsedTimer timer;
    timer.start();
    auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
    if (!form)
        fail(QStringLiteral("the %1 did not open").arg(what));
    TreeListFirstPaint watch(form);
    processEventsUntil(&watch, [&] { return watch.done(); },
                       QStringLiteral("the %1 never painted its folders and rows").arg(what));
    const double seconds = timer.nsecsElapsed() / 1e9;
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

ListLoad openListOnce(TJClient& client, TFmInterface& fi, const QString& what,
                      const std::function<void(const TfmTable& form)>& check)
{
    ListLoad list;
    auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
    if (!form)
        fail(QStringLiteral("the %1 did not open").arg(what));
    form->Timer->stop();
    form->timerTick();
    list.sql = form->table.sqlText();
    list.params = form->table.queryParams();
    list.rows = form->table.recordCount();
    check(*form);
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    timedFetch(client, list.sql, list.rows, list.params);
    return list;
}

void compareListWithBareFetch(TJClient& client, TFmInterface& fi, const ListLoad& list, int runs, const char* what,
                              const char* rowsNoun, const char* formNoun)
{
    compareWithBareFetch(
        runs, what, [&] { return timedFetch(client, list.sql, list.rows, list.params); },
        [&] { return openListUntilPainted(fi, QString::fromUtf8(what)); },
        [&](int run, double l, double b) {
            std::printf("run %d, %d %s: %s open to first paint %.3f s, bare fetch %.3f s, ratio %.2f\n", run, list.rows,
                        rowsNoun, formNoun, l, b, l / b);
        });
}

TFmInterface& installedInterface(const QString& name, const QString& what)
{
    TFmInterface* fi = TfmManager::findFmInterface(name);
    if (!fi)
        fail(QStringLiteral("the %1 was not installed").arg(what));
    return *fi;
}

int statementRowCount(TJClient& client, const TfmTable& form)
{
    return selectCount(client, QStringLiteral("select count(*) from (") + form.table.sqlText() + QStringLiteral(")"),
                       form.table.queryParams());
}

int requireAllStatementRows(TJClient& client, const TfmTable& form, const QString& what)
{
    const int rows = statementRowCount(client, form);
    if (form.table.recordCount() != rows)
        fail(QStringLiteral("%1 shows %2 rows, its statement gives %3").arg(what).arg(form.table.recordCount()).arg(rows));
    return rows;
}

} // namespace zx::bench
