// The rules of the service card's lines for snack cells and ingredient
// containers over memory tables: each line's change runs the card's tables of
// rules as the card runs them, and a stand-in server answers the prices.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "service/ServiceCardState.h"
#include "service/ServiceConsumableQuantities.h"
#include "service/ServiceLineRules.h"
#include "service/ServiceQuerySource.h"
#include "service/ServiceSnackQuantities.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <vector>

// Checks how a change in one field of a service line works through to its quantities, prices and
// amounts. Each test builds a LineCard, whose in-memory tables hand field changes to
// runServiceLineRules, sets fields through sale() or filler(), and reads the derived fields back
// at once. Price requests end in PriceServer, which fills the caller's table and records what was
// asked. The loading dialog and the unit lookups are hooks set through free functions and shared
// by all cards, so the card built last owns them and its destructor empties them. The order in
// which a test sets its fields is part of what it checks, since the rules run on every change.
ZX_SUITE_LABELS(ServiceLineQuantities, "unit");

using namespace zx;

namespace {

// Prices by item, answered to the snack price statement (its first column)
// and to the consumables one (unit, unit name, price per base unit).
class PriceServer : public TServiceQuerySource {
public:
    // An item missing here gets an opened table without rows, which is how a test stands for an
    // item that has no price.
    std::map<qint64, double> prices;
    qint64 baseUnit = 796;
    QStringList statements;
    // Filled by selectTables alone, while statements also grows in selectValue, so the two lists
    // match by index only as long as no single value was asked for.
    std::vector<std::vector<TJValue>> params;

    void selectTables(const std::vector<TQuery>& queries) override
    {
        for (const TQuery& q : queries) {
            statements << q.sql;
            params.push_back(q.params);
            // The caller's table is rebuilt from nothing for each query, because the two kinds of
            // statement are answered with different columns.
            TJTable& t = *q.into;
            t.close();
            t.clearFields();
            // The kind of statement is told by its text alone: one that mentions base_okei_id gets
            // the unit columns too. A change of that column name in the rules' SQL has to be made
            // here as well.
            const bool consumables = q.sql.contains(QStringLiteral("base_okei_id"));
            if (consumables) {
                t.addField(QStringLiteral("base_okei_id"), TFieldType::Largeint);
                t.addField(QStringLiteral("base_okei"), TFieldType::String, 50);
            }
            // For a snack statement nothing is added before this, so price is column 0. The id
            // column has to stay behind it, or a reader taking the first column would get the key.
            t.addField(QStringLiteral("price"), TFieldType::Float);
            // Every answer has its key column, as the tables want one.
            t.addField(QStringLiteral("id"), TFieldType::Largeint);
            t.open();
            // The item is found in the SQL text, and the blank after the number ends it: for item
            // 5 the text "nomenclature_id = 5 " does not match a statement for item 55. A
            // statement that puts anything but a blank after the number gets no rows.
            for (const auto& [id, price] : prices)
                if (q.sql.contains(QStringLiteral("nomenclature_id = %1 ").arg(id))) {
                    t.append();
                    if (consumables) {
                        t.fieldByName(QStringLiteral("base_okei_id"))->setAsInteger(baseUnit);
                        t.fieldByName(QStringLiteral("base_okei"))->setValue(TJValue(QStringLiteral("кг")));
                    }
                    t.fieldByName(QStringLiteral("price"))->setValue(TJValue(price));
                    t.post();
                }
        }
    }
    TJValue selectValue(const QString& sql) override
    {
        // Recorded although the answer is null, so a test that expects no statements at all also
        // covers single-value queries.
        statements << sql;
        return TJValue();
    }
    QVariant currencyRate(qint64, const QDateTime&) override { return {}; }
    int docVmServiceTableId() override { return 1; }
};

// One card with a header row and empty sales and fillers tables. The handlers and hooks set in the
// constructor capture this, so a card must stay where it was built and must not be copied or
// moved.
class LineCard {
public:
    PriceServer server;
    TJTable header, sales, fillers;
    // Declared after the server and the tables it refers to, so they are constructed before it and
    // destroyed after it.
    TServiceCardData data{header, &sales, &fillers, server, nullptr, {}};
    int dialogs = 0;
    bool confirm = false;
    // Writes in the dialog as the cell loading dialog does when confirmed.
    int confirmedQuantity = 0;

