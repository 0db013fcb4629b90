#pragma once

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/FooterBar.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridLayoutModel.h"

#include <QFrame>
#include <utility>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QGridLayout;
class QItemSelectionModel;
class QScrollBar;

namespace zx {

class BandedHeaderView;
class CurrentRowSync;
class DataSetModel;
class GridColumnWidths;
class GridDelegates;
class GridDrawRules;
class GridFooterSummaries;
class GridPaneSync;
class GridRowHeights;
class GroupPanel;
class GroupingProxyModel;
class TDataSet;

enum class TGridPaneSide { Left = 0, Center = 1, Right = 2 };

// A banded grid: up to three panes (bands fixed left, the scrolling bands,
// bands fixed right) over one model and one selection, scrolled and expanded
// together, each with a banded header and a footer bar; a group panel above.
//
// The view renders a GridLayoutModel and writes the user's changes back into
// it (moved and resized columns, hidden columns and bands, grouping,
// sorting, fixing), so that the layout the settings store keeps is always the
// one on screen. Without a layout of its own it makes one from the model.
//
// Layout columns are matched to model columns by name: a dataset model's
// field names, else the model's header captions. Public functions that take
// a `column` take a model column.
//
// A flat model is shown in table panes that keep nothing per row; grouping
// (through a GroupingProxyModel the view owns) or a hierarchical model
// (SelfRefTreeProxyModel) switches to tree panes.
class GridView : public QFrame {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // ---- Data ----
    // Shows the dataset through a model of the view's own.
    void setDataSet(TDataSet* dataSet);
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_model; }
    // Heads a field's column with a caption of this view's own, kept across
    // setDataSet: views sharing a dataset share its field labels.
    void setHeaderCaption(const QString& fieldName, const QString& caption);
    // A list to look at, not to type in: a double click or a key opens no
    // editor in the view's own dataset model, whatever its fields allow; kept
    // across setDataSet.
    void setReadOnly(bool on);
    bool readOnly() const { return m_readOnly; }
    // Whether group rows add their record count to the value (they do).
    void setGroupCountShown(bool on);
    // What the panes show: the grouping proxy while grouped, else the model.
    QAbstractItemModel* viewModel() const { return m_viewModel; }
    // The dataset model under the model's proxies; null when there is none.
    DataSetModel* dataSetModel() const;
    TDataSet* dataSet() const;
    GroupingProxyModel* groupingModel() const;
    QItemSelectionModel* selectionModel() const { return m_selection; }

    // ---- Layout ----
    // Not owned; null goes back to a layout of the view's own.
    void setLayoutModel(GridLayoutModel* layout);
    GridLayoutModel* layoutModel() const { return m_layout; }
    // Renders the layout again, grouping included, after it was changed
    // from outside (loaded settings).
    void applyLayout();
    // Sorts the dataset by the layout's sorted column, as when its table has
    // been (re)loaded.
    void applySort();

    int columnOf(const QString& name) const;
    QString columnName(int column) const;
    // The dataset row a cell of the view's model or of a pane stands for;
    // -1 for a group row.
    int dataSetRow(const QModelIndex& viewIndex) const;
    int layoutColumnOf(int column) const;
    int modelColumnOf(int layoutColumn) const;

    // Edits of the layout, as the user's gestures and menus make them.
    void setColumnVisible(int column, bool visible);
    void setBandVisible(int layoutBand, bool visible);
    void groupByColumn(int column, int groupIndex = -1);
    void ungroupColumn(int column);
    void fixColumn(int column, TBandFix side);
    void fixBand(int layoutBand, TBandFix side);
    // Only between bands fixed alike; placeholder bands stay at their sides.
    void moveBand(int from, int to);
    void sortByColumn(int column, TColumnSort sort);
    void setSortOnHeaderClick(bool on) { m_sortOnClick = on; }
    bool sortOnHeaderClick() const { return m_sortOnClick; }
    // The column's sort mark alone: the dataset's order is left as it is.
    void setSortMark(int column, TColumnSort sort);
    // Underlines and filter signs of the headers' sections, by model column.
    void setHeaderMarkProvider(std::function<BandedHeaderView::TSectionMark(int column)> provider);
    void setGroupPanelVisible(bool visible);
    bool groupPanelVisible() const;
    // The shown columns fill the view's width whenever it changes, as long as
    // there are two of them or fewer (stretchColumnsToWidth).
    void setColumnAutoWidth(bool on);
    bool columnAutoWidth() const { return m_autoWidth; }
    // A grid showing two columns or fewer fills its width with them; true
    // when it did.
    bool stretchColumnsToWidth();
    // The shown columns fill the width under auto width however many there
    // are, as in a directory of pictures.
    void setColumnsFitWidth(bool on);
    bool columnsFitWidth() const { return m_fitWidth; }

