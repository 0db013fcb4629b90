#include "appserver/simulator/audits/AuditServiceDocSales.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace zx {

namespace {

const char* const kDocSalesFamilies[] = {"normal_", "price1_", "price2_", "card_", "card2_", "free_", "test_"};
// The families a vend is paid or given through; test vends are apart.
constexpr int kDocSalesSelling = 6;
// Test vends on the free counter are worth nothing.
constexpr int kDocSalesPaid = 5;

// The money counters in the order the card reckons them; the last four are
// plain counts of notes and coins.
const std::array<const char*, 21> kDocSalesMoneyCounters{
    "card_in",         "card_out",        "card2_in",           "card2_out",          "overpay",
    "cash_in",         "safe",            "coin",               "banknote",           "cash_out",
    "loaded_change",   "extracted_coins", "recycler_in",        "recycler_out",       "loaded_bills",
    "extracted_bills", "server_credit",   "unrecognized_bills", "unrecognized_coins", "recognized_bills",
    "recognized_coins"};
enum DocSalesMoneyIndex {
    kDocSalesCashIn = 5,
    kDocSalesSafe = 6,
    kDocSalesCoin = 7,
    kDocSalesBanknote = 8,
    kDocSalesLoadedChange = 10,
    kDocSalesFirstCount = 17
};

TJValue docSalesGet(const TServerDocRow& row, const QString& name)
{
    const auto it = row.find(name.toLower());
    return it == row.end() ? TJValue() : it->second;
}

// A stored reading as a whole number; a decimal column's value is rounded
// and nothing out of range becomes undefined arithmetic.
std::optional<qint64> docSalesWhole(const TJValue& v)
{
    if (v.isNull())
        return std::nullopt;
    if (v.isInteger())
        return v.toInt64();
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return qint64(0);
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::llround(d));
}

qint64 docSalesInt(const TServerDocRow& row, const QString& name)
{
    return docSalesWhole(docSalesGet(row, name)).value_or(0);
}

double docSalesNumber(const TServerDocRow& row, const QString& name)
{
    const TJValue v = docSalesGet(row, name);
    return v.isNull() ? 0.0 : v.toDouble();
}

long double docSalesPowerOfTen(qint64 exponent)
{
    // A decimal point beyond any currency's is a typing error, not a reason
    // to loop for ever.
    const int e = int(std::clamp<qint64>(exponent, -64, 64));
    long double d = 1;
    for (int i = 0; i < e; ++i)
        d *= 10;
    for (int i = 0; i > e; --i)
        d /= 10;
    return d;
}

} // namespace

qint64 ServerDocCounterDifference(qint64 newReading, qint64 oldReading)
{
    // The machine's counters are 32 bits wide whatever the column holds.
    qint64 d = qint64(qint32(quint32(quint64(newReading)))) - qint64(qint32(quint32(quint64(oldReading))));
    static constexpr qint64 wraps[][2] = {
        {700000000, 1000000000}, {70000000, 100000000}, {12000000, 16777216}, {7000000, 10000000}};
    for (const auto& w : wraps)
        if (d < -w[0] && d + w[1] >= 0)
            d += w[1];
    return d;
}

void ServerDocLineSales(TServerDocRow& line, int serviceKind, bool ignoreFreeSales)
{
    for (const char* family : kDocSalesFamilies) {
        const QString f = QLatin1String(family);
        const std::optional<qint64> now = docSalesWhole(docSalesGet(line, f + QStringLiteral("new")));
        const std::optional<qint64> then = docSalesWhole(docSalesGet(line, f + QStringLiteral("old")));
        TJValue quantity;
        if (now && then && serviceKind != 5 && !(ignoreFreeSales && f == QLatin1String("free_")))
            quantity = TJValue(ServerDocCounterDifference(*now, *then));
        line[f + QStringLiteral("quantity")] = quantity;
    }
    // A total is reckoned once any of what it is made of has a value; a cell
    // with nothing to reckon from keeps no total, as on the card.
    qint64 sold = 0, tested = 0;
    double amount = 0, testAmount = 0;
    bool anySold = false, anyTested = false, anyAmount = false, anyTestAmount = false;
    const auto known = [&](const QString& name) { return !docSalesGet(line, name).isNull(); };
    for (int i = 0; i < kDocSalesSelling; ++i) {
        const QString f = QLatin1String(kDocSalesFamilies[i]);
        const QString quantity = f + QStringLiteral("quantity"), tst = f + QStringLiteral("tst"),
                      priceName = f + QStringLiteral("price");
        const double price = docSalesNumber(line, priceName);
        sold += docSalesInt(line, quantity);
        tested += docSalesInt(line, tst);
        amount += double(docSalesInt(line, quantity)) * price;
        anySold = anySold || known(quantity);
        anyTested = anyTested || known(tst);
        anyAmount = anyAmount || known(quantity) || known(priceName);
        if (i < kDocSalesPaid) {
            testAmount += double(docSalesInt(line, tst)) * price;
            anyTestAmount = anyTestAmount || known(tst) || known(priceName);
        }
    }
    anyAmount = anyAmount || known(QStringLiteral("test_quantity")) || known(QStringLiteral("test_price"));
    line[QStringLiteral("total_quantity")] = anySold ? TJValue(sold) : TJValue();
    line[QStringLiteral("test_total_quantity")] = anyTested ? TJValue(tested) : TJValue();
    line[QStringLiteral("sale_total_amount")] = anyAmount ? TJValue(amount) : TJValue();
    line[QStringLiteral("test_total_amount")] = anyTestAmount ? TJValue(testAmount) : TJValue();
}

