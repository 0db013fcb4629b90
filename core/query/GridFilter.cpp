/*
 * Turns a stored grid filter, an XML element with one child per filtered column and a free
 * condition, into SQL conditions or into readable text for the user. Calls on a whole filter or
 * one column first read the element into TGridFilter, then look its columns up by alias;
 * whole-filter calls follow the selection's column order, not the filter's. The later part expands
 * typed text in three passes over the same string: captions in braces, TABLE_ALIAS calls, then
 * schema paths in square brackets. Building SQL is not a pure query: it can add date parameters
 * and left joins to the selection.
 */
#include "core/query/GridFilter.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"

#include <QLocale>
#include <QScopeGuard>

#include <cmath>
#include <functional>

namespace zx {

// ---------------------------------------------------------------------------
// Reading the filter element

bool ReadFilterBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v != 0;
}

// A code in neither this set nor the date set is handled as a string by the rest of the code, and
// that includes the 0 that read stores when the type is missing or is no number.
bool IsFilterNumberType(int dataType)
{
    switch (dataType) {
    case 2: case 3: case 4: case 6: case 7: case 8: case 14: case 25:
        return true;
    default:
        return false;
    }
}

// The three codes share parsing and differ in the literal that dateLiteralText writes: 9 gives a
// date, 10 a time, and 11 both.
bool IsFilterDateType(int dataType)
{
    return dataType == 9 || dataType == 10 || dataType == 11;
}

