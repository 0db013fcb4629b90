/*
 * Presents the current record of a dataset to a Qt view as a two-column tree of captions and
 * values. Rows sit in m_rows under an id that is their position there, while m_top and the rows'
 * child lists hold ids in layout order, so a move changes the lists and leaves ids alone. A model
 * index carries the id plus one, which rowIdOf turns back. Reads go through fieldOf and
 * hasCurrentRecord, writes through setData, which puts the dataset into its edit state first. The
 * dataset's notices come back through the observer methods, which repaint by way of allChanged.
 */
#include "framework/grid/InspectorModel.h"

#include "core/data/Field.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "framework/grid/DataSetModel.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace zx {

namespace {

// Item ids: 0 is the root, a row's id + 1 otherwise.
quintptr itemId(int rowId) { return quintptr(rowId) + 1; }

// A read-only chooser row still opens its editor: its second button opens
// the chosen record's card.
bool isChooserKind(TEditorKind kind)
{
    return kind == TEditorKind::Modal || kind == TEditorKind::Folder || kind == TEditorKind::Journ
           || kind == TEditorKind::Doc;
}

} // namespace

TInspectorModel::TInspectorModel(QObject* parent) : QAbstractItemModel(parent) {}

TInspectorModel::~TInspectorModel()
{
    // The dataset keeps a pointer to this observer, so it has to be taken back before the model
    // goes.
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

// Null detaches the model. Setting the same dataset again does nothing, so the record of what an
// insert has touched is kept.
void TInspectorModel::setDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addObserver(this);
    // A mark left from the former dataset would stop cancelUnchangedInsert from cancelling an
    // untouched insert of the new one.
    m_insertTouched = false;
    allChanged();
}

// ---- Rows -----------------------------------------------------------------------

const std::vector<int>& TInspectorModel::childrenOf(int id) const
{
    // A negative id stands for the top level. The upper bound is not checked, so the caller must
    // pass an existing id.
    return id < 0 ? m_top : m_rows[size_t(id)].children;
}

// Finds the row by a linear search among its siblings, because a row stores its parent but not its
// place. The id must exist.
int TInspectorModel::positionOf(int id) const
{
    const std::vector<int>& siblings = childrenOf(m_rows[size_t(id)].parent);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == id)
            return int(i);
    }
    return -1;
}

std::vector<int> TInspectorModel::subtreeOf(int id) const
{
    std::vector<int> out;
    if (id >= 0 && id < rowTotal())
        appendDepthFirst(id, out);
    return out;
}

// Works in a fixed order: settle the destination, refuse moves that change nothing or make a loop,
// build the indexes, and only then alter the lists between beginMoveRows and endMoveRows.
void TInspectorModel::moveRow(int id, int category, int position)
{
    if (id < 0 || id >= rowTotal())
        return;
    // An unknown id or a row that is not a category sends the row to the top level instead of
    // failing.
    if (category >= rowTotal() || (category >= 0 && !m_rows[size_t(category)].isCategory))
        category = -1;
    // Climbs from the destination to the top. Meeting the moved row on the way means it would land
    // inside itself, which would cut its subtree off from m_top and leave the depth-first walk
    // going round for ever.
    for (int up = category; up >= 0; up = m_rows[size_t(up)].parent) {
        if (up == id)
            return;
    }
    const int from = positionOf(id);
    const int oldParent = m_rows[size_t(id)].parent;
    std::vector<int>& target = category < 0 ? m_top : m_rows[size_t(category)].children;
    if (position < 0 || position > int(target.size()))
        position = int(target.size());
    // The view's move counts the destination before the row leaves it.
    if (oldParent == category && (position == from || position == from + 1))
        return;
    // Both indexes are taken while the lists still have the old order, since their row numbers are
    // looked up there.
    const QModelIndex source = oldParent < 0 ? QModelIndex() : indexOfRow(oldParent, CaptionColumn);
    const QModelIndex destination = category < 0 ? QModelIndex() : indexOfRow(category, CaptionColumn);
    if (!beginMoveRows(source, from, from, destination, position))
        return;
    // When the row stays in its category, siblings and target are the same list, so the erase also
    // shifts the destination.
    std::vector<int>& siblings = oldParent < 0 ? m_top : m_rows[size_t(oldParent)].children;
    siblings.erase(siblings.begin() + from);
    // The destination was counted with the row still in place. Moving b in [a, b, c, d] to
    // position 3 means in front of d; once b is out, d stands at 2, so the insert goes to 2 and
    // gives [a, c, b, d].
    if (oldParent == category && position > from)
        --position;
    target.insert(target.begin() + position, id);
    m_rows[size_t(id)].parent = category;
    m_rows[size_t(id)].hint = category < 0 ? QString() : m_rows[size_t(category)].caption;
    endMoveRows();
}

