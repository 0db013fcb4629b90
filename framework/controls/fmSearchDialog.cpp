/*
 * Searches a grid or folder tree for a text from a small floating window, and keeps the control's
 * find text equal to what is typed. showSearch checks that the dataset has rows, then creates the
 * box as a child of the control and places it. Typing goes through textEdited, while Enter and the
 * arrow buttons go to find. find records the text and picks recordWalk for a flat grid or nodeWalk
 * for grouped grids and trees; a hit ends in focusCell, a failed walk in signalNotFound. The
 * history and the last text are static, so they pass from one box to the next.
 */
#include "framework/controls/fmSearchDialog.h"

#include "framework/controls/FolderTree.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/GroupPanel.h"
#include "framework/grid/GroupingProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QToolButton>

#include <algorithm>

namespace zx {

// Read at each failed search, so a change takes effect with the next signal; 0 or less gives no
// delay.
int TfmSearchDialog::notFoundMilliseconds = 300;

namespace {

// Enables the dataset's controls again however the walk ends.
struct ControlsDisabled {
    explicit ControlsDisabled(TDataSet* ds) : ds(ds) { ds->disableControls(); }
    ~ControlsDisabled() { ds->enableControls(); }
    TDataSet* ds;
};

bool matches(const QString& value, const QString& text)
{
    // An empty text would match every value, so find turns it away before a walk starts.
    return value.contains(text, Qt::CaseInsensitive);
}

bool isGroupRow(const QModelIndex& index)
{
    // A model that does not answer this role gives an invalid variant, which reads as false, so
    // its rows count as data rows.
    return index.data(GroupingProxyModel::IsGroupRole).toBool();
}

QModelIndex firstOf(const QAbstractItemModel* model)
{
    return model->rowCount() > 0 ? model->index(0, 0) : QModelIndex();
}

QModelIndex lastDescendant(const QAbstractItemModel* model, QModelIndex index)
{
    // Follows the last child at each level. A node without children, or an invalid index, comes
    // back unchanged.
    while (index.isValid() && model->rowCount(index) > 0)
        index = model->index(model->rowCount(index) - 1, 0, index);
    return index;
}

QModelIndex lastOf(const QAbstractItemModel* model)
{
    const int rows = model->rowCount();
    // With top rows A and B, where B has children B1 and B2, this gives B2, the place where a
    // backward walk starts.
    return rows > 0 ? lastDescendant(model, model->index(rows - 1, 0)) : QModelIndex();
}

// Tree order: first child, else the next sibling, else the next sibling of
// the nearest ancestor that has one.
QModelIndex nextNode(const QAbstractItemModel* model, QModelIndex index)
{
    if (model->rowCount(index) > 0)
        return model->index(0, 0, index);
    // Climbs until some ancestor has a later sibling. With A holding A1 and A2 and followed by B,
    // A2 has no later sibling, so the walk climbs to A and steps to B. After the last top-level
    // node the index becomes invalid, which ends the caller's loop.
    while (index.isValid()) {
        const QModelIndex parent = index.parent();
        if (index.row() + 1 < model->rowCount(parent))
            return model->index(index.row() + 1, 0, parent);
        index = parent;
    }
    return {};
}

// The previous sibling's last descendant, else the parent.
QModelIndex previousNode(const QAbstractItemModel* model, const QModelIndex& index)
{
    // The mirror of nextNode: with A holding A1 and A2 and followed by B, B leads to A2 and A1
    // leads to A. The first top-level row has an invalid parent, which ends the walk.
    if (index.row() > 0)
        return lastDescendant(model, model->index(index.row() - 1, 0, index.parent()));
    return index.parent();
}

} // namespace

QStringList& TfmSearchDialog::history()
{
    static QStringList list;
    return list;
}

QString& TfmSearchDialog::lastSearchText()
{
    static QString text;
    return text;
}

TfmSearchDialog* TfmSearchDialog::showSearch(GridView* control, QString* highlight)
{
    TDataSet* ds = control ? control->dataSet() : nullptr;
    if (!ds || !ds->active())
        return nullptr;
    // Comes before the row check, so that the check sees the dataset without a pending edit.
    ds->checkBrowseMode();
    if (ds->isEmpty())
        return nullptr;

    // Just above the first data row.
    QPoint at = control->mapToGlobal(QPoint(0, 0)) - QPoint(0, 2);
    // Moves the point down past whatever lies above the rows. A control at y 100 without a group
    // panel but with a 24-pixel header gives y 122; place then subtracts the box's height, say 30,
    // and puts its top at 92.
    if (control->groupPanelVisible() && control->groupPanel())
        at.ry() += control->groupPanel()->height();
    if (BandedHeaderView* header = control->header(TGridPaneSide::Center))
        at.ry() += header->height();
    // The box deletes itself on closing and also goes with its parent control, so callers must not
    // keep the returned pointer beyond that.
    auto* box = new TfmSearchDialog(control, highlight);
    place(box, at);
    return box;
}

TfmSearchDialog* TfmSearchDialog::showSearch(TFolderTreeView* tree, QString* highlight)
{
    TDataSet* ds = tree ? tree->table() : nullptr;
    if (!ds || !ds->active() || ds->isEmpty())
        return nullptr;
    auto* box = new TfmSearchDialog(tree, highlight);
    place(box, tree->viewport()->mapToGlobal(QPoint(0, 0)) - QPoint(0, 2));
    return box;
}

void TfmSearchDialog::place(TfmSearchDialog* box, QPoint at)
{
    // The layout has not run before the first show, so without this the height used by the move
    // would not be the final one.
    box->adjustSize();
    box->move(std::max(0, at.x()), std::max(0, at.y() - box->height()));
    box->show();
    box->activateWindow();
    box->m_edit->setFocus();
}

// The control as parent ties the box's lifetime to it, while Qt::Tool still makes the box a window
// of its own that can lie outside the control.
TfmSearchDialog::TfmSearchDialog(GridView* control, QString* highlight)
    : QFrame(control, Qt::Tool | Qt::FramelessWindowHint), m_controlObject(control), m_highlight(highlight)
{
    build();
}

TfmSearchDialog::TfmSearchDialog(TFolderTreeView* tree, QString* highlight)
    : QFrame(tree, Qt::Tool | Qt::FramelessWindowHint), m_controlObject(tree), m_highlight(highlight)
{
    build();
}

void TfmSearchDialog::build()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    m_image = new QLabel(this);
    m_image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    m_imNotFound = new QLabel(this);
    m_imNotFound->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_imNotFound->hide();
    m_edit = new QComboBox(this);
    m_edit->setEditable(true);
    // addToHistory does the inserting itself, without duplicates; the combo box must not add an
    // entry of its own on Enter.
    m_edit->setInsertPolicy(QComboBox::NoInsert);
    m_edit->setMinimumWidth(160);
    m_edit->addItems(history());
    // Filling an empty combo box selects its first item. Clearing that leaves the edit empty,
    // which is what showEvent needs to put in the last searched text.
    m_edit->setCurrentIndex(-1);
    m_btPrev = new QToolButton(this);
    m_btPrev->setAutoRaise(true);
    m_btPrev->setArrowType(Qt::UpArrow);
    m_btNext = new QToolButton(this);
    m_btNext->setAutoRaise(true);
    m_btNext->setArrowType(Qt::DownArrow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 6, 3);
    row->setSpacing(2);
    row->addWidget(m_image, 0, Qt::AlignVCenter);
    row->addWidget(m_imNotFound, 0, Qt::AlignVCenter);
    row->addSpacing(2);
    row->addWidget(m_edit, 1, Qt::AlignVCenter);
    row->addWidget(m_btPrev, 0, Qt::AlignVCenter);
    row->addWidget(m_btNext, 0, Qt::AlignVCenter);

