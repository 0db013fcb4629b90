/*
 * Turns a client's SQL text into text for Firebird and measures how deeply a statement nests.
 * ClientSqlToFirebird chains four passes, each taking the whole text and returning a new one:
 * dialect sections, GET_CHILDREN calls, ROUND calls, long IN lists. The passes keep no state
 * between them. They all step over string literals, quoted names and comments with
 * SkipSqlQuotedOrComment, so nothing inside those is mistaken for code. SqlNestingDepth uses the
 * same skipping but only counts.
 */
#include "appserver/SqlText.h"

#include "core/text/Error.h"

#include <QByteArrayList>

#include <algorithm>
#include <vector>

namespace zx {

namespace {

bool isIdentChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Returns the position just past the literal, quoted name or comment that starts at i, or i itself
// when none starts there; callers compare the two to tell. Position i must lie inside the text.
// For 'it''s' at position 0 the doubled quote is passed as a pair and the result is 7. An
// unterminated piece runs to the end of the text.
qsizetype SkipSqlQuotedOrComment(const QByteArray& s, qsizetype i)
{
    const qsizetype n = s.size();
    const char c = s[i];
    if (c == '\'' || c == '"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) { // doubled quote inside
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n; // unterminated: the engine reports it
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        const qsizetype eol = s.indexOf('\n', i);
        // The line break counts as part of the comment, so it is kept or dropped together with it.
        return eol < 0 ? n : eol + 1;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        const qsizetype end = s.indexOf("*/", i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// Keeps the sections marked with the given dialect letter and drops the others, along with the
// markers. With 'F', "{F a}{M b}" becomes "a". A section may name several letters and is kept if
// the dialect is among them. Other braces pass through as text.
QByteArray ApplyDialectSections(const QByteArray& sql, char dialect)
{
    struct Frame {
        bool section; // false: an ordinary brace that only has to be matched
        bool keep;
        qsizetype pos;
        QByteArray letters;
    };
    std::vector<Frame> stack;
    // A count rather than a flag, because sections nest: in "{M x {F y} z}" the inner section
    // matches 'F', yet y must go while the outer one is being dropped.
    int dropping = 0; // open sections that are dropped
    QByteArray out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            if (!dropping)
                out.append(sql.constData() + i, skipped - i);
            i = skipped;
            continue;
        }
        const char c = sql[i];
        if (c == '{') {
            qsizetype j = i + 1;
            while (j < n && sql[j] >= 'A' && sql[j] <= 'Z')
                ++j;
            // A section needs at least one capital letter, then white space, a closing brace or
            // the end of the text. "{Abc}" is therefore an ordinary brace: the scan stops at "b".
            if (j > i + 1 && (j == n || isSpace(sql[j]) || sql[j] == '}')) {
                Frame f{true, sql.mid(i + 1, j - i - 1).contains(dialect), i, sql.mid(i, j - i)};
                if (!f.keep)
                    ++dropping;
                stack.push_back(f);
                // One white space character goes with the marker. A closing brace is left in place
                // so that the loop can close the section it has just pushed.
                i = (j < n && isSpace(sql[j])) ? j + 1 : j;
                continue;
            }
            stack.push_back(Frame{false, true, i, {}});
            if (!dropping)
                out.append(c);
            ++i;
            continue;
        }
        // A closing brace with nothing open is not an error here; it falls through and is copied
        // as text.
        if (c == '}' && !stack.empty()) {
            const Frame f = stack.back();
            stack.pop_back();
            if (f.section) {
                if (!f.keep)
                    --dropping;
            } else if (!dropping) {
                out.append(c);
            }
            ++i;
            continue;
        }
        if (!dropping)
            out.append(c);
        ++i;
    }
    // Only sections have to be closed; an ordinary brace left open is passed on. The stack is
    // walked from the bottom, so the outermost open section is reported, at its position in the
    // incoming text counted from 1.
    for (const Frame& f : stack) {
        if (f.section)
            throw Error(QStringLiteral("Unclosed section \"%1\" at position %2 of the SQL text.")
                            .arg(QString::fromLatin1(f.letters))
                            .arg(f.pos + 1));
    }
    return out;
}

namespace {

const QByteArray kGetChildren = "GET_CHILDREN";

[[noreturn]] void badCall(qsizetype pos)
{
    throw Error(QStringLiteral("GET_CHILDREN at position %1 must be written as "
                               "GET_CHILDREN(id, table, key field, parent field, 'condition').")
                    .arg(pos + 1));
}

// An identifier argument as a string literal of its name in the catalogue:
// unquoted names are upper case there, quoted ones keep their case.
QByteArray nameLiteral(const QByteArray& arg, qsizetype pos)
{
    QByteArray name;
    // tbGroup becomes 'TBGROUP', while "Group" keeps its case and becomes 'Group'.
    if (arg.size() >= 2 && arg.startsWith('"') && arg.endsWith('"')) {
        name = arg.mid(1, arg.size() - 2).replace("\"\"", "\"");
    } else {
        if (arg.isEmpty() || (arg[0] >= '0' && arg[0] <= '9'))
            badCall(pos);
        for (char c : arg) {
            if (!isIdentChar(c))
                badCall(pos);
        }
        name = arg.toUpper();
    }
    // Quotes inside the name are doubled, so the result stays a single literal.
    return '\'' + name.replace("'", "''") + '\'';
}

// The word that ends just before position i, upper-cased.
QByteArray previousWord(const QByteArray& s, qsizetype i)
{
    qsizetype end = i;
    while (end > 0 && isSpace(s[end - 1]))
        --end;
    qsizetype begin = end;
    while (begin > 0 && isIdentChar(s[begin - 1]))
        --begin;
    // Empty when something other than a word stands there, such as a comma or a parenthesis.
    return s.mid(begin, end - begin).toUpper();
}

char previousNonSpace(const QByteArray& s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (!isSpace(s[i]))
            return s[i];
    }
    return 0;
}

} // namespace

// Turns a GET_CHILDREN call used as a value list into a select from the procedure of that name.
// "id in GET_CHILDREN(5, tbGroup, id, parent_id)" becomes "id in (select ID from GET_CHILDREN(5,
// 'TBGROUP', 'ID', 'PARENT_ID', ''))". Malformed calls end in badCall, which throws with the
// position of the word.
QByteArray RewriteGetChildren(const QByteArray& sql)
{
    const qsizetype n = sql.size();
    QByteArray out;
    out.reserve(sql.size() + 64);
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            out.append(sql.constData() + i, skipped - i);
            i = skipped;
            continue;
        }
        // Matches the whole word in any case. A letter, digit, underscore, dollar sign or dot in
        // front makes it part of another name.
        const bool atWord = (i == 0 || (!isIdentChar(sql[i - 1]) && sql[i - 1] != '.'))
            && i + kGetChildren.size() <= n
            && sql.mid(i, kGetChildren.size()).toUpper() == kGetChildren
            && (i + kGetChildren.size() == n || !isIdentChar(sql[i + kGetChildren.size()]));
        if (!atWord) {
            out.append(sql[i]);
            ++i;
            continue;
        }
        const QByteArray before = previousWord(sql, i);
        qsizetype j = i + kGetChildren.size();
        while (j < n && isSpace(sql[j]))
            ++j;
        // After FROM or JOIN the procedure is already being selected from, and without a
        // parenthesis this is no call. Only the word is copied; the loop then handles what follows
        // as usual.
        if (before == "FROM" || before == "JOIN" || j >= n || sql[j] != '(') {
            out.append(sql.constData() + i, kGetChildren.size());
            i += kGetChildren.size();
            continue;
        }

