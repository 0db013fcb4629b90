#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace zx {

class TDataSet;
class TModalWhereRecord;
class TSelection;

// The widget-free part of a list working as a modal chooser: which fields it
// reads and writes, how a typed text finds a row, and what OK does with it.
// The list form keeps one and feeds it its table and its search box.
class TLookupChooser {
public:
    // Receives the choice: a dataset bound to a selection holding the lookup.
    TDataSet* targetDataSet = nullptr;
    // The target's shown field of the lookup and the id field of its pair.
    QString targetNameField;
    QString targetIdField;
    // The list's columns holding the key to write and the name to write and search.
    QString chooserKeyField;
    QString chooserNameField;
    // The copy list: list field → target field.
    QStringList copySources;
    QStringList copyDestinations;
    // Set while a new value is being created from the chooser.
    bool addingValue = false;
    QString lastSearchText;

    // Fills the fields from the request: the lookup pair is found in the
    // target's selection by targetNameField; a key or name field the request
    // leaves empty is the list column whose expression is the list's main
    // alias, a dot and the join's key field (key) or the field of the target's
    // shown expression (name). Raises the selection's errors for a target
    // field without a lookup pair and a list without such a column.
    void setUp(TDataSet* target, const TSelection& targetSel, const QString& targetField,
               const TSelection& listSel, const QString& keyField, const QString& nameField,
               const QString& modalSD);

    // The list's extra condition in chooser mode: the lookup's condition with
    // the target record's field references filled in.
    QString listCondition(const TSelection& targetSel, const TModalWhereRecord& targetRecord) const;

    // The condition on the list's folder tree: the part of the lookup's
    // condition after "|", filled in from the target record the same way.
    QString treeCondition(const TSelection& targetSel, const TModalWhereRecord& targetRecord) const;
    // The id the target holds now: what the chooser should open on; 0 when
    // it holds none.
    qint64 targetId() const;

    // The text the first search starts from: the character typed into the
    // grid cell that opened the chooser, else the target's shown value, with
    // the list on the target's current row.
    QString initialSearchText(TDataSet& list, const QString& typedText) const;

    // One search step over the list (the box's delayed change, the toggle):
    // with the filter toggle pressed the list keeps only the rows whose name
    // contains the text (all rows for an empty text); released, the filter
    // goes and the list moves as locateByPrefix does. While the toggle is
    // pressed the chooser owns the list's record filter.
    void searchStep(TDataSet& list, const QString& text, bool filterPressed);

    // A search step with the filter toggle released: when the text differs
    // from the current row's name, goes to the first row whose name starts
    // with the text (ignoring case), else with the longest of its beginnings
    // that some row starts with, down to one character. The length of the
    // text matched; 0 when no row matched (the list stays where it was).
    int locateByPrefix(TDataSet& list, const QString& text) const;
    // The filter toggle's test: the name contains the text, ignoring case.
    static bool searchFilterAccepts(const QString& name, const QString& text);

    enum class TAcceptResult {
        Cleared, // an empty search text cleared the target's lookup
        Chosen,  // the row of that name was written to the target
        AskToAdd // no such row, but it may be added (addQuestion, cardNewValues)
    };
    // The OK step. searchText is the box's text; with the filter toggle
    // pressed it becomes the focused row's name. A text no row carries, when
    // it cannot be added (canAdd: New element is enabled and the interface
    // has a CardNew), raises "Значение "<text>" отсутствует в таблице.".
    TAcceptResult acceptChoice(TDataSet& list, QString& searchText, bool filterPressed, bool canAdd);

    // The question before a new value is added, and the values CardNew gets:
    // the name, preceded by the current folder in a list showing its tree.
    static QString addQuestion(const QString& searchText);
    QVariantList cardNewValues(const QString& searchText, bool treeShown, const QVariant& folderId) const;

    // The choice written to the target (put into edit when browsing): id and
    // name as texts, the copy-list destinations as values.
    void writeChoice(const TDataSet& list);
    // The target's lookup emptied: id, name and every copy destination.
    void clearTarget();

private:
    void editTarget();
};

} // namespace zx
