/*
 * Checks which colour kind the Java highlighter gives to chosen characters of a small text. The
 * text is put into a laid-out document, highlighted at once, and the formats left on each line's
 * layout are translated back into a kind by comparing them with the highlighter's own formats. The
 * sample covers escaped quotes, a comment over two lines, a word that merely begins with a
 * keyword, and a string that is never closed.
 */
#include "framework/controls/JavaHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace zx;

namespace {

enum class JavaKind { Plain, Keyword, String, Comment, Invalid };

// Finds the range that covers the position, its end excluded, and identifies it by comparing
// formats. This works only while the four formats differ from one another; a position without a
// known format is Plain.
JavaKind javaKindAt(const TJavaHighlighter& h, const QTextBlock& block, int position)
{
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (position < r.start || position >= r.start + r.length)
            continue;
        if (r.format == h.commentFormat)
            return JavaKind::Comment;
        if (r.format == h.stringFormat)
            return JavaKind::String;
        if (r.format == h.invalidFormat)
            return JavaKind::Invalid;
        if (r.format == h.keywordFormat)
            return JavaKind::Keyword;
    }
    return JavaKind::Plain;
}

} // namespace

TEST(JavaHighlighter, ColoursTheFourKindsWithTheirColours)
{
    QTextDocument doc;
    // Asking for the layout creates it, and edits reach the highlighter only through a laid-out
    // document.
    doc.documentLayout();
    TJavaHighlighter h(&doc);
    EXPECT_EQ(h.commentFormat.foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(h.invalidFormat.foreground().color(), QColor(128, 0, 0));
    EXPECT_EQ(h.keywordFormat.foreground().color(), QColor(128, 0, 128));
    EXPECT_EQ(h.stringFormat.foreground().color(), QColor(0, 0, 255));
    doc.setPlainText(QStringLiteral("if (line.startsWith(\"PA1*\\\"x\")) return; // while\n"
                                    "/* for\n"
                                    "   class */ int classic = 'c';\n"
                                    "String s = \"open # \n"
                                    "x # y"));
    // The first pass of a newly attached highlighter is queued, so without this call the lines
    // would still have no formats.
    h.rehighlight();
    const struct {
        int line;
        const char* word;
        JavaKind kind;
    } marks[] = {
        {0, "if", JavaKind::Keyword},     {0, "line", JavaKind::Plain},      {0, "\"PA1", JavaKind::String},
        {0, "x\")", JavaKind::String},    {0, "return", JavaKind::Keyword},  {0, "// while", JavaKind::Comment},
        {1, "for", JavaKind::Comment},    {2, "class", JavaKind::Comment},   {2, "int", JavaKind::Keyword},
        {2, "classic", JavaKind::Plain},  {2, "'c'", JavaKind::String},      {3, "\"open", JavaKind::Invalid},
        {4, "#", JavaKind::Invalid},      {4, "y", JavaKind::Plain},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(std::string(m.word) + " on line " + std::to_string(m.line));
        const QTextBlock block = doc.findBlockByNumber(m.line);
        const int at = int(block.text().indexOf(QString::fromUtf8(m.word)));
        ASSERT_GE(at, 0);
        EXPECT_EQ(javaKindAt(h, block, at), m.kind);
    }
}
