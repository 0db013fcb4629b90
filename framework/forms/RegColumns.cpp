/*
 * Keeps groups of register columns and places them in a selection. Adding a column works out its
 * dimensions and, where possible, a missing alias from its text. Placing it replaces the alias
 * with the one the selection gave and adds the dimensions as columns of their own. Code that finds
 * result fields by alias must therefore run after that step. The list of known dimensions is read
 * at the moment a column is added, so it has to be filled by then.
 */
#include "framework/forms/RegColumns.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/ExpressionParser.h"
#include "core/text/TextHelpers.h"

namespace zx {

QString FindDimension(const QStringList& known, const QString& name)
{
    for (const QString& d : known)
        if (IsSameText(d, name))
            return d;
    return QString();
}

namespace {

// An empty name is skipped, so the result of a failed FindDimension can be passed in directly.
void appendOnce(QStringList& list, const QString& name)
{
    if (!name.isEmpty() && FindDimension(list, name).isEmpty())
        list << name;
}

// Nested calls share found, so a dimension used at several depths is listed once, at its first
// appearance.
void scanTokens(const QString& text, const QStringList& known, QStringList& found, int depth)
{
    // Hostile nesting must not run the stack dry; real expressions nest a few levels.
    if (depth > 64)
        return;
    TExpressionParser parser;
    parser.parse(text);
    static const QString mainPrefix = QStringLiteral("Main.");
    for (const QString& raw : parser.tokens()) {
        const QString token = raw.trimmed();
        if (!token.contains(u'.') || !token.contains(QStringLiteral("Main")))
            continue;
        // The outer parentheses are cut off and the inside is parsed anew: "(Main.qty)" is scanned
        // as "Main.qty".
        if (token.startsWith(u'(') && token.endsWith(u')')) {
            scanTokens(token.mid(1, token.size() - 2), known, found, depth + 1);
            continue;
        }
        // The alias is matched as written: "main.firm_id" is not the source's field.
        if (token.startsWith(mainPrefix))
            appendOnce(found, FindDimension(known, token.mid(mainPrefix.size())));
    }
}

} // namespace

QStringList TRegColumns::expressionDimensions(const QString& expression, const QStringList& known)
{
    QStringList found;
    scanTokens(expression, known, found, 0);
    return found;
}

// "Main.firm_id firms.name" gives the first word "Main.firm_id" and then "firm_id". Unlike in
// expressions, the text before the dot is not checked.
QStringList TRegColumns::specDimensions(const QString& spec, const QStringList& known)
{
    const QString first = spec.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
    const qsizetype dot = first.indexOf(u'.');
    const QString dim = FindDimension(known, dot >= 0 ? first.mid(dot + 1) : first);
    return dim.isEmpty() ? QStringList() : QStringList{dim};
}

// The returned pointer is not owned by the caller; it lives as long as some group holds the
// column.
TRegColumn* TRegColumns::add(int type, const QString& expression, const QString& alias, const QString& caption,
                             QStringList dimensions)
{
    auto c = std::make_shared<TRegColumn>();
    QString a = alias;
    // The alias the selection will give, known before the first refresh so
    // that a stored arrangement finds the column by it.
    if (a.isEmpty()) {
        // An expression must be a simple column as a whole, while for the other kinds only the
        // first word counts. If that source is not simple, the alias stays empty until the column
        // is selected.
        const QString source = type == rctExpression
            ? expression.trimmed()
            : expression.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (TSelection::IsSimpleColumn(source)) {
            a = TSelection::GetColumnField(source);
            // A field "firm_id" gives a lookup or join column the alias "firm", but a plain
            // expression keeps "firm_id".
            if (type != rctExpression && a.endsWith(QStringLiteral("_id"), Qt::CaseInsensitive))
                a.chop(3);
        }
    }
    c->columnType = type;
    c->expression = expression;
    c->alias = a;
    c->caption = caption;
    c->dimensions = std::move(dimensions);
    m_items.push_back(c);
    return c.get();
}

TRegColumn* TRegColumns::addColumn(const QString& expression, const QString& alias, const QString& caption)
{
    return add(rctExpression, expression, alias, caption,
               m_dimensions ? expressionDimensions(expression, *m_dimensions) : QStringList());
}

TRegColumn* TRegColumns::addModalColumn(const QString& expression, const QString& alias, const QString& caption)
{
    return add(rctLookup, expression, alias, caption,
               m_dimensions ? specDimensions(expression, *m_dimensions) : QStringList());
}

TRegColumn* TRegColumns::addLJColumn(const QString& expression, const QString& alias, const QString& caption)
{
    return add(rctJoin, expression, alias, caption,
               m_dimensions ? specDimensions(expression, *m_dimensions) : QStringList());
}

// The alias is written back because the selection may return another one than was asked for. On a
// repeated call the alias from the previous selection is the one requested.
void TRegColumns::putColumnToSelection(TRegColumn& column, TSelection& selection)
{
    switch (column.columnType) {
    case rctExpression:
        column.alias = selection.addCol(column.expression, column.alias)->alias;
        break;
    case rctLookup:
        column.alias = selection.AddModalColumn(column.expression, column.alias).nameAlias;
        break;
    case rctJoin:
        column.alias = selection.AddLJColumn(column.expression, column.alias)->alias;
        break;
    default:
        throw Error(QStringLiteral("Unknown column type %1 (TRegColumns.putColumnToSelection).")
                        .arg(column.columnType));
    }
    // The register statement names its aggregation "Main" whatever the source is.
    const QString mainAlias = QStringLiteral("Main");
    // Two columns that share a dimension add it once, since the second finds it already there.
    for (const QString& d : column.dimensions)
        if (!selection.columnExists(d))
            selection.addCol(mainAlias + u'.' + d, d);
}

// Although const, this changes the columns' aliases, and every group sharing a column sees the new
// one.
void TRegColumns::putToSelection(TSelection& selection) const
{
    for (const auto& c : m_items)
        putColumnToSelection(*c, selection);
}

} // namespace zx
