// A table pasted into the exchange plan converter comes from any program's
// clipboard: it must split into rows of equal width whatever it holds, or be
// refused for its size with an error, and convert into a message without a
// failure of its own.
#include "core/text/Error.h"
#include "tasks/exchange/ExchangeConverterRules.h"

#include <QBuffer>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TConverterData table;
    try {
        table = zx::SplitPastedTable(text);
    } catch (const zx::Error&) {
        // Refused only for a line too wide or a padded table too large:
        // either takes more TABs or line breaks than a short text holds.
        if (text.size() <= zx::kMaxPastedColumns)
            __builtin_trap();
        return 0;
    }
    if (table.columnCount() > zx::kMaxPastedColumns
        || qint64(table.rows.size()) * table.columnCount() > zx::kMaxPastedCells)
        __builtin_trap();
    if (table.widths.size() < size_t(table.columnCount()))
        __builtin_trap();
    for (const auto& row : table.rows)
        if (row.size() != size_t(table.columnCount()))
            __builtin_trap();
    std::vector<zx::TConverterField> fields;
    zx::CompleteConverterFields(fields, table.names);
    if (fields.size() != size_t(table.columnCount()))
        __builtin_trap();
    zx::TConverterPlan plan;
    plan.fileTemplate = QStringLiteral("<M>#message#</M>");
    plan.dateTimeFormat = QStringLiteral("yyyy-MM-dd");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    zx::WriteConverterMessage(out, plan, QStringLiteral("1"), QStringLiteral("R"), fields, table);
    return 0;
}
