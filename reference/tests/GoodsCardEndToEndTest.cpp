// The goods card on zx-server: what a save fills in by itself (type, base
// unit, full name, the base unit's coefficient), the weight question, the
// prices kept as a history by date behind the page "Цены", the unit a
// component is counted in, and the copy of an item with its history.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "mainwindow/fmMain.h"
#include "reference/fmNomenclaturePriceHistory.h"
#include "framework/grid/GridView.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(GoodsCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kCardPrices = QStringLiteral("Цены");

class GoodsCardEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    void SetUp() override
    {
        ReferenceSuite::SetUp();
        main = std::make_unique<TfmMain>(context);
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        ReferenceSuite::TearDown();
    }

    TfmCard* goods(const QString& key) { return openCard("fiNomenclatureCard", key); }

    static TfrTable* pricePage(TfmCard* card) { return qobject_cast<TfrTable*>(card->getFrameByPage(kCardPrices)); }
    static TfrTable* page(TfmCard* card, const char* caption)
    {
        return qobject_cast<TfrTable*>(card->getFrameByPage(QString::fromUtf8(caption)));
    }
    static void setPriceDate(TfmCard* card, const QDate& at)
    {
        auto* edit = qobject_cast<QDateEdit*>(pricePage(card)->filterPanel->getFilterComponent(0));
        ASSERT_TRUE(edit);
        edit->setDate(at);
    }
    // "type:price:currency:yyyy-MM-dd" of the page's rows in order.
    static QStringList priceRows(TfmCard* card)
    {
        QStringList out;
        TJTable& t = pricePage(card)->table;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(QStringLiteral("priceType_id"))->asString() + QLatin1Char(':') +
                       QString::number(t.fieldByName(QStringLiteral("price"))->asFloat()) + QLatin1Char(':') +
                       t.fieldByName(QStringLiteral("currency_id"))->asString() + QLatin1Char(':') +
                       t.fieldByName(QStringLiteral("dt"))->asDateTime().date().toString(Qt::ISODate);
        return out;
    }
    // A price typed on the page as the user does it, at the page's date.
    static void typePrice(TfmCard* card, int type, double price, bool post = true)
    {
        TJTable& t = pricePage(card)->table;
        if (t.locate(QStringLiteral("priceType_id"), TJValue(qint64(type))))
            t.edit();
        else {
            t.append();
            t.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(type);
            t.fieldByName(QStringLiteral("okei_id"))->setAsInteger(1);
        }
        t.fieldByName(QStringLiteral("price"))->setAsFloat(price);
        if (post)
            t.post();
    }
    // "type:price:currency:month" of the item's price rows on the server.
    QString serverPrices(const QString& item)
    {
        return value("select list(priceType_id || ':' || cast(price as integer) || ':' || currency_id || ':' || "
                     "extract(month from dt), ' ') from (select * from tbNomenclaturePrice where nomenclature_id = " +
                     item + " order by priceType_id, dt)");
    }

    std::unique_ptr<TfmMain> main;
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// ---- The card's shape --------------------------------------------------------------

TEST_F(GoodsCardEndToEnd, TheCardOpensFromTheCatalogueWithItsPagesAndTheItemsOwnRows)
{
    EXPECT_EQ(fi("fiNomenclature")->Card, fi("fiNomenclatureCard"));
    EXPECT_EQ(fi("fiNomenclature")->CardNew, fi("fiNomenclatureCard"));
    TfmCard* card = goods(QStringLiteral("10"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), "Позиция номенклатуры Кофе 100% арабика");
    QStringList captions;
    for (const QPointer<QWidget>& frame : card->frames())
        captions << TfmCard::pageCaptionOf(frame);
    EXPECT_EQ(captions, (QStringList{"Дополнительные единицы измерения", "Цены", "Комплектующие", "Примечание"}));
    EXPECT_EQ(page(card, "Комплектующие")->table.recordCount(), 3);
    EXPECT_EQ(card->findHiddenDetail(QStringLiteral("tbNomenclaturePrice"))->recordCount(),
              value("select count(*) from tbNomenclaturePrice where nomenclature_id = 10").toInt());
    EXPECT_TRUE(pricePage(card)->boundToNoTable());
    // The price page shows its own captions over the fields it took from the history.
    const GridView* prices = pricePage(card)->view();
    for (const auto& [field, caption] : {std::pair{"priceType", "Тип"}, std::pair{"okei", "Единица измерения"},
                                         std::pair{"price", "Цена"}, std::pair{"currency", "Валюта"}})
        EXPECT_EQ(prices->model()->headerData(prices->columnOf(QLatin1String(field)), Qt::Horizontal).toString(),
                  QString::fromUtf8(caption));
    EXPECT_FALSE(card->hasChanges()) << "the page filled at load is no change";

    TfmCard* fresh = goods(QString());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->windowTitle(), "Новая позиция номенклатуры");
    EXPECT_TRUE(pricePage(fresh)->table.isEmpty());
}

