#pragma once

#include "core/wire/JValue.h"

#include <QString>

#include <utility>
#include <vector>

namespace zx {

class TJTable;
class TRequest;

// The values of one record, one per field in field order; empty when unset.
struct TDLRecord {
    std::vector<TJValue> values;
    bool empty() const { return values.empty(); }
};

// Records filed by key text, in filing order.
class TDLRecordList {
public:
    TDLRecord* find(const QString& key);
    void add(const QString& key, TDLRecord record) { m_items.emplace_back(key, std::move(record)); }
    TDLRecord take(const QString& key);
    bool empty() const { return m_items.empty(); }
    int count() const { return int(m_items.size()); }
    const std::vector<std::pair<QString, TDLRecord>>& items() const { return m_items; }
    void clear() { m_items.clear(); }

private:
    std::vector<std::pair<QString, TDLRecord>> m_items;
};

// The change tracker of a TJTable: temporary keys of new records, the values
// edited detail records had before their first edit, the keys of deleted
// detail records; writes the post array and puts the server's keys back.
class TDatasetListener {
public:
    explicit TDatasetListener(TJTable* table);

    // Events of the table.
    void beforeInsert(TJTable* table);
    void afterInsert(TJTable* table);
    void afterEdit(TJTable* table);
    void beforePost(TJTable* table);
    void beforeDelete(TJTable* table);
    void afterDelete(TJTable* table);
    void beforeCancel(TJTable* table);
    void afterCancel(TJTable* table);

    void setTrackChanges(bool on) { fTrackChanges = on; }
    bool trackChanges() const { return fTrackChanges; }

    void reset();
    bool isModified() const;
    TDatasetListener* getMasterListener() const;

    // Writes the whole post array of the main table into a request of kind 8.
    void getPostArray(TRequest* request);
    // After the reply: replaces temporary keys; 0 for the main table.
    void updateNegativeID(TRequest* request, int detailNumber);

    // Inside the post array.
    void postDetails();
    void postDeletedRecords(TRequest* request);
    void getTableArray(TRequest* request, int detailNumber);
    void postInsertedRecords(TRequest* request, int detailNumber);

    // State, for tests and the card.
    bool modified() const { return fModified; }
    int insertCount() const { return fInsertCount; }
    const TDLRecordList& editedRecords() const { return fEditedRecords; }
    const TDLRecordList& deletedRecords() const { return fDeletedRecords; }

private:
    void checkTable(const TJTable* table) const;
    qint64 currentKey() const;
    TDLRecord currentValues() const;
    void emptyDetails();
    void writeRecordBlockHeader(TRequest* request, int detailNumber, int count) const;
    void writeRecordEntry(TRequest* request, const std::vector<TJValue>* oldValues) const;
    void checkDetailCount() const;
    void replaceKeys(TRequest* request, int detailNumber,
                     const std::vector<std::pair<qint64, qint64>>& masterKeys);

    TJTable* fTb;
    bool fTrackChanges = true;
    bool fModified = false;
    int fInsertCount = 0;
    TDLRecord fTempEditedRecord;
    TDLRecord fTempDeletedRecord;
    TDLRecordList fEditedRecords;
    TDLRecordList fDeletedRecords;
};

// Sorts integers in descending order.
void SortIntegersDesc(std::vector<qint64>& values);

} // namespace zx
