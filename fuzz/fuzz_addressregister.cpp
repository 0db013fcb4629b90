// The address a client sends to the server's address service (request
// 1076), read against a register of a few towns. Whatever the text, an
// answer whose parts come from the register or from the text, or a refusal.
#include "appserver/simulator/documents/AddressRegister.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const zx::TAddressRegister& fuzzRegister()
{
    using R = zx::TAddressRegister;
    static const R reg([] {
        R::TRows rows;
        rows.regions = {{77, QStringLiteral("77"), QStringLiteral("г. Москва"), QStringLiteral("Москва")},
                        {50, QStringLiteral("50"), QStringLiteral("Московская обл"), QStringLiteral("Московская")}};
        rows.districts = {{1, 50, QStringLiteral("Раменский"), QStringLiteral("р-н")}};
        rows.towns = {{1, 77, 0, QStringLiteral("Москва"), QStringLiteral("г"), true, true, QStringLiteral("101000"),
                       55.75, 37.61, true},
                      {2, 50, 0, QStringLiteral("Мытищи"), QStringLiteral("г"), true, false, QStringLiteral("141000")},
                      {3, 50, 1, QStringLiteral("Ильинский"), QStringLiteral("рп"), false, false, QString()}};
        rows.streets = {{1, 1, QStringLiteral("Тверская"), QStringLiteral("ул"), QStringLiteral("125009"), 55.76, 37.6, true},
                        {2, 1, QStringLiteral("Мира"), QStringLiteral("пр-кт"), QStringLiteral("129090")},
                        {3, 2, QStringLiteral("Мира"), QStringLiteral("ул"), QString()},
                        {4, 3, QStringLiteral("Октябрьская"), QStringLiteral("ул"), QString()}};
        rows.houses = {{1, QStringLiteral("7"), QStringLiteral("д"), QString(), QString(), QStringLiteral("125009"),
                        55.757, 37.611, true},
                       {2, QStringLiteral("26"), QStringLiteral("д"), QStringLiteral("1"), QStringLiteral("корп"), QString()}};
        return rows;
    }());
    return reg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = zx::fromCp1251(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    zx::TAddressDecoding a;
    try {
        a = fuzzRegister().decode(text);
    } catch (const zx::Error&) {
        return 0;
    }
    if (a.addressQuality < 0 || a.addressQuality > 3 || (a.houseQuality != 0 && a.houseQuality != 1 && a.houseQuality != 10))
        std::abort();
    // What is not the register's comes from the text: the numbers no longer
    // than it, the pieces found nowhere at most with a blank after each comma.
    for (const QString* typed : {&a.house, &a.block, &a.flat})
        if (typed->size() > text.size())
            std::abort();
    if (a.unrecognised.size() > 2 * text.size())
        std::abort();
    if (a.addressQuality < 2 && a.street.isEmpty())
        std::abort();
    return 0;
}
