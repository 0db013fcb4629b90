/*
 * Keeps the list of open forms and acts on them as a group: wrapping them in envelopes, shading
 * inactive ones, tiling, cascading and closing them. A form enters the list through addForm and
 * leaves it through deleteForm or its own destruction; the arranging and closing methods walk that
 * same list. Wherever a form may or may not sit in an envelope, envelopeOf decides whether the
 * envelope or the bare form is handled. Shading works in pairs: formDeactivate records the
 * palettes it changes, formActivate uses up the record, and deleteForm discards it. Documents are
 * opened by turning a table id into a table name and that into the name of a registered interface.
 */
#include "framework/base/fmManager.h"

#include "core/query/DatabaseStructure.h"
#include "core/text/DocumentLink.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmEnvelop.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <map>

namespace zx {

namespace {

// A static inside a function is built on first use, so the list exists however early the first
// manager is created.
std::vector<TfmManager*>& managerList()
{
    static std::vector<TfmManager*> list;
    return list;
}

// Built on first use as well, so form classes can be registered during static initialisation in
// any order.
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
    // The list holds bare pointers, so the destructor has to take this one out again.
    managerList().push_back(this);
    if (m_mdiArea) {
        // Document windows never push the area into scrolling: a maximised
        // one follows the area's size instead.
        m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_viewport = m_mdiArea->viewport();
        m_viewport->installEventFilter(this);
    }
}

TfmManager::~TfmManager()
{
    auto& list = managerList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<TfmManager*>& TfmManager::managers()
{
    return managerList();
}

// Names are folded to lower case here, in removal and in lookup, so case never matters.
// Registering a name again replaces its factory.
void TfmManager::registerFormClass(const QString& className, TFormFactory factory)
{
    factories()[className.toLower()] = std::move(factory);
}

void TfmManager::unregisterFormClass(const QString& className)
{
    factories().erase(className.toLower());
}

// The result points into the map: other registrations do not move it, but unregistering this class
// leaves it dangling.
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

TfmEnvelop* TfmManager::envelopeOf(const QWidget* form)
{
    return TfmEnvelop::of(form);
}

void TfmManager::putFormAside(QWidget* form, bool minimize)
{
    if (TfmEnvelop* e = envelopeOf(form)) {
        if (minimize)
            e->minimize();
        else
            e->hide();
    } else if (minimize) {
        form->showMinimized();
    } else {
        form->hide();
    }
}

void TfmManager::envelope(QWidget* form)
{
    if (m_mdiArea) {
        // The constructor takes its form from this static and raises an error when it is empty, so
        // it is set first.
        TfmEnvelop::current_enveloped_fm = form;
        auto* envelope = new TfmEnvelop(m_mdiArea, this);
        envelope->show();
    } else {
        // Without an envelope the form itself is the window; closing it destroys it, and the
        // destroyed handler from addForm then clears any entry left.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    }
}

QWidget* TfmManager::windowOf(QWidget* form) const
{
    if (TfmEnvelop* e = envelopeOf(form))
        return e;
    return form;
}

bool TfmManager::isRegistered(const QWidget* form) const
{
    // Null is refused first, because an entry whose guard has cleared would otherwise compare
    // equal to it.
    return form && std::any_of(m_forms.begin(), m_forms.end(), [form](const auto& f) { return f.data() == form; });
}

// Adding a form twice has no effect. OnAddForm is told only about forms in an envelope, and only
// once the form is on the list.
void TfmManager::addForm(QWidget* form)
{
    if (!form || isRegistered(form))
        return;
    TfmEnvelop* e = envelopeOf(form);
    if (e)
        e->updateCaption();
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

void TfmManager::deleteForm(QWidget* form)
{
    auto it = std::find_if(m_forms.begin(), m_forms.end(), [form](const auto& f) { return f.data() == form; });
    if (it == m_forms.end())
        return;
    // The entry goes before the callback runs, so a listener already sees the list without this
    // form, and a second call for the form returns above without saving again.
    m_forms.erase(it);
    if (TfmEnvelop* e = envelopeOf(form); e && OnDeleteForm)
        OnDeleteForm(e);
    m_settings->saveProperties(form);
    m_settings->saveStoredPosition(form);
    dropShade(form);
}

// ---------------------------------------------------------------------------
// Shading of inactive forms

namespace {

// The controls that show the window colour: panels, grids, tree lists,
// inspectors, memos, charts and edit boxes. Their colour is the role given.
bool shadeRole(QWidget* w, QPalette::ColorRole& role)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
        return false; // painted by its scroll area's colour
    if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
        role = QPalette::Base;
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) {
        role = QPalette::Base;
        return true;
    }
    // Only a plain QWidget, not a subclass, or any kind of QFrame counts as a panel, and only if
    // it fills its own background.
    if (w->autoFillBackground() && (w->metaObject() == &QWidget::staticMetaObject || qobject_cast<QFrame*>(w))) {
        role = w->backgroundRole();
        return true;
    }
    return false;
}

QColor colorOf(const QWidget* w, QPalette::ColorRole role)
{
    // The active group is read whatever state the window is in, so comparisons do not depend on
    // focus.
    return w->palette().color(QPalette::Active, role);
}

void paint(QWidget* w, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = w->palette();
    // Without a group argument this sets the colour for the active, inactive and disabled groups
    // alike.
    p.setColor(role, color);
    w->setPalette(p);
}

} // namespace

QColor TfmManager::windowColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor TfmManager::shadeColor()
{
    // Each channel drops by 20 and stops at 0: 255 becomes 235, 10 becomes 0.
    const QColor c = windowColor();
    return QColor(qMax(0, c.red() - 20), qMax(0, c.green() - 20), qMax(0, c.blue() - 20));
}

bool TfmManager::isShaded(const QWidget* form) const
{
    return std::any_of(m_shades.begin(), m_shades.end(), [form](const TShadowForm& s) { return s.form == form; });
}

void TfmManager::formDeactivate(QWidget* form)
{
    if (!form)
        return;
    const QColor window = windowColor();
    const QColor shade = shadeColor();
    TShadowForm record;
    record.form = form;
    form->update();
    // The form goes before its children: a child that inherits its window colour from the form is
    // shaded along with it, fails the test below and needs no record of its own.
    if (colorOf(form, QPalette::Window) == window) {
        record.formShaded = true;
        record.formPalette = form->palette();
        paint(form, QPalette::Window, shade);
    }
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    for (QWidget* w : children) {
        QPalette::ColorRole role = QPalette::Base;
        if (!shadeRole(w, role) || colorOf(w, role) != window)
            continue;
        // The palette is stored before painting, since it is what formActivate puts back.
        record.controls.push_back({w, role, w->palette()});
        paint(w, role, shade);
    }
    // A record that changed nothing is not kept; formActivate relies on this when it takes the
    // first match.
    if (record.formShaded || !record.controls.empty())
        m_shades.push_back(std::move(record));
}

void TfmManager::formActivate(QWidget* form)
{
    // The first record is the one that changed anything: a second
    // deactivation found everything shaded already and kept none.
    const auto it =
        std::find_if(m_shades.begin(), m_shades.end(), [form](const TShadowForm& s) { return s.form == form; });
    if (it != m_shades.end()) {
        const QColor shade = shadeColor();
        if (form) {
            form->update();
            if (it->formShaded && colorOf(form, QPalette::Window) == shade)
                form->setPalette(it->formPalette);
        }
        // Only what still shows the shade: a colour the program set meanwhile
        // stays.
        for (const TShadedControl& c : it->controls)
            if (c.control && colorOf(c.control, c.role) == shade)
                c.control->setPalette(c.palette);
        m_shades.erase(it);
        if (form)
            form->repaint();
    }
    // Listeners hear of the activation even when the form had no shade to lift.
    if (OnFormActivate && form)
        OnFormActivate(windowOf(form));
}

void TfmManager::dropShade(const QWidget* form)
{
    // Records of forms already destroyed are swept out along with the one asked for.
    m_shades.erase(std::remove_if(m_shades.begin(), m_shades.end(),
                                  [form](const TShadowForm& s) { return !s.form || s.form == form; }),
                   m_shades.end());
}

void TfmManager::formUpdate(QWidget* form)
{
    if (TfmEnvelop* e = envelopeOf(form))
        e->updateCaption();
    if (OnFormUpdate)
        OnFormUpdate(windowOf(form));
}

// Stops at the first form that refuses; those closed before it stay closed. The result is true
// only if the list ends up empty.
bool TfmManager::closeAll()
{
    for (int i = formCount() - 1; i >= 0; --i) {
        // Closing one form may take others with it: if three shrink to one at index 2, index 1 is
        // skipped and index 0 still handled.
        if (i >= formCount())
            continue;
        const int before = formCount();
        // A guarded copy, because close may destroy the form and remove its entry.
        QPointer<QWidget> form = m_forms[size_t(i)];
        const bool agreed = !form || windowOf(form)->close();
        if (formCount() != before)
            continue;
        if (!agreed)
            return false;
        // A dialog kept hidden for its next use agrees to close and leaves
        // only when destroyed: it must not hold the program open.
        deleteForm(form);
    }
    return m_forms.empty();
}

TFmInterface* TfmManager::findFmInterface(const QString& name)
{
    // A blank name finds nothing, so an interface without a name is never matched by accident.
    if (name.trimmed().isEmpty())
        return nullptr;
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return fi;
    return nullptr;
}

void TfmManager::useSchemaOf(TJClient* connection)
{
    if (!connection) {
        TableNameById = nullptr;
        return;
    }
    // The lambda keeps the bare pointer, so the connection must outlive it or be released first by
    // a call with null. The schema is asked at each lookup, not here.
    TableNameById = [connection](int tableId) {
        // An id the schema does not know names no table; a schema that cannot
        // be fetched is the connection's error and goes to the caller.
        for (const auto& table : DatabaseStructureOf(*connection).getTables())
            if (table->table_id == tableId)
                return table->name;
        return QString();
    };
}

void TfmManager::openDocument(const QString& docRef, bool modal)
{
    const int tableId = ExtractDocTableId(docRef);
    const int recordId = ExtractDocRecId(docRef);
    // With no lookup installed or an unknown id the name is empty and the call ends quietly. A
    // known table without a card interface, or a record id of 0, raises an error instead.
    const QString tableName = TableNameById ? TableNameById(tableId) : QString();
    if (tableName.size() <= 2)
        return;
    // The first two characters of the table name are replaced: "tbOrders" leads to "fiOrdersCard".
    TFmInterface* fi = findFmInterface(QStringLiteral("fi") + tableName.mid(2) + QStringLiteral("Card"));
    if (!fi || recordId == 0)
        RaiseError(QStringLiteral("Не удалось найти форму документа."));
    fi->open({}, QString::number(recordId), modal);
}

void TfmManager::openDocumentById(int tableId, int recordId, bool modal)
{
    // Table 7 and record 42 become "7-42", so both ways of opening share the same checks.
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
    // Every envelope returns to the normal state before any is placed, as the bounds set below are
    // meant for that state.
    for (const auto& f : m_forms)
        if (TfmEnvelop* e = envelopeOf(f))
            e->setState(0);
    const QRect r = clientRect();
    const int n = formCount();
    int k = 0;
    // Bottom of the window stack first, so the active window ends on top.
    for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        auto* e = qobject_cast<TfmEnvelop*>(w);
        // Windows in the area that hold no registered form are left alone and use up no step.
        if (!(e && isRegistered(e->wrappedForm())) && !isRegistered(w->widget()))
            continue;
        // Each window moves 25 pixels on and all are shortened to match: three forms in a 1000 by
        // 700 area get 950 by 650, and the last, at 50, 50, ends at the area's corner.
        w->setGeometry(25 * k, 25 * k, r.width() - 25 * (n - 1), r.height() - 25 * (n - 1));
        ++k;
    }
}

// Returns columns, then rows. Up to three forms share one row; five give two rows (the root cut to
// a whole number) and columns grow from 2 to 3, as 2 by 2 is too few. Zero forms give zero
// columns, which tile turns away.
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
    // The same grid with its sides swapped: five forms stand in two columns and three rows.
    tile(rows, columns);
}