    LineCard()
    {
        header.addField(QStringLiteral("id"), TFieldType::Largeint);
        header.addField(QStringLiteral("docDt"), TFieldType::DateTime);
        for (const char* f : {"posting_priceType_id", "new_currency_id", "user_numbering"})
            header.addField(QLatin1String(f), TFieldType::Largeint);
        header.open();
        // The header row is appended but not posted, so a test can go on writing header fields
        // without calling edit(), as the one without a price type does.
        header.append();
        header.fieldByName(QStringLiteral("docDt"))
            ->setValue(TJValue::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
        // The test of a gram surplus looks for this 1 in the text of the price statement, so the
        // two have to change together.
        header.fieldByName(QStringLiteral("posting_priceType_id"))->setAsInteger(1);
        header.fieldByName(QStringLiteral("new_currency_id"))->setAsInteger(1);

        sales.addField(QStringLiteral("id"), TFieldType::Largeint);
        for (const char* f :
             {"cell", "isSnack", "nomenclature_id", "new_nomenclature_id", "total_quantity", "snack_volume",
              "snack_old_reg_quantity", "snack_old_begin_quantity", "snack_old_posting_quantity", "snack_out_quantity",
              "snack_complaint_quantity", "snack_old_end_quantity", "snack_old_fact_quantity",
              "snack_new_begin_quantity", "snack_new_posting_quantity", "snack_in_quantity", "snack_new_end_quantity",
              "snack_empty_cells"})
            sales.addField(QLatin1String(f), TFieldType::Largeint);
        for (const char* f : {"snack_old_posting_price", "snack_old_posting_amount", "snack_new_posting_price",
                              "snack_new_posting_amount", "new_normal_price", "new_price1_price", "new_price2_price",
                              "new_card_price", "new_card2_price"})
            sales.addField(QLatin1String(f), TFieldType::Float);
        sales.addField(QStringLiteral("snack_in_keepingTimes"), TFieldType::String, 2000);
        sales.open();
        // Attached after the columns are defined and the table is open. The rules run inside
        // setValue, so derived fields are ready when sale() returns, and an exception from a rule
        // reaches the test through the same call.
        sales.OnFieldChange = [this](TField& f) { runServiceLineRules(serviceSaleRules(), data, sales, f); };

        fillers.addField(QStringLiteral("id"), TFieldType::Largeint);
        for (const char* f : {"container_no", "nomenclature_id", "new_nomenclature_id", "gram_receipt",
                              "new_gram_receipt", "old_posting_okei_id", "in_okei_id", "new_posting_okei_id"})
            fillers.addField(QLatin1String(f), TFieldType::Largeint);
        for (const char* f : {"old_posting_okei", "in_okei", "new_posting_okei"})
            fillers.addField(QLatin1String(f), TFieldType::String, 50);
        for (const char* f : {"base_weight", "new_base_weight", "old_reg_quantity", "old_begin_quantity",
                              "old_fact_quantity", "old_posting_quantity", "old_posting_price", "old_posting_coeff",
                              "old_posting_amount", "out_quantity", "old_end_quantity", "new_begin_quantity",
                              "new_posting_quantity", "new_posting_price", "new_posting_coeff", "new_posting_amount",
                              "in_quantity", "in_coeff", "new_end_quantity", "container_1", "container_17"})
            fillers.addField(QLatin1String(f), TFieldType::Float);
        fillers.open();
        fillers.OnFieldChange = [this](TField& f) { runServiceLineRules(serviceConsumableRules(), data, fillers, f); };

        // The guard is held while the dialog writes. Without it, setting snack_in_quantity on a
        // cell that still has its split would count as another typed loading and open the dialog
        // again.
        setServiceCellLoadingEditor([this](TDataSet&, TDataSet& line) {
            TServiceCellLoadingGuard open;
            ++dialogs;
            if (confirm) {
                line.fieldByName(QStringLiteral("snack_in_quantity"))->setAsInteger(confirmedQuantity);
                // With the split gone, the next typed loading of this cell goes in without the
                // dialog.
                line.fieldByName(QStringLiteral("snack_in_keepingTimes"))->setValue(TJValue());
            }
            return confirm;
        });
        // The units come from the catalogue: each item's base unit 163, the
        // unit 778 a pack of 0.5.
        setServiceUnitSteps(
            [this](TDataSet& t, const TField& changed, const QString& n, const QString& id, const QString& name) {
                ++unitSteps;
                // Reacts to a change of the item column alone, and not when the item was emptied,
                // so clearing an item leaves the unit it had.
                if (changed.fieldName().compare(n, Qt::CaseInsensitive) != 0 || t.fieldByName(n)->isNull())
                    return;
                serviceLineSet(t, id.toLatin1().constData(), TJValue(qint64(163)));
                serviceLineSet(t, name.toLatin1().constData(), TJValue(QStringLiteral("г")));
            },
            [](TDataSet& t, const TField& changed, const QString&, const QString& id, const QString& coeff) {
                if (changed.fieldName().compare(id, Qt::CaseInsensitive) != 0)
                    return;
                // An empty unit is read as 0 and so gets the coefficient 1.0, like every unit
                // other than 778.
                const qint64 unit = t.fieldByName(id)->isNull() ? 0 : t.fieldByName(id)->value().toInt();
                serviceLineSet(t, coeff.toLatin1().constData(), TJValue(unit == 778 ? 0.5 : 1.0));
            });
    }
    ~LineCard()
    {
        // The hooks outlive the card but hold a pointer to it, so they are emptied here; otherwise
        // a later line change could call into a destroyed card. This also removes an editor that a
        // test put in place of the card's own.
        setServiceCellLoadingEditor({});
        setServiceUnitSteps({}, {});
    }
    int unitSteps = 0;

    // Opens the row when needed: the first call appends it, later ones edit it. Calls that follow
    // one another stay in the same edit until the test posts or cancels, which matters where a
    // rule looks at the value from before the edit.
    void sale(const char* name, const TJValue& v)
    {
        if (!sales.isEditing())
            sales.isEmpty() ? sales.append() : sales.edit();
        sales.fieldByName(QLatin1String(name))->setValue(v);
    }
    TJValue sale(const char* name) const { return sales.fieldByName(QLatin1String(name))->value(); }
    void filler(const char* name, const TJValue& v)
    {
        if (!fillers.isEditing())
            fillers.isEmpty() ? fillers.append() : fillers.edit();
        fillers.fieldByName(QLatin1String(name))->setValue(v);
    }
    TJValue filler(const char* name) const { return fillers.fieldByName(QLatin1String(name))->value(); }
};

// Takes qint64 so that a plain literal such as 10 becomes a whole-number value, while F(10) makes
// a floating one from the same literal.
TJValue I(qint64 v)
{
    return TJValue(v);
}
TJValue F(double v)
{
    return TJValue(v);
}

TEST(ServiceLineQuantities, OpeningRestByTheRegisterLessSalesKeepsAShortRegister)
{
    struct Case {
        TJValue reg;
        qint64 sold;
        TJValue begin;
    };
    // Sales are taken off a positive register and the result stops at zero: 10 less 4 is 6, 10
    // less 12 is 0. A register already at -3 is passed on as it is, with or without sales, and an
    // empty register gives an empty opening rest.
    const std::vector<Case> cases{{I(10), 4, I(6)}, {I(10), 12, I(0)}, {I(-3), 4, I(-3)}, {I(-3), 0, I(-3)},
                                  {TJValue(), 4, TJValue()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reg.toString().toStdString() << " less " << c.sold);
        LineCard card;
        card.sale("snack_old_reg_quantity", c.reg);
        card.sale("total_quantity", I(c.sold));
        // Emptiness is compared apart from the number, so an empty rest cannot pass for the 0 of
        // the case with 12 sold.
        EXPECT_EQ(card.sale("snack_old_begin_quantity").isNull(), c.begin.isNull());
        EXPECT_EQ(card.sale("snack_old_begin_quantity").toInt(), c.begin.toInt());
    }
}

TEST(ServiceLineQuantities, ACountedRestGivesASurplusPricedByTheListOrAShortageWithoutAmount)
{
    LineCard card;
    card.server.prices[5] = 35.0;
    card.sale("nomenclature_id", I(5));
    card.sale("snack_old_reg_quantity", I(6));
    // With nothing sold the opening rest is 6, so a count of 7 is a surplus of 1, worth 1 * 35.
    // The counted 7, not the computed 6, becomes the closing rest and the opening rest of the new
    // item.
    card.sale("snack_old_fact_quantity", I(7));
    EXPECT_EQ(card.sale("snack_old_posting_quantity").toInt(), 1);
    EXPECT_DOUBLE_EQ(card.sale("snack_old_posting_price").toDouble(), 35.0);
    EXPECT_DOUBLE_EQ(card.sale("snack_old_posting_amount").toDouble(), 35.0);
    EXPECT_EQ(card.sale("snack_old_end_quantity").toInt(), 7);
    EXPECT_EQ(card.sale("snack_new_begin_quantity").toInt(), 7);
    // The price was asked with the document's date three times.
    ASSERT_FALSE(card.server.params.empty());
    EXPECT_EQ(card.server.params.back().size(), 3u);

    // A count below the rest gives 5 - 6 = -1. The amount left from the surplus has to be emptied,
    // not kept at 35 or turned into -35.
    card.sale("snack_old_fact_quantity", I(5));
    EXPECT_EQ(card.sale("snack_old_posting_quantity").toInt(), -1);
    EXPECT_TRUE(card.sale("snack_old_posting_amount").isNull());
    EXPECT_EQ(card.sale("snack_old_end_quantity").toInt(), 5);

    // Without a count there is no difference to post, and the closing rest falls back to the
    // opening 6.
    card.sale("snack_old_fact_quantity", TJValue());
    EXPECT_TRUE(card.sale("snack_old_posting_quantity").isNull());
    EXPECT_EQ(card.sale("snack_old_end_quantity").toInt(), 6);
}

TEST(ServiceLineQuantities, ThePriceListIsAskedOnlyWhileThePriceIsEmpty)
{
    LineCard card;
    card.server.prices[8] = 20.0;
    card.sale("new_nomenclature_id", I(8));
    card.sale("snack_new_posting_price", F(25.0));
    // 2 * 25 gives 50 from the typed price. The server has 20 for this item, so a needless request
    // would show in the statements as well as in the price.
    card.sale("snack_new_posting_quantity", I(2));
    EXPECT_DOUBLE_EQ(card.sale("snack_new_posting_price").toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(card.sale("snack_new_posting_amount").toDouble(), 50.0);
    EXPECT_TRUE(card.server.statements.isEmpty());

    // An item without a price leaves it empty, not 0.
    card.sale("snack_new_posting_price", TJValue());
    card.sale("new_nomenclature_id", I(9));
    EXPECT_TRUE(card.sale("snack_new_posting_price").isNull());
    // One statement for two changes: emptying the price asks nothing by itself, the change of item
    // does.
    EXPECT_EQ(card.server.statements.size(), 1);
    // The failed request left the price empty, so the next item may ask again: 2 * 20 = 40, with
    // the quantity entered earlier.
    card.sale("new_nomenclature_id", I(8));
    EXPECT_DOUBLE_EQ(card.sale("snack_new_posting_price").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(card.sale("snack_new_posting_amount").toDouble(), 40.0);

    // Without a posting price type nothing is asked.
    LineCard untyped;
    untyped.header.fieldByName(QStringLiteral("posting_priceType_id"))->setValue(TJValue());
    untyped.sale("new_nomenclature_id", I(8));
    untyped.sale("snack_new_posting_quantity", I(2));
    EXPECT_TRUE(untyped.server.statements.isEmpty());
}

TEST(ServiceLineQuantities, TypedEmptyPlacesMoveTheLoading)
{
    LineCard card;
    card.sale("snack_volume", I(20));
    card.sale("snack_old_reg_quantity", I(15));
    // Nothing is loaded yet, so the new rest is the register's 15, and 20 - 15 leaves 5 places
    // empty.
    EXPECT_EQ(card.sale("snack_new_end_quantity").toInt(), 15);
    EXPECT_EQ(card.sale("snack_empty_cells").toInt(), 5);
    // Going from 5 empty places to 2 means 3 pieces loaded, and 15 + 3 = 18 as the new rest.
    // Recounting the places gives 20 - 18 = 2 again, the typed number, so the two rules agree and
    // the line comes to rest.
    card.sale("snack_empty_cells", I(2));
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 3);
    EXPECT_EQ(card.sale("snack_new_end_quantity").toInt(), 18);
    EXPECT_EQ(card.sale("snack_empty_cells").toInt(), 2);
}

TEST(ServiceLineQuantities, NothingLoadedClearsTheSplit)
{
    LineCard card;
    card.sale("snack_in_quantity", I(12));
    {
        // The dialog writes under its flag; the check stays out of its way.
        TServiceCellLoadingGuard writing;
        card.sale("snack_in_keepingTimes", TJValue(QStringLiteral("5\t\r7\t31122026\r")));
        // The flag holds back the dialog but not the clearing: a loading of 0 empties the split
        // even while the dialog is writing.
        card.sale("snack_in_quantity", I(0));
    }
    EXPECT_EQ(card.dialogs, 0);
    EXPECT_TRUE(card.sale("snack_in_keepingTimes").isNull());
}

TEST(ServiceLineQuantities, ATypedLoadingOfASplitCellOpensTheDialogAndCancelPutsItBack)
{
    LineCard card;
    card.sale("snack_volume", I(20));
    {
        TServiceCellLoadingGuard writing;
        card.sale("snack_in_quantity", I(12));
        card.sale("snack_in_keepingTimes", TJValue(QStringLiteral("5\t\r7\t31122026\r")));
    }
    // Posting makes 12 the stored loading, the one a cancelled dialog goes back to.
    card.sales.post();
    // The typed 4 only opens the dialog. After the cancel the closing rest has to be 12 too, so
    // putting the loading back must also bring the fields derived from it into line.
    card.sale("snack_in_quantity", I(4));
    EXPECT_EQ(card.dialogs, 1);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 12);
    EXPECT_EQ(card.sale("snack_new_end_quantity").toInt(), 12);
    EXPECT_FALSE(card.sale("snack_in_keepingTimes").isNull());
    EXPECT_FALSE(TServiceCardState::cellLoadingInProgress());

    card.confirm = true;
    card.confirmedQuantity = 9;
    // The confirmed 9 wins over the typed 4, and the closing rest follows the 9.
    card.sale("snack_in_quantity", I(4));
    EXPECT_EQ(card.dialogs, 2);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 9);
    EXPECT_EQ(card.sale("snack_new_end_quantity").toInt(), 9);

