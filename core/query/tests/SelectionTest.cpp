/*
 * Checks how a selection builds SQL and load statements from column descriptions, without a
 * server. Columns, display chains and lookup pairs are first collected in the selection together
 * with the joins they need. getSQL then renders them as text, and prepareLoad walks the selection
 * and its details, writes the link conditions and replaces named markers by ordered parameters.
 * The tests follow that path from single column texts to whole detail trees, and end with lookup
 * conditions resolved against a record and its master. Error messages are compared literally, so
 * changing a wording breaks tests here.
 */
#include "core/query/Selection.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace zx;

namespace {

// Returns the message of a thrown Error, or a marker text when the call succeeds. A missing error
// thus shows up as a plain string mismatch.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Splitting at CR LF leaves one empty piece after the last line, which is checked and then
// removed. The check is an EXPECT because the fatal ASSERT macros can't be used in a function that
// returns a value.
QStringList sqlLines(const TSelection& s)
{
    QStringList lines = s.getSQL().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.last(), QString()) << "every line ends with CR LF";
    lines.removeLast();
    return lines;
}

// Keeps the join lines in the order they appear in the SQL. The order matters, as a later join may
// refer to the alias of an earlier one.
QStringList joinLines(const TSelection& s)
{
    QStringList out;
    for (const QString& l : sqlLines(s))
        if (l.startsWith(QStringLiteral("Left Join")))
            out << l;
    return out;
}

// ---------------------------------------------------------------------------
// Column texts

TEST(SelectionTexts, SimpleColumns)
{
    // A simple column is a single name or a table and a name, with blanks allowed at the ends and
    // around the dot. A second dot, an operator, a quote, a comma or a blank between two names
    // makes it an expression.
    const struct {
        const char* text;
        bool simple;
    } cases[] = {
        {"Main.name", true},    {"Main . name", true}, {"Main .  name", true}, {"name", true},
        {" name ", true},       {"Main.a+1", false},   {"Main.a + 1", false},  {"t.x.y", false},
        {"count(*)", false},    {"a/b", false},        {"a-b", false},         {"a,b", false},
        {"\"Name\"", false},    {"'x'", false},        {"Main name", false},   {"", false},
    };
    for (const auto& c : cases) {
        // Adds the case's text to a failure message, since all cases share the same assertion.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TSelection::IsSimpleColumn(QString::fromUtf8(c.text)), c.simple);
    }
}

TEST(SelectionTexts, ColumnTableAndField)
{
    // Blanks around the dot are not part of either name. A name without a table gives an empty
    // table, whereas an expression is an error for both functions.
    EXPECT_EQ(TSelection::GetColumnTable(QStringLiteral("Main . name")), QStringLiteral("Main"));
    EXPECT_EQ(TSelection::GetColumnField(QStringLiteral("Main . name")), QStringLiteral("name"));
    EXPECT_EQ(TSelection::GetColumnTable(QStringLiteral("name")), QString());
    EXPECT_EQ(TSelection::GetColumnField(QStringLiteral("name")), QStringLiteral("name"));
    EXPECT_EQ(errorOf([] { TSelection::GetColumnTable(QStringLiteral("a+b")); }),
              QStringLiteral("Column is not simple (GetColumnTable)."));
    EXPECT_EQ(errorOf([] { TSelection::GetColumnField(QStringLiteral("a+b")); }),
              QStringLiteral("Column is not simple (GetColumnField)."));
    // Everything up to the last dot is dropped, so two levels of owner disappear as well.
    EXPECT_EQ(TSelection::StripOwner(QStringLiteral("dbo.sys.tbX")), QStringLiteral("tbX"));
    EXPECT_EQ(TSelection::StripOwner(QStringLiteral("tbX")), QStringLiteral("tbX"));
}

