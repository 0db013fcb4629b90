/*
 * Tracks the open form windows, held as subwindows of an MDI area or as free windows when there is
 * no area. envelope() shows a form, addForm() registers it, and deleteForm() drops it and saves
 * its properties and position; closing and arranging then work from the m_forms list. Its entries
 * are guarded pointers, so code walking the list has to allow for a null one. The list of managers
 * and the table of form factories are shared by the whole process.
 */
#include "framework/fmManager.h"

#include "core/text/DocumentLink.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/FmInterface.h"
#include "framework/PrintReports.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <map>

namespace zx {

namespace {

// A function-local static is built on first use, so it is ready even when called from another
// file's static initialiser.
std::vector<TfmManager*>& managerList()
{
    static std::vector<TfmManager*> list;
    return list;
}

std::map<QString, TfmManager::TFormFactory>& factories()
{
    static std::map<QString, TfmManager::TFormFactory> map;
    return map;
}

} // namespace

TfmManager::TfmManager(QObject* owner, QMdiArea* mdiArea, const QString& settingsPath)
    : QObject(owner)
    , m_mdiArea(mdiArea)
    , m_settings(std::make_unique<TSettingsStore>(settingsPath))
{
    managerList().push_back(this);
    if (m_mdiArea) {
        // Document windows never push the area into scrolling: a maximised
        // one follows the area's size instead.
        m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_viewport = m_mdiArea->viewport();
        // Resize events of the viewport now pass through eventFilter(), which refits the maximised
        // windows.
        m_viewport->installEventFilter(this);
    }
}

TfmManager::~TfmManager()
{
    auto& list = managerList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

TPrintReports& TfmManager::printReports()
{
    if (!m_printReports)
        m_printReports = std::make_unique<TPrintReports>(*this);
    return *m_printReports;
}

const std::vector<TfmManager*>& TfmManager::managers()
{
    return managerList();
}

// Keys are lower-cased here, in the removal and in the lookup, so class names match in any case.
// Registering a name twice replaces the earlier factory.
void TfmManager::registerFormClass(const QString& className, TFormFactory factory)
{
    factories()[className.toLower()] = std::move(factory);
}

void TfmManager::unregisterFormClass(const QString& className)
{
    factories().erase(className.toLower());
}

// The pointer leads into the map itself: registering other classes leaves it valid, but
// unregistering this class makes it dangle.
const TfmManager::TFormFactory* TfmManager::findFormClass(const QString& className)
{
    auto it = factories().find(className.toLower());
    return it == factories().end() ? nullptr : &it->second;
}

TFmInterface* TfmManager::requestedInterface() const
{
    if (!m_request.requestInterface)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    return m_request.requestInterface;
}

// addSubWindow() makes the form a child of its subwindow, so the parent's type tells whether the
// form is enveloped. A free form or a null one gives null.
QMdiSubWindow* TfmManager::envelopeOf(const QWidget* form)
{
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

void TfmManager::envelope(QWidget* form)
{
    if (m_mdiArea) {
        QMdiSubWindow* window = m_mdiArea->addSubWindow(form);
        // Closing deletes the subwindow and the form inside it; a free form gets the same
        // attribute itself.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    } else {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    }
}

QWidget* TfmManager::windowOf(QWidget* form) const
{
    if (QMdiSubWindow* e = envelopeOf(form))
        return e;
    return form;
}

bool TfmManager::isRegistered(const QWidget* form) const
{
    return form && std::any_of(m_forms.begin(), m_forms.end(), [form](const auto& f) { return f.data() == form; });
}

// A null or already registered form is ignored, so neither the list nor OnAddForm sees a form
// twice in a row. The callback runs only for forms inside a subwindow.
void TfmManager::addForm(QWidget* form)
{
    if (!form || isRegistered(form))
        return;
    QMdiSubWindow* e = envelopeOf(form);
    if (e)
        e->setWindowTitle(form->windowTitle());
    m_forms.emplace_back(form);
    // A form destroyed without closing must not stay behind as a dead entry.
    // QWidget announces its destruction before its guards are cleared, so
    // the entry is matched by address.
    connect(form, &QObject::destroyed, this, [this, form] {
        m_forms.erase(std::remove_if(m_forms.begin(), m_forms.end(),
                                     [form](const auto& f) { return !f || f.data() == form; }),
                      m_forms.end());
    });
    if (e && OnAddForm)
        OnAddForm(e);
}

// The form must still be alive, as its envelope is looked up and its settings are saved here. An
// unregistered form returns early, so a repeated call saves nothing twice.
void TfmManager::deleteForm(QWidget* form)
{
    auto it = std::find_if(m_forms.begin(), m_forms.end(), [form](const auto& f) { return f.data() == form; });
    if (it == m_forms.end())
        return;
    m_forms.erase(it);
    if (QMdiSubWindow* e = envelopeOf(form); e && OnDeleteForm)
        OnDeleteForm(e);
    m_settings->saveProperties(form);
    m_settings->saveStoredPosition(form);
}

void TfmManager::formActivate(QWidget* form)
{
    if (OnFormActivate)
        OnFormActivate(windowOf(form));
}

void TfmManager::formUpdate(QWidget* form)
{
    if (QMdiSubWindow* e = envelopeOf(form))
        e->setWindowTitle(form->windowTitle());
    if (OnFormUpdate)
        OnFormUpdate(windowOf(form));
}

// Closes from the newest entry back and stops with false at the first form that stays registered.
// Deletion on close is deferred to the event loop, so the count drops in time only if the form is
// unregistered while it closes.
bool TfmManager::closeAll()
{
    for (int i = formCount() - 1; i >= 0; --i) {
        // One close may remove several entries: if closing index 2 of three forms leaves one,
        // index 1 is skipped and the loop goes on with 0.
        if (i >= formCount())
            continue;
        const int before = formCount();
        QPointer<QWidget> form = m_forms[size_t(i)];
        if (form)
            windowOf(form)->close();
        if (formCount() == before)
            return false;
    }
    return m_forms.empty();
}

TFmInterface* TfmManager::findFmInterface(const QString& name)
{
    if (name.trimmed().isEmpty())
        return nullptr;
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return fi;
    return nullptr;
}

void TfmManager::openDocument(const QString& docRef, bool modal)
{
    const int tableId = ExtractDocTableId(docRef);
    const int recordId = ExtractDocRecId(docRef);
    const QString tableName = TableNameById ? TableNameById(tableId) : QString();
    // The first two characters of the table name are replaced by "fi" and "Card" is appended, so
    // "tbOrder" leads to "fiOrderCard". A name with nothing after its prefix ends the call
    // silently, whereas a missing interface or record id 0 raises an error.
    if (tableName.size() <= 2)
        return;
    TFmInterface* fi = findFmInterface(QStringLiteral("fi") + tableName.mid(2) + QStringLiteral("Card"));
    if (!fi || recordId == 0)
        RaiseError(QStringLiteral("Не удалось найти форму документа."));
    fi->open({}, QString::number(recordId), modal);
}

void TfmManager::openDocumentById(int tableId, int recordId, bool modal)
{
    openDocument(QString::number(tableId) + QLatin1Char('-') + QString::number(recordId), modal);
}

// ---------------------------------------------------------------------------
// Arrangement

QRect TfmManager::clientRect() const
{
    return m_mdiArea ? m_mdiArea->viewport()->rect() : QRect();
}

void TfmManager::cascade()
{
    if (!m_mdiArea)
        return;
    for (const auto& f : m_forms)
        if (QMdiSubWindow* e = envelopeOf(f))
            e->showNormal();
    // Each window is offset by 25 pixels and shrunk by the total offset, so the last one ends at
    // the area's edge. With three windows in 800 pixels, each is 750 wide and the last starts at
    // 50.
    const QRect r = clientRect();
    const int n = formCount();
    int k = 0;
    // Bottom of the window stack first, so the active window ends on top.
    for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (!isRegistered(w->widget()))
            continue;
        w->setGeometry(25 * k, 25 * k, r.width() - 25 * (n - 1), r.height() - 25 * (n - 1));
        ++k;
    }
}

// Up to three forms share one row. Beyond that, rows is the root rounded down and columns grow
// until all fit: 5 gives 3 by 2, 7 gives 4 by 2. Zero forms give zero columns, which tile() turns
// away.
std::pair<int, int> TfmManager::tileGrid(int n)
{
    if (n <= 3)
        return {n, 1};
    const int rows = int(std::sqrt(double(n)));
    int columns = rows;
    while (columns * rows < n)
        ++columns;
    return {columns, rows};
}

void TfmManager::tileHorizontal()
{
    const auto [columns, rows] = tileGrid(formCount());
    tile(columns, rows);
}

void TfmManager::tileVertical()
{
    const auto [columns, rows] = tileGrid(formCount());
    // The grid is passed with its sides swapped, so three forms stack in one column.
    tile(rows, columns);
}

void TfmManager::tile(int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return;
    const QRect r = clientRect();
    // Cell sizes stay fractional until each position is computed, so rounding does not add up:
    // with 1000 pixels in three columns, the third starts at 666.
    const double cellWidth = double(r.width()) / columns;
    const double cellHeight = double(r.height()) / rows;
    for (int i = 0; i < formCount(); ++i) {
        QWidget* form = m_forms[size_t(i)];
        if (!form)
            continue;
        // Cells fill row by row: with three columns, the form at index 4 lands in the second
        // column of the second row.
        const QRect bounds(int(cellWidth * (i % columns)), int(cellHeight * (i / columns)), int(cellWidth),
                           int(cellHeight));
        if (QMdiSubWindow* e = envelopeOf(form)) {
            e->showNormal();
            e->setGeometry(bounds);
        } else {
            form->setGeometry(bounds);
        }
    }
}

void TfmManager::updateMaximized()
{
    for (const auto& f : m_forms)
        if (QMdiSubWindow* e = envelopeOf(f); e && e->isMaximized())
            e->showMaximized();
}

bool TfmManager::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; the base class result lets the viewport still receive it.
    if (m_viewport && watched == m_viewport.data() && event->type() == QEvent::Resize)
        updateMaximized();
    return QObject::eventFilter(watched, event);
}

} // namespace zx
