/*
 * Parses report expressions into a tree and evaluates that tree against a scope that supplies
 * variables, fields and band rows. Text enters the recursive-descent parser through the
 * TReportExpression constructor, which raises on a syntax error; unknown names come to light only
 * in evaluate(). Text objects go through expandText(), which cuts out the closed "[...]" parts,
 * has them evaluated and pastes the values back as printed text. Function calls are looked up in
 * one registry shared by the process and guarded by a mutex. Evaluation does not change the tree,
 * so one parsed expression can serve many rows.
 */
#include "framework/report/ReportExpression.h"

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/Translate.h"

#include <QDateTime>
#include <QMutex>
#include <QRegularExpression>

#include <cmath>
#include <deque>
#include <limits>

namespace zx {

namespace {

// Counted in UTF-16 units before parsing starts: 10000 pass, 10001 raise.
constexpr qsizetype kMaxExpressionChars = 10000;
// A pair of parentheses costs two steps, one in orExpr() and one in unary(). A bare operand
// already stands at depth 2, so 31 nested pairs reach 64 and pass, and the 32nd raises.
constexpr int kMaxExpressionDepth = 64;
// A text object's expansion stops growing here: a value is pasted once per
// "[...]" and a body is bounded, so only a runaway value gets this far.
constexpr qsizetype kMaxExpandedChars = 1000000;

} // namespace

// One node of the parsed tree. The evaluator reads args without checking their count, so the
// parser must deliver one child for Unary and Sum, two for Binary and none for Count. A fresh node
// is a Literal without a value, which is how null is represented.
struct TReportExprNode {
    enum Kind { Literal, Variable, Field, Call, Unary, Binary, Sum, Count };
    Kind kind = Literal;
    QVariant value;
    QString name;  // variable, function, data set, operator
    QString field; // field name
    std::vector<std::unique_ptr<TReportExprNode>> args;
};

namespace {

using TNode = std::unique_ptr<TReportExprNode>;

// Recursive descent, one method per precedence level from loosest to tightest: or, and,
// comparison, additive, multiplicative, unary, primary. So "a + 1 > b and c" groups as "((a + 1) >
// b) and c". The methods share the read position m_pos, and nothing rewinds it, so a parser serves
// a single parse(). It refers to the text, which must outlive it.
class TParser {
public:
    explicit TParser(const QString& text) : m_text(text) {}

