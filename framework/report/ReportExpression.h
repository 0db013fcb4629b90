#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace zx {

struct TReportExprNode;

// What an expression reads: the report's variables, the fields of its data
// sets and the sums over a master data band's rows.
class TReportScope {
public:
    virtual ~TReportScope() = default;
    // found = false when the report has no such variable.
    virtual QVariant variable(const QString& name, bool& found) = 0;
    // Raises when the data set or the field is unknown.
    virtual QVariant fieldValue(const QString& dataSet, const QString& field) = 0;
    // Calls each(row) for every row of the data band being summed; raises
    // when there is none (an aggregate outside a footer).
    virtual void forEachAggregateRow(const std::function<void()>& each) = 0;
    // Told of the characters each joining of texts copies, so that a report
    // can bound its work.
    virtual void charge(qsizetype /*characters*/) {}
};

// A parsed expression: literals ('text', 12, 1.5), variables (<Name> or Name),
// fields (<table."field">, table."field"), function calls, + - * / div mod,
// comparisons, and, or, not, and the aggregates SUM(expr) and COUNT().
class TReportExpression {
public:
    // Raises "Ошибка в выражении «text»: why".
    explicit TReportExpression(const QString& text);
    ~TReportExpression();
    TReportExpression(TReportExpression&&) noexcept;
    TReportExpression& operator=(TReportExpression&&) noexcept;

    const QString& text() const { return m_text; }
    QVariant evaluate(TReportScope& scope) const;

    // Evaluates the "[...]" parts of a text object's text.
    static QString expandText(const QString& text, TReportScope& scope);
    // The same with the caller's evaluation of each part (a cache of parsed
    // expressions, say).
    static QString expandText(const QString& text, const std::function<QVariant(const QString&)>& evaluate);

private:
    QString m_text;
    std::unique_ptr<TReportExprNode> m_root;
};

// A report script function.
struct TReportFunction {
    QString name;
    bool caseInsensitive = false;
    int minArgs = 0;
    int maxArgs = 0;
    QString category;
    QString declaration;
    QString description;
    std::function<QVariant(const QVariantList&)> call;
};

// The functions report expressions call. "_", "_1", "_2" and "_3" are always
// there; a higher layer adds its own at program start.
class TReportFunctions {
public:
    // Replaces a function of the same name.
    static void registerFunction(const TReportFunction& function);
    static const TReportFunction* find(const QString& name);
    static std::vector<TReportFunction> all();
};

// The text a value prints as: numbers with the locale's decimal separator,
// dates in the locale's short format, null as nothing.
QString ReportValueText(const QVariant& value);

} // namespace zx