// Categories are added at the end of the top level. The new id is the old row count, which keeps
// ids dense and equal to positions in m_rows.
int TInspectorModel::addCategoryRow(const QString& caption)
{
    const int id = int(m_rows.size());
    // Qt must hear of the new place before the lists grow, so the count taken here is the one
    // without the new row.
    beginInsertRows(QModelIndex(), int(m_top.size()), int(m_top.size()));
    Row row;
    row.caption = caption;
    row.isCategory = true;
    m_rows.push_back(row);
    m_top.push_back(id);
    endInsertRows();
    return id;
}

int TInspectorModel::addRow(int category, const QString& caption, const QString& fieldName, TEditorKind kind)
{
    // As in moveRow, a category that does not exist or is a plain row means the top level.
    if (category >= int(m_rows.size()) || (category >= 0 && !m_rows[size_t(category)].isCategory))
        category = -1;
    const int id = int(m_rows.size());
    const QModelIndex parentIndex = category < 0 ? QModelIndex() : indexOfRow(category, CaptionColumn);
    const int position = int(childrenOf(category).size());
    beginInsertRows(parentIndex, position, position);
    Row row;
    row.caption = caption;
    row.fieldName = fieldName;
    row.kind = kind;
    row.parent = category;
    // Under a category the row's hint names it.
    if (category >= 0)
        row.hint = m_rows[size_t(category)].caption;
    // Growing m_rows may move its storage, so a reference got from row() or rowsOf() must not be
    // held across an add.
    m_rows.push_back(row);
    if (category < 0)
        m_top.push_back(id);
    else
        m_rows[size_t(category)].children.push_back(id);
    endInsertRows();
    return id;
}

// The id is not checked here or in the three setters below; it must be one that an add returned.
void TInspectorModel::setRequired(int id, bool on)
{
    m_rows[size_t(id)].required = on;
    const QModelIndex i = indexOfRow(id, CaptionColumn);
    emit dataChanged(i, i);
}

void TInspectorModel::setRowReadOnly(int id, bool on)
{
    m_rows[size_t(id)].readOnly = on;
    // Both columns are announced because read-only greys the caption and also changes the value's
    // flags and editor.
    emit dataChanged(indexOfRow(id, CaptionColumn), indexOfRow(id, ValueColumn));
}

void TInspectorModel::setCaption(int id, const QString& caption)
{
    m_rows[size_t(id)].caption = caption;
    // A view may size its caption column by this notice, so it has to name the caption column.
    const QModelIndex i = indexOfRow(id, CaptionColumn);
    emit dataChanged(i, i);
}

void TInspectorModel::setRowMasked(int id, QChar mask)
{
    m_rows[size_t(id)].mask = mask;
    const QModelIndex i = indexOfRow(id, ValueColumn);
    emit dataChanged(i, i);
}

// A row comes before its children: a category 0 holding rows 1 and 2 gives 0, 1, 2.
void TInspectorModel::appendDepthFirst(int id, std::vector<int>& out) const
{
    out.push_back(id);
    for (int child : m_rows[size_t(id)].children)
        appendDepthFirst(child, out);
}

std::vector<int> TInspectorModel::rowsInOrder() const
{
    std::vector<int> out;
    out.reserve(m_rows.size());
    for (int id : m_top)
        appendDepthFirst(id, out);
    return out;
}

QModelIndex TInspectorModel::indexOfRow(int id, int column) const
{
    if (id < 0 || id >= int(m_rows.size()) || column < 0 || column > ValueColumn)
        return {};
    // The row number is looked up now, so a plain index kept across a move can be out of date
    // while the id in it still holds.
    return createIndex(positionOf(id), column, itemId(id));
}

