/*
 * Reads, edits and reassembles the 43-byte drink records of a recipe block. One table of field
 * descriptions drives the work: it gives each field's place, width, list or range, and second
 * copy, and reading, snapping, hints and rebuilding all look there. An edit cuts a record out of
 * the block, reads its numbers field by field, rebuilds the record from the type and the new
 * numbers, and puts it back at the same place. The type in byte 6 decides which fields are shown
 * and which steam field owns the bytes the two share.
 */
#include "audit/formats/TalentoDrink.h"

#include "core/text/Translate.h"

namespace zx {

namespace {

// The row order is the display order. Lookups go by the enum value held in each row, not by the
// row's position. Offsets count from the start of the record.
std::vector<TTalentoDrinkFieldInfo> makeTalentoDrinkFields()
{
    using F = TTalentoDrinkField;
    const auto S = [](const char* text) { return QString::fromUtf8(text); };
    std::vector<TTalentoDrinkFieldInfo> fields;
    const auto number = [&](F f, const char* caption, int offset, int size, int minimum, int maximum, int step = 1,
                            int mirror = -1) {
        TTalentoDrinkFieldInfo info{f, S(caption), offset, size, {}, minimum, maximum, step, mirror};
        fields.push_back(std::move(info));
    };
    const auto list = [&](F f, const char* caption, int offset, std::vector<TTalentoDrinkItem> items) {
        TTalentoDrinkFieldInfo info{f, S(caption), offset, 1, std::move(items), 0, 0, 1, -1};
        fields.push_back(std::move(info));
    };
    // Times are counted in tenths of a second, so 990 is 99 s and a step of 5 is half a second.
    number(F::MilkTime, "Длительность для молока, 0,1 с", 7, 2, 0, 990, 5);
    number(F::MilkNoFoamTime, "Длительность для молока без пенки, 0,1 с", 9, 2, 0, 990, 5);
    {
        std::vector<TTalentoDrinkItem> items{{0, S("Отключено")}};
        // The value is the number of tenths: 3 reads "0,3 с". Ten gets its own entry below because
        // this pattern would print it as "0,10 с".
        for (int n = 1; n <= 9; ++n)
            items.push_back({n, QStringLiteral("0,%1 с").arg(n)});
        items.push_back({10, S("1 с")});
        list(F::MilkAutoClean, "Автоочистка после молока", 12, std::move(items));
    }
    // The last argument is the mirror: the number at byte 14 is written again at byte 32. Reading
    // uses byte 14 alone.
    number(F::RightGrinderTime, "Время работы правой кофемолки, 0,1 с", 14, 1, 0, 100, 1, 32);
    list(F::DefaultGrinder, "Кофемолка по умолчанию", 15, {{0, S("Правая")}, {1, S("Левая")}});
    // The range goes past 255, hence two bytes: 511 is stored as 1, 255.
    number(F::CoffeeVolume, "Объем кофе, мл", 16, 2, 0, 511);
    {
        std::vector<TTalentoDrinkItem> items{{0, S("Отключено")}};
        // Tenths again, in half-second steps: 20 reads "2 с" and 25 reads "2,5 с", the integer
        // division giving the whole seconds.
        for (int n = 5; n <= 50; n += 5)
            items.push_back({n, n % 10 == 0 ? QStringLiteral("%1 с").arg(n / 10)
                                            : QStringLiteral("%1,5 с").arg(n / 10)});
        list(F::WettingTime, "Время смачивания кофе", 19, std::move(items));
    }
    list(F::Tamping, "Утрамбовывание кофе", 20, {{0, S("Выключено")}, {1, S("Включено")}});
    number(F::Multicycles, "Мультициклы", 21, 1, 1, 99);
    // One byte in the record: the editor stops where the byte does.
    number(F::ExtraWater, "Дополнительная вода, мл", 22, 1, 0, 255);
    number(F::TeaTime, "Чай, длительность, 0,1 с", 25, 2, 0, 600, 5);
    number(F::ManualSteam, "Ручной пар, 0,1 с", 28, 2, 0, 600, 5);
    // Same two bytes as the manual steam time, so reading either field gives the same number: a
    // stored 60 is 6 s for one and 60 degrees for the other. Only the drink type tells which is
    // meant.
    number(F::AutoSteamTemperature, "Финальная температура автопара", 28, 2, 30, 90);
    number(F::Pause, "Пауза, с", 33, 1, 0, 20);
    number(F::LeftGrinderTime, "Время работы левой кофемолки, 0,1 с", 35, 1, 0, 100, 1, 37);
    number(F::AirTemperature, "Температура воздуха", 39, 1, 40, 100, 1, 41);
    number(F::AutoSteamDelay, "Задержка в автопаре, 0,1 с", 42, 1, 0, 50);
    return fields;
}

} // namespace

QString TalentoDrinkTypeName(int type)
{
    static const char* const names[] = {"Disabled", "Coffe",       "Milk Coffe",   "Coffe Milk",
                                        "CaffeLatte", "Macchiato", "Milk",         "Tea",
                                        "Manual Steam", "Auto Steam", "Filter"};
    // Also catches the -1 that TalentoDrinkType returns for a missing byte. The names array must
    // have kTalentoDrinkTypeCount entries for this check to keep the index inside it.
    if (type < 0 || type >= kTalentoDrinkTypeCount)
        return QStringLiteral("Unknown beverage");
    return QString::fromLatin1(names[type]);
}

int TalentoDrinkType(const QByteArray& recipes, int drink)
{
    // Drink 1 has its type at byte 6, drink 2 at 49, drink 20 at 823. Only this byte has to be
    // present, so the type can be read from a record that is cut short after it.
    const int at = kTalentoDrinkSize * (drink - 1) + 6;
    if (drink < 1 || at >= recipes.size())
        return -1;
    return quint8(recipes[at]);
}

QByteArray TalentoDrinkRecord(const QByteArray& recipes, int drink)
{
    // A record is returned whole or not at all: drink 2 needs a block of at least 86 bytes.
    if (drink < 1 || drink > kTalentoDrinkCount || kTalentoDrinkSize * drink > recipes.size())
        return QByteArray();
    return recipes.mid(kTalentoDrinkSize * (drink - 1), kTalentoDrinkSize);
}

QByteArray TalentoWithDrinkRecord(const QByteArray& recipes, int drink, const QByteArray& record)
{
    if (record.size() != kTalentoDrinkSize || drink < 1 || drink > kTalentoDrinkCount
        || kTalentoDrinkSize * drink > recipes.size())
        return recipes;
    QByteArray out = recipes;
    // Old and new record have the same length, so the block keeps its size and the other drinks
    // keep their offsets.
    out.replace(kTalentoDrinkSize * (drink - 1), kTalentoDrinkSize, record);
    return out;
}

QString TalentoDrinkCaption(int drink)
{
    if (drink > 10)
        return TranslateFmt(QStringLiteral("Напиток % (X2)"), {drink - 10});
    return TranslateFmt(QStringLiteral("Напиток % (стандартный)"), {drink});
}

const std::vector<TTalentoDrinkFieldInfo>& TalentoDrinkFields()
{
    // Built on the first call and kept until the program ends, so the references handed out to
    // rows stay valid.
    static const std::vector<TTalentoDrinkFieldInfo> fields = makeTalentoDrinkFields();
    return fields;
}

const TTalentoDrinkFieldInfo& TalentoDrinkFieldInfo(TTalentoDrinkField field)
{
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields())
        if (info.field == field)
            return info;
    // Each enum value has a row in the table. This return is reached only if a field is added to
    // the enum without one, and then gives the first row.
    return TalentoDrinkFields().front();
}

