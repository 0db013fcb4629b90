/*
 * Paints one line of SQL at a time, in layers where a later setFormat replaces an earlier one. Key
 * words, numbers and parameters are found by regular expressions over the whole line; then a scan
 * from left to right paints string literals and comments over them. The block state carries one
 * fact from line to line: whether a block comment is still open at the end. Qt calls
 * highlightBlock again for the next line when that state changes, so opening or closing a comment
 * recolours the lines below.
 */
#include "framework/controls/SqlHighlighter.h"

#include <QFont>

namespace zx {

namespace {

const char* const kKeywords[] = {
    "select", "from", "where", "and", "or", "not", "in", "is", "null", "like", "between", "exists", "as",
    "join", "inner", "left", "right", "full", "outer", "cross", "on", "group", "by", "order", "having",
    "union", "all", "distinct", "first", "skip", "rows", "to", "asc", "desc", "ascending", "descending",
    "insert", "into", "values", "update", "set", "delete", "merge", "matching", "returning", "with",
    "recursive", "create", "alter", "drop", "recreate", "table", "view", "index", "unique", "primary",
    "foreign", "key", "references", "constraint", "default", "check", "procedure", "trigger", "generator",
    "sequence", "domain", "execute", "block", "begin", "end", "declare", "variable", "returns", "suspend",
    "if", "then", "else", "for", "do", "while", "case", "when", "cast", "coalesce", "iif", "count", "sum",
    "min", "max", "avg", "upper", "lower", "trim", "substring", "extract", "integer", "smallint", "bigint",
    "varchar", "char", "numeric", "decimal", "double", "precision", "float", "date", "time", "timestamp",
    "blob", "commit", "rollback", "grant", "revoke", "containing", "starting", "current_date",
    "current_timestamp", "current_user",
};

// Joins the words into one alternation. The closing word boundary matters: "in" stands before
// "inner" in the list, but on "inner" it fails at the boundary and the longer word is tried. An
// underscore is a word character, so "order_id" is not coloured.
QString keywordPattern()
{
    QStringList words;
    for (const char* w : kKeywords)
        words << QString::fromLatin1(w);
    return QStringLiteral("\\b(?:") + words.join(u'|') + QStringLiteral(")\\b");
}

} // namespace

// The number pattern takes "12.5" whole but not the digit in "T1", where no word boundary precedes
// it. The parameter pattern also accepts a bare "?".
TSqlHighlighter::TSqlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      m_keywords(keywordPattern(), QRegularExpression::CaseInsensitiveOption),
      m_number(QStringLiteral("\\b\\d+(?:\\.\\d+)?\\b")),
      m_parameter(QStringLiteral("\\?\\w*"))
{
    keywordFormat.setForeground(QColor(0, 0, 160));
    keywordFormat.setFontWeight(QFont::Bold);
    stringFormat.setForeground(QColor(160, 0, 0));
    numberFormat.setForeground(QColor(0, 128, 128));
    parameterFormat.setForeground(QColor(128, 0, 128));
    commentFormat.setForeground(QColor(0, 128, 0));
    commentFormat.setFontItalic(true);
}

void TSqlHighlighter::highlightBlock(const QString& text)
{
    // Set first, so that the exits without an open comment leave the normal state.
    setCurrentBlockState(kNormal);
    // Words first; literals and comments painted over them win.
    for (auto it = m_keywords.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), keywordFormat);
    }
    for (auto it = m_number.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), numberFormat);
    }
    // Runs after the numbers so that "?1" gets the parameter colour as a whole.
    for (auto it = m_parameter.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), parameterFormat);
    }

    // One left-to-right pass for the parts that hide everything inside them:
    // a quote within a comment starts no string and "--" within a string
    // starts no comment.
    const int n = int(text.size());
    int i = 0;
    if (previousBlockState() == kInComment) {
        const int close = int(text.indexOf(QStringLiteral("*/")));
        if (close < 0) {
            setFormat(0, n, commentFormat);
            setCurrentBlockState(kInComment);
            return;
        }
        setFormat(0, close + 2, commentFormat);
        i = close + 2;
    }
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'') {
            int j = i + 1;
            // '' inside a literal is one apostrophe.
            while (j < n && !(text[j] == u'\'' && (j + 1 >= n || text[j + 1] != u'\'')))
                j += text[j] == u'\'' ? 2 : 1;
            // With no closing quote j stops at n, so the end is clamped to the line length;
            // otherwise it takes in the quote.
            const int end = std::min(j + 1, n);
            setFormat(i, end - i, stringFormat);
            i = end;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            setFormat(i, n - i, commentFormat);
            return;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const int close = int(text.indexOf(QStringLiteral("*/"), i + 2));
            if (close < 0) {
                setFormat(i, n - i, commentFormat);
                setCurrentBlockState(kInComment);
                return;
            }
            setFormat(i, close + 2 - i, commentFormat);
            i = close + 2;
        } else {
            ++i;
        }
    }
}

} // namespace zx
