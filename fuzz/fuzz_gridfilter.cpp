// Grid filters come from the per-user settings file, which the user (or a
// broken copy) may change by hand: whatever it holds must give a clean error
// or SQL whose literals are all closed.
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/XmlElement.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void buildSelection(zx::TSelection& sel)
{
    sel.from = QStringLiteral("tbGoods Main");
    sel.addCol(QStringLiteral("Main.id"));
    sel.addCol(QStringLiteral("Main.name"))->caption = QStringLiteral("Наименование");
    zx::TSelectionColumn* price = sel.addCol(QStringLiteral("Main.price"));
    price->band = QStringLiteral("Цены");
    price->caption = QStringLiteral("Цена");
    sel.addCol(QStringLiteral("Main.dt"))->caption = QStringLiteral("Дата");
    sel.addCol(QStringLiteral("coalesce(Main.note, '')"), QStringLiteral("note"))->caption = QStringLiteral("Примечание");
    sel.AddModalColumn(QStringLiteral("Main.group_id tbGroup{isFolder = 0} id name"), QStringLiteral("grp"));
    sel.getColumnByAlias(QStringLiteral("grp"))->caption = QStringLiteral("Группа");
}

void checkQuotes(const QString& sql)
{
    if (sql.count(u'\'') % 2 != 0) {
        std::fprintf(stderr, "unbalanced quotes: %s\n", sql.toUtf8().constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zx::TXmlElement filter;
    try {
        filter = zx::TXmlElement::parse(xml);
    } catch (const zx::Error&) {
        return 0;
    }
    for (const bool withParams : {false, true}) {
        zx::TSelection sel;
        buildSelection(sel);
        try {
            const QString sql = sel.getFilterSQL(filter, withParams);
            checkQuotes(sql);
            sel.additionalWhere = sql;
            // Every marker the filter wrote must find its parameter.
            if (withParams)
                (void)sel.prepareLoad();
        } catch (const zx::Error&) {
        }
        try {
            (void)sel.getFilterText(filter);
            (void)sel.getFilterText(filter, QStringLiteral("Цены"));
        } catch (const zx::Error&) {
        }
        sel.cleanFilter(filter);
    }
    return 0;
}