    // Connected after the history is filled in, so that building the box does not touch the
    // control's find text or the host's string.
    connect(m_edit, &QComboBox::editTextChanged, this, &TfmSearchDialog::textEdited);
    connect(m_btNext, &QToolButton::clicked, this, [this] { findNext(); });
    connect(m_btPrev, &QToolButton::clicked, this, [this] { findPrevious(); });
    // The line edit is watched for Enter and Escape, the two images for dragging, as a frameless
    // window has no title bar to drag.
    m_edit->lineEdit()->installEventFilter(this);
    m_image->installEventFilter(this);
    m_imNotFound->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TfmSearchDialog::focusChanged);
}

TfmSearchDialog::~TfmSearchDialog()
{
    QStringList list;
    for (int i = 0; i < m_edit->count(); ++i)
        list << m_edit->itemText(i);
    history() = list;
    // Gone with its control, the box leaves the host's text alone: the host
    // may be halfway through its own destruction.
    // (Halfway through, the control no longer casts to its own class.)
    if ((control() || tree()) && m_highlight && !m_highlight->isEmpty()) {
        m_highlight->clear();
        setControlFindText(QString());
    }
}

void TfmSearchDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Setting the text fires editTextChanged, so the control highlights the earlier matches as
    // soon as the box appears, without its cursor moving. Text already in the edit is kept.
    if (!lastSearchText().isEmpty() && m_edit->currentText().isEmpty())
        m_edit->setEditText(lastSearchText());
}

