/*
 * Shows one item model as a grid of three panes whose columns, bands, groups and widths come from
 * a layout model. Changes of model or layout go down through rebuildViewModel, which picks the
 * plain or the grouped model, rebuildPanes, which makes or reuses the views, and renderLayout,
 * which lays the layout out in the headers. Gestures on the headers go the other way: they edit
 * m_layout, render it again and emit layoutEdited. m_applying tells the two directions apart, so
 * that sections moved by the code are not stored as the user's doing.
 */
#include "framework/grid/GridView.h"

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/CurrentRowSync.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridBandPlan.h"
#include "framework/grid/GridColumnWidths.h"
#include "framework/grid/GridDelegates.h"
#include "framework/grid/GridDrawRules.h"
#include "framework/grid/GridFooterSummaries.h"
#include "framework/grid/GridPaneSync.h"
#include "framework/grid/GridPanes.h"
#include "framework/grid/GridRowHeights.h"
#include "framework/grid/GroupPanel.h"
#include "framework/grid/GroupingProxyModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"
#include "framework/grid/TreeListModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <QAbstractProxyModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <set>

namespace zx {

namespace {

// Raises a flag for a scope and then puts back the value it found rather than false, so an inner
// guard that ends leaves an outer one's flag up. It keeps a reference, so the flag has to outlive
// it.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_previous; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

// The enumerators serve as indexes into m_panes, and rebuildPanes casts its loop index back to
// one, so left, center and right have to be numbered 0, 1 and 2.
int sideIndex(TGridPaneSide side)
{
    return int(side);
}

// A null view, or one of another class, gives a default option.
QStyleOptionViewItem paneCellOption(const QAbstractItemView* view, const QModelIndex& index)
{
    if (const auto* table = qobject_cast<const GridTablePane*>(view))
        return table->cellOption(index);
    if (const auto* tree = qobject_cast<const GridTreePane*>(view))
        return tree->cellOption(index);
    return {};
}

} // namespace

GridView::GridView(QWidget* parent)
    : QFrame(parent)
    , m_widths(std::make_unique<GridColumnWidths>(*this))
    , m_rowHeights(std::make_unique<GridRowHeights>(*this))
    , m_drawRules(std::make_unique<GridDrawRules>(*this))
    , m_footers(std::make_unique<GridFooterSummaries>())
{
    setFrameShape(QFrame::StyledPanel);
    // Made from the object's address, so no two living grids share one. The group panel and all
    // the headers of this grid are given the same token.
    m_dragToken = QStringLiteral("grid-%1").arg(quintptr(this), 0, 16);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    m_grid->setSpacing(0);
    m_groupPanel = new GroupPanel(this);
    m_groupPanel->setDragToken(m_dragToken);
    m_groupPanel->hide();
    // The panel spans all four columns of row 0. Row 1 holds the panes in columns 0 to 2 and the
    // vertical bar in column 3, row 2 the footers, and row 3 the horizontal bar, under the center
    // pane alone. Just column 1 stretches, so the center takes the width the side panes leave.
    m_grid->addWidget(m_groupPanel, 0, 0, 1, 4);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar->hide();
    m_hbar->hide();
    m_grid->addWidget(m_vbar, 1, 3);
    m_grid->addWidget(m_hbar, 3, 1);
    m_grid->setColumnStretch(1, 1);
    m_grid->setRowStretch(1, 1);

    // The callback reaches m_drawRules each time a cell is decided, so the rules are created
    // before the delegates.
    m_delegates = std::make_unique<GridDelegates>(
        this, [this](const QModelIndex& index, TGridCellDrawArgs& args) { m_drawRules->decide(index, args); },
        rowHeight());

    m_paneSync = new GridPaneSync(m_vbar, m_hbar, this);
    connect(m_paneSync, &GridPaneSync::verticalScrolled, this, [this] { m_rowHeights->queue(); });
    connect(m_paneSync, &GridPaneSync::horizontalScrolled, this, [this] {
        if (m_panes[1].footer)
            m_panes[1].footer->update();
    });
    connect(m_groupPanel, &GroupPanel::groupRequested, this, [this](int column, int index) {
        groupByColumn(column, index);
    });
    connect(m_groupPanel, &GroupPanel::ungroupRequested, this, &GridView::ungroupColumn);
    // Panes are built even with no model, so that the bars, footers and header settings have
    // something to work on from the start.
    rebuildPanes(nullptr, false);
}

GridView::~GridView()
{
    // Nothing the panes say while they go may reach a half-destroyed view.
    m_applying = true;
    m_paneSync->stop();
    // Delegates that outlive the view must not call into it.
    m_delegates.reset();
    // A model the view made itself is destroyed as a member, after this body. Its destroyed signal
    // would otherwise call setModel on what is left of the view.
    for (const QMetaObject::Connection& c : std::as_const(m_modelConnections))
        disconnect(c);
    // Users go before what they use: the row sync before the selection, the panes before the
    // selection they share, and the selection before the grouping model it may refer to.
    delete m_sync;
    m_sync = nullptr;
    for (Pane& pane : m_panes) {
        delete pane.view;
        delete pane.footer;
        pane = Pane();
    }
    delete m_selection;
    m_selection = nullptr;
    delete m_grouping;
    m_grouping = nullptr;
}

// ---- Data ------------------------------------------------------------------

void GridView::setDataSet(TDataSet* dataSet)
{
    auto model = std::make_unique<DataSetModel>(dataSet);
    for (const auto& [field, caption] : std::as_const(m_headerCaptions))
        model->setHeaderCaption(field, caption);
    model->setReadOnly(m_readOnly);
    // The new model is stored in m_ownModel after this call, because setModel moves whatever
    // m_ownModel holds into a local and destroys it on return. Stored earlier, the new model would
    // be the one destroyed.
    setModel(model.get());
    m_ownModel = std::move(model);
}

void GridView::setReadOnly(bool on)
{
    m_readOnly = on;
    if (m_ownModel)
        m_ownModel->setReadOnly(on);
}

void GridView::setHeaderCaption(const QString& fieldName, const QString& caption)
{
    // Removing before adding keeps one entry for a field whatever its letter case, and an empty
    // caption leaves none. The list outlives the model: setDataSet applies it to each model it
    // makes.
    m_headerCaptions.removeIf([&fieldName](const std::pair<QString, QString>& c) {
        return c.first.compare(fieldName, Qt::CaseInsensitive) == 0;
    });
    if (!caption.isEmpty())
        m_headerCaptions.append({fieldName, caption});
    if (m_ownModel)
        m_ownModel->setHeaderCaption(fieldName, caption);
}

void GridView::setModel(QAbstractItemModel* model)
{
    if (model == m_model)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    // The panes let go of the old model before it may be destroyed.
    m_model = model;
    m_drawRules->forgetColumns();
    m_footers->invalidate();
    if (m_grouping)
        m_grouping->setSourceModel(nullptr);
    m_dataSetModel = nullptr;
    releasePanes();
    // The old model is kept alive until this function returns, by which time the panes, the
    // selection and the grouping have let go of it.
    std::unique_ptr<DataSetModel> previous = std::move(m_ownModel);
    // The search through the proxies is done once for each model and its result kept, as the
    // lookups by column and row ask for it often.
    m_dataSetModel = findDataSetModel();
    connectModel();
    // These names are what modelColumnsMayHaveChanged compares with later, in lower case so that a
    // change of letter case alone does not count.
    m_modelColumnNames.clear();
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_modelColumnNames << columnName(c).toLower();
    // A layout set from outside is kept across models and matched to their columns by name; one
    // the view made itself is derived from the columns and has to be made anew.
    if (!m_layout || m_layout == m_ownLayout.get())
        buildOwnLayout();
    rebuildViewModel();
    // The first load brings the columns the width is shared out among.
    m_widths->queueStretch();
}

void GridView::connectModel()
{
    if (!m_model)
        return;
    // Each connection is recorded here, so that setModel and the destructor can cut exactly those
    // made to this model.
    auto& c = m_modelConnections;
    const auto footers = [this] { invalidateFooters(); };
    c << connect(m_model, &QAbstractItemModel::dataChanged, this, footers);
    c << connect(m_model, &QAbstractItemModel::rowsInserted, this, footers);
    c << connect(m_model, &QAbstractItemModel::rowsRemoved, this, footers);
    c << connect(m_model, &QAbstractItemModel::layoutChanged, this, footers);
    // Slots run in the order they were connected, so on a reset the columns are settled first, and
    // the row heights and widths connected further down work with the new ones.
    c << connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        invalidateFooters();
        modelColumnsMayHaveChanged();
    });
    // Measured heights belong to the rows that were measured: once rows come
    // and go they are measured again.
    const auto rowsMoved = [this] {
        m_rowHeights->reset();
        m_rowHeights->queue();
    };
    c << connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::modelReset, this, rowsMoved);
    // The row numbers still hold after a change of data, so the heights are measured again without
    // a reset.
    c << connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { m_rowHeights->queue(); });
    // Rows that come after the columns were fitted may hold longer texts.
    const auto topRow = [](const QModelIndex& parent, int row) { return parent.isValid() ? INT_MAX : row; };
    c << connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_widths->rowsChanged(0); });
    c << connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { m_widths->rowsChanged(0); });
    // Passes the first top-level row concerned: rows 5 to 9 inserted at the top pass 5, while rows
    // beneath a parent pass INT_MAX, which lies past any real row. Resets and layout changes above
    // pass 0.
    c << connect(m_model, &QAbstractItemModel::rowsInserted, this,
                 [this, topRow](const QModelIndex& parent, int first, int) { m_widths->rowsChanged(topRow(parent, first)); });
    c << connect(m_model, &QAbstractItemModel::dataChanged, this,
                 [this, topRow](const QModelIndex& from, const QModelIndex&) {
                     m_widths->rowsChanged(topRow(from.parent(), from.row()));
                 });
    c << connect(m_model, &QAbstractItemModel::columnsInserted, this, &GridView::modelColumnsMayHaveChanged);
    c << connect(m_model, &QAbstractItemModel::columnsRemoved, this, &GridView::modelColumnsMayHaveChanged);
    // Covers a model deleted by its owner while the view still shows it. When setModel itself
    // drops the previous own model this is not heard, since the connection has been cut by then.
    c << connect(m_model, &QObject::destroyed, this, [this] { setModel(nullptr); });
}

