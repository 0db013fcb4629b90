/*
 * Keeps a list's filter as a small XML tree and translates between that tree and what an editor
 * shows. Under "fields" there is one element per column alias, whose "type" says whether it holds
 * a condition, a list or a dict; "additional" holds free text. The read methods turn an entry into
 * items or values, and the write methods rebuild the entry from scratch. Loading a list or
 * dictionary splits the values into chosen (left) and available (right). TSelection turns the tree
 * into SQL, which also decides whether a column counts as filtered, and check() prepares the
 * result on a separate table.
 */
#include "framework/controls/WhereFilter.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/GridFilter.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

const QString kFields = QStringLiteral("fields");
const QString kAdditional = QStringLiteral("additional");
const QString kType = QStringLiteral("type");
const QString kItem = QStringLiteral("item");

bool isTextKind(TFieldType t)
{
    return t == TFieldType::String || t == TFieldType::Memo || t == TFieldType::WideString
           || t == TFieldType::FixedChar;
}

// The types that can be ordered, and so get the less and greater operators. Types neither here nor
// in isTextKind get no operators of their own, only the folder ones if the column has folders.
bool isComparableKind(TFieldType t)
{
    switch (t) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD:
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
        return true;
    default:
        return false;
    }
}

bool isFloatKind(TFieldType t)
{
    return t == TFieldType::Float || t == TFieldType::Currency || t == TFieldType::BCD;
}

bool isIntegerKind(TFieldType t)
{
    return t == TFieldType::Smallint || t == TFieldType::Integer || t == TFieldType::Word
           || t == TFieldType::AutoInc || t == TFieldType::Largeint;
}

bool isDateKind(TFieldType t)
{
    return IsFilterDateType(int(t));
}

// The text for a number of days, cut to the part the type has: date, time or both. Days that give
// no valid date show as empty text.
QString dateDisplay(double days, TFieldType type)
{
    const QDateTime dt = DaysToDateTime(days);
    if (!dt.isValid())
        return QString();
    if (type == TFieldType::Date)
        return DateText(dt.date());
    if (type == TFieldType::Time)
        return TimeText(dt.time());
    return DateText(dt.date()) + u' ' + TimeText(dt.time());
}

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Null equals only null. Numbers and dates compare as numbers, so differences in their text do not
// matter; everything else compares by its stored text, case included.
bool sameValue(const TWhereValue& a, const TWhereValue& b)
{
    if (a.isNull || b.isNull)
        return a.isNull == b.isNull;
    if (a.numeric && b.numeric)
        return a.number == b.number;
    return a.stored == b.stored;
}

// Keys of dict entries compare by number where both read as numbers: a key
// stored under another locale or as "5.0" is still the record 5.
bool sameKey(const QString& stored, bool storedNull, const TWhereValue& entry)
{
    // An empty key matches only the entry without a key, never a record.
    if (storedNull || entry.idNull)
        return storedNull == entry.idNull;
    if (stored == entry.id)
        return true;
    bool okA = false, okB = false;
    QString a = stored.trimmed();
    // Only the stored side needs the comma replaced: a numeric entry.id comes from valueOf(),
    // which writes a point. So a stored "5,0" becomes 5.0 and equals the entry "5".
    a.replace(u',', u'.');
    const double x = a.toDouble(&okA);
    const double y = entry.id.toDouble(&okB);
    return okA && okB && x == y;
}

} // namespace

TWhereFilter::TWhereFilter(TSelection& selection, TJTable* table) : m_selection(selection), m_table(table)
{
    m_xml.name = QStringLiteral("root");
}

// Looks for the structure in order: the one set on this filter, the selection's own if it is of
// the full kind, then the one belonging to the table's connection. Callers must handle null, which
// means no source is at hand.
TDatabaseStructure* TWhereFilter::schema() const
{
    if (m_schema)
        return m_schema;
    if (auto* s = dynamic_cast<TDatabaseStructure*>(const_cast<TSelectionSchema*>(m_selection.schema())))
        return s;
    if (m_table)
        if (auto* client = dynamic_cast<TJClient*>(m_table->JClient.get()))
            return &DatabaseStructureOf(*client);
    return nullptr;
}

