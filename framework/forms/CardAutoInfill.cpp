/*
 * Stores field values as text in XML records and later fills tables from them.
 * SaveAutoInfillRows() writes one record per table row and LoadAutoInfillRows() appends one row
 * per record; values pass through AutoInfillValueText() on the way out and SetAutoInfillValue() on
 * the way in, so the formats of these two have to agree. A lookup column is stored by its id, and
 * its shown value is read from the database again on loading. Two further helpers hide read-only
 * inspector rows and grid columns.
 */
#include "framework/forms/CardAutoInfill.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/grid/InspectorView.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"

#include <QLocale>

namespace zx {

namespace {

bool sameTagName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isInfillDateKind(TFieldType kind)
{
    return kind == TFieldType::Date || kind == TFieldType::Time || kind == TFieldType::DateTime;
}

bool isInfillIntegerKind(TFieldType kind)
{
    switch (kind) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
        return true;
    default:
        return false;
    }
}

bool isInfillFloatKind(TFieldType kind)
{
    return kind == TFieldType::Float || kind == TFieldType::Currency || kind == TFieldType::BCD;
}

// Marks a value that has a time but no date: the parser puts bare times on this day, and
// SetAutoInfillValue() recognises them by it.
const QDate kZeroDate(1899, 12, 30);

// Either decimal separator, group blanks dropped.
bool parseNumber(QString text, double& out)
{
    // "1 234,5" becomes 1234.5. Text with both separators, such as "1,234.5", ends up with two
    // dots and is refused.
    text.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = QLocale::c().toDouble(text, &ok);
    return ok;
}

// Looks at direct children only, ignoring case, and the first match wins. A missing child comes
// back as a null element whose text is empty, so callers need no separate test.
QDomElement childNamed(const QDomElement& parent, const QString& name)
{
    if (name.isEmpty())
        return {};
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (sameTagName(e.tagName(), name))
            return e;
    return {};
}

void addValue(QDomElement parent, const QString& name, const QString& text)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
}

// The column expression "<alias>.<field>" split; empty when it is not simple.
bool splitExpression(const QString& expression, QString& alias, QString& field)
{
    const QString e = expression.trimmed();
    const qsizetype dot = e.indexOf(QLatin1Char('.'));
    // Exactly one dot is accepted, and not in first place: "g.Name" splits into "g" and "Name",
    // while "Name", ".Name" and "a.b.c" are refused.
    if (dot <= 0 || e.indexOf(QLatin1Char('.'), dot + 1) >= 0)
        return false;
    alias = e.left(dot);
    field = e.mid(dot + 1);
    return !field.isEmpty();
}

} // namespace

// Tries ISO forms first, then day-first and locale formats, and bare times last; the first match
// wins. "14:30" yields 30 December 1899, 14:30. On failure out is left untouched.
bool ParseAutoInfillDateTime(const QString& given, QDateTime& out)
{
    const QString text = given.trimmed();
    if (text.isEmpty())
        return false;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    const QLocale locale;
    for (const QString& format :
         {QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy H:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm"),
          QStringLiteral("dd.MM.yyyy H:mm"), QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"),
          locale.dateTimeFormat(QLocale::ShortFormat), locale.dateTimeFormat(QLocale::LongFormat),
          locale.dateFormat(QLocale::ShortFormat)}) {
        // Testing before parsing keeps a date that was already found from being overwritten by the
        // next format.
        if (dt.isValid())
            break;
        dt = QDateTime::fromString(text, format);
    }
    if (!dt.isValid())
        for (const QString& format : {QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss"), QStringLiteral("HH:mm"),
                                      QStringLiteral("H:mm"), QStringLiteral("HH:mm:ss.zzz")}) {
            const QTime t = QTime::fromString(text, format);
            if (t.isValid()) {
                dt = QDateTime(kZeroDate, t);
                break;
            }
        }
    if (!dt.isValid())
        return false;
    out = dt;
    return true;
}

