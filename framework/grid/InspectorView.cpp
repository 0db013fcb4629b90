/*
 * Shows the inspector's rows as a tree and edits each value with a delegate made for its row's
 * kind. The view has one item delegate, the router, which passes painting and editing on to the
 * row's own; the signals of those delegates are chained back through it. Delegates, heights and
 * hidden marks are kept in lists indexed by row id, which addRow and addCategoryRow extend, so
 * rows must be added through the view and not straight to the model. Keys and mouse events are
 * tried against rows, buttons and the divider before the tree view gets them. Changes of size end
 * in relayout.
 */
#include "framework/grid/InspectorView.h"

#include "core/data/DataSet.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorCustomizeWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zx {

namespace {

// Square buttons at the right end of the cell, button 0 leftmost.
QRect ButtonRectIn(const QRect& cell, int count, int n)
{
    // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 to 199, 20 high,
    // two buttons start at 160 and 180.
    const int side = cell.height();
    return QRect(cell.right() + 1 - (count - n) * side, cell.top(), side, cell.height());
}

} // namespace

// Hands every value item to the delegate of its row, so that the rows of one
// inspector are edited by as many editor kinds as it has rows; captions are
// drawn as the model colours them.
class TInspectorRowDelegate : public QStyledItemDelegate {
public:
    explicit TInspectorRowDelegate(TInspectorView* view) : QStyledItemDelegate(view), m_view(view) {}

    // Works from either column, since both carry the row's id. Category rows and invalid indexes
    // give null, which callers must handle.
    TEditorDelegate* delegateOf(const QModelIndex& index) const
    {
        return m_view->rowDelegate(m_view->m_model->rowIdOf(index));
    }
    bool isValue(const QModelIndex& index) const { return index.column() == TInspectorModel::ValueColumn; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // Without wrapping, a row made taller for a long value would still show one line.
        if (m_view->m_autoRowHeight)
            opt.features |= QStyleOptionViewItem::WrapText;
        TButtonDelegate* buttons = isValue(index) ? m_view->drawnButtons(m_view->m_model->rowIdOf(index)) : nullptr;
        const int count = buttons ? buttons->buttonCount() : 0;
        const QRect cell = opt.rect;
        // The text ends just before the first button, so a long value does not run under the
        // buttons.
        if (count > 0)
            opt.rect.setRight(ButtonRectIn(cell, count, 0).left() - 1);
        if (TEditorDelegate* d = isValue(index) ? delegateOf(index) : nullptr)
            d->paint(painter, opt, index);
        else
            QStyledItemDelegate::paint(painter, opt, index);
        // The buttons are placed by the full cell, as opt's rectangle has been shortened by now.
        if (count > 0)
            paintButtons(painter, option, cell, *buttons);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int id = m_view->m_model->rowIdOf(index);
        // The width stays the style's own, but the height is the view's, given for both columns so
        // that they agree.
        if (id >= 0)
            size.setHeight(m_view->rowHeight(id));
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TEditorDelegate* d = isValue(index) ? delegateOf(index) : nullptr;
        QWidget* editor = d ? d->createEditor(parent, option, index) : nullptr;
        // Kept so that postEditor can find the editor; null when the row opens none. The view's
        // closeEditor clears it.
        m_view->m_openEditor = editor;
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (TEditorDelegate* d = delegateOf(index))
            d->setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (TEditorDelegate* d = delegateOf(index))
            d->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        if (TEditorDelegate* d = delegateOf(index))
            d->updateEditorGeometry(editor, option, index);
        else
            QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        TEditorDelegate* d = delegateOf(index);
        // A category row has no delegate and its events are left to the tree view.
        if (!d)
            return false;
        // A key typed over the caption is the value's.
        const QModelIndex value = index.siblingAtColumn(TInspectorModel::ValueColumn);
        if (event->type() == QEvent::KeyPress || isValue(index))
            return d->editorEvent(event, model, option, value);
        return false;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The router is the filter the view puts on editors, so the row has to be found from the
        // editor widget itself.
        auto* editor = qobject_cast<QWidget*>(object);
        TEditorDelegate* d = editor ? delegateOf(TEditorDelegate::editorIndex(editor)) : nullptr;
        if (!d)
            return QStyledItemDelegate::eventFilter(object, event);
        // Called through QObject because eventFilter is protected in the delegate classes; being
        // virtual, it still runs the row delegate's version.
        const bool taken = static_cast<QObject*>(d)->eventFilter(object, event);
        // Enter that closed the editor has moved to the next row already; let
        // through, it would move the view once more. A memo keeps its Enter.
        if (event->type() == QEvent::KeyPress && !qobject_cast<QPlainTextEdit*>(editor)) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return taken;
    }

private:
    // The buttons of a row whose editor would not open for its text, drawn
    // as its editor's buttons look: "…" where a button has no glyph.
    void paintButtons(QPainter* painter, const QStyleOptionViewItem& option, const QRect& cell,
                      const TButtonDelegate& buttons) const
    {
        // An option may come without a widget; the view then lends its style.
        const QWidget* widget = option.widget ? option.widget : m_view;
        QStyle* style = widget->style();
        const QList<QIcon> glyphs = buttons.glyphs();
        // A non-empty button tip makes the first button look disabled; the others are not
        // affected.
        const bool firstGreyed = !buttons.buttonTip().isEmpty();
        for (int n = 0; n < glyphs.size(); ++n) {
            QStyleOptionToolButton b;
            b.initFrom(widget);
            b.rect = ButtonRectIn(cell, int(glyphs.size()), n).adjusted(1, 1, -1, -1);
            b.state = QStyle::State_Raised;
            if (!(n == 0 && firstGreyed))
                b.state |= QStyle::State_Enabled;
            b.subControls = QStyle::SC_ToolButton;
            b.toolButtonStyle = Qt::ToolButtonIconOnly;
            // In a cell 20 high the button is 18 after the inset and its glyph 12. Very low rows
            // keep a glyph of 8.
            const int glyph = std::max(8, b.rect.height() - 6);
            b.iconSize = QSize(glyph, glyph);
            if (glyphs[n].isNull()) {
                b.text = QStringLiteral("…");
                b.toolButtonStyle = Qt::ToolButtonTextOnly;
            } else {
                b.icon = glyphs[n];
            }
            style->drawComplexControl(QStyle::CC_ToolButton, &b, painter, widget);
        }
    }