    TNode parse()
    {
        if (m_text.size() > kMaxExpressionChars)
            fail(Translate(QStringLiteral("слишком длинное выражение")));
        TNode root = orExpr();
        skipBlanks();
        // A complete expression followed by leftovers is refused: "1 2" stops after the "1" and
        // reports position 3, counted from one.
        if (m_pos < m_text.size())
            fail(TranslateFmt(QStringLiteral("лишний текст с позиции %"), {int(m_pos + 1)}));
        return root;
    }

private:
    [[noreturn]] void fail(const QString& why) const
    {
        throw Error(TranslateFmt(QStringLiteral("Ошибка в выражении «%»: %"), {m_text, why}));
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool peek(QStringView s)
    {
        // The blanks stay skipped even when s does not follow. They mean nothing between tokens,
        // so no caller has to step back.
        skipBlanks();
        return QStringView(m_text).mid(m_pos).startsWith(s);
    }

    bool accept(QStringView s)
    {
        if (!peek(s))
            return false;
        m_pos += s.size();
        return true;
    }

    // A word operator: "and", "or", "not", "div", "mod", whole words only.
    bool acceptWord(QStringView word)
    {
        skipBlanks();
        const QStringView rest = QStringView(m_text).mid(m_pos);
        if (!rest.startsWith(word, Qt::CaseInsensitive))
            return false;
        // Keeps "order" from being read as "or" followed by "der", and "mod_x" as "mod".
        if (rest.size() > word.size() && (rest[word.size()].isLetterOrNumber() || rest[word.size()] == u'_'))
            return false;
        m_pos += word.size();
        return true;
    }

    void enter()
    {
        // Keeps nested input from exhausting the stack through the parser's own recursion. Callers
        // lower m_depth again on the normal way out; a raise skips that, which does not matter
        // because the parser is then dropped.
        if (++m_depth > kMaxExpressionDepth)
            fail(Translate(QStringLiteral("слишком глубокая вложенность")));
    }

    static TNode binary(const QString& op, TNode a, TNode b)
    {
        auto n = std::make_unique<TReportExprNode>();
        n->kind = TReportExprNode::Binary;
        n->name = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    TNode orExpr()
    {
        enter();
        TNode left = andExpr();
        while (acceptWord(u"or"))
            left = binary(QStringLiteral("or"), std::move(left), andExpr());
        --m_depth;
        return left;
    }

    TNode andExpr()
    {
        TNode left = comparison();
        while (acceptWord(u"and"))
            left = binary(QStringLiteral("and"), std::move(left), comparison());
        return left;
    }

    TNode comparison()
    {
        TNode left = additive();
        // The two-character operators come first. Otherwise "a <= b" would match "<" and fail on
        // the "=" where an operand is due.
        for (const char16_t* op : {u"<=", u">=", u"<>", u"=", u"<", u">"}) {
            // Returns after one operator, so comparisons do not chain: in "1<2<3" the second "<"
            // is left over and refused at position 4.
            if (accept(QStringView(op)))
                return binary(QString::fromUtf16(op), std::move(left), additive());
        }
        return left;
    }

    TNode additive()
    {
        TNode left = multiplicative();
        // Folding into left as it goes groups from the left: "10 - 3 - 2" is (10 - 3) - 2 = 5.
        for (;;) {
            if (accept(u"+"))
                left = binary(QStringLiteral("+"), std::move(left), multiplicative());
            else if (accept(u"-"))
                left = binary(QStringLiteral("-"), std::move(left), multiplicative());
            else
                return left;
        }
    }

    TNode multiplicative()
    {
        TNode left = unary();
        // These four share one precedence and also group from the left: "7 div 2 * 2" is 3 * 2 =
        // 6.
        for (;;) {
            if (accept(u"*"))
                left = binary(QStringLiteral("*"), std::move(left), unary());
            else if (accept(u"/"))
                left = binary(QStringLiteral("/"), std::move(left), unary());
            else if (acceptWord(u"div"))
                left = binary(QStringLiteral("div"), std::move(left), unary());
            else if (acceptWord(u"mod"))
                left = binary(QStringLiteral("mod"), std::move(left), unary());
            else
                return left;
        }
    }

    TNode unary()
    {
        // Counted apart from orExpr(), since a run such as "- - - 1" recurses here without passing
        // through it.
        enter();
        TNode result;
        // Binds tighter than the binary operators: "not a = b" means "(not a) = b", and negating
        // the comparison takes parentheses.
        if (accept(u"-") || acceptWord(u"not")) {
            // The last character consumed tells which operator matched: "-" itself, or the "t" of
            // "not".
            const bool isNot = m_text[m_pos - 1] != u'-';
            auto n = std::make_unique<TReportExprNode>();
            n->kind = TReportExprNode::Unary;
            n->name = isNot ? QStringLiteral("not") : QStringLiteral("-");
            n->args.push_back(unary());
            result = std::move(n);
        } else {
            result = primary();
        }
        --m_depth;
        return result;
    }

    QString identifier()
    {
        // A leading digit is not refused. primary() takes bare digits as a number before it gets
        // here, but <1st> reads as a name.
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
            ++m_pos;
        if (m_pos == start)
            fail(TranslateFmt(QStringLiteral("ожидалось имя в позиции %"), {int(start + 1)}));
        return m_text.mid(start, m_pos - start);
    }

    QString quoted(QChar quote)
    {
        // At the opening quote; a doubled quote stands for itself.
        ++m_pos;
        QString s;
        for (;;) {
            if (m_pos >= m_text.size())
                fail(Translate(QStringLiteral("незакрытая кавычка")));
            const QChar c = m_text[m_pos++];
            if (c == quote) {
                if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                    s += quote;
                    ++m_pos;
                    continue;
                }
                return s;
            }
            s += c;
        }
    }

    // name or set."field" or set.field, already past "<" when inBrackets.
    TNode reference(const QString& first)
    {
        auto n = std::make_unique<TReportExprNode>();
        // The dot decides: T."Unit price" and T.Price are fields, a bare Name is a variable.
        // Neither is looked up yet, so a misspelt name still parses.
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            ++m_pos;
            n->kind = TReportExprNode::Field;
            n->name = first;
            if (m_pos < m_text.size() && m_text[m_pos] == u'"')
                n->field = quoted(u'"');
            else
                n->field = identifier();
        } else {
            n->kind = TReportExprNode::Variable;
            n->name = first;
        }
        return n;
    }