TEST(SelectionTexts, MainTableAliasAndName)
{
    // The alias is the word after the first table, with "as" skipped. When a join keyword or a
    // comma follows instead, the table name is its own alias. In "tbA as" nothing comes after
    // "as", so that word itself is taken as the alias.
    const struct {
        const char* from;
        const char* alias;
        const char* name;
    } cases[] = {
        {"tbDoc Main", "Main", "tbDoc"},
        {"tbDoc as Main", "Main", "tbDoc"},
        {"tbDoc left join tbX X on X.id = tbDoc.x_id", "tbDoc", "tbDoc"},
        {"tbA, tbB", "tbA", "tbA"},
        {"tbA A inner join tbB B on A.id = B.a_id", "A", "tbA"},
        {"tbA", "tbA", "tbA"},
        {"tbA as", "as", "tbA"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(TSelection::GetMainTableAlias(QString::fromUtf8(c.from)), QString::fromUtf8(c.alias));
        EXPECT_EQ(TSelection::GetMainTableName(QString::fromUtf8(c.from)), QString::fromUtf8(c.name));
    }
}

TEST(SelectionTexts, JoinKeywordsAndAndConditions)
{
    // Words that end a table entry in a from clause and so can't be an alias. Case is ignored, and
    // the comma counts as one of them.
    for (const char* w : {"with", "INNER", "Outer", "cross", "left", "right", "full", "join", ","})
        EXPECT_TRUE(TSelection::IsJoinKeyword(QString::fromUtf8(w))) << w;
    EXPECT_FALSE(TSelection::IsJoinKeyword(QStringLiteral("on")));
    // Both sides are put in parentheses so that an "or" inside one of them can't change the
    // meaning. When one side is blank the other is returned bare, which saves callers a check.
    EXPECT_EQ(TSelection::AndConditions(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("(a) AND (b)"));
    EXPECT_EQ(TSelection::AndConditions(QStringLiteral("a"), QStringLiteral("  ")), QStringLiteral("a"));
    EXPECT_EQ(TSelection::AndConditions(QStringLiteral(" "), QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(TSelection::AndConditions(QString(), QString()), QString());
}

TEST(SelectionTexts, TableForAlias)
{
    TSelection s;
    // Mixes a plain alias, an alias after "as" and a table without an alias. The AddLJColumn call
    // adds a join that exists in the selection but not in this text.
    s.from = QStringLiteral("tbDoc D left join tbClient as C on C.id = D.client_id, tbX");
    s.AddLJColumn(QStringLiteral("D.city_id tbCity id name"));
    // Aliases are matched without regard to case.
    EXPECT_EQ(s.getTableForAlias(QStringLiteral("d")), QStringLiteral("tbDoc"));
    EXPECT_EQ(s.getTableForAlias(QStringLiteral("C")), QStringLiteral("tbClient"));
    EXPECT_EQ(s.getTableForAlias(QStringLiteral("tbX")), QStringLiteral("tbX"));
    // The table has the alias D here, yet its own name is accepted as well.
    EXPECT_EQ(s.getTableForAlias(QStringLiteral("tbDoc")), QStringLiteral("tbDoc"));
    // Joins made by display chains are searched too, so a generated alias leads back to its real
    // table.
    EXPECT_EQ(s.getTableForAlias(QStringLiteral("tbCity__Dict")), QStringLiteral("tbCity"));
    EXPECT_EQ(errorOf([&] { s.getTableForAlias(QStringLiteral("Z")); }),
              QStringLiteral("Alias \"Z\" not found (TSelection.getTableForAlias)."));
}

// ---------------------------------------------------------------------------
// Columns

TEST(SelectionColumns, AddColDefaultsAndDuplicates)
{
    TSelection s;
    // Without an alias the field name is used, so Main.name becomes name.
    EXPECT_EQ(s.addCol(QStringLiteral("Main.name"))->alias, QStringLiteral("name"));
    // "*" means the column is posted to the field of its own expression, here code.
    EXPECT_EQ(s.addCol(QStringLiteral("Main.code"), QString(), QStringLiteral("*"))->postedField, QStringLiteral("code"));
    EXPECT_EQ(s.addCol(QStringLiteral("Main.dt"), QStringLiteral("d"), QString(), QStringLiteral("NOW"))->defaultValue,
              QStringLiteral("NOW"));
    // Uniqueness goes by alias and ignores case. Other.NAME gets the alias NAME, which collides
    // with name although the table is different.
    EXPECT_EQ(errorOf([&] { s.addCol(QStringLiteral("Other.NAME")); }),
              QStringLiteral("Column \"NAME\" already exists (TSelection.addCol)."));
    // An expression has no field name to derive an alias from, so it needs an explicit one.
    EXPECT_EQ(errorOf([&] { s.addCol(QStringLiteral("a + b")); }), QStringLiteral("Column is not simple (GetColumnField)."));
    // Three columns were accepted; the two refused calls must not have left anything behind.
    EXPECT_EQ(s.getColumnCount(), 3);
}

TEST(SelectionColumns, LookupsAndTheirErrors)
{
    TSelection s;
    s.addCol(QStringLiteral("Main.name"))->caption = QStringLiteral("Наименование");
    TSelectionColumn* price = s.addCol(QStringLiteral("Main.price"));
    price->band = QStringLiteral("Цены");
    price->caption = QStringLiteral("Цена");
    // Spelled in lower case on purpose: band names that differ in case are one band, and the first
    // spelling is the one reported.
    s.addCol(QStringLiteral("Main.vat"))->band = QStringLiteral("цены");
    s.addCol(QStringLiteral("Main.qty"))->band = QStringLiteral("Склад");

    EXPECT_EQ(s.getColumnByAlias(QStringLiteral("NAME"))->expression, QStringLiteral("Main.name"));
    EXPECT_TRUE(s.columnExists(QStringLiteral("Price")));
    EXPECT_EQ(s.getAliasByExpression(QStringLiteral("MAIN.PRICE")), QStringLiteral("price"));
    EXPECT_EQ(s.getColumnByCaption(QStringLiteral("цены"), QStringLiteral("цена")), price);
    EXPECT_EQ(GetColumnFullCaption(*price), QStringLiteral("Цены.Цена"));
    EXPECT_EQ(GetColumnFullCaption(*s.getColumn(0)), QStringLiteral("Наименование"));
    EXPECT_TRUE(s.hasBands());
    // The list already holds one band of the selection. getBands adds what is missing to the
    // caller's list, so this band must not appear twice.
    QStringList bands{QStringLiteral("Склад")};
    s.getBands(bands);
    EXPECT_EQ(bands, (QStringList{"Склад", "Цены"}));

    EXPECT_EQ(errorOf([&] { s.getColumnByAlias(QStringLiteral("x")); }), QStringLiteral("Column alias \"x\"not found."));
    EXPECT_EQ(errorOf([&] { s.getColumnExpression(QStringLiteral("x")); }), QStringLiteral("Column alias \"x\" not found."));
    EXPECT_EQ(errorOf([&] { s.getColumnByExpression(QStringLiteral("x.y")); }), QStringLiteral("Column \"x.y\" not found."));
    // The message uses the same band and caption form as the full caption, and leaves out the dot
    // when there is no band.
    EXPECT_EQ(errorOf([&] { s.getColumnByCaption(QStringLiteral("B"), QStringLiteral("C")); }),
              QStringLiteral("Column \"B.C\" not found (TSelection.getColumnByCaption)."));
    EXPECT_EQ(errorOf([&] { s.getColumnByCaption(QString(), QStringLiteral("C")); }),
              QStringLiteral("Column \"C\" not found (TSelection.getColumnByCaption)."));
}

// ---------------------------------------------------------------------------
// Display chains

TEST(SelectionChains, WorkedExampleWithAndWithoutWrapper)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // The text starts with a source column, followed by groups of table, key and next field.
    // Main.contract_id finds tbContract by id, its client_id finds tbClient by id, and name is the
    // column shown. The alias is the source's field name without "_id".
    TSelectionColumn* c = s.AddLJColumn(QStringLiteral("Main.contract_id tbContract id client_id tbClient id name"));
    EXPECT_EQ(c->alias, QStringLiteral("contract"));
    EXPECT_EQ(c->expression, QStringLiteral("tbClient__Dict.name"));
    EXPECT_EQ(joinLines(s), (QStringList{
                                "Left Join tbContract tbContract__Dict On tbContract__Dict.id = Main.contract_id",
                                "Left Join tbClient tbClient__Dict On tbClient__Dict.id = tbContract__Dict.client_id"}));

    // The bar in the wrapper marks where the column goes, so the result is
    // coalesce(tbClient__Dict.name, '').
    TSelectionColumn* w = s.AddLJColumn(QStringLiteral("Main.contract_id tbContract id client_id tbClient id name"),
                                        QStringLiteral("client"), QString(), QStringLiteral("coalesce(|, '')"));
    EXPECT_EQ(w->expression, QStringLiteral("coalesce(tbClient__Dict.name, '')"));
    // A wrapper without a bar is simply put in front of the column, and no closing parenthesis is
    // added. With "*" the column is posted to the source field contract_id, not to the displayed
    // num.
    TSelectionColumn* p = s.AddLJColumn(QStringLiteral("Main.contract_id tbContract id num"), QStringLiteral("num"),
                                        QStringLiteral("*"), QStringLiteral("upper("));
    EXPECT_EQ(p->expression, QStringLiteral("upper(tbContract__Dict.num"));
    EXPECT_EQ(p->postedField, QStringLiteral("contract_id"));
    EXPECT_EQ(s.leftJoins().size(), 2u) << "equal chains share their joins";
}

TEST(SelectionChains, AliasFromTheSource)
{
    // The ending "_id" is cut off in any case, while the rest keeps its spelling: CLIENT_ID gives
    // CLIENT. Without the underscore, as in clientid, nothing is cut.
    const struct {
        const char* source;
        const char* alias;
    } cases[] = {{"Main.client_id", "client"}, {"Main.CLIENT_ID", "CLIENT"}, {"Main.clientid", "clientid"},
                 {"client_Id", "client"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // A fresh selection for each case, because two of the cases produce the alias client and
        // would collide.
        TSelection s;
        s.from = QStringLiteral("tbDoc Main");
        EXPECT_EQ(s.AddLJColumn(QString::fromUtf8(c.source) + QStringLiteral(" tbClient id name"))->alias,
                  QString::fromUtf8(c.alias));
    }
}

TEST(SelectionChains, TokenCountAndParentErrors)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // These have 3, 3 + 0 missing fields or a half-finished second group. A valid chain has one
    // source plus full groups of three, so 4 or 7 words pass while 2, 3, 5 and 6 are refused.
    for (const char* spec : {"Main.a tbX", "Main.a tbX id", "Main.a tbX id name tbY", "Main.a tbX id name tbY id"}) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(errorOf([&] { s.AddLJColumn(QString::fromUtf8(spec)); }),
                  QStringLiteral("Number of params in Value string is wrong (TSelection.AddLJColumn)."));
    }
    s.AddLJColumn(QStringLiteral("Main.a_id tbX id name"));
    // The alias a is taken, and tbY would need a new join. The alias therefore has to be checked
    // before joins are added, or the refused column would leave an unused join in the SQL.
    EXPECT_EQ(errorOf([&] { s.AddLJColumn(QStringLiteral("Main.a_id tbY id name")); }),
              QStringLiteral("Column \"a\" already exists (TSelection.addLJCol)."));
    EXPECT_EQ(s.leftJoins().size(), 1u) << "a refused column adds no join";

    // Without a from clause there is no main table that could qualify the bare source a_id.
    TSelection bare;
    EXPECT_EQ(errorOf([&] { bare.AddLJColumn(QStringLiteral("a_id tbX id name")); }),
              QStringLiteral("Can not define ParentTable (TSelection.AddLJColumn)."));
}

TEST(SelectionChains, RunsOfBlanksAndOtherSeparators)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // Several blanks in a row count as one separator, and blanks at both ends are ignored.
    EXPECT_EQ(s.AddLJColumn(QStringLiteral("  Main.a_id   tbX  id   name "))->expression, QStringLiteral("tbX__Dict.name"));
    // With another separator the blanks around each part are dropped, so " tbY" and "id " still
    // work.
    s.separator = QStringLiteral(";");
    EXPECT_EQ(s.AddLJColumn(QStringLiteral("Main.b_id; tbY;id ;name"))->expression, QStringLiteral("tbY__Dict.name"));
}

TEST(SelectionChains, SourceWithoutTableOrNotPlain)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc as D");
    // A source without a table is qualified with the alias of the main table, which is D and not
    // tbDoc.
    s.AddLJColumn(QStringLiteral("client_id tbClient id name"));
    // An expression as a source goes into the join condition unchanged. It is written without
    // blanks, since a blank would split it into several parts, and the alias is given explicitly.
    s.AddLJColumn(QStringLiteral("coalesce(D.a_id,D.b_id) tbA id name"), QStringLiteral("ab"));
    EXPECT_EQ(joinLines(s), (QStringList{"Left Join tbClient tbClient__Dict On tbClient__Dict.id = D.client_id",
                                         "Left Join tbA tbA__Dict On tbA__Dict.id = coalesce(D.a_id,D.b_id)"}));
}

