/*
 * Records the inserts, edits and deletions made in a table and its tree of details, writes them
 * into one request as a flat run of parameters, then swaps temporary keys for the ones in the
 * reply. The sign of a key drives the work: new records carry negative keys, positive keys belong
 * to records whose old values are kept, and 0 means no usable key. A listener whose table has no
 * TJTable master acts as the main one; getPostArray starts there and walks down the details. reset
 * restarts the temporary keys at -1, so updateNegativeID has to replace the old ones before it.
 */
#include "core/data/DatasetListener.h"

#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/wire/FieldType.h"
#include "core/wire/Request.h"
#include "core/wire/TypeNumbers.h"

#include <algorithm>
#include <functional>

namespace zx {

namespace {

// Detail numbers are built as parent number * 100 + position, so a position has to fit in two
// digits, 1 to 99; a hundredth detail would run into its parent's digits.
constexpr int kMaxDetails = 99;

// Null for a null dataset and for one that is not a TJTable; the walks below skip such details,
// though these still use up a position number.
TJTable* asJTable(TDataSet* ds)
{
    return dynamic_cast<TJTable*>(ds);
}

const QString kForeignTable =
    QStringLiteral("TDatasetListener method has another dataset than dataset passed on TDatasetListener creation.");

// A null or unconvertible value becomes 0, which callers treat as no key, so comparing keys needs
// no error handling of its own.
qint64 keyOf(const TJValue& v)
{
    if (v.isNull())
        return 0;
    try {
        return v.toInt64();
    } catch (const ConvertError&) {
        return 0;
    }
}

QString keyText(qint64 key)
{
    return QString::number(key);
}

// Makes every record of a detail table visible for the time of a scope
// (master link and filtering off, controls disabled) and puts the table back,
// current record included, whatever happens.
class TAllRecordsView {
public:
    explicit TAllRecordsView(TJTable* tb) : m_tb(tb)
    {
        // The link, filter and current key are read before anything is switched, since the
        // switches can move the cursor. On an empty table m_key stays unset and no row is looked
        // for afterwards.
        m_linkActive = tb->masterLinkActive();
        m_filtered = tb->filtered();
        const TField* key = tb->findField(tb->KeyField);
        if (key && !tb->isEmpty())
            m_key = key->value();
        tb->disableControls();
        tb->setMasterLinkActive(false);
        tb->setFiltered(false);
    }
    ~TAllRecordsView()
    {
        // A destructor must not let an exception out, least of all while another one is unwinding.
        try {
            m_tb->setMasterLinkActive(m_linkActive);
            m_tb->setFiltered(m_filtered);
            // The row is looked up by key once link and filter are back, because rebuilding the
            // order may have moved the cursor.
            if (!m_key.isNull())
                m_tb->locate(m_tb->KeyField, m_key);
        } catch (...) {
            // restoring is best effort; the original failure is the one to report
        }
        // Outside the try, so the disable of the constructor is matched even when the restore
        // fails; otherwise the views would stay frozen.
        m_tb->enableControls();
    }
    TAllRecordsView(const TAllRecordsView&) = delete;
    TAllRecordsView& operator=(const TAllRecordsView&) = delete;

private:
    TJTable* m_tb;
    bool m_linkActive = true;
    bool m_filtered = false;
    TJValue m_key;
};

} // namespace

// Temporary keys count down from -1, so descending order is the order of insertion: -3, -1, -2
// becomes -1, -2, -3.
void SortIntegersDesc(std::vector<qint64>& values)
{
    std::sort(values.begin(), values.end(), std::greater<qint64>());
}

// ---- TDLRecordList ------------------------------------------------------------------

TDLRecord* TDLRecordList::find(const QString& key)
{
    // Keys are compared in turn, so the first item added under a key is the one found. The pointer
    // refers into the list and must not be kept across changes to it.
    for (auto& item : m_items)
        if (item.first == key)
            return &item.second;
    return nullptr;
}

TDLRecord TDLRecordList::take(const QString& key)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->first == key) {
            // The record is moved out before erase destroys its item. An unknown key gives an
            // empty record.
            TDLRecord r = std::move(it->second);
            m_items.erase(it);
            return r;
        }
    return {};
}