// ---- What a save fills in ---------------------------------------------------------

TEST_F(GoodsCardEndToEnd, ANewItemSavedWithoutTypeAndUnitGetsTypeOneAndTheFirstUndeletedUnit)
{
    // unit 1 marked deleted: the first undeleted one is 2
    exec("update tbOKEI set isDeleted = id where id = 1");
    const auto restore = qScopeGuard([&] { exec("update tbOKEI set isDeleted = 0 where id = 1"); });
    TfmCard* card = goods(QString());
    ASSERT_TRUE(card);
    setField(card->table, "name", TJValue(QStringLiteral("Какао")));
    ASSERT_TRUE(card->apply(false));
    const QString id = card->selection().recordId;
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(value("select nomenclatureType_id || ':' || base_okei_id || ':' || fullName from tbNomenclature "
                    "where id = " + id),
              "1:2:Какао");
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("nomenclatureType"))->asString(), "Товар");
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("base_okei"))->asString(), "кг");
    EXPECT_TRUE(prompt.questions().isEmpty()) << "no weight, no question";
}

TEST_F(GoodsCardEndToEnd, WithNoUndeletedUnitTheSaveFailsWithItsMessage)
{
    exec("update tbOKEI set isDeleted = id");
    const auto restore = qScopeGuard([&] { exec("update tbOKEI set isDeleted = 0"); });
    TfmCard* card = goods(QString());
    ASSERT_TRUE(card);
    setField(card->table, "name", TJValue(QStringLiteral("Без единицы")));
    EXPECT_EQ(errorOf([&] { card->apply(false); }), "Укажите базовую единицу измерения.");
    EXPECT_EQ(value("select count(*) from tbNomenclature where name = 'Без единицы'"), "0");
}

TEST_F(GoodsCardEndToEnd, TheWeightOfAKilogramIsQuestionedOnlyWhenItIsSetAndNotOne)
{
    struct WeightCase {
        const char* name;
        int unit;
        TJValue weight;
        bool asked;
    };
    const WeightCase cases[] = {
        {"кг, 2", 2, TJValue(2.0), true},
        {"кг, 1", 2, TJValue(1.0), false},
        {"кг, no weight", 2, TJValue(), false},
        {"шт, 2", 1, TJValue(2.0), false},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        TfmCard* card = goods(QStringLiteral("15"));
        ASSERT_TRUE(card);
        setField(card->table, "base_okei_id", TJValue(qint64(c.unit)));
        setField(card->table, "base_okei", TJValue(c.unit == 2 ? QStringLiteral("кг") : QStringLiteral("шт")));
        setField(card->table, "base_weight", c.weight);
        if (c.asked) {
            prompt.answer(idNo);
            EXPECT_THROW(card->apply(false), Abort);
            ASSERT_EQ(prompt.questions().size(), 1);
            EXPECT_EQ(prompt.lastQuestion().text, "Вес базовой единицы измерения \"кг\" должен равняться 1. Продолжить?");
            EXPECT_EQ(value("select base_okei_id || ':' || cast(base_weight as numeric(9, 2)) from tbNomenclature "
                            "where id = 15"),
                      "1:0.20")
                << "No leaves the server as it was";
            prompt.answer(idYes);
            ASSERT_TRUE(card->apply(false));
            EXPECT_EQ(prompt.questions().size(), 2);
        } else {
            ASSERT_TRUE(card->apply(false));
            EXPECT_TRUE(prompt.questions().isEmpty());
        }
        EXPECT_EQ(value("select base_okei_id from tbNomenclature where id = 15"), QString::number(c.unit));
        // back to the demo row for the next case
        exec("update tbNomenclature set base_okei_id = 1, base_weight = 0.2 where id = 15");
        card->closeCard();
    }
}

