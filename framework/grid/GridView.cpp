#include "framework/grid/GridView.h"
#include "framework/grid/TreeListModel.h"

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/CurrentRowSync.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridPanes.h"
#include "framework/grid/GroupPanel.h"
#include "framework/grid/GroupingProxyModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/GuiCommon.h"

#include <QAbstractProxyModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace zx {

namespace {

constexpr int kSampleHead = 50;
constexpr int kSampleTail = 50;
constexpr int kSampleMiddle = 100;
constexpr int kMaxFitWidth = 400;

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

int sideIndex(TGridPaneSide side)
{
    return int(side);
}

int sideOfBand(const GridLayoutModel& layout, int band)
{
    switch (layout.band(band).fix) {
    case TBandFix::Left:
        return 0;
    case TBandFix::Right:
        return 2;
    case TBandFix::None:
        break;
    }
    return 1;
}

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
{
    setFrameShape(QFrame::StyledPanel);
    m_dragToken = QStringLiteral("grid-%1").arg(quintptr(this), 0, 16);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    m_grid->setSpacing(0);
    m_groupPanel = new GroupPanel(this);
    m_groupPanel->setDragToken(m_dragToken);
    m_groupPanel->hide();
    m_grid->addWidget(m_groupPanel, 0, 0, 1, 4);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar->hide();
    m_hbar->hide();
    m_grid->addWidget(m_vbar, 1, 3);
    m_grid->addWidget(m_hbar, 3, 1);
    m_grid->setColumnStretch(1, 1);
    m_grid->setRowStretch(1, 1);

    m_delegate = new TGridItemDelegate(this);
    m_hook = std::make_shared<TGridCellDrawHook>(
        [this](const QModelIndex& index, TGridCellDrawArgs& args) { decideCell(index, args); });
    m_delegate->setDrawHook(m_hook);
    m_delegate->setRowHeight(rowHeight());

    connect(m_vbar, &QScrollBar::valueChanged, this, &GridView::syncVertical);
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (QAbstractItemView* center = m_panes[1].view)
            center->horizontalScrollBar()->setValue(value);
    });
    connect(m_groupPanel, &GroupPanel::groupRequested, this, [this](int column, int index) {
        groupByColumn(column, index);
    });
    connect(m_groupPanel, &GroupPanel::ungroupRequested, this, &GridView::ungroupColumn);
    rebuildPanes(nullptr, false);
}

GridView::~GridView()
{
    // Nothing the panes say while they go may reach a half-destroyed view.
    m_applying = true;
    m_syncingScroll = true;
    m_syncingExpansion = true;
    // Delegates that outlive the view must not call into it.
    for (const QPointer<TGridItemDelegate>& d : std::as_const(m_columnDelegates))
        if (d && d->drawHook() == m_hook)
            d->setDrawHook(nullptr);
    for (const QMetaObject::Connection& c : std::as_const(m_modelConnections))
        disconnect(c);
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
    setModel(model.get());
    m_ownModel = std::move(model);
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
    m_columnInfo.clear();
    m_footerValues.clear();
    if (m_grouping)
        m_grouping->setSourceModel(nullptr);
    m_dataSetModel = nullptr;
    releasePanes();
    std::unique_ptr<DataSetModel> previous = std::move(m_ownModel);
    m_dataSetModel = findDataSetModel();
    connectModel();
    m_modelColumnNames.clear();
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_modelColumnNames << columnName(c).toLower();
    if (!m_layout || m_layout == m_ownLayout.get())
        buildOwnLayout();
    rebuildViewModel();
    // The first load brings the columns the width is shared out among.
    queueAutoWidth();
}

void GridView::connectModel()
{
    if (!m_model)
        return;
    auto& c = m_modelConnections;
    const auto footers = [this] { invalidateFooters(); };
    c << connect(m_model, &QAbstractItemModel::dataChanged, this, footers);
    c << connect(m_model, &QAbstractItemModel::rowsInserted, this, footers);
    c << connect(m_model, &QAbstractItemModel::rowsRemoved, this, footers);
    c << connect(m_model, &QAbstractItemModel::layoutChanged, this, footers);
    c << connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        invalidateFooters();
        modelColumnsMayHaveChanged();
    });
    // Measured heights belong to the rows that were measured: once rows come
    // and go they are measured again.
    const auto rowsMoved = [this] {
        resetRowHeights();
        queueRowHeights();
    };
    c << connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::modelReset, this, rowsMoved);
    c << connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { queueRowHeights(); });
    c << connect(m_model, &QAbstractItemModel::columnsInserted, this, &GridView::modelColumnsMayHaveChanged);
    c << connect(m_model, &QAbstractItemModel::columnsRemoved, this, &GridView::modelColumnsMayHaveChanged);
    c << connect(m_model, &QObject::destroyed, this, [this] { setModel(nullptr); });
}