// ---- Tracking ----------------------------------------------------------------------------

TDatasetListener::TDatasetListener(TJTable* table) : fTb(table) {}

void TDatasetListener::checkTable(const TJTable* table) const
{
    if (table != fTb)
        throw Error(kForeignTable);
}

// Null when there is no master or it is not a TJTable; the methods below read that as being the
// main table.
TDatasetListener* TDatasetListener::getMasterListener() const
{
    if (TJTable* master = asJTable(fTb->masterSource()))
        return master->getListener();
    return nullptr;
}

qint64 TDatasetListener::currentKey() const
{
    const TField* key = fTb->findField(fTb->KeyField);
    return key ? keyOf(key->value()) : 0;
}

// One value per field, in field order, so values[field->index()] finds a field's value later. The
// fields must therefore stay as they are while a snapshot is in use.
TDLRecord TDatasetListener::currentValues() const
{
    TDLRecord r;
    r.values.reserve(size_t(fTb->fieldCount()));
    for (int i = 0; i < fTb->fieldCount(); ++i)
        r.values.push_back(fTb->field(i)->value());
    return r;
}

// Closed details are skipped, and an edit in progress is cancelled first so that deletion starts
// from a settled record. The loop ends when the detail's current order, with its link and filter
// applied, has no row left.
void TDatasetListener::emptyDetails()
{
    for (TDataSet* d : fTb->details()) {
        if (!d->active())
            continue;
        if (d->isEditing())
            d->cancel();
        d->last();
        while (!d->isEmpty())
            d->deleteRecord();
    }
}

void TDatasetListener::beforeInsert(TJTable* table)
{
    checkTable(table);
    if (!fTrackChanges)
        return;
    // A detail record needs a master record to point at. If the master is open but empty, one is
    // appended first, so that afterInsert finds a key to copy into the link.
    if (getMasterListener() && !fTb->detailFields().isEmpty()) {
        TDataSet* master = fTb->masterSource();
        if (master->isEmpty() && master->state() == TDataSetState::Browse)
            master->append();
    }
}

void TDatasetListener::afterInsert(TJTable* table)
{
    checkTable(table);
    if (!fTrackChanges)
        return;
    fModified = true;
    ++fInsertCount;
    // The first insert gets -1, the next -2, and so on. The counter does not go back when a record
    // is cancelled or deleted, so a temporary key is not handed out twice before reset.
    fTb->fieldByName(fTb->KeyField)->setAsInteger(-fInsertCount);
    if (getMasterListener() && !fTb->detailFields().isEmpty()) {
        TDataSet* master = fTb->masterSource();
        // The master's key is read under this table's KeyField name, so the master needs a field
        // of that name or fieldByName raises. Under a new master the link is itself temporary,
        // such as -1, until replaceKeys changes it.
        const TJValue masterKey = master->fieldByName(fTb->KeyField)->value();
        fTb->fieldByName(fTb->detailFields())->setAsInteger(masterKey.toInt());
    }
}

void TDatasetListener::afterEdit(TJTable* table)
{
    checkTable(table);
    if (!fTrackChanges)
        return;
    fModified = true;
    const qint64 key = currentKey();
    // A record with a temporary key is sent whole as an insert and needs no old values.
    if (key <= 0)
        return;
    const TField* keyField = fTb->fieldByName(fTb->KeyField);
    // The first snapshot of a record is kept. In a main table, a price edited from 10 to 12,
    // posted, then edited to 15 still has 10 as its old value.
    if (!fTempEditedRecord.empty() && keyOf(fTempEditedRecord.values[size_t(keyField->index())]) == key)
        return;
    fTempEditedRecord = currentValues();
}

