#include "service/FinancialCounter.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/wire/JValue.h"
#include "service/ServiceFamilyQuantity.h"
#include "service/ServiceLineRules.h"

#include <algorithm>

namespace zx {

namespace {

enum FinancialCounterIndex { kFinCashIn = 5, kFinSafe = 6, kFinCoin = 7, kFinBanknote = 8, kFinLoadedChange = 10 };

std::optional<qint64> financialCounterReading(const TDataSet& header, const QString& name)
{
    const TField* f = header.findField(name);
    if (!f || f->isNull())
        return std::nullopt;
    return serviceCounterValue(*f);
}

std::optional<int> financialCounterExponent(const TDataSet& header, const char* name)
{
    const TField* f = header.findField(QLatin1String(name));
    if (!f || f->isNull())
        return std::nullopt;
    // A decimal point beyond any currency's is a typing error, not a reason
    // to loop for ever.
    return int(std::clamp<qint64>(serviceCounterValue(*f), -64, 64));
}

} // namespace

const std::array<const char*, TFinancialCounter::kCounterCount>& TFinancialCounter::counters()
{
    static const std::array<const char*, kCounterCount> names{
        "card_in",         "card_out",        "card2_in",           "card2_out",          "overpay",
        "cash_in",         "safe",            "coin",               "banknote",           "cash_out",
        "loaded_change",   "extracted_coins", "recycler_in",        "recycler_out",       "loaded_bills",
        "extracted_bills", "server_credit",   "unrecognized_bills", "unrecognized_coins", "recognized_bills",
        "recognized_coins"};
    return names;
}

long double TFinancialCounter::divisor(int exponent)
{
    long double d = 1;
    for (int i = 0; i < exponent; ++i)
        d *= 10;
    for (int i = 0; i > exponent; --i)
        d /= 10;
    return d;
}

TFinancialCounter::TAmounts TFinancialCounter::amounts(const TInput& in)
{
    const long double d = divisor(in.decimalPoint);
    const long double b = in.banknoteDecimalPoint ? divisor(*in.banknoteDecimalPoint) : d;
    const bool kind5 = in.serviceKind == 5;
    TAmounts out{};
    for (int i = 0; i < kCounterCount; ++i) {
        const TReading& r = in.readings[size_t(i)];
        if (kind5 || !r.newValue || !r.oldValue)
            continue;
        if (isCount(i)) {
            out[size_t(i)] = double(*r.newValue - *r.oldValue);
            continue;
        }
        const qint64 diff = serviceCounterDifference(*r.newValue, *r.oldValue);
        out[size_t(i)] = double(static_cast<long double>(diff) / (i == kFinBanknote ? b : d));
    }
    if (kind5)
        return out;
    auto& c = out[kFinCashIn];
    auto& s = out[kFinSafe];
    auto& k = out[kFinCoin];
    auto& n = out[kFinBanknote];
    // At most one term of the cash balance is missing and gets completed.
    if (!c && s && k && n)
        c = *s + *k + *n;
    else if (!s && c && k && n)
        s = *c - *k - *n;
    else if (!k && c && s && n)
        k = *c - *s - *n;
    else if (!n && c && s && k)
        n = *c - *s - *k;
    // Change loaded past the counter belongs to the cash taken in; an
    // unknown loading leaves the cash unknown too.
    const auto& loaded = out[kFinLoadedChange];
    if (in.ca1002NotInCa307 && (!loaded || *loaded != 0)) {
        c = c && loaded ? std::optional<double>(*c + *loaded) : std::nullopt;
        k = k && loaded ? std::optional<double>(*k + *loaded) : std::nullopt;
    }
    return out;
}

TFinancialCounter::TInput TFinancialCounter::input(const TDataSet& header)
{
    TInput in;
    in.decimalPoint = financialCounterExponent(header, "decimalPointPosition").value_or(0);
    in.banknoteDecimalPoint = financialCounterExponent(header, "banknoteDPPosition");
    in.serviceKind = int(financialCounterExponent(header, "vmServiceKind_id").value_or(0));
    in.ca1002NotInCa307 = financialCounterExponent(header, "CA1002_not_in_CA307").value_or(0) == 1;
    for (int i = 0; i < kCounterCount; ++i) {
        const QString name = QLatin1String(counters()[size_t(i)]);
        in.readings[size_t(i)] = {financialCounterReading(header, name + QStringLiteral("_new")),
                                  financialCounterReading(header, name + QStringLiteral("_old"))};
    }
    return in;
}

void TFinancialCounter::calculate(TDataSet& header)
{
    const TAmounts values = amounts(input(header));
    for (int i = 0; i < kCounterCount; ++i) {
        const auto& v = values[size_t(i)];
        TJValue value;
        if (v)
            value = isCount(i) ? TJValue(qint64(*v)) : TJValue(*v);
        serviceLineSet(header, counters()[size_t(i)], value);
    }
}

} // namespace zx
