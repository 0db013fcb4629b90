/*
 * Colours script text one line at a time, as QSyntaxHighlighter calls highlightBlock for each
 * block. A keyword pass marks the whole line first; then a scan from left to right paints
 * literals, comments and invalid characters over it, so a keyword inside a string or comment takes
 * that colour. The block state is all that passes from line to line, and it says whether a block
 * comment is still open.
 */
#include "framework/controls/JavaHighlighter.h"

#include <QStringList>

#include <algorithm>

namespace zx {

namespace {

// The list also holds the literals true, false and null, and var, so these get the keyword colour
// too.
const char* const kJavaKeywords[] = {
    "abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
    "default", "do", "double", "else", "enum", "extends", "final", "finally", "float", "for", "goto", "if",
    "implements", "import", "instanceof", "int", "interface", "long", "native", "new", "package", "private",
    "protected", "public", "return", "short", "static", "strictfp", "super", "switch", "synchronized", "this",
    "throw", "throws", "transient", "try", "void", "volatile", "while", "true", "false", "null", "var",
};

QString javaKeywordPattern()
{
    QStringList words;
    for (const char* w : kJavaKeywords)
        words << QString::fromLatin1(w);
    // The word boundaries keep "int" from matching inside "print", and make "double" match whole
    // although "do" comes earlier in the list.
    return QStringLiteral("\\b(?:") + words.join(u'|') + QStringLiteral(")\\b");
}

// Characters Java source never holds outside literals and comments.
bool javaInvalidChar(QChar c)
{
    // Tab is the one control character allowed. A backslash inside a literal never gets here,
    // since the scan steps over literals whole.
    return c == u'#' || c == u'`' || c == u'\\' || (c.unicode() < 32 && c != u'\t');
}

} // namespace

TJavaHighlighter::TJavaHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document), m_keywords(javaKeywordPattern())
{
    commentFormat.setForeground(QColor(0, 128, 0));     // green
    invalidFormat.setForeground(QColor(128, 0, 0));     // maroon
    keywordFormat.setForeground(QColor(128, 0, 128));   // purple
    stringFormat.setForeground(QColor(0, 0, 255));      // blue
}

void TJavaHighlighter::highlightBlock(const QString& text)
{
    // Set first, so that each early return below leaves a valid state. A changed state makes Qt
    // highlight the next line again.
    setCurrentBlockState(kNormal);
    for (auto it = m_keywords.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), keywordFormat);
    }
    const int n = int(text.size());
    int i = 0;
    // The first line of a document has the previous state -1 and so starts as normal text.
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
        if (c == u'"' || c == u'\'') {
            int j = i + 1;
            // An escape is skipped as two characters, so \" does not end a string. A backslash at
            // the line's end takes j to n + 1, which is why the test below is >=.
            while (j < n && text[j] != c)
                j += text[j] == u'\\' ? 2 : 1;
            if (j >= n) {
                // A literal may not run over the line's end.
                setFormat(i, n - i, invalidFormat);
                // The state stays normal, so an open literal does not spoil the next line.
                return;
            }
            setFormat(i, j + 1 - i, stringFormat);
            i = j + 1;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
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
            if (javaInvalidChar(c))
                setFormat(i, 1, invalidFormat);
            ++i;
        }
    }
}

} // namespace zx