TEST(SelectionChains, SameTableFromTwoSourcesGetsNumberedAliases)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // Three different sources point to the same table, and each needs its own join because each
    // may find another row. The first alias has no number, the next ones get 1 and 2. The owner
    // dbo is left out of the alias but kept in the join's table.
    s.AddLJColumn(QStringLiteral("Main.from_id dbo.tbStore id name"));
    s.AddLJColumn(QStringLiteral("Main.to_id dbo.tbStore id name"));
    s.AddLJColumn(QStringLiteral("Main.via_id dbo.tbStore id name"));
    ASSERT_EQ(s.leftJoins().size(), 3u);
    EXPECT_EQ(s.leftJoins()[0].alias, QStringLiteral("tbStore__Dict"));
    EXPECT_EQ(s.leftJoins()[1].alias, QStringLiteral("tbStore__Dict1"));
    EXPECT_EQ(s.leftJoins()[2].alias, QStringLiteral("tbStore__Dict2"));
    EXPECT_EQ(s.getLeftJoinByColumnAlias(QStringLiteral("to")).table, QStringLiteral("dbo.tbStore"));
    // The find variant returns null for an unknown alias, whereas the get variants raise an error.
    EXPECT_EQ(s.findLeftJoinByColumnAlias(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(errorOf([&] { s.getLeftJoinByTableAlias(QStringLiteral("Q")); }),
              QStringLiteral("\"Left Join\" table for \"Q\" not found (TSelection.getLeftJoinByTableAlias)."));
}

// ---------------------------------------------------------------------------
// Lookup pairs

TEST(SelectionPairs, WorkedExample)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // One call adds two columns: the name shown to the user, read through a join, and the id taken
    // from the source. The text in braces is the condition for the lookup list.
    const TModalPair p = s.AddModalColumn(
        QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id} id name"), QString(), QStringLiteral("*"));
    EXPECT_EQ(p.nameAlias, QStringLiteral("contract"));
    EXPECT_EQ(p.idAlias, QStringLiteral("contract_id"));
    // The reference @client_id is stored as written. It gets a value when the condition is decoded
    // against a record.
    EXPECT_EQ(p.where, QStringLiteral("Main.client_id = @client_id"));
    EXPECT_EQ(p.folderWhere, QString());
    EXPECT_EQ(s.getColumnExpression(QStringLiteral("contract")), QStringLiteral("tbContract__Dict.name"));
    // The "*" applies to the id column. The name comes from the joined table and must not be
    // posted with the record.
    EXPECT_EQ(s.getColumnByAlias(QStringLiteral("contract"))->postedField, QString());
    EXPECT_EQ(s.getColumnByAlias(QStringLiteral("contract_id"))->expression, QStringLiteral("Main.contract_id"));
    EXPECT_EQ(s.getColumnByAlias(QStringLiteral("contract_id"))->postedField, QStringLiteral("contract_id"));
    EXPECT_EQ(s.getModalPairByAlias(QStringLiteral("CONTRACT")).idAlias, QStringLiteral("contract_id"));
    EXPECT_EQ(errorOf([&] { s.getModalPairByAlias(QStringLiteral("x")); }),
              QStringLiteral("Modal pair for \"x\" not found (TSelection.getModalPairByAlias)."));
}

