/*
 * Holds the lines of a test receipt with a current row and an insertion flag, and turns them into
 * receipt positions. While the flag is up, the current row is the last line: append sets both, and
 * any later change of row drops the flag. Row -1 means no current line.
 */
#include "trade/fiscal/CashRegisterSaleLines.h"

#include <algorithm>

namespace zx {

TCashRegisterSaleLines::TLine TCashRegisterSaleLines::newLine()
{
    TLine l;
    l.id = m_counter++;
    l.product = QStringLiteral("Продукт ") + QString::number(l.id);
    l.quantity = 1;
    l.price = l.id * 10.0;
    return l;
}

void TCashRegisterSaleLines::reset()
{
    m_lines.clear();
    m_counter = 1;
    m_inserting = false;
    // Both lines draw a number from the counter, so the next one appended is number 3 at a price
    // of 30.
    TLine espresso = newLine();
    espresso.product = QStringLiteral("Эспрессо");
    espresso.price = 30;
    TLine cappuccino = newLine();
    cappuccino.product = QStringLiteral("Капучино");
    cappuccino.price = 50;
    m_lines = {espresso, cappuccino};
    m_current = 0;
}

void TCashRegisterSaleLines::append()
{
    m_lines.push_back(newLine());
    m_current = int(m_lines.size()) - 1;
    m_inserting = true;
}

void TCashRegisterSaleLines::removeCurrent()
{
    if (m_current < 0 || m_current >= int(m_lines.size()))
        return;
    if (m_inserting) {
        // Only the line being inserted goes; the counter keeps its number.
        m_lines.pop_back();
        m_inserting = false;
    } else {
        m_lines.erase(m_lines.begin() + m_current);
    }
    // The line after a deleted one takes its place as current; without one, the line before does,
    // and an emptied list gives -1.
    m_current = std::min(m_current, int(m_lines.size()) - 1);
}

void TCashRegisterSaleLines::setCurrent(int row)
{
    if (row == m_current)
        return;
    // Leaving a line being inserted posts it.
    m_inserting = false;
    m_current = row >= 0 && row < int(m_lines.size()) ? row : -1;
}

double TCashRegisterSaleLines::total() const
{
    double sum = 0;
    for (const TLine& l : m_lines)
        sum += l.amount();
    return sum;
}

std::vector<TSaleReportPosition> TCashRegisterSaleLines::positions() const
{
    std::vector<TSaleReportPosition> out;
    for (const TLine& l : m_lines)
        out.push_back({l.nomenclatureId.value_or(0), l.product, l.price, l.quantity});
    return out;
}

} // namespace zx
