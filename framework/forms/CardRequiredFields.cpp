#include "framework/forms/CardRequiredFields.h"

#include "framework/forms/fmCard.h"
#include "framework/forms/fmCardHelpers.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/connection/JClient.h"
#include "core/data/DatasetListener.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Translate.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>

namespace zx {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The column of the selection posted to field; null when none is.
const TSelectionColumn* postedColumnOf(const TSelection& selection, const QString& field)
{
    for (int i = 0; i < selection.getColumnCount(); ++i)
        if (const TSelectionColumn* c = selection.getColumn(i); c && sameName(c->postedField, field))
            return c;
    return nullptr;
}

// The field the user sees for the value posted to field: the shown name of
// a lookup for its id, else the posted column's own.
QString shownFieldOf(const TSelection& selection, const QString& field)
{
    const TSelectionColumn* posted = postedColumnOf(selection, field);
    if (!posted)
        return QString();
    for (const TModalPair& pair : selection.modalPairs())
        if (sameName(pair.idAlias, posted->alias))
            return pair.nameAlias;
    return posted->alias;
}

// The caption of the field in the schema the connection knows; empty when
// it knows none.
QString schemaCaptionOf(TJTransport* connection, const QString& table, const QString& field)
{
    auto* client = dynamic_cast<TJClient*>(connection);
    if (!client || table.isEmpty())
        return QString();
    try {
        if (TTableStructure* t = DatabaseStructureOf(*client).findTable(table))
            if (TFieldStructure* f = t->findField(field); f && !f->caption.trimmed().isEmpty())
                return f->caption.trimmed();
    } catch (const Error&) {
        // Without the schema the field keeps its own name.
    }
    return QString();
}

bool isEmptyAt(const TField& field, TBookmark record)
{
    return field.isNullAt(record) || field.valueAt(record).toString().trimmed().isEmpty();
}

// The keys of the page's rows the save would post: the new ones (keys below
// zero) and the changed ones.
QSet<qint64> postedKeysOf(TJTable& table)
{
    QSet<qint64> keys;
    TField* key = table.findField(table.KeyField);
    if (!key)
        return keys;
    for (int i = 0; i < table.recordCount(); ++i) {
        const TJValue v = key->valueAt(table.recordAt(i));
        if (!v.isNull() && v.toString().toLongLong() < 0)
            keys.insert(v.toString().toLongLong());
    }
    if (const TDatasetListener* listener = table.getListener())
        for (const auto& [text, record] : listener->editedRecords().items())
            keys.insert(text.toLongLong());
    return keys;
}

} // namespace

QString EmptyFieldMessage(const QString& caption, const QString& pageCaption)
{
    if (pageCaption.isEmpty())
        return TranslateFmt(QStringLiteral("Не заполнено поле \"%\"."), {caption});
    return TranslateFmt(QStringLiteral("Не заполнено поле \"%\" на закладке \"%\"."), {caption, pageCaption});
}

std::optional<TNotNullColumn> NotNullColumnOf(const QString& message)
{
    // Firebird 3 quotes the table and the column; older engines give the
    // column alone, unquoted.
    static const QRegularExpression re(
        QStringLiteral(R"re(validation error for column (?:"?([^".\s]+)"?\.)?"?([^".,\s]+)"?, value "\*\*\* null \*\*\*")re"));
    const QRegularExpressionMatch m = re.match(message);
    if (!m.hasMatch())
        return std::nullopt;
    return TNotNullColumn{m.captured(1), m.captured(2)};
}

QString SelectionCaptionOf(const TSelection& selection, const QString& field)
{
    const QString shown = shownFieldOf(selection, field);
    if (shown.isEmpty())
        return QString();
    const TSelectionColumn* column = selection.findColumn(shown);
    return column ? column->caption : QString();
}

Error TranslateNotNullRefusal(const Error& error, const TSelection& selection, TJTransport* connection)
{
    const std::optional<TNotNullColumn> refused = NotNullColumnOf(error.message());
    if (!refused)
        return error;
    QString caption;
    if (refused->table.isEmpty() || sameName(refused->table, selection.tableName))
        caption = SelectionCaptionOf(selection, refused->column);
    if (caption.isEmpty())
        caption = schemaCaptionOf(connection, refused->table, refused->column);
    if (caption.isEmpty())
        caption = refused->column;
    return Error(EmptyFieldMessage(caption), error.code());
}

// ---- TCardRequiredFields ----------------------------------------------------

std::optional<TCardFieldPlace> TCardRequiredFields::emptyRowOf(TInspectorView& view) const
{
    const TInspectorModel* model = view.inspectorModel();
    const TSelection& selection = m_card.selection();
    for (int id : model->rowsInOrder()) {
        const TInspectorModel::Row& row = model->row(id);
        if (row.isCategory || !row.required || model->isRowReadOnly(id) || !model->isRequiredEmpty(id))
            continue;
        // A row the card hides (a money card shows only the payer rows of its
        // kind) cannot be filled, so it cannot be demanded either.
        if (!view.isRowVisible(id) || (row.parent >= 0 && !view.isRowVisible(row.parent)))
            continue;
        // A lookup is given by its id: a record chosen in code may not have
        // had its shown name read yet.
        if (const TModalPair* pair = selection.findModalPair(row.fieldName))
            if (const TField* chosen = m_card.table.findField(pair->idAlias); chosen && !chosen->isNull())
                continue;
        TCardFieldPlace place;
        place.caption = row.caption;
        place.inspector = &view;
        place.row = id;
        place.fieldName = row.fieldName;
        return place;
    }
    return std::nullopt;
}

