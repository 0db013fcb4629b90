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

// What the server does to every client text before preparing it.
QByteArray ClientSqlToFirebird(const QByteArray& sql);

} // namespace zx
