#pragma once

// The engine's plan of a statement a bench measured, read after zx-server
// stopped: the bench writes the statement into a file and starts itself
// again in a second mode that attaches the database alone, prepares the
// statement as the server prepares a client's text and prints its plan.

#include <QString>

namespace zx::bench {

// The second mode (--plan DB --sql-file FILE): prints "plan: ..." and
// "detailed plan:" with the engine's tree, then returns the exit code.
int printStatementPlan(const QString& database, const QString& sqlFile);

// The first mode's side: sql written into folder/fileName, this program run
// in the second mode over folder's zx.fdb, the plan printed under
// "the server's plan of <what>:".
void printPlanOfStoppedServer(const QString& folder, const QString& fileName, const QString& sql,
                              const QString& what);

} // namespace zx::bench
