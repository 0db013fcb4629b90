/*
 * Turns short text descriptions of fields into grid columns and inspector rows, and runs a modal
 * pick of one record. Columns and rows share a path: the kind word becomes an editor through
 * editorFor, the caption is split at its mark into shown text and a band or category, and the
 * result goes into the layout model. The editor is made before the column or row is added, because
 * making it can raise. A card field takes the same row path and is then mirrored into the view,
 * which has row ids of its own. The modal pick stands apart: it lends the chooser a one-record
 * table and reads the answer back from it.
 */
#include "framework/controls/ColumnBuilder.h"

#include "framework/base/Availability.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorLayoutModel.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include <algorithm>

namespace zx {

namespace {

// Columns refer to the summary group by this text, so the group and the columns that name it must
// both take it from here.
const QString kDefaultSummaryGroup = QStringLiteral("DefaultSummaryGroup");

bool isValidIdent(const QString& name)
{
    // The empty test comes first, since name[0] needs at least one character. Letters are Unicode
    // ones, so "Цена_1" passes, while "1a" and "a b" fail.
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

bool hasCard(TFmInterface* fi)
{
    return fi && fi->Card;
}

// Kind settings shared by columns and rows; chooser buttons follow the kind.
// Validates modalSD before anything is built.
TColumnEditor editorFor(TEditorKind kind, TFmInterface* fi, const QString& modalSD)
{
    TColumnEditor e;
    e.kind = kind;
    // For kinds that have a button, this one goes in before the switch, so the buttons pushed in
    // the cases below come after it.
    if (IsButtonEditorKind(kind))
        e.buttons.push_back(TEditorButton{});
    switch (kind) {
    case TEditorKind::Lookup:
        e.clearKeyF8 = true;
        e.dropDownRows = 20;
        break;
    case TEditorKind::Pick:
        e.immediateDropDown = false;
        e.dropDownRows = 20;
        break;
    case TEditorKind::ExtLookup:
        e.clearKeyF8 = true;
        e.buttonOnly = true;
        e.useDefaultSettings = false;
        e.popupScreenWide = true;
        break;
    case TEditorKind::Check:
        e.valueChecked = QStringLiteral("1");
        e.valueUnchecked = QStringLiteral("0");
        break;
    case TEditorKind::Memo:
        e.verticalScrollBar = true;
        break;
    case TEditorKind::Modal:
        // The parsed result is dropped: the call is made for the error it raises on malformed
        // text, and the editor keeps the raw text.
        ParseModalSD(modalSD);
        e.hideEditCursor = true;
        e.fmInterface = fi;
        e.modalSD = modalSD;
        if (!fi)
            e.chooserTip = TAvailability::notImplementedTip();
        // The second button opens the chosen record's card.
        if (hasCard(fi))
            e.buttons.push_back(TEditorButton{0});
        break;
    case TEditorKind::Folder:
        e.hideEditCursor = true;
        e.fmInterface = fi;
        // The second button clears the folder.
        e.buttons.push_back(TEditorButton{1});
        break;
    case TEditorKind::Journ:
    case TEditorKind::Doc:
        e.hideEditCursor = true;
        e.fmInterface = fi;
        // A document list this build lacks offers no chooser.
        if (kind == TEditorKind::Doc && !fi)
            e.chooserTip = TAvailability::notImplementedTip();
        // The second button opens the document.
        e.buttons.push_back(TEditorButton{0});
        break;
    // The remaining kinds keep the defaults of TColumnEditor.
    default:
        break;
    }
    return e;
}

// Returns the band index for a caption and puts the text without its mark into shown. The bar is
// looked for before the caret, so in "A ^ 1 | B" the bar wins and shown becomes "A ^ 1".
int bandFor(GridLayoutModel& grid, const QString& caption, QString& shown)
{
    // From here on band 0 exists, which the uses of band(0) and the plain "return 0" below rely
    // on.
    if (grid.bandCount() == 0)
        grid.addBand(QString());
    const qsizetype bar = caption.indexOf(u'|');
    if (bar >= 0) {
        grid.showBands = true;
        shown = caption.left(bar).trimmed();
        const QString bandName = caption.mid(bar + 1).trimmed();
        const int found = grid.findBand(bandName);
        if (found >= 0)
            return found;
        // An unnamed band 0 is taken over by the first band name that is not found; only when it
        // already has a caption does a new name add a band.
        if (grid.band(0).caption.isEmpty()) {
            grid.band(0).caption = bandName;
            return 0;
        }
        return grid.addBand(bandName);
    }
    const qsizetype caret = caption.indexOf(u'^');
    if (caret >= 0) {
        shown = caption.left(caret).trimmed();
        const QString indexText = caption.mid(caret + 1).trimmed();
        // Without the ok flag, "Цена ^" or "Цена ^ x" would read as 0 and land in band 0
        // unnoticed; with it they raise. "Цена ^ 2" needs at least three bands.
        bool ok = false;
        const int index = indexText.toInt(&ok);
        if (!ok)
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(indexText));
        if (index < 0 || index >= grid.bandCount())
            throw Error(QStringLiteral("BandIndex is out of bounds (TdxGrid.AddColumn)."));
        return index;
    }
    shown = caption.trimmed();
    return 0;
}

// Gives base itself when free, else base1, base2 and so on up to base1000. An empty result means
// failure, either because base is no identifier or because all those names are taken; AddColumn
// tests for it.
QString uniqueColumnName(const GridLayoutModel& grid, const QString& base)
{
    // A base that is no identifier stays one with any number after it.
    if (!isValidIdent(base))
        return QString();
    const auto taken = [&](const QString& name) { return grid.findColumn(name) >= 0; };
    if (!taken(base))
        return base;
    for (int n = 1; n <= 1000; ++n)
        if (!taken(base + QString::number(n)))
            return base + QString::number(n);
    return QString();
}

} // namespace

// Overwrites caption and width, so it belongs after the column has been built, not before.
void MakePictureColumn(GridLayoutModel::Column& column)
{
    column.caption.clear();
    column.width = kPictureColumnWidth;
    column.sizable = false;
}

// Only the first column showing the field gets the pictures. The field name is matched ignoring
// case, and the raise at the end is reached only when no column matched.
void SetImageColumn(GridLayoutModel& grid, const QString& fieldName, const QList<QIcon>& images,
                    const QList<TImageChoice>& choices, bool descriptions)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        TColumnEditor& editor = grid.column(c).editor;
        if (grid.column(c).fieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        editor.images = images;
        editor.imageChoices = choices;
        editor.imageDescriptions = descriptions;
        return;
    }
    throw Error(QStringLiteral("Column \"%1\" not found (TCover.setImageColumn).").arg(fieldName));
}

