// Parameter audits of protocol-1 machines arrive as bytes and are shown
// through their ".vmp" text: both the conversion and the sheet take whatever
// the machine sent.
#include "audit/formats/AuditSheet.h"
#include "audit/formats/VMProtocol.h"
#include "audit/formats/VmpAudit.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const zx::TVMProtocol protocol = [] {
        const QString s = QStringLiteral("x");
        QStringList lines;
        lines << zx::ValuesToStr({1, 3, 4, s});
        lines << zx::ValuesToStr({1, 67, s, s, 1});
        for (const int par : {30, 99, 125})
            lines << zx::ValuesToStr({par, s, s, s});
        lines << zx::ValuesToStr({30, s, s, 0, 0, 2, s, 1, 1});
        lines << zx::ValuesToStr({99, s, s, 0, 0, 2, s, 2, 1});
        lines << zx::ValuesToStr({125, s, s, 1, 0, 2, s, 5, 1});
        lines << zx::ValuesToStr({125, s, s, 8, 0, 2, s, 4, 1});
        zx::TVMProtocol p;
        p.loadFromText(lines.join(QStringLiteral("\r\n")));
        return p;
    }();
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The first byte picks what is fed: the audit bytes, or a ".vmp" text.
    QString text;
    if (data[0] & 1) {
        text = zx::fromCp1251(bytes);
    } else {
        int cutAt = 0;
        text = zx::VmpAuditToText(bytes, QDateTime(), &cutAt);
        if (cutAt >= int(bytes.size()))
            __builtin_trap();
    }
    zx::TAuditSheet sheet;
    try {
        zx::showVmpAudit(sheet, text, protocol, {});
    } catch (const zx::Error&) {
    }
    if (sheet.isUpdating())
        __builtin_trap();
    return 0;
}