    // Widths from a sample of rows, never from all of them.
    static std::vector<int> sampleRows(int rowCount);
    int sampleColumnWidth(int column) const;
    void bestFitColumns();
    // One model column; a negative one is the current cell's, and nothing
    // is fitted without a current cell.
    void bestFitColumn(int column = -1);
    // Every visible column the user has not sized by hand becomes as wide as
    // its caption and the widest of a sample of its rows, its cells' part no
    // wider than limit; from then on it widens again by itself whenever rows
    // of the grid's first screen change (a reload, rows added or edited).
    // Widths only grow.
    void fitColumnsToRows(int limit);
    // The column's header shows no caption: a column of pictures, or an
    // image column its form left without one.
    bool captionless(int column) const;

    // ---- Panes ----
    // Null for a side whose pane is not shown.
    QAbstractItemView* pane(TGridPaneSide side) const;
    BandedHeaderView* header(TGridPaneSide side) const;
    FooterBar* footerBar(TGridPaneSide side) const;
    GroupPanel* groupPanel() const { return m_groupPanel; }
    // The model columns a pane shows, left to right.
    QList<int> paneColumns(TGridPaneSide side) const;
    // The pane that shows the column; null when none does.
    QAbstractItemView* paneOfColumn(int column) const;
    bool isTreeMode() const { return m_treeMode; }
    QScrollBar* verticalScrollBar() const { return m_vbar; }
    QScrollBar* horizontalScrollBar() const { return m_hbar; }
    int rowHeight() const;
    // Every row as high as this many lines of text; one by default.
    void setRowLineCount(int lines);
    int rowLineCount() const { return m_rowLines; }
    // Rows as high as their texts need wrapped in their columns' widths (a
    // flat grid only). Only the rows on screen are measured, again whenever
    // they change, so a long list costs no more than a short one.
    void setRowAutoHeight(bool on);
    bool rowAutoHeight() const { return m_rowAutoHeight; }
    // Each row as high as the hook says for its dataset row (a flat grid
    // only; 0 or less keeps the common height), on every pane alike, asked
    // again whenever rows change or come into sight. An empty hook gives the
    // rows the common height back. Wins over auto height.
    using TRowHeightHook = std::function<int(int dataSetRow)>;
    void setRowHeightHook(TRowHeightHook hook);
    const TRowHeightHook& rowHeightHook() const { return m_rowHeightHook; }
    // Asks the hook again, as after the data it reads changed.
    void refreshRowHeights();
    // The panes' column headers, bands included; shown by default.
    void setHeaderVisible(bool visible);
    bool headerVisible() const { return m_headerVisible; }

    void setExpanded(const QModelIndex& viewIndex, bool expanded);
    void expandAll();
    void collapseAll();

    // ---- Drawing ----
    // A form's own cell rule (OnGridDrawCell), run after the required-cell
    // colour and before the focused-row shading and the find highlight.
    void setCellDrawHook(TGridCellDrawHook hook);
    // A column's own caption rule, on every pane's header, by field name so
    // that a form may set it before its data arrive; an empty hook gives the
    // column the style's look back.
    void setColumnHeaderDrawHook(const QString& name, TGridHeaderDrawHook hook);
    // The arguments the column's caption would be drawn with.
    TGridHeaderDrawArgs headerDrawArgs(int column) const;
    void setColumnRequired(const QString& name, bool required = true);
    // The cell's value (0, 1, ...) chooses the picture shown instead of its
    // text; the column's header shows no caption.
    void setPictureColumn(const QString& name, const QList<QIcon>& pictures);
    void setFindText(const QString& text);
    const QString& findText() const;
    // Rows drawn bold, by the dataset model's row.
    void setBoldRows(std::function<bool(int dataSetRow)> rule);
    // The arguments the cell of the view model would be drawn with.
    TGridCellDrawArgs cellDrawArgs(const QModelIndex& viewIndex) const;