void TfmManager::tile(int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return;
    const QRect r = clientRect();
    const double cellWidth = double(r.width()) / columns;
    const double cellHeight = double(r.height()) / rows;
    for (int i = 0; i < formCount(); ++i) {
        QWidget* form = m_forms[size_t(i)];
        // A cleared entry still uses up its index, so its cell stays empty.
        if (!form)
            continue;
        // Cells fill row by row. Positions are cut to whole pixels only after multiplying, so
        // rounding does not add up: in 1000 pixels with three columns the third starts at 666, not
        // at a sum of rounded widths.
        const QRect bounds(int(cellWidth * (i % columns)), int(cellHeight * (i / columns)), int(cellWidth),
                           int(cellHeight));
        if (TfmEnvelop* e = envelopeOf(form)) {
            e->setState(0);
            e->setGeometry(bounds);
        } else {
            form->setGeometry(bounds);
        }
    }
}

// Runs whenever the document area's viewport changes size, through the event filter the
// constructor installs.
void TfmManager::updateMaximized()
{
    for (const auto& f : m_forms)
        if (TfmEnvelop* e = envelopeOf(f); e && e->isOwnMaximized())
            e->fitMaximized();
}

void TfmManager::saveSettings()
{
    // The owner's own properties and position are stored only if it is a widget; the store is
    // saved either way.
    if (auto* main = qobject_cast<QWidget*>(parent())) {
        m_settings->saveProperties(main);
        m_settings->savePosition(QString(), main);
    }
    m_settings->saveSettings();
}

bool TfmManager::eventFilter(QObject* watched, QEvent* event)
{
    if (m_viewport && watched == m_viewport.data() && event->type() == QEvent::Resize)
        updateMaximized();
    // The resize is only observed: the base filter lets the event go on to the viewport.
    return QObject::eventFilter(watched, event);
}

} // namespace zx
