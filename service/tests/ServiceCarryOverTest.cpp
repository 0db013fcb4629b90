// The service card's header rules and the carry-over from the previous visit
// over a card made of memory tables: a header whose field changes run the
// rules as the card runs them, sales and consumables lines, and a stand-in
// server that answers the rules' statements from rows the test gives it.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "service/ServiceCardState.h"
#include "service/ServiceCarryOver.h"
#include "service/ServiceHeaderRules.h"
#include "service/ServiceQuerySource.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

ZX_SUITE_LABELS(ServiceCarryOver, "unit");
ZX_SUITE_LABELS(ServiceHeaderRules, "unit");

using namespace zx;

namespace {

using TRow = std::vector<std::pair<QString, TJValue>>;

// The kind checks run from specific to general, and whatever is left falls to Largeint. A null
// value would land there too, so FillTable calls this only for values that are not null.
TFieldType CarryTestKind(const TJValue& v)
{
    if (v.isText())
        return TFieldType::String;
    if (v.isFloat())
        return TFieldType::Float;
    if (v.type() == TJValueType::DateTime)
        return TFieldType::DateTime;
    return TFieldType::Largeint;
}

// A table holding the rows, its columns those the rows name (the type of the
// first value given; texts otherwise).
void FillTable(TJTable& t, const std::vector<TRow>& rows, const QStringList& extraColumns = {})
{
    // The old columns are dropped before new ones are added, because the same table can be
    // answered more than once and the rows of a later answer may name other columns.
    t.close();
    t.clearFields();
    // Keys are lower-cased names, so two spellings of one column meet in one entry. The map sorts
    // its keys, so the order of first appearance and the spelling given there are kept apart in
    // the list below.
    std::map<QString, TFieldType> kinds;
    QStringList order;
    for (const TRow& row : rows)
        for (const auto& [name, value] : row) {
            if (!kinds.count(name.toLower())) {
                order << name;
                // Unknown is a placeholder: the column exists as soon as a row names it, but its
                // type waits for a value that tells it.
                kinds[name.toLower()] = TFieldType::Unknown;
            }
            // The first value that is not null settles the type and later ones leave it alone. A
            // column holding null in row one and 5.0 in row two becomes Float; an integer first
            // and a float later stays Largeint.
            if (kinds[name.toLower()] == TFieldType::Unknown && !value.isNull())
                kinds[name.toLower()] = CarryTestKind(value);
        }
    // With no rows set there are no names to build columns from, so the caller lists those the
    // reader will still look up. A column the rows already named keeps the type found there.
    for (const QString& name : extraColumns)
        if (!kinds.count(name.toLower())) {
            order << name;
            kinds[name.toLower()] = TFieldType::Largeint;
        }
    // Every answer has its key column, as the tables want one.
    if (!kinds.count(QStringLiteral("id"))) {
        order << QStringLiteral("id");
        kinds[QStringLiteral("id")] = TFieldType::Largeint;
    }
    for (const QString& name : order) {
        // A column that was null in all rows is still Unknown here and is made a text of 200. The
        // hasRecycler of PlacementRow is such a case: the column is present, its value is null.
        const TFieldType kind = kinds[name.toLower()] == TFieldType::Unknown ? TFieldType::String : kinds[name.toLower()];
        t.addField(name, kind, kind == TFieldType::String ? 200 : 0);
    }
    t.open();
    for (const TRow& row : rows) {
        t.append();
        // Columns are filled by name, so a row may leave out columns another row has; those are
        // simply not set for it. A name given twice in one row ends with the later value.
        for (const auto& [name, value] : row)
            t.fieldByName(name)->setValue(value);
        t.post();
    }
}

// The server as the rules ask it: each statement is recognised by its
// beginning and answered with the rows set for it.
class StubServer : public TServiceQuerySource {
public:
    // One list per kind of statement. A list left empty means the statement is answered with a
    // table without records, which is how a test says that there is no previous document or no
    // placing.
    std::vector<TRow> machine, placement, previous, previousSales, previousFillers, currency, balances;
    TJValue maintenance;
    // Rates by currency id. A currency missing here yields an invalid QVariant rather than zero,
    // so "no rate known" can be told from a rate of 0.
    std::map<qint64, double> rates;
    // The number is expected to turn up in the text of the balances statement, where it identifies
    // the service document's table.
    int tableId = 77;
    // Raised instead of answering the previous lines.
    QString failLines;

    // The two logs run in parallel: each of the logging calls below adds one entry to both, so an
    // index found in statements is also the index of its parameters. A test that clears one must
    // clear the other.
    QStringList statements;
    std::vector<std::vector<TJValue>> params;

    void selectTables(const std::vector<TQuery>& queries) override
    {
        // The whole batch is logged before the first answer is given, so the log holds all its
        // statements even when answering one of them throws.
        for (const TQuery& q : queries) {
            statements << q.sql;
            params.push_back(q.params);
        }
        // The answer goes into the table the query brings along. Prefixes are compared exactly,
        // including the leading space of the balances statement, and a statement that no branch
        // knows raises an error instead of returning an empty table, so a changed SQL text shows
        // up at once.
        for (const TQuery& q : queries) {
            const QString& sql = q.sql;
            if (sql.startsWith(QStringLiteral("select Model.vmKind_id")))
                FillTable(*q.into, machine);
            else if (sql.startsWith(QStringLiteral("select Main.*, P.name as point")))
                FillTable(*q.into, placement);
            else if (sql.contains(QStringLiteral("Currency.name as new_currency")))
                FillTable(*q.into, previous, {QStringLiteral("id")});
            else if (sql.contains(QStringLiteral("from tbDocVMServiceSale Main"))) {
                // Thrown before the target table is touched, as a lost connection would: the
                // asking code gets an exception and no half-filled answer.
                if (!failLines.isEmpty())
                    throw Error(failLines);
                FillTable(*q.into, previousSales, {QStringLiteral("cell")});
            } else if (sql.contains(QStringLiteral("from tbDocVMServiceFiller Main")))
                FillTable(*q.into, previousFillers, {QStringLiteral("container_no")});
            else if (sql.startsWith(QStringLiteral("select * from tbCurrency")))
                FillTable(*q.into, currency, {QStringLiteral("id")});
            else if (sql.startsWith(QStringLiteral(" select vmCashStorage_id")))
                FillTable(*q.into, balances, {QStringLiteral("vmCashStorage_id")});
            else
                throw Error(QStringLiteral("unexpected statement: ") + sql);
        }
    }
    // The text is logged but not looked at: whatever single value is asked for, the answer is
    // maintenance, which is null until a test sets it.
    TJValue selectValue(const QString& sql) override
    {
        statements << sql;
        params.emplace_back();
        return maintenance;
    }
    QVariant currencyRate(qint64 currencyId, const QDateTime&) override
    {
        // A rate request has no SQL text here, so a short marker such as "rate 2" goes into the
        // log, with empty parameters to keep both logs the same length. The date is ignored.
        statements << QStringLiteral("rate %1").arg(currencyId);
        params.emplace_back();
        const auto it = rates.find(currencyId);
        return it == rates.end() ? QVariant() : QVariant(it->second);
    }
    int docVmServiceTableId() override { return tableId; }