    // A cell without a split is typed into directly.
    card.sale("snack_in_quantity", I(3));
    EXPECT_EQ(card.dialogs, 2);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 3);
}

// Cancel goes back to what the line held when its edit began, not to what
// an earlier change of the same edit left.
TEST(ServiceLineQuantities, ACancelledDialogPutsBackTheLoadingFromBeforeTheEdit)
{
    LineCard card;
    {
        TServiceCellLoadingGuard writing;
        card.sale("snack_in_quantity", I(12));
        card.sale("snack_in_keepingTimes", TJValue(QStringLiteral("5\t\r7\t31122026\r")));
    }
    card.sales.post();
    {
        TServiceCellLoadingGuard writing;
        // Starts a new edit and leaves 7 in the line without a dialog, so the current value (7)
        // and the one from before the edit (12) differ when the dialog is cancelled below.
        card.sale("snack_in_quantity", I(7));
    }
    card.sale("snack_in_quantity", I(4));
    EXPECT_EQ(card.dialogs, 1);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 12);
    EXPECT_EQ(card.sale("snack_new_end_quantity").toInt(), 12);

    // A new line has nothing before its edit: the last value stays.
    card.sales.cancel();
    // The appended row has no stored loading to return to, so the cancel below falls back to 5,
    // the value just before the typed 2.
    card.sales.append();
    {
        TServiceCellLoadingGuard writing;
        card.sale("snack_in_quantity", I(5));
        card.sale("snack_in_keepingTimes", TJValue(QStringLiteral("5\t\r")));
    }
    card.sale("snack_in_quantity", I(2));
    EXPECT_EQ(card.dialogs, 2);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 5);
}

