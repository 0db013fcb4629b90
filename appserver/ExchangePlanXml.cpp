/*
 * Turns an exchange plan into XML text and back. One way, the plan's rows are selected into a
 * TExchangePlanDescription, which is then written out as text. The other way, the text is first
 * parsed and checked into the same structure, and the rows are replaced from it afterwards, inside
 * the caller's transaction. Three lists of names tie the two ways together: they give the columns
 * to select, the XML elements accepted and the column names put into the SQL, so a name added
 * there must be both a column and a valid XML name.
 */
#include "appserver/ExchangePlanXml.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QXmlStreamReader>

namespace zx {

namespace {

// The limit counts UTF-16 units of the QString, 8 * 1024 * 1024 = 8388608 of them, and is checked
// before parsing starts.
constexpr qsizetype kMaxChars = 8 * 1024 * 1024;
constexpr size_t kMaxRows = 5000;

const char* const kRoot = "exchangePlan";

// Fields that must hold a text, and flags that must be 0 or 1.
bool requiredField(const QString& name)
{
    for (const char* f : {"name", "thisNode", "remoteNode", "sync_id_template", "dateTimeFormat"})
        if (name == QLatin1String(f))
            return true;
    return false;
}

// Covers the flags of the plan and those of its elements in one list. The readers use it to hold
// the text to "0" or "1", and valueOf to pass a number instead of a text; a flag missing here
// would be stored as text, unchecked.
bool flagField(const QString& name)
{
    for (const char* f : {"isMaster", "doublePass", "oneTransaction", "relaying", "ignoreOldDocs", "isUnloaded",
                          "isLoaded"})
        if (name == QLatin1String(f))
            return true;
    return false;
}

// Escapes a text so that a parser gives it back unchanged, except for the control characters
// replaced below. A parser turns a literal CR or CR LF into LF, and tabs and line breaks of an
// attribute into spaces, so those go out as character references: in a text, CR LF becomes "&#13;"
// followed by a real line break, and is read back as CR LF.
QString escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\""); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        case '\t': out += QStringLiteral("&#9;"); break;
        case '\n': out += attribute ? QStringLiteral("&#10;") : QStringLiteral("\n"); break;
        default:
            // XML 1.0 has no way to carry the other control characters.
            if (c.unicode() < 0x20)
                out += QChar(u' ');
            else
                out += c;
        }
    }
    return out;
}

// Keeps null and empty apart: a null field is an empty element marked null="1", an empty text an
// element without the mark. Name and value go into a single arg() call, which substitutes them in
// one pass, so a "%1" inside a template's text stays as it is.
void writeFields(QString& out, const std::vector<TExchangePlanDescription::TField>& fields, const QString& indent)
{
    for (const auto& f : fields) {
        if (f.null)
            out += indent + QStringLiteral("<%1 null=\"1\"/>\n").arg(f.name);
        else
            out += indent + QStringLiteral("<%1>%2</%1>\n").arg(f.name, escaped(f.value, false));
    }
}

[[noreturn]] void fault(const QXmlStreamReader& r, const QString& what)
{
    throw Error(QStringLiteral("Файл не является описанием плана обмена: %1 (строка %2).").arg(what).arg(r.lineNumber()));
}

bool known(const std::vector<const char*>& names, const QString& name)
{
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// The fields of the element the reader stands in, up to its end.
std::vector<TExchangePlanDescription::TField> readFields(QXmlStreamReader& r, const std::vector<const char*>& names,
                                                         const QString& owner)
{
    std::vector<TExchangePlanDescription::TField> fields;
    // Steps from child to child and returns false at the owner's end tag; this works because
    // readElementText below leaves the reader at the end tag of the field just read.
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        if (!known(names, name))
            fault(r, QStringLiteral("неизвестный элемент \"%1\" в \"%2\"").arg(name, owner));
        // A repeated name would put the same column twice into the insert statement built from
        // these fields.
        for (const auto& f : fields)
            if (f.name == name)
                fault(r, QStringLiteral("поле \"%1\" повторяется").arg(name));
        TExchangePlanDescription::TField f;
        f.name = name;
        // The attribute has to be taken before readElementText, which moves the reader off the
        // start tag.
        f.null = r.attributes().value(QLatin1String("null")) == QLatin1String("1");
        // A nested element inside a field is an error here, which also bounds the depth of the
        // document.
        f.value = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r.hasError())
            fault(r, r.errorString());
        if (f.null && !f.value.isEmpty())
            fault(r, QStringLiteral("поле \"%1\" отмечено пустым, но имеет значение").arg(name));
        // The comparison is exact: " 1" or "true" is refused, so valueOf can convert without
        // checking.
        if (flagField(name) && !f.null && f.value != QLatin1String("0") && f.value != QLatin1String("1"))
            fault(r, QStringLiteral("поле \"%1\" должно быть 0 или 1").arg(name));
        fields.push_back(f);
    }
    // The loop ends the same way at the end tag and on malformed or truncated XML; the error state
    // tells them apart.
    if (r.hasError())
        fault(r, r.errorString());
    return fields;
}