    // Counts statements, not occurrences: one that holds the text twice still adds 1, because the
    // comparison yields a bool that is added as 0 or 1.
    int count(const QString& start) const
    {
        int n = 0;
        for (const QString& s : statements)
            n += s.startsWith(start) || s.contains(start);
        return n;
    }
};

QStringList HeaderFields()
{
    // These fields become integer columns of the header, flags included, so a flag can be null, 0
    // or 1 and the tests can tell an unset flag from a cleared one.
    QStringList f{QStringLiteral("vmKind_id"), QStringLiteral("vm_id"), QStringLiteral("vmServiceKind_id"),
                  QStringLiteral("vmAudit_id"), QStringLiteral("prev_docVMService_id"),
                  QStringLiteral("prev_docVMService_isActual"), QStringLiteral("old_currency_id"),
                  QStringLiteral("new_currency_id"), QStringLiteral("firm_id"), QStringLiteral("employee_id"),
                  QStringLiteral("hasRecycler"), QStringLiteral("maintenance_time"), QStringLiteral("ignore_free_sales"),
                  QStringLiteral("vm_ignore_free_sales"), QStringLiteral("vmProtocol_id"),
                  QStringLiteral("CA1002_not_in_CA307"), QStringLiteral("vm_decimalPointPosition"),
                  QStringLiteral("vm_banknoteDPPosition"), QStringLiteral("drink_count"),
                  QStringLiteral("user_numbering")};
    return f;
}

// The card: header, sales and consumables lines, the rules bound to the
// header as the card binds them.
class CarryCard {
public:
    // Members are initialised in the order of their declaration, so the server, the tables and the
    // counter have to stay above data, whose initialiser hands them over. The lambdas capture
    // this, so a card must stay where it was built and not be copied or moved.
    StubServer server;
    TJTable header, sales, fillers;
    int moneyRefreshes = 0;
    TServiceCardData data{header, &sales, &fillers, server, nullptr, [this] { ++moneyRefreshes; }};

    CarryCard()
    {
        header.addField(QStringLiteral("id"), TFieldType::Largeint);
        header.addField(QStringLiteral("docDt"), TFieldType::DateTime);
        for (const QString& f : HeaderFields())
            header.addField(f, TFieldType::Largeint);
        for (const char* f : {"prev_docVMService", "old_currency", "new_currency", "point", "location", "firm",
                              "employee", "drink_prefix"})
            header.addField(QLatin1String(f), TFieldType::String, 200);
        header.addField(QStringLiteral("prev_docVMService_dt"), TFieldType::DateTime);
        for (const char* f : {"prev_token_price", "token_price", "prev_test_total_amount", "old_currencyRate",
                              "new_currencyRate", "reg_safe", "reg_stacker", "reg_changegiver", "reg_recycler"})
            header.addField(QLatin1String(f), TFieldType::Float);
        // The counter names come from the same list the carry-over code offers, so a counter added
        // there gets its _old and _new columns here without a change to the test.
        for (const QString& c : serviceCarriedMoneyCounters()) {
            header.addField(c + QStringLiteral("_old"), TFieldType::Float);
            header.addField(c + QStringLiteral("_new"), TFieldType::Float);
        }
        for (int n = 0; n <= 7; ++n)
            header.addField(QStringLiteral("coin_price_%1").arg(n), TFieldType::Float);
        header.open();
        // The header gets one record, left in the state of being entered, as on a card that is
        // open for editing. The id -1 marks a document not saved yet; tests about saved documents
        // overwrite it.
        header.append();
        header.fieldByName(QStringLiteral("id"))->setAsInteger(-1);
        // Attached after the id is set, so building the card runs no rules. From here on a header
        // field that changes runs them at once, inside the assignment, and an exception from a
        // rule comes out of that same assignment.
        header.OnFieldChange = [this](TField& f) { runServiceHeaderRules(data, f); };

        sales.addField(QStringLiteral("id"), TFieldType::Largeint);
        for (const char* f : {"cell", "user_cell", "isSnack", "nomenclature_id", "new_nomenclature_id", "disconnected",
                              "snack_volume", "fact_volume", "snack_old_reg_quantity"})
            sales.addField(QLatin1String(f), TFieldType::Largeint);
        sales.addField(QStringLiteral("nomenclature"), TFieldType::String, 200);
        sales.addField(QStringLiteral("new_nomenclature"), TFieldType::String, 200);
        // Column names are put together from a family and a part: normal_ gives normal_old,
        // normal_new, normal_tst, normal_quantity, normal_price and new_normal_price. The counters
        // are integers, the prices floats.
        for (const char* family : {"normal_", "price1_", "price2_", "card_", "card2_", "free_", "test_"}) {
            const QString f = QLatin1String(family);
            for (const char* part : {"old", "new", "tst", "quantity"})
                sales.addField(f + QLatin1String(part), TFieldType::Largeint);
            sales.addField(f + QStringLiteral("price"), TFieldType::Float);
            sales.addField(QStringLiteral("new_") + f + QStringLiteral("price"), TFieldType::Float);
        }
        // Containers are numbered from 1 to 17, and each has a current and a new amount per sales
        // line.
        for (int n = 1; n <= 17; ++n) {
            sales.addField(QStringLiteral("bev_container_%1").arg(n), TFieldType::Float);
            sales.addField(QStringLiteral("bev_new_container_%1").arg(n), TFieldType::Float);
        }
        sales.open();

        fillers.addField(QStringLiteral("id"), TFieldType::Largeint);
        for (const char* f : {"container_no", "containerType_id", "new_containerType_id", "nomenclature_id",
                              "new_nomenclature_id", "gram_receipt", "new_gram_receipt", "in_okei_id"})
            fillers.addField(QLatin1String(f), TFieldType::Largeint);
        for (const char* f : {"containerType", "new_containerType", "nomenclature", "new_nomenclature", "in_okei"})
            fillers.addField(QLatin1String(f), TFieldType::String, 200);
        for (const char* f : {"base_weight", "new_base_weight", "volume", "min_volume", "old_reg_quantity", "in_coeff"})
            fillers.addField(QLatin1String(f), TFieldType::Float);
        fillers.open();
    }

    // Goes through the field, so it runs the header rules like a user's input. The order of calls
    // in a test therefore matters: what should already be there when the rules run has to be set
    // before pick.
    void set(const char* name, const TJValue& v) { header.fieldByName(QLatin1String(name))->setValue(v); }
    TJValue get(const char* name) const { return header.fieldByName(QLatin1String(name))->value(); }