void ServerDocMoneyAmounts(TServerDocRow& header)
{
    const auto setting = [&](const char* name) { return docSalesWhole(docSalesGet(header, QLatin1String(name))); };
    const long double d = docSalesPowerOfTen(setting("decimalPointPosition").value_or(0));
    const std::optional<qint64> banknotePoint = setting("banknoteDPPosition");
    const long double b = banknotePoint ? docSalesPowerOfTen(*banknotePoint) : d;
    const bool kind5 = setting("vmServiceKind_id").value_or(0) == 5;
    std::array<std::optional<double>, kDocSalesMoneyCounters.size()> out{};
    for (size_t i = 0; i < out.size() && !kind5; ++i) {
        const QString c = QLatin1String(kDocSalesMoneyCounters[i]);
        const std::optional<qint64> now = docSalesWhole(docSalesGet(header, c + QStringLiteral("_new")));
        const std::optional<qint64> then = docSalesWhole(docSalesGet(header, c + QStringLiteral("_old")));
        if (!now || !then)
            continue;
        // Counts are whole numbers as stored; the difference of two extreme
        // ones must not overflow.
        if (i >= kDocSalesFirstCount)
            out[i] = double(static_cast<long double>(*now) - static_cast<long double>(*then));
        else
            out[i] = double(static_cast<long double>(ServerDocCounterDifference(*now, *then))
                            / (i == kDocSalesBanknote ? b : d));
    }
    if (!kind5) {
        auto& c = out[kDocSalesCashIn];
        auto& s = out[kDocSalesSafe];
        auto& k = out[kDocSalesCoin];
        auto& n = out[kDocSalesBanknote];
        // The cash taken in is the safe, the coins and the notes: one term
        // the machine does not report is what the others leave.
        if (!c && s && k && n)
            c = *s + *k + *n;
        else if (!s && c && k && n)
            s = *c - *k - *n;
        else if (!k && c && s && n)
            k = *c - *s - *n;
        else if (!n && c && s && k)
            n = *c - *s - *k;
        // Change loaded past the coin counter belongs to the cash taken in;
        // an unknown loading leaves the cash unknown too.
        const auto& loaded = out[kDocSalesLoadedChange];
        if (setting("CA1002_not_in_CA307").value_or(0) == 1 && (!loaded || *loaded != 0)) {
            c = c && loaded ? std::optional<double>(*c + *loaded) : std::nullopt;
            k = k && loaded ? std::optional<double>(*k + *loaded) : std::nullopt;
        }
    }
    for (size_t i = 0; i < out.size(); ++i) {
        TJValue v;
        if (out[i])
            v = i >= kDocSalesFirstCount ? TJValue(docSalesWhole(TJValue(*out[i])).value_or(0)) : TJValue(*out[i]);
        header[QLatin1String(kDocSalesMoneyCounters[i])] = v;
    }
}

bool ServerDocCashFromSalesApplies(const QString& auditPrgName)
{
    return auditPrgName.contains(QStringLiteral("counters"), Qt::CaseInsensitive)
           || auditPrgName.compare(QStringLiteral("prices"), Qt::CaseInsensitive) == 0;
}

void ServerDocCashFromSales(TServerDocRow& header, double salesAmount)
{
    // The second card system's money is not cash of this machine.
    const long double x = static_cast<long double>(salesAmount) + docSalesNumber(header, QStringLiteral("prev_test_total_amount"))
                          + docSalesNumber(header, QStringLiteral("overpay"))
                          + docSalesNumber(header, QStringLiteral("card_in"))
                          - docSalesNumber(header, QStringLiteral("card_out"))
                          + docSalesNumber(header, QStringLiteral("loaded_change"));
    header[QStringLiteral("coin")] = TJValue(double(x));
    header[QStringLiteral("cash_in")] = TJValue(double(x));
}

} // namespace zx
