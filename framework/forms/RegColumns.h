#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zx {

class TSelection;

// One resource of a register: what adds to the balance and what takes from
// it, per movement, and the base name of the four result fields.
struct TResourcePair {
    QString inExpr;
    QString outExpr;
    QString name;
};

// Kinds of register columns, by their stored numbers.
constexpr int rctExpression = 0;
constexpr int rctLookup = 1;
constexpr int rctJoin = 2;

// A column of the register form: a grouping, additional or hidden field, or
// one of a resource's four columns.
class TRegColumn {
public:
    int columnType = rctExpression;
    // An expression over "Main.<field>" (kind 0), a lookup pair (kind 1) or a
    // join chain (kind 2).
    QString expression;
    // The result field; set to the alias the selection gave when selected.
    QString alias;
    // "Caption | Band" puts the column under a band.
    QString caption;
    // The register's dimensions the expression refers to.
    QStringList dimensions;
};

using TRegColumnPtr = std::shared_ptr<TRegColumn>;

// A group of register columns. The grouping tree moves columns between the
// groups, so a column is shared by the group it was added to and the group
// the user put it in.
class TRegColumns {
public:
    // knownDimensions: the register's dimensions, looked up when columns are
    // added; not owned, may be null (no dimensions recognised).
    explicit TRegColumns(const QStringList* knownDimensions = nullptr) : m_dimensions(knownDimensions) {}

    int count() const { return int(m_items.size()); }
    TRegColumn* item(int index) const { return m_items[size_t(index)].get(); }
    const std::vector<TRegColumnPtr>& items() const { return m_items; }
    void clear() { m_items.clear(); }
    void append(TRegColumnPtr column) { m_items.push_back(std::move(column)); }

    TRegColumn* addColumn(const QString& expression, const QString& alias, const QString& caption);
    TRegColumn* addModalColumn(const QString& expression, const QString& alias, const QString& caption);
    TRegColumn* addLJColumn(const QString& expression, const QString& alias, const QString& caption);

    // The column into the selection (setting its alias to the one given),
    // then a plain "Main.<dimension>" column for every dimension it refers to
    // that the selection does not show yet.
    static void putColumnToSelection(TRegColumn& column, TSelection& selection);
    void putToSelection(TSelection& selection) const;

    // The dimensions a plain expression refers to: top-level words that read
    // "Main." and a known dimension (ignoring the dimension's case, not the
    // alias's); parenthesised words are opened.
    static QStringList expressionDimensions(const QString& expression, const QStringList& known);
    // The dimension the first word of a lookup pair or join chain names.
    static QStringList specDimensions(const QString& spec, const QStringList& known);

private:
    TRegColumn* add(int type, const QString& expression, const QString& alias, const QString& caption,
                    QStringList dimensions);

    const QStringList* m_dimensions;
    std::vector<TRegColumnPtr> m_items;
};

// The name as it stands in the list, ignoring case; empty when absent.
QString FindDimension(const QStringList& known, const QString& name);

} // namespace zx
