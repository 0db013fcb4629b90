#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

// The texts a delivery order builds from the schema: the base document
// chooser's condition, the derivation and fill queries by base table, the
// directory reads of a route entity. No window and no server: the schema is
// asked through a lookup.

// A table of the schema by name: its table id and caption; false when the
// schema has no such table.
using TDeliveryTableLookup = std::function<bool(const QString& name, int& tableId, QString& caption)>;

// The delivery order types the rules rely on.
enum TDeliveryOrderType { DeliveryPlacing = 1, DeliveryRemoval = 2, DeliveryEmplEntrance = 3, DeliveryGoods = 4 };

// True when |b - a| / max(|b|, 1) < 1e-10, worked out in extended precision;
// b is the reference value.
bool isSameFloat(double a, double b);

// The ten tables a base document may come from, in the order the chooser
// lists them.
const QStringList& deliveryOrderBaseTables();

// The journal chooser's condition over "tbDocJourn Main" for the current
// type ("@deliveryOrderType_id"): with no type every base table, else each
// type its own. A table the schema lacks is left out of every list, and a
// list left empty admits nothing (never "in ()").
QString deliveryOrderChooserCondition(const TDeliveryTableLookup& schema);

// A base document reference "<table id>-<document id>", both positive
// integers; false for anything else, ids untouched.
bool parseDeliveryOrderBase(const QString& reference, int& tableId, int& docId);

// The base table named by a table id among the ten; empty when the id names
// another table or none.
QString deliveryOrderBaseTable(int tableId, const TDeliveryTableLookup& schema);
// The type an order from that base table gets; 0 for a table outside the ten.
int deliveryOrderTypeOf(const QString& baseTable);

// The one-row query that derives firm, date and route from the base
// document; empty for a table outside the ten or missing from the schema
// (together with the warehouse, client and point tables it names).
QString deliveryOrderBaseQuery(const QString& baseTable, int docId, const TDeliveryTableLookup& schema);

// The query of the goods a base document carries; empty for a table outside
// the ten.
QString deliveryOrderFillQuery(const QString& baseTable, int docId);

// The contact details of a route entity by its field ("from_point_id",
// "to_client_id"...): phone, address, business_hours, person; empty for
// another field.
QString deliveryOrderDirectoryQuery(const QString& fieldName, qint64 id);

// The route fields a base document sets, in the order they are assigned.
const QStringList& deliveryOrderRouteFields();

} // namespace zx