void GridView::modelColumnsMayHaveChanged()
{
    QStringList names;
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            names << columnName(c).toLower();
    if (names == m_modelColumnNames)
        return;
    // A reload that redefined the fields: the layout is matched again by name.
    m_modelColumnNames = names;
    m_columnInfo.clear();
    if (!m_layout || m_layout == m_ownLayout.get())
        buildOwnLayout();
    rebuildViewModel();
    // The first load brings the columns the width is shared out among.
    queueAutoWidth();
}

DataSetModel* GridView::dataSetModel() const
{
    return m_dataSetModel;
}

DataSetModel* GridView::findDataSetModel() const
{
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

GroupingProxyModel* GridView::groupingModel() const
{
    return m_viewModel && m_viewModel == m_grouping ? m_grouping : nullptr;
}

bool GridView::isHierarchical(const QAbstractItemModel* model) const
{
    return qobject_cast<const SelfRefTreeProxyModel*>(model) || qobject_cast<const GroupingProxyModel*>(model)
           || (model && model->property("zxHierarchical").toBool());
}

int GridView::dataSetRow(const QModelIndex& viewIndex) const
{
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
    if (!c.fieldName.isEmpty())
        if (const int bound = columnOf(c.fieldName); bound >= 0)
            return bound;
    return columnOf(c.name);
}

const GridView::ColumnInfo& GridView::columnInfo(int column) const
{
    static const ColumnInfo none;
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return none;
    if (int(m_columnInfo.size()) != m_model->columnCount()) {
        m_columnInfo.assign(size_t(m_model->columnCount()), ColumnInfo());
        const DataSetModel* model = dataSetModel();
        for (int c = 0; c < int(m_columnInfo.size()); ++c) {
            ColumnInfo& info = m_columnInfo[size_t(c)];
            const QString name = columnName(c).toLower();
            info.required = m_required.value(name, false);
            info.pictures = m_pictures.value(name);
            if (const TField* field = model ? model->fieldAt(c) : nullptr) {
                const TFieldType kind = field->dataType();
                info.graphic = kind == TFieldType::Graphic || kind == TFieldType::Blob
                               || kind == TFieldType::TypedBinary;
            }
        }
    }
    return m_columnInfo[size_t(column)];
}

// ---- Layout ----------------------------------------------------------------

void GridView::setLayoutModel(GridLayoutModel* layout)
{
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
    if (m_model)
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_layout->column(c).width = sampleColumnWidth(c);
}

void GridView::rebuildViewModel()
{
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
        if (!m_grouping)
            m_grouping = new GroupingProxyModel(this);
        if (m_grouping->sourceModel() != m_model)
            m_grouping->setSourceModel(m_model);
        if (m_grouping->groupColumns() != grouped)
            m_grouping->setGroupColumns(grouped);
        target = m_grouping;
    } else if (m_grouping && m_grouping->sourceModel()) {
        m_grouping->setSourceModel(nullptr);
    }
    const bool tree = target && isHierarchical(target);
    if (target != m_viewModel || tree != m_treeMode || !m_panes[1].view)
        rebuildPanes(target, tree);
    renderLayout();
}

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
        attachPane(1, target != nullptr);
        if (DataSetModel* model = dataSetModel(); model && target)
            m_sync = new CurrentRowSync(model, m_selection, this);
        return;
    }
    // A pane may be asking for this from inside its own event (a drop on its
    // header), so the old ones go once control is back in the event loop.
    for (Pane& pane : m_panes) {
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
    m_selection = new QItemSelectionModel(target, this);

    for (int side = 0; side < 3; ++side) {
        Pane& pane = m_panes[side];
        auto* header = new BandedHeaderView;
        header->setDragToken(m_dragToken);
        // A column of pictures names no value: its header stays blank, and
        // so does an image column its form left without a caption.
        header->setCaptionlessRule([this](int column) {
            if (!columnInfo(column).pictures.isEmpty())
                return true;
            const int lc = m_layout ? layoutColumnOf(column) : -1;
            if (lc < 0 || lc >= m_layout->columnCount())
                return false;
            const GridLayoutModel::Column& c = m_layout->column(lc);
            return c.editor.kind == TEditorKind::Image && c.caption.isEmpty();
        });
        installHeaderHook(header);
        if (tree) {
            auto* view = new GridTreePane(this);
            view->setHeader(header);
            pane.view = view;
            connect(view, &QTreeView::expanded, this,
                    [this, view](const QModelIndex& index) { syncExpansion(view, index, true); });
            connect(view, &QTreeView::collapsed, this,
                    [this, view](const QModelIndex& index) { syncExpansion(view, index, false); });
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
        pane.view->setItemDelegate(m_delegate);
        for (auto it = m_columnDelegates.cbegin(); it != m_columnDelegates.cend(); ++it)
            if (it.value()) {
                pane.view->setItemDelegateForColumn(it.key(), it.value());
                if (auto* editor = qobject_cast<TEditorDelegate*>(it.value().data()))
                    editor->installOn(pane.view);
            }

        pane.footer = new FooterBar(this);
        pane.footer->setHeader(header);
        pane.footer->setArgsProvider([this](int column) { return footerArgs(column); });

        const auto s = TGridPaneSide(side);
        connect(header, &QHeaderView::sectionResized, this,
                [this, s](int column, int, int size) { sectionResized(s, column, size); });
        connect(header, &QHeaderView::sectionMoved, this,
                [this, s](int column, int, int) { sectionMoved(s, column); });
        connect(header, &QHeaderView::sectionClicked, this, &GridView::sectionClicked);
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
        QScrollBar* vbar = pane.view->verticalScrollBar();
        connect(vbar, &QScrollBar::valueChanged, this, &GridView::syncVertical);
        connect(vbar, &QScrollBar::rangeChanged, this, &GridView::updateScrollBars);
        if (side == 1) {
            QScrollBar* hbar = pane.view->horizontalScrollBar();
            connect(hbar, &QScrollBar::rangeChanged, this, &GridView::updateScrollBars);
            connect(hbar, &QScrollBar::valueChanged, this, [this](int value) {
                m_hbar->setValue(value);
                if (m_panes[1].footer)
                    m_panes[1].footer->update();
            });
        }
        m_grid->addWidget(pane.view, 1, side);
        m_grid->addWidget(pane.footer, 2, side);
    }
    attachPane(1, target != nullptr);
    // New panes start with every row at the common height.
    m_autoSized.clear();
    queueRowHeights();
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
    rebuildViewModel();
}

void GridView::renderLayout()
{
    if (!m_layout || !m_panes[1].view)
        return;
    const FlagGuard applying(m_applying);
    const GridLayoutModel& layout = *m_layout;
    const int columnCount = m_model ? m_model->columnCount() : 0;
    std::set<int> grouped;
    if (groupingModel())
        for (int c : groupingModel()->groupColumns())
            grouped.insert(c);

    std::vector<THeaderBand> bands[3];
    QList<int> shown[3];
    bool captions = false;
    for (int b = 0; b < layout.bandCount(); ++b) {
        const GridLayoutModel::Band& band = layout.band(b);
        const int side = sideOfBand(layout, b);
        THeaderBand headerBand{band.caption, b, {}};
        for (int r = 0; r < layout.rowCount(b); ++r) {
            for (int lc : layout.rowColumns(b, r)) {
                const int c = modelColumnOf(lc);
                if (c < 0 || !band.visible || !layout.column(lc).visible || grouped.count(c))
                    continue;
                // A name listed twice shows once.
                if (shown[0].contains(c) || shown[1].contains(c) || shown[2].contains(c))
                    continue;
                shown[side] << c;
                headerBand.sections.push_back(c);
            }
        }
        if (!headerBand.sections.empty()) {
            captions = captions || !band.caption.trimmed().isEmpty();
            bands[side].push_back(std::move(headerBand));
        }
    }
    const int sortedLayoutColumn = layout.firstSortedColumn();
    const int sortedColumn = modelColumnOf(sortedLayoutColumn);

    // With every column fixed the scrolling pane still stands, empty.
    int decoratedPane = -1;
    for (int side : {0, 1, 2})
        if (decoratedPane < 0 && !shown[side].isEmpty())
            decoratedPane = side;
    // Group levels indent the rows in the first column; the column grows by
    // that much, so that its values keep the width the layout gives them.
    m_indentColumn = -1;
    m_indentExtra = 0;
    if (groupingModel() && decoratedPane >= 0) {
        m_indentColumn = shown[decoratedPane].first();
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
            QList<int> order = shown[side];
            for (int c = 0; c < columnCount; ++c)
                if (!order.contains(c))
                    order << c;
            for (int i = 0; i < order.size(); ++i) {
                const int from = header->visualIndex(order[i]);
                if (from != i)
                    header->moveSection(from, i);
            }
            for (int c = 0; c < columnCount; ++c)
                header->setSectionHidden(c, !shown[side].contains(c));
            for (int c : shown[side]) {
                const GridLayoutModel::Column& column = layout.column(layoutColumnOf(c));
                const auto mode = column.sizable ? QHeaderView::Interactive : QHeaderView::Fixed;
                if (header->sectionResizeMode(c) != mode)
                    header->setSectionResizeMode(c, mode);
                header->resizeSection(c, std::max(column.width, 8) + (c == m_indentColumn ? m_indentExtra : 0));
            }
        }
        header->setBands(bands[side]);
        header->setBandRowVisible(captions);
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
    updateScrollBars();
}

void GridView::edited()
{
    emit layoutEdited();
}

void GridView::setColumnVisible(int column, bool visible)
{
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
    if (groupIndex < 0 || groupIndex > count)
        groupIndex = count;
    // The place is asked among the groups as they stand, this one included.
    if (current >= 0 && groupIndex > current)
        --groupIndex;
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
    queueRowHeights();
    if (m_applying)
        return;
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    m_layout->column(lc).width = std::max(newSize - (column == m_indentColumn ? m_indentExtra : 0), 8);
    Pane& pane = m_panes[sideIndex(side)];
    if (side != TGridPaneSide::Center) {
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
        if (const TField* field = model->fieldAt(column)) {
            const TFieldType kind = field->dataType();
            if (kind == TFieldType::Blob || kind == TFieldType::Memo || kind == TFieldType::Graphic
                || kind == TFieldType::FmtMemo || kind == TFieldType::TypedBinary)
                return;
        }
    }
    m_layout->setSort(lc, sort);
    applySort();
    renderLayout();
    edited();
}

void GridView::setSortMark(int column, TColumnSort sort)
{
    const int lc = layoutColumnOf(column);
    if (lc < 0)
        return;
    m_layout->setSort(lc, sort);
    renderLayout();
    edited();
}

void GridView::setHeaderMarkProvider(std::function<BandedHeaderView::TSectionMark(int column)> provider)
{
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
        if (c < 0)
            return;
        fields = columnName(c);
        if (m_layout->column(lc).sort == TColumnSort::Descending)
            fields += QStringLiteral(" DESC");
    }
    try {
        ds->setSortFields(fields);
    } catch (...) {
        ReportDataSetError(std::current_exception());
    }
}

