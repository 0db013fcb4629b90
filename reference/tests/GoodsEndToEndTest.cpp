// The goods catalogue and its small directories on zx-server: the catalogue
// as a folder tree with its lookups, open to the operator role from the
// menu; the goods types only to look at; the unit that gets its full name
// from its name; the flags a new price type starts with.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "mainwindow/MainMenu.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(GoodsEndToEnd, "e2e");
ZX_SUITE_LABELS(GoodsSavesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QList<int> goodsRowIds(TDataSet& table)
{
    QList<int> ids;
    for (int i = 0; i < table.recordCount(); ++i)
        ids << int(table.fieldByName(QStringLiteral("id"))->intAt(table.recordAt(i)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

class GoodsSuite : public ReferenceSuite {
protected:
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// Reads the demo rows only.
class GoodsEndToEnd : public GoodsSuite {
public:
    static void SetUpTestSuite() { shareServer(); }
};

// Saves units and price types.
class GoodsSavesEndToEnd : public GoodsSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

} // namespace

// ---- The catalogue

TEST_F(GoodsEndToEnd, TheOperatorOpensTheCatalogueFromTheMenuAsAFolderTreeWithItsLookups)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnNomenclature"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible()) << "the operator role may view the catalogue";
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiNomenclature"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    EXPECT_TRUE(list->hasTreeMode());
    EXPECT_EQ(list->windowTitle(), "Номенклатура");
    QStringList columns;
    for (int i = 0; i < list->gridLayout().columnCount(); ++i)
        // The tree's folder picture is the list's own, without a caption.
        if (!list->gridLayout().column(i).caption.isEmpty())
            columns << list->gridLayout().column(i).fieldName + u'=' + list->gridLayout().column(i).caption;
    EXPECT_EQ(columns, (QStringList{"marking=Артикул", "name=Наименование", "fullName=Полное наименование",
                                    "nomenclatureType=Тип", "base_okei=Ед.", "base_weight=Вес, кг.",
                                    "ndsRate=Ставка НДС"}));
    // The top level: five folders (confectionery and spare parts the last)
    // and the wafers.
    EXPECT_EQ(goodsRowIds(list->table), (QList<int>{1, 3, 4, 15, 30, 50}));
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(15)));
    EXPECT_EQ(CellText(list->table, "nomenclatureType"), "Товар");
    EXPECT_EQ(CellText(list->table, "base_okei"), "шт");
    EXPECT_EQ(CellText(list->table, "ndsRate"), "НДС 20%");

    // An ingredient counted in kilograms, and the juice at the lower rate.
    ASSERT_TRUE(list->treeList->locateFolder(TJValue(2)));
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(17)));
    EXPECT_EQ(CellText(list->table, "nomenclatureType"), "Ингредиент");
    EXPECT_EQ(CellText(list->table, "base_okei"), "кг");
    EXPECT_EQ(CellText(list->table, "base_weight"), "1");
    ASSERT_TRUE(list->treeList->locateFolder(TJValue(1)));
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(13)));
    EXPECT_EQ(CellText(list->table, "base_okei"), "л");
    EXPECT_EQ(CellText(list->table, "ndsRate"), "НДС 10%");
    EXPECT_EQ(CellText(list->table, "marking"), "");
    EXPECT_TRUE(main.close());
}

// The goods card is not in this build: the list's commands that lead to it
// are greyed, and the list takes it once it is there.
TEST_F(GoodsEndToEnd, TheCatalogueOpensItsGoodsCard)
{
    // The new card is left unsaved when the window closes.
    TScriptedPrompt prompt{idNo, idNo};
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiNomenclature");
    ASSERT_TRUE(list);
    EXPECT_EQ(fi("fiNomenclature")->Card, fi("fiNomenclatureCard"));
    EXPECT_EQ(fi("fiNomenclature")->CardNew, fi("fiNomenclatureCard"));
    EXPECT_TRUE(list->btNewElement->isEnabled());
    EXPECT_FALSE(list->gridEditing());
    list->newElementClick();
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiNomenclatureCard")));
    ASSERT_TRUE(card);
    EXPECT_LT(card->table.fieldByName(QStringLiteral("id"))->asInteger(), 1);
    EXPECT_TRUE(main.close());
}

// ---- The small directories

