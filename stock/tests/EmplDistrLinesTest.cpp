// The two pages of an issue to an operator reworked in memory, as the card's
// actions do: the server's forecast taken in, quantities zeroed and zero
// lines dropped, expiry dates spread from the goods over the machines, and
// the goods made anew from the machines.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "stock/operators/EmplDistrLines.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

ZX_SUITE_LABELS(EmplDistrLines, "unit");

using namespace zx;

namespace {

// Expiry dates of the tests, as days from today.
constexpr int D = 10;
constexpr int E = 20;

TJValue distrDay(int days)
{
    return TJValue::fromDateTime(QDateTime(QDate::currentDate().addDays(days), QTime()));
}

// A line of either page: item, expiry date, quantity in its unit, the unit's
// coefficient and, on the machine page, the restricted quantity.
struct DistrLine {
    int item;
    std::optional<int> keeping;
    std::optional<double> quantity;
    std::optional<double> coeff = 1.0;
    std::optional<double> restricted = std::nullopt;
    int vm = 0;
};

// A page of the card: the fields its lines have, in memory.
class DistrPage {
public:
    explicit DistrPage(bool machines)
    {
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        t.addField(QStringLiteral("nomenclature_id"), TFieldType::Integer);
        t.addField(QStringLiteral("nomenclature"), TFieldType::String, 200);
        t.addField(QStringLiteral("parent_nomenclature"), TFieldType::String, 200);
        t.addField(QStringLiteral("keepingTime"), TFieldType::DateTime);
        t.addField(QStringLiteral("quantity"), TFieldType::Float);
        t.addField(QStringLiteral("okei_id"), TFieldType::Integer);
        t.addField(QStringLiteral("okei"), TFieldType::String, 30);
        t.addField(QStringLiteral("coeff"), TFieldType::Float);
        if (machines) {
            t.addField(QStringLiteral("vm_id"), TFieldType::Integer);
            t.addField(QStringLiteral("vm"), TFieldType::String, 200);
            t.addField(QStringLiteral("point_id"), TFieldType::Integer);
            t.addField(QStringLiteral("point"), TFieldType::String, 200);
            t.addField(QStringLiteral("restricted_quantity"), TFieldType::Float);
            t.addField(QStringLiteral("out_quantity"), TFieldType::Float);
        } else {
            t.addField(QStringLiteral("vmQuantity"), TFieldType::Float);
        }
        t.open();
    }
    void add(const DistrLine& l)
    {
        t.append();
        t.fieldByName(QStringLiteral("id"))->setAsInteger(++m_id);
        t.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(l.item);
        t.fieldByName(QStringLiteral("nomenclature"))->setAsString(QStringLiteral("Товар %1").arg(l.item));
        if (l.keeping)
            t.fieldByName(QStringLiteral("keepingTime"))->setValue(distrDay(*l.keeping));
        if (l.quantity)
            t.fieldByName(QStringLiteral("quantity"))->setAsFloat(*l.quantity);
        t.fieldByName(QStringLiteral("okei_id"))->setAsInteger(l.coeff && *l.coeff != 1 ? 4 : 1);
        if (l.coeff)
            t.fieldByName(QStringLiteral("coeff"))->setAsFloat(*l.coeff);
        if (TField* r = t.findField(QStringLiteral("restricted_quantity")); r && l.restricted)
            r->setAsFloat(*l.restricted);
        if (TField* vm = t.findField(QStringLiteral("vm_id")))
            vm->setAsInteger(l.vm);
        t.post();
    }
    // "item keeping quantity [restricted]" per line, in order; "-" for none.
    QStringList rows()
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next()) {
            QString keeping = QStringLiteral("-");
            const TField* k = t.fieldByName(QStringLiteral("keepingTime"));
            if (!k->isNull()) {
                const int days = int(QDate::currentDate().daysTo(k->asDateTime().date()));
                keeping = days == D ? QStringLiteral("D") : days == E ? QStringLiteral("E") : QString::number(days);
            }
            QString row = QStringLiteral("%1 %2 %3").arg(t.fieldByName(QStringLiteral("nomenclature_id"))->asInteger())
                              .arg(keeping, number("quantity"));
            if (t.findField(QStringLiteral("restricted_quantity")))
                row += u' ' + number("restricted_quantity");
            out << row;
        }
        return out;
    }
    QString number(const char* name)
    {
        const TField* f = t.fieldByName(QLatin1String(name));
        return f->isNull() ? QStringLiteral("-") : QString::number(f->asFloat());
    }

    TJTable t;

