/*
 * Builds Carimali recipe records as raw bytes and fills the demo database with them. A record is a
 * 5-byte head followed by three 22-byte ingredient blocks, written from a list of ingredient
 * codes. The demo part derives such a list for each drink cell of ТА-31 from the containers in its
 * last document, runs it through the composer and stores the result. A few fixed rows for special
 * cases and for ТА-37 follow, all in one transaction.
 */
#include "appserver/simulator/coffee/CarimaliComposer.h"

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QString>

#include <algorithm>

namespace zx {

namespace {

// Low byte first, so 350 (0x015E) is stored as 5E 01. A negative value goes in as two's
// complement: -40 becomes D8 FF.
void carimaliComposerPut2(QByteArray& r, int at, int v)
{
    r[at] = char(v & 0xFF);
    r[at + 1] = char((v >> 8) & 0xFF);
}

} // namespace

QByteArray ComposeCarimaliRecipe(const std::vector<int>& ingredientTypes, bool hasDrink)
{
    QByteArray r(5 + 3 * 22, '\0');
    r[0] = char(hasDrink ? 0 : 57);
    // An empty list still gives one block, of type 5, and ingredients past the third are dropped.
    // Blocks beyond the count stay zero, which is also the espresso code, so a reader has to go by
    // the count in byte 4.
    const int count = std::clamp(int(ingredientTypes.size()), 1, 3);
    r[4] = char(count);
    for (int t = 0; t < count; ++t) {
        // Blocks start at bytes 5, 27 and 49; the offsets below count from that start.
        const int b = 5 + 22 * t;
        const int type = t < int(ingredientTypes.size()) ? ingredientTypes[size_t(t)] : 5;
        r[b + 1] = char(type);
        if (type == 0) { // espresso: grind 4.5 s, 350 pulses, 40 pulses of water before
            carimaliComposerPut2(r, b + 7, 45);
            carimaliComposerPut2(r, b + 9, 350);
            carimaliComposerPut2(r, b + 13, -40);
            carimaliComposerPut2(r, b + 15, 10);
            r[b + 17] = 20;
            r[b + 19] = 5;
        } else if (type == 2) { // instant from the first powder motor
            carimaliComposerPut2(r, b + 5, 10);
            carimaliComposerPut2(r, b + 7, 120);
            carimaliComposerPut2(r, b + 9, 20);
            carimaliComposerPut2(r, b + 11, 140);
            carimaliComposerPut2(r, b + 13, 10);
            carimaliComposerPut2(r, b + 15, 60);
            r[b + 17] = 5;
            r[b + 21] = 1;
        } else if (type == 4) { // hot water
            carimaliComposerPut2(r, b + 7, 200);
            carimaliComposerPut2(r, b + 9, 600);
        }
    }
    return r;
}

void InsertDemoCarimaliRecipes(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    db.execute(tr, "update tbVMModel set isCarimali = 1 where id in (5, 7)");
    const auto insert = [&](int vm, int cell, const QByteArray& recipe, const QString& descr, int loaded) {
        db.execute(tr,
                   "insert into tbCarimaliRecipe (vm_id, cell, recipe, recipe_descr, loaded_to_vm) "
                   "values (?, ?, ?, ?, ?)",
                   {TJValue(vm), TJValue(cell), TJValue::fromBytes(recipe), TJValue(descr), TJValue(loaded)});
    };
    // ТА-31's drink cells by the containers they take: beans brew an
    // espresso, a powder is mixed as instant, a cell of none pours water.
    // A line of cell 0 is no cell of the machine: it gets no recipe.
    const std::vector<TFbRow> cells = db.select(
        tr,
        "select s.cell, "
        "  (select f.new_containerType_id from tbDocVMServiceFiller f where f.docVMService_id = s.docVMService_id "
        "     and f.container_no = 1), coalesce(s.bev_new_container_1, 0), "
        "  (select f.new_containerType_id from tbDocVMServiceFiller f where f.docVMService_id = s.docVMService_id "
        "     and f.container_no = 2), coalesce(s.bev_new_container_2, 0), "
        "  (select f.new_containerType_id from tbDocVMServiceFiller f where f.docVMService_id = s.docVMService_id "
        "     and f.container_no = 3), coalesce(s.bev_new_container_3, 0) "
        "from tbDocVMServiceSale s inner join tbVM v on v.last_docVMService_id = s.docVMService_id "
        "where v.id = 31 and coalesce(s.isSnack, 0) = 0 and s.cell > 0 order by s.cell");
    // Stays 0 when the query finds no cells, and the two extra recipes then take cells 1 and 2.
    int lastCell = 0;
    for (const TFbRow& c : cells) {
        std::vector<int> types;
        // Columns 1, 3 and 5 hold the container types, columns 2, 4 and 6 the amounts. A cell that
        // takes from containers 1 and 3, of types 1 and 2, gives {0, 2}.
        for (int k = 0; k < 3; ++k)
            if (c[2 + 2 * k].toDouble() > 0)
                types.push_back(c[1 + 2 * k].toInt() == 1 ? 0 : 2);
        if (types.empty())
            types.push_back(4);
        const int cell = c[0].toInt();
        insert(31, cell, ComposeCarimaliRecipe(types, true), QStringLiteral("Ячейка %1").arg(cell), 1);
        lastCell = std::max(lastCell, cell);
    }
    // A recipe written by an old desk, 40 bytes long, and one never filled.
    insert(31, lastCell + 1, ComposeCarimaliRecipe({4}, false).left(40), QStringLiteral("Кипяток"), 0);
    insert(31, lastCell + 2, QByteArray(), QString(), 0);
    insert(37, 1, ComposeCarimaliRecipe({0}, false), QStringLiteral("Эспрессо"), 0);
    insert(37, 2, ComposeCarimaliRecipe({0, 5}, false), QStringLiteral("Эспрессо двойной"), 0);
    tr.commit();
}

} // namespace zx