TEST_F(GoodsEndToEnd, TheGoodsTypesAreOnlyToLookAt)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiNomenclatureType");
    ASSERT_TRUE(list);
    EXPECT_EQ(goodsRowIds(list->table), (QList<int>{1, 2, 3}));
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(1)));
    EXPECT_EQ(CellText(list->table, "name"), "Товар");
    for (QAction* command : {list->btNewElement, list->btNewFolder, list->btEdit, list->btDelete, list->btDeleteRestore,
                             list->mnCopyRec, list->mnApply})
        EXPECT_FALSE(command->isVisible()) << command->objectName().toStdString();
    EXPECT_FALSE(list->gridEditing());
    EXPECT_EQ(fi("fiNomenclatureType")->Card, nullptr);
    EXPECT_TRUE(main.close());
}

TEST_F(GoodsEndToEnd, TheUnitsVatRatesAndPriceTypesLoadTheirColumns)
{
    TfmMain main(context);
    main.show();
    TfmTable* units = openLoadedList("fiOKEI");
    ASSERT_TRUE(units);
    ASSERT_TRUE(units->table.locate(QStringLiteral("id"), TJValue(4)));
    EXPECT_EQ(CellText(units->table, "name"), "уп");
    EXPECT_EQ(CellText(units->table, "fullName"), "Упаковка");
    EXPECT_EQ(CellText(units->table, "code"), "778");

    TfmTable* rates = openLoadedList("fiNDSRate");
    ASSERT_TRUE(rates);
    ASSERT_TRUE(rates->table.locate(QStringLiteral("id"), TJValue(2)));
    EXPECT_EQ(CellText(rates->table, "percent"), "10");

    TfmTable* types = openLoadedList("fiPriceType");
    ASSERT_TRUE(types);
    ASSERT_TRUE(types->table.locate(QStringLiteral("id"), TJValue(2)));
    EXPECT_EQ(CellText(types->table, "currency"), "USD");
    EXPECT_EQ(CellText(types->table, "ndsIncluded"), "0");

    TfmCard* rate = openCard("fiNDSRateCard", QStringLiteral("1"));
    ASSERT_TRUE(rate);
    EXPECT_EQ(CellText(rate->table, "cashRegisterCode"), "6");
    EXPECT_EQ(rate->windowTitle(), "Ставка НДС Без НДС");
    EXPECT_TRUE(main.close());
}

TEST_F(GoodsSavesEndToEnd, AUnitSavedWithoutAFullNameTakesItsNameATypedOneStays)
{
    TfmMain main(context);
    main.show();
    struct TUnitCase {
        const char* name;
        const char* typedFullName; // empty: left empty
        const char* saved;
    };
    for (const TUnitCase& c : {TUnitCase{"кор", "", "кор"}, TUnitCase{"пач", "Пачка", "Пачка"}}) {
        TfmCard* card = openCard("fiOKEICard", QString());
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->windowTitle(), "Новая единица измерения");
        setField(card->table, "name", TJValue(QString::fromUtf8(c.name)));
        if (*c.typedFullName)
            setField(card->table, "fullName", TJValue(QString::fromUtf8(c.typedFullName)));
        ASSERT_TRUE(card->apply(true)) << c.name;
        EXPECT_EQ(value(QStringLiteral("select fullName from tbOKEI where name = '") + QString::fromUtf8(c.name) +
                        u'\''),
                  QString::fromUtf8(c.saved))
            << c.name;
        EXPECT_EQ(CellText(card->table, "fullName"), QString::fromUtf8(c.saved)) << c.name;
    }

    // An existing unit whose full name is wiped gets its name back.
    TfmCard* pack = openCard("fiOKEICard", QStringLiteral("4"));
    ASSERT_TRUE(pack);
    setField(pack->table, "fullName", TJValue(QString()));
    ASSERT_TRUE(pack->apply(true));
    EXPECT_EQ(value(QStringLiteral("select fullName from tbOKEI where id = 4")), "уп");
    EXPECT_TRUE(main.close());
}

TEST_F(GoodsSavesEndToEnd, ANewPriceTypeIncludesVatAndIsNeitherThePostingNorTheControlType)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPriceTypeCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), "Новый тип цен");
    EXPECT_EQ(CellText(card->table, "ndsIncluded"), "1");
    EXPECT_EQ(CellText(card->table, "isPostingPriceType"), "0");
    EXPECT_EQ(CellText(card->table, "isControlPriceType"), "0");
    setField(card->table, "name", TJValue(QStringLiteral("Дилерская")));
    setField(card->table, "currency_id", TJValue(3));
    setField(card->table, "currency", TJValue(QStringLiteral("EUR")));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select ndsIncluded || '/' || isPostingPriceType || '/' || isControlPriceType || "
                                   "'/' || currency_id from tbPriceType where name = 'Дилерская'")),
              "1/0/0/3");
    EXPECT_EQ(card->windowTitle(), "Тип цен Дилерская");
    EXPECT_TRUE(main.close());
}