void GridView::modelColumnsMayHaveChanged()
{
    QStringList names;
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            names << columnName(c).toLower();
    // A plain reload ends here and keeps panes, groups and widths. The lists are compared in
    // order, so the same fields in another order count as a change.
    if (names == m_modelColumnNames)
        return;
    // A reload that redefined the fields: the layout is matched again by name.
    m_modelColumnNames = names;
    m_drawRules->forgetColumns();
    if (!m_layout || m_layout == m_ownLayout.get())
        buildOwnLayout();
    rebuildViewModel();
    // The first load brings the columns the width is shared out among.
    m_widths->queueStretch();
}

DataSetModel* GridView::dataSetModel() const
{
    return m_dataSetModel;
}

DataSetModel* GridView::findDataSetModel() const
{
    // Peels off proxies from the outside in. The walk ends with null at a model that is neither a
    // dataset model nor a proxy, or at a proxy that has no source.
    const QAbstractItemModel* at = m_model;
    while (at) {
        if (auto* model = qobject_cast<DataSetModel*>(const_cast<QAbstractItemModel*>(at)))
            return model;
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at);
        at = proxy ? proxy->sourceModel() : nullptr;
    }
    return nullptr;
}

TDataSet* GridView::dataSet() const
{
    DataSetModel* model = dataSetModel();
    return model ? model->dataSet() : nullptr;
}

void GridView::setGroupCountShown(bool on)
{
    m_groupCountShown = on;
    if (m_grouping)
        m_grouping->setShowCount(on);
}

GroupingProxyModel* GridView::groupingModel() const
{
    // m_grouping is kept after the last group is removed, so its existence says nothing; it counts
    // while the panes really show it.
    return m_viewModel && m_viewModel == m_grouping ? m_grouping : nullptr;
}

// Besides the two proxies known by class, any model can declare itself a tree by a true
// zxHierarchical property. Such a model gets tree panes and is not grouped.
bool GridView::isHierarchical(const QAbstractItemModel* model) const
{
    return qobject_cast<const SelfRefTreeProxyModel*>(model) || qobject_cast<const GroupingProxyModel*>(model)
           || (model && model->property("zxHierarchical").toBool());
}

