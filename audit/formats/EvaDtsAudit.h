#pragma once

#include "audit/formats/VMModelInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace zx {

class TAuditSheet;
class TDTSProtocol;

// What the EVA-DTS sheet is made from: the audit file as stored (text in
// Windows-1251) and the fields of its record.
struct TEvaDtsAudit {
    QByteArray auditFile;
    QString point;
    TVMModelInfo model;
    QString auditReason;
    QDateTime auditDt;
};

// Fills the sheet with the audit: header, financial audit, bills, coins,
// change tubes, sales counters by price list or sales statistics by product,
// and every other element by its dictionary name. The dictionary is asked for
// first, so a dictionary that cannot be loaded leaves the sheet as it was; an
// error while writing leaves what was written (see RenderAuditSheet).
void showEvaDtsAudit(TAuditSheet& sheet, const TEvaDtsAudit& audit,
                     const std::function<const TDTSProtocol&()>& dictionary);
void showEvaDtsAudit(TAuditSheet& sheet, const TEvaDtsAudit& audit); // the program's dictionary

// A product id as the sales tables key it: an integer id padded on the left
// with blanks to three characters, so that ids up to 999 sort as numbers.
QString EvaDtsProductKey(const QString& productId);

} // namespace zx
