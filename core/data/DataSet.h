#pragma once

#include "core/data/Field.h"
#include "core/wire/JValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zx {

enum class TDataSetState : uint8_t { Inactive, Browse, Edit, Insert };

// A record number that stays valid while the record lives, whatever the
// sorting, filtering or master link; -1 is no record.
using TBookmark = int64_t;

struct TLocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

// What a view of the rows (a Qt item model) needs to follow the dataset.
// Rows are positions in the current order (0-based). Nothing is reported while
// controls are disabled; enabling them reports a reset only when rows were
// inserted or removed, the order changed or the records were reloaded, and
// otherwise just the rows whose values changed, so a find or a bulk edit of a
// few rows does not re-lay out every view.
class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    virtual void rowAboutToBeInserted(int /*row*/) {}
    virtual void rowInserted(int /*row*/) {}
    virtual void rowAboutToBeRemoved(int /*row*/) {}
    virtual void rowRemoved(int /*row*/) {}
    virtual void rowChanged(int /*row*/) {}
    // A run of neighbouring rows changed values (first <= last).
    virtual void rowsChanged(int first, int last)
    {
        for (int row = first; row <= last; ++row)
            rowChanged(row);
    }
    virtual void aboutToReset() {}
    virtual void reset() {}
    virtual void currentChanged(int /*row*/) {}
    virtual void stateChanged(TDataSetState /*state*/) {}
};

// An in-memory dataset: fields with typed columns, a current record, the
// edit/insert states with their events, bookmarks, locate, sorting,
// filtering and master/detail links.
class TDataSet {
public:
    using TEvent = std::function<void(TDataSet&)>;
    struct TFilterArgs {
        bool accept = true;
    };
    using TFilterEvent = std::function<void(TDataSet&, TFilterArgs&)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // ---- Events, fired in the classic order (see the state operations).
    TEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TEvent BeforeInsert, AfterInsert, OnNewRecord;
    TEvent BeforeEdit, AfterEdit, BeforePost, AfterPost;
    TEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TEvent BeforeScroll, AfterScroll;
    TEvent OnCalcFields;
    TFilterEvent OnFilterRecord;

    // ---- Fields. Defined while the dataset is closed.
    TField* addField(const QString& name, TFieldType kind, int size = 0, bool calculated = false);
    void clearFields();
    int fieldCount() const { return int(m_fields.size()); }
    TField* field(int index) const { return m_fields[size_t(index)].get(); }
    TField* findField(const QString& name) const; // case-insensitive; null when missing
    // Raises "Field 'name' not found".
    TField* fieldByName(const QString& name) const;