void TWhereFilter::load(const TXmlElement& element)
{
    m_xml = element;
    if (m_xml.name.isEmpty())
        m_xml.name = QStringLiteral("root");
    // Both parts are there from the start, as in the grid manager's filter, so
    // that opening and closing the editor changes nothing.
    fields();
    if (!m_xml.child(kAdditional))
        m_xml.addChild(kAdditional);
}

QString TWhereFilter::xmlText() const
{
    return m_xml.toXml().trimmed();
}

// ---- Columns -------------------------------------------------------------------

std::vector<TWhereColumnInfo> TWhereFilter::columns() const
{
    // Columns without a caption are left out, since the user would have no name to pick them by.
    // Whatever is built on this list, such as bandAliases() and clearBand(), passes over them too.
    std::vector<TWhereColumnInfo> out;
    for (int i = 0; i < m_selection.getColumnCount(); ++i) {
        const TSelectionColumn* c = m_selection.getColumn(i);
        if (c->caption.trimmed().isEmpty())
            continue;
        out.push_back(column(c->alias));
    }
    return out;
}

// Throws on an unknown alias, so writers call it before they touch the XML.
TWhereColumnInfo TWhereFilter::column(const QString& alias) const
{
    TWhereColumnInfo info;
    const TSelectionColumn* c = m_selection.findColumn(alias);
    if (!c)
        throw Error(QStringLiteral("Column alias \"%1\" not found.").arg(alias));
    info.alias = c->alias;
    info.caption = c->caption;
    info.band = c->band;
    // Without a table, or when the table has no such field, the type and size keep their defaults.
    if (m_table)
        if (const TField* f = m_table->findField(c->alias)) {
            info.fieldType = f->dataType();
            info.size = f->size();
        }
    return info;
}

QStringList TWhereFilter::bands() const
{
    QStringList list;
    if (m_selection.hasBands())
        m_selection.getBands(list);
    return list;
}

QStringList TWhereFilter::bandAliases(const QString& band) const
{
    QStringList out;
    for (const TWhereColumnInfo& c : columns())
        if (IsSameText(c.band, band))
            out << c.alias;
    return out;
}

// Gives empty text for an unknown alias, where column() would throw.
QString TWhereFilter::fullCaption(const QString& alias) const
{
    const TSelectionColumn* c = m_selection.findColumn(alias);
    return c ? GetColumnFullCaption(*c) : QString();
}

// ---- Operators -------------------------------------------------------------------

std::vector<int> TWhereFilter::operatorsFor(TFieldType type, bool folders)
{
    // The codes are those of operatorText() and are stored in the XML. A number column with
    // folders gets 1, 2, 9, 10, 11, 12, 13, 15, 14, 16: the folder codes are out of sequence so
    // that "in folder" is followed by "not in folder", and "folder equals" by its opposite.
    std::vector<int> out;
    if (isTextKind(type))
        out = {1, 2, 3, 4, 5, 6, 7, 8};
    else if (isComparableKind(type))
        out = {1, 2, 9, 10, 11, 12};
    if (folders)
        out.insert(out.end(), {13, 15, 14, 16});
    return out;
}

QString TWhereFilter::operatorText(int code)
{
    static const char* const texts[] = {
        "равно", "не равно", "начинается с", "не начинается с", "заканчивается на", "не заканчивается на",
        "содержит", "не содержит", "меньше", "меньше или равно", "больше", "больше или равно",
        "в папке", "папка равна", "не в папке", "папка не равна",
    };
    // Code 1 is the first text, hence the shift by one. The order of the texts must not change,
    // because saved filters hold the codes. Any code outside 1 to 16 gives empty text.
    if (code < 1 || code > 16)
        return QString();
    return Translate(QString::fromUtf8(texts[code - 1]));
}

