/*
 * Turns header clicks and header-menu picks into sorting, hiding, fixing and filtering on a
 * GridView, and keeps captions, bands and user-defined columns in step with the grid's layout. A
 * click comes in through the grid's signal or the host's mouseUp; headerMouseUp remembers its
 * column or band, then sorts or opens the menu, whose commands act later on that remembered
 * target. The remembered column is a model column, so layoutColumn translates it before the layout
 * is consulted. The filter and user-field documents live as text in the layout, so their setters
 * store nothing until setGrid has supplied a grid with one.
 */
#include "framework/controls/dxGridManager.h"

#include "framework/controls/ColumnBuilder.h"
#include "framework/grid/GridView.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/GridFilter.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace zx {

namespace {

// One editor serves all managers. As a function-local static it is built on first use, so an
// editor may install itself during static initialisation without depending on the order of source
// files.
TdxGridManager::TFilterEditor& filterEditor()
{
    static TdxGridManager::TFilterEditor editor;
    return editor;
}

bool isBlank(const QString& caption)
{
    return caption.trimmed().isEmpty();
}

bool namesMatch(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Pictures and long texts have no order a user could follow.
bool unsortable(const TField& field)
{
    // Checked in applySort, before the dataset is given a new order.
    switch (field.dataType()) {
    case TFieldType::Blob:
    case TFieldType::Memo:
    case TFieldType::Graphic:
    case TFieldType::FmtMemo:
    case TFieldType::TypedBinary:
    case TFieldType::OraBlob:
    case TFieldType::OraClob:
        return true;
    default:
        // Our tables hold no lookup fields computed from another dataset: a
        // selection's lookup names arrive as joined data and sort as text.
        return false;
    }
}

// Gives the caller a usable element in each case: blank text and text that raises Error both end
// as an empty "root".
TXmlElement parseOrRoot(const QString& text)
{
    if (!text.trimmed().isEmpty()) {
        try {
            return TXmlElement::parse(text);
        } catch (const Error&) {
            // A damaged stored document is dropped rather than keeping the list from opening.
        }
    }
    return TXmlElement(QStringLiteral("root"));
}

// A layout column without a field name is bound by its own name; lookups here go through this
// helper so that both kinds of column are found.
QString fieldOfColumn(const GridLayoutModel::Column& column)
{
    return column.fieldName.isEmpty() ? column.name : column.fieldName;
}

// Returns the first layout index whose field matches, ignoring case, or -1. Layout indexes shift
// when a column is removed, so look the index up again rather than keeping it.
int layoutColumnOfField(const GridLayoutModel& layout, const QString& fieldName)
{
    for (int c = 0; c < layout.columnCount(); ++c)
        if (namesMatch(fieldOfColumn(layout.column(c)), fieldName))
            return c;
    return -1;
}

// One column the user defined, as read from the user-field document; name is the dataset field,
// group becomes the band.
struct TUserField {
    QString name;
    QString group;
    QString caption;
};

std::vector<TUserField> readUserFields(const TXmlElement& root)
{
    std::vector<TUserField> out;
    for (const TXmlElement& e : root.children) {
        // The trimming matters to applyUserFields: it compares these texts exactly with the
        // caption records, which addCaptionBand trims too. Untrimmed text would make an unchanged
        // field look changed.
        TUserField f{e.childText(QStringLiteral("name")).trimmed(), e.childText(QStringLiteral("group")).trimmed(),
                     e.childText(QStringLiteral("caption")).trimmed()};
        // An entry without a name cannot be tied to a field or column, so it is skipped.
        if (!f.name.isEmpty())
            out.push_back(f);
    }
    return out;
}

} // namespace

// Replaces the editor for all managers at once. An empty function is allowed: filterCommand then
// does nothing.
void TdxGridManager::setFilterEditor(TFilterEditor editor)
{
    filterEditor() = std::move(editor);
}

TdxGridManager::TdxGridManager(QObject* parent) : QObject(parent)
{
    m_menu = new QMenu;
    // The texts stand in TMenuItem order, because the loop index is both the text's position and
    // the command. The hide and fix texts occur twice, once for columns and once for bands; a new
    // item must be added at the same place in the enum and here.
    const char* texts[miCount] = {
        "Фильтрация...",        "Скрыть",          "Скрыть",
        "Зафиксировать слева",  "Зафиксировать справа", "Снять фиксацию",
        "Зафиксировать слева",  "Зафиксировать справа", "Снять фиксацию",
        "Сортировать по возрастанию", "Сортировать по убыванию", "Снять сортировку",
    };
    for (int i = 0; i < miCount; ++i) {
        // Separators go in front of the band-fixing, column-fixing and sorting groups. They are
        // not kept in m_items, so prepareMenu leaves them alone; QMenu by default collapses
        // separators that end up next to each other.
        if (i == miFixBandLeft || i == miFixColumnLeft || i == miSortAscending)
            m_menu->addSeparator();
        QAction* a = m_menu->addAction(Translate(QString::fromUtf8(texts[i])));
        // Captured by value, since the loop variable is gone by the time the action fires.
        const auto item = TMenuItem(i);
        connect(a, &QAction::triggered, this, [this, item] { menuCommand(item); });
        m_items[size_t(i)] = a;
    }
}

TdxGridManager::~TdxGridManager()
{
    // Hands the header clicks back and removes the mark provider, which captures this and would
    // otherwise be called on a destroyed manager if the grid lives longer.
    setGrid(nullptr);
    // The menu was created without a parent, so the manager has to delete it.
    delete m_menu;
}

void TdxGridManager::setGrid(GridView* grid)
{
    if (m_grid == grid)
        return;
    // Null also when the old grid has been destroyed, because m_grid is a QPointer; there is then
    // nothing to give back.
    if (m_grid) {
        disconnect(m_headerConnection);
        // Returns the switch as it stands now, including a change made through setAutoSorting in
        // the meantime.
        m_grid->setSortOnHeaderClick(m_autoSorting);
        m_grid->setHeaderMarkProvider({});
    }
    m_grid = grid;
    // The remembered indexes belong to the old grid and would point at unrelated columns in the
    // new one.
    m_column = m_band = -1;
    if (!grid)
        return;
    // The grid's own switch becomes ours: header clicks sort through the
    // manager from now on, so that they sort only where the rules allow.
    m_autoSorting = grid->sortOnHeaderClick();
    grid->setSortOnHeaderClick(false);
    // The header reports its own clicks here, so the host need not call mouseUp for them. The key
    // modifiers are dropped and the result of headerMouseUp is not used.
    m_headerConnection = connect(grid, &GridView::headerMouseUp, this,
                                 [this](const THeaderHit& hit, Qt::MouseButton button, Qt::KeyboardModifiers,
                                        const QPoint& globalPos) { headerMouseUp(hit, button, globalPos); });
    grid->setHeaderMarkProvider([this](int column) { return headerMark(column); });
}

GridLayoutModel* TdxGridManager::layout() const
{
    return m_grid ? m_grid->layoutModel() : nullptr;
}

// ---- Documents ---------------------------------------------------------------

TXmlElement TdxGridManager::filterXml() const
{
    // Builds a fresh element on each call and makes sure "fields" and "additional" exist, so an
    // editor can rely on both. The additions are made to the returned copy only; nothing reaches
    // the layout until setFilterXml is called.
    TXmlElement root = parseOrRoot(layout() ? layout()->filterXml : QString());
    if (!root.child(QStringLiteral("fields")))
        root.addChild(QStringLiteral("fields"));
    if (!root.child(QStringLiteral("additional")))
        root.addChild(QStringLiteral("additional"));
    return root;
}

void TdxGridManager::setFilterXml(const TXmlElement& filter)
{
    if (GridLayoutModel* l = layout()) {
        l->filterXml = filter.toXml();
        // The new text differs from the one headerMark remembered, so the repaint asked for here
        // also makes it read the filtered aliases again.
        updateHeaderMarks();
    }
}

TXmlElement TdxGridManager::userFieldsXml() const
{
    return parseOrRoot(layout() ? layout()->userFieldsXml : QString());
}

void TdxGridManager::setUserFieldsXml(const TXmlElement& userFields)
{
    if (GridLayoutModel* l = layout())
        l->userFieldsXml = userFields.toXml();
}

// ---- Mouse -------------------------------------------------------------------

bool TdxGridManager::isGrouped() const
{
    const GridLayoutModel* l = layout();
    return l && !l->groupedColumns().empty();
}

// Our grids read their dataset row by row as they draw, which is what loading
// in portions means here: a flat GridView. A grouped grid and one showing a
// hierarchy (tree panes) hold all rows in a proxy of their own and count as
// loading all records; they sort themselves.
bool TdxGridManager::loadsInPortions() const
{
    return m_grid && !m_grid->isTreeMode() && !isGrouped();
}

// Decides between the two sorting routes of a left click: true means the manager orders the
// dataset through sortCommand, false leaves the order to the grid or does nothing.
bool TdxGridManager::sortsOnHeaderClick() const
{
    const GridLayoutModel* l = layout();
    return l && !l->isTreeList && m_autoSorting && !isGrouped() && loadsInPortions();
}

bool TdxGridManager::mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos)
{
    m_column = m_band = -1;
    if (!m_grid)
        return false;
    // childAt returns the innermost widget, usually the header's viewport, so the walk climbs
    // through the parents until it meets a header. It stops at the grid itself, which means the
    // click was outside the headers.
    for (QWidget* w = m_grid->childAt(pos); w && w != m_grid; w = w->parentWidget()) {
        if (auto* header = qobject_cast<BandedHeaderView*>(w)) {
            // The hit test gets viewport coordinates, while pos is relative to the grid; the same
            // local point is then mapped to the screen for the menu.
            const QPoint local = header->viewport()->mapFrom(m_grid, pos);
            return headerMouseUp(header->hitTest(local), button, header->viewport()->mapToGlobal(local));
        }
    }
    return false;
}

