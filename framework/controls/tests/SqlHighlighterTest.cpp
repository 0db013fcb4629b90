#include "framework/controls/SqlHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace zx;

namespace {

enum class Kind { Plain, Keyword, String, Number, Parameter, Comment };

// What the highlighter made of the character at the position of the line.
Kind kindAt(const TSqlHighlighter& h, const QTextBlock& block, int position)
{
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (position < r.start || position >= r.start + r.length)
            continue;
        if (r.format == h.commentFormat)
            return Kind::Comment;
        if (r.format == h.stringFormat)
            return Kind::String;
        if (r.format == h.keywordFormat)
            return Kind::Keyword;
        if (r.format == h.numberFormat)
            return Kind::Number;
        if (r.format == h.parameterFormat)
            return Kind::Parameter;
    }
    return Kind::Plain;
}

struct Mark {
    int line;
    const char* word; // its first occurrence on the line
    Kind kind;
};

TEST(SqlHighlighter, MarksEachPartOfAStatement)
{
    QTextDocument doc;
    // Edits reach the highlighter only through a laid-out document, as in
    // the editor.
    doc.documentLayout();
    TSqlHighlighter h(&doc);
    doc.setPlainText(QStringLiteral("SELECT id, 'it''s -- no comment' as t FROM tbGoods\n"
                                    "where price > 10 and dt = ?dt0 -- 'not a string'\n"
                                    "/* a comment\n"
                                    "   select inside */ order by name\n"
                                    "selection_id"));
    // The first colouring of a newly attached document is queued.
    h.rehighlight();
    const Mark marks[] = {
        {0, "SELECT", Kind::Keyword},  {0, "id", Kind::Plain},      {0, "'it''s", Kind::String},
        {0, "-- no", Kind::String},    {0, "comment'", Kind::String}, {0, "as", Kind::Keyword},
        {0, "FROM", Kind::Keyword},    {0, "tbGoods", Kind::Plain}, {1, "where", Kind::Keyword},
        {1, "10", Kind::Number},       {1, "?dt0", Kind::Parameter}, {1, "-- 'not", Kind::Comment},
        {1, "string'", Kind::Comment}, {2, "a comment", Kind::Comment}, {3, "select", Kind::Comment},
        {3, "*/", Kind::Comment},      {3, "order", Kind::Keyword}, {3, "name", Kind::Plain},
        {4, "selection_id", Kind::Plain},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(std::string(m.word) + " on line " + std::to_string(m.line));
        const QTextBlock block = doc.findBlockByNumber(m.line);
        const int at = int(block.text().indexOf(QString::fromUtf8(m.word)));
        ASSERT_GE(at, 0);
        EXPECT_EQ(kindAt(h, block, at), m.kind);
    }
}

TEST(SqlHighlighter, ClosingACommentUncoversTheLinesBelow)
{
    QTextDocument doc;
    // Edits reach the highlighter only through a laid-out document, as in
    // the editor.
    doc.documentLayout();
    TSqlHighlighter h(&doc);
    doc.setPlainText(QStringLiteral("/* start\nselect 1\n*/ select 2"));
    h.rehighlight();
    EXPECT_EQ(kindAt(h, doc.findBlockByNumber(1), 0), Kind::Comment);
    EXPECT_EQ(kindAt(h, doc.findBlockByNumber(2), 3), Kind::Keyword);

    // Removing the opening mark re-colours what followed it.
    QTextCursor c(doc.findBlockByNumber(0));
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
    c.removeSelectedText();
    EXPECT_EQ(kindAt(h, doc.findBlockByNumber(1), 0), Kind::Keyword);
}

} // namespace
