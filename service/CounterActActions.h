#pragma once

namespace zx {

class TfmCard;

// The counter act card's actions on its pages "Торговые автоматы" and
// "Продажи"; the sales documents' card binds them.
void counterActAddMachines(TfmCard& card);
void counterActSetCounters(TfmCard& card);
void counterActSetContractPrices(TfmCard& card);

} // namespace zx