int TInspectorModel::rowIdOf(const QModelIndex& index) const
{
    // Indexes of another model are turned away, as their internal ids mean something else. Id 0 is
    // the root and would otherwise come out as row -1 by accident of the subtraction.
    if (!index.isValid() || index.model() != this || index.internalId() == 0)
        return -1;
    return int(index.internalId() - 1);
}

// Searches in layout order, so of two rows bound to one field the upper one is found, and a move
// can change which that is.
int TInspectorModel::findRowByFieldName(const QString& fieldName) const
{
    for (int id : rowsInOrder()) {
        const Row& r = m_rows[size_t(id)];
        if (!r.isCategory && r.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return id;
    }
    return -1;
}

int TInspectorModel::rowByFieldName(const QString& fieldName) const
{
    const int id = findRowByFieldName(fieldName);
    if (id >= 0)
        return id;
    throw Error(QStringLiteral("Row not found (fieldName: ") + fieldName + QStringLiteral(")."));
}

int TInspectorModel::findCategory(const QString& caption) const
{
    // Counts down by id, so the category added last wins wherever it now stands in the layout.
    for (int id = int(m_rows.size()) - 1; id >= 0; --id) {
        const Row& r = m_rows[size_t(id)];
        if (r.isCategory && r.caption.compare(caption, Qt::CaseInsensitive) == 0)
            return id;
    }
    return -1;
}

int TInspectorModel::categoryRow(const QString& caption) const
{
    const int id = findCategory(caption);
    if (id < 0)
        throw Error(QStringLiteral("Category not found (caption: ") + caption + QStringLiteral(")."));
    return id;
}

// ---- Values ---------------------------------------------------------------------

TField* TInspectorModel::fieldOf(int id) const
{
    // Null covers a missing dataset, a bad id and a category alike; callers take it as a row
    // without a value.
    if (!m_dataSet || id < 0 || id >= int(m_rows.size()) || m_rows[size_t(id)].isCategory)
        return nullptr;
    return m_dataSet->findField(m_rows[size_t(id)].fieldName);
}

bool TInspectorModel::hasCurrentRecord() const
{
    // An empty dataset still has a record to show while it is being edited, as during the insert
    // of its first one.
    return m_dataSet && m_dataSet->active() && (!m_dataSet->isEmpty() || m_dataSet->isEditing());
}

TFieldCell TInspectorModel::fieldCellOf(const QModelIndex& index) const
{
    TFieldCell cell;
    if (index.column() != ValueColumn)
        return cell;
    // The field is given even when there is no record, in which case the cell's record and editing
    // state stay at their defaults.
    cell.field = fieldOf(rowIdOf(index));
    if (cell.field && hasCurrentRecord()) {
        cell.record = m_dataSet->currentRecord();
        cell.editing = m_dataSet->isEditing();
    }
    return cell;
}

QString TInspectorModel::valueText(int id) const
{
    const TField* field = fieldOf(id);
    if (!field || !hasCurrentRecord())
        return QString();
    // During an edit the text comes from the field itself, which holds the pending value;
    // otherwise it is read from the stored record by number.
    if (m_dataSet->isEditing())
        return field->displayText();
    const int64_t record = m_dataSet->currentRecord();
    return record < 0 ? QString() : DataSetModel::cellText(*field, record);
}

QString TInspectorModel::displayedValue(int id) const
{
    const QString text = valueText(id);
    // A bad id gets a null mask here, and valueText has already given it an empty text. With the
    // mask '*' a value of "abc" becomes "***".
    const QChar mask = id >= 0 && id < int(m_rows.size()) ? m_rows[size_t(id)].mask : QChar();
    // One mask character for each of the value's, as a password edit echoes
    // it; an empty value stays empty so that a required row still shows red.
    return mask.isNull() ? text : QString(text.size(), mask);
}

bool TInspectorModel::isRowReadOnly(int id) const
{
    if (id < 0 || id >= int(m_rows.size()))
        return true;
    // The model's own switch and the row's mark are tested first, so they hold even for a row
    // whose field is missing.
    if (m_readOnly || m_rows[size_t(id)].readOnly)
        return true;
    const TField* field = fieldOf(id);
    // A missing field does not count as read-only, but the row still cannot be edited: flags and
    // setData both ask for the field.
    if (!field)
        return false;
    // A journal or document row shows the chosen document as a calculated
    // text; its chooser writes the link, so the row edits as the record does.
    const TEditorKind kind = m_rows[size_t(id)].kind;
    return field->readOnly() || (field->calculated() && kind != TEditorKind::Journ && kind != TEditorKind::Doc);
}

// Masking keeps the length of the text, so testing the displayed value gives the same answer as
// testing the real one. A row without a current record counts as empty too.
bool TInspectorModel::isRequiredEmpty(int id) const
{
    if (id < 0 || id >= int(m_rows.size()) || !m_rows[size_t(id)].required)
        return false;
    return m_dataSet && m_dataSet->active() && displayedValue(id).isEmpty();
}

void TInspectorModel::setReadOnly(bool on)
{
    if (m_readOnly == on)
        return;
    m_readOnly = on;
    allChanged();
}

// Acts while the dataset is inserting and setData has stored nothing since the insert began. A
// failing cancel is reported here and does not reach the caller.
void TInspectorModel::cancelUnchangedInsert()
{
    if (!m_dataSet || m_dataSet->state() != TDataSetState::Insert || m_insertTouched)
        return;
    try {
        m_dataSet->cancel();
    } catch (...) {
        ReportDataSetError(std::current_exception());
    }
}

// ---- The item model -------------------------------------------------------------

QModelIndex TInspectorModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column > ValueColumn || row < 0)
        return {};
    int parentId = -1;
    if (parent.isValid()) {
        // Children hang under the first column alone, which is how Qt's tree views ask for them.
        if (parent.column() != 0)
            return {};
        parentId = rowIdOf(parent);
        if (parentId < 0)
            return {};
    }
    const std::vector<int>& children = childrenOf(parentId);
    if (row >= int(children.size()))
        return {};
    return createIndex(row, column, itemId(children[size_t(row)]));
}