void TDatasetListener::beforePost(TJTable* table)
{
    if (!fTrackChanges)
        return;
    // A main table keeps its snapshot in fTempEditedRecord, where getPostArray looks for it; only
    // details file theirs in fEditedRecords, one per record.
    if (!getMasterListener())
        return;
    checkTable(table);
    const qint64 key = currentKey();
    // A record already filed keeps its first old values: a quantity changed from 5 to 8 and later
    // to 9 is sent as 5 to 9.
    if (key <= 0 || fEditedRecords.find(keyText(key)))
        return;
    // Old values taken for another record would be sent as this one's.
    const TField* keyField = fTb->fieldByName(fTb->KeyField);
    if (fTempEditedRecord.empty() || keyOf(fTempEditedRecord.values[size_t(keyField->index())]) != key)
        throw Error(QStringLiteral("fTempEditedRecord not initialized. It is possible that some of data-aware "
                                   "controls automatically calculates KEY FIELD value.\r"
                                   "tb.fieldByName(fTb.fKeyField) = ")
                    + keyText(key));
    fEditedRecords.add(keyText(key), std::move(fTempEditedRecord));
    // The moved-from record is replaced by a definitely empty one, because afterEdit and the check
    // above rely on empty().
    fTempEditedRecord = {};
}

void TDatasetListener::beforeDelete(TJTable* table)
{
    checkTable(table);
    if (!fTrackChanges)
        return;
    // The values are copied now because afterDelete runs when the record is no longer there to
    // read. Only a table with a master listener also empties its details here, while its own
    // record is still current.
    fTempDeletedRecord = currentValues();
    if (getMasterListener())
        emptyDetails();
}

void TDatasetListener::afterDelete(TJTable* table)
{
    checkTable(table);
    if (!fTrackChanges || !getMasterListener())
        return;
    fModified = true;
    const TField* keyField = fTb->fieldByName(fTb->KeyField);
    const qint64 k = fTempDeletedRecord.empty() ? 0 : keyOf(fTempDeletedRecord.values[size_t(keyField->index())]);
    // Only positive keys are listed. A record with a temporary key was never sent, so deleting it
    // leaves nothing to report.
    if (k > 0) {
        const QString key = keyText(k);
        // A record edited earlier moves from the edited to the deleted list with its first old
        // values. Left among the edits, it would make getTableArray fail, as its row can no longer
        // be located.
        if (fEditedRecords.find(key))
            fDeletedRecords.add(key, fEditedRecords.take(key));
        else
            fDeletedRecords.add(key, std::move(fTempDeletedRecord));
    }
    // Cleared before the loop below, whose nested deletions fill this member again; k is local and
    // survives them.
    fTempDeletedRecord = {};
    if (fTb->SelfReferencedField.isEmpty() || k == 0)
        return;
    const bool filtered = fTb->filtered();
    fTb->disableControls();
    try {
        // Children hidden by the filter must be found too. The loop ends because each pass removes
        // one row that pointed at k.
        fTb->setFiltered(false);
        // Each deletion re-enters here for the child's own children.
        while (fTb->locate(fTb->SelfReferencedField, TJValue(k)))
            fTb->deleteRecord();
    } catch (...) {
        // Filter and controls are put back on the failure path as well, before the error goes on.
        fTb->setFiltered(filtered);
        fTb->enableControls();
        throw;
    }
    fTb->setFiltered(filtered);
    fTb->enableControls();
}

// A new record that is cancelled takes its details with it, since their links hold a temporary key
// that disappears. A foreign table is ignored here, where most other handlers raise an error.
void TDatasetListener::beforeCancel(TJTable* table)
{
    if (table != fTb || !fTrackChanges)
        return;
    if (currentKey() <= 0)
        emptyDetails();
}

void TDatasetListener::afterCancel(TJTable* table)
{
    if (table != fTb || !fTrackChanges)
        return;
    // Cancelling clears the flag only in a main table. In a detail it undoes one record, while
    // others posted earlier may still wait to be sent.
    if (!getMasterListener())
        fModified = false;
}

