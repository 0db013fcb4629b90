#pragma once

#include "audit/formats/AuditSheetWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace zx {

class TAuditSheet;
class TVMProtocol;

// A parameter value as its editor type shows it; the machine tuning page's
// formatter, under the name the audits know it by.
QString FormatVmValue(const QString& hex, const QString& editorType);
// The machines' display alphabet: Cyrillic letters on their own bytes,
// every other byte Windows-1251.
QString DecodeVmText(const QByteArray& bytes);

// One line of values in the field encoding of the protocol description:
// texts (QString) as their length and the characters, numbers as hex.
QString ValuesToStr(const QVariantList& values);

// The parameter audit of a protocol-1 machine as ".vmp" text: a header line,
// then one line a parameter record, CR LF after each. A record cut short by
// the end of the audit is left out; cutAt then gets its byte offset (else -1).
QString VmpAuditToText(const QByteArray& audit, const QDateTime& auditDt, int* cutAt = nullptr);

// The decimal point position the audit's parameter 101/30 gives, 0 without it.
int VmpDecimalPoint(const QString& vmpText);

// Digits of an integer text moved by a decimal shift, in the user's locale:
// "1234" by -1 is "123,4" where the comma is the decimal separator. Raises
// zx::ConvertError when the text is no integer.
QString VmpScaledValue(const QString& integer, int decimalPoint);

// Parameter by parameter with the groups, names and value formats of the
// protocol description. Raises (the rows so far kept) on a parameter read
// with an error, one the description does not know, or a value it cannot show.
void showVmpAudit(TAuditSheet& sheet, const QString& vmpText, const TVMProtocol& protocol,
                  const TAuditRecordTexts& record);

// The reason a protocol-1 audit gives by its code, empty for other codes.
QString VmpAuditReasonText(int code);

} // namespace zx