    // Editors of a column: on every pane, drawn under the view's rules. An
    // unparented delegate becomes the view's.
    void setColumnDelegate(int column, TGridItemDelegate* delegate);
    TGridItemDelegate* columnDelegate(int column) const;
    TGridItemDelegate* itemDelegate() const;

    // ---- Footer ----
    // kind: the dataset's summary kinds (1 sum, 2 min, 3 max, 4 count,
    // 5 average), 0 removes it. An empty format takes the field's display format.
    void setFooterSummary(const QString& name, uint8_t kind, const QString& format = QString());
    // OnGridDrawFooter: may replace what a footer cell shows.
    void setFooterDrawHook(TGridFooterDrawHook hook);
    // Shown by default when some column has a summary.
    void setFooterVisible(bool visible);
    bool footerVisible() const;
    // After the dataset's own summaries were registered or recomputed.
    void refreshFooters();
    TGridFooterDrawArgs footerArgs(int column) const;
    QString footerText(int column) const { return footerArgs(column).text; }

signals:
    // The user changed the layout; the layout model holds the change.
    void layoutEdited();
    // A mouse button released over a header, after the header's own handling.
    void headerMouseUp(const zx::THeaderHit& hit, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                       const QPoint& globalPos);
    // A double click on a cell of any pane. Panes are built anew when the
    // model or the fixing changes, so hosts listen here, not to the panes.
    void cellDoubleClicked(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Pane {
        QAbstractItemView* view = nullptr;
        BandedHeaderView* header = nullptr;
        FooterBar* footer = nullptr;
        QList<int> columns;
    };

    void connectModel();
    void buildOwnLayout();
    void rebuildViewModel();
    // The panes let go of the model (it may be destroyed next) but stay
    // until the new model's panes replace them: building them is the
    // costliest part of showing a model.
    void releasePanes();
    void rebuildPanes(QAbstractItemModel* target, bool tree);
    void attachPane(int side, bool attach);
    DataSetModel* findDataSetModel() const;
    void modelColumnsMayHaveChanged();
    bool isHierarchical(const QAbstractItemModel* model) const;

    void sectionResized(TGridPaneSide side, int column, int newSize);
    void sectionMoved(TGridPaneSide side, int column);
    void sectionClicked(int column);
    void renderLayout();
    void edited();
    void applyHeaderVisible(Pane& pane);
    void repaintPanes();
    void invalidateFooters();

    // ---- Parts ----
    QGridLayout* m_grid = nullptr;
    GroupPanel* m_groupPanel = nullptr;
    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
    Pane m_panes[3];
    GridPaneSync* m_paneSync = nullptr;
    std::unique_ptr<GridDelegates> m_delegates;
    QString m_dragToken;

    // ---- Models ----
    QPointer<QAbstractItemModel> m_model;
    std::unique_ptr<DataSetModel> m_ownModel;
    QList<std::pair<QString, QString>> m_headerCaptions; // field name, caption
    bool m_readOnly = false;
    // The dataset model under the model's proxies, found once per model.
    QPointer<DataSetModel> m_dataSetModel;
    GroupingProxyModel* m_grouping = nullptr;
    bool m_groupCountShown = true;
    QAbstractItemModel* m_viewModel = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    CurrentRowSync* m_sync = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
    QStringList m_modelColumnNames;

    // ---- Layout ----
    GridLayoutModel* m_layout = nullptr;
    std::unique_ptr<GridLayoutModel> m_ownLayout;
    bool m_applying = false;
    bool m_renderQueued = false;
    bool m_treeMode = false;
    bool m_sortOnClick = true;
    std::function<BandedHeaderView::TSectionMark(int)> m_headerMarks;
    // The column that holds the group indentation and how much it adds.
    int m_indentColumn = -1;
    int m_indentExtra = 0;

    // ---- Sizes ----
    std::unique_ptr<GridColumnWidths> m_widths;
    std::unique_ptr<GridRowHeights> m_rowHeights;
    bool m_autoWidth = false;
    bool m_fitWidth = false;
    int m_rowLines = 1;
    bool m_rowAutoHeight = false;
    TRowHeightHook m_rowHeightHook;
    bool m_headerVisible = true;

    // ---- Drawing and footer ----
    std::unique_ptr<GridDrawRules> m_drawRules;
    std::unique_ptr<GridFooterSummaries> m_footers;
};

} // namespace zx
