#pragma once

#include "framework/grid/ColumnEditor.h"

#include <QString>

#include <vector>

namespace zx {

enum class TBandFix { None, Left, Right };
enum class TColumnSort { None, Ascending, Descending };

// Where a column stood before it was fixed to a side, so that unfixing puts it
// back.
struct THeaderPosition {
    QString columnName;
    QString bandCaption;
    int colIndex = 0;
    int rowIndex = 0;
};

// The header layout of a grid or tree list without any widget: bands, their
// rows of columns, grouping, fixing, sorting and visibility. The grid views
// render it; the settings store reads and writes it as layout strings.
//
// Columns are numbered in the order they were added ("column order"); that
// order never changes when columns move. A column's place is its band, the
// row inside the band and its index inside that row. Hidden columns keep
// their place, so they come back where they were.
class GridLayoutModel {
public:
    // Captions of the bands that fixing single columns creates.
    static const QString kLeftFixBand;  // one blank
    static const QString kRightFixBand; // two blanks

    struct Band {
        QString caption;
        bool visible = true;
        // False: the user may not hide the band.
        bool customizable = true;
        TBandFix fix = TBandFix::None;
        bool draggable = true;
    };

    struct Column {
        QString name;
        int width = 64;
        bool visible = true;
        // False: the user may neither hide nor show the column.
        bool customizable = true;
        // False: the column keeps the width it was built with; the user
        // cannot drag it, fitting and stretching pass it by, and a stored
        // layout does not change it.
        bool sizable = true;
        // The width is the user's: he dragged the column's edge, or a stored
        // layout put back the width he left. The grid fits its captions and
        // rows to every other column, never to this one.
        bool widthByHand = false;
        TColumnSort sort = TColumnSort::None;

        // What the column shows and how it is edited; an unbound column
        // has no field name.
        QString fieldName;
        QString caption;
        TColumnEditor editor;
        // The footer's summary and display format.
        TSummaryType footerSummary = TSummaryType::None;
        QString footerFormat;
        // The summary a group row shows for the column, and the summary
        // group it belongs to.
        TSummaryType groupSummary = TSummaryType::None;
        QString groupSummaryFormat;
        QString summaryGroup;
    };

    // A summary of a column's field in group footers.
    struct SummaryItem {
        QString columnName;
        QString fieldName;
        TSummaryType type = TSummaryType::None;
        QString format;
    };
    struct SummaryGroup {
        QString name;
        bool isDefault = false;
        std::vector<SummaryItem> items;
    };

    // Tree lists have no grouping and no group panel.
    bool isTreeList = false;
    int headerPanelRowCount = 1;
    bool showGroupPanel = false;
    // The grid's filter and user-field documents as XML texts.
    QString filterXml;
    QString userFieldsXml;
    std::vector<THeaderPosition> headerPositions;
    // The grid's name: column names start with it.
    QString name;
    bool showBands = false;
    bool showFooter = false;
    bool showRowFooter = false;
    std::vector<SummaryGroup> summaryGroups;

    // ---- Bands ----
    int bandCount() const { return int(m_bands.size()); }
    Band& band(int index) { return m_bands.at(size_t(index)).props; }
    const Band& band(int index) const { return m_bands.at(size_t(index)).props; }
    int addBand(const QString& caption);
    int insertBand(int index, const QString& caption);
    void moveBand(int from, int to);
    // The band's columns go with it.
    void removeBand(int index);
    // The first band from index `from` whose caption equals, ignoring case; -1.
    int findBand(const QString& caption, int from = 0) const;
    bool isLeftPlaceholder(int index) const;
    bool isRightPlaceholder(int index) const;
    int rowCount(int band) const { return int(m_bands.at(size_t(band)).rows.size()); }
    // The columns of one row in their places.
    const std::vector<int>& rowColumns(int band, int row) const;
    // The columns of a band in column order.
    std::vector<int> bandColumns(int band) const;

    // ---- Columns ----
    int columnCount() const { return int(m_columns.size()); }
    Column& column(int index) { return m_columns.at(size_t(index)).props; }
    const Column& column(int index) const { return m_columns.at(size_t(index)).props; }
    // Appended to the end of the band's first row.
    int addColumn(const QString& name, int band, int width = 64);
    void removeColumn(int index);
    // Every column and every band but the first go; the first band is made
    // when there is none and keeps its properties otherwise.
    void clearToFirstBand();
    // A column over the field, with its caption; hidden columns are not
    // offered to the user either.
    int addFieldColumn(const QString& field, int band, const QString& caption, bool visible = true);
    // The band of that caption from the second on, added when missing; the
    // first band for an empty caption.
    int bandForCaption(const QString& caption);
    // By name ignoring case; -1 when there is none.
    int findColumn(const QString& name) const;

    int bandOf(int column) const;
    int rowOf(int column) const;
    int colIndexOf(int column) const;
    // Out-of-range targets are clamped; a row index at the row count opens a
    // new row. A row left empty is dropped unless it is the band's only one.
    void moveColumn(int column, int band, int row, int colIndex);
    // A column dropped between two columns shown side by side (-1: none on
    // that side) stays in its own band when it lands at that band's edge,
    // else joins the band it lands in, beside its neighbour there.
    void moveColumnBetween(int column, int left, int right);
    void setRowIndex(int column, int row);
    void setColIndex(int column, int colIndex);

    // -1 when the column is not grouped.
    int groupIndexOf(int column) const;
    // Inserts the column into the grouping at that index (clamped); -1 ungroups.
    void setGroupIndex(int column, int index);
    const std::vector<int>& groupedColumns() const { return m_grouping; }

    // Sorting is by one column: every other column loses its sort.
    void setSort(int column, TColumnSort sort);
    // The first sorted column in column order; -1.
    int firstSortedColumn() const;

    // ---- Fixing ----
    // A column fixed to a side moves into the placeholder band of that side,
    // its old place kept in the header positions.
    void fixColumn(int column, TBandFix side);
    void unfixColumn(int column);
    void fixBand(int band, TBandFix side);
    void unfixBand(int band);
    void removeEmptyPlaceholderBands();

private:
    struct BandData {
        Band props;
        int id = 0;
        std::vector<std::vector<int>> rows{std::vector<int>()};
    };
    struct ColumnData {
        Column props;
        int bandId = 0;
    };

    int bandIndexOfId(int id) const;
    // Takes the column out of its row, dropping the row when that leaves it
    // empty and it is not the band's only one.
    void detach(int column);
    void restoreColumn(int column);
    void clearPlaceholder(int band);
    int newPlaceholder(TBandFix side);

    std::vector<BandData> m_bands;
    std::vector<ColumnData> m_columns;
    std::vector<int> m_grouping;
    int m_nextBandId = 1;
};

} // namespace zx
