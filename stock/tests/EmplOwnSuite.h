#pragma once

// The operators' own documents over the suite's zx-server: operators of a
// test's own, with goods written straight into the operators' register.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "stock/tests/EmplDistrSuite.h"

namespace zx::test {

class EmplOwnSuite : public EmplDistrSuite {
protected:
    // A movement of a batch of item to the firm's operator (from him when
    // in is negative), dated at, its expiry date keepingDays from the demo's
    // today (0: none), each batch named by its posting document.
    void carry(int employeeId, int item, int keepingDays, double in, const QDateTime& at, const char* name = "Т-1",
               double cost = 10)
    {
        exec(QStringLiteral("insert into tbRegEmplGoods (table_id, docId, docNo, docDt, firm_id, employee_id, "
                            "nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, "
                            "quantity_out) values ((select id from tbTable where name = 'tbDocEmplDistr'), 990000, "
                            "'ТЕСТ', '%1', 1, %2, %3, (select base_okei_id from tbNomenclature where id = %3), %4, "
                            "'%5', %6, %7, %8)")
                 .arg(at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(employeeId)
                 .arg(item)
                 .arg(keepingDays ? QStringLiteral("'%1'").arg(demoDay(keepingDays).toString(Qt::ISODate))
                                  : QStringLiteral("null"))
                 .arg(QString::fromUtf8(name))
                 .arg(cost)
                 .arg(in > 0 ? QString::number(in) : QStringLiteral("null"))
                 .arg(in < 0 ? QString::number(-in) : QStringLiteral("null")));
    }
    // What the operator holds of item now, in base units.
    QString held(int employeeId, int item)
    {
        return value(QStringLiteral("select ZX_QUANTITY_TEXT(coalesce(sum(coalesce(quantity_in, 0) - "
                                    "coalesce(quantity_out, 0)), 0)) from tbRegEmplGoods where employee_id = %1 and "
                                    "nomenclature_id = %2")
                         .arg(employeeId)
                         .arg(item));
    }

    static TJTable* page(TfmCard* c, const QString& caption) { return c->getTableByPage(caption); }
    static TJTable* lines(TfmCard* c) { return page(c, QStringLiteral("Товары")); }
    static double num(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0;
    }
    static void action(TfmCard* c, const QString& frame, const QString& caption)
    {
        c->fmInterface()->doActionClick(c, frame, caption);
    }
    static bool line(TJTable& l, int item) { return l.locate(QStringLiteral("nomenclature_id"), TJValue(item)); }
};

} // namespace zx::test
