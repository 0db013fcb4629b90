/*
 * Copies rows within a table or between two, and opens the history of a record. CopyCurrentRow
 * duplicates one row in place and leaves the copy in editing; CopyRows appends the rows of one
 * table to another and ties copied children to copied parents. DuplicateFields gathers field names
 * from a grid in the form CopyRows takes. Both copiers cancel a row that fails and pass the error
 * on.
 */
#include "framework/forms/PageRows.h"

#include "framework/base/FmInterface.h"
#include "framework/grid/GridLayoutModel.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/TextHelpers.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace zx {

// Controls are enabled again when the scope ends, by an exception too. The data set must outlive
// the lock.
TControlsLock::TControlsLock(TDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.disableControls(); }

TControlsLock::~TControlsLock() { m_dataSet.enableControls(); }

namespace {

// Values compare by text: keys come as 32- or 64-bit integers.
QString rowKeyText(const TJValue& value) { return value.isNull() ? QString() : value.toString(); }

} // namespace

TJValue CopyCurrentRow(TJTable& table)
{
    if (!table.active())
        return {};
    // Pending input is posted first, so that the copy includes it.
    if (table.isEditing())
        table.post();
    if (table.isEmpty())
        return {};
    // Read before append, which makes the new row current; after that the fields no longer show
    // the original.
    std::vector<TJValue> values;
    values.reserve(size_t(table.fieldCount()));
    for (int i = 0; i < table.fieldCount(); ++i)
        values.push_back(table.field(i)->value());
    table.append();
    TJValue key;
    try {
        // The key of the new row is taken right after append and skipped in the loop below, so the
        // copy never gets the original's key.
        key = table.fieldByName(table.KeyField)->value();
        for (int i = 0; i < table.fieldCount(); ++i) {
            TField* f = table.field(i);
            if (f->calculated() || f->fieldName().compare(table.KeyField, Qt::CaseInsensitive) == 0)
                continue;
            f->setValue(values[size_t(i)]);
        }
        table.post();
    } catch (...) {
        // Drops the half-filled row if it is still open, then passes on the original error.
        if (table.isEditing())
            table.cancel();
        throw;
    }
    // The post may leave another row current, so the copy is found again by its key before it is
    // opened.
    table.locate(table.KeyField, key);
    table.edit();
    return key;
}

QStringList DuplicateFields(const GridLayoutModel& layout, const TSelection* selection)
{
    QStringList fields;
    const auto add = [&fields](const QString& name) {
        if (!name.isEmpty() && !fields.contains(name, Qt::CaseInsensitive))
            fields << name;
    };
    for (int i = 0; i < layout.columnCount(); ++i) {
        const GridLayoutModel::Column& c = layout.column(i);
        // A hidden column counts as long as the user can bring it back.
        if (c.fieldName.isEmpty() || !(c.visible || c.customizable))
            continue;
        add(c.fieldName);
        // The shown name of a lookup would be copied without the id it stands for, so the id is
        // added too.
        if (selection)
            if (const TModalPair* pair = selection->findModalPair(c.fieldName))
                add(pair->idAlias);
        if (c.editor.kind == TEditorKind::Modal && !c.editor.modalSD.isEmpty()) {
            QStringList destinations;
            ParseModalSD(c.editor.modalSD, nullptr, &destinations);
            for (const QString& d : destinations)
                add(d);
        }
    }
    return fields;
}