// ---- Widths ----------------------------------------------------------------

std::vector<int> GridView::sampleRows(int rowCount)
{
    std::vector<int> rows;
    if (rowCount <= 0)
        return rows;
    const int head = std::min(rowCount, kSampleHead);
    for (int r = 0; r < head; ++r)
        rows.push_back(r);
    const int tailStart = std::max(head, rowCount - kSampleTail);
    const int middle = tailStart - head;
    if (middle > 0) {
        const int step = std::max(1, middle / kSampleMiddle);
        for (int r = head; r < tailStart && int(rows.size()) < head + kSampleMiddle; r += step)
            rows.push_back(r);
    }
    for (int r = tailStart; r < rowCount; ++r)
        rows.push_back(r);
    return rows;
}

int GridView::sampleColumnWidth(int column) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return 64;
    const QFontMetrics fm(font());
    int width = fm.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) + 24;
    for (int row : sampleRows(m_model->rowCount())) {
        const QModelIndex index = m_model->index(row, column);
        int w = fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 12;
        if (index.data(Qt::CheckStateRole).isValid())
            w = std::max(w, style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12);
        width = std::max(width, w);
    }
    return std::clamp(width, 24, kMaxFitWidth);
}

void GridView::bestFitColumns()
{
    if (!m_layout || !m_model)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int lc = layoutColumnOf(c);
        if (lc >= 0 && m_layout->column(lc).visible && m_layout->column(lc).sizable)
            m_layout->column(lc).width = sampleColumnWidth(c);
    }
    renderLayout();
    edited();
}

