// A Talento machine's three blocks arrive as the terminal relays them: the
// state, the settings and the drink records are each read from whatever
// bytes come, and the settings rebuild to a whole block whatever they held.
#include "audit/formats/TalentoDrink.h"
#include "audit/formats/TalentoSettings.h"
#include "audit/formats/TalentoState.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (zx::DecodeTalentoState(bytes).empty())
        __builtin_trap();
    const zx::TTalentoSettings settings = zx::TTalentoSettings::decode(bytes);
    const QByteArray rebuilt = settings.rebuild();
    if (rebuilt.size() != zx::TTalentoSettings::kSize)
        __builtin_trap();
    // A rebuilt block is stable: its rows rebuild to itself.
    if (zx::TTalentoSettings::decode(rebuilt).rebuild() != rebuilt)
        __builtin_trap();
    for (size_t n = 0; n < settings.values.size(); ++n)
        zx::TalentoSettingText(zx::TalentoSettingRows()[n], settings.values[n]);
    for (int drink = 0; drink <= zx::kTalentoDrinkCount + 1; ++drink) {
        zx::TalentoDrinkTypeName(zx::TalentoDrinkType(bytes, drink));
        const QByteArray record = zx::TalentoDrinkRecord(bytes, drink);
        if (record.isEmpty())
            continue;
        std::vector<int> values;
        for (const zx::TTalentoDrinkFieldInfo& info : zx::TalentoDrinkFields())
            values.push_back(zx::TalentoDrinkValue(record, info.field));
        const QByteArray again = zx::TalentoRebuildDrink(record, std::nullopt, values);
        if (again.size() != zx::kTalentoDrinkSize
            || zx::TalentoWithDrinkRecord(bytes, drink, again).size() != bytes.size())
            __builtin_trap();
    }
    return 0;
}
