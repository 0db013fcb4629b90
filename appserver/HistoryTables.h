#pragma once

#include "appserver/NameCase.h"
#include "appserver/base/FbDatabase.h"

#include <QString>
#include <QStringList>

namespace zx {

// Change history. For every table that tbTable marks with hasHistoryTable = 1
// the server keeps a table named "h" + the table's name (htbUser for tbUser)
// with one row per change of a record:
//   id, tm (when), sys_ins and sys_user_id (when and by whom the record was
//   created), user_id (the user logged in on the changing connection), rec_id
//   (the record's id), isDeleted (1 when the change deleted the record) and,
//   for every field f of the table, old_<f>, new_<f> (same type, blobs
//   included) and ch_<f> (1 when the change touched f).
// A record's creation is not a history row: the table itself gets sys_ins and
// sys_user_id where it lacks them, filled on insert with the time and the
// session's user unless the statement gave them. Triggers after update and
// delete write the rows: an update those fields whose value differs, and an
// update that changes no field (the creation columns are not fields of the
// history) writes nothing; a deletion writes its old values with
// isDeleted = 1. Secrets (a field "password") are never copied.
//
// Installing is idempotent and extends what an older start made: missing
// history tables are created, fields added to a table since get their
// columns, triggers whose text is stale are rebuilt, triggers of tables whose
// history was switched off are dropped (their history tables stay).
// A table whose history would need a name longer than Firebird's 31
// characters gets no history, since a shortened name would no longer say
// which field it keeps; the returned texts say which tables and why.
// A database without tbTable is left as it is.
// names: the written names to use and extend, the caller storing them; when
// null, those stored in the database, stored back.
QStringList InstallHistoryMachinery(TFbDatabase& db, TNameCase* names = nullptr);

// Whether a table name as the catalogue keeps it is the history table of
// another user table ("HTBUSER" beside "TBUSER").
bool IsHistoryTableName(const QString& engineName, const QStringList& userTables);

} // namespace zx