// ---- Panes -----------------------------------------------------------------

QAbstractItemView* GridView::pane(TGridPaneSide side) const
{
    const Pane& p = m_panes[sideIndex(side)];
    if (!p.view)
        return nullptr;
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
    for (const Pane& p : m_panes)
        if (p.view && p.columns.contains(column))
            return p.view;
    return nullptr;
}

namespace {
// Above and below a row's lines of text, measured or counted.
constexpr int kRowPadding = 6;
} // namespace

int GridView::rowHeight() const
{
    return std::max(m_rowLines * fontMetrics().height() + kRowPadding,
                    style()->pixelMetric(QStyle::PM_IndicatorHeight) + 4);
}

void GridView::setRowLineCount(int lines)
{
    lines = std::max(1, lines);
    if (lines == m_rowLines)
        return;
    m_rowLines = lines;
    const int height = rowHeight();
    m_delegate->setRowHeight(height);
    for (const QPointer<TGridItemDelegate>& delegate : std::as_const(m_columnDelegates))
        if (delegate)
            delegate->setRowHeight(height);
    resetRowHeights();
    for (Pane& p : m_panes) {
        if (auto* table = qobject_cast<QTableView*>(p.view))
            table->verticalHeader()->setDefaultSectionSize(height);
        else if (p.view)
            p.view->doItemsLayout();
    }
    queueRowHeights();
}