    // ---- Open and close.
    void open();
    void close();
    bool active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == TDataSetState::Edit || m_state == TDataSetState::Insert; }

    // ---- Navigation over the current order.
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_pos + 1; } // 1-based, 0 when empty
    void setRecNo(int recNo);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    // Record number under a row of the current order (for models).
    TBookmark recordAt(int row) const { return m_view[size_t(row)]; }
    // The record the getters read (the current one, or the one being calculated
    // or filtered).
    TBookmark currentRecord() const { return m_readRec; }

    // ---- Bookmarks and locate.
    TBookmark getBookmark() const;
    bool bookmarkValid(TBookmark bm) const;
    // Raises "Record not found" when the record is not in the current order.
    void gotoBookmark(TBookmark bm);
    // Fields separated by ";"; one value per field (a null value finds null).
    bool locate(const QString& keyFields, const std::vector<TJValue>& values, TLocateOptions options = {});
    bool locate(const QString& keyField, const TJValue& value, TLocateOptions options = {});

    // ---- Editing.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Posts an edit or insert in progress.
    void checkBrowseMode();

    // ---- Sorting: field names separated by ";", each may end with " DESC"
    // and " NOCASE" (texts equal but for case keep their order; otherwise case
    // only breaks ties). Stable; Null first. Applied to the current order; an
    // empty text is the natural order. Observers see one reset. A blob, memo,
    // graphic or lookup field raises "Cannot sort on field 'name'", as does a
    // missing field, and the order stays as it was.
    void setSortFields(const QString& sortFields);
    // The order a grid's sorted column asks for: that field, case-insensitive,
    // or the natural order for an empty name. A field rows cannot be ordered
    // by changes nothing and answers false.
    bool sortOn(const QString& fieldName, bool descending);
    const QString& sortFields() const { return m_sortFields; }
    // While off, posted records are not moved to their sorted place (bulk changes).
    void setIndexesEnabled(bool on);
    bool indexesEnabled() const { return m_indexesEnabled; }

    // ---- Filtering through OnFilterRecord.
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void refilter(); // filter function changed

    // ---- Master/detail. A detail shows the records whose detail fields equal
    // the master's fields of the current master record.
    void setMasterSource(TDataSet* master, const QString& masterFields, const QString& detailFields);
    TDataSet* masterSource() const { return m_master; }
    const QString& masterFields() const { return m_masterFieldsText; }
    const QString& detailFields() const { return m_detailFieldsText; }
    // Detail datasets in the order they were attached.
    const std::vector<TDataSet*>& details() const { return m_details; }
    // Shows every record regardless of the master, keeping the link.
    void setMasterLinkActive(bool on);
    bool masterLinkActive() const { return m_masterLinkActive; }

    // ---- Controls (observers).
    void addObserver(TDataSetObserver* observer);
    void removeObserver(TDataSetObserver* observer);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- Bulk loading, bypassing the editing events. beginBulkLoad opens
    // the dataset without events; each appended record is a record of the
    // natural order; endBulkLoad computes calculated fields and rebuilds the order.
    void beginBulkLoad(size_t expectedRecords = 0);
    void bulkAppendCell(int column, const TWireCell& cell);
    // A value of the record being loaded, converted to the field's kind and
    // stored as setValue and post would store it, without the edit buffer
    // and its events: a table built in memory loads at the cost of a fetch.
    void bulkAppendValue(int column, const TJValue& value);
    void bulkEndRecord();
    void endBulkLoad();
    // Drops a half-read record after a failed load and ends the load.
    void abortBulkLoad();
    // Empties the records, keeping fields (a closed dataset opens).
    void emptyTable();

    // Takes over other's fields and records as they stand, the columns
    // changing owner without a cell being copied, so a table loaded aside (by
    // a background thread) replaces a shown one at no cost per record. This
    // dataset keeps its own sorting, filter, master link and observers, which
    // hear one reset (or, while controls are disabled, one at enabling); the
    // cursor goes to the first record, so callers locate their row again by
    // key. other is left closed, without fields. An edit in progress in
    // either dataset is posted first.
    void takeFrom(TDataSet& other);

    // Bytes held by all columns and the record lists.
    size_t memoryBytes() const;

protected:
    // The Do* steps fire the event of the same name; derived datasets add
    // their own work around them.
    virtual void doBeforeOpen() { fire(BeforeOpen); }
    virtual void doAfterOpen() { fire(AfterOpen); }
    virtual void doBeforeClose() { fire(BeforeClose); }
    virtual void doAfterClose() { fire(AfterClose); }
    virtual void doBeforeInsert() { fire(BeforeInsert); }
    virtual void doAfterInsert() { fire(AfterInsert); }
    virtual void doOnNewRecord() { fire(OnNewRecord); }
    virtual void doBeforeEdit() { fire(BeforeEdit); }
    virtual void doAfterEdit() { fire(AfterEdit); }
    virtual void doBeforePost() { fire(BeforePost); }
    virtual void doAfterPost() { fire(AfterPost); }
    virtual void doBeforeCancel() { fire(BeforeCancel); }
    virtual void doAfterCancel() { fire(AfterCancel); }
    virtual void doBeforeDelete() { fire(BeforeDelete); }
    virtual void doAfterDelete() { fire(AfterDelete); }
    virtual void doBeforeScroll() { fire(BeforeScroll); }
    virtual void doAfterScroll() { fire(AfterScroll); }
    virtual void doOnCalcFields() { fire(OnCalcFields); }
    // After a field of the record being edited changed value.
    virtual void doFieldChange(TField& field);
    // After a field was added or the fields were cleared.
    virtual void doFieldsChanged() {}
    // After takeFrom replaced the records (on the taking dataset) or took
    // them away (on the other one).
    virtual void doRecordsReplaced() {}

    void fire(const TEvent& event) { if (event) event(*this); }