int GridView::dataSetRow(const QModelIndex& viewIndex) const
{
    // Maps the index down one proxy at a time until it belongs to the dataset model. The result is
    // -1 for an invalid index, for one that a proxy maps to nothing, and where no dataset model
    // lies beneath; callers such as the row height hook have to expect it.
    const DataSetModel* target = dataSetModel();
    QModelIndex at = viewIndex;
    while (at.isValid() && at.model() != target) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model());
        if (!proxy)
            return -1;
        at = proxy->mapToSource(at);
    }
    return at.isValid() ? at.row() : -1;
}

// ---- Columns ---------------------------------------------------------------

QString GridView::columnName(int column) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return {};
    // Our proxies keep the dataset model's columns, so its fields name them.
    if (DataSetModel* model = dataSetModel(); model && model->columnCount() == m_model->columnCount()) {
        if (const TField* field = model->fieldAt(column))
            return field->fieldName();
    }
    // Without a matching field the header text is the column's name, so a layout over such a model
    // is matched by what its headers say.
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int GridView::columnOf(const QString& name) const
{
    if (!m_model)
        return -1;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int GridView::layoutColumnOf(int column) const
{
    if (!m_layout)
        return -1;
    const QString name = columnName(column);
    // An empty name has to stop here: it would compare equal to the empty fieldName of the first
    // layout column that is not bound to a field.
    if (name.isEmpty())
        return -1;
    // Columns the builders made are named after the grid and bound to
    // their field; the binding wins over a name that happens to match.
    for (int lc = 0; lc < m_layout->columnCount(); ++lc)
        if (m_layout->column(lc).fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return lc;
    return m_layout->findColumn(name);
}

int GridView::modelColumnOf(int layoutColumn) const
{
    if (!m_layout || layoutColumn < 0 || layoutColumn >= m_layout->columnCount())
        return -1;
    const GridLayoutModel::Column& c = m_layout->column(layoutColumn);
    // The way back from layoutColumnOf, with the same preference: the bound field first, then the
    // column's own name. A binding to a field the model lacks falls through to the name.
    if (!c.fieldName.isEmpty())
        if (const int bound = columnOf(c.fieldName); bound >= 0)
            return bound;
    return columnOf(c.name);
}

// ---- Layout ----------------------------------------------------------------

void GridView::setLayoutModel(GridLayoutModel* layout)
{
    // Setting the same layout again does nothing, but null makes a fresh one even if the view
    // already uses its own. A layout passed in is not owned, so it has to live for as long as the
    // view uses it.
    if (layout && layout == m_layout)
        return;
    if (layout) {
        m_layout = layout;
        m_ownLayout.reset();
    } else {
        buildOwnLayout();
    }
    rebuildViewModel();
}

void GridView::buildOwnLayout()
{
    auto layout = std::make_unique<GridLayoutModel>();
    const int band = layout->addBand(QString());
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            layout->addColumn(columnName(c), band, 64);
    m_ownLayout = std::move(layout);
    m_layout = m_ownLayout.get();
    // Widths are sampled in a second pass because the sampler works on this view and should find
    // the new layout in m_layout; the 64 given above just holds the place.
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_layout->column(c).width = m_widths->sampleWidth(c);
}

void GridView::rebuildViewModel()
{
    // Translates the layout's groups into model columns and drops those the model lacks: groups on
    // columns A and B over a model without B leave A alone. A tree list or a model that is a tree
    // already gets no grouping.
    QList<int> grouped;
    if (m_layout && m_model && !m_layout->isTreeList && !isHierarchical(m_model)) {
        for (int lc : m_layout->groupedColumns()) {
            const int c = modelColumnOf(lc);
            if (c >= 0)
                grouped << c;
        }
    }
    QAbstractItemModel* target = m_model;
    if (!grouped.isEmpty()) {
        if (!m_grouping) {
            m_grouping = new GroupingProxyModel(this);
            m_grouping->setShowCount(m_groupCountShown);
        }
        // Both settings are compared first, so that a layout change that leaves the groups alone
        // does not make the proxy build them again.
        if (m_grouping->sourceModel() != m_model)
            m_grouping->setSourceModel(m_model);
        if (m_grouping->groupColumns() != grouped)
            m_grouping->setGroupColumns(grouped);
        target = m_grouping;
    } else if (m_grouping && m_grouping->sourceModel()) {
        // The proxy is kept for the next grouping but cut off from the model, so that it does not
        // follow changes nobody looks at.
        m_grouping->setSourceModel(nullptr);
    }
    const bool tree = target && isHierarchical(target);
    // New panes are needed when the panes' model changes, when table and tree swap, or when there
    // are none yet. Otherwise the existing ones are just laid out again.
    if (target != m_viewModel || tree != m_treeMode || !m_panes[1].view)
        rebuildPanes(target, tree);
    renderLayout();
}

bool GridView::captionless(int column) const
{
    // A column of pictures names no value: its header stays blank, and so
    // does an image column its form left without a caption.
    if (m_drawRules->hasPictures(column))
        return true;
    const int lc = m_layout ? layoutColumnOf(column) : -1;
    if (lc < 0 || lc >= m_layout->columnCount())
        return false;
    const GridLayoutModel::Column& c = m_layout->column(lc);
    return c.editor.kind == TEditorKind::Image && c.caption.isEmpty();
}

// Takes the model out of the panes and the shared selection but keeps the widgets. The row sync
// goes first, since it works on that selection.
void GridView::releasePanes()
{
    delete m_sync;
    m_sync = nullptr;
    for (Pane& pane : m_panes) {
        if (pane.view)
            pane.view->setModel(nullptr);
    }
    if (m_selection)
        m_selection->setModel(nullptr);
    // Whatever comes next builds the panes anew.
    m_viewModel = nullptr;
}

void GridView::rebuildPanes(QAbstractItemModel* target, bool tree)
{
    const FlagGuard applying(m_applying);
    delete m_sync;
    m_sync = nullptr;
    // Released panes of the right kind take the new model as they are.
    if (!m_viewModel && m_panes[1].view && m_selection && tree == m_treeMode) {
        m_viewModel = target;
        m_selection->setModel(target);
        // Just the center takes the model here; renderLayout attaches a side pane once the layout
        // puts a column in it.
        attachPane(1, target != nullptr);
        if (DataSetModel* model = dataSetModel(); model && target)
            m_sync = new CurrentRowSync(model, m_selection, this);
        return;
    }
    // A pane may be asking for this from inside its own event (a drop on its
    // header), so the old ones go once control is back in the event loop.
    for (Pane& pane : m_panes) {
        // Deletion waits for the event loop, but the model is taken away at once: it may be gone
        // before the deferred deletion runs.
        if (pane.view) {
            pane.view->hide();
            m_grid->removeWidget(pane.view);
            pane.view->setModel(nullptr);
            pane.view->deleteLater();
        }
        if (pane.footer) {
            pane.footer->hide();
            m_grid->removeWidget(pane.footer);
            pane.footer->deleteLater();
        }
        pane = Pane();
    }
    if (m_selection) {
        m_selection->deleteLater();
        m_selection = nullptr;
    }
    m_viewModel = target;
    m_treeMode = tree;
    // One selection model serves all three panes, so a cell made current in one is current in the
    // others.
    m_selection = new QItemSelectionModel(target, this);

    for (int side = 0; side < 3; ++side) {
        Pane& pane = m_panes[side];
        auto* header = new BandedHeaderView;
        header->setDragToken(m_dragToken);
        // The rule asks the view each time, so a header follows later changes of the layout or the
        // pictures without being told.
        header->setCaptionlessRule([this](int column) { return captionless(column); });
        m_drawRules->installHeaderHook(*header);
        if (tree) {
            auto* view = new GridTreePane(this);
            view->setHeader(header);
            pane.view = view;
        } else {
            auto* view = new GridTablePane(this);
            view->setWordWrap(m_rowAutoHeight);
            view->setHorizontalHeader(header);
            view->verticalHeader()->setMinimumSectionSize(1);
            pane.view = view;
        }
        pane.header = header;
        applyHeaderVisible(pane);
        connect(pane.view, &QAbstractItemView::doubleClicked, this, &GridView::cellDoubleClicked);
        m_delegates->installOn(pane.view);

        pane.footer = new FooterBar(this);
        pane.footer->setHeader(header);
        pane.footer->setArgsProvider([this](int column) { return footerArgs(column); });

        const auto s = TGridPaneSide(side);
        // Fires for sizes set by renderLayout as well as for the user's dragging; sectionResized
        // tells them apart by m_applying. The side is captured by value, since it differs with
        // each turn of the loop.
        connect(header, &QHeaderView::sectionResized, this,
                [this, s](int column, int, int size) { sectionResized(s, column, size); });
        connect(header, &QHeaderView::sectionMoved, this,
                [this, s](int column, int, int) { sectionMoved(s, column); });
        connect(header, &QHeaderView::sectionClicked, this, &GridView::sectionClicked);
        // A column dropped on a header leaves the grouping; ungroupColumn ignores one that is not
        // grouped.
        connect(header, &BandedHeaderView::columnDropped, this, [this](int column, const QString&) {
            ungroupColumn(column);
        });
        connect(header, &BandedHeaderView::bandMoveRequested, this, &GridView::moveBand);
        header->setSectionMarkProvider(m_headerMarks);
        connect(header, &BandedHeaderView::mouseReleased, this,
                [this, header](const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
                    emit headerMouseUp(header->hitTest(pos), button, modifiers,
                                       header->viewport()->mapToGlobal(pos));
                });
        m_grid->addWidget(pane.view, 1, side);
        m_grid->addWidget(pane.footer, 2, side);
    }
    // Comes before the model goes in, so that the ranges the bars get from it are already heard.
    m_paneSync->setPanes(m_panes[0].view, m_panes[1].view, m_panes[2].view);
    attachPane(1, target != nullptr);
    // New panes start with every row at the common height.
    m_rowHeights->forget();
    m_rowHeights->queue();
    // The row sync comes last, when the selection already has its model. A model without a dataset
    // beneath has no current record to follow and gets none.
    if (DataSetModel* model = dataSetModel(); model && target)
        m_sync = new CurrentRowSync(model, m_selection, this);
}

void GridView::attachPane(int side, bool attach)
{
    QAbstractItemView* view = m_panes[side].view;
    if (!view)
        return;
    attach = attach && m_viewModel;
    const bool attached = m_viewModel && view->model() == m_viewModel;
    // A pane already in the wanted state is left alone. renderLayout calls this on every pass, and
    // setting the model again would lose the scroll position and the expanded nodes.
    if (attach == attached)
        return;
    if (!attach) {
        // A pane that shows nothing keeps nothing per row either.
        view->setModel(nullptr);
        return;
    }
    // The row height goes in before the model: set afterwards, the header
    // walks every row of the model again.
    if (auto* table = qobject_cast<QTableView*>(view))
        table->verticalHeader()->setDefaultSectionSize(rowHeight());
    view->setModel(m_viewModel);
    // setModel has just given the view a selection model of its own. Once the shared one replaces
    // it nothing uses it, and Qt leaves its deletion to the caller.
    QItemSelectionModel* own = view->selectionModel();
    view->setSelectionModel(m_selection);
    if (own && own != m_selection)
        own->deleteLater();
    // Item views submit their model whenever the current row changes. Over a
    // dataset that posts the row the dataset itself just appended (the
    // cursor moves to it first), so the record is never left in insert
    // state; leaving a row is posted by the row sync instead.
    disconnect(m_selection, SIGNAL(currentRowChanged(QModelIndex,QModelIndex)), m_viewModel, SLOT(submit()));
}

void GridView::applyLayout()
{
    // Goes through rebuildViewModel because the layout's groups decide which model the panes show;
    // rendering alone would miss a changed grouping.
    rebuildViewModel();
}

void GridView::renderLayout()
{
    if (!m_layout || !m_panes[1].view)
        return;
    const FlagGuard applying(m_applying);
    // Captions and bands show whole, unless the user made a column narrower.
    m_widths->fitCaptions();
    const GridLayoutModel& layout = *m_layout;
    const int columnCount = m_model ? m_model->columnCount() : 0;
    std::set<int> grouped;
    if (groupingModel())
        for (int c : groupingModel()->groupColumns())
            grouped.insert(c);

    // The plan turns layout columns into model columns by the callback. Its lists per pane hold
    // model columns, which are also the logical section numbers of the headers.
    const GridBandPlan plan(layout, [this](int lc) { return modelColumnOf(lc); }, grouped);
    const auto& shown = plan.shown;
    const int decoratedPane = plan.decoratedPane;
    const int sortedLayoutColumn = layout.firstSortedColumn();
    const int sortedColumn = modelColumnOf(sortedLayoutColumn);
    // Group levels indent the rows in the first column; the column grows by
    // that much, so that its values keep the width the layout gives them.
    m_indentColumn = -1;
    m_indentExtra = 0;
    if (groupingModel() && decoratedPane >= 0) {
        m_indentColumn = shown[decoratedPane].first();
        // With an indentation of 20 and two groups the extra is 20 * (2 + 1) = 60, so a column 100
        // wide in the layout is laid out at 160. sectionResized takes the same amount off again,
        // so the indent does not creep into the stored width.
        m_indentExtra = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this)
                        * int(groupingModel()->groupColumns().size() + 1);
    }
    for (int side = 0; side < 3; ++side) {
        Pane& pane = m_panes[side];
        BandedHeaderView* header = pane.header;
        pane.columns = shown[side];
        attachPane(side, side == 1 || !shown[side].isEmpty());
        // Only a pane that shows the model waits for its sections: a pane
        // without a model has none and never will, and waiting on it would
        // post this forever and keep the event loop from ever resting.
        const bool attached = pane.view->model() && pane.view->model() == m_viewModel;
        if (attached && header->count() != columnCount && !m_renderQueued) {
            // The panes hear of a reset after us: their sections come once
            // the model's signal has gone round, so the layout is laid again
            // then, once: the flag stays up while it is, so that it posts
            // nothing more whatever the panes have by then.
            m_renderQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    renderLayout();
                    m_renderQueued = false;
                },
                Qt::QueuedConnection);
        }
        if (header->count() == columnCount) {
            // Shown columns come first in the plan's order, the others after them in the model's:
            // of five columns with 3 and 1 shown, the order is 3, 1, 0, 2, 4.
            QList<int> order = shown[side];
            for (int c = 0; c < columnCount; ++c)
                if (!order.contains(c))
                    order << c;
            // Fills the visual positions from the left. The section wanted at i can only stand at
            // i or to its right, so moving it leaves the places already filled as they are.
            for (int i = 0; i < order.size(); ++i) {
                const int from = header->visualIndex(order[i]);
                if (from != i)
                    header->moveSection(from, i);
            }
            // Each header carries all the model's columns and hides those that belong to another
            // pane or to none.
            for (int c = 0; c < columnCount; ++c)
                header->setSectionHidden(c, !shown[side].contains(c));
            for (int c : shown[side]) {
                const GridLayoutModel::Column& column = layout.column(layoutColumnOf(c));
                const auto mode = column.sizable ? QHeaderView::Interactive : QHeaderView::Fixed;
                if (header->sectionResizeMode(c) != mode)
                    header->setSectionResizeMode(c, mode);
                // No section is laid out narrower than 8 pixels, whatever width the layout holds;
                // the indent is added on top of that.
                header->resizeSection(c, std::max(column.width, 8) + (c == m_indentColumn ? m_indentExtra : 0));
            }
        }
        header->setBands(plan.bands[side]);
        header->setBandRowVisible(plan.captions);
        header->setSortIndicatorShown(sortedColumn >= 0 && shown[side].contains(sortedColumn));
        if (sortedColumn >= 0 && shown[side].contains(sortedColumn))
            header->setSortIndicator(sortedColumn, layout.column(sortedLayoutColumn).sort == TColumnSort::Descending
                                                       ? Qt::DescendingOrder
                                                       : Qt::AscendingOrder);
        if (auto* tree = qobject_cast<GridTreePane*>(pane.view)) {
            // The tree goes to the first column shown: left in the model's
            // first column, it is drawn in a hidden key column or not at all.
            if (side == decoratedPane && !shown[side].isEmpty() && tree->treePosition() != shown[side].first())
                tree->setTreePosition(shown[side].first());
            // The node pictures go where the tree is drawn.
            if (side == decoratedPane && !shown[side].isEmpty())
                if (auto* nodes = qobject_cast<TTreeListModel*>(model()))
                    nodes->setImageColumn(shown[side].first());
            tree->setDecorated(side == decoratedPane);
            tree->setDecoratedPane(decoratedPane >= 0 ? qobject_cast<QTreeView*>(m_panes[decoratedPane].view) : nullptr);
        }
        const bool visible = side == 1 || !shown[side].isEmpty();
        pane.view->setVisible(visible);
        pane.footer->setVisible(visible && footerVisible());
        // Side panes are exactly as wide as their sections together, such as 80 + 120 = 200, and
        // their footers with them. The center has no fixed width and takes what is left.
        if (side != 1) {
            int width = 0;
            for (int c : shown[side])
                width += header->sectionSize(c);
            pane.view->setFixedWidth(std::max(width, 1));
            pane.footer->setFixedWidth(std::max(width, 1));
        }
    }

    std::vector<GroupPanel::Item> items;
    for (int lc : layout.groupedColumns()) {
        const int c = modelColumnOf(lc);
        if (c >= 0 && m_model)
            items.push_back({c, m_model->headerData(c, Qt::Horizontal).toString()});
    }
    m_groupPanel->setItems(std::move(items));
    m_groupPanel->setVisible(layout.showGroupPanel && !layout.isTreeList);
    // Comes last, because the bars are worked out from the panes that are not hidden and from the
    // ranges they have after the sections are laid out.
    m_paneSync->updateScrollBars();
}