TEST(SelectionPairs, BracesKeepBlanksAndSplitAtBar)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // Inside braces blanks don't separate parts, and nested braces belong to the condition. The
    // bar splits the text into the list condition and the folder condition; neither is trimmed,
    // hence the blanks in the expected values.
    const TModalPair p = s.AddModalColumn(QStringLiteral("Main.a tbX{x = 1 and {F y = 2} | isFolder = 1} id name"),
                                          QStringLiteral("ax"));
    EXPECT_EQ(p.where, QStringLiteral("x = 1 and {F y = 2} "));
    EXPECT_EQ(p.folderWhere, QStringLiteral(" isFolder = 1"));
    // The braces are cut off before the join is made, so the condition doesn't end up in the table
    // name.
    EXPECT_EQ(s.leftJoins()[0].table, QStringLiteral("tbX"));
}

TEST(SelectionPairs, Errors)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    // A pair takes four parts: source, table, key and name. These texts have three and five.
    for (const char* spec : {"Main.a tbX id", "Main.a tbX id name more"}) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(errorOf([&] { s.AddModalColumn(QString::fromUtf8(spec)); }),
                  QStringLiteral("Number of params in Value string is wrong (TSelection.AddModalColumn)."));
    }
    // The brace is not closed, so the rest of the text is swallowed by the second part and the
    // count comes out wrong.
    EXPECT_EQ(errorOf([&] { s.AddModalColumn(QStringLiteral("Main.a tbX{x = 1 id name")); }),
              QStringLiteral("Number of params in Value string is wrong (TSelection.AddModalColumn)."));
    // Here the number of parts is right, but text follows the closing brace, which is reported as
    // a format error of its own.
    EXPECT_EQ(errorOf([&] { s.AddModalColumn(QStringLiteral("Main.a tbX{x=1}y id name")); }),
              QStringLiteral("Second parameter must have format <Table name>[{<Where-condition>}] (TSelection.AddLookupCol)."));
}