TEST_F(GoodsCardEndToEnd, TheBaseUnitAmongTheExtraUnitsIsSavedWithCoefficientOneAndNoneBelowZeroIsTaken)
{
    TfmCard* card = goods(QStringLiteral("12"));
    ASSERT_TRUE(card);
    TfrTable* units = page(card, "Дополнительные единицы измерения");
    ASSERT_TRUE(units);
    ASSERT_EQ(units->table.recordCount(), 1) << "the pack of 24";

    units->table.append();
    units->table.fieldByName(QStringLiteral("okei_id"))->setAsInteger(2);
    units->table.fieldByName(QStringLiteral("coeff"))->setAsFloat(0);
    EXPECT_EQ(errorOf([&] { units->table.post(); }), "Коэффициент должен быть больше нуля.");
    units->table.fieldByName(QStringLiteral("coeff"))->setAsFloat(-3);
    EXPECT_EQ(errorOf([&] { units->table.post(); }), "Коэффициент должен быть больше нуля.");
    units->table.cancel();

    units->table.append();
    units->table.fieldByName(QStringLiteral("okei_id"))->setAsInteger(1);
    units->table.fieldByName(QStringLiteral("coeff"))->setAsFloat(2);
    units->table.post();
    ASSERT_TRUE(card->apply(false));
    EXPECT_EQ(value("select list(okei_id || ':' || cast(coeff as integer), ' ') from (select * from "
                    "tbNomenclatureUnit where nomenclature_id = 12 order by okei_id)"),
              "1:1 4:24");
    exec("delete from tbNomenclatureUnit where nomenclature_id = 12 and okei_id = 1");
}

// ---- Prices by date ---------------------------------------------------------------

