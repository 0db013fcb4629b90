#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace zx {

// Colours Java-like script text: key words purple, string and character
// literals blue, "//" and "/* */" comments green (the latter over several
// lines), and what no such text may hold (a character outside the language,
// a literal left open at the line's end) maroon.
class TJavaHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TJavaHighlighter(QTextDocument* document);

    QTextCharFormat keywordFormat;
    QTextCharFormat stringFormat;
    QTextCharFormat commentFormat;
    QTextCharFormat invalidFormat;

protected:
    void highlightBlock(const QString& text) override;

private:
    enum { kNormal = 0, kInComment = 1 };
    QRegularExpression m_keywords;
};

} // namespace zx