double ReadFilterNumber(const QString& text, const QString& columnAlias)
{
    // Filters are stored with the user's settings, which follow him between
    // machines and locales: either separator is read, whatever this one uses.
    QString t = text.trimmed();
    // The comma goes first and the locale's own separator after it, so "1,5" and "1.5" both give
    // 1.5. Digit grouping is not understood: "1,234.5" turns into "1.234.5" and raises.
    t.replace(u',', u'.');
    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    if (decimal != u'.')
        t.replace(decimal, u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A value read as 0 would quietly filter on 0: the user is told instead.
    if (!ok || !std::isfinite(v))
        RaiseErrorFmt(QStringLiteral("Неверное число \"%\" в фильтре колонки \"%\"."), {text, columnAlias});
    return v;
}

// Copies the element without judging it: condition codes, numbers and the column type stay text
// and are checked when SQL or readable text is built. A filter with a bad entry therefore still
// loads, and the error appears on use.
TGridFilter TGridFilter::read(const TXmlElement& filter)
{
    TGridFilter result;
    result.additional = filter.childText(QStringLiteral("additional"));
    // A filter may consist of the free condition alone, which is why additional is read before
    // this early return.
    const TXmlElement* fields = filter.child(QStringLiteral("fields"));
    if (!fields)
        return result;
    for (const TXmlElement& e : fields->children) {
        TGridFilterColumn col;
        col.alias = e.name;
        // The type text doubles as the name of the child element that holds the column's settings:
        // with type "list" they are read from a child called "list".
        col.type = e.childText(QStringLiteral("type")).trimmed();
        if (col.type.isEmpty())
            continue;
        // Without that child the column is still kept, with no items and dataType 0. A condition
        // or list column then restricts nothing, while a dict column raises in columnSQL for want
        // of its key field.
        if (const TXmlElement* body = e.child(col.type)) {
            bool ok = false;
            const int dataType = body->childText(QStringLiteral("dataType")).trimmed().toInt(&ok);
            col.dataType = ok ? dataType : 0;
            col.operationAnd = ReadFilterBool(body->childText(QStringLiteral("operation_and")));
            col.include = ReadFilterBool(body->childText(QStringLiteral("include")));
            col.keyField = body->childText(QStringLiteral("keyField"));
            for (size_t i = 0; i < body->children.size(); ++i) {
                const TXmlElement& item = body->children[i];
                if (item.name.compare(QStringLiteral("item"), Qt::CaseInsensitive) != 0)
                    continue;
                TGridFilterItem it;
                // The index counts the settings elements as well: with three of them ahead of the
                // items, the first item gets 3. It has to be unique within the column, because
                // date parameters are told apart by it.
                it.position = int(i);
                if (IsSameText(col.type, QStringLiteral("list"))) {
                    it.value = item.text;
                } else {
                    it.condition = item.childText(QStringLiteral("condition"));
                    it.value = item.childText(QStringLiteral("value"));
                    it.id = item.childText(QStringLiteral("id"));
                }
                col.items.push_back(it);
            }
        }
        result.columns.push_back(std::move(col));
    }
    return result;
}

// The first match wins, so a second entry with the same alias has no effect. The returned pointer
// goes into columns and holds only while this object lives and the vector is not changed.
const TGridFilterColumn* TGridFilter::findColumn(const QString& alias) const
{
    for (const TGridFilterColumn& c : columns)
        if (IsSameText(c.alias, alias))
            return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Filters into SQL

namespace {

const QString kCondition = QStringLiteral("condition");
const QString kList = QStringLiteral("list");
const QString kDict = QStringLiteral("dict");

// Doubles the apostrophes inside the text before adding the outer pair: O'Brien becomes
// 'O''Brien'.
QString quoted(const QString& text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// A doubled apostrophe adds two to the count and so does not disturb it: 'O''Brien' has four. An
// odd count means that some literal is left open.
bool balancedApostrophes(const QString& text)
{
    return text.count(u'\'') % 2 == 0;
}

// Formats with FixedFormatSettings, not with the locale settings that ReadFilterNumber consults.
// Numeric values, folder keys and the numbers in readable text all go through here.
QString floatText(double v)
{
    return Format(QStringLiteral("%g"), {v}, FixedFormatSettings());
}

// Blanks alone count as empty for a number or a date, but for a string column a single space is a
// real value and is compared as such.
bool isEmptyValue(const TGridFilterColumn& col, const QString& value)
{
    if (IsFilterNumberType(col.dataType) || IsFilterDateType(col.dataType))
        return value.trimmed().isEmpty();
    return value.isEmpty();
}

// A stored date is a day number, so it is parsed as a number first. One that parses but gives no
// valid date raises the same message as text that is no number.
QDateTime readFilterDate(const QString& text, const QString& alias)
{
    const QDateTime dt = DaysToDateTime(ReadFilterNumber(text, alias));
    if (!dt.isValid())
        RaiseErrorFmt(QStringLiteral("Неверное число \"%\" в фильтре колонки \"%\"."), {text, alias});
    return dt;
}

// The text inside the literal of a date, time or date-time column.
QString dateLiteralText(const TGridFilterColumn& col, const QString& value)
{
    const QDateTime dt = readFilterDate(value, col.alias);
    // A date or a time column takes a literal of its own kind: the server's
    // database refuses to read a literal with a time of day as a date.
    if (col.dataType == 9)
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (col.dataType == 10)
        return dt.time().toString(QStringLiteral("hh:mm:ss.zzz"));
    // The first and last characters, the quotes of the finished literal, are cut off: sqlValue
    // adds quotes of its own, and the LIKE branch needs the bare text to put between wildcards.
    const QString sql = DateTimeToSQL(dt);
    return sql.mid(1, sql.size() - 2);
}

// A value of a condition item, in the column's kind.
QString sqlValue(const TGridFilterColumn& col, const QString& value)
{
    // Numbers and dates are parsed and written afresh, so it is only for string columns that the
    // stored text itself goes into the statement, with its apostrophes doubled.
    if (IsFilterNumberType(col.dataType))
        return floatText(ReadFilterNumber(value, col.alias));
    if (IsFilterDateType(col.dataType))
        return u'\'' + dateLiteralText(col, value) + u'\'';
    return quoted(value);
}

// A value of a list or dict item: dates travel as parameters.
QString sqlItemValue(TSelection& sel, const TGridFilterColumn& col, const TGridFilterItem& item, const QString& value,
                     bool withParams)
{
    if (!IsFilterDateType(col.dataType))
        return sqlValue(col, value);
    // For alias created and position 3 the parameter is grid_filter_created_3 and the returned
    // text is ?grid_filter_created_3. With withParams false the text is the same but no parameter
    // is added to the selection. The date is parsed in both cases, so a bad one raises either way.
    const QString name = QStringLiteral("grid_filter_") + col.alias + u'_' + QString::number(item.position);
    const QDateTime dt = readFilterDate(value, col.alias);
    if (withParams)
        sel.addParam(name, TJValue::fromDateTime(dt), TFieldType::DateTime);
    return u'?' + name;
}

// The user's text inside a LIKE pattern: what the user typed matches itself,
// so "%" and "_" are escaped with "\" (and "\" itself, once escaping is on).
struct LikePattern {
    QString body;
    bool escaped = false;
};

LikePattern likeText(const QString& value)
{
    LikePattern p;
    // Decided on the whole text before the loop, because a backslash must be doubled just when an
    // escape clause will follow: a_b\c becomes a\_b\\c, while b\c is copied unchanged.
    p.escaped = value.contains(u'%') || value.contains(u'_');
    for (const QChar c : value) {
        if (p.escaped && (c == u'%' || c == u'_' || c == u'\\'))
            p.body += u'\\';
        // Doubled here because likeLiteral puts the body between quotes as it stands; passing the
        // text through quoted as well would double it twice.
        if (c == u'\'')
            p.body += u'\'';
        p.body += c;
    }
    return p;
}

// The wildcards added here stay outside the escaped body and so keep their meaning: for the typed
// text 50% with both flags set the result is '%50\%%' escape '\'.
QString likeLiteral(const LikePattern& p, bool anyBefore, bool anyAfter)
{
    QString s = QStringLiteral("'");
    if (anyBefore)
        s += u'%';
    s += p.body;
    if (anyAfter)
        s += u'%';
    s += u'\'';
    if (p.escaped)
        s += QStringLiteral(" escape '\\'");
    return s;
}

// The accepted range matches the values of TFilterCondition, so callers may cast the result to it,
// and conditionWord may use it as an index into its table of sixteen.
int conditionCode(const TGridFilterItem& item)
{
    bool ok = false;
    const int code = item.condition.trimmed().toInt(&ok);
    if (!ok || code < 1 || code > 16)
        throw Error(QStringLiteral("Unknown condition %1 (TdxGridManager.getFilterSQLField).").arg(item.condition));
    return code;
}

// Builds the test for one item; an empty result means the item restricts nothing, and columnSQL
// drops it. The stages depend on their order: folder codes first, then empty values, then LIKE
// codes, then plain comparisons. Tests that null rows should pass say so with "or ... is null",
// since a comparison with null is not true in SQL and those rows would vanish.
QString conditionItemSQL(TSelection& sel, const TGridFilterColumn& col, const TGridFilterItem& item)
{
    const int code = conditionCode(item);
    const QString f = sel.getColumnExpression(col.alias);
    const bool isString = !IsFilterNumberType(col.dataType) && !IsFilterDateType(col.dataType);

    // Folder codes look at item.id and at parent_id of the column's table, not at the column
    // itself. They must be handled before the empty-value check, which would drop a folder
    // condition that has a key but no display text.
    if (code >= 13) {
        const QString id = item.id.trimmed();
        const QString owner = TSelection::GetColumnTable(f);
        const QString fp = owner + QStringLiteral(".parent_id");
        // Without a key, "folder equals" means the top level, where records have no parent, and
        // "folder not equal" means the opposite. The two codes for being in or outside a folder
        // then restrict nothing.
        if (id.isEmpty()) {
            switch (TFilterCondition(code)) {
            case TFilterCondition::FolderEqual: return fp + QStringLiteral(" is null");
            case TFilterCondition::FolderNotEqual: return fp + QStringLiteral(" is not null");
            default: return QString();
            }
        }
        // Folder keys are numbers; anything else must not reach the statement.
        const QString key = floatText(ReadFilterNumber(id, col.alias));
        // Called just by the two GET_CHILDREN cases, which need the real table name rather than
        // its alias. The plain folder comparisons thus work without looking up the column's join.
        auto foldersTable = [&] {
            if (IsSameText(owner, TSelection::GetMainTableAlias(sel.from)))
                return TSelection::GetMainTableName(sel.from);
            return sel.getLeftJoinByColumnAlias(col.alias).table;
        };
        switch (TFilterCondition(code)) {
        case TFilterCondition::InFolder:
            return fp + QStringLiteral(" in (GET_CHILDREN(") + key + QStringLiteral(", ") + foldersTable()
                   + QStringLiteral(", id, parent_id, 'isFolder=1'))");
        case TFilterCondition::FolderEqual:
            return fp + QStringLiteral(" = ") + key;
        // A record without a parent lies in no folder and must pass, but null "not in" a set is
        // not true in SQL, hence the second test.
        case TFilterCondition::NotInFolder:
            return u'(' + fp + QStringLiteral(" not in (GET_CHILDREN(") + key + QStringLiteral(", ") + foldersTable()
                   + QStringLiteral(", id, parent_id, 'isFolder=1')) or ") + fp + QStringLiteral(" is null)");
        default:
            return u'(' + fp + QStringLiteral(" <> ") + key + QStringLiteral(" or ") + fp + QStringLiteral(" is null)");
        }
    }

    // Nothing is treated as the lowest value, held by null and, in string columns, by '' too. So
    // "equal" and "less or equal" ask for empty rows, while "not equal" and "greater" ask for
    // filled ones. For strings, a comparison such as <> '' already leaves null rows out.
    if (isEmptyValue(col, item.value)) {
        switch (TFilterCondition(code)) {
        case TFilterCondition::Equal:
            return isString ? u'(' + f + QStringLiteral(" is null or ") + f + QStringLiteral(" = '')")
                            : f + QStringLiteral(" is null");
        case TFilterCondition::NotEqual:
            return isString ? f + QStringLiteral(" <> ''") : f + QStringLiteral(" is not null");
        case TFilterCondition::LessOrEqual:
            return isString ? u'(' + f + QStringLiteral(" is null or ") + f + QStringLiteral(" <= '')")
                            : f + QStringLiteral(" is null");
        case TFilterCondition::Greater:
            return isString ? f + QStringLiteral(" > ''") : f + QStringLiteral(" is not null");
        case TFilterCondition::Less:
            // "Less than nothing" holds for no row; dropping the condition
            // would show them all.
            return f + QStringLiteral(" < null");
        // Reached by "greater or equal", which holds for every row when compared with nothing, and
        // by the six LIKE codes, for which no text means no restriction.
        default:
            return QString();
        }
    }

    if (code >= 3 && code <= 8) {
        // Numbers and dates are matched in the form the server gives them as
        // text, whatever the user's locale wrote; a stored day number would
        // match nothing.
        const QString text = IsFilterNumberType(col.dataType) ? floatText(ReadFilterNumber(item.value, col.alias))
                             : IsFilterDateType(col.dataType) ? dateLiteralText(col, item.value)
                                                              : item.value;
        const LikePattern p = likeText(text);
        // The LIKE codes come in pairs, the odd one positive and the even one its negation: 3 and
        // 4 for the beginning, 5 and 6 for the end, 7 and 8 for anywhere. Code 6 with "ab" sets
        // negative and anyBefore but not anyAfter, which gives (f not like '%ab' or f is null).
        const bool negative = code % 2 == 0;
        const bool anyBefore = code >= 5;
        const bool anyAfter = code <= 4 || code >= 7;
        const QString lit = likeLiteral(p, anyBefore, anyAfter);
        if (negative)
            return u'(' + f + QStringLiteral(" not like ") + lit + QStringLiteral(" or ") + f + QStringLiteral(" is null)");
        return f + QStringLiteral(" like ") + lit;
    }

    // Codes 1, 2 and 9 to 12 are left, with a value to compare. Null rows rank below any value, in
    // step with the empty-value branch: they pass "not equal", "less" and "less or equal" and fail
    // the other three. The default case is "greater or equal" alone.
    const QString v = sqlValue(col, item.value);
    switch (TFilterCondition(code)) {
    case TFilterCondition::Equal: return f + QStringLiteral(" = ") + v;
    case TFilterCondition::NotEqual:
        return u'(' + f + QStringLiteral(" <> ") + v + QStringLiteral(" or ") + f + QStringLiteral(" is null)");
    case TFilterCondition::Less:
        return u'(' + f + QStringLiteral(" < ") + v + QStringLiteral(" or ") + f + QStringLiteral(" is null)");
    case TFilterCondition::LessOrEqual:
        return u'(' + f + QStringLiteral(" <= ") + v + QStringLiteral(" or ") + f + QStringLiteral(" is null)");
    case TFilterCondition::Greater: return f + QStringLiteral(" > ") + v;
    default: return f + QStringLiteral(" >= ") + v;
    }
}

// The result is joined to other columns' conditions with And, so whatever has an "or" at its top
// level must come back in parentheses. An empty result means that the column restricts nothing.
QString columnSQL(TSelection& sel, const TGridFilterColumn& col, bool withParams)
{
    if (IsSameText(col.type, kCondition)) {
        QStringList parts;
        for (const TGridFilterItem& item : col.items) {
            const QString s = conditionItemSQL(sel, col, item);
            if (!s.isEmpty())
                parts << s;
        }
        QString text = parts.join(col.operationAnd ? QStringLiteral(" and ") : QStringLiteral(" or "));
        // Without the parentheses, "a = 1 or a = 2" followed by And would bind the And to the
        // second test alone. The count is of stored items, so two items of which one was dropped
        // are still wrapped, which changes nothing.
        if (!col.operationAnd && col.items.size() > 1 && !text.isEmpty())
            text = u'(' + text + u')';
        return text;
    }

    if (IsSameText(col.type, kList)) {
        const QString f = sel.getColumnExpression(col.alias);
        const bool isString = !IsFilterNumberType(col.dataType) && !IsFilterDateType(col.dataType);
        QStringList values;
        // SQL's "in" does not match null, so an empty item becomes a separate null test. In a
        // string column it also puts '' into the list: "a" and an empty item give (f in ('a', '')
        // or f is null). For numbers and dates no value is added, and a list of empty items alone
        // comes down to the null test.
        bool anyEmpty = false;
        for (const TGridFilterItem& item : col.items) {
            if (isEmptyValue(col, item.value)) {
                anyEmpty = true;
                if (isString)
                    values << QStringLiteral("''");
                continue;
            }
            values << sqlItemValue(sel, col, item, item.value, withParams);
        }
        // An empty list filters nothing; "in ()" is no SQL.
        if (values.isEmpty())
            return anyEmpty ? f + (col.include ? QStringLiteral(" is null") : QStringLiteral(" is not null")) : QString();
        const QString cond = f + (col.include ? QStringLiteral(" in (") : QStringLiteral(" not in (")) + values.join(QStringLiteral(", ")) + u')';
        if (!anyEmpty)
            return cond;
        return col.include ? u'(' + cond + QStringLiteral(" or ") + f + QStringLiteral(" is null)")
                           : u'(' + cond + QStringLiteral(" and ") + f + QStringLiteral(" is not null)");
    }

    if (IsSameText(col.type, kDict)) {
        const QString k = col.keyField.trimmed();
        if (k.isEmpty())
            RaiseErrorFmt(QStringLiteral("Не указано ключевое поле в фильтре колонки \"%\"."), {col.alias});
        // The key field is an SQL expression and cannot be quoted like a value. An odd number of
        // apostrophes would open a literal that takes in the text after it, so it raises.
        if (!balancedApostrophes(k))
            RaiseErrorFmt(QStringLiteral("Не закрыт апостроф в ключевом поле фильтра колонки \"%\"."), {col.alias});
        QStringList values;
        bool anyEmpty = false;
        for (const TGridFilterItem& item : col.items) {
            // The test is on the record's key, not on the display text in value. Unlike in a list,
            // an empty key adds just the null test and no '', even when the key is a string.
            if (isEmptyValue(col, item.id)) {
                anyEmpty = true;
                continue;
            }
            values << sqlItemValue(sel, col, item, item.id, withParams);
        }
        if (values.isEmpty())
            return anyEmpty ? k + (col.include ? QStringLiteral(" is null") : QStringLiteral(" is not null")) : QString();
        const QString cond = k + (col.include ? QStringLiteral(" in (") : QStringLiteral(" not in (")) + values.join(QStringLiteral(", ")) + u')';
        if (!anyEmpty)
            return cond;
        return col.include ? u'(' + cond + QStringLiteral(" or ") + k + QStringLiteral(" is null)")
                           : u'(' + cond + QStringLiteral(" and ") + k + QStringLiteral(" is not null)");
    }

    // read lets an unknown type through, so it is caught here; returning an empty string instead
    // would show all rows as if no filter were set.
    throw Error(QStringLiteral("Unknown filter type \"%1\"(TdxGridManager.getFilterSQLField).").arg(col.type));
}

// ---------------------------------------------------------------------------
// Filters into readable text

QString localeDateTimeText(const QDateTime& dt)
{
    return DateTimeText(dt);
}

// Values pass the same parsing as for SQL, so a bad number raises here too. quoteDates is set for
// conditions and clear for lists; an empty date gives '' in the first and nothing between the
// commas in the second.
QString readableValue(const TGridFilterColumn& col, const QString& value, bool quoteDates)
{
    if (IsFilterNumberType(col.dataType)) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("''");
        return floatText(ReadFilterNumber(value, col.alias));
    }
    if (IsFilterDateType(col.dataType)) {
        const QString text = value.trimmed().isEmpty() ? QString() : localeDateTimeText(readFilterDate(value, col.alias));
        return quoteDates ? u'\'' + text + u'\'' : text;
    }
    return quoted(value);
}

// The code must be between 1 and 16, which conditionCode ensures; 9, for example, takes words[8],
// "< ". The blanks belong to the phrases: the value is appended directly after them, and they are
// part of the text handed to Translate.
QString conditionWord(int code)
{
    static const char* const words[] = {
        "= ", "<> ", "начинается с ", "не начинается с ", "заканчивается на ", "не заканчивается на ",
        "содержит ", "не содержит ", "< ", "<= ", "> ", ">= ", " в папке ", " папка равна ", " не в папке ",
        " папка не равна "};
    return Translate(QString::fromUtf8(words[code - 1]));
}

QString columnText(const TSelection& sel, const TGridFilterColumn& col)
{
    const TSelectionColumn* column = sel.getColumnByAlias(col.alias);
    // The braces are the notation that expandReferences reads. The head is repeated for each
    // condition, so two conditions on a column read like "{Caption} > 5 и {Caption} < 9".
    const QString head = u'{' + GetColumnFullCaption(*column) + QStringLiteral("} ");
    if (IsSameText(col.type, kCondition)) {
        QStringList parts;
        for (const TGridFilterItem& item : col.items) {
            const int code = conditionCode(item);
            // For folder codes the value is the folder's display text, whatever the column's data
            // type; reading it as a number or a date would raise.
            const QString value = code >= 13 ? quoted(item.value) : readableValue(col, item.value, true);
            parts << head + conditionWord(code) + value;
        }
        return parts.join(Translate(col.operationAnd ? QStringLiteral(" и ") : QStringLiteral(" или ")));
    }
    const bool isList = IsSameText(col.type, kList);
    if (isList || IsSameText(col.type, kDict)) {
        QStringList values;
        // Dict items show their display text in quotes, while list items hold the column's own
        // values and are formatted by its type.
        for (const TGridFilterItem& item : col.items)
            values << (isList ? readableValue(col, item.value, false) : quoted(item.value));
        return head + Translate(col.include ? QStringLiteral("в списке") : QStringLiteral("не в списке"))
               + QStringLiteral(" (") + values.join(QStringLiteral(", ")) + u')';
    }
    throw Error(QStringLiteral("Uknown filter type \"%1\"(TdxGridManager.getFilterTextField).").arg(col.type));
}

} // namespace

// Covers the one column and leaves the free condition out. A column that is not in the filter
// gives an empty string, the same as one that restricts nothing.
QString TSelection::getFilterSQLField(const TXmlElement& filter, const QString& columnAlias, bool withParams)
{
    const TGridFilter gf = TGridFilter::read(filter);
    const TGridFilterColumn* col = gf.findColumn(columnAlias);
    return col ? columnSQL(*this, *col, withParams) : QString();
}

QString TSelection::getFilterSQL(const TXmlElement& filter, bool withParams)
{
    static const QString joiner = QStringLiteral("\r\nAnd\r\n");
    const TGridFilter gf = TGridFilter::read(filter);
    QStringList parts;
    // Walking the selection's columns means that a stored entry for a column the selection lacks
    // is skipped without an error.
    for (int i = 0; i < getColumnCount(); ++i) {
        const TGridFilterColumn* col = gf.findColumn(getColumn(i)->alias);
        if (!col)
            continue;
        const QString s = columnSQL(*this, *col, withParams);
        if (!s.isEmpty())
            parts << s;
    }
    const QString additional = gf.additional.trimmed();
    if (!additional.isEmpty()) {
        // Not strict, so a caption or path that is not found stays as typed instead of raising.
        // Joins are requested, so a schema path here can add left joins to the selection; write
        // out the statement's joins after this call, not before.
        const QString expanded = humanTextToSQL(additional, false, true).trimmed();
        // An open literal would swallow the rest of the statement.
        if (!balancedApostrophes(expanded))
            RaiseError(QStringLiteral("Не закрыт апостроф в дополнительном условии фильтра."));
        // The typed text may have an "or" at its top level, so it is grouped before being joined
        // with And.
        if (!expanded.isEmpty())
            parts << u'(' + expanded + u')';
    }
    return parts.join(joiner).trimmed();
}

QString TSelection::getFilterTextField(const TXmlElement& filter, const QString& columnAlias) const
{
    const TGridFilter gf = TGridFilter::read(filter);
    const TGridFilterColumn* col = gf.findColumn(columnAlias);
    return col ? columnText(*this, *col) : QString();
}

QString TSelection::getFilterText(const TXmlElement& filter, const QString& band) const
{
    static const QString joiner = QStringLiteral(";\r\n");
    const TGridFilter gf = TGridFilter::read(filter);
    QStringList parts;
    for (int i = 0; i < getColumnCount(); ++i) {
        const TSelectionColumn* column = getColumn(i);
        if (!band.isEmpty() && !IsSameText(column->band, band))
            continue;
        const TGridFilterColumn* col = gf.findColumn(column->alias);
        if (!col)
            continue;
        const QString s = columnText(*this, *col);
        if (!s.isEmpty())
            parts << s;
    }
    // The free condition belongs to no band, so it is shown only when the text of the whole filter
    // is asked for. It appears as typed, not expanded.
    if (band.isEmpty()) {
        const QString additional = gf.additional.trimmed();
        if (!additional.isEmpty())
            parts << additional;
    }
    return parts.join(joiner).trimmed();
}

void TSelection::cleanFilter(TXmlElement& filter) const
{
    TXmlElement* fields = filter.child(QStringLiteral("fields"));
    if (!fields)
        return;
    // Goes from the last child to the first, so an erase does not shift children still to be
    // checked. The condition compares before it decrements: three children give 2, 1, 0, and the
    // unsigned index is not used after wrapping.
    for (size_t i = fields->children.size(); i-- > 0;)
        if (!columnExists(fields->children[i].name))
            fields->children.erase(fields->children.begin() + qsizetype(i));
}

// ---------------------------------------------------------------------------
// Free conditions and user fields

namespace {

// Group A and caption B give A.B in normalized form. References in braces and the names on the
// cycle list are normalized in the same way, or they would not match.
QString userFieldFullName(const TXmlElement& field)
{
    const QString group = field.childText(QStringLiteral("group"));
    const QString caption = field.childText(QStringLiteral("caption"));
    return TSelection::NormalizeCaptionPath(group.isEmpty() ? caption : group + u'.' + caption);
}

int userFieldIsFunction(const TXmlElement& field)
{
    bool ok = false;
    const int v = field.childText(QStringLiteral("isFunction")).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Index of the closing character that matches an opening one at `open`,
// skipping literals; -1 when it is missing.
qsizetype closingOutsideLiteral(const QString& text, qsizetype open, QChar closing)
{
    // Starts outside a literal, so the opening character must be outside one too. Runs do not
    // nest: the first closing character outside a literal ends the run. A doubled apostrophe flips
    // the flag twice and leaves it as it was.
    bool literal = false;
    for (qsizetype j = open + 1; j < text.size(); ++j) {
        if (text[j] == u'\'')
            literal = !literal;
        else if (!literal && text[j] == closing)
            return j;
    }
    return -1;
}

// The one scanner of the rewriting: copies text, replacing each run from an
// opening character to its closing one outside apostrophe literals with what
// replace makes of the run's trimmed inside. An opening without its closing
// leaves the rest as it stands. With keepRestOnError a failing replacement
// also leaves the rest as it stands; without, it passes on.
QString replaceOutsideLiterals(const QString& text, QChar opening, QChar closing, bool keepRestOnError,
                               const std::function<QString(const QString& inner, const QString& run)>& replace)
{
    QString out;
    bool literal = false;
    qsizetype i = 0;
    try {
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'\'')
                literal = !literal;
            if (literal || c != opening) {
                out += c;
                ++i;
                continue;
            }
            const qsizetype close = closingOutsideLiteral(text, i, closing);
            if (close < 0) {
                out += text.mid(i);
                break;
            }
            // i moves on only after replace has returned. If it throws, out has not been extended
            // and i still points at the opening character, so the handler can copy the failed run
            // and all after it unchanged; runs replaced earlier stay replaced. The replacement
            // itself is not scanned again.
            out += replace(text.mid(i + 1, close - i - 1).trimmed(), text.mid(i, close - i + 1));
            // The run's apostrophes come in pairs, since its closing character counts only outside
            // a literal, so the literal flag is still right after the jump.
            i = close + 1;
        }
    } catch (const Error&) {
        if (!keepRestOnError)
            throw;
        out += text.mid(i);
    }
    return out;
}

} // namespace

// Each pass sees what the one before it put in, so the order matters: in TABLE_ALIAS({Caption})
// the braces must become a column expression before the alias can be taken from it. userFields and
// cycleList work together; with either missing, references to user fields are not looked up.
QString TSelection::humanTextToSQL(const QString& text, bool strict, bool makeJoins, const TXmlElement* userFields,
                                   QStringList* cycleList)
{
    QString s = expandReferences(text, strict, makeJoins, userFields, cycleList);
    s = expandTableAliases(s, strict);
    return expandSchemaPaths(s, strict, makeJoins);
}

QString TSelection::expandReferences(const QString& text, bool strict, bool makeJoins, const TXmlElement* userFields,
                                     QStringList* cycleList)
{
    // Errors raised in here pass on in both modes, so an empty name or a loop among fields is
    // reported even when strict is false.
    return replaceOutsideLiterals(text, u'{', u'}', false, [&](const QString& inner, const QString& run) {
        if (inner.isEmpty())
            RaiseError(QStringLiteral("Не указано наименование колонки."));
        const QString name = NormalizeCaptionPath(inner);

        QString replacement;
        bool found = false;
        // The selection's own columns are tried before the user fields, so on equal captions the
        // column wins.
        for (const auto& col : m_columns) {
            if (IsSameText(NormalizeCaptionPath(GetColumnFullCaption(*col)), name)) {
                // A compound expression is wrapped to remain one operand: with a + b behind {X},
                // the text {X} * 2 must multiply the whole sum.
                replacement = IsSimpleColumn(col->expression) ? col->expression
                                                              : u'(' + col->expression + QStringLiteral("\r)");
                found = true;
                break;
            }
        }
        if (!found && userFields && cycleList) {
            // The list is the chain of fields now being expanded, outermost first. With A, B, C on
            // it, a reference to C is a field naming itself, while a reference to B closes a loop,
            // and the message names B and C but not A, which merely leads into it.
            for (qsizetype k = 0; k < cycleList->size(); ++k) {
                if (!IsSameText(cycleList->at(k), name))
                    continue;
                if (k == cycleList->size() - 1)
                    RaiseErrorFmt(QStringLiteral("Поле \"%\" ссылается само на себя."), {name});
                QStringList names;
                for (qsizetype m = k; m < cycleList->size(); ++m)
                    names << u'"' + cycleList->at(m) + u'"';
                RaiseErrorFmt(QStringLiteral("Поля % циклически зависят друг от друга."), {names.join(QStringLiteral(", "))});
            }
            for (const TXmlElement& field : userFields->children) {
                if (!IsSameText(userFieldFullName(field), name))
                    continue;
                if (userFieldIsFunction(field) != 0)
                    throw Error(QStringLiteral("Feature is not implemented (TSelection.humanTextToSQL)."));
                // The field stays on the list while its own references are
                // expanded, so that a loop among fields is reported, not followed.
                cycleList->append(name);
                // Takes the name off on an exception as well as on success. If it stayed, a second
                // use of the same field, as in {F} + {F}, would be reported as a loop.
                const auto leave = qScopeGuard([cycleList] { cycleList->removeLast(); });
                replacement = humanTextToSQL(field.childText(QStringLiteral("expression")), strict, makeJoins,
                                             userFields, cycleList);
                found = true;
                break;
            }
        }
        if (!found) {
            if (strict)
                RaiseErrorFmt(QStringLiteral("Не найдена колонка \"%\"."), {name});
            // run still has its braces, unlike inner, so an unknown name comes back exactly as
            // typed.
            replacement = run;
        }
        return replacement;
    });
}

// Replaces TABLE_ALIAS(column) with what GetColumnTable finds for the column. It scans by itself
// because replaceOutsideLiterals recognizes an opening character, not a word.
QString TSelection::expandTableAliases(const QString& text, bool strict) const
{
    static const QString keyword = QStringLiteral("TABLE_ALIAS");
    QString out;
    bool literal = false;
    qsizetype i = 0;
    try {
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'\'')
                literal = !literal;
            if (literal || !QStringView(text).mid(i).startsWith(keyword, Qt::CaseInsensitive)) {
                out += c;
                ++i;
                continue;
            }
            qsizetype j = i + keyword.size();
            while (j < text.size() && (text[j] == u' ' || text[j] == u'\t' || text[j] == u'\r' || text[j] == u'\n'))
                ++j;
            if (j >= text.size() || text[j] != u'(')
                throw Error(QStringLiteral("TABLE_ALIAS parameter is not specified."));
            // The parameter ends at the first closing parenthesis, so it cannot contain one
            // itself.
            const qsizetype close = text.indexOf(u')', j + 1);
            if (close < 0)
                throw Error(QStringLiteral("TABLE_ALIAS parameter is not specified."));
            const QString column = text.mid(j + 1, close - j - 1).trimmed();
            if (column.isEmpty())
                throw Error(QStringLiteral("TABLE_ALIAS parameter is not specified."));
            const QString table = GetColumnTable(column);
            if (table.isEmpty())
                throw Error(QStringLiteral("Incorrect TABLE_ALIAS parameter."));
            out += table;
            i = close + 1;
        }
    } catch (const Error&) {
        if (strict)
            throw;
        // i still points at the keyword, as it moves past a call only once the alias has been
        // written, so the failed call and the text after it are copied unchanged.
        out += text.mid(i);
    }
    return out;
}

