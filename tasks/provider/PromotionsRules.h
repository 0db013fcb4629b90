#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zx {

// The body of the promotions "version.txt": a whole decimal number with
// blanks around it. Anything else (a sign, letters, a path, an overflow) is
// nothing, so that a broken or hostile server never names the page opened.
std::optional<qint64> ReadPromotionsVersion(const QByteArray& body);

// What a click on the promotions page does with an address.
enum class TPromotionsLinkKind { Ignore, Open, Dial };
struct TPromotionsLink {
    TPromotionsLinkKind kind = TPromotionsLinkKind::Ignore;
    QString number; // Dial: what follows "tel:"
};
// "http:", "https:" and "mailto:" open outside, "tel:" dials after a
// question; the rest is ignored (the case of the scheme does not matter).
TPromotionsLink ClassifyPromotionsLink(const QString& address);

// The page may fire one click twice (a double click, a script): the address
// last handed over is not handed over again within half a second.
class TPromotionsLinkGate {
public:
    static constexpr qint64 kRepeatMs = 500;
    // True when address may go out at nowMs (a monotonic clock).
    bool allows(const QString& address, qint64 nowMs) const;
    // address went out at nowMs.
    void opened(const QString& address, qint64 nowMs);

private:
    QString m_last;
    qint64 m_lastMs = 0;
    bool m_any = false;
};

} // namespace zx