    TNode primary()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(Translate(QStringLiteral("неожиданный конец выражения")));
        const QChar c = m_text[m_pos];
        auto n = std::make_unique<TReportExprNode>();
        if (c == u'\'') {
            n->value = quoted(u'\'');
            return n;
        }
        if (c.isDigit()) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                ++m_pos;
            bool isFloat = false;
            // The dot belongs to the number only when a digit follows: "1.5" is a float, while in
            // "1." the dot is left over and refused.
            if (m_pos + 1 < m_text.size() && m_text[m_pos] == u'.' && m_text[m_pos + 1].isDigit()) {
                isFloat = true;
                ++m_pos;
                while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                    ++m_pos;
            }
            const QString digits = m_text.mid(start, m_pos - start);
            bool ok = false;
            if (!isFloat) {
                const qint64 v = digits.toLongLong(&ok);
                if (ok)
                    n->value = v;
            }
            // Reached by fractions and by integers too large for qint64: 9223372036854775808
            // becomes a double instead of an error.
            if (!ok)
                n->value = digits.toDouble();
            return n;
        }
        if (c == u'(') {
            ++m_pos;
            TNode inner = orExpr();
            if (!accept(u")"))
                fail(Translate(QStringLiteral("ожидалась «)»")));
            return inner;
        }
        // An operand is due here, so "<" opens a reference. comparison() has taken its own "<" by
        // then, which is why "a < <b>" works.
        if (c == u'<') {
            ++m_pos;
            skipBlanks();
            // Quotes let a name contain blanks, as in <"My set"."Unit price">.
            const QString first = m_pos < m_text.size() && m_text[m_pos] == u'"' ? quoted(u'"') : identifier();
            TNode ref = reference(first);
            if (!accept(u">"))
                fail(Translate(QStringLiteral("ожидалась «>»")));
            return ref;
        }
        const QString name = identifier();
        if (accept(u"(")) {
            n->kind = TReportExprNode::Call;
            n->name = name;
            // These two get kinds of their own and bypass the registry: a registered function
            // called SUM would not be reached from an expression.
            if (name.compare(u"SUM", Qt::CaseInsensitive) == 0)
                n->kind = TReportExprNode::Sum;
            else if (name.compare(u"COUNT", Qt::CaseInsensitive) == 0)
                n->kind = TReportExprNode::Count;
            if (!accept(u")")) {
                do {
                    // Tested before the next argument is read, so 16 are taken and the 17th
                    // raises.
                    if (n->args.size() >= 16)
                        fail(Translate(QStringLiteral("слишком много аргументов")));
                    n->args.push_back(orExpr());
                } while (accept(u","));
                if (!accept(u")"))
                    fail(Translate(QStringLiteral("ожидалась «)»")));
            }
            // The evaluator takes args[0] of a Sum unchecked, so its count is settled here.
            // Ordinary calls are checked against the registry in eval().
            if (n->kind == TReportExprNode::Sum && n->args.size() != 1)
                fail(Translate(QStringLiteral("SUM ожидает один аргумент")));
            if (n->kind == TReportExprNode::Count && !n->args.empty())
                fail(Translate(QStringLiteral("COUNT не принимает аргументов")));
            return n;
        }
        // These bare words become literals in either case. A variable of that name stays reachable
        // as <true>, which goes through the bracket branch.
        if (name.compare(u"true", Qt::CaseInsensitive) == 0 || name.compare(u"false", Qt::CaseInsensitive) == 0) {
            n->value = name.compare(u"true", Qt::CaseInsensitive) == 0;
            return n;
        }
        // The untouched node is a literal with an invalid value, which stands for null.
        if (name.compare(u"null", Qt::CaseInsensitive) == 0)
            return n;
        return reference(name);
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    // Bool counts as a number, true being 1, so SUM(a = b) gives the number of rows where the
    // comparison holds.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// Walks the tree, computing a node from its children's values and reading outside data through the
// scope. It holds references to the scope and to the text, which it needs for error messages, so
// both must outlive it.
class TEvaluator {
public:
    TEvaluator(const QString& text, TReportScope& scope) : m_text(text), m_scope(scope) {}