TEST_F(GoodsCardEndToEnd, PricesTypedAtTwoDatesAreKeptAsAHistoryTheFilterWalksThrough)
{
    TfmCard* card = goods(QStringLiteral("14"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(pricePage(card)->table.isEmpty());

    setPriceDate(card, QDate(2026, 3, 1));
    typePrice(card, 1, 10);
    EXPECT_EQ(priceRows(card), QStringList{"1:10:1:2026-03-01"}) << "the type's currency comes with it";
    setPriceDate(card, QDate(2026, 5, 1));
    EXPECT_EQ(priceRows(card), QStringList{"1:10:1:2026-03-01"});
    typePrice(card, 1, 11);
    // the same type at the same date again overwrites instead of adding
    typePrice(card, 1, 12);
    EXPECT_EQ(card->findHiddenDetail(QStringLiteral("tbNomenclaturePrice"))->recordCount(), 2);
    ASSERT_TRUE(card->apply(false));
    EXPECT_EQ(serverPrices(QStringLiteral("14")), "1:10:1:3 1:12:1:5");
    ASSERT_TRUE(card->closeCard());

    card = goods(QStringLiteral("14"));
    ASSERT_TRUE(card);
    struct DateCase {
        QDate at;
        QStringList rows;
    };
    const DateCase cases[] = {
        {QDate(2026, 4, 15), {"1:10:1:2026-03-01"}},
        {QDate(2026, 6, 1), {"1:12:1:2026-05-01"}},
        {QDate(2026, 2, 28), {}},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        setPriceDate(card, c.at);
        EXPECT_EQ(priceRows(card), c.rows);
    }
    EXPECT_FALSE(card->hasChanges()) << "moving the date changes nothing";
}

TEST_F(GoodsCardEndToEnd, APriceRowIsRefusedWithoutTypePriceOrCurrencyInThatOrder)
{
    TfmCard* card = goods(QStringLiteral("13"));
    ASSERT_TRUE(card);
    TJTable& t = pricePage(card)->table;
    t.append();
    EXPECT_EQ(errorOf([&] { t.post(); }), "Укажите тип цены.");
    // a type without a currency of its own leaves the row's currency empty
    exec("update tbPriceType set currency_id = null where id = 2");
    const auto restore = qScopeGuard([&] { exec("update tbPriceType set currency_id = 2 where id = 2"); });
    t.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(2);
    EXPECT_EQ(errorOf([&] { t.post(); }), "Укажите цену.");
    t.fieldByName(QStringLiteral("price"))->setAsFloat(5);
    EXPECT_EQ(errorOf([&] { t.post(); }), "Укажите валюту.");
    t.fieldByName(QStringLiteral("currency_id"))->setAsInteger(3);
    t.post();
    // a currency the row has stays when the type changes
    t.edit();
    t.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(1);
    EXPECT_EQ(t.fieldByName(QStringLiteral("currency_id"))->asString(), "3");
    t.cancel();
}

TEST_F(GoodsCardEndToEnd, DeletingAPriceRowRemovesTheWholeHistoryOfItsType)
{
    TfmCard* card = goods(QStringLiteral("11"));
    ASSERT_TRUE(card);
    const QString before = serverPrices(QStringLiteral("11"));
    ASSERT_TRUE(before.startsWith(QStringLiteral("1:30:1:%1 1:32:1:%2 1:35:1:%3")
                                      .arg(demoDay(-149).month())
                                      .arg(demoDay(-59).month())
                                      .arg(demoDay(0).month())))
        << before.toStdString();
    setPriceDate(card, demoDay(0));
    TJTable& t = pricePage(card)->table;
    ASSERT_TRUE(t.locate(QStringLiteral("priceType_id"), TJValue(qint64(1))));
    t.deleteRecord();
    EXPECT_TRUE(card->hasChanges());
    ASSERT_TRUE(card->apply(false));
    EXPECT_EQ(value("select count(*) from tbNomenclaturePrice where nomenclature_id = 11 and priceType_id = 1"), "0");
    EXPECT_NE(value("select count(*) from tbNomenclaturePrice where nomenclature_id = 11 and priceType_id = 2"), "0")
        << "the other type keeps its history";
}

TEST_F(GoodsCardEndToEnd, ANewItemSavedWithItsPricesAtOnceKeepsThem)
{
    TfmCard* card = goods(QString());
    ASSERT_TRUE(card);
    setField(card->table, "name", TJValue(QStringLiteral("Морс")));
    setPriceDate(card, QDate(2026, 2, 1));
    typePrice(card, 1, 70);
    // left in edit: the save posts it
    typePrice(card, 2, 1, false);
    ASSERT_TRUE(card->apply(false));
    const QString id = card->selection().recordId;
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(serverPrices(id), "1:70:1:2 2:1:2:2");
}

TEST_F(GoodsCardEndToEnd, ACardChangedOnlyOnThePricePageAsksOnClose)
{
    TfmCard* card = goods(QStringLiteral("12"));
    ASSERT_TRUE(card);
    const QString before = serverPrices(QStringLiteral("12"));
    setPriceDate(card, demoDay(0));
    ASSERT_FALSE(pricePage(card)->table.isEmpty());
    typePrice(card, 1, 99);
    EXPECT_TRUE(card->hasChanges());
    prompt.answer(idNo);
    EXPECT_TRUE(card->closeCard());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения в карточке \"Позиция номенклатуры Вода 0,5 л\"?");
    EXPECT_EQ(serverPrices(QStringLiteral("12")), before);
}

TEST_F(GoodsCardEndToEnd, ADuplicatedItemSavedCarriesTheSamePriceHistory)
{
    TfmCard* source = goods(QStringLiteral("10"));
    ASSERT_TRUE(source);
    fi("fiNomenclatureCard")->open({}, QStringLiteral("-1"), false, source);
    TfmCard* copy = loaded(lastForm<TfmCard>(fi("fiNomenclatureCard")));
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, source);
    EXPECT_EQ(priceRows(copy), priceRows(source)) << "the page shows the copied history at its date";
    setField(copy->table, "name", TJValue(QStringLiteral("Кофе копия")));
    ASSERT_TRUE(copy->apply(false));
    const QString id = copy->selection().recordId;
    ASSERT_GT(id.toInt(), 10);
    EXPECT_EQ(serverPrices(id), serverPrices(QStringLiteral("10")));
    EXPECT_EQ(value("select count(*) from tbNomenclaturePrice where nomenclature_id = 10"), "3")
        << "the source keeps its own rows";
}

