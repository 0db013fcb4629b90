#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zx {

// What the audit script editor reads from a sample audit to preselect the
// machine and the audit date: the date of elements EA302 (YYMMDD) and EA303
// (HHMM), the serial number (ID101, else MA201) and the model code (ID102).
// The guess is a convenience: a sample it cannot read guesses nothing, and
// the first part that fails ends it, leaving what came after unguessed.
struct TAuditSampleGuess {
    std::optional<QDateTime> auditDt;
    QString serial;
    QString modelCode;
};

TAuditSampleGuess GuessAuditSample(const QString& sample);

// The machine query of a guess: an exact serial before one that ends in the
// serial's last seven characters, both of the model code's models. Empty
// when the serial or the model code is missing.
QString AuditSampleVmQuery(const TAuditSampleGuess& guess);

} // namespace zx