    TInspectorView* m_view;
};

// ---- TInspectorView -------------------------------------------------------------

TInspectorView::TInspectorView(QWidget* parent)
    : QTreeView(parent), m_model(new TInspectorModel(this)), m_router(new TInspectorRowDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_router);
    setHeaderHidden(true);
    // Rows differ in height; with uniform heights Qt would measure one and use it for the rest.
    setUniformRowHeights(false);
    setWordWrap(true);
    setAllColumnsShowFocus(true);
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A key typed on a focused value opens its editor at once, without a double click first.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setIndentation(12);
    // A font 20 high gives rows of 24; small fonts do not go under 18.
    m_defaultRowHeight = std::max(18, fontMetrics().height() + 4);
    header()->setStretchLastSection(true);
    setColumnWidth(0, m_dividerPos);
    // Listens to the whole application, because focus may leave from an editor inside the view,
    // which the view's own focus events would not tell.
    connect(qApp, &QApplication::focusChanged, this, &TInspectorView::focusChangedTo);
    // This arrives while the model is still adding, before the view's lists have grown, so the
    // fitting must read the model alone and not m_heights.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { fitDividerToCaptions(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex&) {
        if (from.column() == TInspectorModel::CaptionColumn)
            fitDividerToCaptions();
    });
}

TInspectorView::~TInspectorView()
{
    // Taking the view apart can move the focus, and the slot must not run on a half-destroyed
    // view.
    disconnect(qApp, &QApplication::focusChanged, this, &TInspectorView::focusChangedTo);
    // Editors closed while the widget goes must not reach rows already gone.
    delete m_router;
    m_router = nullptr;
}

void TInspectorView::setDataSet(TDataSet* dataSet)
{
    m_model->setDataSet(dataSet);
    // Wrapped heights depend on the values, which now come from another dataset.
    relayout();
}

int TInspectorView::addCategoryRow(const QString& caption)
{
    const int id = m_model->addCategoryRow(caption);
    // Ids are dense, so growing to id + 1 adds the one entry. A null delegate is what marks the
    // row as not editable for the router.
    m_delegates.resize(size_t(id) + 1, nullptr);
    m_heights.resize(size_t(id) + 1, 0);
    m_hidden.resize(size_t(id) + 1, false);
    const QModelIndex index = m_model->indexOfRow(id, TInspectorModel::CaptionColumn);
    // The caption of a category runs across both columns; the value column has no text of its own
    // there.
    setFirstColumnSpanned(index.row(), QModelIndex(), true);
    setExpanded(index, true);
    if (m_customize)
        m_customize->refresh();
    return id;
}