QModelIndex TInspectorModel::parent(const QModelIndex& child) const
{
    const int id = rowIdOf(child);
    if (id < 0)
        return {};
    const int parentId = m_rows[size_t(id)].parent;
    // The parent index is made in column 0 to agree with index() and rowCount(), which know
    // children under that column only.
    return parentId < 0 ? QModelIndex() : createIndex(positionOf(parentId), 0, itemId(parentId));
}

int TInspectorModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (parent.column() != 0)
        return 0;
    const int id = rowIdOf(parent);
    return id < 0 ? 0 : int(m_rows[size_t(id)].children.size());
}

int TInspectorModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 2;
}

QVariant TInspectorModel::data(const QModelIndex& index, int role) const
{
    const int id = rowIdOf(index);
    if (id < 0)
        return {};
    const Row& r = m_rows[size_t(id)];
    // These two roles are answered before the columns and row kinds part, so both items of a row
    // give them.
    if (role == IsCategoryRole)
        return r.isCategory;
    if (role == RowIdRole)
        return id;
    if (r.isCategory) {
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == CaptionColumn ? QVariant(r.caption) : QVariant();
        case Qt::FontRole: {
            QFont font = QGuiApplication::font();
            font.setBold(true);
            return font;
        }
        case Qt::BackgroundRole:
            return QGuiApplication::palette().color(QPalette::Button);
        default:
            return {};
        }
    }
    if (index.column() == CaptionColumn) {
        switch (role) {
        case Qt::DisplayRole:
            return r.caption;
        case Qt::ToolTipRole:
            return r.hint.isEmpty() ? QVariant() : QVariant(r.hint);
        case Qt::ForegroundRole:
            // Tested before read-only, so a required row that is empty shows red even when it
            // cannot be edited.
            if (isRequiredEmpty(id))
                return QColor(Qt::red);
            if (isRowReadOnly(id))
                return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return {};
        default:
            return {};
        }
    }

    const TField* field = fieldOf(id);
    // Without a field or a record the value item gives nothing for the roles below, the read-only
    // role included.
    if (!field || !hasCurrentRecord())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayedValue(id);
    case Qt::EditRole:
        // The editor of a masked row takes the value and echoes it masked.
        return valueText(id);
    case ItemMaskRole:
        return r.mask.isNull() ? QVariant() : QVariant(QString(r.mask));
    // Gives the value in its own type instead of as text. Both integer classes come out as 64
    // bits, and a null value as an invalid variant.
    case DataSetModel::ValueRole: {
        if (field->isNull())
            return {};
        switch (field->storageClass()) {
        case TStorageClass::Text:
            return field->asString();
        case TStorageClass::Int32:
        case TStorageClass::Int64:
            return field->value().toInt64();
        case TStorageClass::Double:
            return field->asFloat();
        }
        return {};
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case ItemReadOnlyRole:
        return isRowReadOnly(id);
    default:
        return {};
    }
}

