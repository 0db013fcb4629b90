// The answer of a fiscal server's search of its ports (kernel request 1052)
// as the fiscal server card reads it into the dialog of found registers.
// Whatever the text: rows the dialog can take, numbered from 1, or a refusal.
#include "trade/fiscal/CashRegisterRules.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = zx::fromCp1251(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::vector<zx::TFoundCashRegister> found;
    try {
        found = zx::ParseFoundCashRegisters(answer);
    } catch (const zx::Error& e) {
        if (e.message().isEmpty())
            std::abort();
        return 0;
    }
    int id = 0;
    for (const zx::TFoundCashRegister& r : found) {
        if (r.id != ++id || r.comPort < 1 || r.comPort > 65535 || !r.checked)
            std::abort();
        if (r.code.size() > zx::kFoundCodeLength || r.worksNumber.size() > zx::kFoundWorksNumberLength
            || r.model.size() > zx::kFoundModelLength)
            std::abort();
        if (!r.connection().startsWith(r.code + QStringLiteral(":com:")))
            std::abort();
    }
    if (found.size() > size_t(answer.size()))
        std::abort();
    return 0;
}