// Checks the kind, the summary type and modalSD first, then adds the column, and names it last.
// The name comes after the add because the footer and group settings that follow depend on having
// one.
int AddColumn(GridLayoutModel& grid, const QString& fieldName, const QString& caption, const QString& kind,
              int summaryType, const QString& format, TFmInterface* fmInterface, const QString& modalSD,
              int defaultWidth)
{
    // Serves the error text alone: an unknown kind "Foo" in a plain grid reads "Class
    // TdxDBGridFooColumn not found".
    const QString prefix = grid.isTreeList ? QStringLiteral("TdxDBTreeList") : QStringLiteral("TdxDBGrid");
    const std::optional<TEditorKind> found = EditorKindFromName(kind);
    // Grids have no document column.
    if (!found || *found == TEditorKind::Doc)
        throw Error(QStringLiteral("Class %1 not found").arg(prefix + kind + QStringLiteral("Column")));
    // The number is cast to TSummaryType further down without another test, so this is what keeps
    // it within the known values.
    if (summaryType < 0 || summaryType > 5)
        throw Error(QStringLiteral("Unknown summary type %1 (Common.AddColumn).").arg(summaryType));
    // Must stay ahead of bandFor, which may add or rename a band: a malformed modalSD then raises
    // with the grid untouched.
    TColumnEditor editor = editorFor(*found, fmInterface, modalSD);

    QString shown;
    const int band = bandFor(grid, caption, shown);
    // A width of 64 stays 64, one of 350 becomes 200. Nothing after this line adds a column, so
    // the reference taken next stays valid to the end.
    const int c = grid.addColumn(QString(), band, std::min(defaultWidth, kMaxBuiltColumnWidth));
    GridLayoutModel::Column& col = grid.column(c);
    col.fieldName = fieldName;
    col.caption = shown;
    col.editor = std::move(editor);
    // Plain text and check columns of a grid, but not of a tree list, show a record count in group
    // headers whatever summaryType is.
    const bool plainGridColumn =
        !grid.isTreeList && (*found == TEditorKind::Text || *found == TEditorKind::Check);
    if (plainGridColumn) {
        col.groupSummary = TSummaryType::Count;
        col.groupSummaryFormat = QStringLiteral(" | ") + Translate(QStringLiteral("Записей:"))
                                 + QStringLiteral(" ###,###,##0");
    }

    // With a grid named "grid" and the field "id" this gives "gridColumn_id", and "gridColumn_id1"
    // for a second column on the same field.
    const QString name = uniqueColumnName(grid, grid.name + QStringLiteral("Column_") + fieldName);
    // The column stays in the grid and its index is returned, but it goes without a name, footer
    // or summary group, since group items refer to columns by name.
    if (name.isEmpty()) {
        ShowInfo(QStringLiteral("Can not set column's name property. Probably, fieldName include illegal "
                                "character (Common.AddColumn)."));
        return c;
    }
    col.name = name;
    col.footerSummary = TSummaryType(summaryType);
    col.footerFormat = format;
    // A tree list keeps the footer type and format set above, but gets neither the visible footer
    // nor group items from here.
    if (summaryType != 0 && !grid.isTreeList) {
        grid.showFooter = true;
        // The first summed column makes the group and turns row footers on; later ones only add an
        // item. Making it when the list is empty also ensures that front() below has an element.
        if (grid.summaryGroups.empty()) {
            grid.summaryGroups.push_back({kDefaultSummaryGroup, true, {}});
            grid.showRowFooter = true;
        }
        grid.summaryGroups.front().items.push_back({name, fieldName, TSummaryType(summaryType), format});
    }
    if (plainGridColumn)
        col.summaryGroup = kDefaultSummaryGroup;
    return c;
}