Qt::ItemFlags TInspectorModel::flags(const QModelIndex& index) const
{
    const int id = rowIdOf(index);
    if (id < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Row& r = m_rows[size_t(id)];
    if (!r.isCategory)
        f |= Qt::ItemNeverHasChildren;
    // A read-only chooser or button row still opens its editor for the
    // buttons; setData keeps its value as it is.
    if (index.column() == ValueColumn && !r.isCategory && fieldOf(id) && hasCurrentRecord()
        && (!isRowReadOnly(id) || isChooserKind(r.kind) || r.kind == TEditorKind::Button))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TInspectorModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The editable flag alone is not enough, because read-only chooser and button rows carry it to
    // get their editors opened.
    if (role != Qt::EditRole || index.column() != ValueColumn || !(flags(index) & Qt::ItemIsEditable)
        || isRowReadOnly(rowIdOf(index)))
        return false;
    TField* field = fieldOf(rowIdOf(index));
    // A calculated text is never typed into: a journal row's chooser sets it.
    if (!field || field->calculated())
        return false;
    // Starting the edit and storing the value may both raise; either way the error is reported and
    // the view is told that nothing was set.
    try {
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        DataSetModel::setFieldValue(*field, value);
        // Set after the store has succeeded, so a rejected value leaves a fresh insert counted as
        // unchanged.
        m_insertTouched = true;
    } catch (...) {
        ReportDataSetError(std::current_exception());
        return false;
    }
    // The change notice of the dataset repaints the rows; a field whose
    // handler changed others is covered by it too.
    allChanged();
    return true;
}

// ---- The dataset's notifications ------------------------------------------------

void TInspectorModel::allChanged()
{
    // With no rows there is no valid index to announce.
    if (m_top.empty())
        return;
    // One dataChanged range must lie under a single parent, so the top rows are announced first
    // and then the rows of each category that has some.
    emit dataChanged(index(0, 0), index(int(m_top.size()) - 1, ValueColumn));
    for (const Row& r : m_rows) {
        if (r.isCategory && !r.children.empty()) {
            // The id is the distance from the start of m_rows: the third element gives 2. The loop
            // must therefore run over references, not copies.
            const QModelIndex parentIndex = indexOfRow(int(&r - m_rows.data()), CaptionColumn);
            emit dataChanged(index(0, 0, parentIndex), index(int(r.children.size()) - 1, ValueColumn, parentIndex));
        }
    }
}

void TInspectorModel::rowInserted(int) { allChanged(); }
void TInspectorModel::rowRemoved(int) { allChanged(); }

void TInspectorModel::rowChanged(int row)
{
    // recNo counts from one and the notice from zero, so recNo 3 matches row 2. Changes to other
    // records are not shown here.
    if (m_dataSet && row == m_dataSet->recNo() - 1)
        allChanged();
}

void TInspectorModel::rowsChanged(int first, int last)
{
    // With recNo 5 the current row is 4: a change of rows 2 to 6 repaints, one of rows 5 to 9 does
    // not. Without a dataset -1 lies outside a range of real rows.
    const int current = m_dataSet ? m_dataSet->recNo() - 1 : -1;
    if (current >= first && current <= last)
        allChanged();
}

void TInspectorModel::reset() { allChanged(); }
void TInspectorModel::currentChanged(int) { allChanged(); }

void TInspectorModel::stateChanged(TDataSetState state)
{
    // A new insert starts untouched, whatever was typed into the record before it.
    if (state == TDataSetState::Insert)
        m_insertTouched = false;
    allChanged();
}

} // namespace zx
