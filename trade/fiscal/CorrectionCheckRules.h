#pragma once

#include "core/services/KernelAPI.h"

#include <QString>

namespace zx {

class TDataSet;

// What the correction receipt windows work out without a window.

// The record as request 1071 carries it, with the taxation system's code
// the register knows: a Null amount, correction type or payment type counts
// as 0, a Null date as the zero date-time value, a Null text as empty.
TCorrectionData CorrectionCheckData(const TDataSet& record, int taxationCode);

// Whether the record holds a printed receipt (its fiscal document number is
// 1 or more).
bool CorrectionCheckPrinted(const TDataSet& record);

// The question asked before a card drops a receipt that was printed but not
// stored.
QString CorrectionCheckDropQuestion();
// The question asked when request 1071 got no answer in time.
QString CorrectionCheckTimeoutQuestion();
// The refusal of any save of a stored correction receipt.
QString CorrectionCheckStoredText();
QString CorrectionCheckNoTaxationCodeText();

} // namespace zx