bool TdxGridManager::headerMouseUp(const THeaderHit& hit, Qt::MouseButton button, const QPoint& globalPos)
{
    // Cleared before anything else, so a click that hits neither a column nor a band leaves no old
    // target for a later menu command.
    m_column = m_band = -1;
    if (!m_grid)
        return false;
    if (hit.kind == THeaderHit::Column) {
        m_column = hit.column;
        if (button == Qt::LeftButton) {
            if (sortsOnHeaderClick()) {
                const int lc = layoutColumn();
                if (lc < 0)
                    return false;
                // Only an ascending column turns descending; an unsorted or descending one becomes
                // ascending. Repeated clicks thus give ascending, descending, ascending, and the
                // unsorted state is reached only through the menu.
                sortCommand(layout()->column(lc).sort == TColumnSort::Ascending ? TColumnSort::Descending
                                                                                : TColumnSort::Ascending);
                return true;
            }
            // A grouped grid or a tree sorts by itself, as it did before the manager came.
            if (m_autoSorting && !layout()->isTreeList) {
                const int lc = layoutColumn();
                if (lc >= 0)
                    m_grid->sortByColumn(m_column, layout()->column(lc).sort == TColumnSort::Ascending
                                                       ? TColumnSort::Descending
                                                       : TColumnSort::Ascending);
            }
            return false;
        }
        if (button == Qt::RightButton) {
            // The items must be set for the new target before the menu pops up, since they still
            // show the state of the previous click.
            prepareMenu();
            m_menu->popup(globalPos);
            return true;
        }
        return false;
    }
    // Bands react to the right button only. m_column stays -1 here, so the menu offers band items
    // alone.
    if (hit.kind == THeaderHit::Band && button == Qt::RightButton) {
        m_band = hit.band;
        prepareMenu();
        m_menu->popup(globalPos);
        return true;
    }
    return false;
}