void GridView::edited()
{
    emit layoutEdited();
}

void GridView::setColumnVisible(int column, bool visible)
{
    // layoutColumnOf gives -1 when there is no layout, so the test that follows also keeps
    // m_layout from being used while null. The other methods that start this way rely on the same
    // thing.
    const int lc = layoutColumnOf(column);
    if (lc < 0 || !m_layout->column(lc).customizable || m_layout->column(lc).visible == visible)
        return;
    m_layout->column(lc).visible = visible;
    renderLayout();
    edited();
}

void GridView::setBandVisible(int layoutBand, bool visible)
{
    if (!m_layout || layoutBand < 0 || layoutBand >= m_layout->bandCount())
        return;
    GridLayoutModel::Band& band = m_layout->band(layoutBand);
    // A band that is not customizable can be shown again but not hidden, whereas setColumnVisible
    // refuses both for such a column.
    if (band.visible == visible || (!visible && !band.customizable))
        return;
    band.visible = visible;
    renderLayout();
    edited();
}

void GridView::groupByColumn(int column, int groupIndex)
{
    const int lc = layoutColumnOf(column);
    if (lc < 0 || m_layout->isTreeList || isHierarchical(m_model))
        return;
    const int current = m_layout->groupIndexOf(lc);
    const int count = int(m_layout->groupedColumns().size());
    // A place outside the current groups, such as -1, means after the last one.
    if (groupIndex < 0 || groupIndex > count)
        groupIndex = count;
    // The place is asked among the groups as they stand, this one included.
    if (current >= 0 && groupIndex > current)
        --groupIndex;
    // With groups A, B, C, moving A to place 2 means between B and C; since A itself leaves a gap,
    // that is index 1 in the end. Places 0 and 1 both come out as 0, where A already is, and
    // nothing is reported.
    if (current == groupIndex)
        return;
    m_layout->setGroupIndex(lc, groupIndex);
    rebuildViewModel();
    edited();
}