// Forgets the recorded changes down the whole tree. Rows still holding -1 or -2 would clash with
// the next inserts, as counting starts afresh.
void TDatasetListener::reset()
{
    fModified = false;
    fInsertCount = 0;
    fEditedRecords.clear();
    fTempEditedRecord = {};
    fDeletedRecords.clear();
    for (TDataSet* d : fTb->details())
        if (TJTable* t = asJTable(d))
            t->getListener()->reset();
}

bool TDatasetListener::isModified() const
{
    if (fModified)
        return true;
    for (TDataSet* d : fTb->details())
        if (TJTable* t = asJTable(d))
            if (t->getListener()->isModified())
                return true;
    return false;
}

// ---- The post array -------------------------------------------------------------------------

void TDatasetListener::checkDetailCount() const
{
    if (fTb->details().size() > size_t(kMaxDetails))
        throw Error(QStringLiteral("Maximal detail datasets quantity is 99 (TDatasetListener.postInsertedRecords)."));
    for (TDataSet* d : fTb->details())
        if (TJTable* t = asJTable(d))
            t->getListener()->checkDetailCount();
}

// Posting a detail's open edit lets beforePost file its old values, which getTableArray reads
// later; so this has to come before any block is written.
void TDatasetListener::postDetails()
{
    for (TDataSet* d : fTb->details()) {
        if (d->isEditing())
            d->post();
        if (TJTable* t = asJTable(d))
            t->getListener()->postDetails();
    }
}

void TDatasetListener::postDeletedRecords(TRequest* request)
{
    if (fTb->TableName.isEmpty())
        return;
    const auto& details = fTb->details();
    // Details go first and in reverse order, so the keys of dependent rows stand in the request
    // ahead of those of the rows they belong to.
    for (auto it = details.rbegin(); it != details.rend(); ++it)
        if (TJTable* t = asJTable(*it))
            t->getListener()->postDeletedRecords(request);
    if (fDeletedRecords.empty())
        return;
    const TField* key = fTb->fieldByName(fTb->KeyField);
    // The block is 2, table, key column, key type, count, then the keys. Deleting records 7 and 9
    // ends it with 2, 7, 9. The keys come from the saved values, not the list's text, and so keep
    // their field's type.
    request->addParam(TJValue(2));
    request->addParam(TJValue(fTb->TableName));
    request->addParam(TJValue(fTb->getKeyColumn()));
    request->addParam(TJValue(ParamTypeNumber(key->dataType())));
    request->addParam(TJValue(fDeletedRecords.count()));
    for (const auto& [text, record] : fDeletedRecords.items())
        request->addParam(record.values[size_t(key->index())]);
}

// The count is written ahead of the entries, so the caller must follow with exactly that many
// writeRecordEntry calls.
void TDatasetListener::writeRecordBlockHeader(TRequest* request, int detailNumber, int count) const
{
    const TJTable* master = asJTable(fTb->masterSource());
    request->addParam(TJValue(1));
    request->addParam(TJValue(detailNumber));
    request->addParam(TJValue(fTb->TableName));
    request->addParam(TJValue(master && getMasterListener() ? master->TableName : QString()));
    request->addParam(TJValue(fTb->detailFields()));
    request->addParam(TJValue(QString()));
    request->addParam(TJValue(QString()));
    request->addParam(TJValue(fTb->SelfReferencedField));
    request->addParam(TJValue(count));
}

// Writes the current record as a field count and four parameters per field: name, type, new value,
// old value. Two posted fields give the count 3, the key being one, and 13 parameters in all.
// oldValues must be in field order; null marks an insert, whose old values are written as empty.
void TDatasetListener::writeRecordEntry(TRequest* request, const std::vector<TJValue>* oldValues) const
{
    const TField* key = fTb->fieldByName(fTb->KeyField);
    // Resolve every posted field first: a missing one must fail before anything is written.
    std::vector<const TField*> posted;
    for (const QString& name : fTb->PostedFields)
        posted.push_back(fTb->fieldByName(name));
    const TJValue keyValue = key->value();
    request->addParam(TJValue(int(posted.size()) + 1));
    request->addParam(TJValue(fTb->getKeyColumn()));
    request->addParam(TJValue(ParamTypeNumber(key->dataType())));
    // The key stands as both new and old value, since an edit does not change it.
    request->addParam(keyValue);
    request->addParam(keyValue);
    for (size_t i = 0; i < posted.size(); ++i) {
        const TField* f = posted[i];
        request->addParam(TJValue(fTb->PostedFields[qsizetype(i)]));
        request->addParam(TJValue(ParamTypeNumber(f->dataType())));
        request->addParam(f->value());
        request->addParam(oldValues ? (*oldValues)[size_t(f->index())] : TJValue());
    }
}