// Takes the indexes unchecked; layoutColumn, prepareMenu and menuCommand check them when they are
// used.
void TdxGridManager::setClicked(int column, int band)
{
    m_column = column;
    m_band = band;
}

int TdxGridManager::layoutColumn() const
{
    // Translates the remembered model column into a layout index. The result is -1 with no grid or
    // no remembered column, and callers treat a negative value as "no target".
    return m_grid && m_column >= 0 ? m_grid->layoutColumnOf(m_column) : -1;
}

void TdxGridManager::prepareMenu()
{
    const GridLayoutModel* l = layout();
    const int lc = layoutColumn();
    const bool haveColumn = l && lc >= 0;
    const bool haveBand = l && m_band >= 0 && m_band < l->bandCount();
    // Starts from an empty menu, so the blocks below need only state when an item of theirs
    // appears. With neither a valid column nor a valid band nothing is shown.
    for (QAction* a : m_items)
        a->setVisible(false);
    if (haveColumn) {
        const bool sorting = m_autoSorting;
        m_items[miSortAscending]->setVisible(sorting);
        m_items[miSortDescending]->setVisible(sorting);
        m_items[miSortClear]->setVisible(sorting);
        const TJTable* table = getTable();
        // Filtering needs a TJTable that has a selection; a grid on another kind of dataset never
        // offers the item.
        m_items[miFilter]->setVisible(table && table->selection && !disableFiltering);
        m_items[miHideColumn]->setVisible(l->column(lc).customizable);
        const int band = l->bandOf(lc);
        // Fixing to a side is not offered when the column already lies in that side's placeholder
        // band.
        m_items[miFixColumnLeft]->setVisible(!l->isLeftPlaceholder(band));
        m_items[miFixColumnRight]->setVisible(!l->isRightPlaceholder(band));
        m_items[miUnfixColumn]->setVisible(isBlank(l->band(band).caption));
    }
    if (haveBand) {
        const GridLayoutModel::Band& band = l->band(m_band);
        const bool blank = isBlank(band.caption);
        // Bands with a blank caption can be neither fixed nor hidden from the menu, and a side the
        // band is already fixed to is not offered again.
        m_items[miFixBandLeft]->setVisible(band.fix != TBandFix::Left && !blank);
        m_items[miFixBandRight]->setVisible(band.fix != TBandFix::Right && !blank);
        m_items[miUnfixBand]->setVisible(band.fix != TBandFix::None);
        m_items[miHideBand]->setVisible(!blank);
    }
}

