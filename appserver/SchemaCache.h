#pragma once

#include <QString>

namespace zx {

class TFbDatabase;
class TFbTransaction;

// Every client asks for the schema document when it first needs a table's
// fields; writing it reads every field of every table, half a second of a
// server's time at each login. The database counts the changes it is written
// from instead: each committed DDL statement, and each row written to
// tbTable, tbTableRegister, tbFieldCaption or tbNameCase, leaves a row in
// tbSchemaChange in its own transaction. Two transactions that see the same
// number of rows there see the same schema, so a document written for one
// serves the other.

// Creates tbSchemaChange and the triggers that fill it, where missing; the
// triggers of the catalogue tables only for those that exist. A database
// without them is answered without the cache.
void InstallSchemaChangeMachinery(TFbDatabase& db);

// Forgets the changes counted so far: for a database nobody is attached to
// yet (its rows only matter against documents written while it is open).
void ClearSchemaChanges(TFbDatabase& db);

// The document of a database as it was made, no change counted since it
// was cleared; empty for any other.
QString PristineSchemaXml(TFbDatabase& db);
// Takes a document written by PristineSchemaXml for a database of which db
// is a copy, so that the copy's first client does not wait for it to be
// written again. Ignored once db counts a change.
void SeedSchemaXml(TFbDatabase& db, const QString& xml);

// SchemaXml's document for the view of tr. From the cache when tr sees the
// committed schema as a fresh snapshot does and a document of that snapshot
// was written in this process for this very database file; a transaction
// with its own uncommitted changes is answered from its own view, uncached.
QString CachedSchemaXml(TFbDatabase& db, TFbTransaction& tr);

} // namespace zx
