#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/wire/JValue.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace zx {

// Writes one post array (request kind 8) into the database inside the
// caller's transaction: deleted-record blocks delete, record entries with a
// key above 0 update their posted fields, the others insert and take a new
// key from the table's generator. A link field or a self-reference that holds
// a temporary (negative) key gets the new key of that record. Any failure
// raises, and the caller rolls the whole transaction back.
class TPostArray {
public:
    struct TField {
        QString name;
        TJValue value;
    };
    struct TEntry {
        QString keyColumn;
        qint64 key = 0; // above 0: an update; else an insert (below 0: a temporary key)
        std::vector<TField> fields;
    };
    struct TBlock {
        bool deleted = false;
        QString table;
        // Deleted-record blocks.
        QString keyColumn;
        std::vector<TJValue> keys;
        // Record blocks.
        int detailNumber = 0;
        QString masterTable;
        QString linkField;
        QString selfField;
        std::vector<TEntry> entries;
    };

    TPostArray(TFbDatabase& db, TFbTransaction& tr) : m_db(db), m_tr(tr) {}

    // The answer the client reads: the main record's key, then per inserted
    // detail record its detail number, temporary key and new key.
    std::vector<TJValue> post(const std::vector<TJValue>& params);

    // The main records the post wrote (tables as sent, keys as stored), in
    // the order written: the documents whose posting rules run after it.
    const std::vector<std::pair<QString, qint64>>& mainRecords() const { return m_mainRecords; }

    // The blocks of a post array, checked for shape and names before
    // anything is written; raises TRequestFailure when it is malformed.
    static std::vector<TBlock> read(const std::vector<TJValue>& params);

private:
    struct TPending {
        QString table;
        QString keyColumn;
        QString field;
        qint64 key = 0;
        qint64 tempParent = 0;
    };

    void deletedBlock(const TBlock& b);
    void recordBlock(const TBlock& b);
    qint64 entry(const TBlock& b, const TEntry& e);
    // The new key of a table's temporary key; 0 when not (yet) known.
    qint64 newKeyOf(const QString& table, qint64 tempKey) const;

    TFbDatabase& m_db;
    TFbTransaction& m_tr;
    bool m_haveMain = false;
    qint64 m_mainKey = 0;
    std::vector<TJValue> m_triples;
    QHash<QString, qint64> m_newKeys; // "TABLE\n-3" -> new key
    std::vector<TPending> m_pending;  // self-references to records inserted later in the post
    std::vector<std::pair<QString, qint64>> m_mainRecords;
};

} // namespace zx