TEST_F(GoodsCardEndToEnd, ThePriceButtonPostsTheRowAndShowsTheHistoryOfItsTypeOnly)
{
    TfmCard* card = goods(QStringLiteral("11"));
    ASSERT_TRUE(card);
    TJTable* history = card->findHiddenDetail(QStringLiteral("tbNomenclaturePrice"));
    const int all = history->recordCount();
    // A day after the demo's last price change: the typed price is a new row.
    setPriceDate(card, demoDay(1));
    TJTable& t = pricePage(card)->table;
    // type 2 still has its history here whatever the other tests did to type 1
    ASSERT_TRUE(t.locate(QStringLiteral("priceType_id"), TJValue(qint64(2))));
    t.edit();
    t.fieldByName(QStringLiteral("price"))->setAsFloat(1);

    QString title;
    QStringList shown;
    bool filteredMeanwhile = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfmNomenclaturePriceHistory*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filteredMeanwhile = history->filtered();
        for (int i = 0; i < history->recordCount(); ++i)
            shown << QString::number(history->fieldByName(QStringLiteral("priceType_id"))->intAt(history->recordAt(i)));
        dialog->reject();
    });
    TFmButtonColumnArgs args{card, &t, QStringLiteral("price"), 0};
    fi("fiNomenclatureCard")->OnButtonColumnClick(args);

    EXPECT_EQ(t.state(), TDataSetState::Browse) << "the row was posted first";
    EXPECT_EQ(title, "История изменения цены \"Оптовая\"");
    EXPECT_TRUE(filteredMeanwhile);
    EXPECT_EQ(shown, (QStringList{"2", "2", "2", "2"})) << "the three demo dates and the one just typed";
    EXPECT_FALSE(history->filtered());
    EXPECT_EQ(history->recordCount(), all + 1);
}

// ---- Components -------------------------------------------------------------------

TEST_F(GoodsCardEndToEnd, AComponentKeepsItsUnitOnlyWhenTheNewItemAlsoCountsInIt)
{
    // waffles are packed too, chips are not
    exec("insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (15, 4, 10)");
    const auto restore = qScopeGuard([&] { exec("delete from tbNomenclatureUnit where nomenclature_id = 15"); });
    TfmCard* card = goods(QStringLiteral("10"));
    ASSERT_TRUE(card);
    TJTable& t = page(card, "Комплектующие")->table;
    ASSERT_TRUE(t.locate(QStringLiteral("cp_nomenclature_id"), TJValue(qint64(12))));
    t.edit();
    t.fieldByName(QStringLiteral("okei_id"))->setAsInteger(4);
    struct ComponentCase {
        const char* what;
        TJValue component;
        QString unit;
        QString unitName;
    };
    const ComponentCase cases[] = {
        {"waffles in packs: the pack stays", TJValue(qint64(15)), "4", ""},
        {"chips: their base unit", TJValue(qint64(14)), "1", "шт"},
        {"coffee of 1000 g: its base unit", TJValue(qint64(17)), "2", "кг"},
        {"waffles again: from кг to their base unit", TJValue(qint64(15)), "1", "шт"},
        {"none: no unit", TJValue(), "", ""},
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.what);
        t.fieldByName(QStringLiteral("cp_nomenclature_id"))->setValue(c.component);
        EXPECT_EQ(t.fieldByName(QStringLiteral("okei_id"))->asString(), c.unit);
        if (!c.unitName.isEmpty()) {
            EXPECT_EQ(t.fieldByName(QStringLiteral("okei"))->asString(), c.unitName);
        }
    }
    t.cancel();
}

// ---- Last: the goods type the rest relies on is taken away -------------------------

TEST_F(GoodsCardEndToEnd, WithoutGoodsTypeOneANewItemCannotBeSaved)
{
    const QString typed = value("select list(id) from tbNomenclature where nomenclatureType_id = 1");
    if (!typed.isEmpty())
        exec("update tbNomenclature set nomenclatureType_id = 2 where id in (" + typed + ")");
    exec("delete from tbNomenclatureType where id = 1");
    const auto restore = qScopeGuard([&] {
        exec("insert into tbNomenclatureType (id, name) values (1, 'Товар')");
        if (!typed.isEmpty())
            exec("update tbNomenclature set nomenclatureType_id = 1 where id in (" + typed + ")");
    });
    TfmCard* card = goods(QString());
    ASSERT_TRUE(card);
    setField(card->table, "name", TJValue(QStringLiteral("Без типа")));
    EXPECT_EQ(errorOf([&] { card->apply(false); }), "Укажите тип номенклатуры.");
    EXPECT_EQ(value("select count(*) from tbNomenclature where name = 'Без типа'"), "0");
}

} // namespace
