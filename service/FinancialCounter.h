#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zx {

class TDataSet;

// The money counters of a service document: each counter's reading now and
// at the previous visit give the amount of the span, scaled by the machine's
// decimal point and corrected for a counter that wrapped around.
class TFinancialCounter {
public:
    static constexpr int kCounterCount = 21;
    // The counters in the order they are computed and written; the last four
    // are plain counts.
    static const std::array<const char*, kCounterCount>& counters();
    static bool isCount(int index) { return index >= 17; }

    struct TReading {
        std::optional<qint64> newValue;
        std::optional<qint64> oldValue;
    };
    struct TInput {
        int decimalPoint = 0;                   // D = 10^decimalPoint
        std::optional<int> banknoteDecimalPoint; // B; D without it
        int serviceKind = 0;
        bool ca1002NotInCa307 = false;
        std::array<TReading, kCounterCount> readings{};
    };
    using TAmounts = std::array<std::optional<double>, kCounterCount>;

    // The amounts of the span, before anything is written.
    static TAmounts amounts(const TInput& input);
    // 10 to the power, by repeated multiplying or dividing.
    static long double divisor(int exponent);
    // The header row's readings and settings.
    static TInput input(const TDataSet& header);
    // Writes the amounts into the header row (in edit), each only when it
    // differs, in the counters' order; every write notifies the card before
    // the next is made.
    static void calculate(TDataSet& header);
};

} // namespace zx
