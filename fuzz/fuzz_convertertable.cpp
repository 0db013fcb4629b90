// A table pasted into the exchange plan converter comes from any program's
// clipboard: it must split into rows of equal width whatever it holds, and
// convert into a message without a failure of its own.
#include "core/text/Error.h"
#include "tasks/ExchangeConverterRules.h"

#include <QBuffer>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const zx::TConverterData table = zx::SplitPastedTable(text);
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