void GridView::setRowAutoHeight(bool on)
{
    if (on == m_rowAutoHeight)
        return;
    m_rowAutoHeight = on;
    for (Pane& p : m_panes)
        if (auto* table = qobject_cast<QTableView*>(p.view))
            table->setWordWrap(on);
    if (on)
        queueRowHeights();
    else
        resetRowHeights();
}

void GridView::resetRowHeights()
{
    if (m_autoSized.isEmpty())
        return;
    const int height = rowHeight();
    for (Pane& p : m_panes) {
        auto* table = qobject_cast<QTableView*>(p.view);
        if (!table || !table->model())
            continue;
        const int rows = table->model()->rowCount();
        for (int row : std::as_const(m_autoSized))
            if (row < rows && table->verticalHeader()->sectionSize(row) != height)
                table->verticalHeader()->resizeSection(row, height);
    }
    m_autoSized.clear();
}

void GridView::queueRowHeights()
{
    // Once the panes have their sizes and the model its rows: a burst of
    // changes is measured once.
    if (!m_rowAutoHeight || m_rowHeightsQueued)
        return;
    m_rowHeightsQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rowHeightsQueued = false;
        fitShownRowHeights();
    });
}

void GridView::fitShownRowHeights()
{
    if (!m_rowAutoHeight || m_treeMode || !m_viewModel)
        return;
    QList<QTableView*> tables;
    QTableView* lead = nullptr;
    for (int side : {1, 0, 2}) {
        auto* table = qobject_cast<QTableView*>(m_panes[side].view);
        if (!table || table->model() != m_viewModel || table->isHidden())
            continue;
        tables << table;
        if (!lead)
            lead = table;
    }
    if (!lead)
        return;
    const int first = lead->rowAt(0);
    if (first < 0)
        return;
    const int rows = m_viewModel->rowCount();
    const int bottom = lead->viewport()->height();
    // A text longer than the view would leave no room for its neighbours.
    const int cap = std::max(rowHeight(), bottom);
    int y = lead->rowViewportPosition(first);
    for (int row = first; row < rows && y < bottom; ++row) {
        const int height = fittedRowHeight(row, cap);
        for (QTableView* table : std::as_const(tables))
            if (table->verticalHeader()->sectionSize(row) != height)
                table->verticalHeader()->resizeSection(row, height);
        if (height != rowHeight())
            m_autoSized.insert(row);
        y += height;
    }
}