TEST(SelectionPairs, IdAliasesAreNumberedWhenTaken)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    EXPECT_EQ(s.AddModalColumn(QStringLiteral("Main.client_id tbClient id name")).idAlias, QStringLiteral("client_id"));
    // The id column's alias comes from the source field, which is the same in all three calls.
    // Numbers keep the aliases apart, and the pair returns the alias really used so that callers
    // need not guess it.
    EXPECT_EQ(s.AddModalColumn(QStringLiteral("Main.client_id tbClient id code"), QStringLiteral("c2")).idAlias,
              QStringLiteral("client_id1"));
    EXPECT_EQ(s.AddModalColumn(QStringLiteral("Main.client_id tbClient id inn"), QStringLiteral("c3")).idAlias,
              QStringLiteral("client_id2"));
    // The chains differ just in the displayed field, so one join serves all three pairs.
    EXPECT_EQ(s.leftJoins().size(), 1u);
    EXPECT_EQ(s.modalPairs().size(), 3u);
}

// ---------------------------------------------------------------------------
// Document columns

TEST(SelectionDocuments, JournalColumnsShareOneJoin)
{
    TSelection s;
    s.from = QStringLiteral("tbTask Main");
    // Differs from the default blank, so a separator that was switched during the call and not
    // restored would be noticed.
    s.separator = QStringLiteral(";");
    s.addDocJournColumns(QStringLiteral("Main.doc_id"), QStringLiteral(" table_id = 5 "), QStringLiteral("doc"),
                         QStringLiteral("doc_id"));
    // Collects the aliases in column order; the id column comes right after the number it was
    // paired with.
    QStringList aliases;
    for (int i = 0; i < s.getColumnCount(); ++i)
        aliases << s.getColumn(i)->alias;
    EXPECT_EQ(aliases, (QStringList{"doc_docNo", "doc_id", "doc_docId", "doc_docDt", "doc_table_id", "doc_table_caption",
                                    "doc_amount", "doc_currency"}));
    EXPECT_EQ(s.separator, QStringLiteral(";")) << "the caller's separator comes back";
    // Eight columns need three joins. The table and currency joins start from tbDocJourn__Dict, so
    // the journal join has to come before them.
    EXPECT_EQ(joinLines(s),
              (QStringList{"Left Join tbDocJourn tbDocJourn__Dict On tbDocJourn__Dict.id = Main.doc_id",
                           "Left Join tbTable tbTable__Dict On tbTable__Dict.id = tbDocJourn__Dict.table_id",
                           "Left Join tbCurrency tbCurrency__Dict On tbCurrency__Dict.id = tbDocJourn__Dict.currency_id"}));
    EXPECT_EQ(s.getColumnExpression(QStringLiteral("doc_table_caption")), QStringLiteral("tbTable__Dict.caption"));
    // The condition was passed with blanks at both ends and is stored trimmed.
    EXPECT_EQ(s.getModalPairByAlias(QStringLiteral("doc_docNo")).where, QStringLiteral("table_id = 5"));
    EXPECT_EQ(s.getColumnByAlias(QStringLiteral("doc_id"))->postedField, QStringLiteral("doc_id"));
    ASSERT_EQ(s.calcFields().size(), 1u);
    // The calculated field carries the bare prefix as its name. It has no column in the SQL and is
    // described here by its type, size and flags.
    const TCalcField& f = s.calcFields()[0];
    EXPECT_EQ(f.name, QStringLiteral("doc"));
    EXPECT_EQ(f.fieldType, TFieldType::String);
    EXPECT_EQ(f.size, 100);
    EXPECT_TRUE(f.docWithAmount);
    EXPECT_FALSE(f.docNoAndDate);
}

TEST(SelectionDocuments, DocumentOfAKnownTable)
{
    TSelection s;
    s.from = QStringLiteral("tbTask Main");
    // The condition consists of blanks. It has to be treated as absent, because braces around
    // blanks would give the pair a condition without content.
    s.addDocColumns(QStringLiteral("Main.sale_id"), QStringLiteral("tbDocSale"), QStringLiteral("  "), QStringLiteral("sale"),
                    QString());
    EXPECT_EQ(s.getColumnExpression(QStringLiteral("sale_docNo")), QStringLiteral("tbDocSale__Dict.docNo"));
    EXPECT_EQ(s.getColumnExpression(QStringLiteral("sale_docDt")), QStringLiteral("tbDocSale__Dict.docDt"));
    EXPECT_EQ(s.getModalPairByAlias(QStringLiteral("sale_docNo")).where, QString()) << "no braces for a blank condition";
    ASSERT_EQ(s.calcFields().size(), 1u);
    // The shorter field holds number and date without an amount, hence 50 where the journal
    // variant has 100.
    EXPECT_EQ(s.calcFields()[0].size, 50);
    EXPECT_TRUE(s.calcFields()[0].docNoAndDate);
    // Number and date are read from the same document row, so they share one join.
    EXPECT_EQ(s.leftJoins().size(), 1u);
}

// ---------------------------------------------------------------------------
// SQL text

TEST(SelectionSQL, WorkedExample)
{
    TSelection s;
    s.addCol(QStringLiteral("Main.id"));
    s.addCol(QStringLiteral("Main.name"));
    s.from = QStringLiteral("tbBank Main");
    s.AddLJColumn(QStringLiteral("Main.city_id tbCity id name"));
    // The record condition is built from the expression behind the key alias: id stands for
    // Main.id, which gives "where Main.id = 5".
    s.recordId = QStringLiteral("5");
    // Compared as a whole so that commas, line ends and clause order are fixed too. The last
    // column has no comma, and the joins stand between from and where.
    EXPECT_EQ(s.getSQL(), QStringLiteral("select\r\n"
                                         "Main.id as id,\r\n"
                                         "Main.name as name,\r\n"
                                         "tbCity__Dict.name as city\r\n"
                                         "from tbBank Main\r\n"
                                         "Left Join tbCity tbCity__Dict On tbCity__Dict.id = Main.city_id\r\n"
                                         "where Main.id = 5\r\n"));
}