    // toNumber() ends in this call with no return after it, which the noreturn mark permits.
    [[noreturn]] void fail(const QString& why) const
    {
        throw Error(TranslateFmt(QStringLiteral("Ошибка в выражении «%»: %"), {m_text, why}));
    }

    double toNumber(const QVariant& v) const
    {
        // Null counts as 0, so a null field does not stop a sum. Empty text is different: it fails
        // to parse below and raises.
        if (v.isNull() || !v.isValid())
            return 0;
        if (isNumber(v))
            return v.toDouble();
        if (v.typeId() == QMetaType::QString) {
            QString s = v.toString().trimmed();
            // With a decimal comma in the locale, "1,5" becomes "1.5" and reads as 1.5; text
            // written with a point reads the same way.
            s.replace(LocaleFormatSettings().decimalSeparator, u'.');
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (ok)
                return d;
        }
        fail(TranslateFmt(QStringLiteral("«%» не число"), {ReportValueText(v)}));
    }

    QVariant eval(const TReportExprNode& n)
    {
        switch (n.kind) {
        case TReportExprNode::Literal:
            return n.value;
        case TReportExprNode::Variable: {
            bool found = false;
            QVariant v = m_scope.variable(n.name, found);
            // found is kept apart from the value, since a known variable may hold null.
            if (!found)
                fail(TranslateFmt(QStringLiteral("неизвестная переменная %"), {n.name}));
            return v;
        }
        case TReportExprNode::Field:
            return m_scope.fieldValue(n.name, n.field);
        case TReportExprNode::Sum: {
            double sum = 0;
            bool allInteger = true;
            // The callback receives no row. The scope has to make a row current before calling,
            // and the argument's fields are then read through that same scope.
            m_scope.forEachAggregateRow([&] {
                const QVariant v = eval(*n.args[0]);
                // Nulls keep the sum an integer; a single double or text value makes the result a
                // double.
                allInteger = allInteger && (isInteger(v) || v.isNull());
                sum += toNumber(v);
            });
            // A double holds whole numbers exactly up to 2^53, slightly above 9e15; past this
            // bound the sum stays a double. With no rows the result is the integer 0.
            if (allInteger && std::abs(sum) < 9e15)
                return qint64(sum);
            return sum;
        }
        case TReportExprNode::Count: {
            qint64 count = 0;
            m_scope.forEachAggregateRow([&] { ++count; });
            return count;
        }
        case TReportExprNode::Call: {
            // Looked up at evaluation time, so a function registered after the expression was
            // parsed is still found.
            const TReportFunction* f = TReportFunctions::find(n.name);
            if (!f)
                fail(TranslateFmt(QStringLiteral("неизвестная функция %"), {n.name}));
            // The built-in functions index their arguments without checking, so the count must be
            // tested before the call.
            if (int(n.args.size()) < f->minArgs || int(n.args.size()) > f->maxArgs)
                fail(TranslateFmt(QStringLiteral("неверное число аргументов функции %"), {n.name}));
            QVariantList args;
            // The arguments are evaluated before the call, left to right. IIF therefore gets both
            // branches computed, and an error in the one not chosen still raises.
            for (const auto& a : n.args)
                args << eval(*a);
            return f->call(args);
        }
        case TReportExprNode::Unary: {
            const QVariant v = eval(*n.args[0]);
            if (n.name == u"not")
                return !truth(v);
            if (isInteger(v))
                return -v.toLongLong();
            return -toNumber(v);
        }
        case TReportExprNode::Binary:
            return binary(n);
        }
        return QVariant();
    }

    bool truth(const QVariant& v) const
    {
        // Text is true when it is not empty, so '0' and 'False' are true. Null counts as 0 and is
        // false.
        if (v.typeId() == QMetaType::QString)
            return !v.toString().isEmpty();
        return toNumber(v) != 0;
    }

