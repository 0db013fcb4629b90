// An exchange message is a file another program (or anybody with the
// folder) put into a plan's incoming folder: it reads within its limits or
// fails with a clean error naming the file, and so does a template.
#include "appserver/ExchangeMessage.h"
#include "core/text/Error.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const zx::TExchangeMessage m = zx::ReadExchangeMessage(bytes, QStringLiteral("m.xml"));
        if (m.records.size() > size_t(zx::kMaxExchangeMessageNodes))
            __builtin_trap();
    } catch (const zx::Error& e) {
        if (!e.message().startsWith(QStringLiteral("Файл \"m.xml\"")))
            __builtin_trap();
    }
    try {
        const zx::TExchangeTemplate t = zx::ReadExchangeTemplate(QString::fromUtf8(bytes));
        for (const auto& f : t.fields)
            if (f.field.isEmpty() || f.path.isEmpty())
                __builtin_trap();
    } catch (const zx::Error&) {
    }
    return 0;
}
