#pragma once

#include "core/connection/QueryDataset.h"
#include "core/data/TableSelection.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zx {

class TCustomAccessValidator;
class TJTable;
class TXmlElement;
class TSelection;

class TSelectionColumn {
public:
    TSelectionColumn(QString expression, QString alias, QString postedField, QString defaultValue);

    QString expression;
    QString alias;
    // The database field the value is posted to; empty when it is not posted.
    QString postedField;
    // "DATE", "TIME", "NOW" or a literal, applied to new records.
    QString defaultValue;
    QString caption;
    QString band;
    bool userField = false;
    // Its field fires its change on every write, an equal value's too: a
    // choice the form's rules answer even when it repeats the value.
    bool changesOnEveryWrite = false;
};

// band + "." + caption, or the caption alone when the column has no band.
QString GetColumnFullCaption(const TSelectionColumn& column);

struct TLeftJoin {
    QString table;
    QString alias;
    QString keyField;
    QString parentAlias;
    // With an empty parent alias: the whole expression the key is compared with.
    QString parentField;
    // Made for a user field or a schema path; removed with the user fields.
    bool userField = false;
};

// What the lookup editors need to offer the records of a referenced table.
struct TModalPair {
    QString idAlias;
    QString nameAlias;
    // Restricts the chooser's rows; "@field" and "@@field" read the edited row
    // and its master (decodeModalWhere).
    QString where;
    // Restricts the chooser's folder tree.
    QString folderWhere;
};

// The part of the database schema that schema paths ("[Main|Договор->Клиент]")
// walk. The schema model implements it.
class TSelectionSchema {
public:
    struct Field {
        QString name;
        // The table its foreign key references; empty when it has none.
        QString refTable;
    };

    virtual ~TSelectionSchema() = default;
    // The table's caption, or its name when it has none; an unknown table raises.
    virtual QString tableCaption(const QString& table) const = 0;
    // The first field whose trimmed, non-empty caption equals the text, ignoring case.
    virtual std::optional<Field> findFieldByCaption(const QString& table, const QString& caption) const = 0;
    virtual std::optional<Field> findField(const QString& table, const QString& name) const = 0;
    // The table's key field; raises when it has none.
    virtual QString keyField(const QString& table) const = 0;
};

// One statement ready to be sent: the SQL text with its parameter names blanked
// and the parameters in the order their markers stand.
struct TPreparedSelect {
    const TSelection* selection = nullptr;
    QString sql;
    std::vector<TJParameter> params;
    // The name of each parameter, in marker order.
    QStringList paramNames;
    QStringList postedFields;
    QString tableName;
    QString keyField;
};

// The SELECT statement of a list, card page or lookup, built from parts.
class TSelection : public TTableSelection {
public:
    TSelection();
    ~TSelection() override;
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

    QString separator = QStringLiteral(" ");
    QString keyField = QStringLiteral("id");
    // When set, the statement is restricted to the record with this key.
    QString recordId;
    QString from;
    QString where;
    // ANDed to where; filters use it.
    QString additionalWhere;
    QString having;
    QString orderBy;
    QString tableName;
    bool treeMode = false;
    // Of a detail: the alias of its column that holds the master record's id.
    QString linkField;
    int timeout = 30;

    TSelection* master() const { return m_master; }

    // The client dataset the selection loads; not owned. Binding sets the
    // table's selection link; either side may be destroyed first.
    void setTable(TJTable* table);
    TJTable* table() const { return m_table; }

    // Empties the statement and its parts; recordId, separator, timeout, the
    // details, linkField and the master stay.
    void clear();
    // A copy of the statement's parts (not recordId, parameters or details).
    void assign(const TSelection& source);

    // Where schema paths of free conditions are looked up; not owned.
    void setSchema(const TSelectionSchema* schema) { m_schema = schema; }
    const TSelectionSchema* schema() const { return m_schema; }

    // --- columns
    TSelectionColumn* addCol(const QString& expression, const QString& alias = QString(),
                             const QString& postedField = QString(), const QString& defaultValue = QString());
    // spec: source, then one or more triples table, key field, result field.
    // wrapper: "prefix|suffix" put around the displayed field.
    TSelectionColumn* AddLJColumn(const QString& spec, const QString& alias = QString(),
                                  const QString& postedField = QString(), const QString& wrapper = QString());
    // spec: source, table[{condition}], key field, result field.
    TModalPair AddModalColumn(const QString& spec, const QString& alias = QString(),
                              const QString& postedField = QString());
    TCalcField& addCalcField(const QString& name, TFieldType fieldType, int size, int precision,
                             const QString& displayFormat = QString());
    void addDocJournColumns(const QString& source, const QString& condition, const QString& prefix,
                            const QString& postedField);
    void addDocColumns(const QString& source, const QString& docTable, const QString& condition,
                       const QString& prefix, const QString& postedField);

    int getColumnCount() const { return int(m_columns.size()); }
    TSelectionColumn* getColumn(int index) const;
    bool columnExists(const QString& alias) const;
    TSelectionColumn* findColumn(const QString& alias) const;
    // The calculated field of that name (a document column's own); null.
    TCalcField* findCalcField(const QString& name);
    TSelectionColumn* getColumnByAlias(const QString& alias) const;
    QString getColumnExpression(const QString& alias) const;
    TSelectionColumn* getColumnByExpression(const QString& expression) const;
    QString getAliasByExpression(const QString& expression) const;
    TSelectionColumn* getColumnByCaption(const QString& band, const QString& caption) const;
    bool hasBands() const;
    void getBands(QStringList& list) const;