// Tells whether the table behind a column is a tree with folders. The answer, yes or no, is kept
// per alias in lower case, so the selection and the structure are searched only the first time.
bool TWhereFilter::hasFolders(const QString& alias)
{
    const QString key = alias.toLower();
    if (const auto it = m_folders.constFind(key); it != m_folders.constEnd())
        return it->folders;
    TFolderInfo info;
    try {
        const TSelectionColumn* c = m_selection.findColumn(alias);
        // Only a plain column reference can be traced to a table; a computed expression leaves
        // info.table empty and so has no folders. The prefix of the reference is compared with the
        // main table first and then looked up among the left joins.
        if (c && TSelection::IsSimpleColumn(c->expression)) {
            const QString tableAlias = TSelection::GetColumnTable(c->expression);
            const QString mainAlias = TSelection::GetMainTableAlias(m_selection.from);
            if (IsSameText(tableAlias, mainAlias))
                info.table = TSelection::GetMainTableName(m_selection.from);
            else if (const TLeftJoin* j = m_selection.findLeftJoin(tableAlias))
                info.table = j->table;
        }
        // Both fields are needed: isFolder marks the folders and parent_id links the records to
        // them. External tables are ruled out even if they have both.
        if (!info.table.isEmpty())
            if (TDatabaseStructure* s = schema())
                if (const TTableStructure* t = s->findTable(info.table))
                    info.folders = !t->isExternal && t->findField(QStringLiteral("isFolder"))
                                   && t->findField(QStringLiteral("parent_id"));
    } catch (const Error&) {
        // A column we cannot place offers no folders; the other operators still work.
        info.folders = false;
    }
    // Stored after the try block, so a column that raised an error is remembered as having no
    // folders and is not tried again.
    m_folders.insert(key, info);
    return info.folders;
}

QString TWhereFilter::folderTable(const QString& alias)
{
    // Called only to fill the cache; its result is not needed. The table name can be set even when
    // the table has no folders.
    hasFolders(alias);
    return m_folders.value(alias.toLower()).table;
}

// ---- The working XML -------------------------------------------------------------

TXmlElement& TWhereFilter::fields()
{
    if (TXmlElement* f = m_xml.child(kFields))
        return *f;
    return m_xml.addChild(kFields);
}

// Looks up without creating anything, unlike fields(), so reading a filter leaves its XML as it
// was. Null means the column has no entry.
TXmlElement* TWhereFilter::columnElement(const QString& alias)
{
    TXmlElement* f = m_xml.child(kFields);
    return f ? f->child(alias) : nullptr;
}

const TXmlElement* TWhereFilter::columnElement(const QString& alias) const
{
    const TXmlElement* f = m_xml.child(kFields);
    return f ? f->child(alias) : nullptr;
}

// Hands out an empty element for the column, ready to be filled. An existing one is emptied and
// keeps its place among the others, so no remains of an earlier type stay beside the new one.
TXmlElement& TWhereFilter::freshColumn(const QString& alias)
{
    // Done before the reference to "fields" is taken: adding a child to the root afterwards could
    // move the element that the reference points to.
    if (!m_xml.child(kAdditional))
        m_xml.addChild(kAdditional);
    TXmlElement& f = fields();
    if (TXmlElement* e = f.child(alias)) {
        e->children.clear();
        e->text.clear();
        return *e;
    }
    return f.addChild(alias);
}

void TWhereFilter::removeColumn(const QString& alias)
{
    TXmlElement* f = m_xml.child(kFields);
    if (!f)
        return;
    auto& ch = f->children;
    // Takes out all elements with this name, not just the first, so a duplicate cannot keep the
    // column filtered.
    ch.erase(std::remove_if(ch.begin(), ch.end(), [&](const TXmlElement& e) { return IsSameText(e.name, alias); }),
             ch.end());
}

