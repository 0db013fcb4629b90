/*
 * Keeps bands, their rows of columns, grouping, sorting and fixing consistent while any of them is
 * moved, added or removed. Columns refer to their band by a lasting id, while rows and grouping
 * hold column numbers, so moving a band touches no column but removing a column renumbers the
 * rest. Placement goes through moveColumn, which the fixing methods share with the codec. Fixing a
 * single column records its place by name and moves it into a blank-captioned placeholder at the
 * edge; unfixing looks that record up and drops the placeholder once empty.
 */
#include "framework/grid/GridLayoutModel.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace zx {

// The two captions differ just in their number of blanks, so the side is told by exact comparison.
// Both trim to nothing, which is how fixBand, unfixBand and the codec tell a placeholder from a
// captioned band.
const QString GridLayoutModel::kLeftFixBand = QStringLiteral(" ");
const QString GridLayoutModel::kRightFixBand = QStringLiteral("  ");

namespace {

// If high is below low, low wins, because the lower bound is applied last.
int clampTo(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

// ---- Bands ----------------------------------------------------------------

int GridLayoutModel::addBand(const QString& caption)
{
    return insertBand(bandCount(), caption);
}

int GridLayoutModel::insertBand(int index, const QString& caption)
{
    index = clampTo(index, 0, bandCount());
    BandData data;
    data.props.caption = caption;
    // Ids count up and are not given out again, so a column cannot end up in a newer band that
    // happens to take a removed band's index.
    data.id = m_nextBandId++;
    m_bands.insert(m_bands.begin() + index, std::move(data));
    return index;
}

void GridLayoutModel::moveBand(int from, int to)
{
    if (from < 0 || from >= bandCount())
        throw std::out_of_range("GridLayoutModel::moveBand");
    // The target is the band's index after the move: in [A, B, C], moving 0 to 2 gives [B, C, A].
    // A bad source throws, while a bad target is clamped.
    to = clampTo(to, 0, bandCount() - 1);
    if (from == to)
        return;
    BandData data = std::move(m_bands[size_t(from)]);
    m_bands.erase(m_bands.begin() + from);
    m_bands.insert(m_bands.begin() + to, std::move(data));
}

void GridLayoutModel::removeBand(int index)
{
    const int id = m_bands.at(size_t(index)).id;
    // Runs backwards because removeColumn shifts the numbers above the removed one. The band
    // itself must outlast its columns, as detach looks it up through the column's band id.
    for (int c = columnCount() - 1; c >= 0; --c)
        if (m_columns[size_t(c)].bandId == id)
            removeColumn(c);
    m_bands.erase(m_bands.begin() + index);
}

int GridLayoutModel::findBand(const QString& caption, int from) const
{
    for (int i = std::max(from, 0); i < bandCount(); ++i)
        if (m_bands[size_t(i)].props.caption.compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool GridLayoutModel::isLeftPlaceholder(int index) const
{
    // An index out of range answers false, so callers may pass 0 or bandCount() - 1 even when
    // there are no bands.
    return index >= 0 && index < bandCount() && band(index).caption == kLeftFixBand;
}

bool GridLayoutModel::isRightPlaceholder(int index) const
{
    return index >= 0 && index < bandCount() && band(index).caption == kRightFixBand;
}

const std::vector<int>& GridLayoutModel::rowColumns(int band, int row) const
{
    return m_bands.at(size_t(band)).rows.at(size_t(row));
}

// Returns a copy in column order, not in display order. Callers can therefore move columns out of
// the band while walking through the list.
std::vector<int> GridLayoutModel::bandColumns(int band) const
{
    const int id = m_bands.at(size_t(band)).id;
    std::vector<int> out;
    for (int c = 0; c < columnCount(); ++c)
        if (m_columns[size_t(c)].bandId == id)
            out.push_back(c);
    return out;
}

int GridLayoutModel::bandIndexOfId(int id) const
{
    for (int i = 0; i < bandCount(); ++i)
        if (m_bands[size_t(i)].id == id)
            return i;
    return -1;
}

// ---- Columns --------------------------------------------------------------

int GridLayoutModel::addColumn(const QString& name, int band, int width)
{
    // A bad band index throws here, before anything is added.
    BandData& b = m_bands.at(size_t(band));
    ColumnData data;
    data.props.name = name;
    data.props.width = width;
    data.bandId = b.id;
    m_columns.push_back(std::move(data));
    const int index = columnCount() - 1;
    // A front row exists even in an empty band: a new band starts with one empty row, and the last
    // row is not dropped.
    b.rows.front().push_back(index);
    return index;
}

void GridLayoutModel::clearToFirstBand()
{
    while (columnCount() > 0)
        removeColumn(columnCount() - 1);
    while (bandCount() > 1)
        removeBand(bandCount() - 1);
    if (bandCount() == 0)
        addBand(QString());
}

int GridLayoutModel::addFieldColumn(const QString& field, int band, const QString& caption, bool visible)
{
    // The field doubles as the column's name, so findColumn finds it by field.
    const int lc = addColumn(field, band);
    Column& c = column(lc);
    c.fieldName = field;
    c.caption = caption;
    c.visible = visible;
    c.customizable = visible;
    return lc;
}

int GridLayoutModel::bandForCaption(const QString& caption)
{
    if (caption.isEmpty())
        return 0;
    // Starts at 1, so a caption equal to the first band's still gets a band of its own.
    const int found = findBand(caption, 1);
    return found >= 0 ? found : addBand(caption);
}

void GridLayoutModel::removeColumn(int index)
{
    if (index < 0 || index >= columnCount())
        throw std::out_of_range("GridLayoutModel::removeColumn");
    // Detaching needs the column's band id and its old number, so it comes before the erase and
    // the renumbering.
    detach(index);
    m_grouping.erase(std::remove(m_grouping.begin(), m_grouping.end(), index), m_grouping.end());
    m_columns.erase(m_columns.begin() + index);
    // Closes the gap in the numbers: after column 2 is removed, a row [0, 3, 4] must read [0, 2,
    // 3]. Rows and grouping both need this; header positions go by name and do not.
    const auto renumber = [index](int& c) {
        if (c > index)
            --c;
    };
    for (BandData& b : m_bands)
        for (std::vector<int>& row : b.rows)
            std::for_each(row.begin(), row.end(), renumber);
    std::for_each(m_grouping.begin(), m_grouping.end(), renumber);
}

int GridLayoutModel::findColumn(const QString& name) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (m_columns[size_t(c)].props.name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int GridLayoutModel::bandOf(int column) const
{
    return bandIndexOfId(m_columns.at(size_t(column)).bandId);
}

int GridLayoutModel::rowOf(int column) const
{
    const BandData& b = m_bands.at(size_t(bandOf(column)));
    for (size_t r = 0; r < b.rows.size(); ++r)
        if (std::find(b.rows[r].begin(), b.rows[r].end(), column) != b.rows[r].end())
            return int(r);
    return -1;
}

// Counts within the column's own row, so every row of a band starts again at 0.
int GridLayoutModel::colIndexOf(int column) const
{
    const BandData& b = m_bands.at(size_t(bandOf(column)));
    for (const std::vector<int>& row : b.rows) {
        const auto it = std::find(row.begin(), row.end(), column);
        if (it != row.end())
            return int(it - row.begin());
    }
    return -1;
}

// Leaves the column's band id as it was. Until the caller places the column again or erases it,
// the column belongs to a band whose rows do not list it.
void GridLayoutModel::detach(int column)
{
    BandData& b = m_bands.at(size_t(bandOf(column)));
    for (auto row = b.rows.begin(); row != b.rows.end(); ++row) {
        const auto it = std::find(row->begin(), row->end(), column);
        if (it == row->end())
            continue;
        row->erase(it);
        // Erasing the row invalidates the loop's iterator, which the return right after makes
        // harmless. The band's only row stays, empty, so that there is still a front row.
        if (row->empty() && b.rows.size() > 1)
            b.rows.erase(row);
        return;
    }
}

void GridLayoutModel::moveColumn(int column, int band, int row, int colIndex)
{
    // The reference holds throughout, because only rows change here and the list of bands does
    // not.
    BandData& target = m_bands.at(size_t(band));
    const int fromBand = bandOf(column);
    const int fromRow = rowOf(column);
    // Handles a move within one row, where no row can vanish. A negative row counts as row 0, but
    // a row at or past the row count asks for a new row and takes the general path.
    if (fromBand == band && fromRow == clampTo(row, 0, int(target.rows.size()) - 1)
        && row < int(target.rows.size())) {
        // The index counts without the moved column: in [a, b, c], moving a to 2 gives [b, c, a].
        std::vector<int>& cells = target.rows[size_t(fromRow)];
        cells.erase(std::find(cells.begin(), cells.end(), column));
        cells.insert(cells.begin() + clampTo(colIndex, 0, int(cells.size())), column);
        return;
    }
    // Example: in rows [0], [1], [2], moving column 0 to row 2 first drops its old row. The target
    // becomes row 1, and column 0 still joins column 2 as asked.
    const size_t rowsBefore = target.rows.size();
    detach(column);
    // Dropping the column's old row above the target shifts the target up.
    if (fromBand == band && target.rows.size() < rowsBefore && fromRow < row)
        --row;
    // The row count itself is allowed and opens one new row; a larger value opens no more than
    // that.
    row = clampTo(row, 0, int(target.rows.size()));
    if (row == int(target.rows.size()))
        target.rows.emplace_back();
    std::vector<int>& cells = target.rows[size_t(row)];
    cells.insert(cells.begin() + clampTo(colIndex, 0, int(cells.size())), column);
    m_columns[size_t(column)].bandId = target.id;
    // The only column of a band's only row asked onto a new row leaves the
    // old row empty behind it; rows are never empty but for an empty band.
    auto& rows = target.rows;
    // Also covers a column entering an empty band at row 1: the unused first row goes and the
    // column ends up in row 0.
    if (rows.size() > 1)
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const std::vector<int>& r) { return r.empty(); }),
                   rows.end());
}

void GridLayoutModel::moveColumnBetween(int column, int left, int right)
{
    const int ownBand = bandOf(column);
    const auto place = [&](int neighbour, bool after) {
        const int band = bandOf(neighbour);
        const int row = rowOf(neighbour);
        int index = colIndexOf(neighbour) + (after ? 1 : 0);
        // moveColumn counts without the moved column, so a place behind it is one less. In [a, b,
        // c], dropping a after c gives 3, then 2, and the row becomes [b, c, a]. A column named as
        // its own neighbour stays put for the same reason.
        if (bandOf(column) == band && rowOf(column) == row && colIndexOf(column) < index)
            --index;
        moveColumn(column, band, row, index);
    };
    // Neighbours in the column's own band are tried first, left before right. Only when neither
    // belongs to it does the column change bands, again preferring the left one. With -1 on both
    // sides nothing moves.
    if (left >= 0 && bandOf(left) == ownBand)
        place(left, true);
    else if (right >= 0 && bandOf(right) == ownBand)
        place(right, false);
    else if (left >= 0)
        place(left, true);
    else if (right >= 0)
        place(right, false);
}

void GridLayoutModel::setRowIndex(int column, int row)
{
    // Without this return, a column already in the row would jump to its end, since INT_MAX is
    // clamped to the last place.
    if (row == rowOf(column))
        return;
    moveColumn(column, bandOf(column), row, INT_MAX);
}

void GridLayoutModel::setColIndex(int column, int colIndex)
{
    moveColumn(column, bandOf(column), rowOf(column), colIndex);
}

int GridLayoutModel::groupIndexOf(int column) const
{
    const auto it = std::find(m_grouping.begin(), m_grouping.end(), column);
    return it == m_grouping.end() ? -1 : int(it - m_grouping.begin());
}

void GridLayoutModel::setGroupIndex(int column, int index)
{
    if (column < 0 || column >= columnCount())
        throw std::out_of_range("GridLayoutModel::setGroupIndex");
    // Taken out first, so a column is listed at most once and the index counts without it: in [4,
    // 7, 9], setting column 4 to index 2 gives [7, 9, 4].
    m_grouping.erase(std::remove(m_grouping.begin(), m_grouping.end(), column), m_grouping.end());
    if (index >= 0)
        m_grouping.insert(m_grouping.begin() + std::min(index, int(m_grouping.size())), column);
}

void GridLayoutModel::setSort(int column, TColumnSort sort)
{
    // A number that matches no column, such as -1, clears sorting altogether.
    for (int c = 0; c < columnCount(); ++c)
        m_columns[size_t(c)].props.sort = c == column ? sort : TColumnSort::None;
}

int GridLayoutModel::firstSortedColumn() const
{
    for (int c = 0; c < columnCount(); ++c)
        if (m_columns[size_t(c)].props.sort != TColumnSort::None)
            return c;
    return -1;
}

// ---- Fixing ---------------------------------------------------------------

int GridLayoutModel::newPlaceholder(TBandFix side)
{
    const bool left = side == TBandFix::Left;
    const int index = insertBand(left ? 0 : bandCount(), left ? kLeftFixBand : kRightFixBand);
    Band& b = band(index);
    b.fix = side;
    b.draggable = false;
    return index;
}

void GridLayoutModel::fixColumn(int column, TBandFix side)
{
    if (side == TBandFix::None) {
        unfixColumn(column);
        return;
    }
    const QString& name = m_columns.at(size_t(column)).props.name;
    // Keeps the first record when a column goes straight from one side to the other; a new one
    // would name the placeholder as its place.
    const bool recorded = std::any_of(headerPositions.begin(), headerPositions.end(),
                                      [&](const THeaderPosition& p) {
                                          return p.columnName.compare(name, Qt::CaseInsensitive) == 0;
                                      });
    if (!recorded)
        headerPositions.push_back({name, band(bandOf(column)).caption, colIndexOf(column), rowOf(column)});

    const bool left = side == TBandFix::Left;
    const int existing = left ? (isLeftPlaceholder(0) ? 0 : -1)
                              : (isRightPlaceholder(bandCount() - 1) ? bandCount() - 1 : -1);
    // A new placeholder on the left shifts the band indexes, but moveColumn finds the column's
    // current band by id. In an existing placeholder the column goes to the end of the first row;
    // one already there stays where it is.
    if (existing < 0) {
        moveColumn(column, newPlaceholder(side), 0, 0);
    } else if (bandOf(column) != existing) {
        moveColumn(column, existing, 0, int(bandColumns(existing).size()));
    }
    // Changing sides may have emptied the opposite placeholder.
    removeEmptyPlaceholderBands();
}

void GridLayoutModel::restoreColumn(int column)
{
    const QString& name = m_columns.at(size_t(column)).props.name;
    const auto it = std::find_if(headerPositions.begin(), headerPositions.end(),
                                 [&](const THeaderPosition& p) {
                                     return p.columnName.compare(name, Qt::CaseInsensitive) == 0;
                                 });
    if (it == headerPositions.end())
        return;
    // Copied, because the erase invalidates the iterator. The recorded row and index may no longer
    // exist in the band, in which case moveColumn clamps them.
    const THeaderPosition place = *it;
    headerPositions.erase(it);
    // A placeholder never takes a column back: its caption is no real place.
    int target = -1;
    for (int b = 0; b < bandCount() && target < 0; ++b)
        if (!isLeftPlaceholder(b) && !isRightPlaceholder(b)
            && band(b).caption.compare(place.bandCaption, Qt::CaseInsensitive) == 0)
            target = b;
    if (target >= 0)
        moveColumn(column, target, place.rowIndex, place.colIndex);
}

void GridLayoutModel::unfixColumn(int column)
{
    // The column has to leave first: a placeholder is removed only when it holds no columns.
    restoreColumn(column);
    removeEmptyPlaceholderBands();
}

void GridLayoutModel::clearPlaceholder(int bandIndex)
{
    for (int c : bandColumns(bandIndex))
        restoreColumn(c);
}

void GridLayoutModel::fixBand(int bandIndex, TBandFix side)
{
    if (side == TBandFix::None) {
        unfixBand(bandIndex);
        return;
    }
    // A band with a blank caption cannot be fixed as a whole, since fixationText would store it as
    // a list of single columns.
    if (band(bandIndex).caption.trimmed().isEmpty())
        return;
    // The index goes stale when a placeholder disappears and again when the band moves, so the
    // band is followed by its id.
    const int id = m_bands.at(size_t(bandIndex)).id;
    const bool left = side == TBandFix::Left;
    if (left && isLeftPlaceholder(0))
        clearPlaceholder(0);
    if (!left && isRightPlaceholder(bandCount() - 1))
        clearPlaceholder(bandCount() - 1);
    removeEmptyPlaceholderBands();
    // A band fixed to a side stands at that side, so the layout strings find
    // it as the first or the last band.
    const int index = bandIndexOfId(id);
    // Placeholders that still hold columns keep the outermost place, and the band goes next to
    // them: to 1 on the left, or to the last index but one on the right.
    int to = left ? 0 : bandCount() - 1;
    if (left && isLeftPlaceholder(0))
        to = 1;
    if (!left && isRightPlaceholder(bandCount() - 1))
        to = bandCount() - 2;
    moveBand(index, to);
    band(bandIndexOfId(id)).fix = side;
}

void GridLayoutModel::unfixBand(int bandIndex)
{
    // A captioned band loses just its mark and stays where it stands. For a placeholder, its
    // columns are sent back to their recorded places instead.
    if (!band(bandIndex).caption.trimmed().isEmpty()) {
        band(bandIndex).fix = TBandFix::None;
        return;
    }
    clearPlaceholder(bandIndex);
    removeEmptyPlaceholderBands();
}

void GridLayoutModel::removeEmptyPlaceholderBands()
{
    if (isLeftPlaceholder(0) && bandColumns(0).empty())
        m_bands.erase(m_bands.begin());
    // Computed after the left side is handled, because removing that band shifts the last index.
    // Both tests look only at the outermost bands, where placeholders are created.
    const int last = bandCount() - 1;
    if (isRightPlaceholder(last) && bandColumns(last).empty())
        m_bands.erase(m_bands.begin() + last);
}

} // namespace zx