// Adds the row to the model first to get its id, then makes and wires the delegate and extends the
// lists kept by id.
int TInspectorView::addRow(int category, const QString& caption, const QString& fieldName, TEditorKind kind)
{
    const int id = m_model->addRow(category, caption, fieldName, kind);
    TEditorDelegate* d = CreateEditorDelegate(kind, this);
    // The hooks in force are handed to the new delegate, so rows added after a hook was set behave
    // like the earlier ones.
    d->setEditingHook(m_editingHook);
    d->setDrawHook(m_drawHook);
    // The view is connected to the router only. Without this chain a row's editor could ask to be
    // committed or closed and nothing would happen.
    connect(d, &QAbstractItemDelegate::commitData, m_router, &QAbstractItemDelegate::commitData);
    connect(d, &QAbstractItemDelegate::closeEditor, m_router, &QAbstractItemDelegate::closeEditor);
    connect(d, &QAbstractItemDelegate::sizeHintChanged, m_router, &QAbstractItemDelegate::sizeHintChanged);
    // The captured id stays right after moves, since a row keeps it. The typed text is read at the
    // click, before the value is stored.
    connect(d, &TEditorDelegate::buttonClicked, this, [this, d, id](const QModelIndex&, int button) {
        emit rowButtonClicked(id, button, d->typedText());
    });
    m_delegates.resize(size_t(id) + 1, nullptr);
    m_delegates[size_t(id)] = d;
    m_heights.resize(size_t(id) + 1, 0);
    m_hidden.resize(size_t(id) + 1, false);
    if (m_customize)
        m_customize->refresh();
    return id;
}

TEditorDelegate* TInspectorView::rowDelegate(int id) const
{
    return id >= 0 && size_t(id) < m_delegates.size() ? m_delegates[size_t(id)] : nullptr;
}

// ---- Layout ---------------------------------------------------------------------

void TInspectorView::setDefaultRowHeight(int height)
{
    // Heights that are not positive are ignored, as well as the present one, which saves a layout.
    if (height <= 0 || height == m_defaultRowHeight)
        return;
    m_defaultRowHeight = height;
    relayout();
}

// The height without wrapping or a user's own setting: with a default of 18 a memo gets 36 and
// other rows 18.
int TInspectorView::baseRowHeight(int id) const
{
    const TInspectorModel::Row& row = m_model->row(id);
    return !row.isCategory && row.kind == TEditorKind::Memo ? 2 * m_defaultRowHeight : m_defaultRowHeight;
}

int TInspectorView::naturalRowHeight(int id) const
{
    int height = baseRowHeight(id);
    const TInspectorModel::Row& row = m_model->row(id);
    // Memo and picture rows keep the base height, as their content is not measured as wrapped
    // text.
    if (!m_autoRowHeight || row.isCategory || row.kind == TEditorKind::Memo || row.kind == TEditorKind::Graphic)
        return height;
    const QString text = m_model->displayedValue(id);
    if (text.isEmpty())
        return height;
    // A long value wraps in the value column, up to ten rows' worth.
    const int width = std::max(20, columnWidth(TInspectorModel::ValueColumn) - 8);
    // The rectangle is far taller than a value needs, so the width alone decides where lines
    // break.
    const QRect need = fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
    // With a default of 18, text 50 high gives 54 and text 300 high is held at 180. Memo rows have
    // left above, so the lower bound is the default height and stays under the upper.
    return std::clamp(need.height() + 4, height, 10 * m_defaultRowHeight);
}

int TInspectorView::rowHeight(int id) const
{
    // The model may ask for a row before the lists here include it, so an unknown id gets the
    // default height.
    if (id < 0 || size_t(id) >= m_heights.size())
        return m_defaultRowHeight;
    // A stored 0 means that the row has no height of its own and follows the natural one.
    return m_heights[size_t(id)] > 0 ? m_heights[size_t(id)] : naturalRowHeight(id);
}

void TInspectorView::setRowHeight(int id, int height)
{
    if (id < 0 || size_t(id) >= m_heights.size())
        return;
    // Zero or less drops the row's own height and returns it to the natural one.
    m_heights[size_t(id)] = std::max(0, height);
    relayout();
}

void TInspectorView::setAutoRowHeight(bool on)
{
    m_autoRowHeight = on;
    relayout();
}

// Sets the divider by the widest caption, for as long as no position has been set outright.
void TInspectorView::fitDividerToCaptions()
{
    if (!m_dividerFitted)
        return;
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int id : m_model->rowsInOrder()) {
        const TInspectorModel::Row& row = m_model->row(id);
        // Category captions span the whole row.
        if (row.isCategory)
            continue;
        // A row under a category is indented twice. A caption 100 wide with an indentation of 12
        // needs 100 + 24 + 12 = 136 there, and 124 at the top level.
        const int depth = row.parent >= 0 ? 2 : 1;
        widest = std::max(widest, metrics.horizontalAdvance(row.caption) + depth * indentation() + 12);
    }
    const int pos = std::clamp(widest, kDefaultDivider, fittedDividerLimit());
    // The model announces the captions with every change of the record, so this is reached often
    // and mostly with nothing to do.
    if (pos == m_dividerPos)
        return;
    m_dividerPos = pos;
    setColumnWidth(TInspectorModel::CaptionColumn, m_dividerPos);
    applyColumnWidths();
}

