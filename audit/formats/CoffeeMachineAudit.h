#pragma once

#include "audit/formats/AuditSheetWriter.h"

#include <QByteArray>

#include <array>
#include <vector>

namespace zx {

class TAuditSheet;

// The counter audit of a coffee machine: 18-byte records of a type, a
// sub-index and four 32-bit numbers; a shorter rest is ignored.
class TCoffeeMachineAudit {
public:
    struct Record {
        int type = 0;
        int sub = 0;
        std::array<quint32, 4> numbers{};
    };
    explicit TCoffeeMachineAudit(const QByteArray& audit);

    std::vector<Record> records;
    // Drinks 1-40; type-2 records set c + 1, c + 11, c + 21, c + 31, later
    // records overwriting earlier ones.
    std::array<quint32, 40> drinks{};
};

void showCoffeeMachineAudit(TAuditSheet& sheet, const QByteArray& audit, const TAuditRecordTexts& record);

} // namespace zx
