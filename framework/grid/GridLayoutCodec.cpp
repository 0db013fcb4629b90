/*
 * Turns a grid's header layout into a list of suffixed text values and applies such values to a
 * model again. Saving reads the model alone, writing ordinary bands and the placeholder bands at
 * either edge as separate values. Loading runs in a fixed sequence: user fields, bands, headers,
 * fixations, grouping, positions, sorting, filter. Header entries find their band by position, so
 * bands must be in order before headers are read, and placeholders may be inserted only
 * afterwards. Moves and group indexes are collected first and applied sorted, since each insertion
 * shifts its neighbours.
 */
#include "framework/grid/GridLayoutCodec.h"

#include "core/text/Error.h"
#include "core/text/XmlElement.h"

#include <QStringList>

#include <algorithm>

namespace zx {

namespace {

// Pairs a column's number in the model with its stored place. Entries are gathered while a band's
// text is scanned, and the moves start once scanning has ended.
struct PlacedColumn {
    int column;
    int row;
    int col;
};

// Placing columns by their stored indexes in ascending order puts every one
// exactly where it was: each lands before all that are not placed yet.
void placeColumns(GridLayoutModel& m, int band, std::vector<PlacedColumn> placed)
{
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedColumn& a, const PlacedColumn& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    // Example: row [0, 1, 2] with stored indexes 2, 0, 1 is handled as column 1, 2, 0. The row
    // becomes [1, 0, 2], then [1, 2, 0], and the last move changes nothing. Lower rows come first
    // as well, because moveColumn opens a new row just past the last existing one.
    for (const PlacedColumn& p : placed)
        m.moveColumn(p.column, band, p.row, p.col);
}

// The same for grouping, once every entry that carries a group index (in
// the headers and in both fixations) is known: inserting by ascending index
// rebuilds the stored order whatever order the entries come in.
void applyGrouping(GridLayoutModel& m, std::vector<std::pair<int, int>> grouped)
{
    // Example: columns a, b, c with indexes 2, 1, 0 taken unsorted would give [a], [a, b], [c, a,
    // b], because setGroupIndex clamps an index to the current size. Sorted, they give [c], [c,
    // b], [c, b, a].
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, column] : grouped)
        m.setGroupIndex(column, index);
}

// Yields five blank-separated fields: name, index in the row, row, width and group index, as in
// "price 2 0 64 -1" for an ungrouped column. The column index precedes the row, and both readers
// depend on that order.
QString entryText(const GridLayoutModel& m, int c)
{
    const GridLayoutModel::Column& col = m.column(c);
    return col.name + u' ' + QString::number(m.colIndexOf(c)) + u' ' + QString::number(m.rowOf(c))
         + u' ' + QString::number(col.width) + u' ' + QString::number(m.groupIndexOf(c));
}

QString fixationText(const GridLayoutModel& m, int band)
{
    // A captioned band is already listed among the bands, so a mark is enough; which band is meant
    // follows from the side. A blank caption means a placeholder, whose columns must be written
    // out here because save leaves them out of the headers.
    if (!m.band(band).caption.trimmed().isEmpty())
        return QStringLiteral("b");
    // Example: a placeholder holding one column gives "cprice 0 0 64 -1 ". These entries have no
    // visibility field, unlike those in the headers.
    QString text = QStringLiteral("c");
    for (int c : m.bandColumns(band))
        text += entryText(m, c) + u' ';
    return text;
}

void loadXml(const QString& text, QString& target)
{
    // A missing value reads as empty and therefore clears the document, whereas one that fails to
    // parse leaves it alone.
    if (text.trimmed().isEmpty()) {
        target.clear();
        return;
    }
    // The parsed element is dropped: parsing serves as a check, so it has to come before the
    // assignment.
    try {
        TXmlElement::parse(text);
        target = text;
    } catch (const Error&) {
        // Keeps what the grid had: a broken filter must not become no filter
        // in a way the user cannot see.
    }
}