TEST(ServiceLineQuantities, ADialogErrorPutsTheLoadingBackAndClearsTheFlag)
{
    LineCard card;
    {
        TServiceCellLoadingGuard writing;
        card.sale("snack_in_quantity", I(12));
        card.sale("snack_in_keepingTimes", TJValue(QStringLiteral("12\tбез даты\r")));
    }
    card.sales.post();
    // Takes the place of the card's own editor, so dialogs is not counted in this test.
    setServiceCellLoadingEditor([](TDataSet&, TDataSet&) -> bool { throw ConvertError(QStringLiteral("не число")); });
    // The error must still reach the caller; the rule puts the 12 back and lowers the flag on the
    // way out. A flag left up would hold back the dialog for later changes.
    EXPECT_THROW(card.sale("snack_in_quantity", I(4)), ConvertError);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 12);
    EXPECT_FALSE(TServiceCardState::cellLoadingInProgress());
}

TEST(ServiceLineQuantities, DisabledControlsTypeIntoASplitCellWithoutTheDialog)
{
    LineCard card;
    {
        TServiceCellLoadingGuard writing;
        card.sale("snack_in_quantity", I(12));
        card.sale("snack_in_keepingTimes", TJValue(QStringLiteral("5\t\r7\t31122026\r")));
    }
    // With controls disabled the change does not count as typed by the user, so 4 goes in although
    // the cell has a split.
    card.sales.disableControls();
    card.sale("snack_in_quantity", I(4));
    card.sales.enableControls();
    EXPECT_EQ(card.dialogs, 0);
    EXPECT_EQ(card.sale("snack_in_quantity").toInt(), 4);
}

