#pragma once

// What other subsystems use of the goods accounting. They include this
// header and nothing else of stock/: the libraries below it keep their own
// small headers of what they offer, gathered here.

#include "stock/operators/OperatorServices.h"
#include "stock/rules/RuleServices.h"
#include "stock/warehouse/WarehouseServices.h"

namespace zx {

// Registers the goods windows with the main window's installer registry;
// called once before the main window is made: the goods receipts with their
// lines list, the warehouse register, transfers, inventories, postings and
// write-offs with the write-off lines and reasons, the supplier orders and the
// returns to suppliers, the issues to operators with their lines list, the
// returns from them, the operators' register, the operators' own receipts,
// counts, postings, write-offs and hand-overs, the reserve removals, the
// price list, the product types and the waybills' destinations. The other
// goods documents come with their own windows; until then their menu items
// stay greyed.
// The cards' "Движения по регистрам" and the history of a goods batch come
// with it too.
void InstallStockSubsystem();

} // namespace zx