TEST(SelectionSQL, ConditionsHavingAndOrder)
{
    TSelection s;
    s.addCol(QStringLiteral("Main.id"));
    s.addCol(QStringLiteral("count(*)"), QStringLiteral("n"));
    s.from = QStringLiteral("tbBank Main");
    s.where = QStringLiteral("Main.isDeleted = 0");
    s.additionalWhere = QStringLiteral("Main.name like 'A%'");
    s.having = QStringLiteral("count(*) > 1");
    s.orderBy = QStringLiteral("2 desc");
    s.recordId = QStringLiteral("O'Neil");
    // The two conditions are combined first, and the record condition is then put in front of the
    // result, which explains the nested parentheses. The quote in O'Neil is doubled to keep the
    // literal intact.
    EXPECT_EQ(sqlLines(s), (QStringList{"select", "Main.id as id,", "count(*) as n", "from tbBank Main",
                                        "where (Main.id = 'O''Neil') AND ((Main.isDeleted = 0) AND (Main.name like 'A%'))",
                                        "having count(*) > 1", "order by 2 desc"}));
}

TEST(SelectionSQL, RecordIdKinds)
{
    // A record id that reads as a whole number, also a negative one, is written bare. Anything
    // else becomes a quoted text, including 1.5.
    const struct {
        const char* id;
        const char* where;
    } cases[] = {{"12", "where Main.id = 12"}, {"-3", "where Main.id = -3"}, {"abc", "where Main.id = 'abc'"},
                 {"1.5", "where Main.id = '1.5'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TSelection s;
        s.addCol(QStringLiteral("Main.id"));
        s.recordId = QString::fromUtf8(c.id);
        EXPECT_EQ(sqlLines(s).last(), QString::fromUtf8(c.where));
    }
    // No column has the alias of the key field, so the record condition has no expression to use
    // and getSQL fails.
    TSelection noKey;
    noKey.addCol(QStringLiteral("Main.code"));
    noKey.recordId = QStringLiteral("1");
    EXPECT_EQ(errorOf([&] { noKey.getSQL(); }), QStringLiteral("Column alias \"id\" not found."));
}

TEST(SelectionSQL, ClearAndAssign)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    s.where = QStringLiteral("w");
    s.keyField = QStringLiteral("code");
    s.treeMode = true;
    s.recordId = QStringLiteral("7");
    s.separator = QStringLiteral(";");
    TSelectionColumn* c = s.addCol(QStringLiteral("Main.code"), QString(), QStringLiteral("*"), QStringLiteral("0"));
    c->caption = QStringLiteral("Код");
    c->band = QStringLiteral("B");
    // Written with semicolons because the selection's separator was changed above.
    s.AddModalColumn(QStringLiteral("Main.c_id;tbC;id;name"));
    s.addCalcField(QStringLiteral("calc"), TFieldType::Float, 0, 2, QStringLiteral("0.00"));
    s.addParam(QStringLiteral("p"), TJValue(1));
    s.addDetail(QStringLiteral("doc_id"));

    TSelection copy;
    // A record id of its own, to show that assign leaves the target's recordId alone.
    copy.recordId = QStringLiteral("99");
    copy.assign(s);
    // The two statements may differ in the record id alone, so it is evened out before the
    // comparison.
    EXPECT_EQ(copy.getSQL().replace(QStringLiteral("99"), QStringLiteral("7")), s.getSQL());
    EXPECT_EQ(copy.keyField, QStringLiteral("code"));
    EXPECT_TRUE(copy.treeMode);
    EXPECT_EQ(copy.getColumnByAlias(QStringLiteral("code"))->caption, QStringLiteral("Код"));
    EXPECT_NE(copy.getColumnByAlias(QStringLiteral("code")), c) << "columns are copied, not shared";
    EXPECT_EQ(copy.modalPairs().size(), 1u);
    EXPECT_EQ(copy.calcFields().size(), 1u);
    // Parameters, details and the separator are not part of what assign copies. The copy therefore
    // has no details and still splits at blanks.
    EXPECT_EQ(copy.getParamCount(), 0);
    EXPECT_EQ(copy.getDetailCount(), 0);
    EXPECT_EQ(copy.separator, QStringLiteral(" "));

    // Clearing removes the columns, joins, pairs, calculated fields, parameters and text
    // conditions, and sets the key field back to id. The record id, the separator and the details
    // stay.
    s.clear();
    EXPECT_EQ(s.getColumnCount(), 0);
    EXPECT_EQ(s.keyField, QStringLiteral("id"));
    EXPECT_FALSE(s.treeMode);
    EXPECT_TRUE(s.from.isEmpty() && s.where.isEmpty());
    EXPECT_TRUE(s.leftJoins().empty() && s.modalPairs().empty() && s.calcFields().empty());
    EXPECT_EQ(s.getParamCount(), 0);
    EXPECT_EQ(s.recordId, QStringLiteral("7"));
    EXPECT_EQ(s.separator, QStringLiteral(";"));
    EXPECT_EQ(s.getDetailCount(), 1);
}

// ---------------------------------------------------------------------------
// Parameters and loading

