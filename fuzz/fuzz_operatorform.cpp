// An operator's form is whatever the handheld (or anyone posing as it) sent
// to the server; the card reads it into its pages.
#include "core/text/Error.h"
#include "fleet/documents/OperatorFormXml.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const zx::TOperatorFormXml form(text);
        (void)form.note();
        (void)form.complaintAmount();
        (void)form.snackInventory();
        const QList<int> ids = form.nomenclatureIds();
        // Whatever the form holds, the statement names whole numbers only.
        const QString sql = zx::operatorFormNamesSql(ids);
        for (QChar c : sql.mid(sql.indexOf(QLatin1Char('(')) + 1))
            if (!c.isDigit() && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char(')'))
                __builtin_trap();
        QHash<int, QString> names;
        for (int id : ids)
            names.insert(id, QString::number(id));
        (void)zx::operatorFormProductRows(form, names);
        (void)zx::operatorFormMaterialRows(form, names);
    } catch (const zx::Error&) {
    }
    return 0;
}
