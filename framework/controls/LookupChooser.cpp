/*
 * Carries a lookup value from a list row to a target record. setUp must come first, since the
 * other steps use the field names it stores. Searching moves the list's cursor or sets its record
 * filter; acceptChoice then compares the text with the row under that cursor and ends in
 * writeChoice, clearTarget, a question to the user or an error. The target is put into edit state
 * and changed, but not posted here.
 */
#include "framework/controls/LookupChooser.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

namespace zx {

namespace {

QString currentName(const TDataSet& list, const QString& nameField)
{
    // An empty list counts as an empty name, so it never equals a text that is being looked for.
    return list.isEmpty() ? QString() : list.fieldByName(nameField)->asString();
}

} // namespace

void TLookupChooser::setUp(TDataSet* target, const TSelection& targetSel, const QString& targetField,
                           const TSelection& listSel, const QString& keyField, const QString& nameField,
                           const QString& modalSD)
{
    targetDataSet = target;
    targetNameField = targetField;
    targetIdField = targetSel.getModalPairByAlias(targetField).idAlias;
    // The two lists run in parallel: the list field at one position is copied to the target field
    // at the same position.
    ParseModalSD(modalSD, &copySources, &copyDestinations);

    const QString mainAlias = TSelection::GetMainTableAlias(listSel.from);
    chooserKeyField = keyField;
    if (chooserKeyField.isEmpty()) {
        const QString joinKey = targetSel.getLeftJoinByColumnAlias(targetField).keyField;
        // With the main alias Main and the join key id, the list column with the expression
        // Main.id is sought, and its alias becomes the key field.
        chooserKeyField = listSel.getAliasByExpression(mainAlias + u'.' + joinKey);
    }
    chooserNameField = nameField;
    if (chooserNameField.isEmpty()) {
        const QString shownField = TSelection::GetColumnField(targetSel.getColumnExpression(targetField));
        // A target column that shows the field name leads to the list's Main.name in the same way.
        chooserNameField = listSel.getAliasByExpression(mainAlias + u'.' + shownField);
    }
}

QString TLookupChooser::listCondition(const TSelection& targetSel, const TModalWhereRecord& targetRecord) const
{
    // The pair keeps the list's part of the condition; the part after "|"
    // belongs to the folder tree.
    return TSelection::decodeModalWhere(targetSel.getModalPairByAlias(targetNameField).where, targetRecord);
}

QString TLookupChooser::treeCondition(const TSelection& targetSel, const TModalWhereRecord& targetRecord) const
{
    return TSelection::decodeModalWhere(targetSel.getModalPairByAlias(targetNameField).folderWhere, targetRecord);
}

qint64 TLookupChooser::targetId() const
{
    if (!targetDataSet || targetIdField.isEmpty())
        return 0;
    const TField* id = targetDataSet->findField(targetIdField);
    if (!id || id->isNull())
        return 0;
    // The key may be held as text; one that reads as no number is no id.
    bool ok = false;
    const qint64 v = id->asString().trimmed().toLongLong(&ok);
    // The text " 42 " gives 42, while "abc" gives 0, the same as an empty key.
    return ok ? v : 0;
}

QString TLookupChooser::initialSearchText(TDataSet& list, const QString& typedText) const
{
    // A typed character starts a new search, so the list is not moved to the target's row.
    if (!typedText.isEmpty() || !targetDataSet)
        return typedText;
    const TField* id = targetDataSet->fieldByName(targetIdField);
    // Locating by key picks the right row even among equal names. The search step that follows
    // finds the name already current and stays there.
    if (!id->isNull() && !list.isEmpty())
        list.locate(chooserKeyField, id->value());
    return targetDataSet->fieldByName(targetNameField)->asString();
}

void TLookupChooser::searchStep(TDataSet& list, const QString& text, bool filterPressed)
{
    lastSearchText = text;
    // An empty text with the toggle pressed only removes the filter and leaves the search alone.
    // When the toggle is released, the filter goes first, so that the prefix search sees all rows.
    if (!filterPressed || text.isEmpty()) {
        if (list.filtered())
            list.setFiltered(false);
        if (!filterPressed)
            locateByPrefix(list, text);
        return;
    }
    // The field name and text are captured by value, because the list keeps calling this function
    // after searchStep has returned.
    list.OnFilterRecord = [nameField = chooserNameField, text](TDataSet& rows, TDataSet::TFilterArgs& args) {
        args.accept = searchFilterAccepts(rows.fieldByName(nameField)->asString(), text);
    };
    // A list that is already filtered must test its rows again with the new text.
    if (list.filtered())
        list.refilter();
    else
        list.setFiltered(true);
}

int TLookupChooser::locateByPrefix(TDataSet& list, const QString& text) const
{
    // This comparison respects case, so "box" on the row "Box" still runs a search.
    if (text.isEmpty() || list.isEmpty() || currentName(list, chooserNameField) == text)
        return 0;
    // With the rows "Bolt" and "Box", the text "Boxy" finds nothing, then "Box" matches and 3 is
    // returned.
    for (qsizetype length = text.size(); length >= 1; --length) {
        if (list.locate(chooserNameField, TJValue(text.left(length)), {true, true}))
            return int(length);
    }
    return 0;
}

bool TLookupChooser::searchFilterAccepts(const QString& name, const QString& text)
{
    // Unlike the prefix search, this finds the text anywhere: "ox" keeps "Box".
    return name.toLower().contains(text.toLower());
}

TLookupChooser::TAcceptResult TLookupChooser::acceptChoice(TDataSet& list, QString& searchText, bool filterPressed,
                                                           bool canAdd)
{
    list.checkBrowseMode();
    // With the filter on, the box may hold only a fragment: "ox" becomes "Box" when that row is
    // focused. If the filter left no rows, the typed text stays and is handled as not found.
    if (filterPressed && !list.isEmpty())
        searchText = currentName(list, chooserNameField);

    const QString wanted = searchText.trimmed();
    if (wanted.isEmpty()) {
        clearTarget();
        return TAcceptResult::Cleared;
    }
    // Trimmed, so that a blank typed after the name still finds its row.
    if (currentName(list, chooserNameField).compare(wanted, Qt::CaseInsensitive) != 0)
        list.locate(chooserNameField, TJValue(wanted), {true, false});
    // The row is checked again because the locate may have failed. A focused row that already has
    // the name is kept without a locate, so among duplicates the user's own row is taken.
    if (!list.isEmpty() && currentName(list, chooserNameField).trimmed().toLower() == wanted.toLower()) {
        writeChoice(list);
        return TAcceptResult::Chosen;
    }
    // Nothing has been written yet, so the target keeps its old value when this is raised.
    if (!canAdd)
        throw Error(TranslateFmt(QStringLiteral("Значение \"%\" отсутствует в таблице."), {searchText}));
    return TAcceptResult::AskToAdd;
}

QString TLookupChooser::addQuestion(const QString& searchText)
{
    return TranslateFmt(QStringLiteral("Значение \"%\" будет добавлено в таблицу."), {searchText.trimmed()});
}

QVariantList TLookupChooser::cardNewValues(const QString& searchText, bool treeShown, const QVariant& folderId) const
{
    // A flat list of alternating field names and values, for example parent_id, 5, name, Bolt.
    QVariantList values;
    if (treeShown)
        values << QStringLiteral("parent_id") << folderId;
    values << chooserNameField << searchText;
    return values;
}

void TLookupChooser::editTarget()
{
    if (!targetDataSet)
        throw Error(QStringLiteral("The chooser has no target (TfmTable.acceptChoice)."));
    // A target already in edit or insert state is left as it is, so its pending changes stay.
    if (targetDataSet->state() == TDataSetState::Browse)
        targetDataSet->edit();
}

void TLookupChooser::writeChoice(const TDataSet& list)
{
    // Read everything first: a missing list field must not leave the target
    // half written.
    const QString id = list.fieldByName(chooserKeyField)->asString();
    const QString name = list.fieldByName(chooserNameField)->asString();
    std::vector<TJValue> copied;
    copied.reserve(size_t(copySources.size()));
    for (const QString& source : copySources)
        copied.push_back(list.fieldByName(source)->value());
    TField* idField = targetDataSet ? targetDataSet->fieldByName(targetIdField) : nullptr;
    TField* nameFieldOfTarget = targetDataSet ? targetDataSet->fieldByName(targetNameField) : nullptr;
    std::vector<TField*> destinations;
    for (const QString& destination : copyDestinations)
        destinations.push_back(targetDataSet ? targetDataSet->fieldByName(destination) : nullptr);

    // Throws when there is no target, so the null pointers gathered above are never used.
    editTarget();
    idField->setAsString(id);
    nameFieldOfTarget->setAsString(name);
    // Values pair with fields by position, so copySources must be at least as long as
    // copyDestinations.
    for (size_t i = 0; i < destinations.size(); ++i)
        destinations[i]->setValue(copied[i]);
}

void TLookupChooser::clearTarget()
{
    // Without a target this call throws, and the lookups below are not reached.
    if (!targetDataSet)
        editTarget();
    // All fields are looked up before the target enters edit, so a missing one does not leave the
    // lookup half cleared.
    std::vector<TField*> fields{targetDataSet->fieldByName(targetIdField), targetDataSet->fieldByName(targetNameField)};
    for (const QString& destination : copyDestinations)
        fields.push_back(targetDataSet->fieldByName(destination));
    editTarget();
    for (TField* field : fields)
        field->clear();
}

} // namespace zx