TEST(SelectionParams, SortedByNameAndNormalised)
{
    TSelection s;
    // The value is converted to the given type when it is added, so the text "12" is stored as the
    // number 12.
    s.addParam(QStringLiteral("b"), TJValue(QStringLiteral("12")), TFieldType::Integer);
    // Without a type it is derived from the value: 2.5 becomes Float and a text becomes String.
    s.addParam(QStringLiteral("A"), TJValue(2.5));
    s.addParam(QStringLiteral("c"), TJValue(QStringLiteral("x")));
    s.addParam(QStringLiteral("d"), TJValue(45000.5), TFieldType::DateTime);
    // Larger than a 32-bit integer can hold, so a narrowing conversion would change the value.
    s.addParam(QStringLiteral("e"), TJValue(qint64(5000000000LL)));
    ASSERT_EQ(s.getParamCount(), 5);
    // Positions follow the sorted names, not the order of adding: b was added first but stands at
    // index 1.
    EXPECT_EQ(s.getParamName(0), QStringLiteral("A"));
    EXPECT_EQ(s.getParamName(1), QStringLiteral("b"));
    EXPECT_EQ(s.getParamByIndex(1).value, TJValue(12));
    EXPECT_EQ(s.getParam(QStringLiteral("a")).fieldType, TFieldType::Float);
    EXPECT_EQ(s.getParam(QStringLiteral("C")).fieldType, TFieldType::String);
    EXPECT_EQ(s.getParam(QStringLiteral("d")).value.type(), TJValueType::DateTime);
    EXPECT_EQ(s.getParam(QStringLiteral("e")).value, TJValue(qint64(5000000000LL)));
    // Names ignore case, so B is a duplicate of b. The check comes from the sorted list that holds
    // the names.
    EXPECT_EQ(errorOf([&] { s.addParam(QStringLiteral("B"), TJValue(1)); }),
              QStringLiteral("String list does not allow duplicates"));
    EXPECT_EQ(errorOf([&] { s.getParam(QStringLiteral("z")); }), QStringLiteral("Param \"z\" not found (TSelection.getParam)."));
    // A text that can't be converted is refused when it is added rather than later during a load.
    EXPECT_THROW(s.addParam(QStringLiteral("f"), TJValue(QStringLiteral("abc")), TFieldType::Integer), ConvertError);
    s.clearParams();
    EXPECT_EQ(s.getParamCount(), 0);
}

TEST(SelectionLoad, MarkersAreBlankedAndBoundInOrder)
{
    TSelection s;
    s.addCol(QStringLiteral("Main.id"));
    s.from = QStringLiteral("tbDoc Main");
    // The name of a marker may contain letters, digits and underscores, and its case is ignored.
    // The ?skip inside quotes is text, so it needs no parameter.
    s.where = QStringLiteral("Main.dt >= ?dt0_1 and Main.note <> '?skip' and Main.dt < ?DT0_1 + ?n");
    s.addParam(QStringLiteral("dt0_1"), TJValue(45000.0), TFieldType::DateTime);
    s.addParam(QStringLiteral("n"), TJValue(3));
    s.tableName = QStringLiteral("tbDoc");
    const std::vector<TPreparedSelect> list = s.prepareLoad();
    ASSERT_EQ(list.size(), 1u);
    // Blanks replace the name so that the SQL keeps its length: ?dt0_1 has six characters and
    // becomes a question mark with five blanks, followed by the blank that was already there.
    EXPECT_TRUE(list[0].sql.contains(QStringLiteral("Main.dt >= ?      and Main.note <> '?skip' and Main.dt < ?      + ? ")));
    ASSERT_EQ(list[0].params.size(), 3u) << "one parameter per marker, a name used twice is sent twice";
    EXPECT_EQ(list[0].params[0].fieldType, TFieldType::DateTime);
    EXPECT_EQ(list[0].params[1].fieldType, TFieldType::DateTime);
    // The third marker is ?n. Its value comes after both uses of dt0_1, since values are listed by
    // marker position.
    EXPECT_EQ(list[0].params[2].value, TJValue(3));
    EXPECT_EQ(list[0].tableName, QStringLiteral("tbDoc"));
    EXPECT_EQ(list[0].keyField, QStringLiteral("id"));

    // A bare question mark is a marker without a name. It is looked up like the others and fails,
    // so positional markers can't be written by hand.
    s.where = QStringLiteral("Main.id = ? ");
    EXPECT_EQ(errorOf([&] { s.prepareLoad(); }), QStringLiteral("Param \"\" not found (TSelection.getParam)."));
}

TEST(SelectionLoad, PostedFieldsInColumnOrder)
{
    TSelection s;
    s.from = QStringLiteral("tbDoc Main");
    s.addCol(QStringLiteral("Main.id"));
    s.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*"));
    // Adds the columns client and client_id in that order. The "*" goes to client_id, so client
    // doesn't appear among the posted fields.
    s.AddModalColumn(QStringLiteral("Main.client_id tbClient id name"), QString(), QStringLiteral("*"));
    EXPECT_EQ(s.prepareLoad()[0].postedFields, (QStringList{"docNo", "client_id"}));
}

