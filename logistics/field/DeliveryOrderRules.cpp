#include "logistics/field/DeliveryOrderRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

QString quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The ids of those tables the schema has, joined by ",".
QString idList(const QStringList& tables, const TDeliveryTableLookup& schema)
{
    QStringList ids;
    for (const QString& name : tables) {
        int id = 0;
        QString caption;
        if (schema(name, id, caption))
            ids << QString::number(id);
    }
    return ids.join(QLatin1Char(','));
}

// "Main.table_id in (...)" over the ids, or a condition that admits nothing.
QString tableIn(const QString& ids)
{
    return ids.isEmpty() ? QStringLiteral("1 = 0") : QStringLiteral("Main.table_id in (") + ids + QStringLiteral(")");
}

struct TTableText {
    QString id;      // decimal
    QString caption; // quoted
};

// The route columns of one side; entity columns in the order warehouse,
// client, point, each id then name. A null expression is written "null".
struct TRouteSide {
    QString tableId, tableCaption;
    QString warehouseId, warehouse, clientId, client, pointId, point;
};

QString routeColumns(const QString& prefix, const TRouteSide& s, bool last)
{
    const auto col = [](const QString& expr, const QString& alias) {
        return QStringLiteral("   ") + (expr.isEmpty() ? QStringLiteral("null") : expr) + QStringLiteral(" as ") + alias;
    };
    QStringList cols = {col(s.tableId, prefix + QStringLiteral("table_id")),
                        col(s.tableCaption, prefix + QStringLiteral("table")),
                        col(s.warehouseId, prefix + QStringLiteral("warehouse_id")),
                        col(s.warehouse, prefix + QStringLiteral("warehouse")),
                        col(s.clientId, prefix + QStringLiteral("client_id")),
                        col(s.client, prefix + QStringLiteral("client")),
                        col(s.pointId, prefix + QStringLiteral("point_id")),
                        col(s.point, prefix + QStringLiteral("point"))};
    QString text;
    for (int i = 0; i < cols.size(); ++i)
        text += cols[i] + (last && i == cols.size() - 1 ? QStringLiteral(" ") : QStringLiteral(", "));
    return text;
}

// The point a placed machine came from: its latest posted placing or
// removal strictly before this placing.
QString placingFromPoint()
{
    return QStringLiteral("left join tbPoint FP On FP.id = (") + QStringLiteral("{O select point_id from (}")
           + QStringLiteral(" select {F first 1}{M top 1} point_id from (")
           + QStringLiteral("    select docDt, point_id from tbDocVmPlacing where docDt < Main.docDt and isActual = 1 "
                            "and vm_id = Main.vm_id ")
           + QStringLiteral("    union all ")
           + QStringLiteral("    select docDt, null from tbDocVmRemoval where docDt < Main.docDt and isActual = 1 and "
                            "vm_id = Main.vm_id ")
           + QStringLiteral(" ) X ") + QStringLiteral(" order by docDt desc ") + QStringLiteral("{O ) where rownum <= 1}")
           + QStringLiteral(")");
}

QString placingFromWarehouse()
{
    return QStringLiteral("left join tbWarehouse FW On FW.id = (") + QStringLiteral("{O select warehouse_id from (}")
           + QStringLiteral(" select {F first 1}{M top 1} warehouse_id from (")
           + QStringLiteral("    select docDt, null as warehouse_id from tbDocVmPlacing where docDt < Main.docDt and "
                            "isActual = 1 and vm_id = Main.vm_id ")
           + QStringLiteral("    union all ")
           + QStringLiteral("    select docDt, warehouse_id from tbDocVmRemoval where docDt < Main.docDt and isActual = "
                            "1 and vm_id = Main.vm_id ")
           + QStringLiteral(" ) X ") + QStringLiteral(" order by docDt desc ") + QStringLiteral("{O ) where rownum <= 1}")
           + QStringLiteral(")");
}

QString removalFromPoint()
{
    return QStringLiteral("left join tbPoint FP On FP.id = (") + QStringLiteral("{O select point_id from (}")
           + QStringLiteral(" select {F first 1}{M top 1} point_id from tbDocVmPlacing where docDt <= Main.docDt and "
                            "isActual = 1 and vm_id = Main.vm_id order by docDt desc ")
           + QStringLiteral("{O ) where rownum <= 1}") + QStringLiteral(")");
}

} // namespace

