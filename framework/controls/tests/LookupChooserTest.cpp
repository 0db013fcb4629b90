/*
 * Checks the logic behind a lookup's list window without the window: accepting a typed text,
 * searching while typing, and deriving the chooser's fields from the selections. Most tests start
 * from a fixture with a list of firms and a target record that already has a firm, call one step
 * of the chooser, and then look at the target's fields, its state and the current row of the list.
 * Refusals arrive as an Error, whose message is compared as text. The set-up tests work on
 * selections instead and check the names and the condition taken from them.
 */
#include "framework/controls/LookupChooser.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zx;

namespace {

// Runs the work and gives the message of the Error it throws, or a fixed marker when it returns
// normally. An exception of another type passes through and fails the test.
template <class Work>
std::string chooserErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message().toStdString();
    }
    return "<no error>";
}

// The firms list a chooser shows and a document whose firm it fills.
struct ChooserFixture {
    // The chooser keeps the address of target, and the steps receive list as an argument, so both
    // have to live as long as the chooser is used.
    TDataSet list;
    TDataSet target;
    TLookupChooser chooser;

    explicit ChooserFixture(const QStringList& names)
    {
        list.addField("id", TFieldType::Integer);
        list.addField("name", TFieldType::String, 60);
        list.addField("inn", TFieldType::String, 12);
        list.open();
        // Ids follow the order of the names from 10 on, and the inn is 7700 plus the id. "Бета",
        // the third of kFirms, gets 12 and 7712.
        int id = 10;
        for (const QString& name : names) {
            list.append();
            list.fieldByName("id")->setAsInteger(id);
            list.fieldByName("name")->setAsString(name);
            list.fieldByName("inn")->setAsString(QString::number(7700 + id));
            list.post();
            ++id;
        }
        // Appending leaves the list on a later row; the search tests count on starting from the
        // first.
        list.first();

        target.addField("firm_id", TFieldType::Integer);
        target.addField("firm", TFieldType::String, 60);
        target.addField("firmInn", TFieldType::String, 12);
        target.open();
        target.append();
        // Values that no list row has, so an untouched target can be told from a cleared and from
        // a newly filled one.
        target.fieldByName("firm_id")->setAsInteger(99);
        target.fieldByName("firm")->setAsString("Старая");
        target.fieldByName("firmInn")->setAsString("1");
        // Leaves the target in Browse, which the tests of its state take as their starting point.
        target.post();

        chooser.targetDataSet = &target;
        chooser.targetIdField = "firm_id";
        chooser.targetNameField = "firm";
        chooser.chooserKeyField = "id";
        chooser.chooserNameField = "name";
        // Sources and destinations are matched by position: inn of the list goes to firmInn of the
        // target.
        chooser.copySources = {"inn"};
        chooser.copyDestinations = {"firmInn"};
    }

    QString targetText(const char* field) const { return target.fieldByName(field)->asString(); }
    // A null field reads as an empty text too, so clearing is proved by this and not by targetText
    // alone.
    bool targetNull(const char* field) const { return target.fieldByName(field)->isNull(); }
    QString current() const { return list.fieldByName("name")->asString(); }
};

// "Бета-Сервис" stands before "Бета" on purpose of the cases: a search by beginning stops at the
// former, while an exact match has to pass over it.
const QStringList kFirms = {"Альфа", "Бета-Сервис", "Бета", "Гамма плюс"};

} // namespace

// ---- OK ---------------------------------------------------------------------------

