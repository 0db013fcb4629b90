/*
 * Turns the server's XML description of its database into tables, fields and foreign keys, and
 * answers lookups on them. Lookups on TDatabaseStructure pass through ensureLoaded, which asks the
 * connection for the XML when nothing is loaded and hands it to loadFromXML; later calls use the
 * kept tables. Tables own their fields and constraints, which point back to them, so returned
 * pointers last until clear or a reload. The free functions turn version texts into comparable
 * numbers, pick table names out of SQL text, and keep one schema object with each client.
 */
#include "core/query/DatabaseStructure.h"

#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/Format.h"
#include "core/text/SqlText.h"
#include "core/text/XmlElement.h"

#include <initializer_list>
#include <limits>

namespace zx {

namespace {

constexpr int kSchemaTimeoutSec = 30;

// The schema's element names are exact: a child under another spelling is
// simply absent, and absent children read as empty.
const TXmlElement* childNamed(const TXmlElement& parent, QStringView childName)
{
    for (const TXmlElement& c : parent.children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

QString textOf(const TXmlElement& parent, QStringView childName)
{
    const TXmlElement* c = childNamed(parent, childName);
    return c ? c->text : QString();
}

// Decimal and 64-bit on the wire; a value that does not fit the 32 bits kept
// counts as unreadable, rather than wrapping into another table's id.
int intOf(const TXmlElement& parent, QStringView childName)
{
    bool ok = false;
    const qint64 v = textOf(parent, childName).trimmed().toLongLong(&ok, 10);
    // An absent or empty element fails the conversion too and gives -1, the default of the int
    // members. A plain cast would wrap 4294967297 to 1; here it gives -1.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return -1;
    return int(v);
}

// Takes the two words in any case, or a decimal number: "True" and "1" are true, "0" is false.
// Other text, and an absent element, count as false.
bool boolOf(const TXmlElement& parent, QStringView childName)
{
    const QString text = textOf(parent, childName).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok && v != 0;
}

// getNameField passes over these columns when it looks for a field to name a record by, however
// the schema cases them.
bool isPlainNameCandidate(const QString& fieldName)
{
    static const QStringList serviceFields = {
        QStringLiteral("id"),           QStringLiteral("sys_ins"),      QStringLiteral("sys_user_id"),
        QStringLiteral("sync_unload"),  QStringLiteral("sync_relation"), QStringLiteral("sync_updater"),
        QStringLiteral("isDeleted"),    QStringLiteral("isActual")};
    for (const QString& s : serviceFields)
        if (fieldName.compare(s, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

} // namespace

// ---- TFieldStructure ---------------------------------------------------------

QString TFieldStructure::getCaption() const
{
    return caption.isEmpty() ? name : caption;
}

const TFKConstraint* TFieldStructure::getFKConstraint() const
{
    // The fields text is compared as a whole, so a key over several columns, such as "a,b", does
    // not match the field "a".
    for (const auto& fk : m_owner->fkConstraints)
        if (fk->fields.compare(name, Qt::CaseInsensitive) == 0)
            return fk.get();
    return nullptr;
}

// ---- TTableStructure ---------------------------------------------------------

QString TTableStructure::getCaption() const
{
    return caption.isEmpty() ? name : caption;
}

TFieldStructure* TTableStructure::findField(const QString& fieldName) const
{
    for (const auto& f : fields)
        if (f->name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Unlike getCaption, this does not fall back to the name: a field without a caption is not found
// here, not even by an empty text.
TFieldStructure* TTableStructure::findFieldByCaption(const QString& fieldCaption) const
{
    const QString wanted = fieldCaption.trimmed();
    for (const auto& f : fields) {
        const QString c = f->caption.trimmed();
        if (!c.isEmpty() && c.compare(wanted, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

// The position is 0-based in schema order. Index and unique names are built from it, so reordering
// the loaded fields would change those names.
int TTableStructure::getFieldIndex(const QString& fieldName) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    throw Error(QStringLiteral("Field \"%1\" not found.").arg(fieldName));
}

TFieldStructure* TTableStructure::getKeyField() const
{
    // If several fields are flagged as key, the first in schema order is returned.
    for (const auto& f : fields)
        if (f->isKeyField)
            return f.get();
    throw Error(QStringLiteral("Key field not found for table \"%1\".").arg(getCaption()));
}

// The literals come back as spelled here, not as in the schema: a column "Name" gives "name". The
// final "id" is returned without checking that the table has such a field.
QString TTableStructure::getNameField() const
{
    if (tableType == kDocumentTable && findField(QStringLiteral("docNo")))
        return QStringLiteral("docNo");
    if (findField(QStringLiteral("name")))
        return QStringLiteral("name");
    // A foreign key field holds a reference to another record rather than a name, so it is passed
    // over.
    for (const auto& f : fields)
        if (isPlainNameCandidate(f->name) && !f->getFKConstraint())
            return f->name;
    return QStringLiteral("id");
}

// Parent links are stored with the child, so every table has to be scanned. A table that names
// this one through two entries appears twice. The pointers stay owned by the database structure.
std::vector<TTableStructure*> TTableStructure::getChildTables() const
{
    std::vector<TTableStructure*> children;
    for (const auto& t : m_owner->getTables())
        for (const TParentTable& p : t->parentTables)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                children.push_back(t.get());
    return children;
}

QString TTableStructure::getFKConstraintName(const QString& constraintFields) const
{
    for (const auto& fk : fkConstraints)
        if (fk->fields.compare(constraintFields, Qt::CaseInsensitive) == 0)
            return fk->name;
    throw Error(QStringLiteral("Foreign key constraint not found for fields \"%1\".").arg(constraintFields));
}

// Names are taken as they stand between the commas, so a blank after a comma makes getFieldIndex
// throw. With the fields id, name, code, the list "id,code" gives "_0_2".
QString TTableStructure::positionSuffix(const QString& fieldList) const
{
    QString suffix;
    for (const QString& f : fieldList.split(u','))
        suffix += QLatin1Char('_') + QString::number(getFieldIndex(f));
    return suffix;
}

QString TTableStructure::getIndexName(const QString& fieldList) const
{
    // Splitting an empty text yields one empty part, which would be looked up as a field name, so
    // the empty list is answered first.
    if (fieldList.isEmpty())
        return QString();
    // The suffix brings its own underscore, so two follow the table name: tbA with the suffix
    // "_0_2" gives "indtbA__0_2".
    return QStringLiteral("ind") + name + QLatin1Char('_') + positionSuffix(fieldList);
}

QString TTableStructure::getUniqueName(const QString& fieldList) const
{
    if (fieldList.isEmpty())
        return QString();
    return QStringLiteral("un") + name + QLatin1Char('_') + positionSuffix(fieldList);
}

// ---- TDatabaseStructure ------------------------------------------------------

TDatabaseStructure::TDatabaseStructure(TJTransport* connection) : m_connection(connection) {}

TDatabaseStructure::~TDatabaseStructure() = default;

// Pointers to tables, fields and constraints handed out earlier dangle after this.
void TDatabaseStructure::clear()
{
    m_tables.clear();
    m_loaded = false;
}

void TDatabaseStructure::loadFromXML(const QString& xml)
{
    // Parsing finishes before the old tables are dropped, so text that fails to parse leaves the
    // current schema in place.
    loadFromXMLElem(TXmlElement::parse(xml));
}

void TDatabaseStructure::loadFromXMLElem(const TXmlElement& root)
{
    clear();
    // Tables gather in a local list and m_loaded is set last, so an exception on the way leaves an
    // empty, unloaded structure rather than half a schema.
    std::vector<std::unique_ptr<TTableStructure>> tables;
    tables.reserve(root.children.size());
    for (const TXmlElement& te : root.children) {
        auto t = std::make_unique<TTableStructure>(this);
        t->name = textOf(te, u"name");
        t->caption = textOf(te, u"caption");
        t->tableType = intOf(te, u"tableType");
        t->table_id = intOf(te, u"table_id");
        t->isSynchronized = boolOf(te, u"isSynchronized");
        t->isUserTable = boolOf(te, u"isUserTable");
        t->isExternal = boolOf(te, u"isExternal");
        t->dbGenerator = textOf(te, u"dbGenerator");
        t->hasHistoryTable = boolOf(te, u"hasHistoryTable");
        // A missing group element leaves its list empty. The element names of the entries inside a
        // group are not looked at.
        if (const TXmlElement* fe = childNamed(te, u"fields")) {
            for (const TXmlElement& x : fe->children) {
                // The back pointer stays valid because the table lives on the heap: moving its
                // unique_ptr into the lists does not change its address.
                auto f = std::make_unique<TFieldStructure>(t.get());
                f->name = textOf(x, u"name");
                f->caption = textOf(x, u"caption");
                f->type = intOf(x, u"type");
                f->notNull = boolOf(x, u"notNull");
                f->precision = intOf(x, u"precision");
                f->scale = intOf(x, u"scale");
                f->unique = boolOf(x, u"unique");
                f->defaultValue = textOf(x, u"defaultValue");
                f->identity = boolOf(x, u"identity");
                f->isKeyField = boolOf(x, u"isKeyField");
                f->guiType = textOf(x, u"guiType");
                t->fields.push_back(std::move(f));
            }
        }
        if (const TXmlElement* ke = childNamed(te, u"fkConstraints")) {
            for (const TXmlElement& x : ke->children) {
                auto fk = std::make_unique<TFKConstraint>(t.get());
                fk->name = textOf(x, u"name");
                fk->fields = textOf(x, u"fields");
                fk->refTable = textOf(x, u"refTable");
                fk->refFields = textOf(x, u"refFields");
                t->fkConstraints.push_back(std::move(fk));
            }
        }
        if (const TXmlElement* re = childNamed(te, u"registers"))
            for (const TXmlElement& x : re->children)
                t->registers << x.text;
        if (const TXmlElement* pe = childNamed(te, u"parentTables"))
            for (const TXmlElement& x : pe->children)
                t->parentTables.push_back(TParentTable{textOf(x, u"name"), textOf(x, u"fieldName")});
        tables.push_back(std::move(t));
    }
    m_tables = std::move(tables);
    m_loaded = true;
}

void TDatabaseStructure::ensureLoaded()
{
    // This also holds after a direct loadFromXML, so a structure filled that way needs no
    // connection and sends no request.
    if (m_loaded)
        return;
    if (!m_connection)
        throw Error(QStringLiteral("Database structure is not loaded (TDatabaseStructure)."));
    // A failing request leaves the schema unloaded, so the next lookup asks again.
    loadFromXML(TSystemRequests(*m_connection).getDatabaseStructureXML(kSchemaTimeoutSec));
}

const std::vector<std::unique_ptr<TTableStructure>>& TDatabaseStructure::getTables()
{
    ensureLoaded();
    return m_tables;
}

// Searches what is already loaded and sends no request, so ensureLoaded has to run first, as in
// findTable.
TTableStructure* TDatabaseStructure::lookup(const QString& tableName) const
{
    for (const auto& t : m_tables)
        if (t->name.compare(tableName, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

// Null means that the table is absent from a loaded schema; with nothing loaded and no connection,
// this throws instead.
TTableStructure* TDatabaseStructure::findTable(const QString& tableName)
{
    ensureLoaded();
    return lookup(tableName);
}

TTableStructure* TDatabaseStructure::getTable(const QString& tableName)
{
    if (TTableStructure* t = findTable(tableName))
        return t;
    throw Error(QStringLiteral("Table \"%1\" not found (TDatabaseStructure.getTable).").arg(tableName));
}

TTableStructure* TDatabaseStructure::getTableById(int tableId)
{
    ensureLoaded();
    for (const auto& t : m_tables)
        if (t->table_id == tableId)
            return t.get();
    throw Error(QStringLiteral("Table %1 not found (TDatabaseStructure.getTableById).").arg(tableId));
}

// The schema interface of the SELECT builder is const; loading on first use is
// not a change anyone can see.
QString TDatabaseStructure::tableCaption(const QString& table) const
{
    // The cast is valid as long as the object itself was not created const, which holds for the
    // one made in DatabaseStructureOf.
    return const_cast<TDatabaseStructure*>(this)->getTable(table)->getCaption();
}

std::optional<TSelectionSchema::Field> TDatabaseStructure::findFieldByCaption(const QString& table,
                                                                             const QString& caption) const
{
    // An unknown table throws from getTable, while an unknown caption gives nullopt.
    const TTableStructure* t = const_cast<TDatabaseStructure*>(this)->getTable(table);
    const TFieldStructure* f = t->findFieldByCaption(caption);
    if (!f)
        return std::nullopt;
    const TFKConstraint* fk = f->getFKConstraint();
    // A field without a foreign key of its own gets an empty table name.
    return Field{f->name, fk ? fk->refTable : QString()};
}

std::optional<TSelectionSchema::Field> TDatabaseStructure::findField(const QString& table,
                                                                    const QString& name) const
{
    const TTableStructure* t = const_cast<TDatabaseStructure*>(this)->getTable(table);
    const TFieldStructure* f = t->findField(name);
    if (!f)
        return std::nullopt;
    const TFKConstraint* fk = f->getFKConstraint();
    // The name is returned as the schema spells it, whatever case was asked for.
    return Field{f->name, fk ? fk->refTable : QString()};
}

QString TDatabaseStructure::keyField(const QString& table) const
{
    return const_cast<TDatabaseStructure*>(this)->getTable(table)->getKeyField()->name;
}

// ---- Global routines ---------------------------------------------------------

namespace {

// Exactly `count` dot-separated decimal numbers; the whole text is named when
// the shape is wrong, the offending part when a part is not a number.
std::vector<qint64> versionParts(const QString& version, qsizetype count)
{
    const QStringList parts = version.split(u'.');
    if (parts.size() != count)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(version));
    std::vector<qint64> numbers;
    for (const QString& p : parts)
        numbers.push_back(StrToInt64(p));
    return numbers;
}

// Sum of parts times their weights; a version beyond 64 bits is no version.
qint64 weighted(const QString& version, const std::vector<qint64>& parts, std::initializer_list<qint64> weights)
{
    // There must be a weight for each part, since w moves one step per part; both callers pass as
    // many weights as the count versionParts enforces.
    qint64 total = 0;
    auto w = weights.begin();
    for (const qint64 p : parts) {
        qint64 term = 0;
        // The builtins return true on overflow, and each step is checked, so a wrapped total is
        // not returned.
        if (__builtin_mul_overflow(p, *w++, &term) || __builtin_add_overflow(total, term, &total))
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(version));
    }
    return total;
}

} // namespace

qint64 ShortVersionToInt(const QString& version)
{
    // For example, "2.15" gives 2 * 10000 + 15 = 20015.
    return weighted(version, versionParts(version, 2), {10000, 1});
}

qint64 VersionToInt(const QString& version)
{
    // For example, "1.2.3" gives 100000000 + 20000 + 3 = 100020003. Results sort like the versions
    // as long as the second and third numbers stay within 0 to 9999.
    return weighted(version, versionParts(version, 3), {100000000, 10000, 1});
}

// A start below 1 counts as 1, and one past the end gives an empty text. A tab does not end the
// word. CopyWord("select a", 8) gives "a".
QString CopyWord(const QString& text, int start)
{
    const qsizetype from = qMax(1, start) - 1;
    qsizetype end = from;
    while (end < text.size() && text[end] != u' ' && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    return from < text.size() ? text.mid(from, end - from) : QString();
}

void GetSQLTables(const QString& sqlText, QStringList& list)
{
    QString text = sqlText.toLower();
    // The keywords need a blank on both sides, so line ends become blanks to let a "from" at the
    // start of a line match.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    // New names after "from" are added before those after "join", whatever their order in the
    // text. Names already in the list stay and are not repeated.
    for (const QString& keyword : {QStringLiteral(" from "), QStringLiteral(" join ")}) {
        for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
            // A keyword inside a literal, as in 'copied from here', names no table.
            if (IsInsideQuotes(text, int(at) + 1))
                continue;
            qsizetype p = at + keyword.size();
            while (p < text.size() && text[p] == u' ')
                ++p;
            QString word = CopyWord(text, int(p) + 1);
            // A word like "(select" opens a sub-select, whose own " from " is met later in the
            // same search. In " from (select id from tbB) b" that later match reads "tbb)", which
            // is cut to "tbb" below.
            if (word.isEmpty() || word.contains(u'('))
                continue;
            // "tbA,tbB" and the ")" closing a sub-select are not part of a name.
            for (qsizetype i = 0; i < word.size(); ++i) {
                if (word[i] == u',' || word[i] == u')') {
                    word.truncate(i);
                    break;
                }
            }
            // Quotes are removed after the cut, because a comma behind a quoted name would
            // otherwise hide its closing quote.
            if (word.startsWith(u'\'') || word.startsWith(u'"'))
                word.remove(0, 1);
            if (word.endsWith(u'\'') || word.endsWith(u'"'))
                word.chop(1);
            if (!word.isEmpty() && !list.contains(word))
                list << word;
        }
    }
}

namespace {

// The address serves as the slot key, so the value does not matter.
const char kSchemaSlot = 0;

} // namespace

TDatabaseStructure& DatabaseStructureOf(TJClient& client)
{
    // The downcast relies on this key holding nothing but a TDatabaseStructure; storing another
    // type under it would be undefined behaviour.
    if (TConnectionSlot* held = client.slot(&kSchemaSlot))
        return static_cast<TDatabaseStructure&>(*held);
    // Creating the structure sends no request; it keeps a pointer to the client, which
    // ensureLoaded uses on the first lookup.
    return static_cast<TDatabaseStructure&>(
        client.setSlot(&kSchemaSlot, std::make_unique<TDatabaseStructure>(&client)));
}

} // namespace zx
