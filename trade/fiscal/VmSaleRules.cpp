/*
 * Derives a receipt's state from its stored facts, and the row colour and caption suffix from that
 * state, so both follow one ranking. Separately it splits an order's amount into price and
 * quantity, and checks text against CP866. The functions keep no state between calls.
 */
#include "trade/fiscal/VmSaleRules.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <cmath>

namespace zx {

TVmSaleState VmSaleState(const TVmSaleFacts& f, bool cardRule)
{
    // With sentToOfd at 2 the card stops here, while the lists fall through to the tests below.
    if (cardRule ? f.sentToOfd != 0 : f.sentToOfd == 1)
        return TVmSaleState::SentToOfd;
    if (f.hasFd && f.fiscalServer == 2)
        return TVmSaleState::FiscalisedByKit;
    // Must follow the server type 2 test, which it would otherwise swallow.
    if (f.hasFd)
        return TVmSaleState::DocumentCreated;
    if (f.creationIsImpossible == 1)
        return TVmSaleState::Impossible;
    return TVmSaleState::Waiting;
}

QColor VmSaleStateColor(TVmSaleState s)
{
    // The system's colours are Windows' 0xBBGGRR.
    switch (s) {
    case TVmSaleState::SentToOfd:
    case TVmSaleState::FiscalisedByKit:
        return QColor(0xBB, 0xFF, 0xBB);
    case TVmSaleState::DocumentCreated:
        return QColor(0xFF, 0xFF, 0xBB);
    case TVmSaleState::Impossible:
        return QColor(0xFF, 0xBB, 0xBB);
    case TVmSaleState::Waiting:
        break;
    }
    // A default QColor is invalid, which callers must test before painting.
    return QColor();
}

QString VmSaleStateStatus(TVmSaleState s)
{
    switch (s) {
    case TVmSaleState::SentToOfd:
        return QStringLiteral("- Отправлен в ОФД");
    case TVmSaleState::FiscalisedByKit:
    case TVmSaleState::DocumentCreated:
        return QStringLiteral("- Создан фискальный документ");
    case TVmSaleState::Impossible:
    case TVmSaleState::Waiting:
        break;
    }
    return QString();
}

TVmSaleLinePrice VmSaleOrderLinePrice(double amount, double quantity)
{
    // Keeps zero, negative and NaN quantities away from the division.
    if (quantity > 0 && std::isfinite(quantity) && std::isfinite(amount)) {
        const double kopecks = std::nearbyint(amount * 100);
        // 100.00 for 3 gives 3333 kopecks each, 9999 in total, so the line becomes 1 at 100.00;
        // 150.00 for 3 gives exactly 50.00.
        const double perUnit = std::nearbyint(kopecks / quantity);
        // Exact: the quantity times the rounded price gives the amount back.
        if (std::fabs(perUnit * quantity - kopecks) < 1e-6)
            return {perUnit / 100, quantity};
    }
    return {amount, 1};
}

void RequireOemText(const QString& text, const QString& field)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype len = 1;
        // An unpaired surrogate stays a one-unit character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        const QStringView one(text.constData() + i, len);
        if (c == U'?' || fromCp866(toCp866(one)) == one) {
            // With the loop's own increment this steps over both halves of a surrogate pair.
            i += len - 1;
            continue;
        }
        // Pads short codes only: 0xAB becomes 00AB, five digits stay whole.
        const QString code = QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
        throw Error(QStringLiteral("Поле «%1»: символ «%2» (U+%3) касса не напечатает: его нет в кодировке OEM (CP866).")
                        .arg(field, QString::fromUcs4(&c, 1), code));
    }
}

} // namespace zx