private:
    friend class TField;

    void checkActive() const;
    void setState(TDataSetState state);
    void setCursor(int pos, bool notify = true); // position in the view
    void scrollTo(int pos);                      // with scroll events
    void rebuildView();
    void sortView();
    bool passesFilter(TBookmark rec);
    void calcRecord(TBookmark rec);
    void recalcBuffer();
    void masterChanged();
    void notifyDetails();
    void fieldChanged(TField& field);
    void insertImpl(bool append);
    uint32_t newRecord();
    void removeFromView(int pos);
    int viewPosOf(TBookmark rec) const;
    void notifyRowChanged(int pos);
    // Rows added, removed or reloaded while controls are disabled.
    void markStructural()
    {
        if (m_disableCount > 0)
            m_pendingStructural = true;
    }
    void flushDisabledChanges();
    bool hasCalcFields() const;
    // Empties every column and frees their memory.
    void clearColumns();
    // Stores m_all when it stands for the natural order unstored.
    void materializeAll();
    // Every record number in turn.
    void naturalOrder(std::vector<uint32_t>& order) const;
    size_t allCount() const { return m_allNatural ? size_t(m_recordCount) : m_all.size(); }

    template<typename F>
    void notify(F&& f)
    {
        if (m_disableCount == 0)
            for (TDataSetObserver* o : m_observers)
                f(o);
    }

    std::vector<std::unique_ptr<TField>> m_fields;
    // Field numbers by case-folded name: a table of a thousand fields (a
    // pivot's) is defined, and its fields found, without a pass over every
    // field for each. A few fields are still looked through in turn.
    QHash<QString, int> m_fieldIndex;
    // The columns' chunks, all of them in one memory: a table of a few
    // megabytes fills 2 MB blocks (huge pages) together instead of each
    // column taking small pages of its own. Freed when every column is
    // emptied; on the heap, so that takeFrom hands it over with the fields.
    static constexpr size_t kColumnHeapBytes = size_t(512) << 10;
    std::unique_ptr<TChunkMemory> m_columnMemory = std::make_unique<TChunkMemory>(kColumnHeapBytes);
    TDataSetState m_state = TDataSetState::Inactive;

    int64_t m_recordCount = 0;          // records ever allocated (record numbers)
    std::vector<uint32_t> m_all;        // live records, natural order
    // After a bulk load the natural order is every record number in turn:
    // m_all is then not stored (a million rows would fault in 4 MB for it)
    // until a record is inserted or removed.
    bool m_allNatural = false;
    std::vector<uint32_t> m_view;       // current order (link, filter, sort applied)
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    TBookmark m_readRec = -1;           // record the getters read

    // Edit buffer: one value per field, valid while editing or inserting.
    std::vector<TJValue> m_buffer;
    TBookmark m_bufferRec = -1;
    bool m_inCalc = false;
    bool m_inserting = false;           // record allocated by insert/append, not yet posted
    TBookmark m_beforeInsert = -1;      // where a cancelled insert returns to

    QString m_sortFields;
    bool m_indexesEnabled = true;
    bool m_filtered = false;

    TDataSet* m_master = nullptr;
    QString m_masterFieldsText, m_detailFieldsText;
    std::vector<TDataSet*> m_details;
    bool m_masterLinkActive = true;

    std::vector<TDataSetObserver*> m_observers;
    int m_disableCount = 0;
    bool m_detailsStale = false;
    // What enabling the controls compares with to tell a reset from row changes.
    bool m_snapshotTaken = false;
    bool m_pendingStructural = false;
    TDataSetState m_stateSnapshot = TDataSetState::Inactive;
    std::vector<uint32_t> m_viewSnapshot;
    std::vector<uint32_t> m_pendingChanged;
    int m_bulkColumns = 0;
    bool m_bulk = false;
};

// A new field of the dataset for a classic field-type code (1 string ... 35
// GUID; only the low seven bits of the code count), named fieldName. Any
// other code raises "Unknown DataType (CreateFieldByDataType).".
TField* CreateFieldByDataType(int dataType, TDataSet& dataSet, const QString& fieldName);

} // namespace zx