bool TalentoDrinkFieldShown(TTalentoDrinkField field, int type)
{
    using F = TTalentoDrinkField;
    // Types with coffee share this group and types with milk the next one; the cases below combine
    // them and add what is particular to a type.
    const bool coffee = field == F::RightGrinderTime || field == F::LeftGrinderTime || field == F::DefaultGrinder
                        || field == F::CoffeeVolume || field == F::WettingTime || field == F::Tamping;
    const bool milk = field == F::MilkTime || field == F::MilkNoFoamTime || field == F::MilkAutoClean;
    switch (type) {
    case 1:
    case 10:
        return coffee || field == F::Multicycles || field == F::ExtraWater;
    case 2:
    case 3:
    case 4:
        return coffee || milk;
    case 5:
        return coffee || milk || field == F::Pause;
    case 6:
        return milk;
    case 7:
        return field == F::TeaTime;
    case 8:
        return field == F::ManualSteam;
    case 9:
        return field == F::AutoSteamTemperature || field == F::AirTemperature || field == F::AutoSteamDelay;
    // Type 0, a missing type (-1) and unknown types show no fields.
    default:
        return false;
    }
}

QString TalentoDrinkFieldHint(const TTalentoDrinkFieldInfo& info)
{
    if (!info.items.empty())
        return QString();
    QString hint = Translate(QStringLiteral("Диапазон: от ")) + QString::number(info.minimum) + Translate(QStringLiteral(" до "))
                   + QString::number(info.maximum);
    if (info.step == 5)
        hint += Translate(QStringLiteral("; шаг: 5"));
    return hint;
}