void TfmSearchDialog::closeEvent(QCloseEvent* event)
{
    const QString text = m_edit->currentText();
    // Closing with an empty edit keeps the earlier text for the next box.
    if (!text.isEmpty())
        lastSearchText() = text;
    QFrame::closeEvent(event);
}

void TfmSearchDialog::focusChanged(QWidget*, QWidget* now)
{
    // now is null when the focus leaves the application, and the box then stays open. It also
    // stays while the red signal is shown.
    if (now && now != this && !isAncestorOf(now) && isVisible() && !m_red)
        close();
}

void TfmSearchDialog::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomLeft());
    // Green normally, red while signalling that nothing was found.
    g.setColorAt(0, m_red ? QColor(255, 0, 0) : QColor(0, 0xDD, 0));
    g.setColorAt(1, m_red ? QColor(0x80, 0, 0) : QColor(0, 0x40, 0));
    p.fillRect(rect(), g);
    // Two painters must not be active on one widget, so this one ends before the base class draws
    // the frame over the gradient.
    p.end();
    QFrame::paintEvent(event);
}

bool TfmSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift or Ctrl searches backwards. Enter on the numeric pad carries KeypadModifier
            // and counts as a plain Enter. Other combinations do nothing, but are still consumed.
            if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
                findPrevious();
            else if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
                findNext();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    if (watched == m_image || watched == m_imNotFound) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            // Holds the cursor's offset from the box's corner. A box at (100, 100) pressed at
            // (110, 105) stores (10, 5); with the cursor at (210, 155) the box then goes to (200,
            // 150).
            m_dragStart = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pos();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            QPoint to = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragStart;
            // Kept where the user can still reach it.
            if (const QScreen* s = screen()) {
                const QRect area = s->availableGeometry();
                // At least about 50 pixels stay on the screen sideways: with the area starting at
                // 0 and a box 250 wide, x can go down to -200. The top edge never rises above the
                // area.
                to.setX(std::clamp(to.x(), area.left() - width() + 50, area.right() - 50));
                to.setY(std::clamp(to.y(), area.top(), area.bottom() - 50));
            }
            move(to);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TfmSearchDialog::textEdited(const QString& text)
{
    // The host's string is only promised to live as long as the control, so once the control is
    // gone the string must not be written.
    if (!m_controlObject)
        return;
    if (m_highlight)
        *m_highlight = text;
    setControlFindText(text);
}

TFolderTreeView* TfmSearchDialog::tree() const { return qobject_cast<TFolderTreeView*>(m_controlObject.data()); }

void TfmSearchDialog::setControlFindText(const QString& text)
{
    if (GridView* grid = control())
        grid->setFindText(text);
    else if (TFolderTreeView* folders = tree())
        folders->setFindText(text);
}

const QAbstractItemModel* TfmSearchDialog::viewModel() const
{
    if (GridView* grid = control())
        return grid->viewModel();
    TFolderTreeView* folders = tree();
    return folders ? folders->model() : nullptr;
}

QItemSelectionModel* TfmSearchDialog::selection() const
{
    if (GridView* grid = control())
        return grid->selectionModel();
    TFolderTreeView* folders = tree();
    return folders ? folders->selectionModel() : nullptr;
}