// Empty text stands for no entry as well as for an entry whose type is blank, as writeList() and
// writeDict() leave it when nothing is chosen. The read methods treat both as not set.
QString TWhereFilter::storedType(const QString& alias) const
{
    const TXmlElement* e = columnElement(alias);
    return e ? e->childText(kType).trimmed() : QString();
}

// Returns whether the column holds a condition at all. It can be true with no items, when the body
// is missing; the items are then empty and joined by AND, the defaults set at the top.
bool TWhereFilter::readCondition(const QString& alias, bool& operationAnd, std::vector<TWhereItem>& items) const
{
    items.clear();
    operationAnd = true;
    const TXmlElement* e = columnElement(alias);
    if (!e || !IsSameText(storedType(alias), QStringLiteral("condition")))
        return false;
    const TXmlElement* body = e->child(QStringLiteral("condition"));
    if (!body)
        return true;
    operationAnd = ReadFilterBool(body->childText(QStringLiteral("operation_and")));
    for (const TXmlElement& item : body->children) {
        if (!IsSameText(item.name, kItem))
            continue;
        TWhereItem it;
        // Text that is not a number gives 0, the code for a row without an operator, which
        // writeCondition() drops on the next save.
        it.condition = item.childText(QStringLiteral("condition")).trimmed().toInt();
        it.value = item.childText(QStringLiteral("value"));
        it.folderId = item.childText(QStringLiteral("id"));
        items.push_back(it);
    }
    return true;
}

// Replaces the column's entry with the given rows. The column is looked up first, so an unknown
// alias throws while the old entry is still whole.
void TWhereFilter::writeCondition(const QString& alias, bool operationAnd, const std::vector<TWhereItem>& items)
{
    const TWhereColumnInfo info = column(alias);
    TXmlElement& e = freshColumn(alias);
    e.addChild(kType, QStringLiteral("condition"));
    TXmlElement& body = e.addChild(QStringLiteral("condition"));
    body.addChild(QStringLiteral("operation_and"), boolText(operationAnd));
    body.addChild(QStringLiteral("dataType"), QString::number(int(info.fieldType)));
    int written = 0;
    for (const TWhereItem& it : items) {
        // A row where no operator was picked is not a condition and is not saved.
        if (it.condition == 0)
            continue;
        TXmlElement& item = body.addChild(kItem);
        item.addChild(QStringLiteral("condition"), QString::number(it.condition));
        item.addChild(QStringLiteral("value"), it.value);
        // Folder operators also store the id of the folder; the others leave the element out, and
        // it reads back as empty text.
        if (isFolderOperator(it.condition))
            item.addChild(QStringLiteral("id"), it.folderId);
        ++written;
    }
    // An entry that yields no SQL is taken out again, so the column does not look filtered. This
    // covers the case where all rows had operator 0 and also rows from which the selection makes
    // no condition.
    if (written == 0 || m_selection.getFilterSQLField(m_xml, alias, false).trimmed().isEmpty())
        removeColumn(alias);
}

// 0 means no list is stored, 1 that the listed values are shown, 2 that they are hidden. Only the
// word "false" in "include" gives 2; a missing body or any other text counts as 1.
int TWhereFilter::readListType(const QString& alias) const
{
    const TXmlElement* e = columnElement(alias);
    if (!e || !IsSameText(storedType(alias), QStringLiteral("list")))
        return 0;
    const TXmlElement* body = e->child(QStringLiteral("list"));
    return body && body->childText(QStringLiteral("include")).trimmed().compare(u"false", Qt::CaseInsensitive) == 0
               ? 2
               : 1;
}

std::vector<TWhereValue> TWhereFilter::readList(const QString& alias) const
{
    std::vector<TWhereValue> out;
    const TXmlElement* e = columnElement(alias);
    if (!e || !IsSameText(storedType(alias), QStringLiteral("list")))
        return out;
    const TXmlElement* body = e->child(QStringLiteral("list"));
    if (!body)
        return out;
    // The texts are read by the type the field has now, not by the "dataType" saved with them.
    const TFieldType type = column(alias).fieldType;
    for (const TXmlElement& item : body->children)
        if (IsSameText(item.name, kItem))
            out.push_back(valueFromStored(item.text, type, alias));
    return out;
}

