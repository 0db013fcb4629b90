#pragma once

#include <QDateTime>
#include <QString>

namespace zx {

// The audit scripts of machine models, as this server runs them: one
// command a line, applied in order to the audit's text.
//   replace OLD NEW   every OLD becomes NEW
//   drop SEG          every line of segment SEG goes ("drop MA5")
//   set ELEMENT VALUE field of the first line of the element's segment
//                     ("set CA201 0"); a missing line or field is added
// NEW and VALUE may name the macros %VM% (machine name), %VM_ID%, %DATE%
// (audit date, YYMMDD) and %TIME% (HHMM). Blank lines and lines beginning
// with "//" are passed by; anything else is refused with its line number.
struct TAuditScriptMacros {
    int vmId = 0;
    QString vmName;
    QDateTime auditDt;
};

// Raises zx::Error for a line it cannot run and when the text would grow
// past maxResult characters.
QString RunAuditScriptText(const QString& audit, const QString& script, const TAuditScriptMacros& macros,
                           qsizetype maxResult);

} // namespace zx