void TDatasetListener::getPostArray(TRequest* request)
{
    if (fTb->TableName.isEmpty())
        return;
    if (fTb->KeyField.isEmpty())
        throw Error(QStringLiteral("Table key field not specified (TDatasetListener.getPostArray)."));
    if (getMasterListener())
        throw Error(QStringLiteral("Can not post attached datasetListener (TDatasetListener.getPostArray)."));
    // The order from here on matters: details are posted so their edits are filed, then come
    // deletions, the main record, edited details and inserted details.
    checkDetailCount();

    postDetails();
    postDeletedRecords(request);

    // An unchanged main record is put into edit too, so its block is written whenever there is a
    // current record. The table is left in that state.
    if (fTb->state() == TDataSetState::Browse && !fTb->isEmpty())
        fTb->edit();
    if (fTb->isEditing()) {
        writeRecordBlockHeader(request, 0, 1);
        std::vector<TJValue> old;
        const bool isNew = currentKey() <= 0;
        if (!isNew) {
            const TField* key = fTb->fieldByName(fTb->KeyField);
            // The snapshot counts only if it belongs to the current record; one left from another
            // row would pair wrong old values with this key.
            if (!fTempEditedRecord.empty()
                && keyOf(fTempEditedRecord.values[size_t(key->index())]) == currentKey()) {
                old = fTempEditedRecord.values;
            } else {
                // Editing began with tracking off: the stored record is the best old value there is.
                for (int i = 0; i < fTb->fieldCount(); ++i)
                    old.push_back(fTb->field(i)->oldValue());
            }
        }
        writeRecordEntry(request, isNew ? nullptr : &old);
    }

    const auto& details = fTb->details();
    // Two passes, so the edits of the whole tree precede its inserts. Number 0 is the main table,
    // hence details start at 1.
    for (size_t i = 0; i < details.size(); ++i)
        if (TJTable* t = asJTable(details[i]))
            t->getListener()->getTableArray(request, int(i) + 1);
    for (size_t i = 0; i < details.size(); ++i)
        if (TJTable* t = asJTable(details[i]))
            t->getListener()->postInsertedRecords(request, int(i) + 1);
}

void TDatasetListener::getTableArray(TRequest* request, int detailNumber)
{
    if (fTb->details().size() > size_t(kMaxDetails))
        throw Error(QStringLiteral("Maximal detail datasets quantity is 99 (TDatasetListener.postInsertedRecords)."));
    if (!fTb->TableName.isEmpty() && !fEditedRecords.empty()) {
        // Edited rows may belong to other master records or be filtered out, so locate needs the
        // full set. The scope also returns the cursor to the user's row.
        TAllRecordsView all(fTb);
        writeRecordBlockHeader(request, detailNumber, fEditedRecords.count());
        for (const auto& [key, record] : fEditedRecords.items()) {
            // The row supplies the new values and the filed record the old ones. A missing row
            // raises an error, as the header has already promised the full count.
            if (!fTb->locate(fTb->KeyField, TJValue(key.toLongLong())))
                throw Error(QStringLiteral("Can not locate on edited record (TDatasetListener.getTableArray)."));
            writeRecordEntry(request, &record.values);
        }
    }
    const auto& details = fTb->details();
    for (size_t i = 0; i < details.size(); ++i)
        if (TJTable* t = asJTable(details[i]))
            t->getListener()->getTableArray(request, detailNumber * 100 + int(i) + 1);
}