void GridView::ungroupColumn(int column)
{
    const int lc = layoutColumnOf(column);
    if (lc < 0 || m_layout->groupIndexOf(lc) < 0)
        return;
    m_layout->setGroupIndex(lc, -1);
    // Removing the last group changes the panes' model back to the plain one, which rendering
    // alone would not do.
    rebuildViewModel();
    edited();
}

void GridView::fixColumn(int column, TBandFix side)
{
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    m_layout->fixColumn(lc, side);
    renderLayout();
    edited();
}

void GridView::fixBand(int layoutBand, TBandFix side)
{
    if (!m_layout || layoutBand < 0 || layoutBand >= m_layout->bandCount())
        return;
    m_layout->fixBand(layoutBand, side);
    renderLayout();
    edited();
}

void GridView::moveBand(int from, int to)
{
    if (!m_layout || from < 0 || to < 0 || from >= m_layout->bandCount() || to >= m_layout->bandCount() || from == to)
        return;
    const GridLayoutModel& layout = *m_layout;
    // A band moves just among bands fixed to the same side, so a move does not alter which pane it
    // belongs to; that is left to fixBand. The placeholder bands are refused as targets.
    if (!layout.band(from).draggable || layout.band(from).fix != layout.band(to).fix
        || layout.isLeftPlaceholder(to) || layout.isRightPlaceholder(to))
        return;
    m_layout->moveBand(from, to);
    renderLayout();
    edited();
}

