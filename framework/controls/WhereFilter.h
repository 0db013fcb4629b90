#pragma once

#include "core/text/XmlElement.h"
#include "core/wire/FieldType.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TDatabaseStructure;
class TField;
class TJTable;
class TSelection;

// One value of the list or dictionary page of the filter editor.
struct TWhereValue {
    // The text written into the filter (a list item, or a dict item's "value").
    QString stored;
    QString display;
    bool isNull = false;
    // Dict entries: the record's key as stored, and whether it is Null (the
    // entry for rows without a value).
    QString id;
    bool idNull = false;
    // Numbers and dates sort by number, the rest by text ignoring case.
    bool numeric = false;
    double number = 0;
};

// One filled condition frame.
struct TWhereItem {
    int condition = 0;
    QString value;
    // The folder operators: the chosen folder's key (value is its name).
    QString folderId;
};

struct TWhereColumnInfo {
    QString alias;
    QString caption;
    QString band;
    TFieldType fieldType = TFieldType::String;
    int size = 0;
};

// The filter editor's working copy of a grid filter and everything it knows
// about the grid's columns, apart from the widgets: what each page writes and
// reads, the values offered, the check on the server.
class TWhereFilter {
public:
    static constexpr int kListLimit = 1000;

    // table may be null; the selection is the table's.
    TWhereFilter(TSelection& selection, TJTable* table);

    TSelection& selection() const { return m_selection; }
    TJTable* table() const { return m_table; }
    // Where folder tables and table captions are looked up; null: the
    // selection's schema, else the schema of the table's connection.
    void setSchema(TDatabaseStructure* schema) { m_schema = schema; }
    TDatabaseStructure* schema() const;

    // The working copy keeps the element's name ("root" when it has none).
    void load(const TXmlElement& element);
    const TXmlElement& xml() const { return m_xml; }
    QString xmlText() const;

    // ---- Columns: those of the selection that have a caption, in order.
    std::vector<TWhereColumnInfo> columns() const;
    TWhereColumnInfo column(const QString& alias) const;
    QStringList bands() const;
    QStringList bandAliases(const QString& band) const;
    // The column's caption with its band: what "{...}" references name.
    QString fullCaption(const QString& alias) const;

    // ---- Operators. Codes are those of the filter's condition items.
    static std::vector<int> operatorsFor(TFieldType type, bool folders);
    // The operator's text as the drop-down shows it (translated).
    static QString operatorText(int code);
    static bool isFolderOperator(int code) { return code >= 13 && code <= 16; }
    // Whether the column's table keeps folders; worked out once per alias.
    bool hasFolders(const QString& alias);
    // The table whose folders a folder operator of the column means.
    QString folderTable(const QString& alias);

    // ---- The stored filter of one column.
    QString storedType(const QString& alias) const;
    // True when the column's stored filter is a condition.
    bool readCondition(const QString& alias, bool& operationAnd, std::vector<TWhereItem>& items) const;
    // Items without an operator are dropped; the column loses its entry when
    // nothing is left or the items give no SQL.
    void writeCondition(const QString& alias, bool operationAnd, const std::vector<TWhereItem>& items);
    // 1 include, 2 exclude, 0 when the stored filter is no list.
    int readListType(const QString& alias) const;
    std::vector<TWhereValue> readList(const QString& alias) const;
    void writeList(const QString& alias, int type, const std::vector<TWhereValue>& chosen);
    int readDictType(const QString& alias) const;
    void writeDict(const QString& alias, int type, const std::vector<TWhereValue>& chosen, TFieldType idType);

    // ---- Values to choose from.
    // The list page: stored items on the left, the loaded rows' other values
    // on the right, no more than kListLimit + 1 in both; both sorted.
    void loadList(const QString& alias, std::vector<TWhereValue>& left, std::vector<TWhereValue>& right,
                  int& type) const;
    // The lookup key the grid's query compares: parent alias "." parent field.
    QString dictKeyField(const QString& alias) const;
    QString dictionarySQL(const QString& alias) const;
    // The dictionary page from the server (30 s), plus the Null entry; stored
    // entries go to the left.
    void loadDictionary(const QString& alias, std::vector<TWhereValue>& left, std::vector<TWhereValue>& right,
                        int& type, TFieldType& idType) const;
    // The same from a dictionary table already read (fields "id", "name").
    void splitDictionary(const QString& alias, TJTable& dictionary, std::vector<TWhereValue>& left,
                         std::vector<TWhereValue>& right, int& type, TFieldType& idType) const;

    static void sortValues(std::vector<TWhereValue>& values);
    // A value of a field as the filter stores and shows it.
    static TWhereValue valueOf(const TField& field);
    // A stored text back into a value of the column's kind; raises for a
    // number that does not read.
    static TWhereValue valueFromStored(const QString& text, TFieldType type, const QString& alias);

    // ---- Clearing.
    void clearAll();
    void clearBand(const QString& band);
    void clearColumn(const QString& alias);

    QString additional() const;
    void setAdditional(const QString& text);

    // Whether the column's stored filter yields an SQL condition.
    bool isFiltered(const QString& alias) const;
    QString filterText(const QString& band = QString()) const;

    // The complete statement with the whole filter, as the check sends it; the
    // grid's own selection is left as it was. Raises the errors of the
    // additional text (strictly: unknown captions are errors).
    QString checkStatement() const;
    // Has the server prepare that statement on the table's connection (30 s).
    void check() const;

    // Numbers in the filter are written with "." whatever the locale; either
    // separator reads back.
    static QString numberText(double value);

private:
    TXmlElement& fields();
    TXmlElement* columnElement(const QString& alias);
    const TXmlElement* columnElement(const QString& alias) const;
    TXmlElement& freshColumn(const QString& alias);
    void removeColumn(const QString& alias);
    void buildCheckSelection(TSelection& copy) const;

    TSelection& m_selection;
    TJTable* m_table;
    TDatabaseStructure* m_schema = nullptr;
    TXmlElement m_xml;
    struct TFolderInfo {
        bool folders = false;
        QString table;
    };
    QHash<QString, TFolderInfo> m_folders;
};

} // namespace zx