private:
    int m_id = 0;
};

} // namespace

// Each dated goods line dates the undated machine lines of its item that
// have a restricted quantity, in order, until its base quantity is spent;
// the machine line that takes the last of it is cut there and its rest left
// undated on a copy of quantity 0 that a later goods line can date. Machine
// dates the goods do not give are cleared first.
TEST(EmplDistrLines, KeepingTimesSpreadOverTheMachinesInTheirOrder)
{
    struct Case {
        const char* what;
        std::vector<DistrLine> goods;
        std::vector<DistrLine> vms;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"10 base units against restricted 4 and 8",
         {{1, D, 10}},
         {{1, {}, 4, 1, 4}, {1, {}, 8, 1, 8}},
         {"1 D 4 4", "1 D 8 6", "1 - 0 2"}},
        {"boxes of 12: 1 box against 5 and 9",
         {{1, D, 1, 12}},
         {{1, {}, 5, 1, 5}, {1, {}, 9, 1, 9}},
         {"1 D 5 5", "1 D 9 7", "1 - 0 2"}},
        {"a second dated line takes the rest of the cut one",
         {{1, D, 3}, {1, E, 5}},
         {{1, {}, 4, 1, 4}, {1, {}, 4, 1, 4}},
         {"1 D 4 3", "1 E 4 4", "1 E 0 1"}},
        {"a machine's old date goes; an undated goods line gives none",
         {{1, {}, 5}},
         {{1, E, 5, 1, 5}},
         {"1 - 5 5"}},
        {"other items, no restricted quantity and exact fits are left as they are",
         {{1, D, 4}},
         {{2, {}, 4, 1, 4}, {1, {}, 4, 1, std::nullopt}, {1, {}, 4, 1, 0}, {1, {}, 4, 1, 4}},
         {"2 - 4 4", "1 - 4 -", "1 - 4 0", "1 D 4 4"}},
        {"more goods than machines: all dated, nothing cut",
         {{1, D, 20}},
         {{1, {}, 4, 1, 4}, {1, {}, 8, 1, 8}},
         {"1 D 4 4", "1 D 8 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DistrPage goods(false);
        DistrPage vms(true);
        for (const DistrLine& l : c.goods)
            goods.add(l);
        for (const DistrLine& l : c.vms)
            vms.add(l);
        goods.t.first();
        TEmplDistrLines::distributeByKeepingTime(goods.t, vms.t);
        EXPECT_EQ(vms.rows(), c.expected);
        EXPECT_FALSE(vms.t.controlsDisabled());
        EXPECT_FALSE(goods.t.controlsDisabled());
    }
}

// The goods made anew from the machines: a line per item and expiry date,
// two undated lines of one item being one; its quantity the machines' base
// quantities in the unit of the first machine line of it.
TEST(EmplDistrLines, TheGoodsAreRebuiltFromTheMachines)
{
    struct Case {
        const char* what;
        std::vector<DistrLine> vms;
        QStringList goods;  // item keeping quantity
        QStringList spread; // vmQuantity per goods line
    };
    const std::vector<Case> cases = {
        {"two undated lines of one item merge",
         {{1, {}, 3, 1}, {1, {}, 5, 1}},
         {"1 - 8"},
         {"8"}},
        {"dated and undated stay apart, dates by item",
         {{1, D, 3}, {1, {}, 5}, {1, D, 2}, {2, D, 1}},
         {"1 D 5", "1 - 5", "2 D 1"},
         {"5", "5", "1"}},
        {"boxes and pieces in the unit of the first",
         {{1, {}, 2, 12}, {1, {}, 6, 1}},
         {"1 - 2.5"},
         {"30"}},
        {"a machine line of no quantity adds nothing",
         {{1, {}, std::nullopt, 1}, {1, {}, 4, 1}},
         {"1 - 4"},
         {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DistrPage goods(false);
        goods.add({7, {}, 99});
        DistrPage vms(true);
        for (const DistrLine& l : c.vms)
            vms.add(l);
        bool shown = false;
        TEmplDistrLines::fillFromDistribution(goods.t, vms.t, [&] { shown = true; });
        EXPECT_FALSE(shown);
        EXPECT_EQ(goods.t.recNo(), 1) << "the first goods line is current";
        QStringList rows;
        QStringList spread;
        for (const QString& row : goods.rows())
            rows << row.section(u' ', 0, 2);
        for (goods.t.first(); !goods.t.eof(); goods.t.next())
            spread << goods.number("vmQuantity");
        EXPECT_EQ(rows, c.goods);
        EXPECT_EQ(spread, c.spread);
    }
}

// A machine line without a unit coefficient: the goods page is left empty,
// the card is told to show the machines, and the error names the item.
TEST(EmplDistrLines, AMachineLineWithoutItsUnitLeavesTheGoodsEmpty)
{
    for (const std::optional<double> coeff : {std::optional<double>(), std::optional<double>(0.0)}) {
        DistrPage goods(false);
        goods.add({7, {}, 99});
        DistrPage vms(true);
        vms.add({1, {}, 3, 1});
        vms.add({2, {}, 3, coeff});
        bool shown = false;
        QString message;
        try {
            TEmplDistrLines::fillFromDistribution(goods.t, vms.t, [&] { shown = true; });
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QStringLiteral("Не указана единица измерения для товара \"Товар 2\"."));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(goods.t.isEmpty());
        EXPECT_EQ(vms.t.recordCount(), 2) << "the machines stay to be corrected";
        EXPECT_FALSE(goods.t.controlsDisabled());
        EXPECT_FALSE(vms.t.controlsDisabled());
    }
}

// "Обнулить количество товаров" and "Удалить товары с нулевым количеством":
// a page of zero lines only comes out empty; the position stays.
TEST(EmplDistrLines, ZeroQuantitiesAndZeroLines)
{
    DistrPage goods(false);
    for (const DistrLine& l : std::vector<DistrLine>{{1, {}, 0}, {2, {}, 3}, {3, {}, std::nullopt}, {4, {}, 0}, {5, D, 2}})
        goods.add(l);
    goods.t.setRecNo(2);
    TEmplDistrLines::deleteZeroLines(goods.t);
    EXPECT_EQ(goods.rows(), (QStringList{"2 - 3", "5 D 2"}));

    goods.t.setRecNo(2);
    TEmplDistrLines::zeroQuantities(goods.t);
    EXPECT_EQ(goods.rows(), (QStringList{"2 - 0", "5 D 0"}));
    TEmplDistrLines::deleteZeroLines(goods.t);
    EXPECT_TRUE(goods.t.isEmpty());
    EXPECT_FALSE(goods.t.controlsDisabled());
}

// The server's forecast replaces both pages: units as the server gives them
// at coefficient 1, a keeping time of 0 as none, an out quantity only where
// it is not 0.
TEST(EmplDistrLines, TheForecastReplacesBothPages)
{
    DistrPage goods(false);
    goods.add({7, {}, 99});
    DistrPage vms(true);
    vms.add({7, {}, 99, 1, 99});
    TEmplDistr answer;
    TEmplDistrGoodsRow chips{14, QStringLiteral("Чипсы"), 12, 1, QStringLiteral("шт"), 0};
    TEmplDistrGoodsRow water{12, QStringLiteral("Вода"), 48, 1, QStringLiteral("шт"),
                             distrDay(E).toDays()};
    answer.goods = {chips, water};
    TEmplDistrVmRow a;
    static_cast<TEmplDistrGoodsRow&>(a) = chips;
    a.vmId = 32;
    a.vm = QStringLiteral("ТА-32");
    a.pointId = 72;
    a.point = QStringLiteral("Точка 72");
    a.outQuantity = 0;
    TEmplDistrVmRow b = a;
    static_cast<TEmplDistrGoodsRow&>(b) = water;
    b.outQuantity = 3;
    answer.vms = {a, b};
    TEmplDistrLines::fill(goods.t, vms.t, answer);
    EXPECT_EQ(goods.t.recNo(), 1);
    EXPECT_EQ(vms.t.recNo(), 1);
    EXPECT_EQ(goods.rows(), (QStringList{"14 - 12", "12 E 48"}));
    EXPECT_EQ(vms.rows(), (QStringList{"14 - 12 -", "12 E 48 -"}));
    vms.t.first();
    EXPECT_TRUE(vms.t.fieldByName(QStringLiteral("out_quantity"))->isNull());
    EXPECT_EQ(vms.t.fieldByName(QStringLiteral("vm"))->asString(), "ТА-32");
    EXPECT_EQ(vms.t.fieldByName(QStringLiteral("coeff"))->asFloat(), 1);
    vms.t.next();
    EXPECT_EQ(vms.t.fieldByName(QStringLiteral("out_quantity"))->asFloat(), 3);
}
