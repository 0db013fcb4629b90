#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace zx {

// Colours SQL as the console's editor shows it: key words, string literals,
// numbers, "?name" parameters, "--" line comments and "/* */" comments that
// may run over several lines.
class TSqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TSqlHighlighter(QTextDocument* document);

    QTextCharFormat keywordFormat;
    QTextCharFormat stringFormat;
    QTextCharFormat numberFormat;
    QTextCharFormat parameterFormat;
    QTextCharFormat commentFormat;

protected:
    void highlightBlock(const QString& text) override;

private:
    // Block states: inside a "/* */" comment or not.
    enum { kNormal = 0, kInComment = 1 };

    QRegularExpression m_keywords;
    QRegularExpression m_number;
    QRegularExpression m_parameter;
};

} // namespace zx