void loadBands(GridLayoutModel& m, const QString& bandsText, const QString& visibleText)
{
    // "Main  Extra  " splits into "Main", "Extra" and an empty piece. Even an empty text yields
    // one piece, so there is one to remove, and then no band is moved.
    QStringList pieces = bandsText.split(QStringLiteral("  "));
    // Every caption is followed by its separator, so the last piece is what
    // follows the last separator, not a band.
    pieces.removeLast();
    for (int i = 0; i < pieces.size() && i < m.bandCount(); ++i) {
        const QString caption = pieces[i].trimmed().toLower();
        // Bands already put in place are not taken again, so bands of equal
        // captions keep their stored order.
        for (int b = i; b < m.bandCount(); ++b) {
            if (m.band(b).caption.trimmed().toLower() == caption) {
                m.moveBand(b, i);
                break;
            }
        }
    }
    // Flags go by position and so match the bands only after the moves above. "yn" hides the
    // second band if it is customizable; a 'y' leaves the band's visibility as it was.
    for (int i = 0; i < visibleText.size() && i < m.bandCount(); ++i)
        if (visibleText[i] == u'n' && m.band(i).customizable)
            m.band(i).visible = false;
}

using Grouping = std::vector<std::pair<int, int>>;

void loadHeaders(GridLayoutModel& m, const QString& text, bool grouping, Grouping& grouped)
{
    if (text.isEmpty())
        return;
    // Piece number equals band number. Three blanks part the bands while single blanks part the
    // fields, so a band without columns shows up as an empty piece.
    const QStringList pieces = text.split(QStringLiteral("   "));
    bool ok = true;
    for (int band = 0; ok && band < pieces.size() && band < m.bandCount(); ++band) {
        TLayoutScanner scan(pieces[band]);
        std::vector<PlacedColumn> placed;
        // Names are looked up within this band alone; an entry naming a column of another band is
        // skipped. The list holds column numbers, which moves do not change.
        const std::vector<int> columns = m.bandColumns(band);
        while (!scan.atEnd()) {
            QString name, shown;
            int colIndex = 0, rowIndex = 0, width = 0, groupIndex = 0;
            // An entry counts only with all six fields. A broken one ends the scan and, through
            // ok, keeps later bands from being read, yet the entries already collected for this
            // band are still placed below.
            if (!scan.token(name) || !scan.integer(colIndex) || !scan.integer(rowIndex)
                || !scan.integer(width) || !scan.integer(groupIndex) || !scan.token(shown)) {
                ok = false;
                break;
            }
            const auto it = std::find_if(columns.begin(), columns.end(),
                                         [&](int c) { return m.column(c).name.toLower() == name; });
            // All six fields have been consumed by now, so skipping an unknown column leaves the
            // scanner at the start of the next entry.
            if (it == columns.end())
                continue;
            GridLayoutModel::Column& col = m.column(*it);
            // Group indexes are only noted here, since columns in the fixations may belong between
            // these; load applies them together.
            if (groupIndex >= 0 && grouping)
                grouped.emplace_back(groupIndex, *it);
            if (col.customizable)
                col.visible = shown != u"n";
            // Hidden columns are placed too, so that they come back where
            // they were when shown again.
            placed.push_back({*it, rowIndex, colIndex});
            // Every restored width first counts as the user's. The fitted-width list, read after
            // the headers, takes that mark back by name.
            if (col.sizable) {
                col.width = width;
                col.widthByHand = true;
            }
        }
        placeColumns(m, band, std::move(placed));
    }
}