    // The sales table has no change handler unless a test attaches one, so adding lines before
    // pick runs no rules and just lays out what the card holds when the carry-over starts.
    void addSale(int id, int cell, int isSnack, const TRow& values = {})
    {
        sales.append();
        sales.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        sales.fieldByName(QStringLiteral("cell"))->setAsInteger(cell);
        sales.fieldByName(QStringLiteral("isSnack"))->setAsInteger(isSnack);
        for (const auto& [name, value] : values)
            sales.fieldByName(name)->setValue(value);
        sales.post();
    }
    // The sales line's field, by cell and snack flag.
    TJValue sale(int cell, int isSnack, const char* name)
    {
        // Reads through bookmarks rather than moving the current record, so checks can be made
        // without disturbing the position. The first matching line is returned; whether there are
        // more is what linesOf tells.
        for (int i = 0; i < sales.recordCount(); ++i) {
            const TBookmark rec = sales.recordAt(i);
            if (sales.fieldByName(QStringLiteral("cell"))->intAt(rec) == cell
                && sales.fieldByName(QStringLiteral("isSnack"))->intAt(rec) == isSnack)
                return sales.fieldByName(QLatin1String(name))->valueAt(rec);
        }
        // Marks the test as failed and returns null, so the remaining checks still run and the
        // message names the cell that was missing.
        ADD_FAILURE() << "no line " << cell << "/" << isSnack;
        return TJValue();
    }
    int linesOf(int cell, int isSnack)
    {
        // Counts by cell and flag together, so drink cell 4 and snack cell 4 are counted apart. A
        // result above 1 means that the carry-over appended a line it should have matched.
        int n = 0;
        for (int i = 0; i < sales.recordCount(); ++i) {
            const TBookmark rec = sales.recordAt(i);
            n += sales.fieldByName(QStringLiteral("cell"))->intAt(rec) == cell
                 && sales.fieldByName(QStringLiteral("isSnack"))->intAt(rec) == isSnack;
        }
        return n;
    }
    // The machine and the date, as the user picks them.
    void pick(int vm, const QDateTime& dt)
    {
        set("vm_id", TJValue(vm));
        set("docDt", TJValue::fromDateTime(dt));
    }
};

// The weekday matters: it picks the operator columns, day 3, in the placement statement. The time
// of day matters too, as some parameters take the full time and others the start of the day.
const QDateTime kCarryDay(QDate(2026, 3, 18), QTime(14, 30)); // a Wednesday

// Dated a week before the visit. Columns are left out on purpose: without a safe_new, for example,
// the card's safe_old is expected to stay null, while cash_in_new 1000 becomes cash_in_old.
TRow PreviousDoc(int id = 500)
{
    return {{QStringLiteral("id"), TJValue(id)},
            {QStringLiteral("docNo"), TJValue(QStringLiteral("ОБ-000500"))},
            {QStringLiteral("docDt"), TJValue::fromDateTime(kCarryDay.addDays(-7))},
            {QStringLiteral("isActual"), TJValue(0)},
            {QStringLiteral("token_price"), TJValue(25.0)},
            {QStringLiteral("new_currency_id"), TJValue(2)},
            {QStringLiteral("new_currency"), TJValue(QStringLiteral("USD"))},
            {QStringLiteral("test_total_amount"), TJValue(40.0)},
            {QStringLiteral("cash_in_new"), TJValue(1000.0)},
            {QStringLiteral("changegiver_new"), TJValue(130.0)},
            {QStringLiteral("coin_price_0"), TJValue(1.0)},
            {QStringLiteral("coin_price_1"), TJValue(2.0)}};
}

TRow PreviousSale(int cell, int isSnack, int newProduct, const TRow& more = {})
{
    // The defaults give normal_old = 120 + 3 = 123 and test_old = 9, the figures the tests below
    // look for. Families not named here have no columns at all in the answer unless the extra
    // values bring them.
    TRow row{{QStringLiteral("cell"), TJValue(cell)},
             {QStringLiteral("isSnack"), TJValue(isSnack)},
             {QStringLiteral("new_nomenclature_id"), TJValue(newProduct)},
             {QStringLiteral("new_nomenclature"), TJValue(QStringLiteral("Товар %1").arg(newProduct))},
             {QStringLiteral("normal_new"), TJValue(120)},
             {QStringLiteral("normal_tst"), TJValue(3)},
             {QStringLiteral("new_normal_price"), TJValue(55.0)},
             {QStringLiteral("test_new"), TJValue(9)},
             {QStringLiteral("snack_volume"), TJValue(12)},
             {QStringLiteral("reg_quantity"), TJValue(7)}};
    // Extra values go to the end, and FillTable writes a row from front to back, so an extra value
    // under a default's name would replace it, within the column type that the default has
    // settled.
    row.insert(row.end(), more.begin(), more.end());
    return row;
}

// ---- the previous document's lines ---------------------------------------------

TEST(ServiceCarryOver, OldCountersArePreviousNewPlusTestVendsAndPricesFollow)
{
    CarryCard card;
    card.addSale(1, 1, 0, {{QStringLiteral("nomenclature_id"), TJValue(10)},
                           {QStringLiteral("new_nomenclature_id"), TJValue(10)}});
    card.server.previous = {PreviousDoc()};
    card.server.previousSales = {PreviousSale(1, 0, 20, {{QStringLiteral("card_new"), TJValue(50)},
                                                         {QStringLiteral("bev_new_container_2"), TJValue(12.5)}})};
    // The picking itself starts the carry-over through the header rules; nothing calls it
    // directly. The lines and the server's answers must therefore be in place before this call.
    card.pick(33, kCarryDay);

    // 120 sold at the previous visit plus 3 test vends. The card counter below has no test vends
    // in the previous row, so its 50 is carried over unchanged.
    EXPECT_EQ(card.sale(1, 0, "normal_old").toInt(), 123);
    EXPECT_EQ(card.sale(1, 0, "card_old").toInt(), 50);
    EXPECT_EQ(card.sale(1, 0, "price1_old").toInt(), 0) << "a null previous counter counts 0";
    EXPECT_EQ(card.sale(1, 0, "test_old").toInt(), 9);
    EXPECT_DOUBLE_EQ(card.sale(1, 0, "normal_price").toDouble(), 55.0);
    EXPECT_DOUBLE_EQ(card.sale(1, 0, "new_normal_price").toDouble(), 55.0) << "an empty new price is taken";
    EXPECT_DOUBLE_EQ(card.sale(1, 0, "bev_container_2").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(card.sale(1, 0, "bev_new_container_2").toDouble(), 12.5);
    // The opening product is what the previous visit planned as its new one, 20, and not the 10
    // the line held before.
    EXPECT_EQ(card.sale(1, 0, "nomenclature_id").toInt(), 20);
    EXPECT_EQ(card.sale(1, 0, "new_nomenclature_id").toInt(), 20) << "no change planned: the previous new product";
    EXPECT_EQ(card.sale(1, 0, "snack_old_reg_quantity").toInt(), 7);
}

TEST(ServiceCarryOver, CellsAreMatchedByNumberAndSnackFlag)
{
    CarryCard card;
    // Cell 1 changes its product in this visit; cell 2 does not; cell 3 is
    // gone from the previous visit; drink and snack cell 4 are two cells.
    card.addSale(1, 1, 0, {{QStringLiteral("nomenclature_id"), TJValue(10)},
                           {QStringLiteral("new_nomenclature_id"), TJValue(11)}});
    card.addSale(2, 2, 0, {{QStringLiteral("nomenclature_id"), TJValue(10)},
                           {QStringLiteral("new_nomenclature_id"), TJValue(10)}});
    card.addSale(3, 3, 0, {{QStringLiteral("nomenclature_id"), TJValue(10)},
                           {QStringLiteral("normal_old"), TJValue(99)}});
    card.addSale(4, 4, 0);
    card.server.previous = {PreviousDoc()};
    // The snack cell 4 comes before the drink cell 4, so matching by number alone would give the
    // drink line product 22 and leave no snack line to append.
    card.server.previousSales = {PreviousSale(1, 0, 20), PreviousSale(2, 0, 21), PreviousSale(4, 1, 22),
                                 PreviousSale(4, 0, 23)};
    card.pick(33, kCarryDay);

    EXPECT_EQ(card.sale(1, 0, "new_nomenclature_id").toInt(), 11) << "the planned change is kept";
    EXPECT_EQ(card.sale(1, 0, "nomenclature_id").toInt(), 20);
    EXPECT_EQ(card.sale(2, 0, "new_nomenclature_id").toInt(), 21);
    // The 99 that stood here is removed rather than kept, since no previous visit backs it. The
    // product of the line is not part of what is cleared, as the next check shows.
    EXPECT_TRUE(card.sale(3, 0, "normal_old").isNull()) << "a cell without counterpart loses its opening side";
    EXPECT_EQ(card.sale(3, 0, "nomenclature_id").toInt(), 10);
    ASSERT_EQ(card.linesOf(4, 1), 1) << "the snack cell 4 is appended";
    EXPECT_EQ(card.sale(4, 1, "nomenclature_id").toInt(), 22);
    EXPECT_EQ(card.sale(4, 1, "new_nomenclature_id").toInt(), 22);
    EXPECT_EQ(card.sale(4, 1, "snack_volume").toInt(), 12);
    EXPECT_EQ(card.linesOf(4, 0), 1);
    // Four lines of the card plus the appended snack cell; cells 1, 2 and drink cell 4 were
    // matched, and cell 3 stays although it has no counterpart.
    EXPECT_EQ(card.sales.recordCount(), 5);
}

TEST(ServiceCarryOver, NewCountersStartAtTheOldOnesOnlyOnAFreshDocument)
{
    // One case that fills the new counters and three that each break one condition. Kind and audit
    // are set ahead of pick, because the decision is made while the lines are carried over.
    struct Case {
        const char* what;
        int kind;
        bool audit;
        bool typed; // one new counter typed in another line
        bool filled;
    } const cases[] = {
        {"fresh loading", 2, false, false, true},
        {"a counter typed", 2, false, true, false},
        {"service kind 5", 5, false, false, false},
        {"from an audit", 3, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarryCard card;
        card.set("vmServiceKind_id", TJValue(c.kind));
        if (c.audit)
            card.set("vmAudit_id", TJValue(900));
        card.addSale(1, 1, 0);
        // The typed counter sits in cell 9, in the card2_ family, while the checks look at cell 1.
        // A single typed value thus stops the filling for the whole document, not just for its own
        // line or family.
        card.addSale(2, 9, 0, c.typed ? TRow{{QStringLiteral("card2_new"), TJValue(4)}} : TRow{});
        card.server.previous = {PreviousDoc()};
        card.server.previousSales = {PreviousSale(1, 0, 20, {{QStringLiteral("free_new"), TJValue(6)}})};
        card.pick(33, kCarryDay);
        if (c.filled) {
            EXPECT_EQ(card.sale(1, 0, "normal_new").toInt(), 123);
            EXPECT_EQ(card.sale(1, 0, "free_new").toInt(), 6);
            EXPECT_EQ(card.sale(1, 0, "test_new").toInt(), 9);
            // The previous row has no price2 counter at all; on a fresh document that becomes an
            // opening and a new counter of 0, not null.
            EXPECT_EQ(card.sale(1, 0, "price2_new").toInt(), 0);
            EXPECT_DOUBLE_EQ(card.get("cash_in_new").toDouble(), 1000.0);
        } else {
            EXPECT_TRUE(card.sale(1, 0, "normal_new").isNull());
            EXPECT_TRUE(card.sale(1, 0, "test_new").isNull());
        }
        if (c.typed)
            EXPECT_EQ(card.sale(9, 0, "card2_new").toInt(), 4) << "a typed counter is never overwritten";
        if (c.kind == 5)
            EXPECT_TRUE(card.get("cash_in_new").isNull()) << "kind 5 never fills the money counters either";
    }
}

TEST(ServiceCarryOver, RunningAgainGivesTheSameLines)
{
    CarryCard card;
    // The lines take the token price the header has when they run; the
    // machine's stays the same between the runs.
    card.set("token_price", TJValue(25.0));
    // The token price set above equals that of PreviousDoc, 25. With another value the first run
    // would see the old price and the second the new one, and the comparison would fail over the
    // price alone.
    card.addSale(1, 1, 0, {{QStringLiteral("nomenclature_id"), TJValue(10)}});
    card.server.previous = {PreviousDoc()};
    card.server.previousSales = {PreviousSale(1, 0, 20), PreviousSale(2, 1, 21)};
    card.server.previousFillers = {{{QStringLiteral("container_no"), TJValue(1)},
                                    {QStringLiteral("new_nomenclature_id"), TJValue(17)},
                                    {QStringLiteral("reg_quantity"), TJValue(250.5)}}};
    card.pick(33, kCarryDay);
    const auto snapshot = [&card] {
        QStringList out;
        for (TJTable* t : {&card.sales, &card.fillers})
            for (int i = 0; i < t->recordCount(); ++i) {
                QStringList row;
                // Starts at field 1, which leaves the id out: the comparison is about what the
                // lines hold, not about the keys given to appended ones.
                for (int f = 1; f < t->fieldCount(); ++f)
                    row << t->field(f)->valueAt(t->recordAt(i)).toString();
                out << row.join(QLatin1Char('|'));
            }
        return out;
    };
    const QStringList first = snapshot();
    // Moving the date by a minute is a real field change, so the rules run again and get the same
    // answers from the server. The lines appended by the first run must now be matched, not
    // appended again.
    card.set("docDt", TJValue::fromDateTime(kCarryDay.addSecs(60)));
    EXPECT_EQ(snapshot(), first);
    // Exactly two requests for the lines: one from pick, although it sets two fields, and one from
    // the date change. This also proves that the second run did take place.
    EXPECT_EQ(card.server.count(QStringLiteral("from tbDocVMServiceSale Main")), 2);
}

TEST(ServiceCarryOver, APreviousDocumentHoldingACellTwiceGivesOneLine)
{
    CarryCard card;
    card.server.previous = {PreviousDoc()};
    // The card starts without lines, so the first row for snack cell 5 is appended and the second
    // has to find that new line. The drink cell 5 differs in its flag and must still get a line of
    // its own.
    card.server.previousSales = {PreviousSale(5, 1, 20), PreviousSale(5, 1, 21), PreviousSale(5, 0, 22)};
    card.server.previousFillers = {{{QStringLiteral("container_no"), TJValue(3)}, {QStringLiteral("volume"), TJValue(9.0)}},
                                   {{QStringLiteral("container_no"), TJValue(3)}, {QStringLiteral("volume"), TJValue(8.0)}}};
    card.pick(33, kCarryDay);
    EXPECT_EQ(card.linesOf(5, 1), 1);
    EXPECT_EQ(card.sale(5, 1, "nomenclature_id").toInt(), 21) << "the later row of the two wins";
    EXPECT_EQ(card.linesOf(5, 0), 1);
    EXPECT_EQ(card.fillers.recordCount(), 1);
}

TEST(ServiceCarryOver, ConsumablesTakeThePreviousNewSettingsAndTheRoundedRest)
{
    CarryCard card;
    // This line already holds a material, a unit and an opening rest. The first two are the user's
    // choices and are expected to survive; the rest is not and is replaced by the previous visit's
    // figure.
    card.fillers.append();
    card.fillers.fieldByName(QStringLiteral("id"))->setAsInteger(1);
    card.fillers.fieldByName(QStringLiteral("container_no"))->setAsInteger(2);
    card.fillers.fieldByName(QStringLiteral("new_nomenclature_id"))->setAsInteger(31);
    card.fillers.fieldByName(QStringLiteral("in_okei_id"))->setAsInteger(5);
    card.fillers.fieldByName(QStringLiteral("old_reg_quantity"))->setAsFloat(1.0);
    card.fillers.post();
    const auto row = [](int no, double rest) {
        return TRow{{QStringLiteral("container_no"), TJValue(no)},
                    {QStringLiteral("new_containerType_id"), TJValue(4)},
                    {QStringLiteral("new_containerType"), TJValue(QStringLiteral("Бункер"))},
                    {QStringLiteral("new_nomenclature_id"), TJValue(17)},
                    {QStringLiteral("new_nomenclature"), TJValue(QStringLiteral("Кофе в зёрнах"))},
                    {QStringLiteral("new_base_weight"), TJValue(0.5)},
                    {QStringLiteral("new_gram_receipt"), TJValue(1)},
                    {QStringLiteral("volume"), TJValue(800.0)},
                    {QStringLiteral("reg_quantity"), TJValue(rest)},
                    {QStringLiteral("okei_id"), TJValue(3)},
                    {QStringLiteral("okei"), TJValue(QStringLiteral("кг"))}};
    };
    card.server.previous = {PreviousDoc()};
    // Container 2 is on the card and container 6 is not, so one run covers both updating and
    // appending. The rests are chosen for rounding to five places: 10.123456789 gives 10.12346,
    // and 0.000125 lies halfway between two results.
    card.server.previousFillers = {row(2, 10.123456789), row(6, 0.000125)};
    card.pick(33, kCarryDay);

    ASSERT_TRUE(card.fillers.locate(QStringLiteral("container_no"), TJValue(2)));
    // Reads from the current record, so its answers belong to whichever line the last locate
    // found. The locate calls are asserted for that reason: a failed one would leave the checks on
    // the wrong line.
    const auto f = [&card](const char* name) { return card.fillers.fieldByName(QLatin1String(name))->value(); };
    EXPECT_DOUBLE_EQ(f("old_reg_quantity").toDouble(), 10.12346);
    EXPECT_EQ(f("nomenclature_id").toInt(), 17);
    EXPECT_EQ(f("new_nomenclature_id").toInt(), 31) << "a material chosen for this visit stays";
    EXPECT_EQ(f("containerType_id").toInt(), 4);
    EXPECT_EQ(f("new_containerType_id").toInt(), 4);
    EXPECT_EQ(f("gram_receipt").toInt(), 1);
    EXPECT_DOUBLE_EQ(f("base_weight").toDouble(), 0.5);
    EXPECT_EQ(f("in_okei_id").toInt(), 5) << "a unit chosen for this visit stays";
    ASSERT_TRUE(card.fillers.locate(QStringLiteral("container_no"), TJValue(6)));
    EXPECT_EQ(f("in_okei_id").toInt(), 3);
    EXPECT_EQ(f("in_okei").toString(), QStringLiteral("кг"));
    // The previous row names no coefficient; the unit taken over with the rest comes with a
    // coefficient of 1.
    EXPECT_DOUBLE_EQ(f("in_coeff").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(f("old_reg_quantity").toDouble(), 0.00012) << "half of the last place goes to the even one";
    EXPECT_DOUBLE_EQ(f("volume").toDouble(), 800.0);
}

TEST(ServiceCarryOver, AnErrorMidwayLeavesFlagControlsSortAndPositionRestored)
{
    CarryCard card;
    card.addSale(1, 1, 0);
    card.addSale(2, 2, 0);
    card.addSale(3, 3, 0);
    // A descending sort and a position in the middle differ from what a fresh table would show, so
    // a run that forgets to restore either one is noticed.
    card.sales.setSortFields(QStringLiteral("cell DESC"));
    ASSERT_TRUE(card.sales.locate(QStringLiteral("id"), TJValue(2)));
    bool flagSeen = false;
    // The handler sits inside the run: it sees the flag set and the controls disabled while fields
    // are written, then throws in the middle of a line when product 666 arrives. It captures
    // locals by reference, so it must not outlive this test.
    card.sales.OnFieldChange = [&](TField& f) {
        flagSeen = flagSeen || TServiceCardState::carryOverInProgress();
        EXPECT_TRUE(card.sales.controlsDisabled());
        if (f.fieldName() == QStringLiteral("nomenclature_id") && f.asInteger() == 666)
            throw Error(QStringLiteral("Ячейка 3 отклонена."));
    };
    card.server.previous = {PreviousDoc()};
    // The row that fails is the second of three, so cell 1 has already been written when the error
    // is raised.
    card.server.previousSales = {PreviousSale(1, 0, 20), PreviousSale(3, 0, 666), PreviousSale(2, 0, 21)};
    EXPECT_THROW(card.pick(33, kCarryDay), Error);
    EXPECT_TRUE(flagSeen);
    EXPECT_FALSE(TServiceCardState::carryOverInProgress());
    EXPECT_FALSE(card.sales.controlsDisabled());
    // The record that was being changed when the error came must not stay in edit mode.
    EXPECT_FALSE(card.sales.isEditing());
    EXPECT_EQ(card.sales.sortFields(), QStringLiteral("cell DESC"));
    EXPECT_EQ(card.sales.fieldByName(QStringLiteral("id"))->asInteger(), 2);
    EXPECT_EQ(card.sale(1, 0, "normal_old").toInt(), 123) << "what the passes reached stays";

    // The lines' statement failing leaves the lines as they were.
    CarryCard broken;
    // The 5 shows the order of steps: the opening side may be cleared only after the previous
    // lines have arrived. Clearing first would leave null here once the statement fails.
    broken.addSale(1, 1, 0, {{QStringLiteral("normal_old"), TJValue(5)}});
    broken.server.previous = {PreviousDoc()};
    broken.server.failLines = QStringLiteral("Соединение разорвано.");
    EXPECT_THROW(broken.pick(33, kCarryDay), Error);
    EXPECT_FALSE(TServiceCardState::carryOverInProgress());
    EXPECT_EQ(broken.sale(1, 0, "normal_old").toInt(), 5);
}

TEST(ServiceCarryOver, TheFlagsGuardsNestAndRestore)
{
    EXPECT_FALSE(TServiceCardState::carryOverInProgress());
    {
        TServiceCarryOverGuard outer;
        {
            TServiceCarryOverGuard inner;
            // Each guard has to put back the value it found instead of writing false. Otherwise
            // the end of the inner block would switch the flag off while the outer run is still
            // working.
            EXPECT_TRUE(TServiceCardState::carryOverInProgress());
        }
        EXPECT_TRUE(TServiceCardState::carryOverInProgress()) << "the outer run is still going";
        EXPECT_FALSE(TServiceCardState::cellLoadingInProgress());
    }
    EXPECT_FALSE(TServiceCardState::carryOverInProgress());
    try {
        // The guard's destructor runs while the exception unwinds the block, before the handler is
        // entered, so the flag is already back when it is checked below.
        TServiceCellLoadingGuard loading;
        EXPECT_TRUE(TServiceCardState::cellLoadingInProgress());
        throw std::runtime_error("dialog failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(TServiceCardState::cellLoadingInProgress());
}

// ---- the previous document's header ---------------------------------------------

TEST(ServiceCarryOver, HeaderTakesCurrencyCountersAndPricesInOrder)
{
    CarryCard card;
    // These three values are there before the run and meet different rules: the token price 10
    // gives way to the previous 25, while the coin price and the cash reading stay as typed.
    card.set("token_price", TJValue(10.0));
    card.set("coin_price_1", TJValue(5.0));
    card.set("cash_in_new", TJValue(1500.0));
    card.server.rates = {{2, 88.3}};
    card.addSale(1, 1, 0);
    card.server.previous = {PreviousDoc()};
    card.server.previousSales = {PreviousSale(1, 0, 20)};
    card.pick(33, kCarryDay);

    EXPECT_EQ(card.get("old_currency_id").toInt(), 2);
    EXPECT_EQ(card.get("new_currency_id").toInt(), 2) << "an empty new currency takes the old one";
    EXPECT_EQ(card.get("new_currency").toString(), QStringLiteral("USD"));
    // Both rates come from the stub's entry for currency 2: the new currency was empty, took over
    // the old one and with it the same rate.
    EXPECT_DOUBLE_EQ(card.get("old_currencyRate").toDouble(), 88.3);
    EXPECT_DOUBLE_EQ(card.get("new_currencyRate").toDouble(), 88.3);
    EXPECT_EQ(card.get("prev_docVMService_id").toInt(), 500);
    EXPECT_EQ(card.get("prev_docVMService").toString(), QStringLiteral("ОБ-000500"));
    EXPECT_EQ(card.get("prev_docVMService_isActual").toInt(), 0);
    EXPECT_DOUBLE_EQ(card.get("prev_token_price").toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(card.get("token_price").toDouble(), 25.0) << "the machine's token price overwrites";
    // The lines ran before the token price was taken over; the price taken
    // over then reaches every line's free price.
    EXPECT_DOUBLE_EQ(card.sale(1, 0, "new_free_price").toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(card.get("cash_in_old").toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(card.get("cash_in_new").toDouble(), 1500.0) << "a typed reading stays";
    EXPECT_DOUBLE_EQ(card.get("changegiver_old").toDouble(), 130.0);
    // The reading typed for cash_in_new does not hold back the others: money counters are filled
    // one by one, wherever the new value is still empty.
    EXPECT_DOUBLE_EQ(card.get("changegiver_new").toDouble(), 130.0);
    EXPECT_TRUE(card.get("safe_old").isNull());
    EXPECT_DOUBLE_EQ(card.get("prev_test_total_amount").toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(card.get("coin_price_0").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(card.get("coin_price_1").toDouble(), 5.0) << "a coin price set stays";
    EXPECT_GE(card.moneyRefreshes, 1);
    // One statement for the previous document with the date, the machine and
    // this document written in.
    const int at = card.server.statements.indexOf(servicePreviousDocumentSQL(33, -1));
    // Compares with the SQL built for machine 33 and document -1. The date is the single value
    // passed as a parameter, which the next two checks confirm.
    ASSERT_GE(at, 0);
    ASSERT_EQ(card.server.params[size_t(at)].size(), 1u);
    EXPECT_EQ(card.server.params[size_t(at)][0].toDateTime(), kCarryDay);
}

TEST(ServiceCarryOver, NoPreviousDocumentEmptiesTheOpeningSideAndTakesTheSubdivisionsCurrency)
{
    CarryCard card;
    card.set("cash_in_old", TJValue(3.0));
    card.set("cash_in_new", TJValue(7.0));
    card.set("prev_docVMService_id", TJValue(400));
    card.addSale(1, 1, 0, {{QStringLiteral("normal_old"), TJValue(5)}, {QStringLiteral("normal_new"), TJValue(8)}});
    card.server.currency = {{{QStringLiteral("id"), TJValue(3)}, {QStringLiteral("name"), TJValue(QStringLiteral("EUR"))}}};
    card.server.rates = {{3, 92.4}};
    // Setting the header fields above runs rules that may ask the server. Both logs are cleared
    // together, so the counts below cover pick alone.
    card.server.statements.clear();
    card.server.params.clear();
    card.pick(40, kCarryDay);

    EXPECT_TRUE(card.get("prev_docVMService_id").isNull());
    EXPECT_TRUE(card.get("cash_in_old").isNull());
    EXPECT_DOUBLE_EQ(card.get("cash_in_new").toDouble(), 7.0);
    EXPECT_TRUE(card.get("old_currency_id").isNull());
    EXPECT_EQ(card.get("new_currency_id").toInt(), 3);
    EXPECT_EQ(card.get("new_currency").toString(), QStringLiteral("EUR"));
    EXPECT_DOUBLE_EQ(card.get("new_currencyRate").toDouble(), 92.4);
    EXPECT_TRUE(card.sale(1, 0, "normal_old").isNull());
    EXPECT_EQ(card.sale(1, 0, "normal_new").toInt(), 8);
    // Without a previous document there are no lines to ask for, so that statement must not be
    // sent. The opening counters are emptied all the same, while the typed new counter 8 stays.
    EXPECT_EQ(card.server.count(QStringLiteral("from tbDocVMServiceSale Main")), 0);
    EXPECT_TRUE(card.server.count(QStringLiteral("(select point_id from tbVM where id = 40)")));
}

// ---- the header rules ---------------------------------------------------------------

TRow PlacementRow(const TRow& more = {})
{
    TRow row{{QStringLiteral("point"), TJValue(QStringLiteral("Точка 73, вокзал"))},
             {QStringLiteral("location"), TJValue(QStringLiteral("Зал ожидания"))},
             {QStringLiteral("firm_id"), TJValue(1)},
             {QStringLiteral("firm"), TJValue(QStringLiteral("ООО «Вендинг»"))},
             {QStringLiteral("operator1_employee_id"), TJValue(4)},
             {QStringLiteral("operator1"), TJValue(QStringLiteral("Петрова"))},
             {QStringLiteral("operator2_employee_id"), TJValue(2)},
             {QStringLiteral("operator2"), TJValue(QStringLiteral("Иванов"))},
             {QStringLiteral("operator1_is_in_leave"), TJValue()},
             {QStringLiteral("operator2_is_in_leave"), TJValue()},
             {QStringLiteral("waybill_employee_id"), TJValue()},
             {QStringLiteral("waybill_employee"), TJValue()},
             {QStringLiteral("hasRecycler"), TJValue()}};
    // Replaces values of columns already in the row and does not append any; a name that is not
    // listed above has no effect, so a new column has to be added to the list first.
    for (const auto& [name, value] : more)
        for (auto& column : row)
            if (column.first == name)
                column.second = value;
    return row;
}

TEST(ServiceHeaderRules, PlacementProposesTheDriverThenTheOperatorNotOnLeave)
{
    // An employee of 0 stands for an empty field, as toInt is the only reading made of it. The
    // driver's case leaves both operators available, which shows that the driver goes first and
    // not merely fills a gap.
    struct Case {
        const char* what;
        TRow row;
        int employee;
    } const cases[] = {
        {"the weekday's operator", PlacementRow(), 4},
        {"the first on leave", PlacementRow({{QStringLiteral("operator1_is_in_leave"), TJValue(1)}}), 2},
        {"both on leave", PlacementRow({{QStringLiteral("operator1_is_in_leave"), TJValue(1)},
                                        {QStringLiteral("operator2_is_in_leave"), TJValue(1)}}), 0},
        {"no first operator", PlacementRow({{QStringLiteral("operator1_employee_id"), TJValue()}}), 2},
        {"the driver", PlacementRow({{QStringLiteral("waybill_employee_id"), TJValue(5)},
                                     {QStringLiteral("waybill_employee"), TJValue(QStringLiteral("Смирнов"))}}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarryCard card;
        card.server.placement = {c.row};
        card.pick(33, kCarryDay);
        EXPECT_EQ(card.get("point").toString(), QStringLiteral("Точка 73, вокзал"));
        EXPECT_EQ(card.get("location").toString(), QStringLiteral("Зал ожидания"));
        EXPECT_EQ(card.get("firm_id").toInt(), 1);
        EXPECT_EQ(card.get("hasRecycler").toInt(), 0) << "a machine's null flag counts 0";
        EXPECT_FALSE(card.get("hasRecycler").isNull());
        EXPECT_EQ(card.get("employee_id").toInt(), c.employee);
    }
}

TEST(ServiceHeaderRules, PlacementIsAskedWithTheWeekdayAndFiveDateTimes)
{
    CarryCard card;
    card.server.placement = {PlacementRow()};
    card.pick(33, kCarryDay);
    const QString sql = servicePlacementSQL(3, 33);
    EXPECT_TRUE(sql.contains(QStringLiteral("coalesce(P.operator1_3_employee_id ,P.operator1_employee_id)")));
    EXPECT_TRUE(sql.contains(QStringLiteral("coalesce(P.operator2_3_employee_id ,P.operator2_employee_id)")));
    EXPECT_TRUE(sql.contains(QStringLiteral("(select hasRecycler from tbVM where id = 33)")));
    // The machine's number is written into the text rather than passed as a parameter, and it has
    // to appear in both of the places that filter by machine.
    EXPECT_EQ(sql.count(QStringLiteral("vm_id = 33 and")), 2);
    EXPECT_EQ(servicePlacementSQL(7, 1).count(QStringLiteral("_7_employee_id")), 2);
    // The expected statement is built for day 3 and searched as a whole, so another weekday or
    // machine number would give -1 here.
    const int at = card.server.statements.lastIndexOf(sql);
    ASSERT_GE(at, 0) << "Wednesday is day 3";
    const std::vector<TJValue>& p = card.server.params[size_t(at)];
    ASSERT_EQ(p.size(), 5u);
    // The first two parameters are midnight of the visit's day, the last three the exact 14:30.
    // Their order has to follow the placeholders in the SQL.
    const QDateTime day = kCarryDay.date().startOfDay();
    EXPECT_EQ(p[0].toDateTime(), day);
    EXPECT_EQ(p[1].toDateTime(), day);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(p[size_t(i)].toDateTime(), kCarryDay);
}

TEST(ServiceHeaderRules, FirmAndEmployeeAreOnlyFilledWhenEmpty)
{
    CarryCard card;
    card.set("firm_id", TJValue(2));
    card.set("employee_id", TJValue(3));
    // The placement offers firm 1 and driver 5, both different from what is set, so a rule that
    // overwrites would be seen in either field.
    card.server.placement = {PlacementRow({{QStringLiteral("waybill_employee_id"), TJValue(5)}})};
    card.pick(33, kCarryDay);
    EXPECT_EQ(card.get("firm_id").toInt(), 2);
    EXPECT_EQ(card.get("employee_id").toInt(), 3);

    // No placing before the date, or a later removal: no point.
    card.server.placement.clear();
    card.set("docDt", TJValue::fromDateTime(kCarryDay.addDays(1)));
    EXPECT_TRUE(card.get("point").isNull());
    EXPECT_TRUE(card.get("location").isNull());
}

TEST(ServiceHeaderRules, ClearingTheMachineEmptiesWithoutAsking)
{
    // A saved document keeps its lines without their opening side; one not
    // saved yet loses the lines with the machine they were taken from.
    for (const int id : {812, -1}) {
        SCOPED_TRACE(id);
        CarryCard card;
        // The sign of the id decides between the two outcomes: 812 is a saved document, -1 one
        // that is still being entered.
        card.header.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        card.server.placement = {PlacementRow()};
        card.server.previous = {PreviousDoc()};
        // Gives the balance fields something to lose; without it the null checks below would hold
        // for reg_safe even if clearing did nothing.
        card.server.balances = {{{QStringLiteral("vmCashStorage_id"), TJValue(1)}, {QStringLiteral("amount"), TJValue(5.0)}}};
        card.addSale(1, 1, 0);
        card.server.previousSales = {PreviousSale(1, 0, 20)};
        card.pick(33, kCarryDay);
        ASSERT_FALSE(card.get("point").isNull());
        ASSERT_FALSE(card.get("prev_docVMService_id").isNull());
        // The log's length is taken after pick, so an equal length afterwards means that clearing
        // the machine sent no statement, not even one for a null machine.
        const int asked = card.server.statements.size();
        card.set("vm_id", TJValue());
        EXPECT_EQ(card.server.statements.size(), asked);
        for (const char* f : {"point", "location", "prev_docVMService_id", "prev_docVMService", "prev_docVMService_dt",
                              "reg_safe", "reg_stacker", "reg_changegiver", "reg_recycler"})
            EXPECT_TRUE(card.get(f).isNull()) << f;
        if (id > 0) {
            EXPECT_TRUE(card.sale(1, 0, "normal_old").isNull()) << "the lines lose their opening side";
            // On the saved document the new reading, 1000 from the previous visit, remains; it
            // belongs to the document by now and not just to the machine.
            EXPECT_EQ(card.get("cash_in_new").toDouble(), 1000.0);
        } else {
            EXPECT_EQ(card.sales.recordCount(), 0);
            EXPECT_TRUE(card.get("cash_in_new").isNull());
        }
    }
}

TEST(ServiceHeaderRules, BalancesByStorageLeaveOutTheDocumentsOwnMovements)
{
    CarryCard card;
    card.header.fieldByName(QStringLiteral("id"))->setAsInteger(812);
    // An old balance that the answer does not mention. It must end up null, so the four fields
    // have to be emptied or written on each run and not just those with a row.
    card.set("reg_recycler", TJValue(1.0));
    card.server.balances = {{{QStringLiteral("vmCashStorage_id"), TJValue(1)}, {QStringLiteral("amount"), TJValue(700.0)}},
                            {{QStringLiteral("vmCashStorage_id"), TJValue(2)}, {QStringLiteral("amount"), TJValue(95.5)}},
                            {{QStringLiteral("vmCashStorage_id"), TJValue(3)}, {QStringLiteral("amount"), TJValue(0.0)}}};
    card.pick(36, kCarryDay);
    EXPECT_DOUBLE_EQ(card.get("reg_safe").toDouble(), 700.0);
    EXPECT_DOUBLE_EQ(card.get("reg_changegiver").toDouble(), 95.5);
    // Storage 3 has a row with amount 0, and that is a known balance: 0 here and null for the
    // recycler are different statements.
    EXPECT_DOUBLE_EQ(card.get("reg_stacker").toDouble(), 0.0);
    EXPECT_FALSE(card.get("reg_stacker").isNull());
    EXPECT_TRUE(card.get("reg_recycler").isNull()) << "a storage without rows is empty";
    EXPECT_GE(card.server.statements.indexOf(serviceCashBalancesSQL(36, 77, 812)), 0);
    // The two conditions are joined with "or", so a movement is left out only if both match. Table
    // 77 with document 811 still counts, and so does document 812 of another table.
    EXPECT_TRUE(serviceCashBalancesSQL(36, 77, 812).contains(QStringLiteral("(table_id <> 77 or docID <> 812)")));
}

TEST(ServiceHeaderRules, FreeSalesFlagFollowsTheMachineOnlyBeforeTheFirstSave)
{
    struct Case {
        qint64 id;
        // Ids up to 0 count as not saved. The pair 0 and 1 marks the border.
        int expected;
    } const cases[] = {{-1, 1}, {0, 1}, {1, 0}, {57, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CarryCard card;
        card.header.fieldByName(QStringLiteral("id"))->setAsInteger(c.id);
        // Set to 0 before the machine's flag, since it is the change of the machine's flag that
        // starts the copying. In the other order the 0 would overwrite the copied value.
        card.set("ignore_free_sales", TJValue(0));
        card.set("vm_ignore_free_sales", TJValue(1));
        EXPECT_EQ(card.get("ignore_free_sales").toInt(), c.expected);
    }
}

TEST(ServiceHeaderRules, MachineSettingsAndMaintenanceTime)
{
    CarryCard card;
    card.server.machine = {{{QStringLiteral("vmKind_id"), TJValue(2)},
                            {QStringLiteral("hasRecycler"), TJValue(1)},
                            {QStringLiteral("vmProtocol_id"), TJValue(3)},
                            {QStringLiteral("decimalPointPosition"), TJValue(2)},
                            {QStringLiteral("banknoteDPPosition"), TJValue(0)},
                            {QStringLiteral("ignore_free_sales"), TJValue(1)},
                            {QStringLiteral("drink_count"), TJValue(8)},
                            {QStringLiteral("drink_prefix"), TJValue(QStringLiteral("D"))},
                            {QStringLiteral("user_numbering"), TJValue(1)}}};
    card.server.maintenance = TJValue(25);
    int setups = 0;
    // The hook is shared beyond this card and captures a local counter by reference, so it is
    // replaced with an empty one right after use; a later test would otherwise call into a
    // variable that is gone.
    setServiceCardVmKindSetup([&setups](TfmCard&) { ++setups; });
    // Kind 1 is set before the machine, so the maintenance time is still null after the machine's
    // settings arrive. Changing to kind 3 then fetches 25.
    card.set("vmServiceKind_id", TJValue(1));
    card.set("vm_id", TJValue(33));
    setServiceCardVmKindSetup({});
    EXPECT_EQ(card.get("vmKind_id").toInt(), 2);
    EXPECT_EQ(card.get("vm_decimalPointPosition").toInt(), 2);
    EXPECT_EQ(card.get("vm_banknoteDPPosition").toInt(), 0);
    EXPECT_EQ(card.get("vm_ignore_free_sales").toInt(), 1);
    EXPECT_EQ(card.get("ignore_free_sales").toInt(), 1) << "a new document follows the machine";
    EXPECT_EQ(card.get("drink_count").toInt(), 8);
    EXPECT_EQ(card.get("drink_prefix").toString(), QStringLiteral("D"));
    EXPECT_EQ(setups, 0) << "outside a card there is nothing to set up";
    EXPECT_TRUE(card.get("maintenance_time").isNull()) << "an audit takes no time";
    card.set("vmServiceKind_id", TJValue(3));
    EXPECT_EQ(card.get("maintenance_time").toInt(), 25);
    // The server would now answer 40. That the field keeps 25 after the next change of kind shows
    // that a filled time is not replaced.
    card.server.maintenance = TJValue(40);
    card.set("vmServiceKind_id", TJValue(2));
    EXPECT_EQ(card.get("maintenance_time").toInt(), 25) << "a time set stays";
}

TEST(ServiceHeaderRules, TheTableNamesEachFieldOnceAndKeepsTheNumbersInOrder)
{
    int last = 0;
    for (const TServiceHeaderRule& rule : serviceHeaderRules()) {
        // Strictly increasing from above 0, which rules out duplicates as well as wrong order.
        EXPECT_GT(rule.number, last);
        last = rule.number;
        EXPECT_FALSE(rule.fields.isEmpty());
        EXPECT_TRUE(rule.run);
    }
    // A calculated field starts nothing.
    CarryCard card;
    TJTable calc;
    // The last argument makes the field a calculated one. It bears the name vm_id, which on the
    // header would start statements, so an empty log shows that the rules stopped at the field's
    // kind and not at its name.
    calc.addField(QStringLiteral("vm_id"), TFieldType::Largeint, 0, true);
    calc.open();
    runServiceHeaderRules(card.data, *calc.fieldByName(QStringLiteral("vm_id")));
    EXPECT_TRUE(card.server.statements.isEmpty());
}

} // namespace