// A caption that does not fit is shown in full and takes precedence over the row's hint. An
// unknown row gives an empty text, which shows no tip.
QString TInspectorView::captionToolTip(int id) const
{
    if (id < 0 || id >= int(m_heights.size()))
        return {};
    const QModelIndex index = m_model->indexOfRow(id, TInspectorModel::CaptionColumn);
    if (!index.isValid())
        return {};
    if (captionCut(id))
        return m_model->row(id).caption;
    return index.data(Qt::ToolTipRole).toString();
}

bool TInspectorView::captionCut(int id) const
{
    if (id < 0 || id >= int(m_heights.size()))
        return false;
    const TInspectorModel::Row& row = m_model->row(id);
    const QModelIndex index = m_model->indexOfRow(id, TInspectorModel::CaptionColumn);
    if (row.isCategory || !index.isValid())
        return false;
    // The visible rectangle leaves out the indentation. A row that is not laid out has none, and
    // the column width stands in for it.
    const QRect rect = visualRect(index);
    const int room = rect.isValid() ? rect.width() : columnWidth(TInspectorModel::CaptionColumn);
    // The item's own margins around the text.
    return QFontMetrics(font()).horizontalAdvance(row.caption) + 8 > room;
}

bool TInspectorView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && index.column() == TInspectorModel::CaptionColumn) {
            const QString tip = captionToolTip(index.data(TInspectorModel::RowIdRole).toInt());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
            // Handled here even when there is no tip; the tree view would otherwise show the
            // model's hint by itself.
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void TInspectorView::setDividerPos(int pos)
{
    // A position set outright, by a drag or by a layout, ends the fitting, or the next caption
    // change would undo it.
    m_dividerFitted = false;
    m_dividerPos = std::max(10, pos);
    setColumnWidth(TInspectorModel::CaptionColumn, m_dividerPos);
    applyColumnWidths();
}

int TInspectorView::dividerPos() const
{
    // Reads the column as it stands, so a width changed elsewhere is also reported.
    return columnWidth(TInspectorModel::CaptionColumn);
}

void TInspectorView::setBandWidth(int width)
{
    m_bandWidth = std::max(20, width);
    applyColumnWidths();
}

void TInspectorView::setAutoBandCount(bool on)
{
    m_autoBandCount = on;
    applyColumnWidths();
}

void TInspectorView::applyColumnWidths()
{
    // One band fills the width; with the automatic band count the band keeps
    // its own width.
    header()->setStretchLastSection(!m_autoBandCount);
    // The band covers both columns: a band of 300 with the divider at 150 leaves 150 for the
    // values. A divider near or past the band's end still leaves 20.
    if (m_autoBandCount)
        setColumnWidth(TInspectorModel::ValueColumn, std::max(20, m_bandWidth - dividerPos()));
    relayout();
}

int TInspectorView::fittedDividerLimit() const
{
    // Seven tenths of the width, so a viewport of 1000 allows 700. In narrow views
    // kMaxFittedDivider applies even if it takes more than that share.
    return std::max(int(kMaxFittedDivider), viewport()->width() * 7 / 10);
}

void TInspectorView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // The limit follows the width.
    fitDividerToCaptions();
    // A new width breaks long values at other places and so changes their row heights.
    if (m_autoRowHeight)
        relayout();
}

void TInspectorView::relayout()
{
    // The layout is put off until control returns to the event loop, so a run of changes costs one
    // pass and not one for each row.
    scheduleDelayedItemsLayout();
}

void TInspectorView::setRowVisible(int id, bool visible)
{
    // Asking for the state the row already has ends here, so the signal tells of real changes
    // only.
    if (id < 0 || size_t(id) >= m_hidden.size() || m_hidden[size_t(id)] == !visible)
        return;
    // The mark is kept by id as well as in the tree view, so that it can be put back after a move.
    m_hidden[size_t(id)] = !visible;
    const QModelIndex index = m_model->indexOfRow(id, TInspectorModel::CaptionColumn);
    setRowHidden(index.row(), index.parent(), !visible);
    emit rowVisibilityChanged(id, visible);
}

void TInspectorView::moveRowToCategoryEnd(int id, int category)
{
    moveRowKeepingState(id, category, -1);
}

void TInspectorView::moveRowBefore(int id, int before)
{
    if (before < 0 || before >= m_model->rowTotal() || before == id)
        return;
    // The position is the one before the move, as the model's moveRow expects. The row joins the
    // category of the row it is put before.
    moveRowKeepingState(id, m_model->row(before).parent, m_model->rowPosition(before));
}

