#pragma once

#include "tasks/exchange/ExchangeConverterRules.h"

#include <QString>

namespace zx {

// The rows of an outside database that a converter takes: the SQL text run
// over ODBC with the connection string the user typed (a data source name,
// or "DRIVER=...;..." pairs). Connection and SQL errors are raised with the
// driver's own text; a result beyond kMaxConverterCells cells is refused
// rather than filling the memory.
constexpr qint64 kMaxConverterCells = 20'000'000;
TConverterData RunConverterQuery(const QString& connectionString, const QString& sql);

} // namespace zx
