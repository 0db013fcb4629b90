#pragma once

#include "audit/formats/AuditSheetWriter.h"

#include <QByteArray>
#include <QHash>

namespace zx {

class TAuditSheet;

// The binary audit of a protocol-2 snack machine: records of a 16-bit id, a
// length and the value, least significant byte first. The first record of an
// id counts; a record cut short by the end of the audit is not read.
class TBinaryAudit {
public:
    explicit TBinaryAudit(const QByteArray& audit);
    bool has(int id) const { return m_values.contains(id); }
    quint32 value(int id) const { return m_values.value(id, 0); }
    int count() const { return int(m_values.size()); }

private:
    QHash<int, quint32> m_values;
};

// The product number of selection k (0-71): 11-19, 21-29 ... 81-89.
inline int BinaryAuditProductNumber(int k)
{
    return k / 9 + k + 11;
}

// Money, bills, coins and the 72 selections' prices and vend counters.
void showBinaryAudit(TAuditSheet& sheet, const QByteArray& audit, const TAuditRecordTexts& record);

} // namespace zx