void TdxGridManager::menuCommand(TMenuItem item)
{
    GridLayoutModel* l = layout();
    if (!l)
        return;
    // The menu is opened without waiting, so the target is worked out again when the command
    // arrives; the grid or its layout may have changed since prepareMenu ran.
    const int lc = layoutColumn();
    const bool haveBand = m_band >= 0 && m_band < l->bandCount();
    switch (item) {
    case miFilter:
        if (lc >= 0)
            filterCommand();
        return;
    case miHideColumn:
        if (lc >= 0)
            m_grid->setColumnVisible(m_column, false);
        return;
    case miFixColumnLeft:
    case miFixColumnRight:
    case miUnfixColumn:
        if (lc >= 0)
            m_grid->fixColumn(m_column, item == miFixColumnLeft    ? TBandFix::Left
                                        : item == miFixColumnRight ? TBandFix::Right
                                                                   : TBandFix::None);
        return;
    case miHideBand:
        if (haveBand)
            m_grid->setBandVisible(m_band, false);
        return;
    case miFixBandLeft:
    case miFixBandRight:
    case miUnfixBand:
        if (haveBand)
            m_grid->fixBand(m_band, item == miFixBandLeft    ? TBandFix::Left
                                    : item == miFixBandRight ? TBandFix::Right
                                                             : TBandFix::None);
        return;
    case miSortAscending:
        sortCommand(TColumnSort::Ascending);
        return;
    case miSortDescending:
        sortCommand(TColumnSort::Descending);
        return;
    case miSortClear:
        sortCommand(TColumnSort::None);
        return;
    case miCount:
        return;
    }
}

void TdxGridManager::sortCommand(TColumnSort sort)
{
    const int lc = layoutColumn();
    TDataSet* ds = m_grid ? m_grid->dataSet() : nullptr;
    // The field must exist in the dataset, because a layout can hold columns that the current
    // dataset does not deliver.
    if (lc < 0 || !ds || !ds->findField(fieldOfColumn(layout()->column(lc))))
        return;
    if (layout()->column(lc).sort == sort)
        return;
    ds->checkBrowseMode();
    // Grouped grids and tree panes hold their own rows and sort themselves. A tree list goes on to
    // the dataset route below; its left clicks are not sorted in headerMouseUp, so the menu is its
    // way here.
    if (!layout()->isTreeList && !loadsInPortions()) {
        m_grid->sortByColumn(m_column, sort);
        return;
    }
    // The mark has to be set first: applySort takes no arguments and reads the sorted column and
    // direction from the layout.
    m_grid->setSortMark(m_column, sort);
    applySort();
}

void TdxGridManager::filterCommand()
{
    const TFilterEditor& editor = filterEditor();
    const int lc = layoutColumn();
    if (!editor || lc < 0)
        return;
    // The editor works on a copy. If it returns false the copy is dropped and the stored filter
    // stays untouched.
    TXmlElement filter = filterXml();
    if (!editor(*this, filter, fieldOfColumn(layout()->column(lc))))
        return;
    // Stored before OnFilterChange is called, so a handler that calls filterXml reads the new
    // filter.
    setFilterXml(filter);
    if (OnFilterChange)
        OnFilterChange(this);
}

// ---- Table -------------------------------------------------------------------

