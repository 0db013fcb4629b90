/*
 * Passes the calls of a form-creation handler on to what its cover is bound to. Query definitions
 * go through sel(), which raises an error when no selection is bound, while form features go
 * through liveTarget() and do nothing without a living widget. getCover binds what it is given;
 * the page functions share bindPage, which first makes the page's selection and then has the card
 * build a frame on it. The column adders note an alias that the GUI part reads later, so a column
 * has to be defined before it is shown.
 */
#include "framework/forms/Cover.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "framework/base/CoverTarget.h"
#include "framework/forms/fmCard.h"

#include <QObject>

namespace zx {

namespace {

// Stands for a bound widget that is no generic form: every operation raises
// the error naming it, as a form of the wrong class does.
class TForeignCoverTarget final : public TCoverTarget {
public:
    QWidget* coverWidget() override { return nullptr; }
};

TCoverTarget& foreignTarget()
{
    // One shared instance, so that bindPage can recognise a foreign widget by comparing addresses.
    static TForeignCoverTarget target;
    return target;
}

TCoverTarget* targetOf(QWidget* fm)
{
    // No widget and a wrong widget differ: null makes form features do nothing, the foreign target
    // makes them raise.
    if (!fm)
        return nullptr;
    if (auto* target = dynamic_cast<TCoverTarget*>(fm))
        return target;
    return &foreignTarget();
}

// A page's stand-alone selection lives as long as the frame that shows it:
// deleted with the frame's children, after the frame has let go of it.
class TSelectionKeeper final : public QObject {
public:
    TSelectionKeeper(std::unique_ptr<TSelection> sel, QObject* frame) : QObject(frame), m_sel(std::move(sel)) {}

private:
    std::unique_ptr<TSelection> m_sel;
};

} // namespace

// m_gui only stores the address of the cover here, which is not fully built yet. owned stays null
// when the caller, a master selection or a frame keeps sel alive.
TCover::TCover(TSelection* sel, QWidget* control, TCoverTarget* target, std::unique_ptr<TSelection> owned)
    : m_sel(sel), m_ownedSel(std::move(owned)), m_control(control), m_target(target), m_gui(this)
{
}

// m_gui is built anew for this cover, because the old one points back at other. A TCoverGUI
// reference taken from other before the move still belongs to other.
TCover::TCover(TCover&& other) noexcept
    : m_sel(other.m_sel),
      m_ownedSel(std::move(other.m_ownedSel)),
      m_control(std::move(other.m_control)),
      m_target(other.m_target),
      m_alias(std::move(other.m_alias)),
      m_gui(this)
{
    // Only ownership moves, so pointers to a stand-alone column or row handed out earlier stay
    // valid.
    m_gui.m_column = std::move(other.m_gui.m_column);
    m_gui.m_row = std::move(other.m_gui.m_row);
    // Leaves other unbound: its query definitions now raise and its form features do nothing.
    other.m_sel = nullptr;
    other.m_target = nullptr;
    other.m_control = nullptr;
}

// Defined here because the header only declares TSelection, and destroying m_ownedSel needs the
// complete type.
TCover::~TCover() = default;

// The cover keeps a plain pointer to sel and does not own it, so sel must outlive the cover's use.
TCover getCover(TSelection* sel, QWidget* fm)
{
    return TCover(sel, fm, targetOf(fm), nullptr);
}

TCover TCover::bindPage(TSelection* sel, QWidget* fm, const QString& linkField,
                        const std::function<TCoverTarget*(TCoverTarget&, TSelection*)>& addPage)
{
    TCoverTarget* card = targetOf(fm);
    // A widget that is no form at all fails before the master gains a detail.
    if (card == &foreignTarget())
        addPage(*card, nullptr);

    // fresh owns the selection until its keeper is known; if addPage throws, it is freed here. It
    // stays null for a detail, which is reached through the master.
    std::unique_ptr<TSelection> fresh;
    TSelection* pageSel = nullptr;
    if (!linkField.isEmpty()) {
        if (!sel)
            throw Error(QStringLiteral("No selection is bound (TSelection.addDetail)."));
        pageSel = sel->addDetail(linkField);
    } else {
        fresh = std::make_unique<TSelection>();
        // A stand-alone selection has no master to ask, so it is given the schema of sel directly.
        if (sel)
            fresh->setSchema(sel->schema());
        pageSel = fresh.get();
    }
    // With no card there is no frame to keep a stand-alone selection, so the cover itself takes
    // it.
    if (!card)
        return TCover(pageSel, nullptr, nullptr, std::move(fresh));

    TCoverTarget* frame = addPage(*card, pageSel);
    QWidget* frameWidget = frame ? frame->coverWidget() : nullptr;
    // The frame may outlive the handler's cover, so ownership passes to a child object of the
    // frame. pageSel stays valid, since the selection itself does not move.
    if (fresh && frameWidget) {
        new TSelectionKeeper(std::move(fresh), frameWidget);
    }
    // After the hand-over fresh is null and the cover owns nothing. If the card gave no frame or
    // no widget, fresh still holds the selection, the cover keeps it and has no form features.
    return TCover(pageSel, frameWidget, frameWidget ? frame : nullptr, std::move(fresh));
}

TCover addTablePage(TSelection* sel, QWidget* fm, const QString& linkField, const QString& caption)
{
    // Capturing by reference is enough, as bindPage calls the function before it returns.
    return TCover::bindPage(sel, fm, linkField, [&](TCoverTarget& card, TSelection* pageSel) {
        return card.addCoverTablePage(pageSel, caption);
    });
}

TCover addTreeListPage(TSelection* sel, QWidget* fm, const QString& linkField, const QString& caption,
                       const QString& parentField)
{
    return TCover::bindPage(sel, fm, linkField, [&](TCoverTarget& card, TSelection* pageSel) {
        return card.addCoverTreeListPage(pageSel, caption, parentField);
    });
}

TCover addHiddenDetail(TSelection* sel, QWidget* fm, const QString& name, const QString& linkField)
{
    if (!fm) {
        if (!sel)
            throw Error(QStringLiteral("No selection is bound (TSelection.addDetail)."));
        return TCover(sel->addDetail(linkField), nullptr, nullptr, nullptr);
    }
    // Unlike the page functions this needs a TfmCard itself, not just any cover target. sel is not
    // used on this path: the card makes the detail, and its selection is fetched back by name.
    auto* card = qobject_cast<TfmCard*>(fm);
    if (!card)
        throw Error(QStringLiteral("Unknown form type (addHiddenDetail)."));
    card->addHiddenDetail(name, linkField);
    // Bound without a control even though a card exists, so form features called on this cover do
    // nothing.
    return TCover(card->hiddenDetailSelection(name), nullptr, nullptr, nullptr);
}

TCoverTarget* TCover::liveTarget() const
{
    // m_target is a plain pointer and would dangle once the widget is deleted; the QPointer beside
    // it turns null then, so it decides whether m_target may be used.
    return m_control.isNull() ? nullptr : m_target;
}

TSelection& TCover::sel(const char* operation) const
{
    // The operation goes into the message, as in "No selection is bound (TCover.setTable)."
    if (!m_sel)
        throw Error(QStringLiteral("No selection is bound (TCover.%1).").arg(QLatin1String(operation)));
    return *m_sel;
}

TCoverGUI& TCover::current(const QString& alias)
{
    // Returning the GUI part lets a handler chain addCol(...).AddColumn(...), which shows the
    // column just noted.
    m_alias = alias;
    return m_gui;
}

QString TCover::getFrom() const
{
    // A plain query, so a missing selection gives an empty text here instead of an error.
    return m_sel ? m_sel->from : QString();
}

// ---- selection definition ------------------------------------------------------

void TCover::setTable(const QString& tableName)
{
    sel("setTable").tableName = tableName;
}

void TCover::setFrom(const QString& fromText)
{
    sel("setFrom").from = fromText;
}

void TCover::setWhere(const QString& condition)
{
    sel("setWhere").where = condition;
}

void TCover::setOrderBy(const QString& orderText)
{
    sel("setOrderBy").orderBy = orderText;
}

void TCover::setTreeMode(bool on)
{
    sel("setTreeMode").treeMode = on;
}

TCoverGUI& TCover::addCol(const QString& expression, const QString& alias, const QString& postedField,
                          const QString& defaultValue)
{
    // The alias is read back from the column the selection made, not from the argument, which may
    // be empty.
    return current(sel("addCol").addCol(expression, alias, postedField, defaultValue)->alias);
}

TCoverGUI& TCover::addLJCol(const QString& spec, const QString& alias, const QString& postedField,
                            const QString& wrapper)
{
    return current(sel("addLJCol").AddLJColumn(spec, alias, postedField, wrapper)->alias);
}

TCoverGUI& TCover::addModalCol(const QString& spec, const QString& alias, const QString& postedField)
{
    return current(sel("addModalCol").AddModalColumn(spec, alias, postedField).nameAlias);
}

TCoverGUI& TCover::addCalcField(const QString& name, TFieldType fieldType, int size, int precision,
                                const QString& displayFormat)
{
    return current(sel("addCalcField").addCalcField(name, fieldType, size, precision, displayFormat).name);
}

TCoverGUI& TCover::addJournCol(const QString& expression, const QString& where, const QString& prefix,
                               const QString& postedField)
{
    sel("addJournCol").addDocJournColumns(expression, where, prefix, postedField);
    // The group is noted under its prefix, so a following AddColumn or AddField looks for a column
    // with exactly that alias.
    return current(prefix);
}

TCoverGUI& TCover::addDocCol(const QString& expression, const QString& docTable, const QString& where,
                             const QString& prefix, const QString& postedField)
{
    sel("addDocCol").addDocColumns(expression, docTable, where, prefix, postedField);
    return current(prefix);
}

// ---- form features ---------------------------------------------------------------

void TCover::addDateFilter(const QString& fieldName, const QString& caption)
{
    if (TCoverTarget* t = liveTarget())
        t->addDateFilter(fieldName, caption);
}

void TCover::addDateIntervalFilter(const QString& fieldName, const QString& caption)
{
    if (TCoverTarget* t = liveTarget())
        t->addDateIntervalFilter(fieldName, caption);
}

void TCover::addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fmInterface,
                            const QString& nameField, const QString& where)
{
    if (TCoverTarget* t = liveTarget())
        t->addModalFilter(fieldName, caption, fmInterface, nameField, where);
}