bool isSameFloat(double a, double b)
{
    const long double x = a;
    const long double y = b;
    return std::fabs(y - x) / std::max(std::fabs(y), 1.0L) < 1e-10L;
}

const QStringList& deliveryOrderBaseTables()
{
    static const QStringList tables = {
        QStringLiteral("tbDocEmplEntrance"), QStringLiteral("tbDocEntrance"), QStringLiteral("tbDocReturn"),
        QStringLiteral("tbDocShift"),        QStringLiteral("tbDocRequest"),  QStringLiteral("tbDocSale"),
        QStringLiteral("tbDocSaleReturn"),   QStringLiteral("tbDocVmRemoval"), QStringLiteral("tbDocVmPlacing"),
        QStringLiteral("tbDocEmplDistr")};
    return tables;
}

QString deliveryOrderChooserCondition(const TDeliveryTableLookup& schema)
{
    const QStringList& all = deliveryOrderBaseTables();
    QString text = QStringLiteral("@deliveryOrderType_id is null and ") + tableIn(idList(all, schema));
    const std::pair<int, const char*> own[] = {
        {DeliveryPlacing, "tbDocVmPlacing"}, {DeliveryRemoval, "tbDocVmRemoval"}, {DeliveryEmplEntrance, "tbDocEmplEntrance"}};
    for (const auto& [type, table] : own) {
        int id = 0;
        QString caption;
        // A type whose table the schema lacks admits nothing.
        if (!schema(QLatin1String(table), id, caption))
            continue;
        text += QStringLiteral(" or ") + QStringLiteral("@deliveryOrderType_id = ") + QString::number(type)
                + QStringLiteral(" and Main.table_id = ") + QString::number(id);
    }
    QStringList goods = all;
    goods.removeAll(QStringLiteral("tbDocVmRemoval"));
    goods.removeAll(QStringLiteral("tbDocVmPlacing"));
    const QString ids = idList(goods, schema);
    if (!ids.isEmpty())
        text += QStringLiteral(" or ") + QStringLiteral("@deliveryOrderType_id = ") + QStringLiteral("4")
                + QStringLiteral(" and Main.table_id in (") + ids + QStringLiteral(")");
    return text;
}

bool parseDeliveryOrderBase(const QString& reference, int& tableId, int& docId)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,9})-([0-9]{1,9})$"));
    const QRegularExpressionMatch m = shape.match(reference);
    if (!m.hasMatch())
        return false;
    const int t = m.captured(1).toInt();
    const int d = m.captured(2).toInt();
    if (t <= 0 || d <= 0)
        return false;
    tableId = t;
    docId = d;
    return true;
}

QString deliveryOrderBaseTable(int tableId, const TDeliveryTableLookup& schema)
{
    for (const QString& name : deliveryOrderBaseTables()) {
        int id = 0;
        QString caption;
        if (schema(name, id, caption) && id == tableId && tableId > 0)
            return name;
    }
    return QString();
}

int deliveryOrderTypeOf(const QString& baseTable)
{
    if (baseTable == QLatin1String("tbDocVmPlacing"))
        return DeliveryPlacing;
    if (baseTable == QLatin1String("tbDocVmRemoval"))
        return DeliveryRemoval;
    if (baseTable == QLatin1String("tbDocEmplEntrance"))
        return DeliveryEmplEntrance;
    return deliveryOrderBaseTables().contains(baseTable) ? DeliveryGoods : 0;
}

