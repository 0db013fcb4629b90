/*
 * Checks how report expressions are parsed, computed and turned into text, from simple arithmetic
 * to totals, bracketed text parts, registered functions and bad input. FakeScope plays the part of
 * the report: an expression asks it for variables and fields, and an aggregate makes it step
 * through its rows, reading the field again at each step. eval() parses, evaluates and formats in
 * one call, so an error from any of these stages reaches the test as an exception.
 */
#include "framework/report/ReportExpression.h"

#include "core/text/Error.h"
#include "core/text/FormatSettings.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>

using namespace zx;

namespace {

// Variables and one row of fields, case-insensitive like a report's.
class FakeScope : public TReportScope {
public:
    // Keys must be upper case, because variable() upper-cases the asked name before the lookup.
    // The keys of fields are "dataset.field" in lower case for the same reason.
    std::map<QString, QVariant> vars;
    std::map<QString, QVariant> fields;
    std::vector<QVariant> rows;
    // Index of the row an aggregate is on, or -1 outside an aggregate.
    int current = -1;

    QVariant variable(const QString& name, bool& found) override
    {
        const auto it = vars.find(name.toUpper());
        found = it != vars.end();
        return found ? it->second : QVariant();
    }
    QVariant fieldValue(const QString& dataSet, const QString& field) override
    {
        // During an aggregate walk amount comes from the current row, whatever data set is named.
        // Outside one it is looked up in fields like other names.
        if (current >= 0 && field == u"amount")
            return rows[size_t(current)];
        const auto it = fields.find(dataSet.toLower() + u'.' + field.toLower());
        if (it == fields.end())
            throw Error(QStringLiteral("no field"));
        return it->second;
    }
    void forEachAggregateRow(const std::function<void()>& each) override
    {
        // each() reads the row back through fieldValue(), so current has to be set before the
        // call. With no rows it is not called at all.
        for (current = 0; current < int(rows.size()); ++current)
            each();
        current = -1;
    }
};

QString eval(const char* expr, FakeScope& scope)
{
    return ReportValueText(TReportExpression(QString::fromUtf8(expr)).evaluate(scope));
}

} // namespace

TEST(ReportExpression, EvaluatesLiteralsVariablesFieldsAndOperators)
{
    FakeScope s;
    s.vars[QStringLiteral("ID")] = qint64(42);
    s.vars[QStringLiteral("NAME")] = QStringLiteral("Кофе");
    s.fields[QStringLiteral("table.price")] = 12.5;
    s.fields[QStringLiteral("table.qty")] = qint64(3);
    s.fields[QStringLiteral("table.goods name")] = QStringLiteral("Чай");
    s.rows = {1.5, 2.5, 6};
    struct Case {
        const char* expr;
        const char* result;
    };
    // -<ID> + 2 gives -40 because the minus binds first: -42 + 2, not -(42 + 2). SUM adds 1.5, 2.5
    // and 6 into 10, printed without a fraction. The last case passes the largest 64-bit integer
    // and must go on as a floating number, not wrap round to a negative one.
    const Case cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 div 2", "3"},
        {"7 mod 2", "1"},
        {"-<ID> + 2", "-40"},
        {"'a''b' + 'c'", "a'bc"},
        {"'№ ' + <ID>", "№ 42"},
        {"ID", "42"},
        {"<id>", "42"},
        {"<table.\"price\"> * <table.\"qty\">", "37.5"},
        {"table.qty + 1", "4"},
        {"<table.\"goods name\">", "Чай"},
        {"<ID> = 42", "True"},
        {"<ID> <> 42 or 1 < 2", "True"},
        {"not (2 >= 3) and 'b' > 'a'", "True"},
        {"SUM(<table.\"amount\">)", "10"},
        {"COUNT()", "3"},
        {"_('Печать')", "Печать"},
        {"_1('Документ %', 5)", "Документ 5"},
        {"_2('% из %', 1, 'двух')", "1 из двух"},
        {"_3('%-%-%', 1, 2.5, 'x')", "1-2.5-x"},
        {"null", ""},
        {"9223372036854775807 + 1", "9.22337203685478e+18"},
    };
    // The decimal separator may be a comma, so it is made a point first; the expected texts hold
    // no comma of their own.
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expr, s).replace(u',', u'.'), QString::fromUtf8(c.result)) << c.expr;
}

