// What the task card reads of a type's metadata and a task's stored values:
// any pair of texts gives rows or a message, and the values the card writes
// read back into the same rows. A start time typed through the mask is
// checked or refused, never worse.
#include "core/services/StepFormats.h"
#include "core/text/Error.h"
#include "tasks/steps/StepCardRows.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line feed splits the input into the metadata and the values.
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    const QString metadataText = split < 0 ? text : text.left(split);
    const QString valuesText = split < 0 ? text : text.mid(split + 1);
    try {
        const std::vector<zx::TStepParam> metadata = zx::ReadStepMetadata(metadataText);
        const std::vector<zx::TStepCardRow> rows = zx::StepCardRows(metadata, valuesText);
        const std::vector<zx::TStepCardRow> again = zx::StepCardRows(metadata, zx::StepCardParamsText(rows));
        if (again.size() != rows.size())
            __builtin_trap();
        // Names that differ in letter case only share their values by the
        // join's rule; the round trip holds for distinct names.
        QStringList names;
        for (const zx::TStepParam& p : metadata)
            names << p.name.toLower();
        names.removeDuplicates();
        if (names.size() == qsizetype(metadata.size()))
            for (size_t i = 0; i < rows.size(); ++i)
                if (again[i].value != rows[i].value || again[i].expression != rows[i].expression ||
                    again[i].isExpression != rows[i].isExpression || again[i].hidden != rows[i].hidden)
                    __builtin_trap();
        for (const zx::TStepCardRow& r : rows) {
            try {
                (void)zx::StepCardRowText(r, QLatin1Char(','));
            } catch (const zx::Error&) {
            }
        }
    } catch (const zx::Error&) {
    }
    QStringList times;
    for (const QString& part : text.left(4096).split(QStringLiteral(", "))) {
        try {
            times << zx::StepCardTimeChecked(part);
        } catch (const zx::Error&) {
        }
    }
    (void)zx::StepCardTimesText(times);
    return 0;
}
