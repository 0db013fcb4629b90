#include "fleet/payment/PmTuningFill.h"

#include <algorithm>

namespace zx {

int PmTuningTopCell(const std::vector<TPmTuningSource>& source)
{
    int top = -1;
    for (const TPmTuningSource& s : source)
        if (s.isSnack != 1)
            top = std::max(top, s.cell);
    if (top > 0) {
        if (top % 10 > 0)
            top -= top % 10;
        else
            top = std::max(top / 10 - 1, 0) * 10;
    }
    return top;
}

std::vector<TPmTuningLine> FillPmTuningLines(const std::vector<TPmTuningSource>& source,
                                             const std::vector<TPmTuningPrevious>& previous,
                                             std::optional<int> minSnack)
{
    const int firstSnack = minSnack.value_or(kPmTuningDefaultMinSnack);
    const bool anySnack = std::any_of(source.begin(), source.end(), [](const auto& s) { return s.isSnack == 1; });
    const bool anyOther = std::any_of(source.begin(), source.end(), [](const auto& s) { return s.isSnack != 1; });
    const int top = PmTuningTopCell(source);
    const auto previousOf = [&](int cell) -> const TPmTuningPrevious* {
        for (const TPmTuningPrevious& p : previous)
            if (p.cell == cell)
                return &p;
        return nullptr;
    };

    std::vector<TPmTuningLine> lines;
    lines.reserve(source.size());
    for (const TPmTuningSource& s : source) {
        TPmTuningLine line;
        line.cell = s.isSnack == 1 ? s.cell + firstSnack - kPmTuningDefaultMinSnack : s.cell;
        line.isSnack = s.isSnack;
        bool audited = false;
        const int auditCell = s.audit_cell.trimmed().toInt(&audited);
        if (const TPmTuningPrevious* p = audited ? previousOf(auditCell) : nullptr)
            line.vm_cell = p->vm_cell;
        else if (anySnack && anyOther && top > 0 && s.isSnack == 1)
            line.vm_cell = s.cell + top;
        else
            line.vm_cell = s.cell;
        if (const TPmTuningPrevious* p = previousOf(line.cell))
            line.disconnected = p->disconnected;
        line.nomenclature_id = s.nomenclature_id;
        line.nomenclature = s.nomenclature;
        line.normal_price = s.normal_price;
        line.price1_price = s.price1_price;
        line.card1_price = s.card_price;
        line.card2_price = s.card2_price;
        lines.push_back(std::move(line));
    }
    return lines;
}

TPmTuningPrices PmTuningFollowNormalPrice(TPmTuningPrices prices, std::optional<double> before, double now)
{
    for (std::optional<double>* price : {&prices.card1_price, &prices.card2_price, &prices.price1_price})
        if (!*price || (before && **price == *before))
            *price = now;
    return prices;
}

} // namespace zx
