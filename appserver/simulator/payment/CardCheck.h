#pragma once

#include "appserver/simulator/KernelSimulator.h"
#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>
#include <vector>

namespace zx {

class TFbDatabase;

// The check a terminal asks of the server before it sells on an
// identification card: the card must be known (or made, when its project
// makes cards of the numbers it meets), enabled, keep its balance at or
// above the project's minimum after the sale, and stay within the limits of
// the current period: the number of sales, the number of sales of this
// product and their amount. A card's own limit stands over its project's;
// an empty or zero limit limits nothing.

// What a project sets for its cards.
struct TCardProjectRules {
    // When a production day begins ("hh:mm"; midnight when empty).
    QString beginningOfDay;
    // The limits' period: duration units of tbPeriod (1 minutes, 2 hours,
    // 3 days, 4 weeks, 5 months); without one, the production day.
    int periodDuration = 0;
    int periodUnit = 0;
    double minBalance = 0;
    std::optional<double> maxSaleCount;
    std::optional<double> saleCountPerNomenclature;
    std::optional<double> maxSaleAmount;
    bool autoCreation = false;
};

struct TCardState {
    bool enabled = true;
    double balance = 0;
    std::optional<double> maxSaleCount;
    std::optional<double> saleCountPerNomenclature;
    std::optional<double> maxSaleAmount;
};

// A sale the server passed earlier, of the card or, when the project counts
// per holder, of any card of the same holder.
struct TCardPastSale {
    QDateTime dt;
    int nomenclatureId = 0;
    double amount = 0;
};

enum class TCardVerdict { Passed, Unknown, Disabled, LowBalance, CountLimit, ProductLimit, AmountLimit };

// Where the current period began at now. Minutes and hours count back from
// now; days, weeks and months count in production days, the current one
// included: one day is the production day under way, one week the last
// seven production days.
QDateTime CardPeriodStart(const TCardProjectRules& project, const QDateTime& now);

// The verdict on selling the product for amount at now; card is empty when
// the number is not the project's yet (the caller makes the card first when
// the project allows it, with the project's credit as its balance).
TCardVerdict CheckCard(const TCardProjectRules& project, const std::optional<TCardState>& card,
                       const std::vector<TCardPastSale>& history, const QDateTime& now, int nomenclatureId,
                       double amount);

// The fleet's part: at now a terminal on line with a card project sells on
// a card now and then: one of its project's cards, or now and then a number
// the project has not seen. Each check is logged; a passed one lowers the
// card's balance. The draws are the seed's and the tick's alone.
std::vector<TKernelSimulator::TDeviceAction> CardSalesOfTick(TFbDatabase& db, const TJValue& now, uint32_t seed,
                                                             qint64 tick);

// One sale on a card at the terminal's machine, checked and logged at now.
TKernelSimulator::TDeviceAction CardSale(const TJValue& now, int terminalId, const QString& cardNo, int nomenclatureId,
                                         double amount);

// Payments a project's outside service settles later are settled a tick
// after the sale: nothing to do when none waits.
std::vector<TKernelSimulator::TDeviceAction> DelayedCardPaymentsOfTick(TFbDatabase& db, const TJValue& now);

} // namespace zx
