#pragma once

#include "appserver/StepTask.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TFbDatabase;
class TFbTransaction;

// "Обмен данными по плану обмена": writes the plan's next message into its
// folder of outgoing files. Each element of the plan that is unloaded puts
// its table's records through its template, in the plan's unloading order:
// a full unloading every record its filter lets through, an incremental one
// only those changed since the plan last took them (the plan's bit in
// sync_unload), and the deletions logged since. The bits are cleared and the
// plan's message number raised in the transaction that read the rows; the
// file is in place before it commits and taken away when it fails, so a
// message number never goes without its file.
//
// The log of a run stays empty when it succeeds; a failure's reason is its
// last line (the plan card shows it as it is).
class TExchangeUnloadTask : public TStepTask {
public:
    static constexpr int kTypeId = 13;
    void run(TStepRun& run) override;

    // A template's parts: literal text and field marks "#field#" or
    // "#@field#" (an identifier). A '#' that opens no mark stays text.
    struct TPart {
        QString text;  // the literal, or the field's name
        bool field = false;
        bool identifier = false;
    };
    static std::vector<TPart> parseTemplate(const QString& text);

    // The identifier a record gets from the plan's template: the run of 'T'
    // takes the table id, the 'I's the record id, both decimal and padded
    // with zeros; zx::Error when a number is longer than its run.
    static QString identifierFromTemplate(const QString& pattern, qint64 tableId, qint64 recordId);

    // A table name that may stand in a statement as it is.
    static bool plainTableName(const QString& name);
    // The table each *_id column of table refers to by its foreign key, by
    // the column's upper-case name.
    static QHash<QString, qint64> referencedTables(TFbDatabase& db, TFbTransaction& tr, const QString& table);

    // XML text: the five special characters as entities.
    static QString escaped(const QString& text);

    // The message's file name: node codes reduced to letters, digits, '-' and '_'.
    static QString fileName(const QString& fromNode, const QString& toNode, qint64 messageNo);
};

} // namespace zx