void TWhereFilter::writeList(const QString& alias, int type, const std::vector<TWhereValue>& chosen)
{
    const TWhereColumnInfo info = column(alias);
    TXmlElement& e = freshColumn(alias);
    // Choosing nothing leaves an element with a blank type. readListType() then gives 0, so the
    // column reads as having no list.
    if ((type != 1 && type != 2) || chosen.empty()) {
        e.addChild(kType);
        return;
    }
    e.addChild(kType, QStringLiteral("list"));
    TXmlElement& body = e.addChild(QStringLiteral("list"));
    body.addChild(QStringLiteral("include"), boolText(type == 1));
    body.addChild(QStringLiteral("dataType"), QString::number(int(info.fieldType)));
    // A null is written as an empty item, which valueFromStored() turns back into a null.
    for (const TWhereValue& v : chosen)
        body.addChild(kItem, v.isNull ? QString() : v.stored);
}

int TWhereFilter::readDictType(const QString& alias) const
{
    const TXmlElement* e = columnElement(alias);
    if (!e || !IsSameText(storedType(alias), QStringLiteral("dict")))
        return 0;
    const TXmlElement* body = e->child(QStringLiteral("dict"));
    return body && body->childText(QStringLiteral("include")).trimmed().compare(u"false", Qt::CaseInsensitive) == 0
               ? 2
               : 1;
}

// Stores the chosen records with both key and name. When read back, splitDictionary() matches by
// the key alone, so a record renamed since then is still found. The type has the same meaning as
// in writeList(), and idType is the one that loadDictionary() gave out.
void TWhereFilter::writeDict(const QString& alias, int type, const std::vector<TWhereValue>& chosen,
                             TFieldType idType)
{
    const QString keyField = dictKeyField(alias);
    TXmlElement& e = freshColumn(alias);
    if ((type != 1 && type != 2) || chosen.empty()) {
        e.addChild(kType);
        return;
    }
    e.addChild(kType, QStringLiteral("dict"));
    TXmlElement& body = e.addChild(QStringLiteral("dict"));
    body.addChild(QStringLiteral("include"), boolText(type == 1));
    body.addChild(QStringLiteral("keyField"), keyField);
    body.addChild(QStringLiteral("dataType"), QString::number(int(idType)));
    for (const TWhereValue& v : chosen) {
        TXmlElement& item = body.addChild(kItem);
        item.addChild(QStringLiteral("id"), v.idNull ? QString() : v.id);
        item.addChild(QStringLiteral("value"), v.isNull ? QString() : v.stored);
    }
}

// ---- Values ------------------------------------------------------------------------

