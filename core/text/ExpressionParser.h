#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// 1-based character positions in the trimmed text given to the parser.
struct TExpressionPosition {
    int start = 0;
    int end = 0;
};

// Splits an SQL fragment into its top-level words: blanks and commas outside
// literals and parentheses separate, a parenthesised group sticks to the word it
// follows ("count(*)"), and blanks around "." and after "," are not separators,
// so "Main . name" is one word.
class TExpressionParser {
public:
    // Appends to the tokens of an earlier call: parse each text with a new parser.
    void parse(const QString& text);

    int getCount() const { return int(m_tokens.size()); }
    // Raises for an index outside 0 .. count - 1.
    QString getToken(int index) const;
    TExpressionPosition getPosition(int index) const;
    const QStringList& tokens() const { return m_tokens; }
    int indexOf(const QString& text) const;
    void setCaseSensitive(bool on) { m_caseSensitive = on; }

private:
    QStringList m_tokens;
    std::vector<TExpressionPosition> m_positions;
    bool m_caseSensitive = false;
};

} // namespace zx
