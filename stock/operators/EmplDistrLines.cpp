/*
 * Reworks the goods lines and the machine lines of an operator issue as two in-memory line sets.
 * Each action holds a guard object while it walks, edits or replaces lines, and the guard's
 * destructor gives the controls or the position back on return and on an exception alike. The two
 * sets meet in base units, quantity times coeff: expiry dates flow from goods lines to machine
 * lines, and quantities flow back from machine lines to goods lines. A null keepingTime marks a
 * line without a date throughout, so a forecast's zero days are stored as null.
 */
#include "stock/operators/EmplDistrLines.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "stock/rules/GoodsDocuments.h"
#include "stock/rules/GoodsLineRules.h"

#include <QScopeGuard>

#include <utility>
#include <vector>

namespace zx {

namespace {

// The lines' position and controls, given back however the work ends.
class TEmplDistrPosition {
public:
    // Push and pop must pair up, so the guard's scope has to end before code that picks a current
    // line itself, as at the end of fillFromDistribution.
    explicit TEmplDistrPosition(TJTable& lines) : m_lines(lines) { m_lines.pushPosition(); }
    ~TEmplDistrPosition() { m_lines.popPosition(); }
    // Not copyable: a second copy would pop a position that was pushed once.
    TEmplDistrPosition(const TEmplDistrPosition&) = delete;
    TEmplDistrPosition& operator=(const TEmplDistrPosition&) = delete;

private:
    TJTable& m_lines;
};

// Controls off while the lines are replaced; the first line current after.
class TEmplDistrRefill {
public:
    // No position is saved here, because fill deletes the old lines and leaves nothing to come
    // back to.
    explicit TEmplDistrRefill(TJTable& lines) : m_lines(lines) { m_lines.disableControls(); }
    ~TEmplDistrRefill()
    {
        m_lines.enableControls();
        // A closed set or an answer without rows has no line to make current.
        if (m_lines.active() && !m_lines.isEmpty())
            m_lines.first();
    }
    TEmplDistrRefill(const TEmplDistrRefill&) = delete;
    TEmplDistrRefill& operator=(const TEmplDistrRefill&) = delete;

private:
    TJTable& m_lines;
};

// Posts an edit still open on the current line, so that the following walk reads the typed value.
// Callers do this before they take the position guard.
void postPending(TDataSet& lines)
{
    if (lines.isEditing())
        lines.post();
}

// Goes to the last line again before each deletion, so neither the starting position nor the place
// a deletion leaves the cursor matters.
void deleteAll(TJTable& lines)
{
    while (!lines.isEmpty()) {
        lines.last();
        lines.deleteRecord();
    }
}

// Zero or negative days give null instead of a date. distributeByKeepingTime and sameGoods tell
// dated from undated lines by null, so a stored 0 would count as a date of its own.
TJValue keepingOf(double days)
{
    return days > 0 ? TJValue::fromDays(days) : TJValue();
}

void setGoodsPart(TDataSet& t, const TEmplDistrGoodsRow& row)
{
    TGoodsDocuments::set(t, "nomenclature_id", TJValue(row.nomenclatureId));
    TGoodsDocuments::set(t, "nomenclature", row.nomenclature.isEmpty() ? TJValue() : TJValue(row.nomenclature));
    TGoodsDocuments::set(t, "quantity", TJValue(row.quantity));
    TGoodsDocuments::set(t, "okei_id", row.okeiId ? TJValue(row.okeiId) : TJValue());
    TGoodsDocuments::set(t, "okei", row.okei.isEmpty() ? TJValue() : TJValue(row.okei));
    TGoodsDocuments::set(t, "keepingTime", keepingOf(row.keepingTime));
    // With 1, a quantity of 12 is also 12 in base units once it is multiplied by coeff; without a
    // coefficient fillFromDistribution would refuse the line.
    TGoodsDocuments::set(t, "coeff", TJValue(1.0));
}

} // namespace

bool TEmplDistrLines::sameGoods(const TDataSet& g, const TDataSet& v)
{
    return TGoodsDocuments::id(g, "nomenclature_id") == TGoodsDocuments::id(v, "nomenclature_id")
           && sameGoodsValue(TGoodsDocuments::value(g, "keepingTime"), TGoodsDocuments::value(v, "keepingTime"));
}

void TEmplDistrLines::fill(TJTable& goods, TJTable& vms, const TEmplDistr& answer)
{
    {
        TEmplDistrRefill refill(goods);
        deleteAll(goods);
        for (const TEmplDistrGoodsRow& row : answer.goods) {
            goods.append();
            setGoodsPart(goods, row);
            goods.post();
        }
    }
    TEmplDistrRefill refill(vms);
    deleteAll(vms);
    for (const TEmplDistrVmRow& row : answer.vms) {
        vms.append();
        setGoodsPart(vms, row);
        TGoodsDocuments::set(vms, "vm_id", TJValue(row.vmId));
        TGoodsDocuments::set(vms, "vm", row.vm.isEmpty() ? TJValue() : TJValue(row.vm));
        TGoodsDocuments::set(vms, "point_id", TJValue(row.pointId));
        TGoodsDocuments::set(vms, "point", row.point.isEmpty() ? TJValue() : TJValue(row.point));
        if (row.outQuantity != 0)
            TGoodsDocuments::set(vms, "out_quantity", TJValue(row.outQuantity));
        vms.post();
    }
}

void TEmplDistrLines::zeroQuantities(TJTable& goods)
{
    postPending(goods);
    TEmplDistrPosition keep(goods);
    for (goods.first(); !goods.eof(); goods.next()) {
        if (TGoodsDocuments::number(goods, "quantity") == 0)
            continue;
        goods.edit();
        goods.fieldByName(QStringLiteral("quantity"))->setAsFloat(0);
        goods.post();
    }
}

void TEmplDistrLines::deleteZeroLines(TJTable& goods)
{
    postPending(goods);
    TEmplDistrPosition keep(goods);
    // From the last: a deletion leaves the rows before it where they were.
    for (int row = goods.recordCount(); row >= 1; --row) {
        // Record numbers start at 1. With quantities 0, 0, 5 the walk keeps row 3, then deletes
        // row 2 and row 1; upwards, the second zero would slide into row 1 and be missed.
        goods.setRecNo(row);
        if (TGoodsDocuments::number(goods, "quantity") == 0)
            goods.deleteRecord();
    }
}

void TEmplDistrLines::distributeByKeepingTime(TJTable& goods, TJTable& vms)
{
    postPending(goods);
    postPending(vms);
    TEmplDistrPosition keepGoods(goods);
    TEmplDistrPosition keepVms(vms);
    // Undated means free in the pass below, so a date left from an earlier run would keep its
    // machine line out of the distribution.
    for (vms.first(); !vms.eof(); vms.next()) {
        if (TGoodsDocuments::isNull(vms, "keepingTime"))
            continue;
        vms.edit();
        vms.fieldByName(QStringLiteral("keepingTime"))->clear();
        vms.post();
    }
    for (goods.first(); !goods.eof(); goods.next()) {
        if (TGoodsDocuments::isNull(goods, "keepingTime"))
            continue;
        const qint64 item = TGoodsDocuments::id(goods, "nomenclature_id");
        const TJValue keeping = TGoodsDocuments::value(goods, "keepingTime");
        // Need and restricted_quantity are compared in base units. A goods line of 5 with coeff 2
        // needs 10; if its item's machine lines hold 6 and 7, the first is dated whole and leaves
        // 4, the second is cut to 4, and an undated copy of 3 is appended. Need left over when the
        // machine lines run out is dropped.
        double need = TGoodsDocuments::number(goods, "quantity") * TGoodsDocuments::number(goods, "coeff");
        for (vms.first(); need > 0 && !vms.eof(); vms.next()) {
            const double restricted = TGoodsDocuments::number(vms, "restricted_quantity");
            if (TGoodsDocuments::id(vms, "nomenclature_id") != item || !TGoodsDocuments::isNull(vms, "keepingTime")
                || restricted <= 0)
                continue;
            vms.edit();
            TGoodsDocuments::set(vms, "keepingTime", keeping);
            if (need >= restricted) {
                vms.post();
                need -= restricted;
                continue;
            }
            vms.fieldByName(QStringLiteral("restricted_quantity"))->setAsFloat(need);
            vms.post();
            // The rest of the machine's share waits undated for a later line.
            std::vector<std::pair<int, TJValue>> copy;
            // Values are read before append, which makes the new line current. The id is left out
            // so that the copy does not carry the key of the cut line.
            for (int i = 0; i < vms.fieldCount(); ++i) {
                const TField* f = vms.field(i);
                if (f->fieldName().compare(QLatin1String("id"), Qt::CaseInsensitive) != 0 && !f->calculated()
                    && !f->lookup())
                    copy.emplace_back(i, f->value());
            }
            vms.append();
            for (const auto& [i, value] : copy) {
                if (value.isNull())
                    vms.field(i)->clear();
                else
                    vms.field(i)->setValue(value);
            }
            TGoodsDocuments::set(vms, "keepingTime", TJValue());
            // The cut line keeps the whole quantity; repeated in the copy, it would be counted
            // twice by fillFromDistribution.
            TGoodsDocuments::set(vms, "quantity", TJValue(0.0));
            TGoodsDocuments::set(vms, "restricted_quantity", TJValue(restricted - need));
            vms.post();
            need = 0;
        }
    }
}

void TEmplDistrLines::fillFromDistribution(TJTable& goods, TJTable& vms, const std::function<void()>& missingUnit)
{
    postPending(goods);
    postPending(vms);
    {
        TEmplDistrPosition keepGoods(goods);
        TEmplDistrPosition keepVms(vms);
        deleteAll(goods);
        for (vms.first(); !vms.eof(); vms.next()) {
            const double coeff = TGoodsDocuments::number(vms, "coeff");
            if (coeff == 0) {
                deleteAll(goods);
                // The callback runs before the item's name is read for the message, so it must
                // leave vms on this line.
                if (missingUnit)
                    missingUnit();
                throw Error(TranslateFmt(QStringLiteral("Не указана единица измерения для товара \"%\"."),
                                         {TGoodsDocuments::value(vms, "nomenclature").toString()}));
            }
            bool found = false;
            for (goods.first(); !goods.eof(); goods.next()) {
                if (sameGoods(goods, vms)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                goods.edit();
            } else {
                goods.append();
                for (const char* name :
                     {"nomenclature_id", "nomenclature", "parent_nomenclature", "keepingTime", "okei_id", "okei", "coeff"})
                    TGoodsDocuments::set(goods, name, TGoodsDocuments::value(vms, name));
                TGoodsDocuments::set(goods, "quantity", TJValue());
            }
            // The first machine line of an item and date sets the goods line's unit. With 3 at
            // coeff 10, then 5 at coeff 1, the quantity goes from 3 to 3 + 5 / 10 = 3.5, while
            // vmQuantity reaches 35. goodsCoeff cannot be 0: it was copied from a machine line
            // that passed the check above.
            const double base = TGoodsDocuments::number(vms, "quantity") * coeff;
            const double goodsCoeff = TGoodsDocuments::number(goods, "coeff");
            TGoodsDocuments::set(goods, "quantity",
                                 TJValue(TGoodsDocuments::number(goods, "quantity") + base / goodsCoeff));
            TGoodsDocuments::set(goods, "vmQuantity", TJValue(TGoodsDocuments::number(goods, "vmQuantity") + base));
            goods.post();
        }
    }
    // The guards are gone by now, and the position saved for goods belonged to a deleted line, so
    // the first new line is made current.
    if (!goods.isEmpty())
        goods.first();
}

} // namespace zx