TEST(LookupChooserAccept, TheTextDecidesBetweenClearingChoosingAddingAndRefusing)
{
    using R = TLookupChooser::TAcceptResult;
    struct Case {
        const char* what;
        QString text;
        bool canAdd;
        std::string error;  // "" when the step returns
        // Compared only when no error is expected; after a throw nothing has been returned.
        R result;
        QString id;         // the target after the step; "" null
        QString name;
        QString inn;
    };
    const Case cases[] = {
        {"empty text clears", "", false, "", R::Cleared, "", "", ""},
        {"blank text clears", "   ", false, "", R::Cleared, "", "", ""},
        {"exact name", "Бета", false, "", R::Chosen, "12", "Бета", "7712"},
        {"name in another case, blanks around", "  бЕТА ", false, "", R::Chosen, "12", "Бета", "7712"},
        {"a prefix is no choice", "Гамма", false, "Значение \"Гамма\" отсутствует в таблице.", R::Cleared,
         "99", "Старая", "1"},
        {"unknown and no CardNew", "Дельта", false, "Значение \"Дельта\" отсутствует в таблице.", R::Cleared,
         "99", "Старая", "1"},
        {"percent in the text", "50%", false, "Значение \"50%\" отсутствует в таблице.", R::Cleared, "99",
         "Старая", "1"},
        {"unknown with CardNew", "Дельта", true, "", R::AskToAdd, "99", "Старая", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, because a choice or a clearing changes the target.
        ChooserFixture f(kFirms);
        // The step may rewrite the text it is given, so it works on a copy of the case's text.
        QString text = c.text;
        R result = R::Cleared;
        EXPECT_EQ(chooserErrorText([&] { result = f.chooser.acceptChoice(f.list, text, false, c.canAdd); }),
                  c.error.empty() ? "<no error>" : c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result, c.result);
        }
        // Checked after an error as well: a refused text must leave all three fields at 99,
        // "Старая" and "1".
        EXPECT_EQ(f.targetText("firm_id"), c.id);
        EXPECT_EQ(f.targetText("firm"), c.name);
        EXPECT_EQ(f.targetText("firmInn"), c.inn);
        if (c.id.isEmpty()) {
            EXPECT_TRUE(f.targetNull("firm_id"));
            EXPECT_TRUE(f.targetNull("firmInn"));
        }
    }
}

TEST(LookupChooserAccept, TheTargetIsPutIntoEditOnlyWhenBrowsing)
{
    ChooserFixture f(kFirms);
    QString text = "Альфа";
    f.chooser.acceptChoice(f.list, text, false, false);
    // The step opens the record for editing but does not post it; that is left to the caller.
    EXPECT_EQ(f.target.state(), TDataSetState::Edit);

    ChooserFixture inserting(kFirms);
    // The new record is already open, so the step must write into it and keep the state Insert.
    inserting.target.append();
    QString other = "Бета";
    inserting.chooser.acceptChoice(inserting.list, other, false, false);
    EXPECT_EQ(inserting.target.state(), TDataSetState::Insert);
    EXPECT_EQ(inserting.targetText("firm_id"), "12");
}

TEST(LookupChooserAccept, WithTheFilterPressedTheFocusedRowIsTheChoice)
{
    ChooserFixture f(kFirms);
    // Record 4 has id 13. The text "плю" is no full name, yet with the third argument true the
    // focused row is taken and the text is replaced by its name.
    f.list.setRecNo(4);
    QString text = "плю";
    EXPECT_EQ(f.chooser.acceptChoice(f.list, text, true, false), TLookupChooser::TAcceptResult::Chosen);
    EXPECT_EQ(text, "Гамма плюс");
    EXPECT_EQ(f.targetText("firm_id"), "13");
}

TEST(LookupChooserAccept, AnEmptyListRefusesEveryName)
{
    ChooserFixture f({});
    QString text = "Альфа";
    // The filter is pressed here too, but an empty list has no focused row to take, so the typed
    // name is refused.
    EXPECT_EQ(chooserErrorText([&] { f.chooser.acceptChoice(f.list, text, true, false); }),
              "Значение \"Альфа\" отсутствует в таблице.");
    EXPECT_EQ(f.targetText("firm"), "Старая");
}

TEST(LookupChooserAccept, AMissingListFieldLeavesTheTargetUntouched)
{
    ChooserFixture f(kFirms);
    // The list has no such field. The state checked below shows that the failure comes before the
    // target is put into Edit, so no half-copied choice remains.
    f.chooser.copySources = {"kpp"};
    QString text = "Бета";
    EXPECT_EQ(chooserErrorText([&] { f.chooser.acceptChoice(f.list, text, false, false); }), "Field 'kpp' not found");
    EXPECT_EQ(f.target.state(), TDataSetState::Browse);
    EXPECT_EQ(f.targetText("firm_id"), "99");
}

TEST(LookupChooserAccept, AddingOffersTheTrimmedTextAndGivesCardNewTheNameAndFolder)
{
    ChooserFixture f(kFirms);
    EXPECT_EQ(TLookupChooser::addQuestion("  Дельта "), "Значение \"Дельта\" будет добавлено в таблицу.");
    EXPECT_EQ(f.chooser.cardNewValues("Дельта", false, 5), (QVariantList{"name", "Дельта"}));
    // The folder id 5 is passed on only when the second argument is true, and then parent_id comes
    // before the name.
    EXPECT_EQ(f.chooser.cardNewValues("Дельта", true, 5), (QVariantList{"parent_id", 5, "name", "Дельта"}));
}