QString deliveryOrderBaseQuery(const QString& baseTable, int docId, const TDeliveryTableLookup& schema)
{
    if (deliveryOrderTypeOf(baseTable) == 0 || docId <= 0)
        return QString();
    TTableText wh, cl, pt;
    for (auto [name, out] : {std::pair{"tbWarehouse", &wh}, std::pair{"tbClient", &cl}, std::pair{"tbPoint", &pt}}) {
        int id = 0;
        QString caption;
        if (!schema(QLatin1String(name), id, caption))
            return QString();
        out->id = QString::number(id);
        out->caption = quoted(caption);
    }
    int id = 0;
    QString caption;
    if (!schema(baseTable, id, caption))
        return QString();

    const QString wJoin = QStringLiteral("left join tbWarehouse W On W.id = Main.warehouse_id ");
    const QString cJoin = QStringLiteral("left join tbClient C On C.id = Main.client_id ");
    const QString pJoin = QStringLiteral("left join tbPoint P On P.id = Main.point_id ");
    const QString vmJoin = QStringLiteral("left join tbVM VM On VM.id = Main.vm_id ");
    const auto warehouse = [&](const QString& idExpr, const QString& name) {
        return TRouteSide{wh.id, wh.caption, idExpr, name, {}, {}, {}, {}};
    };
    const auto client = [&](const QString& idExpr, const QString& name) {
        return TRouteSide{cl.id, cl.caption, {}, {}, idExpr, name, {}, {}};
    };
    const auto point = [&](const QString& idExpr, const QString& name) {
        return TRouteSide{pt.id, pt.caption, {}, {}, {}, {}, idExpr, name};
    };
    TRouteSide from, to;
    QString joins;
    QString docDt = QStringLiteral("Main.docDt");
    if (baseTable == QLatin1String("tbDocEmplEntrance")) {
        from = client(QStringLiteral("Main.client_id"), QStringLiteral("C.name"));
        to.tableId = QStringLiteral("cast(null as int)");
        joins = cJoin;
    } else if (baseTable == QLatin1String("tbDocEntrance")) {
        from = client(QStringLiteral("Main.client_id"), QStringLiteral("C.name"));
        to = warehouse(QStringLiteral("Main.warehouse_id"), QStringLiteral("W.name"));
        joins = wJoin + cJoin;
    } else if (baseTable == QLatin1String("tbDocReturn")) {
        from = warehouse(QStringLiteral("Main.warehouse_id"), QStringLiteral("W.name"));
        to = client(QStringLiteral("Main.client_id"), QStringLiteral("C.name"));
        joins = wJoin + cJoin;
    } else if (baseTable == QLatin1String("tbDocShift")) {
        from = warehouse(QStringLiteral("Main.out_warehouse_id"), QStringLiteral("FW.name"));
        to = warehouse(QStringLiteral("Main.in_warehouse_id"), QStringLiteral("TW.name"));
        joins = QStringLiteral("left join tbWarehouse FW On FW.id = Main.out_warehouse_id ")
                + QStringLiteral("left join tbWarehouse TW On TW.id = Main.in_warehouse_id ");
    } else if (baseTable == QLatin1String("tbDocRequest") || baseTable == QLatin1String("tbDocSale")) {
        from = warehouse(QStringLiteral("Main.warehouse_id"), QStringLiteral("W.name"));
        to = client(QStringLiteral("Main.client_id"), QStringLiteral("C.name"));
        joins = wJoin + cJoin;
        if (baseTable == QLatin1String("tbDocRequest"))
            docDt.clear();
    } else if (baseTable == QLatin1String("tbDocSaleReturn")) {
        from = client(QStringLiteral("Main.client_id"), QStringLiteral("C.name"));
        to = warehouse(QStringLiteral("Main.warehouse_id"), QStringLiteral("W.name"));
        joins = wJoin + cJoin;
    } else if (baseTable == QLatin1String("tbDocVmPlacing")) {
        from.tableId = QStringLiteral("case when FP.id is not null then ") + pt.id + QStringLiteral(" else ") + wh.id
                       + QStringLiteral(" end");
        from.tableCaption = QStringLiteral("case when FP.id is not null then ") + pt.caption
                            + QStringLiteral(" else ") + wh.caption + QStringLiteral(" end");
        from.warehouseId = QStringLiteral("FW.id");
        from.warehouse = QStringLiteral("FW.name");
        from.pointId = QStringLiteral("FP.id");
        from.point = QStringLiteral("FP.name");
        to = point(QStringLiteral("Main.point_id"), QStringLiteral("P.name"));
        joins = vmJoin + pJoin + placingFromPoint() + QLatin1Char(' ') + placingFromWarehouse() + QLatin1Char(' ');
    } else if (baseTable == QLatin1String("tbDocVmRemoval")) {
        from = point(QStringLiteral("FP.id"), QStringLiteral("FP.name"));
        to = warehouse(QStringLiteral("Main.warehouse_id"), QStringLiteral("W.name"));
        joins = vmJoin + removalFromPoint() + QLatin1Char(' ') + wJoin;
    } else if (baseTable == QLatin1String("tbDocEmplDistr")) {
        from = warehouse(QStringLiteral("W.id"), QStringLiteral("W.name"));
        to = point(QStringLiteral("P.id"), QStringLiteral("P.name"));
        joins = wJoin + pJoin;
    }
    const QString head = docDt.isEmpty() ? QStringLiteral("select Main.firm_id, F.name as firm, null as docDt, ")
                                         : QStringLiteral("select Main.firm_id, F.name as firm, Main.docDt, ");
    return head + routeColumns(QStringLiteral("from_"), from, false) + routeColumns(QStringLiteral("to_"), to, true)
           + QStringLiteral("from ") + baseTable + QStringLiteral(" Main ")
           + QStringLiteral("left join tbFirm F On F.id = Main.firm_id ") + joins + QStringLiteral("where Main.id = ")
           + QString::number(docId);
}