TEST(ServiceLineQuantities, SpecialPricesFollowTheStandardOneUnlessSetApart)
{
    LineCard card;
    card.sale("new_normal_price", F(10));
    card.sale("new_price1_price", F(10));
    card.sale("new_card_price", F(15));
    card.sales.post();
    // Prices equal to the old standard price of 10 move with it to 12. The card price of 15 had
    // been set apart and stays.
    card.sale("new_normal_price", F(12));
    EXPECT_DOUBLE_EQ(card.sale("new_price1_price").toDouble(), 12);
    EXPECT_DOUBLE_EQ(card.sale("new_price2_price").toDouble(), 12); // took 10 when empty
    EXPECT_DOUBLE_EQ(card.sale("new_card_price").toDouble(), 15);
    EXPECT_DOUBLE_EQ(card.sale("new_card2_price").toDouble(), 12);

    // Emptying the standard price moves none; disabled controls move none.
    card.sale("new_normal_price", TJValue());
    EXPECT_DOUBLE_EQ(card.sale("new_price1_price").toDouble(), 12);
    card.sales.disableControls();
    card.sale("new_normal_price", F(14));
    card.sales.enableControls();
    EXPECT_DOUBLE_EQ(card.sale("new_price1_price").toDouble(), 12);
}

TEST(ServiceLineQuantities, LoadedPiecesOfAGramRecipeCountAsGrams)
{
    LineCard card;
    card.filler("new_gram_receipt", I(1));
    card.filler("new_base_weight", F(0.5));
    card.filler("in_coeff", F(1));
    card.filler("old_begin_quantity", F(100));
    EXPECT_DOUBLE_EQ(card.filler("old_end_quantity").toDouble(), 100);
    EXPECT_DOUBLE_EQ(card.filler("new_begin_quantity").toDouble(), 100);
    // In a gram recipe the loaded pieces are turned into grams by their weight: 2 * 0.5 * 1000 =
    // 1000, and with the 100 already there the new rest is 1100.
    card.filler("in_quantity", F(2));
    EXPECT_DOUBLE_EQ(card.filler("new_end_quantity").toDouble(), 1100);
}