QString TSelection::expandSchemaPaths(const QString& text, bool strict, bool makeJoins)
{
    return replaceOutsideLiterals(text, u'[', u']', !strict, [&](const QString& inner, const QString&) {
        return schemaPathToSQL(inner, makeJoins);
    });
}

// Follows a path such as t|Customer->City->Name: it starts at alias t, joins the table behind each
// field but the last, and returns the last field qualified with the alias reached. Without a bar
// the path starts at the main table.
QString TSelection::schemaPathToSQL(const QString& path, bool makeJoins)
{
    if (!m_schema)
        throw Error(QStringLiteral("Table = nil (humanTextToSQL)"));
    QString alias;
    QString captions;
    const qsizetype bar = path.indexOf(u'|');
    if (bar >= 0) {
        alias = path.left(bar).trimmed();
        captions = path.mid(bar + 1);
    } else {
        alias = GetMainTableAlias(from);
        captions = path;
    }
    QString table = getTableForAlias(alias);
    const QStringList parts = captions.split(QStringLiteral("->"));
    QString lastField;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString part = parts[k].trimmed();
        if (part.isEmpty())
            throw Error(QStringLiteral("Field caption is not specified."));
        // Captions take precedence; a part is tried as a field name only when no caption matches.
        std::optional<TSelectionSchema::Field> field = m_schema->findFieldByCaption(table, part);
        if (!field)
            field = m_schema->findField(table, part);
        if (!field)
            throw Error(QStringLiteral("Field \"%1\" not found for table \"%2\".").arg(part, m_schema->tableCaption(table)));
        // The last part is the value asked for, so it is not followed even if it refers to another
        // table.
        if (k + 1 == parts.size()) {
            lastField = field->name;
            break;
        }
        // A field without a foreign key leads nowhere; going on would read a
        // table that does not exist.
        if (field->refTable.isEmpty())
            throw Error(QStringLiteral("Field \"%1\" of table \"%2\" does not reference a table.")
                            .arg(part, m_schema->tableCaption(table)));
        // The next hop must hang on the join just made, so alias moves along with it. table
        // advances even without joins, so the whole path is checked in both modes.
        if (makeJoins)
            alias = addLeftJoin(field->refTable, m_schema->keyField(field->refTable), alias, field->name, true).alias;
        table = field->refTable;
    }
    // Without joins, alias still names the starting table and may not own lastField, so a neutral
    // expression is returned instead.
    return makeJoins ? alias + u'.' + lastField : QStringLiteral("NULL");
}