void loadFixation(GridLayoutModel& m, const QString& text, TBandFix side, bool grouping, Grouping& grouped)
{
    const bool left = side == TBandFix::Left;
    if (m.bandCount() == 0)
        return;
    // The mark has no band name: it means whichever band stands at that edge, so the bands must
    // have been ordered before.
    if (text.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0) {
        m.band(left ? 0 : m.bandCount() - 1).fix = side;
        return;
    }
    if (text.size() <= 1 || text[0].toLower() != u'c')
        return;

    int band = left ? 0 : m.bandCount() - 1;
    // A placeholder already standing at the edge is reused, so a side does not get a second one.
    // Inserting on the left moves the other bands up by one index.
    if (!(left ? m.isLeftPlaceholder(band) : m.isRightPlaceholder(band))) {
        band = m.insertBand(left ? 0 : m.bandCount(),
                            left ? GridLayoutModel::kLeftFixBand : GridLayoutModel::kRightFixBand);
        m.band(band).fix = side;
        m.band(band).draggable = false;
    }
    TLayoutScanner scan(text.mid(1));
    std::vector<PlacedColumn> placed;
    while (!scan.atEnd()) {
        QString name;
        int colIndex = 0, rowIndex = 0, width = 0, groupIndex = 0;
        if (!scan.token(name) || !scan.integer(colIndex) || !scan.integer(rowIndex)
            || !scan.integer(width) || !scan.integer(groupIndex))
            break;
        // The search covers the columns of all bands, since a fixed column still stands in its
        // ordinary band until placeColumns moves it. The stored text keeps its case here;
        // findColumn ignores it.
        const int c = m.findColumn(name);
        if (c < 0)
            continue;
        if (groupIndex >= 0 && grouping)
            grouped.emplace_back(groupIndex, c);
        m.column(c).visible = true;
        if (m.column(c).sizable)
            m.column(c).width = width;
        placed.push_back({c, rowIndex, colIndex});
    }
    placeColumns(m, band, std::move(placed));
    // When no entry named a known column, the placeholder inserted above is still empty and goes
    // again.
    m.removeEmptyPlaceholderBands();
}

void loadHeaderPositions(GridLayoutModel& m, const QString& text)
{
    TLayoutScanner scan(text);
    while (!scan.atEnd()) {
        THeaderPosition p;
        // The caption comes with its length because it may contain blanks: "price 1 0 9 Main Data
        // " holds the nine characters "Main Data". A record is added only once all four fields are
        // read, so a cut-off one leaves no half-filled position.
        if (!scan.token(p.columnName) || !scan.integer(p.colIndex) || !scan.integer(p.rowIndex)
            || !scan.countedText(p.bandCaption))
            return;
        m.headerPositions.push_back(p);
    }
}

void loadSorting(GridLayoutModel& m, const QString& text)
{
    // One letter for the direction, then the column name, as in "dPrice". A lone letter names no
    // column.
    if (text.size() <= 1)
        return;
    const QChar kind = text[0].toLower();
    const QString name = text.mid(1).trimmed();
    for (int c = 0; c < m.columnCount(); ++c) {
        if (m.column(c).name.trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (kind == u'u')
            m.setSort(c, TColumnSort::Ascending);
        else if (kind == u'd')
            m.setSort(c, TColumnSort::Descending);
        return;
    }
}

} // namespace

