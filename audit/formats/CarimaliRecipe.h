#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace zx {

// A Carimali machine's recipe of one drink cell: byte 0 whether a drink is
// chosen (57: none), byte 4 the number of ingredients (1-3) and 22 bytes for
// each ingredient from offset 5. Two-byte numbers are least significant byte
// first. A recipe shorter than the three ingredients reads as zeros there and
// is extended when it is written.
constexpr int kCarimaliRecipeSize = 5 + 3 * 22;
constexpr int kCarimaliNoDrink = 57;

struct TCarimaliItem {
    int value = 0;
    QString text;
};

// One row of an ingredient's property list, at b + offset of ingredient b.
struct TCarimaliField {
    QString caption;
    int offset = 0;
    int size = 1;
    bool isSigned = false;
    std::vector<TCarimaliItem> items; // a list; else a number in the range
    int minimum = 0;
    int maximum = 0;
    QString hint;
};

// "Эспрессо" 0, "Растворимый" 2, "Горячая вода" 4, "Пустой" 5.
const std::vector<TCarimaliItem>& CarimaliIngredientTypes();
// The rows an ingredient of the type shows besides "Тип"; none for "Пустой"
// and for a type the machine does not define.
const std::vector<TCarimaliField>& CarimaliFields(int type);

inline int CarimaliIngredientBase(int ingredient)
{
    return 5 + 22 * ingredient;
}
// The number of ingredients the recipe names, 1 to 3.
int CarimaliIngredientCount(const QByteArray& recipe);
int CarimaliIngredientType(const QByteArray& recipe, int ingredient);
// A field's number in ingredient t; 0 past the recipe's end.
int CarimaliFieldValue(const QByteArray& recipe, int ingredient, const TCarimaliField& field);

struct TCarimaliValue {
    const TCarimaliField* field = nullptr;
    int value = 0;
};

// The recipe with ingredient t written: byte 0 by whether a drink is chosen,
// byte 4 the number of ingredients, the type at b + 1 and each value at its
// place (one-byte fields take the low byte). The bytes of ingredients beyond
// the number stay; a short recipe is first extended to its full length.
QByteArray CarimaliWriteIngredient(QByteArray recipe, int ingredient, int type, const std::vector<TCarimaliValue>& values,
                                   int ingredientCount, bool hasDrink);

} // namespace zx