void TInspectorView::moveRowKeepingState(int id, int category, int position)
{
    if (id < 0 || id >= m_model->rowTotal())
        return;
    // Focus and expanded marks are read before the move, while the view still knows them at the
    // old places.
    const int focused = focusedRow();
    const std::vector<int> moved = m_model->subtreeOf(id);
    std::vector<bool> expanded;
    // One entry for each moved row in the same order, so that the loop after the move can pair
    // them by number. Plain rows get false, which is not used.
    for (int row : moved)
        expanded.push_back(m_model->row(row).isCategory && isRowExpanded(row));
    m_model->moveRow(id, category, position);
    // The view's hidden and expanded marks are set again where the rows now
    // stand.
    for (size_t i = 0; i < moved.size(); ++i) {
        const int row = moved[i];
        const QModelIndex index = m_model->indexOfRow(row, TInspectorModel::CaptionColumn);
        setRowHidden(index.row(), index.parent(), !isRowVisible(row));
        if (m_model->row(row).isCategory)
            setExpanded(index, expanded[i]);
    }
    // The focus is set again only if the move lost it, which avoids a needless change of the
    // current item.
    if (focused >= 0 && focusedRow() != focused)
        focusRow(focused);
}

// Tells the row's own mark. A row under a hidden category still counts as visible here;
// visibleRowsInOrder looks at both.
bool TInspectorView::isRowVisible(int id) const
{
    return id >= 0 && size_t(id) < m_hidden.size() && !m_hidden[size_t(id)];
}

void TInspectorView::setRowExpanded(int id, bool expanded)
{
    if (id >= 0 && id < m_model->rowTotal() && m_model->row(id).isCategory)
        setExpanded(m_model->indexOfRow(id, TInspectorModel::CaptionColumn), expanded);
}

bool TInspectorView::isRowExpanded(int id) const
{
    return id >= 0 && id < m_model->rowTotal() && isExpanded(m_model->indexOfRow(id, TInspectorModel::CaptionColumn));
}

void TInspectorView::showAllRows()
{
    // Repainting is held back until the loop is done, or the view could flicker row by row.
    setUpdatesEnabled(false);
    for (int id = 0; id < m_model->rowTotal(); ++id) {
        if (!isRowVisible(id)) {
            setRowVisible(id, true);
            // A row that comes back would stay out of sight in a hidden or collapsed category, so
            // that is shown and opened too. Collapsed categories without hidden rows stay
            // collapsed.
            const int category = m_model->row(id).parent;
            if (category >= 0) {
                setRowVisible(category, true);
                setRowExpanded(category, true);
            }
        }
    }
    setUpdatesEnabled(true);
}

void TInspectorView::hideReadOnlyRows()
{
    for (int id = 0; id < m_model->rowTotal(); ++id) {
        if (!m_model->row(id).isCategory && m_model->isRowReadOnly(id))
            setRowVisible(id, false);
    }
    // A second pass, because a category can be judged only when its rows have been dealt with. One
    // with no row left visible is hidden, and so is one that has no rows at all.
    for (int id = 0; id < m_model->rowTotal(); ++id) {
        const TInspectorModel::Row& row = m_model->row(id);
        if (!row.isCategory)
            continue;
        const bool anyLeft = std::any_of(row.children.begin(), row.children.end(),
                                         [this](int child) { return isRowVisible(child); });
        if (!anyLeft)
            setRowVisible(id, false);
    }
}

// Leaves out rows that are hidden themselves or by their category. Rows of a collapsed category
// stay in the list, and moveToNextRow passes over them itself.
std::vector<int> TInspectorView::visibleRowsInOrder() const
{
    std::vector<int> out;
    for (int id : m_model->rowsInOrder()) {
        const int category = m_model->row(id).parent;
        if (isRowVisible(id) && (category < 0 || isRowVisible(category)))
            out.push_back(id);
    }
    return out;
}

InspectorLayoutModel TInspectorView::layout() const
{
    InspectorLayoutModel layout;
    layout.defaultRowHeight = m_defaultRowHeight;
    layout.autoBandCount = m_autoBandCount;
    layout.dividerPos = dividerPos();
    layout.bandWidth = m_bandWidth;
    for (int id : m_model->rowsInOrder()) {
        const TInspectorModel::Row& row = m_model->row(id);
        InspectorLayoutModel::Row& out = layout.addRow(row.caption, row.isCategory);
        // Plain rows are recorded as expanded, since the mark has a meaning for categories only.
        out.expanded = !row.isCategory || isRowExpanded(id);
        out.visible = isRowVisible(id);
        // Without a height of its own the row records its base height, not the wrapped one, so
        // that a height grown for one record's text does not become fixed.
        out.height = m_heights[size_t(id)] > 0 ? m_heights[size_t(id)] : baseRowHeight(id);
    }
    return layout;
}