        // Arguments up to the matching parenthesis.
        std::vector<QByteArray> args;
        qsizetype argStart = j + 1;
        int depth = 0;
        qsizetype k = j + 1;
        for (;;) {
            if (k >= n)
                badCall(i);
            // Commas and parentheses inside a quoted condition must not split or end the
            // arguments.
            const qsizetype sk = SkipSqlQuotedOrComment(sql, k);
            if (sk != k) {
                k = sk;
                continue;
            }
            const char c = sql[k];
            if (c == '(') {
                ++depth;
            } else if (c == ')' && depth > 0) {
                // A parenthesis opened inside an argument closes here. In "F(a, b), tbGroup" the
                // first comma is at depth 1 and does not split, the second one does.
                --depth;
            } else if ((c == ',' && depth == 0) || c == ')') {
                args.push_back(sql.mid(argStart, k - argStart).trimmed());
                argStart = k + 1;
                if (c == ')')
                    break;
            }
            ++k;
        }
        if (args.size() < 4 || args.size() > 5 || args[0].isEmpty())
            badCall(i);
        // The condition is optional and defaults to an empty literal. When given, it must start
        // and end with a single quote.
        QByteArray condition = args.size() == 5 ? args[4] : QByteArray("''");
        if (condition.size() < 2 || !condition.startsWith('\'') || !condition.endsWith('\''))
            badCall(i);