QString TWhereFilter::numberText(double value)
{
    // Writes the fewest digits that read back as the same double, with a point whatever the
    // locale: 5.0 becomes "5" and 0.1 stays "0.1". Stored values must not depend on the user's
    // locale; the display text may.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Takes the value of the field's current row. The stored text goes into the XML, the display text
// is for the user, and number is for comparing and sorting. A null leaves both texts empty.
TWhereValue TWhereFilter::valueOf(const TField& field)
{
    TWhereValue v;
    if (field.isNull()) {
        v.isNull = true;
        return v;
    }
    const TFieldType type = field.dataType();
    if (isFloatKind(type)) {
        v.numeric = true;
        v.number = field.asFloat();
        v.stored = numberText(v.number);
        v.display = QLocale().toString(v.number, 'g', QLocale::FloatingPointShortest);
    } else if (isIntegerKind(type)) {
        v.numeric = true;
        const qint64 n = field.asLargeInt();
        v.number = double(n);
        // The text is made from the 64-bit integer, not from the double, which holds whole numbers
        // exactly only up to 2^53.
        v.stored = v.display = QString::number(n);
    } else if (isDateKind(type)) {
        v.numeric = true;
        v.number = field.asDays();
        // A date is stored as its number of days, with the time as the fraction: noon adds 0.5.
        v.stored = numberText(v.number);
        v.display = dateDisplay(v.number, type);
    } else {
        v.stored = v.display = field.asString();
    }
    return v;
}

TWhereValue TWhereFilter::valueFromStored(const QString& text, TFieldType type, const QString& alias)
{
    TWhereValue v;
    // Blank text is null for numbers and dates. For other types only truly empty text is: a value
    // of one space stays a value.
    if (text.trimmed().isEmpty() && (isFloatKind(type) || isIntegerKind(type) || isDateKind(type) || text.isEmpty())) {
        v.isNull = true;
        return v;
    }
    if (isFloatKind(type) || isIntegerKind(type) || isDateKind(type)) {
        v.numeric = true;
        v.number = ReadFilterNumber(text, alias);
        // Written anew from the number, so a value saved as "5.0" gets the same text, "5", as one
        // taken from the table.
        v.stored = numberText(v.number);
        if (isDateKind(type))
            v.display = dateDisplay(v.number, type);
        else if (isIntegerKind(type))
            v.display = QString::number(qint64(v.number));
        else
            v.display = QLocale().toString(v.number, 'g', QLocale::FloatingPointShortest);
        return v;
    }
    v.stored = v.display = text;
    return v;
}

// Nulls come first, then numbers by size; other values go by display text regardless of case.
// Equal ones keep their order.
void TWhereFilter::sortValues(std::vector<TWhereValue>& values)
{
    std::stable_sort(values.begin(), values.end(), [](const TWhereValue& a, const TWhereValue& b) {
        if (a.isNull != b.isNull)
            return a.isNull;
        // Two nulls are equal, so neither comes before the other; std::stable_sort requires such a
        // consistent order.
        if (a.isNull)
            return false;
        if (a.numeric && b.numeric)
            return a.number < b.number;
        return a.display.compare(b.display, Qt::CaseInsensitive) < 0;
    });
}

// Fills left with the values stored in the filter and right with the other values found in the
// table's rows, each value once. Without an open table, or for a blob field, only the stored
// values are shown. The type falls back to 1 when no list is stored.
void TWhereFilter::loadList(const QString& alias, std::vector<TWhereValue>& left, std::vector<TWhereValue>& right,
                            int& type) const
{
    left.clear();
    right.clear();
    const int stored = readListType(alias);
    type = stored ? stored : 1;
    if (stored)
        left = readList(alias);
    if (m_table && m_table->active()) {
        const TField* field = m_table->findField(alias);
        if (field && !isBlobField(field->dataType())) {
            // The scan moves the table's current row, the one the user is on. So the place is
            // remembered and the controls are switched off while it runs.
            const TBookmark here = m_table->getBookmark();
            m_table->disableControls();
            try {
                for (m_table->first(); !m_table->eof(); m_table->next()) {
                    // Tested before a value is added, so the two lists together can reach one more
                    // than kListLimit, which shows that the limit was passed.
                    if (left.size() + right.size() > size_t(kListLimit))
                        break;
                    const TWhereValue v = valueOf(*field);
                    const auto same = [&](const TWhereValue& x) { return sameValue(x, v); };
                    if (std::none_of(left.begin(), left.end(), same) && std::none_of(right.begin(), right.end(), same))
                        right.push_back(v);
                }
            } catch (...) {
                // The same clean-up as after a normal scan: back to the old row first, then the
                // controls on, so that they do not show the row where the scan broke off.
                if (m_table->bookmarkValid(here))
                    m_table->gotoBookmark(here);
                m_table->enableControls();
                throw;
            }
            if (m_table->bookmarkValid(here))
                m_table->gotoBookmark(here);
            m_table->enableControls();
        }
    }
    sortValues(left);
    sortValues(right);
}

// The field on the referring side of the join, with its table alias if there is one: parent alias
// "Main" and field "client_id" give "Main.client_id". Empty when the column comes from no left
// join.
QString TWhereFilter::dictKeyField(const QString& alias) const
{
    const TLeftJoin* j = m_selection.findLeftJoinByColumnAlias(alias);
    if (!j)
        return QString();
    return j->parentAlias.isEmpty() ? j->parentField : j->parentAlias + u'.' + j->parentField;
}

QString TWhereFilter::dictionarySQL(const QString& alias) const
{
    const TLeftJoin* j = m_selection.findLeftJoinByColumnAlias(alias);
    const TSelectionColumn* c = m_selection.findColumn(alias);
    if (!j || !c)
        throw Error(QStringLiteral("Column \"%1\" has no lookup table (TfmWhere.loadDictionary).").arg(alias));
    // The names "id" and "name" are fixed because splitDictionary() looks the fields up by them. A
    // join to "clients" with key "id" and column field "title" gives "select id as id, title as
    // name from clients Main ".
    QString sql = QStringLiteral("select ") + j->keyField + QStringLiteral(" as id, ")
                  + TSelection::GetColumnField(c->expression) + QStringLiteral(" as name from ") + j->table
                  + QStringLiteral(" Main ");
    if (const TModalPair* pair = m_selection.findModalPair(alias); pair && !pair->where.trimmed().isEmpty()) {
        QString where = pair->where;
        // The condition may read the current row ("@field"); the grid's row
        // is the one the user is looking at.
        if (where.contains(u'@') && m_table && m_table->active() && !m_table->isEmpty())
            where = TSelection::decodeModalWhere(where, *m_table);
        sql += QStringLiteral("\r\nwhere ") + where;
    }
    return sql;
}

void TWhereFilter::loadDictionary(const QString& alias, std::vector<TWhereValue>& left,
                                  std::vector<TWhereValue>& right, int& type, TFieldType& idType) const
{
    left.clear();
    right.clear();
    type = 1;
    // A blob column gets empty lists and no query; idType is left as the caller passed it.
    if (isBlobField(column(alias).fieldType))
        return;
    if (!m_table || !m_table->JClient)
        throw Error(QStringLiteral("Property JClient is not defined (TJTable.selectFromDB)."));
    // A separate table on the same connection, so the grid's own rows are not replaced by the
    // dictionary.
    TJTable dict;
    dict.setTrackChanges(false);
    dict.JClient = m_table->JClient.get();
    dict.setSqlText(dictionarySQL(alias));
    dict.selectFromDB(30);
    splitDictionary(alias, dict, left, right, type, idType);
}

// Puts each record of the dictionary on the right, then moves the ones stored in the filter to the
// left. Works on any table with "id" and "name" fields and does not query the database itself.
void TWhereFilter::splitDictionary(const QString& alias, TJTable& dictionary, std::vector<TWhereValue>& left,
                                   std::vector<TWhereValue>& right, int& type, TFieldType& idType) const
{
    left.clear();
    right.clear();
    const TField* id = dictionary.fieldByName(QStringLiteral("id"));
    const TField* name = dictionary.fieldByName(QStringLiteral("name"));
    idType = id->dataType() == TFieldType::BCD ? TFieldType::Float : id->dataType();
    for (dictionary.first(); !dictionary.eof(); dictionary.next()) {
        TWhereValue v = valueOf(*name);
        const TWhereValue key = valueOf(*id);
        v.idNull = key.isNull;
        v.id = key.stored;
        right.push_back(v);
    }
    // An extra entry with neither key nor name, so that rows without a reference can be chosen as
    // well. It is saved with an empty id.
    TWhereValue none;
    none.isNull = none.idNull = true;
    right.push_back(none);

    const int stored = readDictType(alias);
    type = stored ? stored : 1;
    if (stored) {
        const TXmlElement* body = columnElement(alias)->child(QStringLiteral("dict"));
        if (body)
            for (const TXmlElement& item : body->children) {
                if (!IsSameText(item.name, kItem))
                    continue;
                const QString storedId = item.childText(QStringLiteral("id"));
                const bool storedNull = storedId.trimmed().isEmpty();
                // Looks only among the entries still on the right. A stored key that is not in the
                // dictionary matches nothing and appears in neither list.
                const auto it = std::find_if(right.begin(), right.end(), [&](const TWhereValue& e) {
                    return sameKey(storedId, storedNull, e);
                });
                if (it != right.end()) {
                    // Copied before the erase, which makes the iterator invalid. As the entry
                    // leaves the right side, it stands in one list only.
                    left.push_back(*it);
                    right.erase(it);
                }
            }
    }
    sortValues(left);
    sortValues(right);
}

// ---- Clearing and texts ------------------------------------------------------------

void TWhereFilter::clearAll()
{
    // Empties the columns but keeps the "fields" element, just as the additional text is blanked
    // and not removed.
    if (TXmlElement* f = m_xml.child(kFields))
        f->children.clear();
    // The part stays, empty: a filter cleared is the same as one never set.
    setAdditional(QString());
}

void TWhereFilter::clearBand(const QString& band)
{
    for (const QString& alias : bandAliases(band))
        removeColumn(alias);
}

void TWhereFilter::clearColumn(const QString& alias)
{
    removeColumn(alias);
}

QString TWhereFilter::additional() const
{
    return m_xml.childText(kAdditional);
}

void TWhereFilter::setAdditional(const QString& text)
{
    // Makes sure "fields" exists too, so the tree has both parts even if load() was never called.
    fields();
    if (TXmlElement* a = m_xml.child(kAdditional))
        a->text = text;
    else
        m_xml.addChild(kAdditional, text);
}

// Asks for the SQL the column's entry would give, so an element that yields no condition does not
// count as a filter.
bool TWhereFilter::isFiltered(const QString& alias) const
{
    try {
        return !m_selection.getFilterSQLField(m_xml, alias, false).trimmed().isEmpty();
    } catch (const Error&) {
        // A damaged entry still filters: the list will say why when it loads.
        return true;
    }
}

QString TWhereFilter::filterText(const QString& band) const
{
    return m_selection.getFilterText(m_xml, band);
}

// ---- The check ---------------------------------------------------------------------

void TWhereFilter::buildCheckSelection(TSelection& copy) const
{
    // The grid's own selection stays as it was: the check must not leave
    // joins or parameters behind in a list that is not reloaded.
    copy.assign(m_selection);
    copy.setSchema(m_selection.schema());
    for (int i = 0; i < m_selection.getParamCount(); ++i) {
        const TJParameter& p = m_selection.getParamByIndex(i);
        copy.addParam(m_selection.getParamName(i), p.value, p.fieldType);
    }
    // The strict pass names an unknown caption; the filter's own SQL below
    // leaves such a reference as written.
    const QString extra = additional().trimmed();
    // Run for its errors alone; the SQL it returns is not used.
    if (!extra.isEmpty())
        copy.humanTextToSQL(extra, true, true);
    // Replaces whatever extra condition the copy took over. The additional text comes in here as
    // well, as part of the filter's XML.
    copy.additionalWhere = copy.getFilterSQL(m_xml, true);
}

// Only builds the text, so unlike check() it works without a connection.
QString TWhereFilter::checkStatement() const
{
    TSelection copy;
    buildCheckSelection(copy);
    return copy.getSQL();
}

// Returns normally if the filter is good and throws otherwise. The statement is prepared on a
// table of its own, so the grid's rows and current record are not touched.
void TWhereFilter::check() const
{
    TSelection copy;
    buildCheckSelection(copy);
    if (!m_table || !m_table->JClient)
        throw Error(QStringLiteral("Property JClient is not defined (TJTable.prepare)."));
    TJTable probe;
    probe.setTrackChanges(false);
    probe.JClient = m_table->JClient.get();
    PrepareSelectionTable(copy.prepareStatement(), probe);
    probe.prepare(30);
}

} // namespace zx