void TInspectorView::applyLayout(const InspectorLayoutModel& layout)
{
    // Set before the rows are read, because baseRowHeight below has to work with the layout's
    // default and not the old one.
    if (layout.defaultRowHeight > 0)
        m_defaultRowHeight = layout.defaultRowHeight;
    m_autoBandCount = layout.autoBandCount;
    m_bandWidth = std::max(20, layout.bandWidth);
    // A layout that keeps the fitted position leaves the fitting on.
    if (!m_dividerFitted || layout.dividerPos != m_dividerPos)
        setDividerPos(layout.dividerPos);
    const std::vector<int> order = m_model->rowsInOrder();
    // Rows are matched by their place in layout order, not by caption. Surplus entries on either
    // side are ignored, and rows past the end of the layout keep their state.
    for (size_t i = 0; i < order.size() && i < layout.rows.size(); ++i) {
        const int id = order[i];
        const InspectorLayoutModel::Row& in = layout.rows[i];
        setRowVisible(id, in.visible);
        if (m_model->row(id).isCategory)
            setRowExpanded(id, in.expanded);
        // A height equal to the base is stored as 0, so the row goes on following the default.
        // With a default of 18 a memo stored at 36 gets 0, one stored at 40 keeps 40.
        m_heights[size_t(id)] = in.height > 0 && in.height != baseRowHeight(id) ? in.height : 0;
    }
    relayout();
}

// ---- Editing --------------------------------------------------------------------

void TInspectorView::setEditingHook(std::shared_ptr<const TEditingHook> hook)
{
    // Kept for rows added later and handed at once to the delegates that exist; categories have
    // none and are skipped.
    m_editingHook = std::move(hook);
    for (TEditorDelegate* d : m_delegates) {
        if (d)
            d->setEditingHook(m_editingHook);
    }
}

void TInspectorView::setDrawValueHook(TCardDrawValueHook hook)
{
    m_drawValueHook = std::move(hook);
    if (m_drawValueHook) {
        // Turns the delegate's index into the row's field name, so the card's hook does not need
        // to know the model.
        m_drawHook = std::make_shared<const TGridCellDrawHook>([this](const QModelIndex& index, TGridCellDrawArgs& args) {
            const int id = m_model->rowIdOf(index);
            if (id >= 0 && m_drawValueHook)
                m_drawValueHook(m_model->row(id).fieldName, args);
        });
    } else {
        // Without a card hook the delegates get an empty pointer in place of a wrapper that does
        // nothing.
        m_drawHook.reset();
    }
    for (TEditorDelegate* d : m_delegates) {
        if (d)
            d->setDrawHook(m_drawHook);
    }
    viewport()->update();
}

int TInspectorView::focusedRow() const
{
    // Gives -1 when there is no current item.
    return m_model->rowIdOf(currentIndex());
}

void TInspectorView::focusRow(int id)
{
    if (id < 0 || id >= m_model->rowTotal())
        return;
    // A category is focused on its caption, the item that spans the row; a plain row on its value,
    // where editing starts.
    const int column = m_model->row(id).isCategory ? TInspectorModel::CaptionColumn : TInspectorModel::ValueColumn;
    setCurrentIndex(m_model->indexOfRow(id, column));
}

// Goes to the nearest reachable row in the direction asked. At the end it leaves the focus alone
// and returns false, so that the caller can let the key go on.
bool TInspectorView::moveToNextRow(bool back)
{
    const std::vector<int> rows = visibleRowsInOrder();
    const int current = focusedRow();
    auto at = std::find(rows.begin(), rows.end(), current);
    // Rows under a collapsed category are passed over with it.
    const auto reachable = [this](int id) {
        const TInspectorModel::Row& row = m_model->row(id);
        return !row.isCategory && (row.parent < 0 || isRowExpanded(row.parent));
    };
    if (back) {
        // With no focused row in the list there is nothing to go back from, while going forward
        // starts at the first row.
        if (at == rows.end())
            return false;
        while (at != rows.begin()) {
            --at;
            if (reachable(*at)) {
                focusRow(*at);
                return true;
            }
        }
        return false;
    }
    // Starts behind the focused row, which would otherwise be found again.
    auto it = at == rows.end() ? rows.begin() : std::next(at);
    for (; it != rows.end(); ++it) {
        if (reachable(*it)) {
            focusRow(*it);
            return true;
        }
    }
    return false;
}