TLayoutValues GridLayoutCodec::save(const GridLayoutModel& m)
{
    const int last = m.bandCount() - 1;
    // With no bands, last is -1, both placeholder tests answer false and the loop below does not
    // run. Otherwise a placeholder at either edge is left out, because loading rebuilds it from
    // the fixation values.
    const int b0 = m.isLeftPlaceholder(0) ? 1 : 0;
    const int b1 = m.isRightPlaceholder(last) ? last - 1 : last;

    QString bands, visible, headers;
    for (int b = b0; b <= b1; ++b) {
        bands += m.band(b).caption.trimmed() + QStringLiteral("  ");
        visible += m.band(b).visible ? u'y' : u'n';
        QStringList entries;
        for (int c : m.bandColumns(b))
            entries << entryText(m, c) + (m.column(c).visible ? QStringLiteral(" y") : QStringLiteral(" n"));
        // A band without columns keeps its separator too: the entries of the
        // bands after it are found by their position.
        headers += entries.join(u' ') + QStringLiteral("   ");
    }

    TLayoutValues values;
    values.push_back({QStringLiteral("_Bands"), bands});
    values.push_back({QStringLiteral("_BandsVisible"), visible});
    values.push_back({QStringLiteral("_HeaderPanelRowCount"), QString::number(m.headerPanelRowCount)});
    values.push_back({QStringLiteral("_Headers"), headers});
    if (!m.isTreeList)
        values.push_back({QStringLiteral("_ShowGroupPanel"), StoredBoolText(m.showGroupPanel)});
    values.push_back({QStringLiteral("_LeftFixation"),
                      last >= 0 && m.band(0).fix == TBandFix::Left ? fixationText(m, 0) : QString()});
    values.push_back({QStringLiteral("_RightFixation"),
                      last >= 0 && m.band(last).fix == TBandFix::Right ? fixationText(m, last) : QString()});

    QString positions;
    for (const THeaderPosition& p : m.headerPositions)
        positions += p.columnName + u' ' + QString::number(p.colIndex) + u' ' + QString::number(p.rowIndex)
                   + u' ' + QString::number(p.bandCaption.size()) + u' ' + p.bandCaption + u' ';
    values.push_back({QStringLiteral("_HeaderPositions"), positions});

    QString sorting;
    if (const int c = m.firstSortedColumn(); c >= 0)
        sorting = (m.column(c).sort == TColumnSort::Descending ? u'd' : u'u') + m.column(c).name;
    values.push_back({QStringLiteral("_Sorting"), sorting});
    values.push_back({QStringLiteral("_Filter"), m.filterXml});
    values.push_back({QStringLiteral("_UserFields"), m.userFieldsXml});
    // The widths the grid chose, as opposed to the user's: they go on
    // growing with longer rows after the layout is read back.
    QStringList fitted;
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.column(c).sizable && !m.column(c).widthByHand)
            fitted << m.column(c).name;
    values.push_back({QStringLiteral("_FittedWidths"), fitted.join(u' ')});
    return values;
}

void GridLayoutCodec::load(GridLayoutModel& m, const std::function<QString(const QString&)>& read,
                           const LoadOptions& options)
{
    // Switched off, group indexes are still scanned, to keep the entries aligned, but not
    // collected.
    const bool grouping = !options.noGrouping && !m.isTreeList;

    loadXml(read(QStringLiteral("_UserFields")), m.userFieldsXml);
    if (options.applyUserFields)
        options.applyUserFields(m);

    const QString bands = read(QStringLiteral("_Bands"));
    // Must precede the headers, whose pieces are matched to bands by index.
    loadBands(m, bands, read(QStringLiteral("_BandsVisible")).toLower());

    int rowCount = 0;
    // Text that is no number leaves the model's row count unchanged.
    if (ParseStoredInt(read(QStringLiteral("_HeaderPanelRowCount")), rowCount))
        m.headerPanelRowCount = rowCount;

    Grouping grouped;
    loadHeaders(m, read(QStringLiteral("_Headers")).toLower(), grouping, grouped);
    // A layout stored before the grid told its own widths from the user's
    // keeps every width as the user's.
    for (const QString& name : read(QStringLiteral("_FittedWidths")).split(u' ', Qt::SkipEmptyParts))
        if (const int c = m.findColumn(name); c >= 0)
            m.column(c).widthByHand = false;

    if (!m.isTreeList)
        m.showGroupPanel = StoredTextToBool(read(QStringLiteral("_ShowGroupPanel")), false);

    // Has to follow the headers: a placeholder inserted at index 0 would shift every band against
    // its piece of the header text.
    loadFixation(m, read(QStringLiteral("_LeftFixation")), TBandFix::Left, grouping, grouped);
    loadFixation(m, read(QStringLiteral("_RightFixation")), TBandFix::Right, grouping, grouped);
    applyGrouping(m, std::move(grouped));
    loadHeaderPositions(m, read(QStringLiteral("_HeaderPositions")));
    loadSorting(m, read(QStringLiteral("_Sorting")));
    loadXml(read(QStringLiteral("_Filter")), m.filterXml);
}

} // namespace zx