    const std::vector<TCalcField>& calcFields() const override { return m_calcFields; }
    QList<TSelectionDefault> columnDefaults() const override;
    // Raises "Column alias \"<alias>\" not found." and "Column is not simple (GetColumnField)."
    QString columnField(const QString& alias) const override;
    QString columnCaption(const QString& alias) const override;
    bool columnChangesOnEveryWrite(const QString& alias) const override;
    void tableDestroyed(const TJTable* table) override;

    // --- joins and lookup pairs
    const std::vector<TLeftJoin>& leftJoins() const { return m_leftJoins; }
    TLeftJoin addLeftJoin(const QString& table, const QString& keyField, const QString& parentAlias,
                          const QString& parentField, bool userField);
    QString makeJoinAlias(const QString& table) const;
    TLeftJoin getLeftJoinByTableAlias(const QString& alias) const;
    const TLeftJoin* findLeftJoin(const QString& alias) const;
    TLeftJoin getLeftJoinByColumnAlias(const QString& columnAlias) const;
    const TLeftJoin* findLeftJoinByColumnAlias(const QString& columnAlias) const;
    const std::vector<TModalPair>& modalPairs() const { return m_modalPairs; }
    TModalPair getModalPairByAlias(const QString& nameAlias) const;
    const TModalPair* findModalPair(const QString& nameAlias) const;
    QString getTableForAlias(const QString& alias) const;
    // Fills "@field" (the record) and "@@field" (its master) into a lookup condition.
    static QString decodeModalWhere(const QString& condition, const TModalWhereRecord& record);

    // --- parameters, kept in name order without regard to case
    void addParam(const QString& name, const TJValue& value, TFieldType fieldType = TFieldType::Unknown);
    void clearParams() { m_params.clear(); }
    const TJParameter& getParam(const QString& name) const;
    int getParamCount() const { return int(m_params.size()); }
    const TJParameter& getParamByIndex(int index) const;
    QString getParamName(int index) const;

    // --- details
    TSelection* addDetail(const QString& linkField);
    int getDetailCount() const { return int(m_details.size()); }
    TSelection* getDetail(int index) const;
    // The condition that ties a detail to its master's record, rebuilt on every
    // load and kept apart from additionalWhere.
    const QString& linkWhere() const { return m_linkWhere; }

    // --- text
    QString getSQL() const;
    // This selection's statement alone.
    TPreparedSelect prepareStatement() const;
    // The statements of this selection and of all its details (with boundOnly,
    // of the details bound to a table), depth first, as one load sends them;
    // sets the details' link conditions on the way.
    std::vector<TPreparedSelect> prepareLoad(bool boundOnly = false);
    // Loads the bound table and the tables of all details bound to one, in one
    // batch over the bound table's connection; the details' tables stay on the
    // records they showed. Raises "Table is not specified
    // (TSelection.selectFromDB)." without a bound table.
    void selectFromDB(TCustomAccessValidator* validator = nullptr);

    // --- grid filters (the filter XML element written by the filter editor)
    QString getFilterSQL(const TXmlElement& filter, bool withParams);
    QString getFilterSQLField(const TXmlElement& filter, const QString& columnAlias, bool withParams);
    QString getFilterText(const TXmlElement& filter, const QString& band = QString()) const;
    QString getFilterTextField(const TXmlElement& filter, const QString& columnAlias) const;
    // Expands "{caption}" references, TABLE_ALIAS(...) and "[schema paths]".
    // Without userFields and cycleList user fields are not expanded.
    QString humanTextToSQL(const QString& text, bool strict, bool makeJoins,
                           const TXmlElement* userFields = nullptr, QStringList* cycleList = nullptr);
    void loadUserFields(const TXmlElement& userFields);
    void removeUserFields();
    // Removes the filter entries of columns this selection does not have.
    void cleanFilter(TXmlElement& filter) const;

    // --- texts, no selection needed
    static bool IsSimpleColumn(const QString& text);
    static QString GetColumnTable(const QString& text);
    static QString GetColumnField(const QString& text);
    static QString StripOwner(const QString& text);
    static QString GetMainTableAlias(const QString& fromText);
    static QString GetMainTableName(const QString& fromText);
    static bool IsJoinKeyword(const QString& word);
    static QString AndConditions(const QString& a, const QString& b);
    static QString NormalizeCaptionPath(const QString& text);

private:
    QString makeColumnAlias(const QString& expression) const;
    QStringList splitSpec(const QString& spec, bool keepBraces) const;
    void prepareInto(std::vector<TPreparedSelect>& list, bool boundOnly);
    QString expandReferences(const QString& text, bool strict, bool makeJoins, const TXmlElement* userFields,
                             QStringList* cycleList);
    QString expandTableAliases(const QString& text, bool strict) const;
    QString expandSchemaPaths(const QString& text, bool strict, bool makeJoins);
    QString schemaPathToSQL(const QString& path, bool makeJoins);

    std::vector<std::unique_ptr<TSelectionColumn>> m_columns;
    std::vector<TCalcField> m_calcFields;
    std::vector<std::unique_ptr<TSelection>> m_details;
    std::vector<std::pair<QString, TJParameter>> m_params;
    std::vector<TModalPair> m_modalPairs;
    std::vector<TLeftJoin> m_leftJoins;
    QString m_linkWhere;
    TSelection* m_master = nullptr;
    const TSelectionSchema* m_schema = nullptr;
    TJTable* m_table = nullptr;
    // The key of each detail table's current record while a load runs; null
    // where the table was closed.
    std::vector<TJValue> m_detailKeys;
};

// Binds the dataset to a statement the selection prepared: table name, key
// field, the statement with bare "?" markers, the named parameters in marker
// order, and the posted fields.
void PrepareSelectionTable(const TPreparedSelect& statement, TQueryDataset& dataset);

} // namespace zx