int AddCategoryRow(InspectorLayoutModel& inspector, const QString& caption)
{
    InspectorLayoutModel::Row& row = inspector.addRow(caption, true);
    row.level = 0;
    return int(inspector.rows.size()) - 1;
}

// Inserts the row and returns its position. Rows after that position move down by one, so indexes
// a caller holds for them go stale.
int AddChildField_(InspectorLayoutModel& inspector, int categoryRow, const QString& caption,
                   const QString& fieldName, const QString& kind, TFmInterface* fmInterface, const QString& modalSD)
{
    // The kind is matched in lower case here, unlike in AddColumn, and the error text shows the
    // lowered word.
    const QString word = kind.toLower();
    const std::optional<TEditorKind> found = EditorKindFromName(word);
    if (!found)
        throw Error(QStringLiteral("Unknown FieldType: \"") + word + QStringLiteral("\" (Common.AddChildField_)."));
    TColumnEditor editor = editorFor(*found, fmInterface, modalSD);

    InspectorLayoutModel::Row row;
    row.caption = caption;
    row.fieldName = fieldName;
    row.height = inspector.defaultRowHeight;
    if (*found == TEditorKind::Memo)
        row.height = 2 * inspector.defaultRowHeight;
    row.editor = std::move(editor);

    // The end of the list is the place for a categoryRow of -1 or one out of range; such a row
    // keeps its default level and an empty hint.
    size_t at = inspector.rows.size();
    if (categoryRow >= 0 && size_t(categoryRow) < inspector.rows.size()) {
        // This reference points into the vector that the insert below may reallocate, so it must
        // not be used after that.
        const InspectorLayoutModel::Row& category = inspector.rows[size_t(categoryRow)];
        row.level = category.level + 1;
        // The hint carries the category's caption; AddCardField reads it to find or make the same
        // category in the view.
        row.hint = category.caption;
        // After the category's own rows, nested ones included.
        at = size_t(categoryRow) + 1;
        // Stops at the first row that is not deeper than the category. With levels 0, 1, 1, 0 and
        // categoryRow 0 the new row goes in at 3, before the next category.
        while (at < inspector.rows.size() && inspector.rows[at].level > category.level)
            ++at;
    }
    inspector.rows.insert(inspector.rows.begin() + qsizetype(at), std::move(row));
    return int(at);
}

int AddInspectorField(InspectorLayoutModel& inspector, const QString& fieldName, const QString& caption,
                      const QString& kind, TFmInterface* fmInterface, const QString& modalSD)
{
    const qsizetype bar = caption.indexOf(u'|');
    if (bar < 0)
        return AddChildField_(inspector, -1, caption, fieldName, kind, fmInterface, modalSD);
    const QString shown = caption.left(bar).trimmed();
    const QString category = caption.mid(bar + 1).trimmed();
    int categoryRow = -1;
    // Searching from the end makes the last category win when several share a caption.
    for (int i = int(inspector.rows.size()) - 1; i >= 0 && categoryRow < 0; --i) {
        const InspectorLayoutModel::Row& row = inspector.rows[size_t(i)];
        if (row.isCategory && row.caption.compare(category, Qt::CaseInsensitive) == 0)
            categoryRow = i;
    }
    if (categoryRow < 0)
        categoryRow = AddCategoryRow(inspector, category);
    return AddChildField_(inspector, categoryRow, shown, fieldName, kind, fmInterface, modalSD);
}

// ---- The one-call chooser ------------------------------------------------------