void TDatasetListener::postInsertedRecords(TRequest* request, int detailNumber)
{
    if (fTb->details().size() > size_t(kMaxDetails))
        throw Error(QStringLiteral("Maximal detail datasets quantity is 99 (TDatasetListener.postInsertedRecords)."));
    if (!fTb->TableName.isEmpty() && fTb->active()) {
        TAllRecordsView all(fTb);
        const TField* key = fTb->fieldByName(fTb->KeyField);
        std::vector<qint64> keys;
        for (int row = 0; row < fTb->recordCount(); ++row) {
            // The keys are gathered without moving the cursor, then sorted, before locate starts
            // to move it.
            const qint64 k = keyOf(key->valueAt(fTb->recordAt(row)));
            if (k < 0)
                keys.push_back(k);
        }
        // Insertion order puts a parent created before its child ahead of it when the table refers
        // to itself.
        SortIntegersDesc(keys);
        if (!keys.empty()) {
            writeRecordBlockHeader(request, detailNumber, int(keys.size()));
            for (qint64 k : keys) {
                if (!fTb->locate(fTb->KeyField, TJValue(k)))
                    throw Error(QStringLiteral("Can not locate on inserted record (TDatasetListener.getTableArray)."));
                writeRecordEntry(request, nullptr);
            }
        }
    }
    const auto& details = fTb->details();
    for (size_t i = 0; i < details.size(); ++i)
        if (TJTable* t = asJTable(details[i]))
            t->getListener()->postInsertedRecords(request, detailNumber * 100 + int(i) + 1);
}

// ---- Replacing temporary keys -----------------------------------------------------------------

void TDatasetListener::updateNegativeID(TRequest* request, int detailNumber)
{
    if (detailNumber == 0) {
        const qint64 mainId = request->resultParamCount() > 0 ? keyOf(request->resultParam(0)) : 0;
        // The details of the main record all belong to it: their link takes the main id.
        const std::vector<std::pair<qint64, qint64>> mainKeys{{0, mainId}};
        const auto& details = fTb->details();
        for (size_t i = 0; i < details.size(); ++i)
            if (TJTable* t = asJTable(details[i]))
                t->getListener()->replaceKeys(request, int(i) + 1, mainKeys);
        return;
    }
    // With no master keys given, the links of this table keep their values.
    replaceKeys(request, detailNumber, {});
}

