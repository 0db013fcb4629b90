/*
 * Checks the passes that turn a client's SQL text into text for Firebird, comparing most results
 * byte for byte. One pass resolves the braced dialect sections, another turns GET_CHILDREN calls
 * into selects from a procedure, and a third wraps round calls; ClientSqlToFirebird is expected to
 * show the effect of all three on one text. Two more functions work on SQL text on their own:
 * SqlNestingDepth measures how deep an expression goes and SplitLongInLists breaks up long IN
 * lists. The tests run tables of input and expected result, with the input put in the trace so
 * that a failing row can be told from the others.
 */
#include "appserver/SqlText.h"

#include "core/text/Error.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

namespace zx {
namespace {

// One row of a table: the text given to a pass and the text it must return. The comparison is
// exact, so a space gained or lost fails the row.
struct TSectionCase {
    const char* sql;
    const char* expected;
};

// A header is an opening brace followed at once by capital dialect letters and then white space or
// the closing brace. One white space character after the letters goes with the header and the rest
// of the content stays, so "a {F} b" keeps both outer spaces and "{F '}' }" keeps its last one.
TEST(DialectSections, KeepsFirebirdSectionsAndDropsTheOthers)
{
    // Letters may come in any order, and one match is enough to keep the section. Sections nest:
    // in "{F a {O b} c}" the inner one is dropped by itself and leaves "a  c" with two spaces,
    // while "{O a {F b} c}" goes as a whole, whatever it holds. Plain braces inside a section are
    // paired, so "{F f({x})}" ends at the last brace.
    const TSectionCase cases[] = {
        {"select {F first 1}{M top 1} id from t", "select first 1 id from t"},
        {"select 'p' {MO +}{F ||} cast(id as varchar(10)) from t", "select 'p' || cast(id as varchar(10)) from t"},
        {"{FO x}", "x"},
        {"{OF x}", "x"},
        {"{MO x}", ""},
        {"{O select * from ( }select 1 from t{O ) where rownum <= 1}", "select 1 from t"},
        {"a {F} b", "a  b"},
        {"{F\tfirst 1}", "first 1"},
        {"{F DateDiff(DAY, ?, x) = 0}{M DateDiff( dd, ?, x) = 0}", "DateDiff(DAY, ?, x) = 0"},
        // Braces in literals, quoted names and comments are text.
        {"select '{M top 1}' from t", "select '{M top 1}' from t"},
        {"select 'it''s {O x}' {F y}", "select 'it''s {O x}' y"},
        {"select \"{O a}\" from t", "select \"{O a}\" from t"},
        {"select 1 -- don't {O x}\n{F from rdb$database}", "select 1 -- don't {O x}\nfrom rdb$database"},
        {"/* {O x} ' */ {F y}", "/* {O x} ' */ y"},
        // A section keeps or drops what it holds, literals and braces included.
        {"{M '}' }{F ok}", "ok"},
        {"{F '}' }", "'}' "},
        {"{F a {O b} c}", "a  c"},
        {"{O a {F b} c}", ""},
        {"{F f({x})}", "f({x})"},
        // Not section headers.
        {"{fn now()}", "{fn now()}"},
        {"{ F x}", "{ F x}"},
        {"{F1 x}", "{F1 x}"},
        {"}", "}"},
        {"", ""},
        // Windows-1251 bytes pass through.
        {"select '\xcf\xf0\xe8\xe2\xe5\xf2' {F ||} x", "select '\xcf\xf0\xe8\xe2\xe5\xf2' || x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ApplyDialectSections(QByteArray(c.sql), 'F'), QByteArray(c.expected));
    }
}

// The letter passed in decides, not a fixed dialect: for 'O' the section {MO +} stays because O is
// among its letters, and {F ||} goes.
TEST(DialectSections, OtherDialectLetterKeepsItsOwn)
{
    EXPECT_EQ(ApplyDialectSections("select {F first 1}{M top 1} id", 'M'), QByteArray("select top 1 id"));
    EXPECT_EQ(ApplyDialectSections("'p' {MO +}{F ||} x", 'O'), QByteArray("'p' + x"));
}

// An unclosed section is refused whether it would be kept or dropped. In the second row the only
// closing brace ends the inner section and leaves the outer one open; in the third the brace
// stands in a literal and closes nothing.
TEST(DialectSections, UnclosedSectionIsAnError)
{
    const char* cases[] = {"select {F first 1 id from t", "{F a {O b}", "{MO '}'"};
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        try {
            ApplyDialectSections(sql, 'F');
            // By default FAIL returns from the test body instead of throwing, so the catch below
            // does not take it for the expected error; the rows after it are then not run.
            FAIL() << "no error";
        } catch (const Error& e) {
            // Letters and offset differ from row to row, so only the fixed parts of the message
            // are compared here; the next test compares a whole one.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unclosed section \"{"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("position"))) << e.message().toStdString();
        }
    }
}

TEST(DialectSections, UnclosedSectionMessageNamesItsPlace)
{
    try {
        ApplyDialectSections("select {MO + x", 'F');
        FAIL() << "no error";
    } catch (const Error& e) {
        // Positions count from 1: "select " takes seven characters, so the brace is the eighth.
        // The message quotes the header only, not the content.
        EXPECT_EQ(e.message(), QStringLiteral("Unclosed section \"{MO\" at position 8 of the SQL text."));
    }
}

// The table and field names turn into string literals, in capitals unless they were in double
// quotes. The id and the condition are copied as written, with the spaces around them trimmed, and
// a condition left out becomes an empty literal.
TEST(GetChildrenRewrite, CallsBecomeProcedureSelects)
{
    // The select needs parentheses round it. Where the call already stands alone in a pair, that
    // pair serves; otherwise one is added. Commas and parentheses within a quoted condition, as in
    // 'name = ''a,b)''', neither split nor end the arguments.
    const TSectionCase cases[] = {
        {"Main.parent_id in (GET_CHILDREN(5, tbGoods, id, parent_id, 'isFolder=1'))",
         "Main.parent_id in (select ID from GET_CHILDREN(5, 'TBGOODS', 'ID', 'PARENT_ID', 'isFolder=1'))"},
        {"(x not in (get_children( 7 ,tbNomenclature,id,parent_id,'isFolder=1')) or x is null)",
         "(x not in (select ID from GET_CHILDREN(7, 'TBNOMENCLATURE', 'ID', 'PARENT_ID', 'isFolder=1')) or x is null)"},
        // No parenthesis of its own: the select gets one.
        {"x in GET_CHILDREN(1, t, id, pid, '')", "x in (select ID from GET_CHILDREN(1, 'T', 'ID', 'PID', ''))"},
        // Condition left out; quoted names keep their case; markers stay in place.
        {"x in (GET_CHILDREN(?, \"tbMixed\", id, parent_id))",
         "x in (select ID from GET_CHILDREN(?, 'tbMixed', 'ID', 'PARENT_ID', ''))"},
        {"x in (GET_CHILDREN(1, t, id, pid, 'name = ''a,b)'''))",
         "x in (select ID from GET_CHILDREN(1, 'T', 'ID', 'PID', 'name = ''a,b)'''))"},
        {"a in (GET_CHILDREN(1, t, id, pid, 'isFolder=1')) or b in (GET_CHILDREN(2, t, id, pid, 'isFolder=1'))",
         "a in (select ID from GET_CHILDREN(1, 'T', 'ID', 'PID', 'isFolder=1')) or b in (select ID from "
         "GET_CHILDREN(2, 'T', 'ID', 'PID', 'isFolder=1'))"},
        // Left alone: literals, other names, calls already written as a procedure.
        {"select 'GET_CHILDREN(1, t, id, pid)' from t", "select 'GET_CHILDREN(1, t, id, pid)' from t"},
        {"select MY_GET_CHILDREN(1) from t", "select MY_GET_CHILDREN(1) from t"},
        {"select id from GET_CHILDREN(1, 'T', 'ID', 'PID', '')", "select id from GET_CHILDREN(1, 'T', 'ID', 'PID', '')"},
        {"select GET_CHILDREN from t", "select GET_CHILDREN from t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(RewriteGetChildren(QByteArray(c.sql)), QByteArray(c.expected));
    }
}

// A second run must change nothing: the call now follows "from", which marks it as already written
// as a procedure.
TEST(GetChildrenRewrite, RewrittenTextIsLeftAsItIs)
{
    const QByteArray once = RewriteGetChildren("f in (GET_CHILDREN(5, tbGoods, id, parent_id, 'isFolder=1'))");
    EXPECT_EQ(RewriteGetChildren(once), once);
}

// Four or five arguments are accepted, the fifth being the condition. A call that breaks the form
// raises an error rather than passing through unchanged; the last row fails because a name cannot
// begin with a digit.
TEST(GetChildrenRewrite, MalformedCallsAreErrors)
{
    const char* cases[] = {
        "x in (GET_CHILDREN(5, tbGoods, id))",                  // too few arguments
        "x in (GET_CHILDREN(5, tbGoods, id, pid, 'a', 'b'))",  // too many
        "x in (GET_CHILDREN(5, tb Goods, id, pid, 'a'))",      // not a name
        "x in (GET_CHILDREN(5, tbGoods, id, pid, isFolder=1))", // condition not quoted
        "x in (GET_CHILDREN(5, tbGoods, id, pid, 'a'",         // unclosed
        "x in (GET_CHILDREN(, t, id, pid, 'a'))",              // no id
        "x in (GET_CHILDREN(1, t, 1id, pid, 'a'))",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(RewriteGetChildren(sql), Error);
    }
}

TEST(ClientSql, SectionsAreResolvedBeforeTheRewrite)
{
    EXPECT_EQ(ClientSqlToFirebird("select {F first 1} id from t where p in (GET_CHILDREN(1, t, id, pid, 'isFolder=1'))"),
              QByteArray("select first 1 id from t where p in (select ID from GET_CHILDREN(1, 'T', 'ID', 'PID', "
                         "'isFolder=1'))"));
}

// Joins n copies with the separator between them but not after the last: chain("1", 3, "+") is
// "1+1+1", so n operands hold n - 1 operators.
QByteArray chain(const char* piece, int n, const char* separator = "")
{
    QByteArrayList parts;
    for (int i = 0; i < n; ++i)
        parts << piece;
    return parts.join(separator);
}

// A two-argument call is wrapped unless its places are a literal zero or negative number; places
// given by an expression or a parameter are unknown here, so those calls are wrapped too. The
// outer parentheses are needed: without them "round(q, 6) * 2" would become round(q, 6) + 0 * 2.
TEST(RoundScales, CallsThatMayAddDecimalsArePinnedToTheirCompiledScale)
{
    // Nested calls are wrapped each on its own, and a parenthesis in a literal or a comment does
    // not end a call. After "from", "join" or "execute procedure" the name is a procedure, and
    // after a dot it belongs to something else, so those stay.
    const TSectionCase cases[] = {
        {"select round(q, 6) * 2 from t", "select (round(q, 6) + 0) * 2 from t"},
        {"select 2 * ROUND (q,6) from t", "select 2 * (ROUND (q,6) + 0) from t"},
        {",round(sum( case when a < ?dt then q else 0 end ), 6) as q_0",
         ",(round(sum( case when a < ?dt then q else 0 end ), 6) + 0) as q_0"},
        {"round(round(q, 6) * p, 4)", "(round((round(q, 6) + 0) * p, 4) + 0)"},
        {"round((a + b), 3)*round(c, 2)", "(round((a + b), 3) + 0)*(round(c, 2) + 0)"},
        {"round(q, n + 1) + round(q, ?)", "(round(q, n + 1) + 0) + (round(q, ?) + 0)"},
        {"round/* places */(q, 2)", "(round/* places */(q, 2) + 0)"},
        {"round(x, ')'), round(y, 2)", "(round(x, ')') + 0), (round(y, 2) + 0)"},
        // Whole places, one argument, other names and procedures stay as written.
        {"round(q) * 2, round(q, 0), round(i, -2), round(i, - 1)",
         "round(q) * 2, round(q, 0), round(i, -2), round(i, - 1)"},
        {"select 'round(q, 6)', \"ROUND\"(q, 6), t.round, myround(q, 6), round_q(1, 2) from t",
         "select 'round(q, 6)', \"ROUND\"(q, 6), t.round, myround(q, 6), round_q(1, 2) from t"},
        {"select round from t where round in (1, 2)", "select round from t where round in (1, 2)"},
        {"select x from round(1, 2) join round(3, 4) on 1 = 1", "select x from round(1, 2) join round(3, 4) on 1 = 1"},
        {"execute procedure round(1, 2)", "execute procedure round(1, 2)"},
        {"pkg.round(q, 6)", "pkg.round(q, 6)"},
        // Not a call the engine takes: its own error says why.
        {"round(q, 1, 2)", "round(q, 1, 2)"},
        {"round(q, 6", "round(q, 6"},
        {"round(q, 6)) * 2", "(round(q, 6) + 0)) * 2"},
    };
    for (const TSectionCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(PinRoundScales(c.sql), QByteArray(c.expected));
    }
}

TEST(RoundScales, DeeplyNestedCallsAreAllPinned)
{
    // Nested in the first argument and in the second: the scan keeps its own
    // stack, and a long second argument is not read again.
    const int n = 20000;
    // With n = 2 this is "round(round(q, 2), 2)", expected back as "(round((round(q, 2) + 0), 2) +
    // 0)".
    QByteArray sql = chain("round(", n) + "q" + chain(", 2)", n);
    const QByteArray out = PinRoundScales(sql);
    EXPECT_EQ(out, chain("(round(", n) + "q" + chain(", 2) + 0)", n));
    sql = chain("round(q, ", n) + "1" + chain(")", n);
    // Each wrapped call gains six characters, "(" before and " + 0)" after, so the size alone
    // shows that all n were wrapped.
    EXPECT_EQ(PinRoundScales(sql).size(), sql.size() + n * 6);
}

TEST(ClientSql, RoundIsPinnedAfterTheSectionsAreResolved)
{
    EXPECT_EQ(ClientSqlToFirebird("select {F round(q, 6)}{M q} * 2 from t"),
              QByteArray("select (round(q, 6) + 0) * 2 from t"));
}


TEST(NestingDepth, CountsWhatTheEngineRecursesOn)
{
    struct TCase {
        // Holds its own copy because the rows are built at run time by chain; a plain pointer
        // would outlive the temporary it points into.
        QByteArray sql;
        int atLeast;
        int atMost;
    };
    // The bounds leave a few levels of slack for what surrounds the expression. A thousand ones
    // joined by "+" have 999 operators and count as about 1000 levels; three additions before a
    // hundred parentheses give at least 103.
    const TCase cases[] = {
        {"select id, name from t where id = ?", 1, 3},
        {"select " + chain("1", 1000, "+") + " from t", 1000, 1002},
        {"select " + chain("(", 500) + "1" + chain(")", 500), 500, 502},
        // Operators before a deep group still stand above it.
        {"select 1+1+1+" + chain("(", 100) + "1" + chain(")", 100), 103, 106},
        {"select " + chain("not ", 300) + "1 = 1", 300, 302},
        {"select " + chain("case when 1 = 0 then 0 else ", 200) + "1" + chain(" end", 200), 200, 202},
        {"select " + chain("1 = 1", 400, " or "), 399, 401},
        // Items of a list are side by side; the values of an IN list are not.
        {"select " + chain("a + b", 1000, ", ") + " from t", 2, 3},
        {"select 1 from t where x in (" + chain("7", 900, ", ") + ")", 899, 902},
        {"select 1 from t where x in (select y from u where z in (1, 2))", 2, 5},
        // Statements of a block each have their own tree.
        {"execute block as begin " + chain("x = x + 1;", 1000) + " end", 1, 3},
        // Literals, quoted names and comments are text.
        {"select '" + chain("(+", 2000) + "', \"a+b\" from t -- " + chain("(", 100) + "\n/* " + chain("+", 100) +
             " */",
         1, 2},
        // Unclosed or stray parentheses still count what was opened.
        {chain("(", 300), 300, 301},
        {chain(")", 300) + "1+1", 1, 3},
    };
    for (const TCase& c : cases) {
        // Some rows run to thousands of characters, so the trace shows only the beginning.
        SCOPED_TRACE(c.sql.left(80).toStdString());
        const int d = SqlNestingDepth(c.sql);
        EXPECT_GE(d, c.atLeast);
        EXPECT_LE(d, c.atMost);
    }
}

// A limit of 2 keeps the rows short: five values become lists of 2, 2 and 1. Pieces of IN are
// joined by "or", but those of NOT IN by "and", since the value must be missing from every piece.
// The parentheses round the result keep it one condition beside a following "and x = 1".
TEST(LongInLists, AreSplitIntoListsTheEngineTakes)
{
    struct TCase {
        const char* sql;
        const char* expected;
    };
    // The operand is repeated before each piece, so it must be recognised in full, as with
    // upper(g.name). A list exactly at the limit is not split, and neither is one with a nested
    // parenthesis or without its closing one.
    const TCase cases[] = {
        {"select 1 from t where f in (1, 2, 3, 4, 5)", "select 1 from t where (f in (1, 2) or f in (3, 4) or f in (5))"},
        {"where t.f not in (1,2,3) and x = 1", "where (t.f not in (1, 2) and t.f not in (3)) and x = 1"},
        {"where upper(g.name) IN ('a', 'b,c', 'd')", "where (upper(g.name) IN ('a', 'b,c') or upper(g.name) IN ('d'))"},
        {"where \"Name\" in (1, -2, 3)", "where (\"Name\" in (1, -2) or \"Name\" in (3))"},
        {"where f in (1, (2), 3)", "where f in (1, (2), 3)"},
        // Short lists, subqueries and operands we do not follow stay as they are.
        {"where f in (1, 2)", "where f in (1, 2)"},
        {"where f in (select a from u union select 1 from v union select 2 from w)",
         "where f in (select a from u union select 1 from v union select 2 from w)"},
        {"where 'x' in (1, 2, 3)", "where 'x' in (1, 2, 3)"},
        {"where f in (1, 2, 3", "where f in (1, 2, 3"},
        {"select 'in (1, 2, 3)', main, f_in (1, 2, 3) from t", "select 'in (1, 2, 3)', main, f_in (1, 2, 3) from t"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(SplitLongInLists(c.sql, 2), QByteArray(c.expected));
    }
}

} // namespace
} // namespace zx