TJTable* TdxGridManager::getTable() const
{
    return m_grid ? dynamic_cast<TJTable*>(m_grid->dataSet()) : nullptr;
}

void TdxGridManager::applySort()
{
    const GridLayoutModel* l = layout();
    TDataSet* ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!l || !ds || !ds->active())
        return;
    // Stays empty when no column is sorted, which passes an empty sort order to the dataset. A
    // descending sort on a field named "Price" gives "Price DESC", an ascending one just "Price".
    QString sortFields;
    if (const int lc = l->firstSortedColumn(); lc >= 0) {
        const TField* field = ds->findField(fieldOfColumn(l->column(lc)));
        if (!field || unsortable(*field))
            return;
        // The dataset's text order ignores case already.
        sortFields = field->fieldName();
        if (l->column(lc).sort == TColumnSort::Descending)
            sortFields += QStringLiteral(" DESC");
    }
    ds->setSortFields(sortFields);
}

void TdxGridManager::setTableSummaries()
{
    TJTable* table = getTable();
    const GridLayoutModel* l = layout();
    if (!table || !l)
        return;
    for (int c = 0; c < l->columnCount(); ++c) {
        const GridLayoutModel::Column& col = l->column(c);
        // Skips columns without a summary and columns whose field the table does not have; the
        // summary type is passed on as its numeric value.
        if (col.footerSummary != TSummaryType::None && table->findField(fieldOfColumn(col)))
            table->addSummary(fieldOfColumn(col), uint8_t(col.footerSummary));
    }
}

// ---- Captions and bands ------------------------------------------------------

void TdxGridManager::addCaptionBand(const QString& fieldName, const QString& captionText)
{
    TCaptionBand record{fieldName, captionText.trimmed(), QString()};
    // Splits at the first bar: "Цена | Продажи" gives the caption "Цена" and the band "Продажи".
    // Without a bar the whole text is the caption and the band stays empty.
    if (const int bar = captionText.indexOf(u'|'); bar >= 0) {
        record.caption = captionText.left(bar).trimmed();
        record.band = captionText.mid(bar + 1).trimmed();
    }
    // Appended without looking for an earlier record of the same field; the lookups return the
    // first match, so the older one wins.
    m_captionBands.push_back(record);
}

// The pointer refers into the vector, so it is valid only until a record is added or removed. Null
// means the field was never registered.
TCaptionBand* TdxGridManager::findCaptionBand(const QString& fieldName)
{
    for (TCaptionBand& r : m_captionBands)
        if (namesMatch(r.fieldName, fieldName))
            return &r;
    return nullptr;
}

const TCaptionBand& TdxGridManager::getCaptionBand(const QString& fieldName) const
{
    for (const TCaptionBand& r : m_captionBands)
        if (namesMatch(r.fieldName, fieldName))
            return r;
    throw Error(QStringLiteral("Column not found (fieldName = \"%1\", TdxGridManager.getCaptionBand).").arg(fieldName));
}

void TdxGridManager::setFieldCaption(const QString& fieldName, const QString& caption)
{
    TCaptionBand* record = findCaptionBand(fieldName);
    if (!record)
        return;
    // The record is updated even when no grid is attached. A field without a record is ignored
    // altogether, including its column and label.
    record->caption = caption;
    GridLayoutModel* l = layout();
    if (!l)
        return;
    if (const int lc = layoutColumnOfField(*l, fieldName); lc >= 0)
        l->column(lc).caption = caption;
    // The grid's headers show the field's label.
    if (TDataSet* ds = m_grid->dataSet())
        if (TField* field = ds->findField(fieldName)) {
            field->setDisplayLabel(caption);
            if (QAbstractItemModel* model = m_grid->model())
                if (const int c = m_grid->columnOf(fieldName); c >= 0)
                    emit model->headerDataChanged(Qt::Horizontal, c, c);
        }
}

void TdxGridManager::setBandVisible(const QString& caption, bool visible)
{
    GridLayoutModel* l = layout();
    if (!l)
        return;
    // Bands are looked up by their translated caption, so callers pass the untranslated text.
    const int b = l->findBand(Translate(caption));
    if (b < 0)
        return;
    l->band(b).visible = visible;
    l->band(b).customizable = visible;
    m_grid->applyLayout();
}

// ---- User fields -------------------------------------------------------------

