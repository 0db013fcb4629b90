#pragma once

#include <functional>

namespace zx {

class TDataSet;
class TJTable;
struct TEmplDistr;

// The two pages of an issue to an operator as the card's actions rework
// them in memory: the goods lines (nomenclature_id, nomenclature,
// keepingTime, quantity, okei_id, okei, coeff, vmQuantity) and the machine
// lines (the same goods fields and vm_id, vm, point_id, point,
// restricted_quantity, out_quantity). Nothing reaches the server until the
// card is saved. Each works with the lines' controls off and gives the
// lines their position back, however it ends.
class TEmplDistrLines {
public:
    // Both pages replaced by the server's forecast (request 1021): every
    // line deleted from the last, then a line per row of the answer in the
    // answer's unit (coefficient 1); an out quantity only where it is not 0.
    static void fill(TJTable& goods, TJTable& vms, const TEmplDistr& answer);

    // Every goods line whose quantity is not 0 gets 0.
    static void zeroQuantities(TJTable& goods);
    // The goods lines of quantity 0 (or none) go, walked from the last.
    static void deleteZeroLines(TJTable& goods);

    // The expiry dates of the goods lines spread over the machine lines:
    // the machine lines lose theirs, then each dated goods line, in order,
    // dates the undated machine lines of its item that have a restricted
    // quantity, in order, until its base quantity is spent; a machine line
    // that takes the last of it is cut there, its remainder going to an
    // undated copy with quantity 0 that a later goods line may date.
    static void distributeByKeepingTime(TJTable& goods, TJTable& vms);

    // The goods lines made anew from the machine lines: one per item and
    // expiry date (two lines without a date are one, as the page's join of
    // the two pages has it), its quantity their base quantities in its own
    // unit. A machine line without a unit coefficient leaves the goods page
    // empty, calls missingUnit (the card shows the machine page) and raises
    // "Не указана единица измерения для товара "<item>".".
    static void fillFromDistribution(TJTable& goods, TJTable& vms, const std::function<void()>& missingUnit);

    // Goods line g wants v's item at v's expiry date: same item, and the
    // same date or neither has one.
    static bool sameGoods(const TDataSet& g, const TDataSet& v);
};

} // namespace zx
