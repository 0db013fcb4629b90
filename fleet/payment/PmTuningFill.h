#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zx {

// A sales line of the machine's last service document, as the tuning card
// reads it to fill a new payment-module tuning.
struct TPmTuningSource {
    int cell = 0;
    int isSnack = 0;
    // The cell as the audit named it; empty when it named none.
    QString audit_cell;
    std::optional<int> nomenclature_id;
    QString nomenclature;
    std::optional<double> normal_price, price1_price, card_price, card2_price;
};

// A line of the machine's latest posted tuning.
struct TPmTuningPrevious {
    int cell = 0;
    std::optional<int> vm_cell;
    std::optional<int> disconnected;
};

// A line of the new tuning.
struct TPmTuningLine {
    int cell = 0;
    int isSnack = 0;
    std::optional<int> vm_cell;
    std::optional<int> disconnected;
    std::optional<int> nomenclature_id;
    QString nomenclature;
    std::optional<double> normal_price, price1_price, card1_price, card2_price;
};

// The model's first snack cell when it names none.
constexpr int kPmTuningDefaultMinSnack = 11;

// The largest multiple of ten below the highest cell of the lines other
// than snacks: snacks of a machine that also sells drinks are numbered in
// the machine after that. -1 without such lines.
int PmTuningTopCell(const std::vector<TPmTuningSource>& source);

// The lines of a new tuning from the service document's lines, in their
// order: snack cells shifted to the model's first snack cell, the machine's
// cell numbers and switched-off cells kept from the previous tuning where it
// has them, products and prices from the service document.
std::vector<TPmTuningLine> FillPmTuningLines(const std::vector<TPmTuningSource>& source,
                                             const std::vector<TPmTuningPrevious>& previous,
                                             std::optional<int> minSnack);

// The other prices of a line after its standard price went from before to
// now: those that were empty or followed the standard price follow it; those
// set apart stay.
struct TPmTuningPrices {
    std::optional<double> card1_price, card2_price, price1_price;
};
TPmTuningPrices PmTuningFollowNormalPrice(TPmTuningPrices prices, std::optional<double> before, double now);

} // namespace zx