void TfmSearchDialog::addToHistory(const QString& text)
{
    // Runs from the end, so that a removal does not shift the items still to be compared. With
    // "abc" and "xyz" in the list, searching "ABC" leaves "ABC", "xyz".
    for (int i = m_edit->count() - 1; i >= 0; --i)
        if (m_edit->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            m_edit->removeItem(i);
    m_edit->insertItem(0, text);
    // Removing items can change the edit's text; selecting the new first item brings the searched
    // text back.
    m_edit->setCurrentIndex(0);
    QStringList list;
    for (int i = 0; i < m_edit->count(); ++i)
        list << m_edit->itemText(i);
    history() = list;
}

std::vector<int> TfmSearchDialog::searchableColumns() const
{
    std::vector<int> out;
    if (TFolderTreeView* folders = tree()) {
        // The tree shows the name alone.
        for (int c = 0; folders->model() && c < folders->model()->columnCount(); ++c)
            if (!folders->isColumnHidden(c))
                out.push_back(c);
        return out;
    }
    GridView* grid = control();
    if (!grid)
        return out;
    const DataSetModel* dsModel = grid->dataSetModel();
    const GridLayoutModel* layout = grid->layoutModel();
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        for (int c : grid->paneColumns(side)) {
            // recordWalk reads values through the field, so a column without one has nothing to
            // search.
            if (dsModel && !dsModel->fieldAt(c))
                continue;
            // c is a column of the data model and lc its place in the layout. A column the layout
            // does not know is still searched; one that is hidden or shows an image, graphic or
            // check box is not.
            if (const int lc = grid->layoutColumnOf(c); layout && lc >= 0) {
                const GridLayoutModel::Column& col = layout->column(lc);
                if (!col.visible || col.editor.kind == TEditorKind::Image || col.editor.kind == TEditorKind::Graphic
                    || col.editor.kind == TEditorKind::Check)
                    continue;
            }
            out.push_back(c);
        }
    }
    return out;
}

bool TfmSearchDialog::find(bool forward)
{
    const QString text = m_edit->currentText();
    GridView* grid = control();
    TFolderTreeView* folders = tree();
    if (text.isEmpty() || (!grid && !folders))
        return false;
    addToHistory(text);
    lastSearchText() = text;
    // Sets the find text again, as updating the history can pass other texts through the edit on
    // the way.
    textEdited(text);
    TDataSet* ds = grid ? grid->dataSet() : folders->table();
    // With nothing to walk over the answer is false without the red signal, though the text is
    // already recorded and highlighted.
    if (!ds || !ds->active() || ds->isEmpty() || !viewModel() || !selection())
        return false;
    const std::vector<int> columns = searchableColumns();
    // A flat grid reads its dataset row by row, as a grid loading in portions
    // does, so it is searched by moving the dataset; grouped grids and trees
    // by walking their nodes.
    const bool records = grid && !grid->isTreeMode() && grid->dataSetModel()
                         && grid->viewModel() == static_cast<QAbstractItemModel*>(grid->dataSetModel());
    const bool found = records ? recordWalk(text, forward, columns) : nodeWalk(text, forward, columns);
    if (!found)
        signalNotFound();
    return found;
}

// Tries the remaining cells of the current row first, then whole nodes in tree order up to the end
// of the model. It does not wrap around.
bool TfmSearchDialog::nodeWalk(const QString& text, bool forward, const std::vector<int>& columns)
{
    const QAbstractItemModel* model = viewModel();
    const QModelIndex current = selection()->currentIndex();
    auto cellMatches = [&](const QModelIndex& node, int column) {
        return matches(model->index(node.row(), column, node.parent()).data(Qt::DisplayRole).toString(), text);
    };
    QModelIndex node;
    if (current.isValid()) {
        // Nodes are kept at column 0, where nextNode and previousNode look for children;
        // cellMatches turns them into the cell of the wanted column.
        node = model->index(current.row(), 0, current.parent());
        if (!isGroupRow(node)) {
            const auto at = std::find(columns.begin(), columns.end(), current.column());
            // A current column that is not searched puts pos just outside the list, so the whole
            // row is tried. For columns {2, 0, 5} and current column 0, pos is 1: forward tries 5,
            // backward tries 2. For current column 4, forward starts at 2 and backward at 5.
            const int pos = at == columns.end() ? (forward ? -1 : int(columns.size())) : int(at - columns.begin());
            if (forward) {
                for (size_t i = size_t(pos + 1); i < columns.size(); ++i)
                    if (cellMatches(node, columns[i])) {
                        focusCell(node.row(), node.parent(), columns[i]);
                        return true;
                    }
            } else {
                for (int i = pos - 1; i >= 0; --i)
                    if (cellMatches(node, columns[size_t(i)])) {
                        focusCell(node.row(), node.parent(), columns[size_t(i)]);
                        return true;
                    }
            }
        }
        // The current cell, or a current group row, is never tested itself; otherwise repeating
        // the search would stay on the same hit.
        node = forward ? nextNode(model, node) : previousNode(model, node);
    } else {
        // Without a current cell the walk starts at the very first or last node, which is tested
        // too.
        node = forward ? firstOf(model) : lastOf(model);
    }
    for (; node.isValid(); node = forward ? nextNode(model, node) : previousNode(model, node)) {
        // A group row is matched by its caption in column 0, whatever columns are searched.
        if (isGroupRow(node)) {
            if (matches(node.data(Qt::DisplayRole).toString(), text)) {
                focusCell(node.row(), node.parent(), 0);
                return true;
            }
            continue;
        }
        for (size_t k = 0; k < columns.size(); ++k) {
            // Going backwards, a row is read from right to left, so the nearest earlier cell wins:
            // of three columns the first one tried is index 2.
            const int c = columns[forward ? k : columns.size() - 1 - k];
            if (cellMatches(node, c)) {
                focusCell(node.row(), node.parent(), c);
                return true;
            }
        }
    }
    return false;
}