std::optional<TCardFieldPlace> TCardRequiredFields::firstEmpty() const
{
    if (std::optional<TCardFieldPlace> place = emptyRowOf(*m_card.cardEdit))
        return place;
    const auto& frames = m_card.frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        QWidget* frame = frames[i];
        if (!frame || !m_card.PageControl->isTabVisible(int(i)))
            continue;
        auto* inspectorPage = qobject_cast<TfrCard*>(frame);
        if (!inspectorPage)
            continue;
        if (std::optional<TCardFieldPlace> place = emptyRowOf(*inspectorPage->cardEdit)) {
            place->tab = int(i);
            place->pageCaption = Translate(TfmCard::pageCaptionOf(frame));
            return place;
        }
    }
    return std::nullopt;
}

void TCardRequiredFields::check() const
{
    const std::optional<TCardFieldPlace> place = firstEmpty();
    if (!place)
        return;
    focus(*place);
    throw Error(EmptyFieldMessage(place->caption, place->pageCaption));
}

std::optional<TCardFieldPlace> TCardRequiredFields::rowOf(TInspectorView& view, const QString& fieldName) const
{
    const int id = view.inspectorModel()->findRowByFieldName(fieldName);
    if (id < 0 || view.inspectorModel()->row(id).isCategory)
        return std::nullopt;
    TCardFieldPlace place;
    place.caption = view.inspectorModel()->row(id).caption;
    place.inspector = &view;
    place.row = id;
    place.fieldName = fieldName;
    return place;
}

std::optional<TCardFieldPlace> TCardRequiredFields::placeOf(const QString& table, const QString& field) const
{
    const TSelection& header = m_card.selection();
    const auto& frames = m_card.frames();
    if (table.isEmpty() || sameName(table, header.tableName)) {
        const QString shown = shownFieldOf(header, field);
        if (shown.isEmpty())
            return std::nullopt;
        if (std::optional<TCardFieldPlace> place = rowOf(*m_card.cardEdit, shown))
            return place;
        for (size_t i = 0; i < frames.size(); ++i)
            if (auto* inspectorPage = qobject_cast<TfrCard*>(frames[i].data()))
                if (std::optional<TCardFieldPlace> place = rowOf(*inspectorPage->cardEdit, shown)) {
                    place->tab = int(i);
                    place->pageCaption = Translate(TfmCard::pageCaptionOf(inspectorPage));
                    return place;
                }
        return std::nullopt;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        auto* page = dynamic_cast<TfrPage*>(CardPageOf(frames[i]));
        const TSelection* sel = page ? page->pageSelection() : nullptr;
        if (!sel || !sameName(sel->tableName, table))
            continue;
        const QString shown = shownFieldOf(*sel, field);
        if (shown.isEmpty())
            continue;
        TCardFieldPlace place;
        place.caption = SelectionCaptionOf(*sel, field);
        if (place.caption.isEmpty())
            continue;
        place.tab = int(i);
        place.pageCaption = Translate(TfmCard::pageCaptionOf(frames[i]));
        place.grid = page;
        place.fieldName = shown;
        // The row the refusal came from: the first posted row without a value.
        TJTable& rows = page->table;
        if (TField* key = rows.findField(rows.KeyField); key && rows.active())
            if (TField* value = rows.findField(shown)) {
                const QSet<qint64> posted = postedKeysOf(rows);
                for (int r = 0; r < rows.recordCount() && place.key == 0; ++r) {
                    const TBookmark record = rows.recordAt(r);
                    const qint64 k = key->valueAt(record).toString().toLongLong();
                    if (posted.contains(k) && isEmptyAt(*value, record))
                        place.key = k;
                }
            }
        return place;
    }
    return std::nullopt;
}

Error TCardRequiredFields::translate(const Error& error) const
{
    const std::optional<TNotNullColumn> refused = NotNullColumnOf(error.message());
    if (!refused)
        return error;
    if (const std::optional<TCardFieldPlace> place = placeOf(refused->table, refused->column)) {
        focus(*place);
        return Error(EmptyFieldMessage(place->caption, place->pageCaption), error.code());
    }
    QString caption = schemaCaptionOf(m_card.table.JClient.get(), refused->table, refused->column);
    if (caption.isEmpty())
        caption = refused->column;
    return Error(EmptyFieldMessage(caption), error.code());
}

void TCardRequiredFields::focus(const TCardFieldPlace& place) const
{
    if (place.tab >= 0 && place.tab < m_card.PageControl->count())
        m_card.PageControl->setCurrentIndex(place.tab);
    if (TInspectorView* view = place.inspector) {
        const TInspectorModel::Row& row = view->inspectorModel()->row(place.row);
        if (row.parent >= 0)
            view->setRowExpanded(row.parent, true);
        view->setRowVisible(place.row, true);
        view->focusRow(place.row);
        view->setFocus();
        return;
    }
    TfrPage* page = place.grid;
    if (!page)
        return;
    if (place.key != 0 && page->table.active())
        page->table.locate(page->table.KeyField, TJValue(place.key));
    GridView* grid = page->view();
    const int column = grid->columnOf(place.fieldName);
    if (column < 0)
        return;
    if (QItemSelectionModel* selection = grid->selectionModel()) {
        const QModelIndex current = selection->currentIndex();
        if (current.isValid())
            selection->setCurrentIndex(current.siblingAtColumn(column), QItemSelectionModel::NoUpdate);
    }
    if (QAbstractItemView* pane = grid->paneOfColumn(column))
        pane->setFocus();
}

} // namespace zx