// A total is whole only when every row is whole or empty: a fraction in any
// row, beside empty rows or whole ones, stays in the total.
TEST(ReportExpression, SumKeepsTheFractionsOfMixedRows)
{
    struct Case {
        std::vector<QVariant> rows;
        const char* text;
        bool whole;
    };
    const Case cases[] = {
        {{1.5, QVariant()}, "1.5", false},
        {{QVariant(), 1.5}, "1.5", false},
        {{2.25, qint64(1)}, "3.25", false},
        {{qint64(1), 2.25}, "3.25", false},
        {{qint64(2), qint64(3)}, "5", true},
        {{qint64(2), QVariant(), qint64(3)}, "5", true},
    };
    for (const Case& c : cases) {
        FakeScope s;
        s.rows = c.rows;
        const QVariant total = TReportExpression(QStringLiteral("SUM(<table.\"amount\">)")).evaluate(s);
        EXPECT_EQ(ReportValueText(total).replace(u',', u'.'), QString::fromUtf8(c.text)) << c.text;
        // The text alone cannot tell a whole 5 from a floating 5.0, so the type is checked too: 2
        // + 3 must not be a Double, 1 + 2.25 must be.
        EXPECT_EQ(total.typeId() != QMetaType::Double, c.whole) << c.text;
    }
}

TEST(ReportExpression, TextObjectsExpandTheirBracketedParts)
{
    FakeScope s;
    s.vars[QStringLiteral("ID")] = qint64(7);
    // The ']' inside quotes does not end the expression, so the second part evaluates to "]x".
    EXPECT_EQ(TReportExpression::expandText(QStringLiteral("Заказ [<ID>] от [']' + 'x']"), s),
              QStringLiteral("Заказ 7 от ]x"));
    // An unclosed bracket is plain text.
    EXPECT_EQ(TReportExpression::expandText(QStringLiteral("a [b"), s), QStringLiteral("a [b"));
    // Brackets inside an expression are the expression's own: an error, not a crash.
    EXPECT_THROW(TReportExpression::expandText(QStringLiteral("[[<ID>]]"), s), Error);
}

TEST(ReportExpression, BadExpressionsRaiseAClearErrorAndNeverCrash)
{
    FakeScope s;
    // Some of these fail while parsing, such as the open bracket, others only when evaluated, such
    // as the unknown variable or the division by zero.
    const char* bad[] = {
        "1 +",        "(1",          "<ID",        "'open",     "unknownVar", "nosuch(1)",  "_1('x')",
        "1 / 0",      "5 div 0",     "1 2",        "SUM()",     "COUNT(1)",   "<table.\"none\">",
        "'a' * 2",    ")",           "<>",         "",
    };
    for (const char* b : bad) {
        try {
            eval(b, s);
            ADD_FAILURE() << "accepted: " << b;
        } catch (const Error& e) {
            EXPECT_FALSE(e.message().isEmpty()) << b;
        }
    }
    // Nesting beyond the bound is refused, not recursed into.
    EXPECT_THROW(TReportExpression(QString(100000, u'(')), Error);
    // A run of unary minuses nests without any brackets, so the bound has to count it as well.
    EXPECT_THROW(TReportExpression(QStringLiteral("-").repeated(5000) + u'1'), Error);
    try {
        // The brackets balance here, so 200 levels are refused for their depth alone.
        TReportExpression(QStringLiteral("(").repeated(200) + u'1' + QStringLiteral(")").repeated(200));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка в выражении"))) << e.message().toStdString();
    }
}