int GridView::fittedRowHeight(int row, int cap) const
{
    int height = rowHeight();
    for (const Pane& p : m_panes) {
        auto* table = qobject_cast<GridTablePane*>(p.view);
        if (!table || table->model() != m_viewModel || table->isHidden())
            continue;
        for (int column : p.columns) {
            const int width = p.header->sectionSize(column);
            if (width <= 0)
                continue;
            const QModelIndex index = m_viewModel->index(row, column);
            QStyleOptionViewItem option = table->cellOption(index);
            option.rect = QRect(0, 0, width, height);
            QAbstractItemDelegate* delegate = table->itemDelegateForIndex(index);
            const auto* own = qobject_cast<const TGridItemDelegate*>(delegate);
            const int needed = own ? own->fittedHeight(option, index)
                                   : delegate ? delegate->sizeHint(option, index).height() : 0;
            height = std::max(height, needed + kRowPadding);
            if (height >= cap)
                return cap;
        }
    }
    return height;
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

void GridView::syncVertical(int value)
{
    queueRowHeights();
    if (m_syncingScroll)
        return;
    const FlagGuard syncing(m_syncingScroll);
    for (Pane& p : m_panes)
        if (p.view)
            p.view->verticalScrollBar()->setValue(value);
    m_vbar->setValue(value);
}

void GridView::updateScrollBars()
{
    int maximum = 0, page = 1, step = 1;
    for (const Pane& p : m_panes) {
        if (!p.view || p.view->isHidden())
            continue;
        const QScrollBar* bar = p.view->verticalScrollBar();
        maximum = std::max(maximum, bar->maximum());
        page = std::max(page, bar->pageStep());
        step = bar->singleStep();
    }
    {
        const FlagGuard syncing(m_syncingScroll);
        m_vbar->setRange(0, maximum);
        m_vbar->setPageStep(page);
        m_vbar->setSingleStep(step);
        // As the horizontal bar: a list that fits shows no bar, and its
        // columns get the room.
        m_vbar->setVisible(maximum > 0);
    }
    if (const QAbstractItemView* center = m_panes[1].view) {
        const QScrollBar* bar = center->horizontalScrollBar();
        m_hbar->setRange(bar->minimum(), bar->maximum());
        m_hbar->setPageStep(bar->pageStep());
        m_hbar->setSingleStep(bar->singleStep());
        m_hbar->setValue(bar->value());
        m_hbar->setVisible(bar->maximum() > 0);
    }
}

void GridView::syncExpansion(QAbstractItemView* from, const QModelIndex& index, bool expanded)
{
    if (m_syncingExpansion)
        return;
    const FlagGuard syncing(m_syncingExpansion);
    for (Pane& p : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(p.view); tree && tree != from)
            tree->setExpanded(index, expanded);
}

void GridView::setExpanded(const QModelIndex& viewIndex, bool expanded)
{
    const FlagGuard syncing(m_syncingExpansion);
    for (Pane& p : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(p.view))
            tree->setExpanded(viewIndex, expanded);
}

void GridView::expandAll()
{
    const FlagGuard syncing(m_syncingExpansion);
    for (Pane& p : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(p.view))
            tree->expandAll();
}

void GridView::collapseAll()
{
    const FlagGuard syncing(m_syncingExpansion);
    for (Pane& p : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(p.view))
            tree->collapseAll();
}

// ---- Drawing ---------------------------------------------------------------

void GridView::setCellDrawHook(TGridCellDrawHook hook)
{
    m_userHook = std::move(hook);
    for (Pane& p : m_panes)
        if (p.view)
            p.view->viewport()->update();
}

void GridView::installHeaderHook(BandedHeaderView* header)
{
    if (m_headerHooks.isEmpty()) {
        header->setHeaderDrawHook(nullptr);
        return;
    }
    header->setHeaderDrawHook([this](TGridHeaderDrawArgs& args) {
        const auto it = m_headerHooks.constFind(columnName(args.column).toLower());
        if (it != m_headerHooks.cend() && *it)
            (*it)(args);
    });
}

void GridView::setColumnHeaderDrawHook(const QString& name, TGridHeaderDrawHook hook)
{
    if (hook)
        m_headerHooks.insert(name.toLower(), std::move(hook));
    else
        m_headerHooks.remove(name.toLower());
    for (Pane& p : m_panes)
        if (p.header)
            installHeaderHook(p.header);
}

TGridHeaderDrawArgs GridView::headerDrawArgs(int column) const
{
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
    m_required.insert(name.toLower(), required);
    m_columnInfo.clear();
    update();
}

void GridView::setPictureColumn(const QString& name, const QList<QIcon>& pictures)
{
    if (pictures.isEmpty())
        m_pictures.remove(name.toLower());
    else
        m_pictures.insert(name.toLower(), pictures);
    m_columnInfo.clear();
    for (Pane& p : m_panes)
        if (p.header)
            p.header->viewport()->update();
    update();
}

void GridView::setColumnsFitWidth(bool on)
{
    m_fitWidth = on;
    queueAutoWidth();
}

void GridView::setColumnAutoWidth(bool on)
{
    m_autoWidth = on;
    queueAutoWidth();
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    queueAutoWidth();
    queueRowHeights();
}

void GridView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    queueAutoWidth();
}

void GridView::queueAutoWidth()
{
    if (!m_autoWidth || m_autoWidthQueued)
        return;
    m_autoWidthQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_autoWidthQueued = false;
        if (m_autoWidth && isVisible())
            stretchColumnsToWidth();
    });
}