// The remainder is brought into 0-4 for negative numbers too, because % keeps the sign: -7 has
// remainder 3, lies 3 above -10 and becomes -5. The range is not applied here.
int TalentoSnapDrinkValue(TTalentoDrinkField field, int value)
{
    if (TalentoDrinkFieldInfo(field).step != 5 || value % 5 == 0)
        return value;
    // Halves go up: 12 is 10, 13 is 15.
    const int below = value - ((value % 5) + 5) % 5;
    return value - below >= 3 ? below + 5 : below;
}

int TalentoDrinkValue(const QByteArray& record, TTalentoDrinkField field)
{
    const TTalentoDrinkFieldInfo& info = TalentoDrinkFieldInfo(field);
    int v = 0;
    // High byte first: 1, 44 is 300. A byte past the end of a short record counts as 0.
    for (int n = 0; n < info.size; ++n)
        v = (v << 8) | (info.offset + n < record.size() ? quint8(record[info.offset + n]) : 0);
    return v;
}

QByteArray TalentoRebuildDrink(const QByteArray& record, std::optional<int> type, const std::vector<int>& values)
{
    QByteArray out = record;
    // The field at byte 42 is the last byte of a full record, so a short one is padded before
    // anything is written by index. A longer record keeps its length.
    if (out.size() < kTalentoDrinkSize)
        out.append(QByteArray(kTalentoDrinkSize - out.size(), '\0'));
    if (type)
        out[6] = char(*type & 0xFF);
    // Taken after the type has been replaced, so the steam choice below follows the new type.
    const int shownType = quint8(out[6]);
    // Stores the low 8 or 16 bits, high byte first, so numbers must be in range before they get
    // here.
    const auto put = [&](int offset, int size, int v) {
        if (size == 2) {
            out[offset] = char((v >> 8) & 0xFF);
            out[offset + 1] = char(v & 0xFF);
        } else {
            out[offset] = char(v & 0xFF);
        }
    };
    using F = TTalentoDrinkField;
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields()) {
        // The enum value is the index into the numbers. A field beyond the end of a short vector
        // keeps its bytes.
        const size_t index = size_t(info.field);
        if (index >= values.size())
            continue;
        // Both steam fields share bytes 28-29: the one the type shows writes them.
        if (info.field == F::ManualSteam && shownType != 8)
            continue;
        // This row comes after manual steam in the table; without the test its number would
        // overwrite the steam time of a type 8 drink.
        if (info.field == F::AutoSteamTemperature && shownType != 9)
            continue;
        // Apart from the steam pair, fields the type hides are written as well, so the vector must
        // carry the record's own numbers for them, as TalentoDrinkValue gives them.
        put(info.offset, info.size, values[index]);
        if (info.mirror >= 0)
            put(info.mirror, info.size, values[index]);
    }
    // Follows from the type alone: 0 for a disabled drink and 1 for any other type, known or not.
    out[30] = char(shownType == 0 ? 0 : 1);
    return out;
}

} // namespace zx
