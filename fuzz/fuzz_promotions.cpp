// The promotions page's outside input: the version text names the page, and
// every address a page may carry is clicked, twice, then again later; none
// may crash, and only the three web and mail schemes or a number go out.
#include "tasks/provider/PromotionsRules.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto version = zx::ReadPromotionsVersion(bytes)) {
        // A version names "<n>.html": nothing but digits may reach the name.
        if (*version < 0)
            __builtin_trap();
        for (QChar c : QString::number(*version))
            if (!c.isDigit())
                __builtin_trap();
    }
    zx::TPromotionsLinkGate gate;
    qint64 now = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString address = QString::fromUtf8(line);
        const zx::TPromotionsLink link = zx::ClassifyPromotionsLink(address);
        const QString lower = address.toLower();
        const bool web = lower.startsWith(QLatin1String("http:")) || lower.startsWith(QLatin1String("https:")) ||
                         lower.startsWith(QLatin1String("mailto:"));
        if ((link.kind == zx::TPromotionsLinkKind::Open) != web)
            __builtin_trap();
        if (link.kind == zx::TPromotionsLinkKind::Dial && !lower.startsWith(QLatin1String("tel:")))
            __builtin_trap();
        if (link.kind != zx::TPromotionsLinkKind::Ignore && gate.allows(address, now)) {
            gate.opened(address, now);
            if (gate.allows(address, now + 499) || !gate.allows(address, now + 500))
                __builtin_trap();
        }
        now += line.size() % 700;
    }
    return 0;
}