void GridView::setGroupPanelVisible(bool visible)
{
    if (!m_layout || m_layout->showGroupPanel == visible)
        return;
    m_layout->showGroupPanel = visible;
    // A tree list has no grouping, so there the wish is stored in the layout but the panel stays
    // hidden. Nothing else depends on the setting, so no rendering is needed.
    m_groupPanel->setVisible(visible && !m_layout->isTreeList);
    edited();
}

bool GridView::groupPanelVisible() const
{
    return m_layout && m_layout->showGroupPanel && !m_layout->isTreeList;
}

void GridView::sectionResized(TGridPaneSide side, int column, int newSize)
{
    // A narrower column wraps its texts into more lines.
    m_rowHeights->queue();
    // Heights are queued above before this test, because sizes set by renderLayout change the
    // wrapping too; just the storing of the width is for the user's own changes.
    if (m_applying)
        return;
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    // Undoes what renderLayout added: a section dragged to 160 with an indent of 60 is stored as
    // 100. The floor of 8 is the one used for laying out.
    m_layout->column(lc).width = std::max(newSize - (column == m_indentColumn ? m_indentExtra : 0), 8);
    m_layout->column(lc).widthByHand = true;
    Pane& pane = m_panes[sideIndex(side)];
    if (side != TGridPaneSide::Center) {
        // The pane's fixed width has to follow by hand, or the resized column would be cut off or
        // leave a gap before the center.
        int width = 0;
        for (int c : pane.columns)
            width += pane.header->sectionSize(c);
        pane.view->setFixedWidth(std::max(width, 1));
        pane.footer->setFixedWidth(std::max(width, 1));
    }
    edited();
}