// Every name listed must be present. An empty, blank or null value is refused just for names that
// requiredField or flagField knows. The error carries no line, since the reader has already gone
// past.
void requireFields(const std::vector<TExchangePlanDescription::TField>& fields, const std::vector<const char*>& names,
                   const QString& owner)
{
    for (const char* n : names) {
        const QString name = QLatin1String(n);
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == name; });
        if (it == fields.end())
            throw Error(QStringLiteral("В описании плана обмена нет поля \"%1\" (%2).").arg(name, owner));
        if ((requiredField(name) || flagField(name)) && (it->null || it->value.trimmed().isEmpty()))
            throw Error(QStringLiteral("В описании плана обмена не заполнено обязательное поле \"%1\" (%2).")
                            .arg(name, owner));
    }
}

TJValue valueOf(const TExchangePlanDescription::TField& f)
{
    if (f.null)
        return {};
    if (flagField(f.name))
        return TJValue(f.value.toInt());
    return TJValue(f.value);
}

// Pairs names with the row's columns by position, beginning at from, so the select must list its
// columns in the order of names. With from = 1, "caption" is taken from row[1], and row[0] is left
// for the table's name.
std::vector<TExchangePlanDescription::TField> fieldsOf(const TFbRow& row, const std::vector<const char*>& names,
                                                       size_t from)
{
    std::vector<TExchangePlanDescription::TField> fields;
    for (size_t i = 0; i < names.size(); ++i) {
        const TJValue& v = row[from + i];
        fields.push_back({QLatin1String(names[i]), v.isNull() ? QString() : v.toString(), v.isNull()});
    }
    return fields;
}

QString columnList(const std::vector<const char*>& names, const QString& prefix = QString())
{
    QStringList list;
    for (const char* n : names)
        list << prefix + QLatin1String(n);
    return list.join(QStringLiteral(", "));
}

} // namespace

const std::vector<const char*>& ExchangePlanFields()
{
    static const std::vector<const char*> names = {
        "name",     "thisNode",       "remoteNode",     "isMaster",      "doublePass", "oneTransaction",
        "relaying", "sync_id_template", "sync_id_null", "dateTimeFormat", "ignoreOldDocs", "inPath",
        "outPath",  "fileTemplate"};
    return names;
}

const std::vector<const char*>& ExchangePlanElementFields()
{
    static const std::vector<const char*> names = {"caption",          "isUnloaded", "isLoaded", "template",
                                                   "deletionTemplate", "sqlFilter"};
    return names;
}

const std::vector<const char*>& ExchangePlanConverterFields()
{
    static const std::vector<const char*> names = {"caption", "adoConnectionString", "sql_query", "elementRoot", "xml"};
    return names;
}

// Writes the fields in the order the description holds them, without checking them; both section
// tags are written even when the sections are empty. The declaration says UTF-8 but the result is
// a QString, so the caller's encoding has to agree with it.
QString WriteExchangePlanXml(const TExchangePlanDescription& d)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1 version=\"1\">\n").arg(QLatin1String(kRoot));
    writeFields(out, d.fields, QStringLiteral("  "));
    out += QStringLiteral("  <elements>\n");
    for (const auto& e : d.elements) {
        out += QStringLiteral("    <element table=\"%1\">\n").arg(escaped(e.table, true));
        writeFields(out, e.fields, QStringLiteral("      "));
        out += QStringLiteral("    </element>\n");
    }
    out += QStringLiteral("  </elements>\n  <converters>\n");
    for (const auto& c : d.converters) {
        out += QStringLiteral("    <converter>\n");
        writeFields(out, c, QStringLiteral("      "));
        out += QStringLiteral("    </converter>\n");
    }
    out += QStringLiteral("  </converters>\n</%1>").arg(QLatin1String(kRoot));
    return out;
}

