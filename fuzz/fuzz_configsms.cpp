// The SMS a simulated terminal reads comes from whoever sent request 55.
#include "appserver/simulator/modem/TerminalConfigSms.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines;
    const auto result = zx::TTerminalConfigSms::check(text, 12345u, &lines);
    // A text read as valid always carries its ten lines and a known command.
    if (result == zx::TTerminalConfigSms::TResult::Ok
        && (lines.size() != zx::TTerminalConfigSms::kLines
            || !zx::TTerminalConfigSms::answer(result, lines).startsWith(QLatin1String("OK C"))))
        __builtin_trap();
    return 0;
}
