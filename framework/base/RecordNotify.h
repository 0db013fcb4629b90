#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace zx {

// A form or page that shows rows of a table and re-reads one of them when a
// card saved or deleted it. A list form implements it to join the notices the
// cards send through the form manager's open forms.
class TRecordChangeListener {
public:
    virtual ~TRecordChangeListener() = default;
    // The update table of the rows shown; empty when there is none.
    virtual QString listenedTable() const = 0;
    // The entity interface the form was opened for: the document journals are
    // told by their interface, and they re-read "tableId-key".
    virtual QString listenerInterfaceName() const = 0;
    virtual void refreshRecord(const QString& key) = 0;
};

// A form holding pages that asked for record notices (the card's table pages).
class TRecordPageHost {
public:
    virtual ~TRecordPageHost() = default;
    virtual std::vector<TRecordChangeListener*> recordUpdatePages() const = 0;
};

// What changed: the update table and key of a card's record.
struct TRecordChange {
    QString tableName;
    QString key;
    // The schema's id of the table, -1 when unknown.
    int tableId = -1;
    bool isDocument = false;
    // The card's entity interface: the cash and sale journals listen only to
    // the cards of their own documents.
    QString cardInterfaceName;
};

// Tells every form of the list that the record changed, each in its way:
// lists of the same table re-read the key, pages registered for record
// updates do the same, the document journals re-read "tableId-key", and
// special windows (TInternalForm) get recordChanged. Nothing happens without
// a table name. A listener that raises stops the round: the caller shows it.
void NotifyRecordChanged(const std::vector<QWidget*>& forms, const TRecordChange& change);

} // namespace zx