void GridView::sectionMoved(TGridPaneSide side, int column)
{
    if (m_applying)
        return;
    const int moved = layoutColumnOf(column);
    if (moved < 0)
        return;
    // The header has already made the move when it reports it, so the neighbours are read at the
    // new place. With A, B, C shown and C dropped between A and B, left is A and right is B; at
    // either end that side stays -1.
    const BandedHeaderView* header = m_panes[sideIndex(side)].header;
    // The shown neighbours decide where the column went.
    int left = -1, right = -1;
    const int at = header->visualIndex(column);
    for (int v = at - 1; v >= 0 && left < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            left = layoutColumnOf(header->logicalIndex(v));
    for (int v = at + 1; v < header->count() && right < 0; ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            right = layoutColumnOf(header->logicalIndex(v));
    m_layout->moveColumnBetween(moved, left, right);
    // Lays the sections out again from the layout, so the header ends up showing what the layout
    // made of the move, even where that differs from the place of the drop.
    renderLayout();
    edited();
}

void GridView::sectionClicked(int column)
{
    if (m_applying || !m_sortOnClick)
        return;
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    // Clicks go back and forth between ascending and descending; a column without a sort starts
    // ascending, and a click does not clear the sort.
    sortByColumn(column, m_layout->column(lc).sort == TColumnSort::Ascending ? TColumnSort::Descending
                                                                               : TColumnSort::Ascending);
}

void GridView::sortByColumn(int column, TColumnSort sort)
{
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    // Pictures and long texts have no order a user could follow.
    if (const DataSetModel* model = dataSetModel(); model && sort != TColumnSort::None) {
        // The types refused here cannot be sorted by, but a sort on them can still be cleared, as
        // None skips this test.
        if (const TField* field = model->fieldAt(column)) {
            const TFieldType kind = field->dataType();
            if (kind == TFieldType::Blob || kind == TFieldType::Memo || kind == TFieldType::Graphic
                || kind == TFieldType::FmtMemo || kind == TFieldType::TypedBinary)
                return;
        }
    }
    m_layout->setSort(lc, sort);
    // The dataset is sorted before the layout is rendered, and applySort reads the order from the
    // layout, so the sort has to be stored there first.
    applySort();
    renderLayout();
    edited();
}

void GridView::setSortMark(int column, TColumnSort sort)
{
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    // Sets the mark in the header and the layout but leaves the dataset's order alone, for rows
    // that are ordered by other means.
    m_layout->setSort(lc, sort);
    renderLayout();
    edited();
}

void GridView::setHeaderMarkProvider(std::function<BandedHeaderView::TSectionMark(int column)> provider)
{
    // Kept as a member as well as handed out, because the headers that rebuildPanes makes later
    // take it from there.
    m_headerMarks = std::move(provider);
    for (Pane& pane : m_panes)
        if (pane.header)
            pane.header->setSectionMarkProvider(m_headerMarks);
}

void GridView::applySort()
{
    TDataSet* ds = dataSet();
    if (!ds || !m_layout)
        return;
    const int lc = m_layout->firstSortedColumn();
    QString fields;
    if (lc >= 0) {
        const int c = modelColumnOf(lc);
        // A layout may be sorted by a column this model lacks; the dataset then keeps the order it
        // has.
        if (c < 0)
            return;
        fields = columnName(c);
        if (m_layout->column(lc).sort == TColumnSort::Descending)
            fields += QStringLiteral(" DESC");
    }
    // A failed sort is reported here and goes no further, so the caller still renders and reports
    // its edit. The layout keeps the sort mark in that case.
    try {
        ds->setSortFields(fields);
    } catch (...) {
        ReportDataSetError(std::current_exception());
    }
}

// ---- Widths ----------------------------------------------------------------

std::vector<int> GridView::sampleRows(int rowCount)
{
    return GridColumnWidths::sampleRows(rowCount);
}

int GridView::sampleColumnWidth(int column) const
{
    return m_widths->sampleWidth(column);
}

void GridView::setColumnsFitWidth(bool on)
{
    m_fitWidth = on;
    m_widths->queueStretch();
}

void GridView::setColumnAutoWidth(bool on)
{
    m_autoWidth = on;
    m_widths->queueStretch();
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_widths->queueStretch();
    // A taller view brings more rows on screen, and those have not been measured yet.
    m_rowHeights->queue();
}

void GridView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_widths->queueStretch();
}

bool GridView::stretchColumnsToWidth()
{
    return m_widths->stretch();
}

void GridView::fitColumnsToRows(int limit)
{
    m_widths->fitToRows(limit);
}

void GridView::bestFitColumns()
{
    if (!m_layout || !m_model)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int lc = layoutColumnOf(c);
        // Leaves out hidden columns and those that may not be resized. The widths go into the
        // layout, and a single rendering afterwards applies them all.
        if (lc >= 0 && m_layout->column(lc).visible && m_layout->column(lc).sizable)
            m_layout->column(lc).width = m_widths->sampleWidth(c);
    }
    renderLayout();
    edited();
}

void GridView::bestFitColumn(int column)
{
    // A negative column means the one the current cell is in. With no current cell it stays -1 and
    // nothing happens.
    if (column < 0)
        column = selectionModel() ? selectionModel()->currentIndex().column() : -1;
    const int lc = column >= 0 && m_layout && m_model ? layoutColumnOf(column) : -1;
    if (lc < 0 || !m_layout->column(lc).sizable)
        return;
    m_layout->column(lc).width = m_widths->sampleWidth(column);
    renderLayout();
    edited();
}

// ---- Panes -----------------------------------------------------------------

QAbstractItemView* GridView::pane(TGridPaneSide side) const
{
    const Pane& p = m_panes[sideIndex(side)];
    if (!p.view)
        return nullptr;
    // The center counts as a pane even without columns; a side pane without columns is hidden and
    // has no model, so callers get null for it. header and footerBar follow the same rule.
    return side == TGridPaneSide::Center || !p.columns.isEmpty() ? p.view : nullptr;
}

BandedHeaderView* GridView::header(TGridPaneSide side) const
{
    return pane(side) ? m_panes[sideIndex(side)].header : nullptr;
}

FooterBar* GridView::footerBar(TGridPaneSide side) const
{
    return pane(side) ? m_panes[sideIndex(side)].footer : nullptr;
}

QList<int> GridView::paneColumns(TGridPaneSide side) const
{
    return m_panes[sideIndex(side)].columns;
}

QAbstractItemView* GridView::paneOfColumn(int column) const
{
    // A column belongs to one pane at most; one that is hidden, or grouped away by the plan,
    // belongs to none and gives null.
    for (const Pane& p : m_panes)
        if (p.view && p.columns.contains(column))
            return p.view;
    return nullptr;
}

void GridView::setHeaderVisible(bool visible)
{
    m_headerVisible = visible;
    for (Pane& p : m_panes)
        applyHeaderVisible(p);
}

void GridView::applyHeaderVisible(Pane& pane)
{
    if (auto* tree = qobject_cast<QTreeView*>(pane.view))
        tree->setHeaderHidden(!m_headerVisible);
    else if (pane.header)
        pane.header->setVisible(m_headerVisible);
}

void GridView::setExpanded(const QModelIndex& viewIndex, bool expanded)
{
    m_paneSync->setExpanded(viewIndex, expanded);
}

void GridView::expandAll()
{
    m_paneSync->expandAll();
}

void GridView::collapseAll()
{
    m_paneSync->collapseAll();
}

// ---- Rows ------------------------------------------------------------------

int GridView::rowHeight() const
{
    // With a font 16 high and two lines this is 2 * 16 + 6 = 38. The second value keeps a check
    // box and a small margin from being cut off with a small font.
    return std::max(m_rowLines * fontMetrics().height() + GridRowHeights::kRowPadding,
                    style()->pixelMetric(QStyle::PM_IndicatorHeight) + 4);
}

