#include "appserver/SqlText.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

namespace zx {
namespace {

struct TSectionCase {
    const char* sql;
    const char* expected;
};

TEST(DialectSections, KeepsFirebirdSectionsAndDropsTheOthers)
{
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

TEST(DialectSections, OtherDialectLetterKeepsItsOwn)
{
    EXPECT_EQ(ApplyDialectSections("select {F first 1}{M top 1} id", 'M'), QByteArray("select top 1 id"));
    EXPECT_EQ(ApplyDialectSections("'p' {MO +}{F ||} x", 'O'), QByteArray("'p' + x"));
}

TEST(DialectSections, UnclosedSectionIsAnError)
{
    const char* cases[] = {"select {F first 1 id from t", "{F a {O b}", "{MO '}'"};
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        try {
            ApplyDialectSections(sql, 'F');
            FAIL() << "no error";
        } catch (const Error& e) {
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
        EXPECT_EQ(e.message(), QStringLiteral("Unclosed section \"{MO\" at position 8 of the SQL text."));
    }
}

TEST(GetChildrenRewrite, CallsBecomeProcedureSelects)
{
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

TEST(GetChildrenRewrite, RewrittenTextIsLeftAsItIs)
{
    const QByteArray once = RewriteGetChildren("f in (GET_CHILDREN(5, tbGoods, id, parent_id, 'isFolder=1'))");
    EXPECT_EQ(RewriteGetChildren(once), once);
}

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

} // namespace
} // namespace zx