TExchangePlanDescription ReadExchangePlanXml(const QString& xml)
{
    if (xml.size() > kMaxChars)
        throw Error(QStringLiteral("Описание плана обмена длиннее %1 символов.").arg(kMaxChars));
    TExchangePlanDescription d;
    QXmlStreamReader r(xml);
    // Entities of a document type could make a few bytes into gigabytes.
    while (!r.atEnd() && !r.isStartElement()) {
        // A document type can stand only before the root element, so looking for it until the
        // first start tag is enough.
        r.readNext();
        if (r.isDTD())
            fault(r, QStringLiteral("объявление типа документа не допускается"));
    }
    if (!r.isStartElement())
        fault(r, r.hasError() ? r.errorString() : QStringLiteral("нет корневого элемента"));
    if (r.name() != QLatin1String(kRoot))
        fault(r, QStringLiteral("корневой элемент \"%1\" вместо \"%2\"").arg(r.name().toString(), QLatin1String(kRoot)));
    // Let each section appear once: a second "elements" matches none of the branches below and
    // ends as an unknown element. Neither section is required; a missing one leaves its list
    // empty, and SetExchangePlanXml then leaves the plan without such rows.
    bool elements = false, converters = false;
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        if (name == QLatin1String("elements") && !elements) {
            elements = true;
            while (r.readNextStartElement()) {
                if (r.name() != QLatin1String("element"))
                    fault(r, QStringLiteral("неизвестный элемент \"%1\" в \"elements\"").arg(r.name().toString()));
                // Checked before the element is read, so no more than 5000 are ever kept.
                if (d.elements.size() >= kMaxRows)
                    fault(r, QStringLiteral("элементов больше %1").arg(kMaxRows));
                TExchangePlanDescription::TElement e;
                e.table = r.attributes().value(QLatin1String("table")).toString().trimmed();
                if (e.table.isEmpty())
                    fault(r, QStringLiteral("у элемента не указана таблица"));
                // Ignores case because SetExchangePlanXml looks tables up with upper(): "tbClient"
                // and "TBCLIENT" would be one table with two rows.
                for (const auto& other : d.elements)
                    if (other.table.compare(e.table, Qt::CaseInsensitive) == 0)
                        fault(r, QStringLiteral("таблица \"%1\" указана дважды").arg(e.table));
                e.fields = readFields(r, ExchangePlanElementFields(), QStringLiteral("element"));
                requireFields(e.fields, {"isUnloaded", "isLoaded"}, e.table);
                d.elements.push_back(std::move(e));
            }
        } else if (name == QLatin1String("converters") && !converters) {
            converters = true;
            while (r.readNextStartElement()) {
                if (r.name() != QLatin1String("converter"))
                    fault(r, QStringLiteral("неизвестный элемент \"%1\" в \"converters\"").arg(r.name().toString()));
                if (d.converters.size() >= kMaxRows)
                    fault(r, QStringLiteral("конвертеров больше %1").arg(kMaxRows));
                d.converters.push_back(readFields(r, ExchangePlanConverterFields(), QStringLiteral("converter")));
            }
        } else if (known(ExchangePlanFields(), name)) {
            for (const auto& f : d.fields)
                if (f.name == name)
                    fault(r, QStringLiteral("поле \"%1\" повторяется").arg(name));
            TExchangePlanDescription::TField f;
            f.name = name;
            f.null = r.attributes().value(QLatin1String("null")) == QLatin1String("1");
            f.value = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (r.hasError())
                fault(r, r.errorString());
            if (flagField(name) && !f.null && f.value != QLatin1String("0") && f.value != QLatin1String("1"))
                fault(r, QStringLiteral("поле \"%1\" должно быть 0 или 1").arg(name));
            d.fields.push_back(f);
        } else {
            fault(r, QStringLiteral("неизвестный элемент \"%1\"").arg(name));
        }
        if (r.hasError())
            fault(r, r.errorString());
    }
    if (r.hasError())
        fault(r, r.errorString());
    // Nothing may follow the root.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            fault(r, QStringLiteral("лишний элемент после корневого"));
    }
    if (r.hasError())
        fault(r, r.errorString());
    // Fields beyond these five may be absent; SetExchangePlanXml then leaves their columns as they
    // are.
    requireFields(d.fields, {"name", "thisNode", "remoteNode", "sync_id_template", "dateTimeFormat"},
                  QStringLiteral("план обмена"));
    return d;
}