bool GridView::stretchColumnsToWidth()
{
    GridLayoutModel* layout = layoutModel();
    if (!layout)
        return false;
    std::vector<int> layoutColumns, widths;
    int available = 0;
    int visible = 0;
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        QAbstractItemView* view = pane(side);
        const QList<int> shown = paneColumns(side);
        if (!view || shown.isEmpty())
            continue;
        available += view->viewport()->width();
        for (int c : shown) {
            const int lc = layoutColumnOf(c);
            if (lc < 0 || !layout->column(lc).visible)
                continue;
            ++visible;
            // A column of fixed width counts, but keeps its width.
            if (!layout->column(lc).sizable) {
                available -= layout->column(lc).width;
                continue;
            }
            layoutColumns.push_back(lc);
            widths.push_back(layout->column(lc).width);
        }
    }
    if (layoutColumns.empty() || !(m_fitWidth || StretchesColumns(visible)) || available <= 0)
        return false;
    const std::vector<int> stretched = StretchedWidths(widths, available);
    for (size_t i = 0; i < layoutColumns.size(); ++i)
        layout->column(layoutColumns[i]).width = stretched[i];
    applyLayout();
    return true;
}

void GridView::setFindText(const QString& text)
{
    m_findText = text;
    for (Pane& p : m_panes)
        if (p.view)
            p.view->viewport()->update();
}

void GridView::setBoldRows(std::function<bool(int)> rule)
{
    m_boldRows = std::move(rule);
    for (Pane& p : m_panes)
        if (p.view)
            p.view->viewport()->update();
}

void GridView::decideCell(const QModelIndex& index, TGridCellDrawArgs& args) const
{
    const ColumnInfo& info = columnInfo(index.column());
    const GroupingProxyModel* grouping = groupingModel();
    args.groupRow = grouping && index.model() == grouping && grouping->isGroup(index);
    if (args.groupRow)
        args.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (!args.groupRow) {
        const int row = dataSetRow(index);
        if (const TDataSet* ds = dataSet(); ds && row >= 0 && ds->state() == TDataSetState::Insert)
            args.newItemRow = row == ds->recNo() - 1;
        if (info.required && !args.checkBox && args.text.isEmpty())
            args.background = QColor(255, 221, 221);
        if (m_boldRows && row >= 0 && m_boldRows(row))
            args.font.setBold(true);
        if (!info.pictures.isEmpty()) {
            bool ok = false;
            const int picture = args.text.toInt(&ok);
            args.picture = ok && picture >= 0 && picture < info.pictures.size() ? info.pictures[picture] : QIcon();
            args.text.clear();
            args.alignment = Qt::AlignCenter;
        }
    }
    if (m_userHook) {
        // A form's rule that fails draws the cell as the grid's rules left it.
        const TGridCellDrawArgs before = args;
        try {
            m_userHook(index, args);
        } catch (...) {
            args = before;
        }
    }
    if (!args.done && args.focusedRow && !args.focused)
        args.background = DarkenColor(args.background.isValid() ? args.background : palette().color(QPalette::Base));
    if (!m_findText.isEmpty() && !args.checkBox && info.pictures.isEmpty() && !info.graphic) {
        const QString text = args.groupRow ? index.data(GroupingProxyModel::GroupValueRole).toString() : args.text;
        if (text.contains(m_findText, Qt::CaseInsensitive)) {
            args.background = args.selected ? QColor(0, 128, 0) : QColor(0, 255, 0);
            args.backgroundOverSelection = true;
        }
    }
}

TGridCellDrawArgs GridView::cellDrawArgs(const QModelIndex& viewIndex) const
{
    const QAbstractItemView* view = paneOfColumn(viewIndex.column());
    if (!view)
        view = m_panes[1].view;
    if (!view)
        return {};
    auto* delegate = qobject_cast<TGridItemDelegate*>(view->itemDelegateForIndex(viewIndex));
    if (!delegate)
        return {};
    return delegate->drawArgs(paneCellOption(view, viewIndex), viewIndex);
}

void GridView::setColumnDelegate(int column, TGridItemDelegate* delegate)
{
    if (column < 0)
        return;
    if (QPointer<TGridItemDelegate> old = m_columnDelegates.value(column); old && old != delegate
        && old->drawHook() == m_hook)
        old->setDrawHook(nullptr);
    if (delegate) {
        if (!delegate->parent())
            delegate->setParent(this);
        delegate->setDrawHook(m_hook);
        delegate->setRowHeight(rowHeight());
        m_columnDelegates.insert(column, delegate);
    } else {
        m_columnDelegates.remove(column);
    }
    auto* editor = qobject_cast<TEditorDelegate*>(delegate);
    for (Pane& p : m_panes) {
        if (!p.view)
            continue;
        p.view->setItemDelegateForColumn(column, delegate);
        // F8 and Enter on a cell that is not being edited are the editor's.
        if (editor)
            editor->installOn(p.view);
    }
}

TGridItemDelegate* GridView::columnDelegate(int column) const
{
    return m_columnDelegates.value(column);
}

