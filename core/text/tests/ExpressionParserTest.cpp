/*
 * Pins down how TExpressionParser cuts SQL-like text into top-level tokens, where it says each
 * token lies, and how tokens are looked up. The table compares whole token lists; the later tests
 * call the parser directly for positions, letter case, repeated parsing and bad indexes.
 */
#include "core/text/ExpressionParser.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

QStringList tokensOf(const QString& text)
{
    // A new parser for each text, because parse() adds to the tokens already held.
    TExpressionParser p;
    p.parse(text);
    return p.tokens();
}

struct TokenCase {
    const char* text;
    QStringList tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.text;
}

class ExpressionParserTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ExpressionParserTokens, SplitsTopLevelWords)
{
    const TokenCase& c = GetParam();
    EXPECT_EQ(tokensOf(QString::fromUtf8(c.text)), c.tokens) << c.text;
}

// Blanks around a dot vanish, so "Main . name" is one token, while a comma is a token of its own.
// A "(" directly after a word stays with it, as in "count(*)", but after a blank it starts a new
// token. The matching ")" ends the token, which is why "f(x, y)z" gives two.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionParserTokens,
    ::testing::Values(
        TokenCase{"tbDoc D  left join tbClient C on C.id = D.client_id",
                  {"tbDoc", "D", "left", "join", "tbClient", "C", "on", "C.id", "=", "D.client_id"}},
        TokenCase{"Main . name as n", {"Main.name", "as", "n"}},
        TokenCase{"a , b", {"a", ",", "b"}},
        TokenCase{"a,b", {"a", ",", "b"}},
        TokenCase{"count(*)", {"count(*)"}},
        TokenCase{"a (b)", {"a", "(b)"}},
        TokenCase{"f(x, y)z", {"f(x, y)", "z"}},
        // Blanks and commas inside literals and parentheses do not split.
        TokenCase{"'a b, c' x", {"'a b, c'", "x"}},
        TokenCase{"coalesce(a, ' ) ') y", {"coalesce(a, ' ) ')", "y"}},
        TokenCase{"  tbA\tA\r\n  inner join tbB  ", {"tbA", "A", "inner", "join", "tbB"}},
        TokenCase{"", {}},
        // A stray ")" neither raises nor swallows the rest.
        TokenCase{"a ) b", {"a", ")", "b"}}));

TEST(ExpressionParser, PositionsAreOneBasedInTheTrimmedText)
{
    // The two leading blanks are not counted: "a" is at 1, the comma at 4, "cd(" starts at 6, its
    // ")" is at 12 and "g" is at 14.
    TExpressionParser p;
    p.parse(QStringLiteral("  ab , cd(e f) g"));
    ASSERT_EQ(p.getCount(), 4);
    // "ab , cd(e f) g"
    EXPECT_EQ(p.getPosition(0).start, 1);
    EXPECT_EQ(p.getPosition(0).end, 3);  // ended by the comma: the character before it
    EXPECT_EQ(p.getPosition(1).start, 4);
    EXPECT_EQ(p.getPosition(1).end, 4);  // the comma token
    EXPECT_EQ(p.getPosition(2).start, 6);
    EXPECT_EQ(p.getPosition(2).end, 12); // ended by ")": the ")" itself
    EXPECT_EQ(p.getPosition(3).start, 14);
    EXPECT_EQ(p.getPosition(3).end, 14);
}

TEST(ExpressionParser, IndexOfIgnoresCaseUntilToldOtherwise)
{
    TExpressionParser p;
    p.parse(QStringLiteral("tbDoc AS Main"));
    EXPECT_EQ(p.indexOf(QStringLiteral("as")), 1);
    EXPECT_EQ(p.indexOf(QStringLiteral("main")), 2);
    // The switch affects later lookups without parsing again.
    p.setCaseSensitive(true);
    EXPECT_EQ(p.indexOf(QStringLiteral("as")), -1);
    EXPECT_EQ(p.indexOf(QStringLiteral("AS")), 1);
    EXPECT_EQ(p.indexOf(QStringLiteral("x")), -1);
}

TEST(ExpressionParser, ParseAppendsAndBadIndexRaises)
{
    TExpressionParser p;
    p.parse(QStringLiteral("a b"));
    p.parse(QStringLiteral("c"));
    EXPECT_EQ(p.tokens(), (QStringList{"a", "b", "c"}));
    // Three tokens make 0 to 2 the valid indexes, so 3 is the first one past the end.
    EXPECT_THROW(p.getToken(3), Error);
    EXPECT_THROW(p.getToken(-1), Error);
}

} // namespace
