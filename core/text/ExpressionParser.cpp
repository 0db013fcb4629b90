/*
 * Splits text into top-level words in two passes over one trimmed copy. The first pass marks
 * padding blanks as dropped without removing them, so an index in the copy still gives the
 * reported position. The second builds each word from the characters kept and appends it with its
 * position to two parallel lists, which the index-based getters read. Both passes track quotes and
 * parentheses by the same rules, and must keep doing so for the marks to fit the words.
 */
#include "core/text/ExpressionParser.h"

#include "core/text/TextHelpers.h"

#include "core/text/Error.h"

namespace zx {

namespace {

bool isControlBlank(QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; }


} // namespace

void TExpressionParser::parse(const QString& text)
{
    QString s = TrimBlanks(text);
    const qsizetype n = s.size();
    std::vector<bool> dropped(size_t(n), false);

    // Blanks that only pad a "." or a "," must not split "Main . name" or
    // "a ,  b"; they keep their place so that positions stay those of the input.
    bool literal = false;
    int depth = 0;
    QChar lastKept;
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = s[i];
        // A doubled quote inside a literal switches the state off and on again, so 'it''s' stays
        // one literal.
        if (c == u'\'') {
            literal = !literal;
        } else if (!literal) {
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                if (depth > 0)
                    --depth;
            } else if (depth == 0) {
                if (isControlBlank(c)) {
                    // Outside literals and parentheses control blanks become plain ones, so the
                    // second pass has a single blank to test for; inside them they are kept as
                    // written.
                    s[i] = u' ';
                    c = u' ';
                }
                if (c == u' ') {
                    const QChar next = i + 1 < n ? s[i + 1] : QChar();
                    if (next == u' ' || isControlBlank(next) || next == u',' || next == u'.')
                        dropped[size_t(i)] = true;
                    else if (lastKept == u',' || lastKept == u'.')
                        dropped[size_t(i)] = true;
                }
            }
        }
        if (!dropped[size_t(i)])
            lastKept = c;
    }

    QString current;
    int currentStart = 0;
    // An empty word is not stored, so a blank after "count(*)" adds nothing. Text and position are
    // pushed together to keep both lists the same length.
    auto flush = [&](int endPos) {
        if (!current.isEmpty()) {
            m_tokens << current;
            m_positions.push_back({currentStart, endPos});
        }
        current.clear();
        currentStart = 0;
    };
    auto append = [&](qsizetype i) {
        if (dropped[size_t(i)])
            return;
        if (current.isEmpty())
            currentStart = int(i + 1);
        current += s[i];
    };

    literal = false;
    depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        const int pos = int(i + 1);
        if (c == u'\'') {
            literal = !literal;
            append(i);
        } else if (literal) {
            append(i);
        } else if (c == u'(') {
            ++depth;
            append(i);
        } else if (c == u')') {
            append(i);
            // Closing the outermost group ends the word at once: "f(a)b" gives "f(a)" and "b". An
            // unmatched ")" is kept as an ordinary character.
            if (depth > 0 && --depth == 0)
                flush(pos);
        } else if (depth > 0) {
            append(i);
        } else if (c == u' ' && !dropped[size_t(i)]) {
            flush(pos - 1);
        } else if (c == u',') {
            flush(pos - 1);
            m_tokens << QStringLiteral(",");
            m_positions.push_back({pos, pos});
        } else {
            append(i);
        }
    }
    // Stores the last word, including a group that was never closed.
    flush(int(n));
}

QString TExpressionParser::getToken(int index) const
{
    if (index < 0 || index >= m_tokens.size())
        throw Error(QStringLiteral("Index is out of bounds (TExpressionParser.getToken)."));
    return m_tokens[index];
}

TExpressionPosition TExpressionParser::getPosition(int index) const
{
    if (index < 0 || index >= int(m_positions.size()))
        throw Error(QStringLiteral("Index is out of bounds (TExpressionParser.getPosition)."));
    return m_positions[size_t(index)];
}

int TExpressionParser::indexOf(const QString& text) const
{
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = 0; i < m_tokens.size(); ++i)
        if (m_tokens[i].compare(text, cs) == 0)
            return int(i);
    return -1;
}

} // namespace zx