TEST(SelectionLoad, DetailsFollowDepthFirstWithLinkConditionsRebuilt)
{
    TSelection head;
    head.from = QStringLiteral("tbDoc Main");
    head.addCol(QStringLiteral("Main.id"));
    // Builds a tree of three levels: the head has the details lines and files, and lines has the
    // detail serials.
    TSelection* lines = head.addDetail(QStringLiteral("doc_id"));
    lines->from = QStringLiteral("tbDocLine L");
    lines->addCol(QStringLiteral("L.id"));
    lines->addCol(QStringLiteral("L.doc_id"));
    lines->additionalWhere = QStringLiteral("L.qty > 0");
    TSelection* serials = lines->addDetail(QStringLiteral("line_id"));
    serials->from = QStringLiteral("tbSerial S");
    serials->addCol(QStringLiteral("S.line_id"));
    TSelection* files = head.addDetail(QStringLiteral("doc_id"));
    files->from = QStringLiteral("tbFile F");
    files->addCol(QStringLiteral("F.doc_id"));
    EXPECT_EQ(lines->master(), &head);

    head.recordId = QStringLiteral("15");
    // This id has two uses: it restricts lines to one record and is the key that serials are
    // linked to. The quote in it checks escaping in both places.
    lines->recordId = QStringLiteral("x'1");
    std::vector<TPreparedSelect> list = head.prepareLoad();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].selection, &head);
    EXPECT_EQ(list[1].selection, lines);
    // Depth first: serials belong to lines and so come before files, although files hangs directly
    // on the head.
    EXPECT_EQ(list[2].selection, serials);
    EXPECT_EQ(list[3].selection, files);
    // The link is joined with the detail's own extra condition, and the detail's record condition
    // goes in front. The key 15 is written bare, while x'1 is quoted with its quote doubled.
    EXPECT_TRUE(list[1].sql.contains(QStringLiteral("where (L.id = 'x''1') AND ((L.doc_id = 15) AND (L.qty > 0))")))
        << qPrintable(list[1].sql);
    EXPECT_TRUE(list[2].sql.contains(QStringLiteral("where S.line_id = 'x''1'")));

    // A second load with another record replaces the link instead of adding to it.
    head.recordId = QStringLiteral("16");
    // Without a record id the lines lose their own record condition, and the serials have no key
    // to link to.
    lines->recordId.clear();
    list = head.prepareLoad();
    EXPECT_TRUE(list[1].sql.contains(QStringLiteral("where (L.doc_id = 16) AND (L.qty > 0)\r\n"))) << qPrintable(list[1].sql);
    EXPECT_EQ(lines->additionalWhere, QStringLiteral("L.qty > 0"));
    // The added 1 = 0 matters: "is null" alone would fetch the rows whose link column is null.
    EXPECT_TRUE(list[2].sql.contains(QStringLiteral("where S.line_id is null and 1 = 0\r\n")))
        << "an empty key gives no detail rows";

    // The link alias has no column in this detail. The error comes up while preparing, so one bad
    // detail stops the statements of the whole tree.
    TSelection* broken = head.addDetail(QStringLiteral("nope"));
    broken->addCol(QStringLiteral("X.a"));
    EXPECT_EQ(errorOf([&] { head.prepareLoad(); }), QStringLiteral("Column alias \"nope\" not found."));
}

// ---------------------------------------------------------------------------
// Lookup conditions

class MapRecord : public TModalWhereRecord {
public:
    // Field values by exact name; unlike the aliases of a selection, these keys are
    // case-sensitive.
    QMap<QString, TJValue> values;
    // Not owned. The master record has to live as long as this one is used, and null means that
    // there is no master.
    const TModalWhereRecord* master = nullptr;

    TJValue fieldValue(const QString& name) const override
    {
        // A missing field raises an error instead of returning an empty value, so a mistyped name
        // is not confused with a field that is null.
        if (!values.contains(name))
            throw Error(QStringLiteral("Field '%1' not found").arg(name));
        return values.value(name);
    }
    const TModalWhereRecord* masterRecord() const override { return master; }
};

TEST(SelectionModalWhere, ReadsRecordAndMaster)
{
    MapRecord head;
    // Both records have a client_id, 7 here and 15 in the line, so the result shows which of them
    // was read.
    head.values[QStringLiteral("client_id")] = TJValue(7);
    head.values[QStringLiteral("note")] = TJValue(QStringLiteral("it's"));
    MapRecord line;
    line.master = &head;
    line.values[QStringLiteral("client_id")] = TJValue(15);
    line.values[QStringLiteral("rate")] = TJValue(1.25);
    line.values[QStringLiteral("empty")] = TJValue(QString());
    line.values[QStringLiteral("none")] = TJValue();
    // Half a day past day 45000, which is noon on 2023-03-15.
    line.values[QStringLiteral("dt")] = TJValue::fromDays(45000.5);

    // One @ reads the record itself and two read its master. Numbers are inserted bare, while
    // texts and dates are quoted with inner quotes doubled. A null or empty value becomes the word
    // null and the operator before it stays as written: "= null" is not turned into "is null".
    // Blanks at both ends of the condition are removed.
    const struct {
        const char* condition;
        const char* result;
    } cases[] = {
        {"client_id = @client_id", "client_id = 15"},
        {"client_id = @@client_id", "client_id = 7"},
        {"rate<@rate and note = @@note", "rate<1.25 and note = 'it''s'"},
        {"client_id = @none", "client_id = null"},
        {"client_id=@empty", "client_id=null"},
        {"client_id <> @none and x", "client_id <> null and x"},
        {"client_id != @none", "client_id != null"},
        {"coalesce(@none, 0) > 0", "coalesce(null, 0) > 0"},
        {"a >= @none", "a >= null"},
        {"dt < @dt", "dt < '2023-03-15 12:00:00.000'"},
        {"  plain text  ", "plain text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(TSelection::decodeModalWhere(QString::fromUtf8(c.condition), line), QString::fromUtf8(c.result));
    }
    // The head record has no master, so a reference with two @ signs can't be resolved and is an
    // error.
    EXPECT_EQ(errorOf([&] { TSelection::decodeModalWhere(QStringLiteral("a = @@client_id"), head); }),
              QStringLiteral("tb.masterSource = nil (TSelection.decodeModalWhere)."));
    // The record's own error reaches the caller unchanged.
    EXPECT_EQ(errorOf([&] { TSelection::decodeModalWhere(QStringLiteral("a = @nope"), line); }),
              QStringLiteral("Field 'nope' not found"));
}

} // namespace