TEST(ServiceLineQuantities, ASurplusOfGramsIsValuedPerPieceByItsWeight)
{
    LineCard card;
    card.server.prices[4] = 200;
    card.filler("gram_receipt", I(1));
    card.filler("base_weight", F(0.5));
    // Setting the item also brings its unit, 163, and the change of unit in turn sets the
    // coefficient to 1.
    card.filler("nomenclature_id", I(4));
    EXPECT_EQ(card.filler("old_posting_okei_id").toInt(), 163);
    EXPECT_DOUBLE_EQ(card.filler("old_posting_coeff").toDouble(), 1);
    card.filler("old_begin_quantity", F(500));
    // The tail of 0.000004 is there to be rounded off, leaving a surplus of 1500 - 500 = 1000
    // grams. A piece weighs 0.5 * 1000 = 500 grams, so that is 2 pieces at 200, or 400.
    card.filler("old_fact_quantity", F(1500.000004));
    EXPECT_DOUBLE_EQ(card.filler("old_posting_quantity").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(card.filler("old_posting_price").toDouble(), 200);
    EXPECT_DOUBLE_EQ(card.filler("old_posting_amount").toDouble(), 400);
    EXPECT_DOUBLE_EQ(card.filler("old_end_quantity").toDouble(), 1500);
    EXPECT_DOUBLE_EQ(card.filler("new_begin_quantity").toDouble(), 1500);
    // Stops the test here if nothing was asked, since back() on an empty list is undefined.
    ASSERT_FALSE(card.server.statements.isEmpty());
    EXPECT_TRUE(card.server.statements.back().contains(QStringLiteral("N_P.priceType_id = 1 and N_P.dt <= ?")));
    EXPECT_EQ(card.server.params.back().size(), 3u);
}

TEST(ServiceLineQuantities, ANewMaterialsPriceTakesTheBaseUnitOnlyWhenNoneIsSet)
{
    LineCard card;
    card.server.prices[6] = 100; // per base unit
    card.filler("new_posting_okei_id", I(778));
    EXPECT_DOUBLE_EQ(card.filler("new_posting_coeff").toDouble(), 0.5);
    card.filler("new_posting_quantity", F(3));
    {
        // The carried-over unit stays while the visit is carried over.
        TServiceCarryOverGuard carrying;
        // Outside the guard this change would run the item's unit step, which writes unit 163 and
        // with it the coefficient 1.
        card.filler("new_nomenclature_id", I(6));
    }
    // The server answers 796 as the base unit, but the line already has a unit, so 778 is kept and
    // the price is converted to it: 100 * 0.5 = 50 a pack.
    EXPECT_EQ(card.filler("new_posting_okei_id").toInt(), 778);
    EXPECT_DOUBLE_EQ(card.filler("new_posting_price").toDouble(), 50);
    // Three base units at 50 a pack of half a unit.
    EXPECT_DOUBLE_EQ(card.filler("new_posting_amount").toDouble(), 300);
}

TEST(ServiceLineQuantities, ANewMaterialsPostingWithoutWeightHasNoAmount)
{
    LineCard card;
    card.filler("new_gram_receipt", I(1));
    card.filler("new_posting_coeff", F(1));
    card.filler("new_posting_price", F(200));
    card.filler("new_posting_quantity", F(1000));
    // Without a weight the 1000 grams cannot be turned into pieces, so the amount stays empty
    // rather than being counted as 1000 * 200.
    EXPECT_TRUE(card.filler("new_posting_amount").isNull());
    // The weight arriving last is enough to start the count: 1000 / (0.5 * 1000) = 2 pieces, times
    // 200 is 400.
    card.filler("new_base_weight", F(0.5));
    EXPECT_DOUBLE_EQ(card.filler("new_posting_amount").toDouble(), 400);
    // A quantity of 0 empties the amount; it does not become 0.
    card.filler("new_posting_quantity", F(0));
    EXPECT_TRUE(card.filler("new_posting_amount").isNull());
}

TEST(ServiceLineQuantities, AContainersConsumptionRecountsTheSurplusButContainerNoDoesNot)
{
    LineCard card;
    card.filler("old_begin_quantity", F(250.123456));
    // 300 - 250.123456 is 49.876544, kept to five decimals as 49.87654.
    card.filler("old_fact_quantity", F(300));
    EXPECT_DOUBLE_EQ(card.filler("old_posting_quantity").toDouble(), 49.87654);
    // The begin changed by itself does not start the surplus; a container's
    // consumption does.
    card.filler("old_begin_quantity", F(260));
    EXPECT_DOUBLE_EQ(card.filler("old_posting_quantity").toDouble(), 49.87654);
    // This name begins like the consumption columns container_1 and container_17, so a rule that
    // went by the prefix alone would recount the surplus here.
    card.filler("container_no", I(3));
    EXPECT_DOUBLE_EQ(card.filler("old_posting_quantity").toDouble(), 49.87654);
    // The recount picks up the opening rest changed earlier: 300 - 260 = 40. The consumption of 5
    // starts it but is not part of the difference.
    card.filler("container_17", F(5));
    EXPECT_DOUBLE_EQ(card.filler("old_posting_quantity").toDouble(), 40);
}

} // namespace