        const QByteArray call = "select ID from GET_CHILDREN(" + args[0] + ", " + nameLiteral(args[1], i) + ", "
            + nameLiteral(args[2], i) + ", " + nameLiteral(args[3], i) + ", " + condition + ")";
        // In "in (GET_CHILDREN(...))" the parenthesis is already written, so a second pair is not
        // added.
        if (previousNonSpace(out) == '(')
            out.append(call);
        else
            out.append('(' + call + ')');
        i = k + 1;
    }
    return out;
}

namespace {

bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNamePart(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the operand before position end of text starts: a (qualified,
// possibly quoted) name, or a name followed by a parenthesised group; -1 for
// anything else.
qsizetype operandStart(const QByteArray& text, qsizetype end)
{
    // Reads backwards. For "a.id" it gives the start of "a", for "upper(name)" the start of
    // "upper", and for "(a + b)" the opening parenthesis. A bare number such as 5 gives -1,
    // because a name cannot start with a digit.
    qsizetype i = end;
    if (i > 0 && text[i - 1] == ')') {
        int depth = 0;
        while (i > 0) {
            const char c = text[--i];
            if (c == '\'' || c == '"')
                return -1; // quotes read backwards are not worth the risk
            if (c == ')')
                ++depth;
            else if (c == '(' && --depth == 0)
                break;
        }
        if (depth != 0)
            return -1;
    }
    const qsizetype groupAt = i;
    while (i > 0 && (isNamePart(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == '"'))
        --i;
    // Neither a group nor a name character stands before end, so there is no operand to repeat.
    if (i == groupAt && groupAt == end)
        return -1;
    if (i < groupAt && !isNameStart(text[i]) && text[i] != '"')
        return -1;
    return i;
}

} // namespace

// Breaks an IN list of more than maxValues values into several tests of the same operand. With a
// limit of 2, "a in (1,2,3)" becomes "(a in (1, 2) or a in (3))". maxValues must be above zero,
// since the splitting loop advances by it. Lists it cannot take apart stay as they are.
QByteArray SplitLongInLists(const QByteArray& sql, int maxValues)
{
    const qsizetype n = sql.size();
    QByteArray out;
    out.reserve(n + 64);
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            out.append(sql.constData() + i, skipped - i);
            i = skipped;
            continue;
        }
        // Setting bit 0x20 lower-cases a letter, so "IN" and "In" match too. The neighbours are
        // checked so that "inner" and "min" do not.
        const bool isIn = i + 1 < n && (sql[i] | 0x20) == 'i' && (sql[i + 1] | 0x20) == 'n'
                          && (i == 0 || !isNamePart(sql[i - 1])) && (i + 2 >= n || !isNamePart(sql[i + 2]));
        if (!isIn) {
            out.append(sql[i]);
            ++i;
            continue;
        }
        qsizetype open = i + 2;
        while (open < n && isBlank(sql[open]))
            ++open;
        // The values up to the closing parenthesis. Only plain values are
        // split: a parenthesis inside ends the look at once, which also keeps
        // the look at nested lists from going over the same text again.
        QList<QByteArray> items;
        qsizetype close = -1;
        if (open < n && sql[open] == '(') {
            qsizetype itemAt = open + 1;
            for (qsizetype k = open + 1; k < n;) {
                const qsizetype past = SkipSqlQuotedOrComment(sql, k);
                if (past != k) {
                    k = past;
                    continue;
                }
                const char c = sql[k];
                if (c == '(')
                    break;
                if (c == ',' || c == ')') {
                    items << sql.mid(itemAt, k - itemAt).trimmed();
                    itemAt = k + 1;
                    if (c == ')') {
                        close = k;
                        break;
                    }
                }
                ++k;
            }
        }
        // The commas of a subquery's column list would otherwise be counted as values.
        const bool subquery = !items.isEmpty() && items[0].left(6).toLower() == "select";
        if (close < 0 || subquery || items.size() <= maxValues) {
            // Copies only the word; the list behind it goes through the main loop unchanged.
            out.append(sql.constData() + i, 2);
            i += 2;
            continue;
        }
        // The operand, and a NOT, stand at the end of what is written so far.
        qsizetype end = out.size();
        // Looks at out and not at sql, since the operand has been written already and has to be
        // taken back from there.
        while (end > 0 && isBlank(out[end - 1]))
            --end;
        bool negated = false;
        QByteArray notWord;
        qsizetype operandEnd = end;
        // The character before NOT is checked so that a name merely ending in "not" is not taken
        // for the operator.
        if (end >= 3 && QByteArrayView(out.constData() + end - 3, 3).compare("not", Qt::CaseInsensitive) == 0
            && (end == 3 || !isNamePart(out[end - 4]))) {
            negated = true;
            notWord = out.mid(end - 3, 3);
            operandEnd = end - 3;
            while (operandEnd > 0 && isBlank(out[operandEnd - 1]))
                --operandEnd;
        }
        const qsizetype start = operandStart(out, operandEnd);
        // An operand that cannot be delimited cannot be repeated, so the list stays whole.
        if (start < 0) {
            out.append(sql.constData() + i, 2);
            i += 2;
            continue;
        }
        const QByteArray operand = out.mid(start, operandEnd - start);
        out.truncate(start);
        const QByteArray test = operand + ' ' + (negated ? notWord + ' ' : QByteArray()) + sql.mid(i, 2) + " (";
        // The outer pair holds the tests together; without it an AND next to the list would bind
        // to just one of the OR parts.
        out.append('(');
        for (qsizetype from = 0; from < items.size(); from += maxValues) {
            // A value is outside the whole list only if it is outside every piece, so NOT IN
            // pieces are joined with AND: "(a not in (1, 2) and a not in (3))".
            if (from > 0)
                out.append(negated ? " and " : " or ");
            out.append(test);
            out.append(items.mid(from, maxValues).join(", "));
            out.append(')');
        }
        out.append(')');
        i = close + 1;
    }
    return out;
}

namespace {

const QByteArray kRound = "ROUND";

// A second argument of ROUND that cannot ask for more decimals than the value
// has: 0 or a negative whole number. Longer texts are not looked at, so nested
// calls cost no second pass.
bool asksForNoDecimals(QByteArrayView arg)
{
    // "0", "00", "-2" and "- 1" give true; "2", a lone minus and anything that is not a plain
    // whole number give false.
    arg = arg.trimmed();
    if (arg.isEmpty() || arg.size() > 20)
        return false;
    qsizetype i = 0;
    const bool negative = arg[0] == '-';
    if (negative) {
        ++i;
        while (i < arg.size() && isBlank(arg[i]))
            ++i;
    }
    if (i == arg.size())
        return false;
    bool zero = true;
    for (; i < arg.size(); ++i) {
        if (arg[i] < '0' || arg[i] > '9')
            return false;
        zero = zero && arg[i] == '0';
    }
    return negative || zero;
}

} // namespace

// Puts "(" before and " + 0)" after each two-argument ROUND call whose second argument is not
// plainly zero or negative: "round(x, 2)" becomes "(round(x, 2) + 0)", while "round(x)" and
// "round(x, 0)" stay. The scan first collects the places, then the text is copied once with the
// insertions.
QByteArray PinRoundScales(const QByteArray& sql)
{
    // Only the open ROUND calls are kept, not every parenthesis, so what this
    // holds stays a small part of the text whatever the text is.
    struct Call {
        qsizetype at;    // where the word starts
        qsizetype depth; // the parenthesis depth inside the call
        qsizetype firstComma = -1;
        int commas = 0;
    };
    struct Wrap {
        qsizetype from; // the call's first byte
        qsizetype to;   // just past its closing parenthesis
    };
    std::vector<Call> calls;
    std::vector<Wrap> wraps;
    qsizetype depth = 0;
    qsizetype pendingCall = -1; // a ROUND word whose parenthesis is still to come
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            // A comment may stand between the name and its parenthesis.
            if (sql[i] == '\'' || sql[i] == '"')
                pendingCall = -1;
            i = skipped;
            continue;
        }
        const char c = sql[i];
        if (isNamePart(c)) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            // Another word between ROUND and a parenthesis means that the parenthesis is not its
            // own.
            pendingCall = -1;
            const QByteArrayView word(sql.constData() + i, j - i);
            if (word.compare(kRound, Qt::CaseInsensitive) == 0 && (i == 0 || sql[i - 1] != '.')) {
                // A procedure of that name is selected or run, not called.
                const QByteArray before = previousWord(sql, i);
                if (before != "FROM" && before != "JOIN" && before != "PROCEDURE" && before != "FUNCTION")
                    pendingCall = i;
            }
            i = j;
            continue;
        }
        // Taken before depth changes. It is true only directly inside the innermost open ROUND, so
        // in "round(f(a, b), 2)" the comma of f is not counted and the call has one comma.
        const bool inCall = !calls.empty() && calls.back().depth == depth;
        if (c == '(') {
            ++depth;
            if (pendingCall >= 0)
                calls.push_back(Call{pendingCall, depth});
            pendingCall = -1;
        } else if (c == ',' && inCall) {
            Call& call = calls.back();
            if (call.commas++ == 0)
                call.firstComma = i;
        } else if (c == ')' && depth > 0) {
            if (inCall) {
                const Call call = calls.back();
                calls.pop_back();
                if (call.commas == 1
                    && !asksForNoDecimals(QByteArrayView(sql.constData() + call.firstComma + 1, i - call.firstComma - 1)))
                    wraps.push_back({call.at, i + 1});
            }
            --depth;
        } else if (!isBlank(c)) {
            pendingCall = -1;
        }
        ++i;
    }
    if (wraps.empty())
        return sql;

    // Ends come in the order the calls closed, which is the order of the
    // text; starts are sorted apart. At one position an end goes first.
    std::vector<qsizetype> opens;
    opens.reserve(wraps.size());
    for (const Wrap& w : wraps)
        opens.push_back(w.from);
    std::sort(opens.begin(), opens.end());
    static const QByteArray closing = " + 0)";
    QByteArray out;
    out.reserve(n + qsizetype(wraps.size()) * (1 + closing.size()));
    qsizetype copied = 0;
    size_t o = 0;
    size_t e = 0;
    while (o < opens.size() || e < wraps.size()) {
        // For "round(round(a, 1), 2)" the openings are 0 and 6 and the ends 17 and 21, which gives
        // "(round((round(a, 1) + 0), 2) + 0)".
        const bool isEnd = e < wraps.size() && (o == opens.size() || wraps[e].to <= opens[o]);
        const qsizetype at = isEnd ? wraps[e].to : opens[o];
        out.append(sql.constData() + copied, at - copied);
        copied = at;
        if (isEnd) {
            out.append(closing);
            ++e;
        } else {
            out.append('(');
            ++o;
        }
    }
    out.append(sql.constData() + copied, n - copied);
    return out;
}