TEST(ReportExpression, FunctionNamesMatchAsRegistered)
{
    FakeScope s;
    TReportFunctions::registerFunction({QStringLiteral("twiceIt"), true, 1, 1, QStringLiteral("Test"),
                                        QString(), QString(),
                                        [](const QVariantList& a) { return QVariant(a[0].toLongLong() * 2); }});
    EXPECT_EQ(eval("TWICEIT(4)", s), QStringLiteral("8"));
    EXPECT_EQ(eval("twiceit(4)", s), QStringLiteral("8"));
    // The translation functions match exactly.
    EXPECT_NE(TReportFunctions::find(QStringLiteral("_1")), nullptr);
    // An unknown name gives a null pointer, not an exception, so the result has to be tested
    // before use.
    EXPECT_EQ(TReportFunctions::find(QStringLiteral("_4")), nullptr);
    const TReportFunction* f = TReportFunctions::find(QStringLiteral("_"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->category, QStringLiteral("Plinn"));
    EXPECT_EQ(f->declaration, QStringLiteral("function _(const value : string) : string;"));
    EXPECT_EQ(f->description, QStringLiteral("Function returns argument translation."));
}

// The templates' quantity cells: FormatFloat groups the whole part by the
// format's blanks and IIF leaves a zero out.
TEST(ReportExpression, FormatFloatGroupsByBlanksAndIifChooses)
{
    FakeScope s;
    const QString point = LocaleFormatSettings().decimalSeparator;
    struct Case {
        double value;
        QString printed;
    };
    // A # prints nothing where there is no digit for it, while the 0 forces one: 5 gets no leading
    // blanks and no separator, 0.25 keeps its zero, and -1234 has its minus right before the first
    // digit.
    for (const Case& c : {Case{1234567.5, QStringLiteral("1 234 567") + point + u'5'}, Case{5, QStringLiteral("5")},
                          Case{0.25, QStringLiteral("0") + point + QStringLiteral("25")}, Case{0, QStringLiteral("0")},
                          Case{-1234, QStringLiteral("-1 234")}, Case{999, QStringLiteral("999")}}) {
        s.vars[QStringLiteral("Q")] = c.value;
        EXPECT_EQ(eval("FormatFloat('### ### ##0.##', <Q>)", s), c.printed) << c.value;
    }
    s.vars[QStringLiteral("Q")] = 0.0;
    EXPECT_EQ(eval("IIF(<Q> = 0, '', FormatFloat('### ### ##0.##', <Q>))", s), "");
    s.vars[QStringLiteral("Q")] = 12.0;
    EXPECT_EQ(eval("IIF(<Q> = 0, '', FormatFloat('### ### ##0.##', <Q>))", s), "12");
    s.vars[QStringLiteral("T")] = QString();
    EXPECT_EQ(eval("iif(<T>, 'есть', 'нет')", s), "нет");
}

// A blank part of a text is left out by testing its trimmed value; null reads
// as an empty text.
TEST(ReportExpression, TrimAndLowerCase)
{
    FakeScope s;
    s.vars[QStringLiteral("T")] = QStringLiteral("  Декабрь 2026 г. ");
    EXPECT_EQ(eval("Trim(<T>)", s), QStringLiteral("Декабрь 2026 г."));
    EXPECT_EQ(eval("lowercase(Trim(<T>))", s), QStringLiteral("декабрь 2026 г."));
    s.vars[QStringLiteral("T")] = QStringLiteral("   ");
    // Three blanks trim to an empty text, which counts as false. Without Trim they would count as
    // true and the label would be printed with only blanks after it.
    EXPECT_EQ(eval("IIF(Trim(<T>), ', ИНН ' + <T>, '')", s), QString());
    s.vars[QStringLiteral("T")] = QVariant();
    EXPECT_EQ(eval("Trim(<T>)", s), QString());
}