QString deliveryOrderFillQuery(const QString& baseTable, int docId)
{
    if (docId <= 0)
        return QString();
    const QString id = QString::number(docId);
    if (baseTable == QLatin1String("tbDocVmPlacing") || baseTable == QLatin1String("tbDocVmRemoval"))
        return QStringLiteral("select N.id as nomenclature_id, N.name as nomenclature, N.base_okei_id as okei_id, O.name "
                              "as okei,   VM.serialNumber as serialNumbers, null as keepingTime, MN.quantity, 1 as "
                              "coeff, N.base_weight as base_weight from ")
               + baseTable
               + QStringLiteral(" Main left join tbVM VM on VM.id = Main.vm_id left join tbVmModelNomenclature MN On "
                                "MN.vmModel_id = VM.vmModel_id inner join tbNomenclature N On N.id = MN.nomenclature_id "
                                "left join tbOkei O On O.id = N.base_okei_id where Main.id = ")
               + id;
    if (deliveryOrderTypeOf(baseTable) == 0)
        return QString();
    const QString link = QStringLiteral("doc") + baseTable.mid(5) + QStringLiteral("_id");
    const QString detail = baseTable + QStringLiteral("Detail");
    const QString extra = baseTable == QLatin1String("tbDocRequest") ? QStringLiteral(", null as keepingTime")
                                                                      : QString();
    return QStringLiteral("select Main.*, N.name as nomenclature, O.name as okei, '' as serialNumbers, N.base_weight as "
                          "base_weight")
           + extra + QStringLiteral(" from ") + detail
           + QStringLiteral(" Main left join tbNomenclature N On N.id = Main.nomenclature_id left join tbOkei O On O.id "
                            "= Main.okei_id where Main.")
           + link + QStringLiteral(" = ") + id;
}

QString deliveryOrderDirectoryQuery(const QString& fieldName, qint64 id)
{
    const QString f = fieldName.toLower();
    const QString key = QString::number(id);
    if (f == QLatin1String("from_warehouse_id") || f == QLatin1String("to_warehouse_id"))
        return QStringLiteral("select phones as phone, address, business_hours, '' as person from tbWarehouse where id = ")
               + key;
    if (f == QLatin1String("from_point_id") || f == QLatin1String("to_point_id"))
        return QStringLiteral("select phones as phone, address, timetable as business_hours, contactPerson as person "
                              "from tbPoint where id = ")
               + key;
    if (f == QLatin1String("from_client_id") || f == QLatin1String("to_client_id"))
        return QStringLiteral("select phones as phone, physicalAddress as address, business_hours, '' as person from "
                              "tbClient where id = ")
               + key;
    return QString();
}

const QStringList& deliveryOrderRouteFields()
{
    static const QStringList fields = {
        QStringLiteral("from_table_id"),  QStringLiteral("from_table"),     QStringLiteral("from_warehouse_id"),
        QStringLiteral("from_warehouse"), QStringLiteral("from_client_id"), QStringLiteral("from_client"),
        QStringLiteral("from_point_id"),  QStringLiteral("from_point"),     QStringLiteral("to_table_id"),
        QStringLiteral("to_table"),       QStringLiteral("to_warehouse_id"), QStringLiteral("to_warehouse"),
        QStringLiteral("to_client_id"),   QStringLiteral("to_client"),      QStringLiteral("to_point_id"),
        QStringLiteral("to_point")};
    return fields;
}

} // namespace zx
