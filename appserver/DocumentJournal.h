#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>

#include <utility>
#include <vector>

namespace zx {

// Documents are the rows of the tables that tbTable registers as documents
// (tableType_id 3). For each of them the server keeps:
// - its row in tbDocJourn (key "<table id>-<id>"), moved by a trigger built
//   from the columns the table has: number, date, firm, client, amount,
//   currency, note, posted and deletion marks, whether posting left errors;
//   the author is the user logged in on the saving connection, the creation
//   time is stamped on insert and the saving time on every save;
// - its number: inserted without one (null or blank), it gets the next
//   number of its table's numerator (ZX_NEXT_DOCNO);
// - the posting sequence: a posted document saved while a later one is
//   posted moves the break date back (tbPostingBreak).
// Installing is idempotent: triggers whose text is current are left alone,
// triggers of tables that are no longer documents are dropped, journal rows
// missing for existing documents are added and rows of vanished documents
// removed. A database without the journal tables is left as it is.
void InstallDocumentMachinery(TFbDatabase& db);

// The id of a document table by its name as written or as the catalogue
// keeps it; 0 when the table is not a document table.
int DocumentTableId(TFbDatabase& db, TFbTransaction& tr, const QString& table);

// Runs the posting rule of each document (its table's <table>_post) in tr
// and stores the rule's messages in its actError, null when the rule passes
// or the document is not posted. Rows of tables that are not documents are
// skipped.
void PostSavedDocuments(TFbDatabase& db, TFbTransaction& tr,
                        const std::vector<std::pair<QString, qint64>>& tableAndKey);
void PostDocument(TFbDatabase& db, TFbTransaction& tr, int tableId, qint64 docId);

// Marks an unposted document as posted (a table without the posted flag has
// only posted documents).
void SetDocumentPosted(TFbDatabase& db, TFbTransaction& tr, int tableId, qint64 docId);

// The connection's user as the journal triggers read it for the author.
void SetSessionUser(TFbDatabase& db, int userId);

// Marks tr as a reposting: its saves move no posting break.
void MarkReposting(TFbDatabase& db, TFbTransaction& tr);

// Reposts every posted document of the journal not marked deleted by its
// rule, in the order a reposting of the whole history takes them (date,
// table, id), as one reposting: the posting break stays where it was. A
// database without the journal or the posting is left as it is.
void RepostHistory(TFbDatabase& db);

} // namespace zx