void CopyRows(TJTable& dest, TJTable& source, const QStringList& fields, const QString& parentField)
{
    if (!dest.active() || !source.active())
        return;
    // Just dest is posted; input still pending in source is left as it is.
    if (dest.isEditing())
        dest.post();
    // Pairs of (source field, dest field) stored by both tables.
    std::vector<std::pair<TField*, TField*>> pairs;
    // The parent field is copied like the others, so a row whose parent is not among the source
    // rows keeps its old parent.
    QStringList names = fields;
    if (!parentField.isEmpty() && !names.contains(parentField, Qt::CaseInsensitive))
        names << parentField;
    for (const QString& name : names) {
        TField* from = source.findField(name);
        TField* to = dest.findField(name);
        if (!from || !to || to->calculated() || name.compare(dest.KeyField, Qt::CaseInsensitive) == 0)
            continue;
        pairs.emplace_back(from, to);
    }
    TField* sourceKey = source.findField(source.KeyField);
    TField* destKey = dest.findField(dest.KeyField);

    // Both locks last to the end of the function, so the source's cursor is put back before its
    // controls wake.
    TControlsLock lockSource(source);
    TControlsLock lockDest(dest);
    const TJValue noted = sourceKey && !source.isEmpty() ? sourceKey->value() : TJValue();
    TField* sourceParent = parentField.isEmpty() ? nullptr : source.findField(parentField);
    TField* destParent = parentField.isEmpty() ? nullptr : dest.findField(parentField);

    // Parents go before their children, so each copy can name its parent's
    // copy at once and the server meets every parent before its children.
    std::vector<TJValue> order;
    if (sourceKey) {
        std::vector<std::pair<TJValue, QString>> rows; // key, parent key text
        QSet<QString> keys;
        for (source.first(); !source.eof(); source.next()) {
            rows.emplace_back(sourceKey->value(), sourceParent ? rowKeyText(sourceParent->value()) : QString());
            keys.insert(rowKeyText(sourceKey->value()));
        }
        QHash<QString, std::vector<size_t>> children;
        std::vector<size_t> pending;
        for (size_t i = 0; i < rows.size(); ++i) {
            // A row waits for its parent only when that parent is in the source. With rows 3
            // (parent 1), 1 (none) and 2 (parent 9), rows 1 and 2 start in pending, 3 waits under
            // 1, and the order becomes 1, 2, 3.
            if (!rows[i].second.isEmpty() && keys.contains(rows[i].second))
                children[rows[i].second].push_back(i);
            else
                pending.push_back(i);
        }
        std::vector<bool> done(rows.size(), false);
        // pending grows inside the loop, so it is walked by index; a push_back may invalidate
        // iterators.
        for (size_t at = 0; at < pending.size(); ++at) {
            const size_t i = pending[at];
            done[i] = true;
            order.push_back(rows[i].first);
            for (size_t c : children.value(rowKeyText(rows[i].first)))
                if (!done[c])
                    pending.push_back(c);
        }
        // Rows caught in a loop of parents keep the source's order.
        for (size_t i = 0; i < rows.size(); ++i)
            if (!done[i])
                order.push_back(rows[i].first);
    }

    // Maps the text of a source key to the key of its copy.
    QHash<QString, TJValue> copyOf;
    const auto copyCurrent = [&] {
        dest.append();
        try {
            for (const auto& [from, to] : pairs)
                to->setValue(from->value());
            // Overwrites the parent copied above: if row 1 became 101, the copy of a row with
            // parent 1 gets 101. In a loop of parents, a row copied before its parent keeps the
            // old value.
            if (destParent && sourceParent) {
                const QString old = rowKeyText(sourceParent->value());
                if (copyOf.contains(old))
                    destParent->setValue(copyOf.value(old));
            }
            dest.post();
        } catch (...) {
            if (dest.isEditing())
                dest.cancel();
            throw;
        }
        // Noted after the post, so it is the key the row was stored with and failed rows never
        // appear.
        if (sourceKey && destKey)
            copyOf.insert(rowKeyText(sourceKey->value()), destKey->value());
    };
    try {
        if (sourceKey) {
            // The order differs from the source's, so each row is looked up by key; one no longer
            // found is passed over.
            for (const TJValue& key : order)
                if (source.locate(source.KeyField, key))
                    copyCurrent();
        } else {
            // Without a key field copyOf stays empty, so rows go in source order with their parent
            // values unchanged.
            for (source.first(); !source.eof(); source.next())
                copyCurrent();
        }
    } catch (...) {
        // Restores the cursor after a failure; rows already posted to dest stay there.
        if (!noted.isNull())
            source.locate(source.KeyField, noted);
        throw;
    }
    if (!noted.isNull())
        source.locate(source.KeyField, noted);
    dest.first();
}

bool KeepsHistory(TDatabaseStructure* schema, const TSelection* selection)
{
    // Anything missing, be it schema, selection or table name, counts as no history.
    if (!schema || !selection || selection->tableName.isEmpty())
        return false;
    const TTableStructure* t = schema->findTable(selection->tableName);
    return t && t->hasHistoryTable;
}

void OpenRecordHistory(TDatabaseStructure* schema, const TSelection* selection, const TDataSet& table,
                       const TFmInterface* pageInterface)
{
    if (!selection || selection->tableName.isEmpty() || !table.active() || table.isEmpty())
        return;
    const TField* id = table.findField(QStringLiteral("id"));
    // A null, zero or negative id opens nothing.
    if (!id || id->isNull() || id->value().toInt64() <= 0 || !schema)
        return;
    const TTableStructure* t = schema->findTable(selection->tableName);
    if (!t)
        return;
    // The first registered interface with this form class is used; if there is none, the call ends
    // without opening anything.
    for (TFmInterface* fi : TFmInterface::registry()) {
        if (fi->FormClass != QLatin1String("TfmHistory"))
            continue;
        const QString parentRecId = selection->master() ? selection->master()->recordId : QString();
        // Parameters go as alternating names and values. The record is named by table and id
        // together: table 12 and id 345 give "12-345".
        fi->open({QStringLiteral("parentFmInterface"), pageInterface ? pageInterface->objectName() : QString(),
                  QStringLiteral("parent_rec_id"), parentRecId},
                 QString::number(t->table_id) + QLatin1Char('-') + id->asString(), false);
        return;
    }
}

} // namespace zx
