#include "appserver/tests/DocumentServerTest.h"

#include "core/data/JTable.h"
#include "testsupport/ConnectionKit.h"

#include <QLatin1String>
#include <QStringList>
#include <QTime>

namespace zx::test {

QString SqlMoment(const QDateTime& dt)
{
    return QStringLiteral("'%1'").arg(dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

QString SqlDay(const QDate& d)
{
    return QStringLiteral("'%1'").arg(d.toString(Qt::ISODate));
}

void DocumentServerTest::exec(const QString& sql)
{
    RunSQL(*client, sql);
}

QString DocumentServerTest::value(const QString& sql)
{
    return FirstRowText(*client, sql);
}

QString DocumentServerTest::tableId(const char* name)
{
    return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name)));
}

void DocumentServerTest::addWarehouse(int id, const QString& name)
{
    exec(QStringLiteral("insert into tbWarehouse (id, name) values (%1, '%2')").arg(id).arg(name));
}

void DocumentServerTest::addBatch(const WarehouseBatch& b)
{
    const auto quantity = [](double q) { return q ? QString::number(q) : QStringLiteral("null"); };
    exec(QStringLiteral("insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                        "nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, "
                        "quantity_out) values ((select id from tbTable where name = 'tbDocEntrance'), 990000, "
                        "'ТЕСТ', %1, %2, %3, %4, 1, %5, '%6', %7, %8, %9)")
             .arg(SqlMoment(DemoAt(b.days, QTime(10, 0))))
             .arg(b.firm)
             .arg(b.warehouse)
             .arg(b.item)
             .arg(b.keepingDays ? SqlDay(DemoDay(b.keepingDays)) : QStringLiteral("null"))
             .arg(b.journal)
             .arg(b.cost)
             .arg(quantity(b.in), quantity(b.out)));
}

qint64 DocumentServerTest::save(const char* table, qint64 id,
                                const std::vector<std::pair<const char*, TJValue>>& fields)
{
    TJTable doc;
    doc.JClient = client.get();
    doc.TableName = QLatin1String(table);
    QStringList names{QStringLiteral("id")};
    for (const auto& f : fields)
        names << QLatin1String(f.first);
    doc.PostedFields = names.mid(1);
    doc.SQL = {QStringLiteral("select %1 from %2 where id = %3").arg(names.join(u','), doc.TableName).arg(id)};
    doc.selectFromDB(30);
    if (id < 0)
        doc.append();
    else
        doc.edit();
    for (const auto& [name, v] : fields) {
        TField* f = doc.fieldByName(QLatin1String(name));
        if (v.isNull())
            f->clear();
        else
            f->setValue(v);
    }
    const qint64 saved = doc.applyToDB();
    doc.post();
    return id < 0 ? saved : id;
}

} // namespace zx::test