// Stores what the open editor holds and closes it without moving on. The value is committed first,
// as closing does not store it.
void TInspectorView::postEditor()
{
    if (QWidget* editor = m_openEditor) {
        commitData(editor);
        // Names the base class to pass by the override below, though with this hint neither would
        // change the row.
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TInspectorView::keyPressEvent(QKeyEvent* event)
{
    const int id = focusedRow();
    if (TEditorDelegate* d = rowDelegate(id)) {
        // The row's delegate has the first say, so a key it uses for its editor or buttons does
        // not also move the focus.
        if (d->handleViewKey(event, m_model->indexOfRow(id)))
            return;
    }
    // Shift is left out on purpose of the test, as Shift+Tab must still count as going back.
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!modified) {
            const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
            // Past the first or last row the key is left unaccepted, which lets the parent widget
            // take it and move on.
            if (moveToNextRow(back))
                event->accept();
            else
                event->ignore();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!modified) {
            // Enter folds or unfolds a category and steps down from a plain row.
            if (id >= 0 && m_model->row(id).isCategory)
                setRowExpanded(id, !isRowExpanded(id));
            else
                moveToNextRow(false);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void TInspectorView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Cleared before the row changes, so that postEditor does not reach for an editor that is
    // going away.
    if (editor == m_openEditor)
        m_openEditor = nullptr;
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem:
    case QAbstractItemDelegate::SubmitModelCache:
        // Tab and Enter go on to the next row; the record is posted by its form.
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Moves by rows once the editor is closed. The base class, given the hint itself, would
        // step by items and would not pass over the captions.
        moveToNextRow(hint == QAbstractItemDelegate::EditPreviousItem);
        break;
    default:
        QTreeView::closeEditor(editor, hint);
    }
}

void TInspectorView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // A click on a caption focuses the value beside it.
    if (m_redirecting || current.column() != TInspectorModel::CaptionColumn)
        return;
    const int id = m_model->rowIdOf(current);
    if (id < 0 || m_model->row(id).isCategory)
        return;
    // Setting the current item calls this method again before it returns; the mark makes that
    // inner call leave at once.
    m_redirecting = true;
    selectionModel()->setCurrentIndex(current.siblingAtColumn(TInspectorModel::ValueColumn),
                                      QItemSelectionModel::ClearAndSelect);
    m_redirecting = false;
}

void TInspectorView::focusChangedTo(QWidget* old, QWidget* now)
{
    if (!m_cancelOnExit)
        return;
    // Editors are children of the view, so going from a row to its editor does not count as
    // leaving.
    const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Acts when the focus crosses from inside to outside. A null widget, as when the application
    // loses the focus, counts as outside.
    if (inside(old) && !inside(now))
        m_model->cancelUnchangedInsert();
}

// Gives the delegate of a row whose buttons are painted in the cell: a button row that is
// read-only. For other rows it is null, and painting and mouse handling then treat them as plain
// cells.
TButtonDelegate* TInspectorView::drawnButtons(int id) const
{
    if (id < 0 || id >= m_model->rowTotal())
        return nullptr;
    const TInspectorModel::Row& row = m_model->row(id);
    if (row.isCategory || row.kind != TEditorKind::Button || !m_model->isRowReadOnly(id))
        return nullptr;
    auto* d = qobject_cast<TButtonDelegate*>(rowDelegate(id));
    return d && d->buttonCount() > 0 ? d : nullptr;
}

QRect TInspectorView::rowButtonRect(int id, int n) const
{
    TButtonDelegate* d = drawnButtons(id);
    if (!d || n < 0 || n >= d->buttonCount() || !isRowVisible(id))
        return {};
    // Empty for a row inside a collapsed category, which has no buttons to hit.
    const QRect cell = visualRect(m_model->indexOfRow(id, TInspectorModel::ValueColumn));
    if (cell.isEmpty())
        return {};
    return ButtonRectIn(cell, d->buttonCount(), n);
}

// Returns the row id and the button number, or -1 for both. It uses the same rectangles as the
// painting, so a hit matches what is seen.
std::pair<int, int> TInspectorView::drawnButtonAt(const QPoint& pos) const
{
    const int id = m_model->rowIdOf(indexAt(pos));
    if (TButtonDelegate* d = drawnButtons(id))
        for (int n = 0; n < d->buttonCount(); ++n)
            if (rowButtonRect(id, n).contains(pos))
                return {id, n};
    return {-1, -1};
}

// ---- Sizing with the mouse --------------------------------------------------------