    QVariant binary(const TReportExprNode& n)
    {
        const QString& op = n.name;
        // The C++ operators stop early: in "x <> 0 and 10 / x > 1" the division is not evaluated
        // when x is 0. Both operands must therefore stay unevaluated until after these two cases.
        if (op == u"and")
            return truth(eval(*n.args[0])) && truth(eval(*n.args[1]));
        if (op == u"or")
            return truth(eval(*n.args[0])) || truth(eval(*n.args[1]));
        const QVariant a = eval(*n.args[0]);
        const QVariant b = eval(*n.args[1]);
        const bool textual = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
        // One text operand is enough to join: '1' + 2 gives "12", and null adds nothing.
        if (op == u"+" && textual) {
            const QString x = ReportValueText(a), y = ReportValueText(b);
            if (x.size() + y.size() > kMaxExpandedChars)
                fail(Translate(QStringLiteral("слишком длинный текст")));
            // Charged before the joining, so a scope that raises here prevents the copy.
            m_scope.charge(x.size() + y.size());
            return x + y;
        }
        // Picks out the six comparisons. "or" is short enough too, but was handled above, and the
        // arithmetic operators start with other characters.
        if (op.size() <= 2 && (op[0] == u'=' || op[0] == u'<' || op[0] == u'>')) {
            int c = 0;
            // Text is compared as printed only when neither side is a number, so null = '' is
            // true. Against a number the text is converted: '10' > 9 compares 10 with 9, and 'abc'
            // > 9 raises.
            if (textual && !(isNumber(a) || isNumber(b))) {
                c = ReportValueText(a).compare(ReportValueText(b));
            } else if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
                c = a.toDateTime() < b.toDateTime() ? -1 : (a.toDateTime() > b.toDateTime() ? 1 : 0);
            } else {
                // Nulls become 0 here, so null equals null and also equals 0.
                const double x = toNumber(a), y = toNumber(b);
                c = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (op == u"=")
                return c == 0;
            if (op == u"<>")
                return c != 0;
            if (op == u"<")
                return c < 0;
            if (op == u">")
                return c > 0;
            if (op == u"<=")
                return c <= 0;
            return c >= 0;
        }
        const bool integers = isInteger(a) && isInteger(b);
        if (op == u"div" || op == u"mod") {
            // The operands are cut to whole numbers first: 7.9 div 2 is 3, and 5 div 0.5 raises
            // because its divisor becomes 0. Signs follow C++: -7 div 2 is -3 and -7 mod 2 is -1.
            const qint64 x = qint64(toNumber(a)), y = qint64(toNumber(b));
            if (y == 0)
                fail(Translate(QStringLiteral("деление на ноль")));
            // The one quotient that does not fit: 2^63 is one more than the largest qint64, and
            // the C++ division would be undefined.
            if (x == std::numeric_limits<qint64>::min() && y == -1)
                fail(Translate(QStringLiteral("переполнение")));
            return op == u"div" ? x / y : x % y;
        }
        // Adding, subtracting and multiplying in qint64 stays exact where a double would round
        // past 2^53. "/" is left out because it may yield a fraction: 7 / 2 is 3.5.
        if (integers && op != u"/") {
            qint64 r = 0;
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            const bool overflow = op == u"+"   ? __builtin_add_overflow(x, y, &r)
                                  : op == u"-" ? __builtin_sub_overflow(x, y, &r)
                                               : __builtin_mul_overflow(x, y, &r);
            // On overflow r is dropped and the double arithmetic below gives a rounded result:
            // 9223372036854775807 + 1 becomes about 9.22e18.
            if (!overflow)
                return r;
        }
        const double x = toNumber(a), y = toNumber(b);
        if (op == u"+")
            return x + y;
        if (op == u"-")
            return x - y;
        if (op == u"*")
            return x * y;
        if (y == 0)
            fail(Translate(QStringLiteral("деление на ноль")));
        return x / y;
    }

private:
    const QString& m_text;
    TReportScope& m_scope;
};

QString text(const QVariant& v)
{
    return ReportValueText(v);
}

// Text of the variant arguments: each counts as a variant for TranslateFmt,
// whose bare "%" then takes "s".
QString translateWith(const QVariantList& args)
{
    // A width in a directive pads the text to it: a template must not ask for
    // gigabytes that way.
    static const QRegularExpression directive(QStringLiteral("%[-0-9.:*]*"));
    const QString format = text(args[0]);
    for (auto it = directive.globalMatch(format); it.hasNext();) {
        const QString d = it.next().captured();
        // A "*" takes the width from an argument, where the digit check below would not see it, so
        // it is refused outright.
        if (d.contains(u'*'))
            throw Error(TranslateFmt(QStringLiteral("Недопустимый формат «%»."), {d}));
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        for (auto n = digits.globalMatch(d); n.hasNext();) {
            // Four digits are the most a run may have: "%9999" passes and "%10000" raises.
            if (n.next().captured().size() > 4)
                throw Error(TranslateFmt(QStringLiteral("Недопустимый формат «%»."), {d}));
        }
    }
    QList<TFmtArg> list;
    for (qsizetype i = 1; i < args.size(); ++i)
        list << TFmtArg(text(args[i]));
    return TranslateFmt(text(args[0]), TFmtArgs(list));
}

double numberArg(const QVariant& v)
{
    // Unlike toNumber() this does not raise: what cannot be read as a number counts as 0.
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// FormatFloat of the "### ### ##0.##" family too: blanks among the digits of
// the whole part group it by thousands with a blank, whatever the locale's
// own separator.
QString formatFloatArg(const QString& format, double value)
{
    const qsizetype point = format.indexOf(u'.');
    const QString whole = point < 0 ? format : format.left(point);
    // Trimmed first, so a blank at either end of the whole part does not ask for grouping.
    if (!whole.trimmed().contains(u' '))
        return FormatFloat(format, value);
    QString plain = FormatFloat(QString(format).remove(u' '), value);
    const qsizetype digitsStart = plain.startsWith(u'-') ? 1 : 0;
    qsizetype digitsEnd = digitsStart;
    while (digitsEnd < plain.size() && plain[digitsEnd].isDigit())
        ++digitsEnd;
    // Working from the right keeps the positions still to come valid. In 1234567 blanks go in at 4
    // and then at 1, giving "1 234 567". Stopping above digitsStart keeps "-123" from turning into
    // "- 123".
    for (qsizetype at = digitsEnd - 3; at > digitsStart; at -= 3)
        plain.insert(at, u' ');
    return plain;
}

// The functions known to the process. The constructor adds the built-in ones without taking the
// mutex, because it runs while the static in registry() is being initialised, before another
// caller can reach the object.
struct TFunctionRegistry {
    QMutex mutex;
    std::deque<TReportFunction> functions; // pointers handed out stay valid

    TFunctionRegistry()
    {
        const QString category = QStringLiteral("Plinn");
        const QString description = QStringLiteral("Function returns argument translation.");
        functions.push_back({QStringLiteral("_"), false, 1, 1, category,
                             QStringLiteral("function _(const value : string) : string;"), description,
                             [](const QVariantList& a) { return QVariant(Translate(text(a[0]))); }});
        // The argument counts include the format text, so one parameter makes 2.
        functions.push_back({QStringLiteral("_1"), false, 2, 2, category,
                             QStringLiteral("function _1(const value : string; param1: Variant) : string;"),
                             description, [](const QVariantList& a) { return QVariant(translateWith(a)); }});
        functions.push_back(
            {QStringLiteral("_2"), false, 3, 3, category,
             QStringLiteral("function _2(const value : string; param1, param2: Variant) : string;"), description,
             [](const QVariantList& a) { return QVariant(translateWith(a)); }});
        functions.push_back(
            {QStringLiteral("_3"), false, 4, 4, category,
             QStringLiteral("function _3(const value : string; param1, param2, param3: Variant) : string;"),
             description, [](const QVariantList& a) { return QVariant(translateWith(a)); }});
        const QString other = QStringLiteral("Other");
        functions.push_back({QStringLiteral("IIF"), true, 3, 3, other,
                             QStringLiteral("function IIF(expr: Boolean; TrueValue, FalseValue: Variant): Variant;"),
                             QStringLiteral("Returns TrueValue when expr is true, else FalseValue."),
                             [](const QVariantList& a) {
                                 const QVariant& c = a[0];
                                 // The same rule as TEvaluator::truth(), except that a value that
                                 // is no number counts as false instead of raising.
                                 const bool yes = c.typeId() == QMetaType::QString ? !c.toString().isEmpty()
                                                                                    : numberArg(c) != 0;
                                 return yes ? a[1] : a[2];
                             }});
        functions.push_back(
            {QStringLiteral("FormatFloat"), true, 2, 2, other,
             QStringLiteral("function FormatFloat(const Format: String; Value: Extended): String;"),
             QStringLiteral("Formats a number by a format such as '### ### ##0.##'."),
             [](const QVariantList& a) { return QVariant(formatFloatArg(text(a[0]), numberArg(a[1]))); }});
        functions.push_back({QStringLiteral("Trim"), true, 1, 1, other,
                             QStringLiteral("function Trim(const S: String): String;"),
                             QStringLiteral("Returns the text without its leading and trailing blanks."),
                             [](const QVariantList& a) { return QVariant(text(a[0]).trimmed()); }});
        functions.push_back({QStringLiteral("LowerCase"), true, 1, 1, other,
                             QStringLiteral("function LowerCase(const S: String): String;"),
                             QStringLiteral("Returns the text in lower case."),
                             [](const QVariantList& a) { return QVariant(text(a[0]).toLower()); }});
    }
};

TFunctionRegistry& registry()
{
    // Built on first use, so registering from another file's static initialiser works whatever the
    // initialisation order.
    static TFunctionRegistry r;
    return r;
}

} // namespace

// The parser refers to the member, not to the argument. m_text is declared before m_root and is
// therefore ready when the parser runs.
TReportExpression::TReportExpression(const QString& text) : m_text(text), m_root(TParser(m_text).parse()) {}
// Defaulted here because destroying or moving the unique_ptr needs the complete node type, which
// the header only declares.
TReportExpression::~TReportExpression() = default;
// A moved-from expression has no tree left and must not be evaluated.
TReportExpression::TReportExpression(TReportExpression&&) noexcept = default;
TReportExpression& TReportExpression::operator=(TReportExpression&&) noexcept = default;

QVariant TReportExpression::evaluate(TReportScope& scope) const
{
    return TEvaluator(m_text, scope).eval(*m_root);
}

QString TReportExpression::expandText(const QString& text, TReportScope& scope)
{
    return expandText(text, [&scope](const QString& inner) { return TReportExpression(inner).evaluate(scope); });
}

QString TReportExpression::expandText(const QString& text, const std::function<QVariant(const QString&)>& evaluate)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Quotes matter only inside brackets, so an apostrophe in plain text is left alone.
        if (c != u'[') {
            out += c;
            ++i;
            continue;
        }
        // The matching "]", skipping quoted parts and nested brackets.
        qsizetype j = i + 1;
        int nested = 0;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            // In [IIF(a, ']', 'b')] the quoted "]" is passed over and the part ends at the last
            // one. A doubled quote closes and reopens at once, which comes to the same.
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'\'' || d == u'"') {
                quote = d;
            } else if (d == u'[') {
                ++nested;
            } else if (d == u']') {
                if (nested == 0)
                    break;
                --nested;
            }
        }
        if (j >= text.size()) {
            // No closing bracket: the rest is plain text.
            out += QStringView(text).mid(i);
            break;
        }
        const QString inner = text.mid(i + 1, j - i - 1);
        out += ReportValueText(evaluate(inner));
        if (out.size() > kMaxExpandedChars)
            throw Error(Translate(QStringLiteral("Слишком длинный текст объекта печатной формы.")));
        // Goes on after the closing bracket, so a "[" inside the pasted value is not expanded
        // again.
        i = j + 1;
    }
    return out;
}

