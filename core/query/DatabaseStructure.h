#pragma once

#include "core/connection/JClient.h"
#include "core/query/Selection.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zx {

class TDatabaseStructure;
class TFKConstraint;
class TJTransport;
class TTableStructure;
class TXmlElement;

class TFieldStructure {
public:
    explicit TFieldStructure(TTableStructure* owner) : m_owner(owner) {}

    QString name;
    QString caption;
    int type = -1;
    bool notNull = false;
    int precision = -1;
    int scale = -1;
    bool unique = false;
    QString defaultValue;
    bool identity = false;
    bool isKeyField = false;
    QString guiType;

    TTableStructure* owner() const { return m_owner; }
    // The caption, or the name when the caption is empty.
    QString getCaption() const;
    // The first foreign key of the table whose fields are exactly this field.
    const TFKConstraint* getFKConstraint() const;

private:
    TTableStructure* m_owner;
};

class TFKConstraint {
public:
    explicit TFKConstraint(TTableStructure* owner) : m_owner(owner) {}

    QString name;
    QString fields; // the constrained field or fields
    QString refTable;
    QString refFields;

    TTableStructure* owner() const { return m_owner; }

private:
    TTableStructure* m_owner;
};

struct TParentTable {
    QString name;
    QString fieldName;
};

class TTableStructure {
public:
    static constexpr int kDocumentTable = 3;

    explicit TTableStructure(TDatabaseStructure* owner) : m_owner(owner) {}

    QString name;
    QString caption;
    int tableType = -1;
    int table_id = -1;
    bool isSynchronized = false;
    bool isUserTable = false;
    bool isExternal = false;
    QString dbGenerator;
    bool hasHistoryTable = false;
    std::vector<std::unique_ptr<TFieldStructure>> fields;
    std::vector<std::unique_ptr<TFKConstraint>> fkConstraints;
    QStringList registers;
    std::vector<TParentTable> parentTables;

    TDatabaseStructure* owner() const { return m_owner; }

    // The caption, or the name when the caption is empty.
    QString getCaption() const;
    // Without regard to case; null when absent.
    TFieldStructure* findField(const QString& fieldName) const;
    // The first field whose trimmed, non-empty caption equals the trimmed text,
    // without regard to case.
    TFieldStructure* findFieldByCaption(const QString& fieldCaption) const;
    // Raises "Field "<name>" not found.".
    int getFieldIndex(const QString& fieldName) const;
    // Raises "Key field not found for table "<caption>".".
    TFieldStructure* getKeyField() const;
    // The field that names a record: docNo of a document, name, else the first
    // plain field, else id.
    QString getNameField() const;
    // The tables that list this one among their parents, once per entry.
    std::vector<TTableStructure*> getChildTables() const;
    // Raises "Foreign key constraint not found for fields "<fields>".".
    QString getFKConstraintName(const QString& constraintFields) const;
    // fieldList: names separated by "," without blanks; "ind<table>_" and
    // "_<position>" per field. An empty list gives an empty name.
    QString getIndexName(const QString& fieldList) const;
    QString getUniqueName(const QString& fieldList) const;

private:
    QString positionSuffix(const QString& fieldList) const;

    TDatabaseStructure* m_owner;
};

// The connection's picture of the server database (request kind 52), loaded
// on the first lookup and kept until cleared.
class TDatabaseStructure : public TSelectionSchema, public TConnectionSlot {
public:
    // connection may be null: the schema is then only what loadFromXML gives.
    explicit TDatabaseStructure(TJTransport* connection);
    ~TDatabaseStructure() override;
    TDatabaseStructure(const TDatabaseStructure&) = delete;
    TDatabaseStructure& operator=(const TDatabaseStructure&) = delete;

    TJTransport* connection() const { return m_connection; }
    bool isLoaded() const { return m_loaded; }

    // Frees the tables; the next lookup fetches the schema again.
    void clear();
    // Raises zx::Error for text that is not XML.
    void loadFromXML(const QString& xml);
    // Each child of the root, whatever its name, is one table.
    void loadFromXMLElem(const TXmlElement& root);

    const std::vector<std::unique_ptr<TTableStructure>>& getTables();
    // Without regard to case. Raises "Table "<name>" not found (TDatabaseStructure.getTable).".
    TTableStructure* getTable(const QString& tableName);
    TTableStructure* findTable(const QString& tableName);
    // Raises "Table <id> not found (TDatabaseStructure.getTableById).".
    TTableStructure* getTableById(int tableId);

    // ---- What schema paths of filter texts walk.
    QString tableCaption(const QString& table) const override;
    std::optional<Field> findFieldByCaption(const QString& table, const QString& caption) const override;
    std::optional<Field> findField(const QString& table, const QString& name) const override;
    QString keyField(const QString& table) const override;

private:
    void ensureLoaded();
    TTableStructure* lookup(const QString& tableName) const;

    TJTransport* m_connection;
    bool m_loaded = false;
    std::vector<std::unique_ptr<TTableStructure>> m_tables;
};

// "a.b" as a * 10000 + b; raises ConvertError for any other shape.
qint64 ShortVersionToInt(const QString& version);
// "a.b.c" as a * 100000000 + b * 10000 + c, in 64 bits so that no major
// number overflows; raises ConvertError for any other shape.
qint64 VersionToInt(const QString& version);
// From the 1-based start up to the next blank, CR or LF.
QString CopyWord(const QString& text, int start);
// The tables named after " from " and " join " outside literals, lower-cased,
// each once; sub-selects are skipped, and of "tbA,tbB" only tbA is found.
void GetSQLTables(const QString& sqlText, QStringList& list);

// The schema of the client's database, kept with the connection and fetched
// on first use.
TDatabaseStructure& DatabaseStructureOf(TJClient& client);

} // namespace zx
