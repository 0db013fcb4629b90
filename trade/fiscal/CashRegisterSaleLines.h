#pragma once

#include "core/services/KernelAPI.h"

#include <QString>

#include <optional>
#include <vector>

namespace zx {

// The goods lines of the test receipt dialog, kept apart from its widgets.
// Lines are numbered by a counter; a new line is "Продукт <n>", one piece at
// n × 10. A line just added is being inserted until it is posted: deleting
// then cancels the insertion.
class TCashRegisterSaleLines {
public:
    struct TLine {
        int id = 0;
        QString product;
        int quantity = 1;
        double price = 0;
        std::optional<int> nomenclatureId;
        double amount() const { return quantity * price; }
    };
    static constexpr int kProductLength = 65;

    // The dialog's start: the counter at 1 and two lines, "Эспрессо" at 30
    // and "Капучино" at 50, the first current.
    void reset();
    // A new line at the end, current and being inserted.
    void append();
    // Ends an insertion.
    void post() { m_inserting = false; }
    // Cancels an insertion, else deletes the current line when there is one.
    void removeCurrent();

    const std::vector<TLine>& lines() const { return m_lines; }
    TLine& line(int row) { return m_lines.at(size_t(row)); }
    int current() const { return m_current; }
    void setCurrent(int row);
    bool inserting() const { return m_inserting; }
    double total() const;
    // The receipt's positions in line order; a line without a nomenclature
    // id sends 0.
    std::vector<TSaleReportPosition> positions() const;

private:
    TLine newLine();

    std::vector<TLine> m_lines;
    int m_counter = 1;
    int m_current = -1;
    bool m_inserting = false;
};

} // namespace zx
