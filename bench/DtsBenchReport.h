#pragma once

#include <QByteArray>

namespace zx {

// 2,000 products in three price lists and with their statistics, machine
// events and settings: about 20,000 lines, as a large snack machine reports.
// The report both audit benchmarks read, so that their figures compare.
QByteArray MakeBenchDtsReport(int products);

} // namespace zx