bool ChooseModalValue(TFmInterface* templ, QWidget* form, const QString& tableName, const QString& nameField,
                      const QString& where, const QString& caption, int& id, QString& name,
                      TDatabaseStructure* schema)
{
    if (!templ)
        throw Error(QStringLiteral("Template interface is not specified."));
    // Stays 0 when there is no schema, or when the table or field is not in it; a negative
    // precision counts as 0 too.
    int nameSize = 0;
    if (schema) {
        if (TTableStructure* table = schema->findTable(tableName))
            if (TFieldStructure* field = table->findField(nameField))
                nameSize = std::max(field->precision, 0);
    }

    TJTable table;
    TSelection sel;
    sel.setTable(&table);
    sel.from = tableName + QStringLiteral(" Main");
    sel.where = QStringLiteral("Main.id = ") + QString::number(id);
    const QString condition = where.isEmpty() ? QString() : QStringLiteral("{") + where + QStringLiteral("}");
    // For the table Goods, the condition "type = 1" and the field Name this builds "Main.id
    // Goods{type = 1} id Name".
    sel.AddModalColumn(QStringLiteral("Main.id ") + tableName + condition + QStringLiteral(" id ") + nameField,
                       nameField);

    table.addField(QStringLiteral("id"), TFieldType::Integer);
    table.addField(nameField, TFieldType::String, nameSize);
    table.open();
    // The current id and name go in as one posted record before the chooser opens, so it starts
    // from the caller's value.
    table.append();
    table.fieldByName(QStringLiteral("id"))->setAsInteger(id);
    table.fieldByName(nameField)->setAsString(name);
    table.post();

    // Works on a copy, so that the caption, object name and chooser flag set below do not change
    // templ.
    TFmInterface chooser;
    chooser.copyFrom(*templ);
    chooser.setTemplateInterface(templ);
    chooser.Caption = Translate(caption);
    // A frame sits inside its form; its chooser keeps settings of its own.
    const QString frame = form && !form->isWindow() ? form->objectName() : QString();
    chooser.setObjectName(templ->chooserName(frame, QStringLiteral("id")));
    chooser.setChooser(true);

    // The request belongs to the manager and outlives this call, so leftovers of an earlier one,
    // such as the search text, are cleared along with filling it in.
    TOpenRequest& request = TFmInterface::fmManager()->request();
    request.chooserDataSet = &table;
    request.chooserField = nameField;
    request.chooserKeyField = QStringLiteral("id");
    request.chooserNameField = nameField;
    request.chooserModalSD.clear();
    request.chooserSearchText.clear();

    // Runs on both the normal and the raising path. The dataset pointer is cleared only while it
    // is still this table, so one that someone else has put there is kept.
    const auto cleanUp = [&] {
        // The request must not keep pointing at the dataset about to go.
        if (request.chooserDataSet == &table)
            request.chooserDataSet = nullptr;
        sel.setTable(nullptr);
    };
    try {
        // The answer is read from the table right after this returns, which relies on the chooser
        // being modal.
        chooser.open({}, QStringLiteral("0"), true);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();

    table.first();
    const TField* idField = table.fieldByName(QStringLiteral("id"));
    // A cleared choice (the chooser emptied the record) is a choice too: the
    // caller's value goes, unless it was empty already.
    if (table.recordCount() == 0 || idField->asInteger() == id)
        return false;
    // The caller's id and name are written only here, past the comparison, so every earlier return
    // or raise leaves them as they were.
    id = idField->asInteger();
    name = table.fieldByName(nameField)->asString();
    return true;
}

int AddCardField(TInspectorView& view, InspectorLayoutModel& layout, std::vector<InspectorLayoutModel::Row>& rows,
                 const QString& fieldName, const QString& caption, const QString& kind, TFmInterface* fmInterface,
                 bool required, const QString& modalSD)
{
    // The caption is translated whole, before it is split, so a translation has to keep the bar
    // for the row to reach its category.
    const int at = AddInspectorField(layout, fieldName, Translate(caption), kind, fmInterface, modalSD);
    // Refers into layout.rows, which is not changed below; rows must be a different vector, as
    // resizing it would otherwise leave this dangling.
    const InspectorLayoutModel::Row& built = layout.rows[size_t(at)];
    int category = -1;
    if (!built.hint.isEmpty()) {
        category = view.inspectorModel()->findCategory(built.hint);
        if (category < 0) {
            category = view.addCategoryRow(built.hint);
            rows.resize(size_t(category) + 1);
            rows[size_t(category)].caption = built.hint;
            rows[size_t(category)].isCategory = true;
        }
    }
    const int id = view.addRow(category, built.caption, fieldName, built.editor.kind);
    // The cast gives null for delegates that are not choosers, and those rows are left without a
    // tip.
    if (auto* chooser = qobject_cast<TChooserDelegate*>(view.rowDelegate(id)))
        chooser->setChooserTip(built.editor.chooserTip);
    if (rows.size() <= size_t(id))
        rows.resize(size_t(id) + 1);
    // Stored under the view's id, not under the layout position: a row inserted below an earlier
    // category shifts layout positions, while rows is looked up by view id.
    rows[size_t(id)] = built;
    if (required)
        view.inspectorModel()->setRequired(id, true);
    return id;
}

} // namespace zx