// Gives this table's new rows their final keys and links, then hands its key pairs down so the
// details can translate theirs. A table must therefore be done before its details.
void TDatasetListener::replaceKeys(TRequest* request, int detailNumber,
                                   const std::vector<std::pair<qint64, qint64>>& masterKeys)
{
    // The temporary -> new keys of this table, from the reply's triples.
    std::vector<std::pair<qint64, qint64>> replaced;
    // The reply holds the main id and then triples of detail number, temporary key and new key.
    // Seven parameters mean two triples, starting at 1 and 4; a trailing incomplete one is
    // ignored.
    const int triples = (request->resultParamCount() - 1) / 3;
    for (int i = 0; i < triples; ++i) {
        const int at = 1 + i * 3;
        if (keyOf(request->resultParam(at)) == detailNumber)
            replaced.emplace_back(keyOf(request->resultParam(at + 1)), keyOf(request->resultParam(at + 2)));
    }

    if (!replaced.empty()) {
        TField* keyField = fTb->fieldByName(fTb->KeyField);
        TField* linkField = fTb->detailFields().isEmpty() ? nullptr : fTb->findField(fTb->detailFields());
        TField* selfRef = fTb->SelfReferencedField.isEmpty() ? nullptr : fTb->findField(fTb->SelfReferencedField);
        // The user's row is remembered by key and, if that key is itself replaced below, under its
        // new one.
        TJValue remembered = fTb->isEmpty() ? TJValue() : keyField->value();

        const TDataSet::TEvent beforePost = fTb->BeforePost, afterPost = fTb->AfterPost;
        const TDataSet::TEvent beforeScroll = fTb->BeforeScroll, afterScroll = fTb->AfterScroll;
        const bool capture = fTb->prevValueCapture();
        const bool filtered = fTb->filtered();
        const bool linkActive = fTb->masterLinkActive();
        const bool tracking = fTrackChanges;
        // Runs after success and failure alike. Filter, link and locate may throw, so they sit in
        // a try of their own and the controls are enabled regardless.
        auto restore = [&] {
            fTrackChanges = tracking;
            fTb->BeforePost = beforePost;
            fTb->AfterPost = afterPost;
            fTb->BeforeScroll = beforeScroll;
            fTb->AfterScroll = afterScroll;
            fTb->setFieldHandlersSuspended(false);
            fTb->setPrevValueCapture(capture);
            try {
                fTb->setFiltered(filtered);
                fTb->setMasterLinkActive(linkActive);
                if (!remembered.isNull())
                    fTb->locate(fTb->KeyField, remembered);
            } catch (...) {
                // the record stays where the restore left it
            }
            fTb->lockSummaries = false;
            fTb->enableControls();
        };
        // Swapping keys is not a user's edit: post and scroll handlers, field handlers and
        // previous-value capture stay quiet meanwhile.
        fTb->BeforePost = fTb->AfterPost = fTb->BeforeScroll = fTb->AfterScroll = nullptr;
        fTb->setFieldHandlersSuspended(true);
        fTb->setPrevValueCapture(false);
        fTb->disableControls();
        fTb->lockSummaries = true;
        try {
            fTb->setFiltered(false);
            // Without the link and filter, new rows under any master are reachable, and a row does
            // not drop out of view when its link changes.
            fTb->setMasterLinkActive(false);
            // With tracking on, these edits would be recorded as changes to send again.
            fTrackChanges = false;
            // With the pair -2 to 51, a link of -2 becomes 51, while a link of 40 matches nothing
            // and stays.
            auto newKeyOf = [](const std::vector<std::pair<qint64, qint64>>& map, qint64 temp, qint64& out) {
                for (const auto& [from, to] : map)
                    if (from == temp || from == 0) {
                        out = to;
                        return true;
                    }
                return false;
            };
            for (const auto& [temp, newKey] : replaced) {
                if (!fTb->locate(fTb->KeyField, TJValue(temp)))
                    throw Error(QStringLiteral("Record not found (TDatasetListener.updateNegativeID)."));
                fTb->edit();
                keyField->setAsInteger(newKey);
                qint64 masterKey = 0;
                if (linkField && newKeyOf(masterKeys, keyOf(linkField->value()), masterKey))
                    linkField->setAsInteger(masterKey);
                fTb->post();
                if (!remembered.isNull() && keyOf(remembered) == temp)
                    remembered = TJValue(newKey);
            }
            // A new child of a new parent points at the parent's temporary key.
            if (selfRef) {
                // Rows are collected first, by record number, because posting can move a row in a
                // sorted table and upset a walk by position.
                std::vector<std::pair<TBookmark, qint64>> children;
                for (int row = 0; row < fTb->recordCount(); ++row) {
                    const TBookmark rec = fTb->recordAt(row);
                    const qint64 parent = keyOf(selfRef->valueAt(rec));
                    if (parent >= 0)
                        continue;
                    for (const auto& [temp, newKey] : replaced)
                        if (temp == parent)
                            children.emplace_back(rec, newKey);
                }
                for (const auto& [rec, newParent] : children) {
                    fTb->gotoBookmark(rec);
                    fTb->edit();
                    selfRef->setAsInteger(newParent);
                    fTb->post();
                }
            }
            if (!remembered.isNull())
                fTb->locate(fTb->KeyField, remembered);
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }

    const auto& details = fTb->details();
    for (size_t i = 0; i < details.size(); ++i)
        if (TJTable* t = asJTable(details[i]))
            t->getListener()->replaceKeys(request, detailNumber * 100 + int(i) + 1, replaced);
}

} // namespace zx