// The text does not depend on the user's locale, so it reads back under another one. A null field
// gives an empty string, which SaveAutoInfillRows() leaves out. Milliseconds are written only when
// they are not zero.
QString AutoInfillValueText(const TField& field)
{
    if (field.isNull())
        return QString();
    const TFieldType kind = field.dataType();
    if (isInfillDateKind(kind)) {
        const QDateTime dt = field.asDateTime();
        if (kind == TFieldType::Date)
            return dt.date().toString(Qt::ISODate);
        if (kind == TFieldType::Time)
            return dt.time().toString(dt.time().msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        return dt.toString(dt.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
    }
    if (isInfillIntegerKind(kind))
        return QString::number(field.asLargeInt());
    // Fifteen significant digits keep a value like 0.1 as "0.1", without the trailing noise of its
    // binary form.
    if (isInfillFloatKind(kind))
        return QLocale::c().toString(field.asFloat(), 'g', 15);
    if (kind == TFieldType::Boolean)
        return field.asBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    return field.asString();
}

// Text that does not fit a date, integer or float field throws, before the field is changed. Kinds
// without a branch of their own, Boolean among them, are handed over as a string.
void SetAutoInfillValue(TField& field, const QString& text, bool todayForTimeOnly)
{
    const TFieldType kind = field.dataType();
    const auto refuse = [&] {
        throw Error(QStringLiteral("\"") + text + QStringLiteral("\" is not a valid value for the field \"") +
                    field.fieldName() + QStringLiteral("\"."));
    };
    if (isInfillDateKind(kind)) {
        QDateTime dt;
        if (!ParseAutoInfillDateTime(text, dt))
            refuse();
        // With the flag set, "14:30" becomes today at 14:30 instead of a time in 1899.
        if (todayForTimeOnly && dt.date() == kZeroDate)
            dt = QDateTime(QDate::currentDate(), dt.time());
        field.setAsDateTime(dt);
        return;
    }
    if (isInfillIntegerKind(kind)) {
        double v = 0;
        // A fraction is refused rather than rounded: "3,0" is stored as 3, but "3,5" throws.
        if (!parseNumber(text, v) || v != double(qint64(v)))
            refuse();
        field.setAsInteger(qint64(v));
        return;
    }
    if (isInfillFloatKind(kind)) {
        double v = 0;
        if (!parseNumber(text, v))
            refuse();
        field.setAsFloat(v);
        return;
    }
    field.setAsString(text);
}

QString AutoInfillInterfaceName(const QString& interfaceName)
{
    return interfaceName + QStringLiteral("_AUTOINFILL");
}

QDomElement AutoInfillElement(const QString& interfaceName)
{
    return TFmInterface::fmManager()->settings().getSettingsElement(AutoInfillInterfaceName(interfaceName), QString(),
                                                                    QStringLiteral("autoInfill"));
}

bool ReadAutoInfillLookup(TJClient& client, const QString& resultField, const QString& table, const QString& keyField,
                          const QString& storedId, TJValue& out, const QString& joinAlias, const QString& condition)
{
    TJTable t;
    t.JClient = &client;
    // Builds, for example, "select Name from Goods Main where Id = ?". Names and the extra
    // condition go in as written, so they must already be valid SQL; only the id is bound as a
    // parameter.
    QString sql = QStringLiteral(" select ") + resultField + QStringLiteral(" from ") + table;
    if (!joinAlias.isEmpty())
        sql += QLatin1Char(' ') + joinAlias + QLatin1Char(' ');
    sql += QStringLiteral(" where ") + keyField + QStringLiteral(" = ?");
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" and ") + condition;
    t.SQL = {sql};
    // Ids are whole numbers: any other stored text finds nothing.
    bool numeric = false;
    const qint64 id = storedId.trimmed().toLongLong(&numeric);
    if (!numeric)
        return false;
    t.addParam(TJValue(id));
    t.selectFromDB(30);
    if (t.isEmpty() || t.fieldCount() == 0)
        return false;
    // The first field of the first row is the answer. On each path that returns false, out keeps
    // its old value.
    out = t.field(0)->value();
    return true;
}

// A lookup column is stored under its id alias, other columns under their own name.
// LoadAutoInfillRows() looks records up by the same names, so a change here has to be made there
// too.
QString AutoInfillStoredName(const TSelection* sel, const QString& fieldName)
{
    if (sel)
        if (const TModalPair* pair = sel->findModalPair(fieldName))
            return pair->idAlias;
    return fieldName;
}

void SaveAutoInfillRows(TJTable& table, const TSelection* sel, const QStringList& columns, QDomElement tableElement)
{
    if (!table.active())
        return;
    // An edit still in progress is posted first, so that the saved records include it.
    if (table.isEditing())
        table.post();
    // The walk below moves the table's cursor; the bookmark brings it back to the row it stood on.
    const TBookmark mark = table.getBookmark();
    QDomDocument doc = tableElement.ownerDocument();
    for (table.first(); !table.eof(); table.next()) {
        QDomElement record = doc.createElement(QStringLiteral("record"));
        for (const QString& column : columns) {
            const QString name = AutoInfillStoredName(sel, column);
            if (const TField* f = table.findField(name)) {
                const QString text = AutoInfillValueText(*f);
                // Empty values are left out, but the record itself is still added, so a blank row
                // keeps its place and the number of rows survives.
                if (!text.isEmpty())
                    addValue(record, name, text);
            }
        }
        tableElement.appendChild(record);
    }
    if (table.bookmarkValid(mark))
        table.gotoBookmark(mark);
}

// Rows are added after those already in the table; nothing is cleared first. For lookup columns
// the stored text is an id, which is checked against the database before it is used.
void LoadAutoInfillRows(TJTable& table, const TSelection* sel, const QStringList& columns,
                        const QDomElement& tableElement, TJClient* client)
{
    for (QDomElement record = tableElement.firstChildElement(); !record.isNull(); record = record.nextSiblingElement()) {
        // Stored templates are read as leniently as they were ever written.
        if (record.tagName().compare(QLatin1String("record"), Qt::CaseInsensitive) != 0)
            continue;
        table.append();
        for (const QString& column : columns) {
            const TModalPair* pair = sel ? sel->findModalPair(column) : nullptr;
            const QString idName = pair ? pair->idAlias : QString();
            const QString stored = childNamed(record, idName.isEmpty() ? column : idName).text();
            // A missing or empty value leaves the field as append() set it, so defaults given to a
            // new row survive.
            if (stored.isEmpty())
                continue;
            TField* field = table.findField(column);
            if (!field)
                continue;
            if (!pair) {
                SetAutoInfillValue(*field, stored);
                continue;
            }
            TField* idField = table.findField(idName);
            const TLeftJoin* join = sel->findLeftJoinByColumnAlias(column);
            QString alias, resultField;
            // The shown value can be read only with a client, a join and a plain "alias.field"
            // expression. Without one of them, both the shown field and its id field stay
            // untouched.
            if (!client || !join || !splitExpression(sel->getColumnExpression(column), alias, resultField))
                continue;
            QString condition;
            if (!pair->where.trimmed().isEmpty())
                condition = TSelection::decodeModalWhere(pair->where, table);
            TJValue shown;
            // The joined table is queried on its own under the alias Main, so the alias split off
            // the column expression is not passed on, only the field name.
            if (ReadAutoInfillLookup(*client, resultField, join->table, join->keyField,
                                     stored, shown, QStringLiteral("Main"), condition)) {
                // The shown value and its id are set together here and cleared together below. If
                // the id is no longer found or fails the condition, the row does not keep an id
                // without its name.
                field->setValue(shown);
                if (idField)
                    SetAutoInfillValue(*idField, stored);
            } else {
                field->clear();
                if (idField)
                    idField->clear();
            }
        }
        table.post();
    }
}

void HideReadOnlyRows(TInspectorView& inspector)
{
    inspector.hideReadOnlyRows();
}

// Works in two passes, columns before bands, because a band's state depends on what the first pass
// hid. Without a predicate no column changes, yet the band pass still runs. Nothing is ever made
// visible again here.
void HideReadOnlyColumns(GridLayoutModel& layout, const std::function<bool(const GridLayoutModel::Column&)>& readOnly)
{
    for (int c = 0; c < layout.columnCount(); ++c) {
        GridLayoutModel::Column& column = layout.column(c);
        if (readOnly && readOnly(column)) {
            column.visible = false;
            column.customizable = false;
        }
    }
    for (int b = 0; b < layout.bandCount(); ++b) {
        bool anyVisible = false;
        for (int c : layout.bandColumns(b))
            anyVisible = anyVisible || layout.column(c).visible;
        // A band goes once none of its columns is visible, whether they were hidden above or
        // earlier. A band with no columns at all is hidden as well.
        if (!anyVisible) {
            layout.band(b).visible = false;
            layout.band(b).customizable = false;
        }
    }
}

} // namespace zx