// The flat counterpart of nodeWalk: the starting column comes from the grid's selection, but the
// row is the dataset's current record. A hit leaves the dataset on the found record.
bool TfmSearchDialog::recordWalk(const QString& text, bool forward, const std::vector<int>& columns)
{
    GridView* grid = control();
    TDataSet* ds = grid->dataSet();
    const DataSetModel* dsModel = grid->dataSetModel();
    const QModelIndex current = grid->selectionModel()->currentIndex();
    auto cellMatches = [&](int column) {
        // The field gives the value of the current record, so the same lambda serves each row the
        // dataset moves to.
        const TField* field = dsModel->fieldAt(column);
        return field && matches(field->displayText(), text);
    };
    const auto at = std::find(columns.begin(), columns.end(), current.isValid() ? current.column() : -1);
    const int pos = at == columns.end() ? (forward ? -1 : int(columns.size())) : int(at - columns.begin());
    int foundColumn = -1;
    if (forward) {
        for (size_t i = size_t(pos + 1); i < columns.size() && foundColumn < 0; ++i)
            if (cellMatches(columns[i]))
                foundColumn = columns[i];
    } else {
        for (int i = pos - 1; i >= 0 && foundColumn < 0; --i)
            if (cellMatches(columns[size_t(i)]))
                foundColumn = columns[size_t(i)];
    }
    if (foundColumn < 0) {
        // Taken only when the current row has no further hit. The guard's scope ends before
        // focusCell, so the controls are enabled again when the grid's cursor is set.
        const ControlsDisabled disabled(ds);
        const TBookmark start = ds->getBookmark();
        const int rows = ds->recordCount();
        for (int step = 0; step < rows && foundColumn < 0; ++step) {
            if (forward) {
                ds->next();
                if (ds->eof())
                    break;
            } else {
                ds->prior();
                if (ds->bof())
                    break;
            }
            for (size_t k = 0; k < columns.size() && foundColumn < 0; ++k) {
                const int c = columns[forward ? k : columns.size() - 1 - k];
                if (cellMatches(c))
                    foundColumn = c;
            }
        }
        // A failed search puts the user back on the record where it started.
        if (foundColumn < 0 && ds->bookmarkValid(start))
            ds->gotoBookmark(start);
    }
    if (foundColumn < 0)
        return false;
    // recNo counts from 1 and view rows from 0, so record 5 is row 4. A flat grid has no parent
    // rows, hence the empty parent.
    focusCell(ds->recNo() - 1, QModelIndex(), foundColumn);
    return true;
}

void TfmSearchDialog::focusCell(int viewRow, const QModelIndex& parent, int column)
{
    if (TFolderTreeView* folders = tree()) {
        const QModelIndex index = folders->model()->index(viewRow, column, parent);
        // A row under a collapsed parent cannot be scrolled to, so the ancestors are expanded
        // first.
        for (QModelIndex p = parent; p.isValid(); p = p.parent())
            folders->setExpanded(p, true);
        folders->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
        folders->scrollTo(index);
        return;
    }
    GridView* grid = control();
    const QModelIndex index = grid->viewModel()->index(viewRow, column, parent);
    for (QModelIndex p = parent; p.isValid(); p = p.parent())
        grid->setExpanded(p, true);
    // The whole row is selected, but the current index keeps the column, and the next search
    // continues from there.
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Rows);
    if (QAbstractItemView* pane = grid->paneOfColumn(column))
        pane->scrollTo(index);
}

void TfmSearchDialog::signalNotFound()
{
    ++m_notFound;
    m_red = true;
    m_image->hide();
    m_imNotFound->show();
    // Paints at once. The sleep below blocks the event loop, so a mere update would show the red
    // only when it is already over.
    repaint();
    // Without the lower bound a negative setting would turn into a huge unsigned wait.
    QThread::msleep(unsigned(std::max(0, notFoundMilliseconds)));
    m_red = false;
    m_imNotFound->hide();
    m_image->show();
    update();
}

} // namespace zx
