/*
 * Reads Firebird's monitoring tables for the administrator and cancels another connection's
 * running statements on request. Each method runs one statement in the transaction that
 * transaction() fetches from its source, and the reading ones flatten the rows into values the
 * client takes by position. The attachment id that opens each group of serverThreads() is the
 * number by which interruptThread() finds the statements to stop.
 */
#include "appserver/MonitorRequests.h"

#include "appserver/base/RequestFailure.h"

#include <QDateTime>
#include <QStringList>

namespace zx {

std::vector<TJValue> TMonitorRequests::serverThreads()
{
    std::vector<TJValue> results;
    const auto rows = m_db.select(transaction(),
                                  "select mon$attachment_id, trim(coalesce(mon$remote_process, '')), "
                                  "trim(coalesce(mon$user, '')) || ' ' || trim(coalesce(mon$remote_address, '')), "
                                  "iif(mon$attachment_id = current_connection, 1, 0), "
                                  "(select count(*) from mon$statements s where s.mon$attachment_id = "
                                  "a.mon$attachment_id and s.mon$state = 1) "
                                  "from mon$attachments a where coalesce(mon$system_flag, 0) = 0 "
                                  "order by mon$attachment_id");
    // The row count goes first, then six values per connection in a fixed order: two connections
    // give 1 + 2 * 6 = 13 values. Adding or dropping one shifts everything behind it.
    results.push_back(TJValue(int(rows.size())));
    for (const TFbRow& row : rows) {
        results.push_back(TJValue(int(row[0].toInt64())));
        results.push_back(TJValue(row[1].toString().isEmpty() ? QStringLiteral("Соединение") : row[1].toString()));
        results.push_back(TJValue(row[2].toString().trimmed()));
        results.push_back(TJValue(0));
        results.push_back(TJValue(row[3].toInt() != 0));
        // The subquery counts active statements (state 1), and the load has two steps only: one
        // active statement still shows 0, two show 100.
        results.push_back(TJValue(row[4].toInt() > 1 ? 100 : 0));
    }
    return results;
}

// When the connection is idle, gone or our own, no row matches and the delete does nothing,
// without an error.
void TMonitorRequests::interruptThread(const TServerRequest& r)
{
    // Deleting a monitoring row cancels the statement it shows; our own
    // connection is never the one to stop.
    m_db.execute(transaction(),
                 "delete from mon$statements where mon$attachment_id = ? and mon$attachment_id <> current_connection "
                 "and mon$state = 1",
                 {TJValue(param(r, 0).toInt64())});
}

std::vector<TJValue> TMonitorRequests::dbStatistics()
{
    const auto rows = m_db.select(transaction(),
                                  "select d.mon$sweep_interval, d.mon$oldest_transaction, d.mon$next_transaction, "
                                  "d.mon$sql_dialect, d.mon$forced_writes, d.mon$read_only, d.mon$page_size, "
                                  "cast(d.mon$pages as bigint) * d.mon$page_size "
                                  "from mon$database d");
    if (rows.empty())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Статистика базы данных недоступна."));
    // Columns are read by their place in the select list, so a change there must be followed here.
    const TFbRow& d = rows[0];
    QStringList attributes{QStringLiteral("dialect %1").arg(d[3].toInt()),
                           QStringLiteral("page size %1").arg(d[6].toInt())};
    if (d[4].toInt() != 0)
        attributes << QStringLiteral("forced writes");
    if (d[5].toInt() != 0)
        attributes << QStringLiteral("read only");
    return {TJValue(d[0].toInt()),
            TJValue(d[1].toInt64()),
            TJValue(d[2].toInt64()),
            TJValue(attributes.join(QStringLiteral(", "))),
            TJValue(d[7].toInt64()),
            // The client divides the counters' growth by this clock's.
            TJValue(QDateTime::currentMSecsSinceEpoch())};
}

// Gives one text for all statements, each under a comment line with its attachment id; with
// nothing running it is a single empty text, not an empty list. Our own connection is left out, or
// this very query would show up.
std::vector<TJValue> TMonitorRequests::dbQueries()
{
    const auto rows = m_db.select(transaction(),
                                  "select s.mon$attachment_id, s.mon$sql_text from mon$statements s "
                                  "where s.mon$state = 1 and s.mon$attachment_id <> current_connection "
                                  "order by s.mon$attachment_id");
    QStringList texts;
    for (const TFbRow& row : rows)
        texts << QStringLiteral("-- %1\n%2").arg(row[0].toInt64()).arg(row[1].toString().trimmed());
    return {TJValue(texts.join(QStringLiteral("\n\n")))};
}

} // namespace zx