bool TInspectorView::overDivider(const QPoint& pos) const
{
    const int divider = columnViewportPosition(TInspectorModel::ValueColumn);
    // Two pixels on either side count: a divider at 150 is caught from 148 to 152.
    if (std::abs(pos.x() - divider) > 2)
        return false;
    // Not on a category row, which spans both columns.
    const int id = m_model->rowIdOf(indexAt(pos));
    // Below the last row there is no item, and the divider can still be caught there.
    return id < 0 || !m_model->row(id).isCategory;
}

int TInspectorView::rowEdgeAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() != TInspectorModel::CaptionColumn)
        return -1;
    const QRect rect = visualRect(index);
    const int id = m_model->rowIdOf(index);
    // The last three pixels of the caption are the edge: for a row from 0 to 19 these are 17, 18
    // and 19.
    if (id < 0 || m_model->row(id).isCategory || pos.y() < rect.bottom() - 2)
        return -1;
    return id;
}

void TInspectorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        // The divider is tried before the row edge, so where the two meet the drag changes the
        // column. A drag keeps the press from the tree view, and the focus stays where it is.
        if (overDivider(pos)) {
            m_drag = Drag::Divider;
            return;
        }
        const int id = rowEdgeAt(pos);
        if (id >= 0) {
            m_drag = Drag::RowEdge;
            m_dragRow = id;
            // The top stays fixed during the drag, and the height is measured from it: with the
            // top at 100 and the mouse at 140 the row becomes 40 high.
            m_dragTop = visualRect(m_model->indexOfRow(id, TInspectorModel::CaptionColumn)).top();
            return;
        }
        // A drawn button takes the click whole: the view would start an
        // editor on the release.
        m_pressedButton = drawnButtonAt(pos);
        if (m_pressedButton.first >= 0) {
            // The tree view does not see this press, so the row has to be focused here.
            focusRow(m_pressedButton.first);
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void TInspectorView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    switch (m_drag) {
    case Drag::Divider:
        // Measured from the start of the caption column, which moves when the view is scrolled
        // sideways.
        setDividerPos(std::max(10, pos.x() - columnViewportPosition(TInspectorModel::CaptionColumn)));
        return;
    case Drag::RowEdge:
        // A drag cannot make a row lower than half the default, 9 for a default of 18. This also
        // keeps the height above 0, which would mean no height of its own.
        setRowHeight(m_dragRow, std::max(m_defaultRowHeight / 2, pos.y() - m_dragTop));
        return;
    case Drag::None:
        break;
    }
    if (overDivider(pos))
        viewport()->setCursor(Qt::SplitHCursor);
    else if (rowEdgeAt(pos) >= 0)
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
    QTreeView::mouseMoveEvent(event);
}

void TInspectorView::mouseReleaseEvent(QMouseEvent* event)
{
    // The press that began the drag was kept from the tree view, so its release is kept too.
    if (m_drag != Drag::None) {
        m_drag = Drag::None;
        m_dragRow = -1;
        return;
    }
    // The press is forgotten before the button acts, so what the button starts does not find it
    // still pending.
    const std::pair<int, int> pressed = std::exchange(m_pressedButton, std::pair<int, int>(-1, -1));
    if (pressed.first >= 0) {
        // Released off the button, the press is dropped as a button's is.
        if (drawnButtonAt(event->position().toPoint()) == pressed)
            if (TButtonDelegate* d = drawnButtons(pressed.first))
                d->pressButton(m_model->indexOfRow(pressed.first, TInspectorModel::ValueColumn), pressed.second);
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TInspectorView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click on a drawn button is a click of its own, not an edit.
    if (event->button() == Qt::LeftButton && drawnButtonAt(event->position().toPoint()).first >= 0) {
        // Qt sends a double click in place of the second press, so it is passed on as a press and
        // the release that follows completes the click.
        mousePressEvent(event);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

// ---- Customising ----------------------------------------------------------------

TInspectorCustomizeWindow* TInspectorView::customizeWindow()
{
    if (!m_customize)
        m_customize = new TInspectorCustomizeWindow(this);
    return m_customize;
}

void TInspectorView::setCustomizing(bool on)
{
    // Switching off hides the window if there is one and does not make one for that.
    if (!on) {
        if (m_customize)
            m_customize->hide();
        return;
    }
    TInspectorCustomizeWindow* window = customizeWindow();
    // Brought up to date before its size is used for placing it.
    window->refresh();
    // The wanted place is the outer side of the view's top right corner, which keeps the window
    // off the rows as long as the screen has room.
    const QPoint wanted = mapToGlobal(QPoint(width(), 0));
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a screen to ask, a fixed area stands in so that the placing still has bounds.
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    window->move(TInspectorCustomizeWindow::keptOnScreen(wanted, window->size(), area));
    window->show();
    window->raise();
}

bool TInspectorView::isCustomizing() const
{
    return m_customize && m_customize->isVisible();
}

} // namespace zx