// ---- Search -------------------------------------------------------------------------

TEST(LookupChooserSearch, ATextNoRowStartsWithFallsBackToItsLongestMatchingBeginning)
{
    struct Case {
        QString text;
        // How many characters of the text were matched, not the number of rows found.
        int matched;
        QString row;
    };
    const Case cases[] = {
        {"бета", 4, "Бета-Сервис"},
        {"Бета ", 4, "Бета-Сервис"},
        {"Бета-С", 6, "Бета-Сервис"},
        {"Гаммаx", 5, "Гамма плюс"},
        {"Гxyz", 1, "Гамма плюс"},
        {"Яблоко", 0, "Альфа"},
        {"", 0, "Альфа"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ChooserFixture f(kFirms);
        // The text is shortened from its end until a name begins with it. "Бета " fits no name,
        // but its first 4 characters fit "Бета-Сервис"; "Гxyz" shrinks to 1. With 0 the list stays
        // on its first row.
        EXPECT_EQ(f.chooser.locateByPrefix(f.list, c.text), c.matched);
        EXPECT_EQ(f.current(), c.row);
    }
}

TEST(LookupChooserSearch, TheCurrentRowStaysWhenItAlreadyCarriesTheText)
{
    ChooserFixture f(kFirms);
    f.list.setRecNo(3);
    // The result is 0 because nothing is searched. A search from the top would jump to
    // "Бета-Сервис", which also begins with this text.
    EXPECT_EQ(f.chooser.locateByPrefix(f.list, "Бета"), 0);
    EXPECT_EQ(f.current(), "Бета");
}

TEST(LookupChooserSearch, TheFilterKeepsNamesContainingTheTextIgnoringCase)
{
    EXPECT_TRUE(TLookupChooser::searchFilterAccepts("Гамма плюс", "ПЛЮ"));
    // The text may stand anywhere in the name, unlike the search by beginning.
    EXPECT_TRUE(TLookupChooser::searchFilterAccepts("Бета-Сервис", "-с"));
    EXPECT_FALSE(TLookupChooser::searchFilterAccepts("Альфа", "бета"));
}

TEST(LookupChooserSearch, APressedToggleFiltersTheListAndReleasingItLocatesInstead)
{
    ChooserFixture f(kFirms);
    // Two of the four names contain the text. The next step, with "сервис", shows that a new text
    // replaces the filter and also leaves the list on a row that passes it.
    f.chooser.searchStep(f.list, "БЕТА", true);
    EXPECT_EQ(f.chooser.lastSearchText, "БЕТА");
    EXPECT_TRUE(f.list.filtered());
    EXPECT_EQ(f.list.recordCount(), 2);
    f.chooser.searchStep(f.list, "сервис", true);
    EXPECT_EQ(f.list.recordCount(), 1);
    EXPECT_EQ(f.current(), "Бета-Сервис");

    // An empty text shows every row again.
    f.chooser.searchStep(f.list, "", true);
    EXPECT_FALSE(f.list.filtered());
    EXPECT_EQ(f.list.recordCount(), 4);

    f.chooser.searchStep(f.list, "гам", true);
    // Releasing the toggle has to drop the filter before searching, since "гам" hides the row
    // wanted here. "Бетон" then shrinks to "Бет" and finds the first name beginning so.
    f.chooser.searchStep(f.list, "Бетон", false);
    EXPECT_FALSE(f.list.filtered());
    EXPECT_EQ(f.list.recordCount(), 4);
    EXPECT_EQ(f.current(), "Бета-Сервис");
}

TEST(LookupChooserSearch, TheFirstSearchStartsFromTheTypedCharacterOrTheTargetsValue)
{
    ChooserFixture f(kFirms);
    // A typed character is handed back as the search text, and the list does not move yet.
    EXPECT_EQ(f.chooser.initialSearchText(f.list, "Г"), "Г");
    EXPECT_EQ(f.current(), "Альфа");

    f.target.edit();
    f.target.fieldByName("firm_id")->setAsInteger(12);
    f.target.fieldByName("firm")->setAsString("Бета");
    f.target.post();
    EXPECT_EQ(f.chooser.initialSearchText(f.list, ""), "Бета");
    // The row is found by the target's id. Going by the beginning of the name would stop at id 11,
    // "Бета-Сервис".
    EXPECT_EQ(f.list.fieldByName("id")->asInteger(), 12);

    // A target without a choice leaves the list where it is.
    ChooserFixture empty(kFirms);
    empty.list.setRecNo(2);
    empty.target.edit();
    empty.target.fieldByName("firm_id")->clear();
    empty.target.fieldByName("firm")->clear();
    empty.target.post();
    EXPECT_EQ(empty.chooser.initialSearchText(empty.list, ""), "");
    EXPECT_EQ(empty.current(), "Бета-Сервис");
}

// ---- Set-up -------------------------------------------------------------------------

TEST(LookupChooserSetUp, KeyAndNameFieldsAreDerivedFromTheLookupWhenNotGiven)
{
    TSelection doc;
    doc.from = "tbDocShift Main";
    doc.addCol("Main.id");
    doc.AddModalColumn("Main.firm_id tbFirm{Main.isDeleted=0 and Main.kind=@kind|Main.isFolder=1} id name",
                       QString(), "*");

    TSelection firms;
    firms.from = "tbFirm Frm left join tbTown T on T.id = Frm.town_id";
    // The aliases differ from the expressions, so the key and name fields can be found only by
    // expression, under the table alias Frm that the from clause gives. T.name must not be
    // mistaken for the list's own name.
    firms.addCol("Frm.id", "firmKey");
    firms.addCol("Frm.name", "firmName");
    firms.addCol("T.name", "townName");

    TDataSet target;
    TLookupChooser chooser;
    // Commas and semicolons both separate here, and the entries are taken in pairs: inn to
    // firmInn, kpp to firmKpp.
    chooser.setUp(&target, doc, "firm", firms, QString(), QString(), "inn,firmInn;kpp;firmKpp");
    EXPECT_EQ(chooser.targetDataSet, &target);
    EXPECT_EQ(chooser.targetNameField, "firm");
    EXPECT_EQ(chooser.targetIdField, doc.getModalPairByAlias("firm").idAlias);
    EXPECT_EQ(chooser.chooserKeyField, "firmKey");
    EXPECT_EQ(chooser.chooserNameField, "firmName");
    EXPECT_EQ(chooser.copySources, (QStringList{"inn", "kpp"}));
    EXPECT_EQ(chooser.copyDestinations, (QStringList{"firmInn", "firmKpp"}));

    // Fields the request names are kept.
    chooser.setUp(&target, doc, "firm", firms, "townName", "townName", QString());
    EXPECT_EQ(chooser.chooserKeyField, "townName");
    EXPECT_EQ(chooser.chooserNameField, "townName");
    EXPECT_TRUE(chooser.copySources.isEmpty());

    // A list without the key column says which expression it lacks.
    TSelection bare;
    bare.from = "tbFirm Main";
    // Only the name is selected. The expression in the message uses the alias of this list, Main.
    bare.addCol("Main.name");
    EXPECT_EQ(chooserErrorText([&] { chooser.setUp(&target, doc, "firm", bare, QString(), QString(), QString()); }),
              "Column \"Main.id\" not found.");
}

TEST(LookupChooserSetUp, TheListConditionIsTheLookupsOwnPartFilledFromTheTarget)
{
    // Plays the record the condition is filled from: kind is 3, other names give null, and there
    // is no master record to ask further.
    struct Record : TModalWhereRecord {
        TJValue fieldValue(const QString& name) const override
        {
            return name.compare("kind", Qt::CaseInsensitive) == 0 ? TJValue(3) : TJValue();
        }
        const TModalWhereRecord* masterRecord() const override { return nullptr; }
    };
    TSelection doc;
    doc.from = "tbDocShift Main";
    // The bar splits the braces into the list's own condition and the one for folders. Only the
    // first may reach the result, with @kind replaced by 3.
    doc.AddModalColumn("Main.firm_id tbFirm{Main.kind=@kind|Main.isFolder=1} id name", QString(), "*");
    TLookupChooser chooser;
    chooser.targetNameField = "firm";
    const QString condition = chooser.listCondition(doc, Record());
    EXPECT_FALSE(condition.contains("isFolder"));
    EXPECT_FALSE(condition.contains("@"));
    EXPECT_TRUE(condition.contains("3")) << condition.toStdString();
}
