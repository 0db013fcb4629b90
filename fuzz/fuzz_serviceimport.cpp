// An audit attached to a service document comes from a machine, a terminal or
// a file: each reader takes whatever bytes arrive and gives a plan or an
// error, never a plan larger than the audit can describe.
#include "audit/formats/ServiceImportPlan.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the reader and the machine's settings; the rest is
    // the audit.
    const int pick = data[0];
    const QByteArray audit(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    zx::TServiceImportSettings settings;
    if (pick & 0x10)
        settings.vmDecimalPoint = (pick >> 5) - 2;
    settings.ignoreLA1 = pick & 0x04;
    settings.pa301InPa201 = pick & 0x08;
    settings.priceLists = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                           QString(), QStringLiteral("9"), QStringLiteral("1")};
    if (pick & 0x80) {
        settings.model.drink_count = 20;
        settings.model.min_drink_cell = 1;
        settings.model.snack_shelf = 6;
        settings.model.snack_spiral = 8;
        settings.model.min_snack_cell = 11;
    }
    zx::TServiceImportPlan plan;
    try {
        switch (pick & 3) {
        case 0: plan = zx::planEvaAuditImport(zx::fromCp1251(audit), settings); break;
        case 1: plan = zx::planVmpAuditImport(audit); break;
        case 2: plan = zx::planCoffeeMachineAuditImport(audit); break;
        default: plan = zx::planPaymentModuleAuditImport(audit, settings); break;
        }
    } catch (const zx::Error&) {
        return 0;
    }
    // A header of fixed fields; at most one line a byte, or forty drinks.
    if (plan.header.size() > 64 || plan.lines.size() > size_t(audit.size()) + 40)
        __builtin_trap();
    return 0;
}