void GridView::setRowLineCount(int lines)
{
    lines = std::max(1, lines);
    if (lines == m_rowLines)
        return;
    m_rowLines = lines;
    const int height = rowHeight();
    m_delegates->setRowHeight(height);
    // Runs after m_rowLines has changed, because reset asks for the common height again and should
    // get the new one.
    m_rowHeights->reset();
    for (Pane& p : m_panes) {
        // Table panes take the height from their vertical header. A tree has none, so it is made
        // to lay out its items again.
        if (auto* table = qobject_cast<QTableView*>(p.view))
            table->verticalHeader()->setDefaultSectionSize(height);
        else if (p.view)
            p.view->doItemsLayout();
    }
    m_rowHeights->queue();
}

void GridView::setRowAutoHeight(bool on)
{
    if (on == m_rowAutoHeight)
        return;
    m_rowAutoHeight = on;
    // A text has to be drawn wrapped as well as measured wrapped; panes built later take the
    // setting in rebuildPanes.
    for (Pane& p : m_panes)
        if (auto* table = qobject_cast<QTableView*>(p.view))
            table->setWordWrap(on);
    if (on)
        m_rowHeights->queue();
    else
        m_rowHeights->reset();
}

void GridView::setRowHeightHook(TRowHeightHook hook)
{
    m_rowHeightHook = std::move(hook);
    m_rowHeights->reset();
    m_rowHeights->queue();
}

void GridView::refreshRowHeights()
{
    // For a hook whose answers have changed although the model has not: forgetting the old heights
    // first also brings back rows that are off screen.
    m_rowHeights->reset();
    m_rowHeights->queue();
}

// ---- Drawing ---------------------------------------------------------------

void GridView::repaintPanes()
{
    // Cells are painted on the viewport, which is a widget of its own, so updating the view would
    // not repaint them.
    for (Pane& p : m_panes)
        if (p.view)
            p.view->viewport()->update();
}

void GridView::setCellDrawHook(TGridCellDrawHook hook)
{
    m_drawRules->setCellHook(std::move(hook));
    repaintPanes();
}

void GridView::setColumnHeaderDrawHook(const QString& name, TGridHeaderDrawHook hook)
{
    m_drawRules->setHeaderHook(name, std::move(hook));
    for (Pane& p : m_panes)
        if (p.header)
            m_drawRules->installHeaderHook(*p.header);
}

TGridHeaderDrawArgs GridView::headerDrawArgs(int column) const
{
    // Every header carries all columns, so the one that counts is in a visible pane and does not
    // hide this column. For a column hidden everywhere the center's header answers, and without
    // any header the arguments hold just the column number.
    for (const Pane& p : m_panes)
        if (p.header && p.view && p.view->isVisible() && !p.header->isSectionHidden(column))
            return p.header->headerDrawArgs(column);
    if (m_panes[1].header)
        return m_panes[1].header->headerDrawArgs(column);
    TGridHeaderDrawArgs args;
    args.column = column;
    return args;
}

void GridView::setColumnRequired(const QString& name, bool required)
{
    m_drawRules->setRequired(name, required);
    update();
}

void GridView::setPictureColumn(const QString& name, const QList<QIcon>& pictures)
{
    m_drawRules->setPictures(name, pictures);
    // Pictures decide whether a header shows its caption, by way of captionless, so the headers
    // are repainted along with the rest.
    for (Pane& p : m_panes)
        if (p.header)
            p.header->viewport()->update();
    update();
}

void GridView::setFindText(const QString& text)
{
    m_drawRules->setFindText(text);
    repaintPanes();
}

const QString& GridView::findText() const
{
    return m_drawRules->findText();
}

void GridView::setBoldRows(std::function<bool(int)> rule)
{
    m_drawRules->setBoldRows(std::move(rule));
    repaintPanes();
}

TGridCellDrawArgs GridView::cellDrawArgs(const QModelIndex& viewIndex) const
{
    // A hidden column has no pane; its cells are answered for by the center pane, so their drawing
    // can still be asked for.
    const QAbstractItemView* view = paneOfColumn(viewIndex.column());
    if (!view)
        view = m_panes[1].view;
    if (!view)
        return {};
    auto* delegate = qobject_cast<TGridItemDelegate*>(view->itemDelegateForIndex(viewIndex));
    // A cell served by a delegate of another class gives empty arguments, since drawArgs belongs
    // to the grid's own delegates.
    if (!delegate)
        return {};
    return delegate->drawArgs(paneCellOption(view, viewIndex), viewIndex);
}

// ---- Editors ---------------------------------------------------------------

void GridView::setColumnDelegate(int column, TGridItemDelegate* delegate)
{
    m_delegates->setColumn(column, delegate, rowHeight(), {m_panes[0].view, m_panes[1].view, m_panes[2].view});
}

TGridItemDelegate* GridView::columnDelegate(int column) const
{
    return m_delegates->column(column);
}

TGridItemDelegate* GridView::itemDelegate() const
{
    return m_delegates->common();
}

// ---- Footer ----------------------------------------------------------------

void GridView::setFooterSummary(const QString& name, uint8_t kind, const QString& format)
{
    m_footers->setSummary(name, kind, format);
    // A new summary can affect whether the footers show at all, so their visibility is worked out
    // again, not just their contents.
    refreshFooters();
}

void GridView::refreshFooters()
{
    m_footers->invalidate();
    const bool visible = footerVisible();
    for (Pane& p : m_panes)
        if (p.footer) {
            // Asks isHidden rather than isVisible: before the grid itself is on screen none of its
            // panes is visible, and the footers would all be switched off.
            p.footer->setVisible(visible && p.view && !p.view->isHidden());
            p.footer->update();
        }
}

void GridView::setFooterDrawHook(TGridFooterDrawHook hook)
{
    m_footers->setDrawHook(std::move(hook));
    invalidateFooters();
}

void GridView::setFooterVisible(bool visible)
{
    m_footers->setVisible(visible);
    refreshFooters();
}

bool GridView::footerVisible() const
{
    return m_footers->visible(dataSet());
}

void GridView::invalidateFooters()
{
    // Unlike refreshFooters this leaves visibility alone. It runs on each change of data, so it
    // just drops the stored results and requests a repaint.
    m_footers->invalidate();
    for (Pane& p : m_panes)
        if (p.footer)
            p.footer->update();
}

TGridFooterDrawArgs GridView::footerArgs(int column) const
{
    // The footer bars call this through their provider when they need a cell, and the dataset is
    // looked up each time, so a change of model needs no new connection.
    return m_footers->args(dataSet(), column, columnName(column), font());
}

} // namespace zx