// ---- Footer ----------------------------------------------------------------

void GridView::setFooterSummary(const QString& name, uint8_t kind, const QString& format)
{
    if (kind == 0)
        m_footers.remove(name.toLower());
    else
        m_footers.insert(name.toLower(), {kind, format});
    refreshFooters();
}

void GridView::refreshFooters()
{
    m_footerValues.clear();
    const bool visible = footerVisible();
    for (Pane& p : m_panes)
        if (p.footer) {
            p.footer->setVisible(visible && p.view && !p.view->isHidden());
            p.footer->update();
        }
}

void GridView::setFooterDrawHook(TGridFooterDrawHook hook)
{
    m_footerHook = std::move(hook);
    invalidateFooters();
}

void GridView::setFooterVisible(bool visible)
{
    m_footerVisible = visible ? 1 : 0;
    refreshFooters();
}

bool GridView::footerVisible() const
{
    if (m_footerVisible >= 0)
        return m_footerVisible == 1;
    if (!m_footers.isEmpty())
        return true;
    const auto* table = dynamic_cast<const TJTable*>(dataSet());
    return table && !table->summaries().empty();
}

void GridView::invalidateFooters()
{
    m_footerValues.clear();
    for (Pane& p : m_panes)
        if (p.footer)
            p.footer->update();
}

long double GridView::summaryValue(const QString& fieldName, uint8_t kind) const
{
    const TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        throw std::runtime_error("no dataset");
    // The table's own summaries when it keeps this one: they follow its
    // changes and its lock while many rows change at once.
    if (const auto* table = dynamic_cast<const TJTable*>(ds)) {
        for (const TTableSummary& s : table->summaries())
            if (s.kind == kind && s.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
                return table->GetSummary(fieldName, kind);
    }
    const QString key = fieldName.toLower() + QLatin1Char('/') + QString::number(kind);
    if (auto it = m_footerValues.constFind(key); it != m_footerValues.constEnd())
        return it.value();
    const TField* field = ds->fieldByName(fieldName);
    const int n = ds->recordCount();
    // The same sums as the table's: Null counts as zero, count is the
    // number of records, the average is over all of them.
    const auto valueAt = [field](TBookmark rec) -> long double {
        if (field->isNullAt(rec))
            return 0;
        try {
            return field->floatAt(rec);
        } catch (const ConvertError&) {
            return 0;
        }
    };
    long double value = 0;
    if (kind == skCount) {
        value = n;
    } else if (n > 0) {
        value = valueAt(ds->recordAt(0));
        for (int row = 1; row < n; ++row) {
            const long double v = valueAt(ds->recordAt(row));
            switch (kind) {
            case skSum:
            case skAvg:
                value += v;
                break;
            case skMin:
                value = std::min(value, v);
                break;
            case skMax:
                value = std::max(value, v);
                break;
            default:
                break;
            }
        }
        if (kind == skAvg)
            value /= n;
    }
    m_footerValues.insert(key, value);
    return value;
}

TGridFooterDrawArgs GridView::footerArgs(int column) const
{
    TGridFooterDrawArgs args;
    args.column = column;
    args.fieldName = columnName(column);
    args.font = font();
    FooterSpec spec = m_footers.value(args.fieldName.toLower());
    if (spec.kind == 0) {
        if (const auto* table = dynamic_cast<const TJTable*>(dataSet()))
            for (const TTableSummary& s : table->summaries())
                if (spec.kind == 0 && s.fieldName.compare(args.fieldName, Qt::CaseInsensitive) == 0)
                    spec.kind = s.kind;
    }
    args.kind = spec.kind;
    if (spec.kind != 0 && !args.fieldName.isEmpty()) {
        try {
            args.value = summaryValue(args.fieldName, spec.kind);
            args.hasValue = true;
            QString format = spec.format;
            const TField* field = dataSet()->findField(args.fieldName);
            if (format.isEmpty() && spec.kind != skCount && field)
                format = field->displayFormat();
            if (format.isEmpty() && spec.kind != skCount)
                format = QStringLiteral("###,###,##0.##");
            args.text = format.isEmpty() ? QString::number(qint64(args.value)) : FormatFloat(format, double(args.value));
        } catch (...) {
            // A summary that cannot be had leaves the footer empty.
            args.hasValue = false;
            args.text.clear();
        }
    }
    if (m_footerHook) {
        const TGridFooterDrawArgs before = args;
        try {
            m_footerHook(args);
        } catch (...) {
            args = before;
        }
    }
    return args;
}

} // namespace zx