void TdxGridManager::applyUserFields()
{
    GridLayoutModel* l = layout();
    if (!l)
        return;
    const std::vector<TUserField> fields = readUserFields(userFieldsXml());
    // Finds the user's definition by name, ignoring case; null means the field is no longer in the
    // document.
    auto inXml = [&](const QString& name) -> const TUserField* {
        for (const TUserField& f : fields)
            if (namesMatch(f.name, name))
                return &f;
        return nullptr;
    };

    for (const QString& name : std::as_const(appliedUserFields)) {
        const TUserField* f = inXml(name);
        const TCaptionBand* record = findCaptionBand(name);
        // An unchanged field keeps its column. If the user moves a field from group "A" to "B",
        // the record still says "A", so the column and record are removed here and the last loop
        // builds them anew under "B". A missing record gives nothing to compare with and counts as
        // unchanged.
        if (f && (!record || (record->band == f->group && record->caption == f->caption)))
            continue;
        if (const int lc = layoutColumnOfField(*l, name); lc >= 0)
            l->removeColumn(lc);
        m_captionBands.erase(std::remove_if(m_captionBands.begin(), m_captionBands.end(),
                                            [&](const TCaptionBand& r) { return namesMatch(r.fieldName, name); }),
                             m_captionBands.end());
    }

    // A band is kept while some builder named it or a column lies in it; the
    // grid keeps one band whatever happens, to have somewhere to put columns.
    for (int b = l->bandCount() - 1; b >= 0 && l->bandCount() > 1; --b) {
        const QString& caption = l->band(b).caption;
        // A record without a band matches a band without a caption, so such a band also counts as
        // named.
        const bool named = std::any_of(m_captionBands.begin(), m_captionBands.end(),
                                       [&](const TCaptionBand& r) { return namesMatch(r.band, caption); });
        // The loop runs from the last band down, so removing one does not shift the indexes still
        // to be visited.
        if (!named && l->bandColumns(b).empty())
            l->removeBand(b);
    }

    QStringList names;
    for (const TUserField& f : fields) {
        names << f.name;
        // Covers the fields kept above as well as columns that came with the layout. These get no
        // new record or display format.
        if (layoutColumnOfField(*l, f.name) >= 0)
            continue;
        // The bar form is what addCaptionBand splits again: caption "Sum" and group "Totals"
        // become "Sum | Totals" and are recorded as those two parts.
        const QString captionText = f.caption + QStringLiteral(" | ") + f.group;
        AddColumn(*l, f.name, captionText);
        addCaptionBand(f.name, captionText);
        if (TDataSet* ds = m_grid->dataSet())
            if (TField* field = ds->findField(f.name))
                field->setDisplayFormat(QStringLiteral("###,###,##0.##"));
    }
    // Holds all fields of the document, kept and new alike. The next call compares against this
    // list, and headerMark underlines the columns named in it.
    appliedUserFields = names;
    m_grid->applyLayout();
    updateHeaderMarks();
}

BandedHeaderView::TSectionMark TdxGridManager::headerMark(int column) const
{
    BandedHeaderView::TSectionMark mark;
    if (!m_grid)
        return mark;
    // The header asks by model column, while user fields and filter aliases are matched by name,
    // so a column without a name gets no marks.
    const QString name = m_grid->columnName(column);
    if (name.isEmpty())
        return mark;
    mark.underlined = std::any_of(appliedUserFields.begin(), appliedUserFields.end(),
                                  [&](const QString& f) { return namesMatch(f, name); });
    if (const GridLayoutModel* l = layout(); l && !l->filterXml.isEmpty()) {
        // Headers paint often; the filter is read again only when its text changed.
        if (l->filterXml != m_markFilterText) {
            // The remembered text is the key of the cache. An empty filter skips this block, and
            // the old aliases remain valid for the old text should it return.
            m_markFilterText = l->filterXml;
            m_filteredAliases.clear();
            for (const TGridFilterColumn& c : TGridFilter::read(filterXml()).columns)
                m_filteredAliases << c.alias;
        }
        mark.filtered = m_filteredAliases.contains(name, Qt::CaseInsensitive);
    }
    return mark;
}

void TdxGridManager::updateHeaderMarks()
{
    if (!m_grid)
        return;
    // A grid may lack one of the three panes, hence the null check. Updating the viewports only
    // schedules a repaint; the marks themselves are fetched through headerMark while painting.
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right})
        if (BandedHeaderView* h = m_grid->header(side))
            h->viewport()->update();
}

} // namespace zx