QString ExchangePlanXml(TFbDatabase& db, TFbTransaction& tr, qint64 planId)
{
    const std::vector<TFbRow> plan = db.select(
        tr, toCp1251(QStringLiteral("select %1 from tbExchangePlan where id = ?").arg(columnList(ExchangePlanFields()))),
        {TJValue(planId)});
    if (plan.empty())
        throw Error(QStringLiteral("План обмена %1 не найден.").arg(planId));
    TExchangePlanDescription d;
    d.fields = fieldsOf(plan.front(), ExchangePlanFields(), 0);
    // Column 0 is the table's name, by which SetExchangePlanXml finds the table again; the
    // element's fields therefore start at column 1.
    for (const TFbRow& r :
         db.select(tr,
                   toCp1251(QStringLiteral("select t.name, %1 from tbExchangePlanTable e join tbTable t on t.id = "
                                           "e.table_id where e.exchangePlan_id = ? order by e.unloadOrderNumber, e.id")
                                .arg(columnList(ExchangePlanElementFields(), QStringLiteral("e.")))),
                   {TJValue(planId)}))
        d.elements.push_back({r[0].toString(), fieldsOf(r, ExchangePlanElementFields(), 1)});
    for (const TFbRow& r : db.select(tr,
                                     toCp1251(QStringLiteral("select %1 from tbExchangePlanConverter where "
                                                             "exchangePlan_id = ? order by unloadOrderNumber, id")
                                                  .arg(columnList(ExchangePlanConverterFields()))),
                                     {TJValue(planId)}))
        d.converters.push_back(fieldsOf(r, ExchangePlanConverterFields(), 0));
    return WriteExchangePlanXml(d);
}

// Does its checks before its writes: the text is parsed, the plan looked up and each table name
// resolved before the first update. It neither commits nor rolls back; that is the caller's part,
// also when a statement fails halfway.
void SetExchangePlanXml(TFbDatabase& db, TFbTransaction& tr, qint64 planId, const QString& xml)
{
    const TExchangePlanDescription d = ReadExchangePlanXml(xml);
    if (db.selectValue(tr, "select id from tbExchangePlan where id = ?", {TJValue(planId)}).isNull())
        throw Error(QStringLiteral("План обмена %1 не найден.").arg(planId));
    // Runs parallel to d.elements: tables[i] is the id of the table named in d.elements[i].
    std::vector<qint64> tables;
    for (const auto& e : d.elements) {
        const TJValue id = db.selectValue(tr, "select id from tbTable where upper(name) = upper(?)", {TJValue(e.table)});
        if (id.isNull())
            throw Error(QStringLiteral("Таблица \"%1\" из описания плана обмена не найдена в базе данных.").arg(e.table));
        tables.push_back(id.toInt64());
    }
    {
        // The parser guarantees at least five fields, so the set list is never empty. The names
        // were matched against ExchangePlanFields and may stand in the SQL; the values are bound
        // as parameters in the same order, with the plan's id last for the where clause.
        QStringList sets;
        std::vector<TJValue> params;
        for (const auto& f : d.fields) {
            sets << f.name + QStringLiteral(" = ?");
            params.push_back(valueOf(f));
        }
        params.push_back(TJValue(planId));
        db.execute(tr, toCp1251(QStringLiteral("update tbExchangePlan set %1 where id = ?").arg(sets.join(QStringLiteral(", ")))),
                   params);
    }
    db.execute(tr, "delete from tbExchangePlanTable where exchangePlan_id = ?", {TJValue(planId)});
    db.execute(tr, "delete from tbExchangePlanConverter where exchangePlan_id = ?", {TJValue(planId)});
    for (size_t i = 0; i < d.elements.size(); ++i) {
        // Names and params grow together, one pair per field present. An element with just its two
        // flags gives "exchangePlan_id, table_id, isUnloaded, isLoaded" and "?, ?, ?, ?"; a field
        // absent from the description is not named, so the insert leaves its column to the
        // database.
        QStringList names{QStringLiteral("exchangePlan_id"), QStringLiteral("table_id")};
        std::vector<TJValue> params{TJValue(planId), TJValue(tables[i])};
        for (const auto& f : d.elements[i].fields) {
            names << f.name;
            params.push_back(valueOf(f));
        }
        db.execute(tr,
                   toCp1251(QStringLiteral("insert into tbExchangePlanTable (%1) values (%2)")
                                .arg(names.join(QStringLiteral(", ")),
                                     QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")))),
                   params);
    }
    for (const auto& c : d.converters) {
        // Built as above, without a table; a converter without fields inserts a row naming just
        // the plan's id.
        QStringList names{QStringLiteral("exchangePlan_id")};
        std::vector<TJValue> params{TJValue(planId)};
        for (const auto& f : c) {
            names << f.name;
            params.push_back(valueOf(f));
        }
        db.execute(tr,
                   toCp1251(QStringLiteral("insert into tbExchangePlanConverter (%1) values (%2)")
                                .arg(names.join(QStringLiteral(", ")),
                                     QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")))),
                   params);
    }
}

} // namespace zx