void TReportFunctions::registerFunction(const TReportFunction& function)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    for (auto& f : r.functions) {
        // Case is ignored here even for functions marked case-sensitive, though find() heeds the
        // mark. Registering "iif" replaces IIF in place, so pointers handed out earlier lead to
        // the new function.
        if (f.name.compare(function.name, Qt::CaseInsensitive) == 0) {
            f = function;
            return;
        }
    }
    r.functions.push_back(function);
}

const TReportFunction* TReportFunctions::find(const QString& name)
{
    auto& r = registry();
    // The lock ends on return while the pointer lives on. Nothing removes entries, so it keeps
    // pointing at one.
    QMutexLocker lock(&r.mutex);
    for (const auto& f : r.functions) {
        if (f.caseInsensitive ? f.name.compare(name, Qt::CaseInsensitive) == 0 : f.name == name)
            return &f;
    }
    return nullptr;
}

std::vector<TReportFunction> TReportFunctions::all()
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    return {r.functions.begin(), r.functions.end()};
}

QString ReportValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. Very large
        // values such as 1e20 print with an exponent.
        QString s = QString::number(value.toDouble(), 'g', 15);
        s.replace(u'.', LocaleFormatSettings().decimalSeparator);
        return s;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as "no time", so a plain date held as QDateTime prints without zeros
        // after it. Both patterns are fixed, while the decimal separator above follows the locale
        // settings.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return value.toString();
    }
}

} // namespace zx
