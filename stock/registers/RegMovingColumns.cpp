#include "stock/registers/RegMovingColumns.h"

#include "core/query/DatabaseStructure.h"

namespace zx {

namespace {

bool isHidden(const QString& field)
{
    for (const char* name : {"id", "table_id", "docId", "docNo", "docDt_"})
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

std::vector<TRegMovingColumn> RegMovingColumns(const TTableStructure& reg, TDatabaseStructure& schema)
{
    std::vector<TRegMovingColumn> columns;
    for (const auto& f : reg.fields) {
        if (isHidden(f->name))
            continue;
        TRegMovingColumn c;
        c.field = f->name;
        c.caption = f->getCaption();
        if (!f->name.endsWith(QLatin1String("_id"), Qt::CaseInsensitive)) {
            columns.push_back(c);
            continue;
        }
        c.prefix = f->name.left(f->name.size() - 3);
        const qsizetype bar = c.prefix.lastIndexOf(QLatin1Char('_'));
        const QString entity = bar >= 0 ? c.prefix.mid(bar + 1) : c.prefix;
        const TTableStructure* ref = schema.getTable(QStringLiteral("tb") + entity);
        c.refTable = ref->name;
        if (ref->name.compare(QLatin1String("tbDocJourn"), Qt::CaseInsensitive) == 0) {
            c.kind = TRegMovingColumn::Kind::Journ;
        } else if (ref->tableType == TTableStructure::kDocumentTable) {
            c.kind = TRegMovingColumn::Kind::Document;
        } else if (const TFieldStructure* name = ref->findField(QStringLiteral("name"))) {
            c.kind = TRegMovingColumn::Kind::Lookup;
            c.nameCaption = name->getCaption();
        } else {
            continue;
        }
        columns.push_back(c);
    }
    return columns;
}

} // namespace zx
