// What the start of a task reads of a stored parameter text (document A) and
// of the server's parameter list (document B): any text gives rows or a
// message, and writing the rows back never leaves a parameter of B out.
#include "core/services/StepFormats.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "tasks/steps/StepStart.h"

#include <QDomDocument>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<zx::TStepParam> b;
    try {
        b = zx::ReadStepParamList(text);
    } catch (const zx::Error&) {
    }
    QDomDocument a;
    if (!a.setContent(text))
        a.setContent(QStringLiteral("<params/>"));
    QDomElement root = a.documentElement();
    (void)zx::StepStartAsksParams(root);
    try {
        const auto rows = zx::StepStartRows(root, b, [](const QString& e) { return zx::TJValue(e); });
        std::vector<std::optional<QString>> values(b.size());
        for (const zx::TStepStartRow& row : rows) {
            try {
                values[size_t(row.paramIndex)] = zx::StepStartStoredValue(row.param, row.text, QLocale::c());
            } catch (const zx::Error&) {
            }
        }
        zx::StepStartApply(root, b, values);
        for (const zx::TStepParam& p : b)
            if (zx::StepValueElement(root, p.name).isNull())
                __builtin_trap();
    } catch (const zx::Error&) {
    }
    return 0;
}