void TSelection::loadUserFields(const TXmlElement& userFields)
{
    for (const TXmlElement& field : userFields.children) {
        if (userFieldIsFunction(field) != 0)
            throw Error(QStringLiteral("Feature is not implemented (TSelection.loadUserFields)."));
        // The list starts with the field's own name, so that an expression naming its own field is
        // caught at the first reference.
        QStringList cycle{userFieldFullName(field)};
        const QString expression = humanTextToSQL(field.childText(QStringLiteral("expression")) + u'\r', true, true,
                                                  &userFields, &cycle);
        // Fields are added one at a time: when a later one raises, those before it are already
        // columns. The userField mark set below is what removeUserFields goes by.
        TSelectionColumn* column = addCol(expression, field.childText(QStringLiteral("name")), QString(), QString());
        column->userField = true;
        column->band = field.childText(QStringLiteral("group"));
        column->caption = field.childText(QStringLiteral("caption"));
    }
}

// Works by the userField marks alone, so it needs no record of what was loaded and does nothing
// when called twice. Joins carry a mark of their own and are removed separately from the columns.
void TSelection::removeUserFields()
{
    for (size_t i = m_columns.size(); i-- > 0;)
        if (m_columns[i]->userField)
            m_columns.erase(m_columns.begin() + qsizetype(i));
    for (size_t i = m_leftJoins.size(); i-- > 0;)
        if (m_leftJoins[i].userField)
            m_leftJoins.erase(m_leftJoins.begin() + qsizetype(i));
}

} // namespace zx
