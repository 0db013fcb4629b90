#pragma once

#include "framework/base/FmInterface.h"

#include <QString>

namespace zx {

// The small lists of a money document's operation kinds and their cards
// (table tbCashIncomeKind, tbBankIncomeKind...): rows of the server with
// fixed ids, neither created, copied nor deleted here; only a kind's default
// cash flow type is edited.
void MoneyKindListCreate(TFmCreateArgs& a, const QString& table);
void MoneyKindCardCreate(TFmCreateArgs& a, const QString& table);

} // namespace zx