// Estimates how deep the parsed statement gets, counting chained operators as levels as well as
// parentheses. A level's depth is one more than its deepest item, and an item is its operators
// plus the deepest level inside it. In "a + (b * c)" the inner level is 1 + 1 = 2 and the whole is
// 1 + 2 + 1 = 4. An empty text gives 1.
int SqlNestingDepth(const QByteArray& sql)
{
    struct Level {
        int ops = 0;      // operators chained in the current item
        int child = 0;    // deepest level opened in the current item
        int best = 0;     // deepest item finished so far
        bool inList = false;
        void finishItem()
        {
            // Items stand side by side, so the deepest one counts and not their sum. The counters
            // restart for the next item.
            best = std::max(best, ops + child);
            ops = 0;
            child = 0;
        }
        int depth()
        {
            finishItem();
            return best + 1;
        }
    };
    auto isWordStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isWordPart = [&](char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '$'; };
    auto isChainWord = [](QByteArrayView w) {
        for (const char* k : {"AND", "OR", "NOT", "CASE", "UNION"})
            if (w.compare(QByteArrayView(k), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    std::vector<Level> stack(1);
    bool afterIn = false; // the last word was IN: a "(" opens its value list
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = SkipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            afterIn = false;
            continue;
        }
        const char c = sql[i];
        if (isWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordPart(sql[j]))
                ++j;
            const QByteArrayView word(sql.constData() + i, j - i);
            if (isChainWord(word))
                ++stack.back().ops;
            afterIn = word.compare(QByteArrayView("IN"), Qt::CaseInsensitive) == 0;
            i = j;
            continue;
        }
        switch (c) {
        case '(':
            stack.emplace_back();
            stack.back().inList = afterIn;
            break;
        case ')':
            // A stray closing parenthesis is ignored, so the bottom level is never popped.
            if (stack.size() > 1) {
                const int d = stack.back().depth();
                stack.pop_back();
                stack.back().child = std::max(stack.back().child, d);
            }
            break;
        case ',':
            // The values of an IN list add up like a chain of operators: "(1, 2, 3)" after IN has
            // depth 3, while the same text as function arguments has depth 1.
            if (stack.back().inList)
                ++stack.back().ops;
            else
                stack.back().finishItem();
            break;
        case ';':
            stack.back().finishItem();
            break;
        case '+':
        case '-':
        case '*':
        case '/':
            ++stack.back().ops;
            break;
        case '|':
            if (i + 1 < n && sql[i + 1] == '|') {
                ++stack.back().ops;
                // Steps over the second bar, so that one "||" counts as one operator.
                ++i;
            }
            break;
        default:
            break;
        }
        // White space keeps the flag, so "IN (" works with a gap. This stands after the switch
        // because the parenthesis has to read the flag before it is cleared.
        if (c > ' ')
            afterIn = false;
        ++i;
    }
    // Unclosed levels are the engine's syntax error, but they were parsed.
    while (stack.size() > 1) {
        const int d = stack.back().depth();
        stack.pop_back();
        stack.back().child = std::max(stack.back().child, d);
    }
    return stack.back().depth();
}

QByteArray ClientSqlToFirebird(const QByteArray& sql)
{
    // Sections go first: a call in a dropped section must not reach RewriteGetChildren, which
    // would throw if it were malformed. Lists go last and so repeat operands in their final form;
    // a ROUND call wrapped by PinRoundScales is a parenthesised group by then, which operandStart
    // accepts.
    return SplitLongInLists(PinRoundScales(RewriteGetChildren(ApplyDialectSections(sql, 'F'))));
}

} // namespace zx
