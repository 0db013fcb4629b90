#pragma once

#include <QByteArray>

namespace zx {

// SQL texts arrive from the client as Windows-1251 bytes; these functions work
// on the bytes and touch only ASCII syntax, so every other byte passes as it is.

// When position i of sql starts a quoted literal, a quoted name or a comment,
// the position just past it (the end of the text when it is not closed);
// otherwise i itself.
qsizetype SkipSqlQuotedOrComment(const QByteArray& sql, qsizetype i);

// The client writes database-specific pieces as sections: "{F first 1}{M top 1}"
// or "'p' {MO +}{F ||} name". A section is "{", one or more capital letters
// naming the databases it is for, then a blank (or the closing brace). Sections
// whose letters contain `dialect` are replaced by their content, the others are
// dropped. Braces inside quoted literals, quoted names and comments, and braces
// not followed by such a header, are left alone. An unclosed section raises
// zx::Error.
QByteArray ApplyDialectSections(const QByteArray& sql, char dialect = 'F');

// The client filters folder trees with
//   f in (GET_CHILDREN(5, tbGoods, id, parent_id, 'isFolder=1'))
// as if the server had a set-valued function. Firebird has selectable
// procedures instead, so the call becomes
//   f in (select ID from GET_CHILDREN(5, 'TBGOODS', 'ID', 'PARENT_ID', 'isFolder=1'))
// over the procedure GET_CHILDREN of the database. A call already written as a
// procedure (after FROM or JOIN) is left alone. A malformed call raises zx::Error.
QByteArray RewriteGetChildren(const QByteArray& sql);

// The engine takes at most 1500 values in an IN list; the client's filters
// send more. A longer list of values becomes a group of lists on the same
// operand: "f in (1, ..., 3000)" turns into "(f in (1, ..., 1500) or f in
// (1501, ..., 3000))", and NOT IN into the same joined with AND. Lists of a
// subquery, and lists whose operand is not a name or a call, are left alone.
QByteArray SplitLongInLists(const QByteArray& sql, int maxValues = 1500);

// ROUND(x, n) of an exact number gives the next operator its value with n
// decimals, while the statement was compiled for the decimals of x. A
// multiplication takes the scale of its left operand as it comes and a
// division that of its right one, so with more decimals there than compiled
// the other operand is scaled by the wrong power of ten: for a NUMERIC(15,3) q,
// "round(q, 6) * 2" is 0 while "2 * round(q, 6)" is right. Adding 0 brings the
// value to the compiled scale, so every two-argument call becomes
// "(round(x, n) + 0)"; calls to 0 or fewer decimals, which can only have fewer
// decimals than compiled and keep their value, stay as they are, and so does a
// procedure of that name after FROM, JOIN, PROCEDURE or FUNCTION. The sum keeps
// the call's decimals but is 64 bits wide: a whole-number x comes back BIGINT.
QByteArray PinRoundScales(const QByteArray& sql);

// An upper bound of how deep the engine's parse tree of a text grows: every
// parenthesis, and every binary operator (+ - * / ||, AND, OR) or NOT, CASE,
// UNION chained within one list item, deepens it by one. Items of a list (",")
// and statements (";") are trees side by side, except the values of an IN
// list, which the engine chains like ORs. Quoted texts and comments count for
// nothing; the engine recurses once per level, so this bounds its stack.
int SqlNestingDepth(const QByteArray& sql);

// What the server does to every client text before preparing it.
QByteArray ClientSqlToFirebird(const QByteArray& sql);

} // namespace zx
