// A Carimali recipe comes from the server's table as whatever bytes were
// stored: every ingredient's rows are read and written back without reading
// or writing past the recipe.
#include "audit/formats/CarimaliRecipe.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray recipe(reinterpret_cast<const char*>(data), qsizetype(size));
    const int count = zx::CarimaliIngredientCount(recipe);
    if (count < 1 || count > 3)
        __builtin_trap();
    QByteArray out = recipe;
    for (int t = 0; t < 3; ++t) {
        const int type = zx::CarimaliIngredientType(recipe, t);
        std::vector<zx::TCarimaliValue> values;
        for (const zx::TCarimaliField& f : zx::CarimaliFields(type))
            values.push_back({&f, zx::CarimaliFieldValue(recipe, t, f)});
        out = zx::CarimaliWriteIngredient(out, t, type, values, count, size % 2 == 0);
        if (out.size() < zx::kCarimaliRecipeSize || out.size() < recipe.size())
            __builtin_trap();
        for (const zx::TCarimaliValue& v : values)
            if (zx::CarimaliFieldValue(out, t, *v.field) != v.value)
                __builtin_trap();
    }
    return 0;
}