void TCover::addDateOverlapFilter(const QString& dateFrom, const QString& dateTo, const QString& caption)
{
    if (TCoverTarget* t = liveTarget())
        t->addDateOverlapFilter(dateFrom, dateTo, caption);
}

void TCover::addCheckFilter(const QString& name, const QString& caption)
{
    if (TCoverTarget* t = liveTarget())
        t->addCheckFilter(name, caption);
}

void TCover::addActionToFilter(const QString& caption)
{
    if (TCoverTarget* t = liveTarget())
        t->addActionToFilter(caption);
}

void TCover::addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex)
{
    if (TCoverTarget* t = liveTarget())
        t->addAction(caption, beginGroup, imageList, imageIndex);
}

void TCover::addPrintReport(std::shared_ptr<TReport> report)
{
    // Without a living form the report is not passed on, and the share held by this parameter ends
    // with the call.
    if (TCoverTarget* t = liveTarget())
        t->addPrintReport(std::move(report));
}

void TCover::registerRecordUpdates()
{
    if (TCoverTarget* t = liveTarget())
        t->registerRecordUpdates();
}

void TCover::setGridEditing(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setGridEditing(on);
}

void TCover::setCanInsert(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanInsert(on);
}

void TCover::setCanCopyRec(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanCopyRec(on);
}

void TCover::setCanDelete(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanDelete(on);
}

void TCover::setCanDeleteMark(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanDeleteMark(on);
}

void TCover::setCanEdit(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanEdit(on);
}

void TCover::setCanDuplicate(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanDuplicate(on);
}

void TCover::setCanMerge(bool on)
{
    if (TCoverTarget* t = liveTarget())
        t->setCanMerge(on);
}

void TCover::setColumnHeaderDrawHook(TGridHeaderDrawHook hook, const QString& alias)
{
    // An empty alias means the column added last, so such a call belongs before the next addCol; a
    // named alias can come later.
    if (TCoverTarget* t = liveTarget())
        t->setCoverColumnHeaderDrawHook(alias.isEmpty() ? m_alias : alias, std::move(hook));
}

void TCover::setImageColumn(const QList<QIcon>& images, const QList<TImageChoice>& choices, const QString& alias,
                            bool descriptions)
{
    if (TCoverTarget* t = liveTarget())
        t->setCoverImageColumn(alias.isEmpty() ? m_alias : alias, images, choices, descriptions);
}

} // namespace zx
