/*
 * Reads and writes a drink recipe's bytes with the help of tables: for each ingredient type a list
 * of fields gives the caption, the offset inside the ingredient's block, the width and the range
 * or the choices. Each table is built once and handed out by reference. Reading and writing both
 * find a byte by adding the field's offset to the ingredient's base. A short recipe reads as
 * zeros, while writing first pads it to 71 bytes. The ranges are information for the caller:
 * neither direction enforces them.
 */
#include "audit/formats/CarimaliRecipe.h"

#include <algorithm>

namespace zx {

namespace {

// Offsets count from the ingredient's base, so offset 5 of ingredient 1 is byte 27 + 5 = 32 of the
// recipe. A type without a case yields an empty list.
std::vector<TCarimaliField> carimaliRecipeFields(int type)
{
    const auto S = [](const char* text) { return QString::fromUtf8(text); };
    // Leaves the item list empty, which is what marks the row as a number with a range.
    const auto number = [&](const char* caption, int offset, int size, int minimum, int maximum) {
        return TCarimaliField{S(caption), offset, size, false, {}, minimum, maximum, {}};
    };
    std::vector<TCarimaliField> f;
    switch (type) {
    case 0: {
        f.push_back({S("Источник кофе"), 3, 1, false, {{0, S("Кофемолка 1")}, {2, S("\"Без кофеина\"")}}, 0, 0, {}});
        f.push_back(number("Задержка времени  пуска", 5, 2, 0, 800));
        f.push_back(number("Время помола, 0,1 сек.", 7, 2, 10, 150));
        f.push_back(number("Импульсы дозы воды", 9, 2, 0, 1000));
        TCarimaliField water = number("Имп. добавл. воды ", 13, 2, -400, 400);
        // Without the flag a stored -1 (FF FF) would come back as 65535.
        water.isSigned = true;
        water.hint = S("Значение меньше нуля обозначает воду перед, значения больше нуля обозначают воду после");
        f.push_back(water);
        f.push_back(number("Preinfusion timing setting", 15, 2, 0, 50));
        f.push_back(number("Preinfusion pause setting", 17, 1, 0, 150));
        f.push_back(number("Расш. резерв. кофе", 19, 1, 0, 30));
        break;
    }
    case 2:
        // The item values are the codes stored in the byte, not positions in the list: 3 is
        // skipped here.
        f.push_back({S("Источник ингредиента"),
                     3,
                     1,
                     false,
                     {{0, S("Мотор FB 1")}, {1, S("Мотор FB 2")}, {2, S("Мотор FB 3")}, {4, S("Instant 2 - Mix 1")}},
                     0,
                     0,
                     {}});
        f.push_back(number("Задержка времени  пуска", 5, 2, 0, 800));
        f.push_back(number("Таймер подачи воды", 7, 2, 0, 350));
        f.push_back(number("Задержка подачи воды", 9, 2, 0, 350));
        f.push_back(number("Вр .вкл. мот. смес.", 11, 2, 0, 370));
        f.push_back(number("Mixer start delay time", 13, 2, 0, 350));
        f.push_back(number("Вр. вкл. мот. FB", 15, 2, 0, 350));
        // One byte in the recipe: the editor stops where the byte does.
        f.push_back(number("Вр. задержк. FB", 17, 1, 5, 255));
        f.push_back({S("Настр. скор. смес."), 19, 1, false, {{0, S("100%")}, {1, S("75%")}, {2, S("50%")}}, 0, 0, {}});
        f.push_back(number("Фазы подачи FB", 21, 1, 0, 2));
        break;
    case 4:
        f.push_back(number("Задержка времени  пуска", 5, 2, 0, 800));
        f.push_back(number("Таймер подачи воды", 7, 2, 0, 350));
        f.push_back(number("Импульсы дозы воды", 9, 2, 0, 1000));
        break;
    default:
        break;
    }
    return f;
}

} // namespace

const std::vector<TCarimaliItem>& CarimaliIngredientTypes()
{
    static const std::vector<TCarimaliItem> types{{0, QStringLiteral("Эспрессо")},
                                                  {2, QStringLiteral("Растворимый")},
                                                  {4, QStringLiteral("Горячая вода")},
                                                  {5, QStringLiteral("Пустой")}};
    return types;
}

const std::vector<TCarimaliField>& CarimaliFields(int type)
{
    // All the tables are built on the first call, whatever the type, and then live as long as the
    // program, so a TCarimaliValue may keep a pointer to one of their fields.
    static const std::vector<TCarimaliField> espresso = carimaliRecipeFields(0);
    static const std::vector<TCarimaliField> instant = carimaliRecipeFields(2);
    static const std::vector<TCarimaliField> water = carimaliRecipeFields(4);
    static const std::vector<TCarimaliField> none;
    switch (type) {
    case 0:
        return espresso;
    case 2:
        return instant;
    case 4:
        return water;
    default:
        return none;
    }
}

int CarimaliIngredientCount(const QByteArray& recipe)
{
    // A recipe too short to hold byte 4 counts as one ingredient; a stored 0 becomes 1 and a
    // stored 200 becomes 3.
    const int n = recipe.size() > 4 ? quint8(recipe[4]) : 1;
    return std::clamp(n, 1, 3);
}

int CarimaliIngredientType(const QByteArray& recipe, int ingredient)
{
    // A type byte past the end reads as 0, which is the code of "Эспрессо", not of "Пустой".
    const int at = CarimaliIngredientBase(ingredient) + 1;
    return at < recipe.size() ? quint8(recipe[at]) : 0;
}

int CarimaliFieldValue(const QByteArray& recipe, int ingredient, const TCarimaliField& field)
{
    const int at = CarimaliIngredientBase(ingredient) + field.offset;
    // Each byte is checked on its own, so a two-byte field cut after its low byte keeps that byte
    // and gets a zero high byte.
    const auto byte = [&](int n) { return at + n < recipe.size() ? int(quint8(recipe[at + n])) : 0; };
    if (field.size == 1)
        return byte(0);
    // Bytes 38 FF give 65336, which a signed field turns into -200.
    const int v = byte(0) | (byte(1) << 8);
    return field.isSigned ? int(qint16(quint16(v))) : v;
}

QByteArray CarimaliWriteIngredient(QByteArray recipe, int ingredient, int type, const std::vector<TCarimaliValue>& values,
                                   int ingredientCount, bool hasDrink)
{
    // Must precede the indexed writes below: the last block starts at byte 49, and the highest
    // offset in the tables, 21, lands on byte 70, the last one.
    if (recipe.size() < kCarimaliRecipeSize)
        recipe.append(QByteArray(kCarimaliRecipeSize - recipe.size(), '\0'));
    // An ingredient outside 0-2 leaves the contents alone, bytes 0 and 4 included; only the
    // padding is added.
    if (ingredient < 0 || ingredient > 2)
        return recipe;
    recipe[0] = char(hasDrink ? 0 : kCarimaliNoDrink);
    recipe[4] = char(std::clamp(ingredientCount, 1, 3));
    const int b = CarimaliIngredientBase(ingredient);
    recipe[b + 1] = char(type & 0xFF);
    // Bytes of the block that no value covers keep their old contents, even when the type has just
    // changed.
    for (const TCarimaliValue& v : values) {
        if (!v.field)
            continue;
        const int at = b + v.field->offset;
        recipe[at] = char(v.value & 0xFF);
        if (v.field->size == 2)
            recipe[at + 1] = char((v.value >> 8) & 0xFF);
    }
    return recipe;
}

} // namespace zx
