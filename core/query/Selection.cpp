/*
 * Builds select statements out of columns, left joins, conditions and parameters, and loads their
 * rows into bound tables for a selection and its tree of details. Lookup specs are split into
 * tokens, turned into joins by addLeftJoin and end as ordinary columns in addCol, so getSQL only
 * has to write out the collected lists. selectFromDB prepares one statement per bound selection,
 * master before detail, copies each into its table and sends all the tables in one call. A master
 * writes m_linkWhere into a detail just before that detail's text is built. Set "from" before
 * adding lookup columns whose source names no table, because the parent alias is then read from
 * it.
 */
#include "core/query/Selection.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/ExpressionParser.h"
#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/SqlText.h"
#include "core/text/TextHelpers.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>

namespace zx {

namespace {

// Doubles inner quotes so the text cannot end the literal early: O'Brien becomes 'O''Brien'.
QString quotedLiteral(const QString& text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// The conversion itself is the test: text that StrToInt64 refuses with ConvertError is not an
// integer, and the exception stops here.
bool readsAsInteger(const QString& text)
{
    try {
        (void)StrToInt64(text);
        return true;
    } catch (const ConvertError&) {
        return false;
    }
}

// A key as a literal of the key's own kind: numbers bare, anything else quoted.
QString keyLiteral(const QString& key)
{
    // Key "12" gives 12, while "A-7" gives 'A-7'.
    return readsAsInteger(key) ? key : quotedLiteral(key);
}

// Makes a lookup's default alias from its link field: "firm_id" gives "firm". The case of the
// suffix does not matter, and other names come back unchanged.
QString cutIdSuffix(const QString& name)
{
    if (name.endsWith(QStringLiteral("_id"), Qt::CaseInsensitive))
        return name.left(name.size() - 3);
    return name;
}

// The simple-column test and its parts look at the text with the blanks that
// pad a "." taken out, so "Main .  name" is the column Main.name.
QString withoutBlanksAroundDots(const QString& text)
{
    const QString t = text.trimmed();
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // A run of blanks is judged as a whole: it is dropped if a dot stands on either side and
        // otherwise kept at full length. Kept blanks matter, since IsSimpleColumn rejects text
        // that still contains one.
        if (c == u' ') {
            qsizetype j = i;
            while (j < t.size() && t[j] == u' ')
                ++j;
            const bool afterDot = !out.isEmpty() && out.back() == u'.';
            const bool beforeDot = j < t.size() && t[j] == u'.';
            if (!afterDot && !beforeDot)
                out += t.mid(i, j - i);
            // The loop's own increment then lands on j, the first character after the run.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Writes a field value as an SQL literal for decodeModalWhere. The caller deals with null and
// empty text first; types without a case of their own are written as 64-bit integers.
QString valueForCondition(const TJValue& v)
{
    switch (v.type()) {
    case TJValueType::Text:
        return quotedLiteral(v.toString());
    case TJValueType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::Currency:
        // The fixed settings keep the number's form independent of the user's regional settings,
        // as SQL text needs.
        return Format(QStringLiteral("%g"), {v.toDouble()}, FixedFormatSettings());
    case TJValueType::DateTime:
        return DateTimeToSQL(v.toDateTime());
    default:
        return QString::number(v.toInt64());
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Columns

TSelectionColumn::TSelectionColumn(QString expression_, QString alias_, QString postedField_, QString defaultValue_)
    : expression(std::move(expression_)), alias(std::move(alias_)), postedField(std::move(postedField_)),
      defaultValue(std::move(defaultValue_))
{
}

// Band "Address" with caption "City" gives "Address.City"; without a band the caption stands
// alone.
QString GetColumnFullCaption(const TSelectionColumn& column)
{
    return column.band.isEmpty() ? column.caption : column.band + u'.' + column.caption;
}

TSelection::TSelection() = default;

// Unbinds the table, which may outlive the selection and would otherwise keep a pointer to it.
TSelection::~TSelection()
{
    setTable(nullptr);
}

void TSelection::setTable(TJTable* table)
{
    // A table keeps pointing at the selection that built it last; the one it
    // leaves must not keep a link that would dangle.
    if (m_table && m_table != table)
        m_table->unbindSelection(this);
    // The new link is stored before bindSelection runs, so the table finds this selection already
    // pointing at it.
    m_table = table;
    if (table)
        table->bindSelection(this);
}

// Only forgets the pointer and does not call back into the table. A table that has since been
// replaced is ignored, so the current link survives.
void TSelection::tableDestroyed(const TJTable* table)
{
    if (m_table == table)
        m_table = nullptr;
}

// Pairs are in column order and go by alias; columns without a default are left out.
QList<TSelectionDefault> TSelection::columnDefaults() const
{
    QList<TSelectionDefault> list;
    for (const auto& c : m_columns)
        if (!c->defaultValue.isEmpty())
            list.push_back(TSelectionDefault{c->alias, c->defaultValue});
    return list;
}

// Throws if the alias is unknown or if the column's expression is not a simple column.
QString TSelection::columnField(const QString& alias) const
{
    return GetColumnField(getColumnExpression(alias));
}

// Resets the statement's own description only. The bound table, the details, recordId, linkField,
// separator and timeout keep their values.
void TSelection::clear()
{
    from.clear();
    where.clear();
    additionalWhere.clear();
    having.clear();
    orderBy.clear();
    // "id" is the key alias that a cleared selection starts from, not an empty name.
    keyField = QStringLiteral("id");
    tableName.clear();
    treeMode = false;
    m_columns.clear();
    m_params.clear();
    m_leftJoins.clear();
    m_modalPairs.clear();
    m_calcFields.clear();
}

// Copies the statement's description. The table binding, the details and recordId stay those of
// the target, and the target's parameters are removed by clear().
void TSelection::assign(const TSelection& source)
{
    // Without this check clear() would wipe the source before it is read.
    if (&source == this)
        return;
    clear();
    from = source.from;
    where = source.where;
    additionalWhere = source.additionalWhere;
    having = source.having;
    orderBy = source.orderBy;
    keyField = source.keyField;
    tableName = source.tableName;
    treeMode = source.treeMode;
    // Each column is cloned, because a selection owns its columns and changes to one must not show
    // in the other.
    for (const auto& c : source.m_columns)
        m_columns.push_back(std::make_unique<TSelectionColumn>(*c));
    m_leftJoins = source.m_leftJoins;
    m_modalPairs = source.m_modalPairs;
    m_calcFields = source.m_calcFields;
}

// The returned pointer belongs to the selection. It stays valid while further columns are added,
// since each column is a separate heap object, and ends with clear().
TSelectionColumn* TSelection::addCol(const QString& expression, const QString& alias, const QString& postedField,
                                     const QString& defaultValue)
{
    // An expression such as "count(*)" needs an explicit alias, because GetColumnField throws for
    // anything but a simple column.
    const QString a = alias.isEmpty() ? GetColumnField(expression) : alias;
    // "*" means "post to the column's own field": Main.name is then posted as "name". It too
    // requires a simple expression.
    const QString posted = postedField == u"*" ? GetColumnField(expression) : postedField;
    if (columnExists(a))
        throw Error(QStringLiteral("Column \"%1\" already exists (TSelection.addCol).").arg(a));
    m_columns.push_back(std::make_unique<TSelectionColumn>(expression, a, posted, defaultValue));
    return m_columns.back().get();
}

// Cuts a spec at the separator, a blank if none is set. With keepBraces, separators inside {...}
// do not cut, so a condition may contain blanks.
QStringList TSelection::splitSpec(const QString& spec, bool keepBraces) const
{
    const QString sep = separator.isEmpty() ? QStringLiteral(" ") : separator;
    QStringList tokens;
    QString rest = spec.trimmed();
    while (!rest.isEmpty()) {
        qsizetype at = -1;
        if (keepBraces) {
            int depth = 0;
            for (qsizetype i = 0; i < rest.size(); ++i) {
                if (rest[i] == u'{')
                    ++depth;
                else if (rest[i] == u'}' && depth > 0)
                    --depth;
                else if (depth == 0 && QStringView(rest).mid(i).startsWith(sep)) {
                    at = i;
                    break;
                }
            }
        } else {
            at = rest.indexOf(sep);
        }
        // No further separator: the remainder is the last token. With keepBraces an unclosed "{"
        // also leads here, as the depth never returns to zero.
        if (at < 0) {
            tokens << rest;
            break;
        }
        tokens << rest.left(at);
        // Trimming the remainder makes several blanks between tokens count as one separator.
        rest = rest.mid(at + sep.size()).trimmed();
    }
    return tokens;
}

// The spec is a source followed by triples of table, key and field. "Main.firm_id tbFirm id name"
// joins tbFirm on id = Main.firm_id and adds tbFirm__Dict.name as column "firm". More triples lead
// on from table to table.
TSelectionColumn* TSelection::AddLJColumn(const QString& spec, const QString& alias, const QString& postedField,
                                          const QString& wrapper)
{
    const QStringList tokens = splitSpec(spec, false);
    // One source plus whole triples means 4, 7, 10 and so on tokens.
    if (tokens.size() < 4 || (tokens.size() - 1) % 3 != 0)
        throw Error(QStringLiteral("Number of params in Value string is wrong (TSelection.AddLJColumn)."));
    const QString source = tokens[0];
    const QString a = alias.isEmpty() ? cutIdSuffix(GetColumnField(source)) : alias;
    const QString posted = postedField == u"*" ? GetColumnField(source) : postedField;
    // Checked here as well as in addCol, so that a duplicate alias is refused before any join has
    // been added.
    if (columnExists(a))
        throw Error(QStringLiteral("Column \"%1\" already exists (TSelection.addLJCol).").arg(a));

    QString parentAlias;
    QString parentField;
    const bool simple = IsSimpleColumn(source);
    if (simple)
        parentAlias = GetColumnTable(source);
    // A source without a table name, such as "firm_id", is taken to belong to the main table of
    // "from".
    if (parentAlias.isEmpty())
        parentAlias = GetMainTableAlias(from);
    if (parentAlias.isEmpty())
        throw Error(QStringLiteral("Can not define ParentTable (TSelection.AddLJColumn)."));
    if (simple) {
        // For a simple source the parent is kept as alias and field apart, which lets addLeftJoin
        // recognise an equal join.
        parentField = GetColumnField(source);
    } else {
        // The key is compared with the source expression itself.
        parentAlias.clear();
        parentField = source.trimmed();
    }

    QString lastField;
    // Each pass joins one table to the one before it. The third token of a triple is the link to
    // the next table or, in the last triple, the field that is shown.
    for (qsizetype i = 1; i + 2 < tokens.size(); i += 3) {
        const TLeftJoin join = addLeftJoin(tokens[i].trimmed(), tokens[i + 1].trimmed(), parentAlias, parentField, false);
        parentAlias = join.alias;
        parentField = tokens[i + 2].trimmed();
        lastField = parentField;
    }

    // The wrapper is put around the column at "|": "upper(|)" gives upper(tbFirm__Dict.name).
    // Without "|" the whole wrapper goes in front.
    QString prefix = wrapper;
    QString suffix;
    const qsizetype bar = wrapper.indexOf(u'|');
    if (bar >= 0) {
        prefix = wrapper.left(bar);
        suffix = wrapper.mid(bar + 1);
    }
    return addCol(prefix + parentAlias + u'.' + lastField + suffix, a, posted, QString());
}

// Adds two columns for one lookup, the shown name and the id behind it, and records them as a
// pair. "Main.firm_id tbFirm{closed = 0|folder = 1} id name" gives name alias "firm", id alias
// "firm_id", where "closed = 0" and folderWhere "folder = 1".
TModalPair TSelection::AddModalColumn(const QString& spec, const QString& alias, const QString& postedField)
{
    const QStringList tokens = splitSpec(spec, true);
    // One source and one triple only; unlike AddLJColumn, a chain of tables is refused.
    if (tokens.size() != 4)
        throw Error(QStringLiteral("Number of params in Value string is wrong (TSelection.AddModalColumn)."));
    const QString source = tokens[0];
    const QString a = alias.isEmpty() ? cutIdSuffix(GetColumnField(source)) : alias;
    const QString posted = postedField == u"*" ? GetColumnField(source) : postedField;

    QString table = tokens[1];
    QString condition;
    const qsizetype brace = table.indexOf(u'{');
    if (brace >= 0) {
        if (!table.endsWith(u'}'))
            throw Error(QStringLiteral(
                "Second parameter must have format <Table name>[{<Where-condition>}] (TSelection.AddLookupCol)."));
        // The length leaves out both braces: for "tb{x=1}" the size is 7 and the brace is at 2, so
        // 3 characters, "x=1", are taken.
        condition = table.mid(brace + 1, table.size() - brace - 2);
        table = table.left(brace);
    }

    // The spec is put together again without the condition, using the same separator that
    // AddLJColumn will split it by.
    const QString sep = separator.isEmpty() ? QStringLiteral(" ") : separator;
    AddLJColumn(QStringList{source, table, tokens[2], tokens[3]}.join(sep), a, QString(), QString());
    // The id column carries the posted field, and the name column above was given none. Its alias
    // is made after the name column exists, so the two cannot collide.
    TSelectionColumn* idColumn = addCol(source, makeColumnAlias(source), posted, QString());

    TModalPair pair;
    pair.idAlias = idColumn->alias;
    pair.nameAlias = a;
    // The part before "|" is the condition for rows, the part after it the one for folders;
    // without "|" folderWhere stays empty.
    const qsizetype bar = condition.indexOf(u'|');
    if (bar >= 0) {
        pair.where = condition.left(bar);
        pair.folderWhere = condition.mid(bar + 1);
    } else {
        pair.where = condition;
    }
    m_modalPairs.push_back(pair);
    return pair;
}

// Returns the stored field itself, so a caller can set flags on it directly, as the document
// helpers below do. Names are not checked for duplicates; findCalcField returns the first match.
TCalcField& TSelection::addCalcField(const QString& name, TFieldType fieldType, int size, int precision,
                                     const QString& displayFormat)
{
    TCalcField f;
    f.name = name;
    f.fieldType = fieldType;
    f.size = size;
    f.precision = precision;
    f.displayFormat = displayFormat;
    m_calcFields.push_back(f);
    return m_calcFields.back();
}

namespace {

// A blank condition gives the bare table name, so no empty braces reach AddModalColumn.
QString tableWithCondition(const QString& table, const QString& condition)
{
    const QString c = condition.trimmed();
    return c.isEmpty() ? table : table + u'{' + c + u'}';
}

} // namespace

// Adds a calculated field named by the prefix and the columns prefix_docNo, prefix_docId and so
// on. The source must contain no inner blanks, since the blank is the separator here. The guard
// puts the caller's separator back even if one of the calls throws.
void TSelection::addDocJournColumns(const QString& source, const QString& condition, const QString& prefix,
                                    const QString& postedField)
{
    // The document specs are written with single blanks; the selection's own
    // separator is set aside while they are read.
    const auto restore = qScopeGuard([this, saved = separator] { separator = saved; });
    separator = QStringLiteral(" ");
    addCalcField(prefix, TFieldType::String, 100, 0).docWithAmount = true;
    const QString src = source.trimmed();
    AddModalColumn(src + u' ' + tableWithCondition(QStringLiteral("tbDocJourn"), condition) + QStringLiteral(" id docNo"),
                   prefix + QStringLiteral("_docNo"), postedField);
    // These specs repeat the table, key and source used by the modal column, so addLeftJoin
    // returns the same join and tbDocJourn is joined once for all of them.
    const QString journ = src + QStringLiteral(" tbDocJourn id ");
    AddLJColumn(journ + QStringLiteral("docId"), prefix + QStringLiteral("_docId"));
    AddLJColumn(journ + QStringLiteral("docDt"), prefix + QStringLiteral("_docDt"));
    AddLJColumn(journ + QStringLiteral("table_id"), prefix + QStringLiteral("_table_id"));
    // Goes one table further: the journal's table_id is the link to tbTable, whose caption is
    // shown.
    AddLJColumn(journ + QStringLiteral("table_id tbTable id caption"), prefix + QStringLiteral("_table_caption"));
    AddLJColumn(journ + QStringLiteral("amount"), prefix + QStringLiteral("_amount"));
    AddLJColumn(journ + QStringLiteral("currency_id tbCurrency id name"), prefix + QStringLiteral("_currency"));
}

// Like addDocJournColumns, but it reads number and date straight from the given document table.
// Both columns share one join, and the source and table must contain no inner blanks.
void TSelection::addDocColumns(const QString& source, const QString& docTable, const QString& condition,
                               const QString& prefix, const QString& postedField)
{
    // The document specs are written with single blanks; the selection's own
    // separator is set aside while they are read.
    const auto restore = qScopeGuard([this, saved = separator] { separator = saved; });
    separator = QStringLiteral(" ");
    addCalcField(prefix, TFieldType::String, 50, 0).docNoAndDate = true;
    const QString src = source.trimmed();
    const QString table = docTable.trimmed();
    AddModalColumn(src + u' ' + tableWithCondition(table, condition) + QStringLiteral(" id docNo"),
                   prefix + QStringLiteral("_docNo"), postedField);
    AddLJColumn(src + u' ' + table + QStringLiteral(" id docDt"), prefix + QStringLiteral("_docDt"));
}

// The selection keeps ownership of the returned column.
TSelectionColumn* TSelection::getColumn(int index) const
{
    if (index < 0 || index >= getColumnCount())
        throw Error(QStringLiteral("Index is out of bounds (TSelection.getColumn)."));
    return m_columns[size_t(index)].get();
}

// The lookup that does not throw; getColumnByAlias and getColumnExpression turn a miss into an
// error.
TSelectionColumn* TSelection::findColumn(const QString& alias) const
{
    for (const auto& c : m_columns)
        if (IsSameText(c->alias, alias))
            return c.get();
    return nullptr;
}

TCalcField* TSelection::findCalcField(const QString& name)
{
    for (TCalcField& f : m_calcFields)
        if (IsSameText(f.name, name))
            return &f;
    return nullptr;
}

bool TSelection::columnExists(const QString& alias) const
{
    return findColumn(alias) != nullptr;
}

TSelectionColumn* TSelection::getColumnByAlias(const QString& alias) const
{
    TSelectionColumn* c = findColumn(alias);
    if (!c)
        throw Error(QStringLiteral("Column alias \"%1\"not found.").arg(alias));
    return c;
}

QString TSelection::getColumnExpression(const QString& alias) const
{
    const TSelectionColumn* c = findColumn(alias);
    if (!c)
        throw Error(QStringLiteral("Column alias \"%1\" not found.").arg(alias));
    return c->expression;
}

// Compares the expression text as it was given to addCol: blanks around a dot are not evened out,
// so "Main . id" does not find "Main.id". The first match wins.
TSelectionColumn* TSelection::getColumnByExpression(const QString& expression) const
{
    for (const auto& c : m_columns)
        if (IsSameText(c->expression, expression))
            return c.get();
    throw Error(QStringLiteral("Column \"%1\" not found.").arg(expression));
}

QString TSelection::getAliasByExpression(const QString& expression) const
{
    return getColumnByExpression(expression)->alias;
}

TSelectionColumn* TSelection::getColumnByCaption(const QString& band, const QString& caption) const
{
    for (const auto& c : m_columns)
        if (IsSameText(c->band, band) && IsSameText(c->caption, caption))
            return c.get();
    const QString name = band.isEmpty() ? caption : band + u'.' + caption;
    throw Error(QStringLiteral("Column \"%1\" not found (TSelection.getColumnByCaption).").arg(name));
}

bool TSelection::hasBands() const
{
    return std::any_of(m_columns.begin(), m_columns.end(), [](const auto& c) { return !c->band.isEmpty(); });
}

// Appends to the caller's list in column order. Entries already in the list are kept and also
// prevent a band from being added again.
void TSelection::getBands(QStringList& list) const
{
    for (const auto& c : m_columns)
        if (!c->band.isEmpty() && !IsTextInList(c->band, list))
            list << c->band;
}

// Main.id gives "id", then "id1", "id2" while earlier ones are taken. An expression that is not a
// simple column starts from "Expr".
QString TSelection::makeColumnAlias(const QString& expression) const
{
    const QString base = IsSimpleColumn(expression) ? GetColumnField(expression) : QStringLiteral("Expr");
    QString alias = base;
    for (int n = 1; columnExists(alias); ++n)
        alias = base + QString::number(n);
    return alias;
}

// ---------------------------------------------------------------------------
// Joins and lookup pairs

QString TSelection::makeJoinAlias(const QString& table) const
{
    // dbo.tbFirm becomes tbFirm__Dict, and a second, different join of that table tbFirm__Dict1.
    // The owner has to go, since a dot cannot be part of the alias.
    const QString base = StripOwner(table) + QStringLiteral("__Dict");
    QString alias = base;
    for (int n = 1; findLeftJoin(alias); ++n)
        alias = base + QString::number(n);
    return alias;
}

// Returns an existing join when table, key and parent all match, so several columns can read from
// one join. userField is not compared: a reused join keeps the flag it was created with.
TLeftJoin TSelection::addLeftJoin(const QString& table, const QString& key, const QString& parentAlias,
                                  const QString& parentField, bool userField)
{
    for (const TLeftJoin& j : m_leftJoins)
        if (IsSameText(j.table, table) && IsSameText(j.parentAlias, parentAlias)
            && IsSameText(j.parentField, parentField) && IsSameText(j.keyField, key))
            return j;
    TLeftJoin j;
    j.table = table;
    j.alias = makeJoinAlias(table);
    j.keyField = key;
    j.parentAlias = parentAlias;
    j.parentField = parentField;
    j.userField = userField;
    m_leftJoins.push_back(j);
    return j;
}

// The pointer leads into the selection's own list, so do not keep it across changes to the joins.
const TLeftJoin* TSelection::findLeftJoin(const QString& alias) const
{
    for (const TLeftJoin& j : m_leftJoins)
        if (IsSameText(j.alias, alias))
            return &j;
    return nullptr;
}

TLeftJoin TSelection::getLeftJoinByTableAlias(const QString& alias) const
{
    const TLeftJoin* j = findLeftJoin(alias);
    if (!j)
        throw Error(QStringLiteral("\"Left Join\" table for \"%1\" not found (TSelection.getLeftJoinByTableAlias).")
                        .arg(alias));
    return *j;
}

// Throws for an unknown column, for an expression that is not simple, and for a column that does
// not come from a left join.
TLeftJoin TSelection::getLeftJoinByColumnAlias(const QString& columnAlias) const
{
    return getLeftJoinByTableAlias(GetColumnTable(getColumnExpression(columnAlias)));
}

// Returns null where getLeftJoinByColumnAlias throws. A wrapped column such as
// upper(tbFirm__Dict.name) is not simple and so also gives null.
const TLeftJoin* TSelection::findLeftJoinByColumnAlias(const QString& columnAlias) const
{
    const TSelectionColumn* c = findColumn(columnAlias);
    if (!c || !IsSimpleColumn(c->expression))
        return nullptr;
    return findLeftJoin(GetColumnTable(c->expression));
}

const TModalPair* TSelection::findModalPair(const QString& nameAlias) const
{
    for (const TModalPair& p : m_modalPairs)
        if (IsSameText(p.nameAlias, nameAlias))
            return &p;
    return nullptr;
}

TModalPair TSelection::getModalPairByAlias(const QString& nameAlias) const
{
    const TModalPair* p = findModalPair(nameAlias);
    if (!p)
        throw Error(QStringLiteral("Modal pair for \"%1\" not found (TSelection.getModalPairByAlias).").arg(nameAlias));
    return *p;
}

// Finds the table behind an alias, first among the added left joins, then in the tokens of "from".
QString TSelection::getTableForAlias(const QString& alias) const
{
    if (const TLeftJoin* j = findLeftJoin(alias))
        return j->table;
    TExpressionParser parser;
    parser.parse(from);
    const int i = parser.indexOf(alias);
    if (i < 0)
        throw Error(QStringLiteral("Alias \"%1\" not found (TSelection.getTableForAlias).").arg(alias));
    // In "tbFirm as f" the alias is token 2 and "as" token 1, so the table is token 0.
    if (i > 1 && IsSameText(parser.getToken(i - 1), QStringLiteral("as")))
        return parser.getToken(i - 2);
    // In "tbFirm f" the token before the alias is the table, unless it is a join word, as in "join
    // tbFirm".
    if (i > 0 && !IsSameText(parser.getToken(i - 1), QStringLiteral("as")) && !IsJoinKeyword(parser.getToken(i - 1)))
        return parser.getToken(i - 1);
    // No table name stands before it, so the name found is itself the table and is returned as
    // passed in.
    return alias;
}

// Replaces @field by the record's value and @@field by the value of its master, one level up for
// each further "@". With kind = 3, "kind = @kind and x = 1" becomes "kind = 3 and x = 1".
QString TSelection::decodeModalWhere(const QString& condition, const TModalWhereRecord& record)
{
    // A name is only replaced when a character that cannot belong to it follows. The added blank
    // closes a name at the very end of the text and is trimmed off the result.
    const QString text = condition + u' ';
    QString out;
    int level = 0;
    QString name;
    for (const QChar c : text) {
        if (c == u'@') {
            ++level;
            continue;
        }
        if (level == 0) {
            out += c;
            continue;
        }
        if (IsIdentifierChar(c)) {
            name += c;
            continue;
        }
        // Level 1 stays on the record itself, so the loop takes level - 1 steps and throws if a
        // master is lacking.
        const TModalWhereRecord* r = &record;
        for (int i = 1; i < level; ++i) {
            r = r->masterRecord();
            if (!r)
                throw Error(QStringLiteral("tb.masterSource = nil (TSelection.decodeModalWhere)."));
        }
        const TJValue v = r->fieldValue(name);
        // An empty value compares as null, so "x = @x" then matches no row:
        // a chooser whose master field is not filled in offers nothing.
        if (v.isNull() || (v.isText() && v.bytes().isEmpty()))
            out += QStringLiteral("null");
        else
            out += valueForCondition(v);
        // The character that ended the name is still part of the condition and follows the value.
        out += c;
        level = 0;
        name.clear();
    }
    return out.trimmed();
}

// ---------------------------------------------------------------------------
// Parameters


void TSelection::addParam(const QString& name, const TJValue& value, TFieldType fieldType)
{
    // The list is kept sorted by name without regard to case, so the indexes of getParamByIndex
    // and getParamName follow the names and not the order of adding. The search gives both the
    // insertion point and the only place where a duplicate could stand.
    const auto pos = std::lower_bound(m_params.begin(), m_params.end(), name, [](const auto& p, const QString& n) {
        return p.first.compare(n, Qt::CaseInsensitive) < 0;
    });
    if (pos != m_params.end() && IsSameText(pos->first, name))
        throw Error(QStringLiteral("String list does not allow duplicates"));
    TJParameter p;
    // The type has to be settled first, from the value if the caller gave none, because the value
    // is then converted to that type.
    p.fieldType = fieldType == TFieldType::Unknown ? ParamFieldTypeOf(value) : fieldType;
    p.value = ParamValueOfType(value, p.fieldType);
    m_params.insert(pos, {name, p});
}

const TJParameter& TSelection::getParam(const QString& name) const
{
    for (const auto& p : m_params)
        if (IsSameText(p.first, name))
            return p.second;
    throw Error(QStringLiteral("Param \"%1\" not found (TSelection.getParam).").arg(name));
}

const TJParameter& TSelection::getParamByIndex(int index) const
{
    if (index < 0 || index >= getParamCount())
        throw Error(QStringLiteral("Index is out of bounds (TSelection.getParamByIndex)."));
    return m_params[size_t(index)].second;
}

QString TSelection::getParamName(int index) const
{
    if (index < 0 || index >= getParamCount())
        throw Error(QStringLiteral("Index is out of bounds (TSelection.getParamName)."));
    return m_params[size_t(index)].first;
}

// ---------------------------------------------------------------------------
// Details

TSelection* TSelection::addDetail(const QString& link)
{
    // The detail is owned by this selection and points back to it. The link must be the alias of
    // one of the detail's columns by the time a load is prepared, since prepareInto looks up its
    // expression.
    auto d = std::make_unique<TSelection>();
    d->m_master = this;
    d->linkField = link;
    m_details.push_back(std::move(d));
    return m_details.back().get();
}

TSelection* TSelection::getDetail(int index) const
{
    if (index < 0 || index >= getDetailCount())
        throw Error(QStringLiteral("Index is out of bounds (TSelection.getDetail)."));
    return m_details[size_t(index)].get();
}

// ---------------------------------------------------------------------------
// Text

QString TSelection::getSQL() const
{
    static const QString crlf = QStringLiteral("\r\n");
    QString sql = QStringLiteral("select") + crlf;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // The alias is always written, so result fields can be found by the names used in this
        // class.
        sql += m_columns[i]->expression + QStringLiteral(" as ") + m_columns[i]->alias;
        if (i + 1 < m_columns.size())
            sql += u',';
        sql += crlf;
    }
    if (!from.isEmpty())
        sql += QStringLiteral("from ") + from + crlf;
    for (const TLeftJoin& j : m_leftJoins) {
        sql += QStringLiteral("Left Join ") + j.table + u' ' + j.alias + QStringLiteral(" On ") + j.alias + u'.'
               + j.keyField + QStringLiteral(" = ");
        // An empty parent alias marks a source expression that AddLJColumn stored whole; it is
        // compared as it stands.
        sql += j.parentAlias.isEmpty() ? j.parentField : j.parentAlias + u'.' + j.parentField;
        sql += crlf;
    }
    // AndConditions brackets both sides, so an "or" in one condition cannot swallow the others: "a
    // = 1 or b = 2" with "c = 3" gives "(a = 1 or b = 2) AND (c = 3)".
    QString c = AndConditions(where, AndConditions(m_linkWhere, additionalWhere));
    // keyField is an alias here, so a column of that name must exist once recordId is set;
    // otherwise this throws. Alias "id" for Main.id and record 7 give "Main.id = 7".
    if (!recordId.isEmpty())
        c = AndConditions(getColumnExpression(keyField) + QStringLiteral(" = ") + keyLiteral(recordId), c);
    if (!c.isEmpty())
        sql += QStringLiteral("where ") + c + crlf;
    if (!having.isEmpty())
        sql += QStringLiteral("having ") + having + crlf;
    if (!orderBy.isEmpty())
        sql += QStringLiteral("order by ") + orderBy + crlf;
    return sql;
}

// Lists this selection's statement first and those of its details after it, depth first. With
// boundOnly, details without a table are skipped.
std::vector<TPreparedSelect> TSelection::prepareLoad(bool boundOnly)
{
    std::vector<TPreparedSelect> list;
    prepareInto(list, boundOnly);
    return list;
}

TPreparedSelect TSelection::prepareStatement() const
{
    TPreparedSelect p;
    p.selection = this;
    p.tableName = tableName;
    p.keyField = keyField;
    // Names and values are appended together, so the same index in both lists means the same
    // parameter. A marker with no parameter throws in getParam, before anything is sent.
    p.sql = BlankParamMarkers(getSQL(), [&](const QString& name) {
        p.params.push_back(getParam(name));
        p.paramNames << name;
    });
    for (const auto& c : m_columns)
        if (!c->postedField.isEmpty())
            p.postedFields << c->postedField;
    return p;
}

// Changes the details as it goes: each one's m_linkWhere is rewritten from the current recordId of
// its master.
void TSelection::prepareInto(std::vector<TPreparedSelect>& list, bool boundOnly)
{
    list.push_back(prepareStatement());
    for (const auto& d : m_details) {
        // Skipping an unbound detail skips everything below it too, even if a deeper selection has
        // a table.
        if (boundOnly && !d->m_table)
            continue;
        // Without a master record there are no detail rows; comparing an
        // integer link with '' is refused by the server's database.
        d->m_linkWhere = recordId.isEmpty()
            ? d->getColumnExpression(d->linkField) + QStringLiteral(" is null and 1 = 0")
            : d->getColumnExpression(d->linkField) + QStringLiteral(" = ") + keyLiteral(recordId);
        // Must come after m_linkWhere is set, because getSQL reads it for the detail's where
        // clause.
        d->prepareInto(list, boundOnly);
    }
}

// An unknown alias gives an empty caption and not an error; columnChangesOnEveryWrite likewise
// answers false.
QString TSelection::columnCaption(const QString& alias) const
{
    const TSelectionColumn* column = findColumn(alias);
    return column ? column->caption : QString();
}

bool TSelection::columnChangesOnEveryWrite(const QString& alias) const
{
    const TSelectionColumn* column = findColumn(alias);
    return column && column->changesOnEveryWrite;
}

// Loads this selection and its bound details together, then moves each detail table back to the
// row it stood on. The selection needs a table, and that table a client, whose connection serves
// the whole load.
void TSelection::selectFromDB(TCustomAccessValidator* validator)
{
    if (!m_table)
        throw Error(QStringLiteral("Table is not specified (TSelection.selectFromDB)."));
    TJTransport* client = m_table->JClient;
    if (!client)
        throw Error(QStringLiteral("Property JClient is not defined (TJTable.selectFromDB)."));

    // Every statement is built, and every parameter found, before any table
    // is changed or anything sent.
    const std::vector<TPreparedSelect> statements = prepareLoad(true);

    // The same walk as prepareLoad's: bound[i] made statements[i].
    std::vector<TSelection*> bound;
    // Order and skipping must match prepareInto exactly, as statements and selections are paired
    // by index alone. It is a std::function so that it can call itself.
    const std::function<void(TSelection&)> walk = [&](TSelection& s) {
        bound.push_back(&s);
        for (const auto& d : s.m_details)
            if (d->m_table)
                walk(*d);
    };
    walk(*this);

    std::vector<TQueryDataset*> datasets;
    for (size_t i = 0; i < bound.size(); ++i) {
        TSelection* s = bound[i];
        // Also drops keys left over from an earlier load that threw before it reached its own
        // cleanup.
        s->m_detailKeys.clear();
        for (const auto& d : s->m_details) {
            const TJTable* t = d->m_table;
            // The key can be read only from an open table that has the key field. Other details
            // get a null value, which keeps the keys parallel to m_details.
            const bool open = t && t->active() && t->findField(d->keyField);
            s->m_detailKeys.push_back(open ? t->fieldValue(d->keyField) : TJValue());
        }
        // A master comes before its details in this list, so a detail's key has been saved by the
        // time its own table is prepared.
        PrepareSelectionTable(statements[i], *s->m_table);
        datasets.push_back(s->m_table);
    }

    // All tables go into one call, in the same master-first order.
    TSystemRequests(*client).selectTables(datasets, timeout, validator);

    for (TSelection* s : bound) {
        for (size_t i = 0; i < s->m_details.size() && i < s->m_detailKeys.size(); ++i) {
            TJTable* t = s->m_details[i]->m_table;
            // A null key means there was no row to return to. The field is looked up again because
            // the new result may have other fields. The first selection's own table is not
            // repositioned here.
            const TJValue& key = s->m_detailKeys[i];
            if (t && !key.isNull() && t->active() && t->findField(s->m_details[i]->keyField))
                t->locate(s->m_details[i]->keyField, key);
        }
        s->m_detailKeys.clear();
    }
}

// ---------------------------------------------------------------------------
// Texts

bool TSelection::IsSimpleColumn(const QString& text)
{
    // Accepts one name with at most one dot: "name" and "Main . name" pass, while "dbo.Main.name",
    // "a + b", "count(*)" and empty text do not.
    const QString t = withoutBlanksAroundDots(text);
    if (t.isEmpty())
        return false;
    int dots = 0;
    for (const QChar c : t) {
        switch (c.unicode()) {
        case u' ': case u'(': case u')': case u'*': case u'/': case u'+': case u'-': case u',': case u'"':
        case u'\'':
            return false;
        case u'.':
            if (++dots > 1)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// "Main.name" gives "Main" and a bare "name" gives an empty string, which AddLJColumn takes as the
// sign to use the main table.
QString TSelection::GetColumnTable(const QString& text)
{
    if (!IsSimpleColumn(text))
        throw Error(QStringLiteral("Column is not simple (GetColumnTable)."));
    const QString t = withoutBlanksAroundDots(text);
    const qsizetype dot = t.indexOf(u'.');
    return dot < 0 ? QString() : t.left(dot).trimmed();
}

// "Main . name" and "name" both give "name". Callers that may hold an expression must test
// IsSimpleColumn first.
QString TSelection::GetColumnField(const QString& text)
{
    if (!IsSimpleColumn(text))
        throw Error(QStringLiteral("Column is not simple (GetColumnField)."));
    const QString t = withoutBlanksAroundDots(text);
    const qsizetype dot = t.indexOf(u'.');
    return dot < 0 ? t : t.mid(dot + 1).trimmed();
}

// Cuts at the last dot, so several prefixes go at once: "db.dbo.tbFirm" gives "tbFirm".
QString TSelection::StripOwner(const QString& text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    return dot < 0 ? text : text.mid(dot + 1);
}

// Words that can follow a table name directly and so must not be taken for its alias; the comma
// stands for the next table in a list.
bool TSelection::IsJoinKeyword(const QString& word)
{
    static const QStringList words = {QStringLiteral("WITH"), QStringLiteral("INNER"), QStringLiteral("OUTER"),
                                      QStringLiteral("CROSS"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
                                      QStringLiteral("FULL"), QStringLiteral("JOIN"), QStringLiteral(",")};
    return IsTextInList(word, words);
}

QString TSelection::GetMainTableName(const QString& fromText)
{
    TExpressionParser parser;
    parser.parse(fromText);
    return parser.getCount() > 0 ? parser.getToken(0) : QString();
}

// "tbOrder o" and "tbOrder as o" give "o"; "tbOrder" and "tbOrder inner join ..." give "tbOrder",
// since a table without an alias goes by its own name.
QString TSelection::GetMainTableAlias(const QString& fromText)
{
    TExpressionParser parser;
    parser.parse(fromText);
    const int n = parser.getCount();
    if (n == 0)
        return QString();
    if (n == 1 || IsJoinKeyword(parser.getToken(1)))
        return parser.getToken(0);
    if (IsSameText(parser.getToken(1), QStringLiteral("as")) && n > 2)
        return parser.getToken(2);
    return parser.getToken(1);
}

// With one side blank the other comes back as it is, without brackets, so absent conditions leave
// no trace in the text.
QString TSelection::AndConditions(const QString& a, const QString& b)
{
    const bool hasA = !a.trimmed().isEmpty();
    const bool hasB = !b.trimmed().isEmpty();
    if (hasA && hasB)
        return u'(' + a + QStringLiteral(") AND (") + b + u')';
    return hasA ? a : b;
}

QString TSelection::NormalizeCaptionPath(const QString& text)
{
    QString s = text.trimmed();
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    QString out;
    out.reserve(s.size());
    // Runs of blanks shrink to one before the replacements below, which each take away a single
    // blank. "Firm  .  name -> city" thus ends as "Firm.name->city".
    for (const QChar c : s) {
        if (c == u' ' && !out.isEmpty() && out.back() == u' ')
            continue;
        out += c;
    }
    // Blanks around "." and "->" do not count.
    out.replace(QStringLiteral(" ."), QStringLiteral("."));
    out.replace(QStringLiteral(". "), QStringLiteral("."));
    out.replace(QStringLiteral(" ->"), QStringLiteral("->"));
    out.replace(QStringLiteral("-> "), QStringLiteral("->"));
    return out.trimmed();
}

// Moves a prepared statement into the table that will be loaded.
void PrepareSelectionTable(const TPreparedSelect& statement, TQueryDataset& dataset)
{
    dataset.setTableName(statement.tableName);
    dataset.setKeyField(statement.keyField);
    // Parameters are appended one by one, so those of the previous load must go first.
    dataset.clearQueryParams();
    for (size_t i = 0; i < statement.params.size(); ++i) {
        const TJParameter& p = statement.params[i];
        dataset.addQueryParam(TQueryParam{statement.paramNames.value(qsizetype(i)), p.value, p.fieldType});
    }
    dataset.setSqlText(statement.sql);
    dataset.setPostedFields(statement.postedFields);
}

} // namespace zx
