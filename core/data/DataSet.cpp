/*
 * Keeps a table in memory, one column per field, and shows it as a cursor moving over an ordered
 * list of records. A record is known by its number, its row in the columns; m_all holds the
 * numbers of the existing records and m_view those that pass the filter and the master link, in
 * sort order. Edits gather in m_buffer and reach the columns in post(), which most operations call
 * first through checkBrowseMode(). Moves and changes go out to observers, and to detail datasets,
 * which rebuild their own view from the master's current record. A bulk load fills the columns
 * directly, as beginBulkLoad(), cells and bulkEndRecord() for each record, then endBulkLoad() or
 * abortBulkLoad().
 */
#include "core/data/DataSet.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/wire/Wire.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace zx {

namespace {

// Sort weights of Windows-1251 bytes: letters without regard to case, Latin
// before Cyrillic, "Ё" between "Е" and "Ж"; everything else by its code.
const std::array<uint16_t, 256>& collationWeights()
{
    // Built once, on first use; a function-local static is initialised under the language's own
    // lock, so concurrent first calls are fine.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> w{};
        for (int b = 0; b < 256; ++b)
            w[size_t(b)] = uint16_t(b);
        // Letter weights start at 0x100, above every plain byte code, so digits and punctuation
        // sort before letters: "_" (0x5F) comes before "A" (0x100).
        for (int c = 'a'; c <= 'z'; ++c) {
            w[size_t(c)] = uint16_t(0x100 + (c - 'a'));
            w[size_t(c - 'a' + 'A')] = w[size_t(c)];
        }
        // а..е, ё, ж..я
        int rank = 0;
        // The rank runs apart from the byte code because "ё" lies outside the 0xE0..0xFF run: "е"
        // gets 0x205, "ё" 0x206 and "ж" 0x207. The capital of each letter in the run is 0x20 lower
        // and shares its weight.
        for (int c = 0xE0; c <= 0xFF; ++c) {
            w[size_t(c)] = uint16_t(0x200 + rank);
            w[size_t(c - 0x20)] = w[size_t(c)];
            ++rank;
            if (c == 0xE5) { // е
                w[0xB8] = uint16_t(0x200 + rank);
                w[0xA8] = w[0xB8];
                ++rank;
            }
        }
        return w;
    }();
    return table;
}

// Returns -1, 0 or 1. With tieBreak, texts that differ only in case still get a fixed order by
// their bytes: "A" (0x41) comes before "a" (0x61). Without it they count as equal, which is what
// the NOCASE sort and case-insensitive matching rely on.
int compareText(QByteArrayView a, QByteArrayView b, bool tieBreak = true)
{
    const auto& w = collationWeights();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint16_t wa = w[uint8_t(a[i])], wb = w[uint8_t(b[i])];
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // All shared positions weigh the same here, so the shorter text is a prefix of the other and
    // goes first: "ab" before "ABC".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    if (!tieBreak)
        return 0;
    // Both sizes equal n by now, so comparing n bytes covers the whole of both texts.
    const int c = std::memcmp(a.data(), b.data(), size_t(n));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool foldedEquals(QByteArrayView a, QByteArrayView b)
{
    return compareText(a, b, false) == 0;
}

// Blank parts are dropped and the rest trimmed: " ID ; ; Name " gives "ID" and "Name". Positions
// in the result therefore count the non-blank names only.
QStringList splitFieldList(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The value a locate or link compares against, prepared once per search.
struct TNeedle {
    TField* field = nullptr;
    bool isNull = false;
    bool isText = false;
    bool valid = true; // false: the value cannot equal anything in this field
    // Text needles use bytes, in Windows-1251 like the column text they are compared with; all
    // other storage classes use number.
    QByteArray bytes;
    double number = 0;
};

// Converts the value to the form the field's column is compared in, so that the scan over the
// records converts nothing on the needle's side. The needle keeps a plain pointer to the field and
// must not outlive it.
TNeedle makeNeedle(TField* field, const TJValue& value)
{
    TNeedle n;
    n.field = field;
    n.isNull = value.isNull();
    n.isText = field->storageClass() == TStorageClass::Text;
    if (n.isNull)
        return n;
    // A value that cannot be converted is no error for a search: the needle is marked invalid and
    // simply matches no record. Other exceptions pass through to the caller.
    try {
        if (n.isText)
            n.bytes = value.isText() ? value.bytes() : toCp1251(value.toString());
        else
            n.number = value.toDays();
    } catch (const ConvertError&) {
        n.valid = false;
    }
    return n;
}

// Null matches null and nothing else; an empty text is not null here. The options affect text
// fields only.
bool needleMatches(const TNeedle& n, TBookmark rec, TLocateOptions options)
{
    const TField* f = n.field;
    const bool null = f->isNullAt(rec);
    if (n.isNull)
        return null;
    if (null || !n.valid)
        return false;
    if (n.isText) {
        QByteArrayView t = f->textAt(rec);
        // A partial key compares just the start of the field: needle "Iv" cuts "Ivanov" to "Iv"
        // and matches. A field shorter than the needle is left as it is and fails on length. An
        // empty needle matches each text that is not null.
        if (options.partialKey && t.size() > n.bytes.size())
            t = t.first(n.bytes.size());
        if (options.caseInsensitive)
            return foldedEquals(t, n.bytes);
        return t == QByteArrayView(n.bytes);
    }
    if (f->storageClass() == TStorageClass::Double)
        return f->floatAt(rec) == n.number;
    return double(f->intAt(rec)) == n.number;
}

// Runs a restore step when a scope ends, whatever happened.
template<typename F>
struct TFinally {
    F f;
    // Runs on normal exit and during unwinding alike. The step must not throw, since a destructor
    // that throws ends the program.
    ~TFinally() { f(); }
};
template<typename F>
TFinally(F) -> TFinally<F>;

} // namespace

TDataSet::TDataSet() = default;

// Links are plain pointers in both directions, so both ends are cut here: details lose their
// master, and the master forgets this detail. Details are not told to rebuild and keep the view
// they had.
TDataSet::~TDataSet()
{
    for (TDataSet* d : m_details)
        d->m_master = nullptr;
    if (m_master) {
        auto& list = m_master->m_details;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// ---- Fields -----------------------------------------------------------------

void TDataSet::naturalOrder(std::vector<uint32_t>& order) const
{
    // Written once: resizing first would clear a million entries to no end.
    order.clear();
    order.reserve(size_t(m_recordCount));
    for (int64_t rec = 0; rec < m_recordCount; ++rec)
        order.push_back(uint32_t(rec));
}

// While m_allNatural is set, m_all is not stored and stands for 0..m_recordCount-1. Call this
// before anything that cannot be put that way, such as removing a record or inserting one in the
// middle, and before m_recordCount grows, or the new record would be listed twice.
void TDataSet::materializeAll()
{
    if (!m_allNatural)
        return;
    naturalOrder(m_all);
    m_allNatural = false;
}

// The columns let go of their contents first, and only then is the memory they share cleared.
void TDataSet::clearColumns()
{
    for (auto& f : m_fields)
        f->clearColumn();
    m_columnMemory->clear();
}

// Fields can be added only while the dataset is closed. Names are unique without regard to case.
// The returned pointer stays good as more fields are added, because the vector holds owning
// pointers and only those move.
TField* TDataSet::addField(const QString& name, TFieldType kind, int size, bool calculated)
{
    if (active())
        throw Error(QStringLiteral("Cannot perform this operation on an open dataset"));
    const QString key = name.toCaseFolded();
    if (m_fieldIndex.contains(key))
        throw Error(QStringLiteral("Duplicate field name '%1'").arg(name));
    auto f = std::make_unique<TField>(this, name, kind, size);
    f->setColumnMemory(m_columnMemory.get());
    // The index is the field's place in m_fields, and also its place in m_buffer and its column
    // number in a bulk load.
    f->m_index = int(m_fields.size());
    f->m_calculated = calculated;
    m_fieldIndex.insert(key, f->m_index);
    m_fields.push_back(std::move(f));
    doFieldsChanged();
    return m_fields.back().get();
}

void TDataSet::clearFields()
{
    if (active())
        throw Error(QStringLiteral("Cannot perform this operation on an open dataset"));
    // The fields go before the memory their columns were given.
    m_fields.clear();
    m_fieldIndex.clear();
    m_columnMemory->clear();
    m_recordCount = 0;
    doFieldsChanged();
}

// Returns null for an unknown name, where fieldByName() throws. Up to eight fields are compared
// one by one; beyond that the case-folded index is used. Both ways ignore case.
TField* TDataSet::findField(const QString& name) const
{
    // Folding the name costs more than comparing it with a few fields.
    constexpr size_t kScanned = 8;
    if (m_fields.size() <= kScanned) {
        for (const auto& f : m_fields)
            if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
                return f.get();
        return nullptr;
    }
    const auto it = m_fieldIndex.constFind(name.toCaseFolded());
    return it == m_fieldIndex.constEnd() ? nullptr : m_fields[size_t(*it)].get();
}

TField* TDataSet::fieldByName(const QString& name) const
{
    if (TField* f = findField(name))
        return f;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

bool TDataSet::hasCalcFields() const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [](const auto& f) { return f->calculated(); });
}

// ---- Open and close ---------------------------------------------------------

void TDataSet::checkActive() const
{
    if (!active())
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Tells observers only of a real change. open(), close() and takeFrom() set m_state directly
// instead, so that observers hear of the reset before the new state.
void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notify([&](TDataSetObserver* o) { o->stateChanged(state); });
}

void TDataSet::open()
{
    if (active())
        return;
    doBeforeOpen();
    markStructural();
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    m_state = TDataSetState::Browse;
    rebuildView();
    // The cursor is set without a notice of its own, since the reset below covers it. setCursor()
    // also clears m_bof for a view with rows, so the flag has to be set after it.
    setCursor(m_view.empty() ? -1 : 0, false);
    m_bof = true;
    notify([](TDataSetObserver* o) { o->reset(); });
    notify([&](TDataSetObserver* o) { o->stateChanged(m_state); });
    doAfterOpen();
    if (!m_view.empty())
        doAfterScroll();
    // An empty table leaves m_readRec at -1, so setCursor() saw no change of record; this call
    // makes the details look again in that case too.
    notifyDetails();
}

void TDataSet::close()
{
    if (!active())
        return;
    doBeforeClose();
    markStructural();
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    // An edit in progress is dropped, not posted.
    m_buffer.clear();
    m_bufferRec = -1;
    m_inserting = false;
    clearColumns();
    m_all = {};
    m_allNatural = false;
    m_view = {};
    m_recordCount = 0;
    m_pos = -1;
    m_readRec = -1;
    m_bof = m_eof = true;
    m_state = TDataSetState::Inactive;
    notify([](TDataSetObserver* o) { o->reset(); });
    notify([&](TDataSetObserver* o) { o->stateChanged(m_state); });
    doAfterClose();
    // Details find their master inactive and rebuild to an empty view.
    notifyDetails();
}

void TDataSet::emptyTable()
{
    if (!active())
        open();
    // Posts a pending edit while its record still exists; afterwards no buffer refers to a record
    // number that is about to vanish.
    checkBrowseMode();
    markStructural();
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    clearColumns();
    m_all = {};
    m_allNatural = false;
    m_view = {};
    m_recordCount = 0;
    setCursor(-1, false);
    notify([](TDataSetObserver* o) { o->reset(); });
    notifyDetails();
}

// Moves the fields, columns and records of the other dataset here without copying them, and leaves
// the other closed, with no fields. This dataset ends up open only if the other was. Links, filter
// and sort text stay with their own datasets, except that an unusable sort is cleared.
void TDataSet::takeFrom(TDataSet& other)
{
    if (&other == this)
        return;
    // Both edits are posted before anything is touched, so a post that throws leaves both datasets
    // whole.
    checkBrowseMode();
    other.checkBrowseMode();
    if (m_bulk || other.m_bulk)
        throw Error(QStringLiteral("Cannot perform this operation during a bulk load"));

    const TDataSetState stateBefore = m_state;
    markStructural();
    // Both sets of observers are warned while the old fields and rows can still be read.
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    other.markStructural();
    other.notify([](TDataSetObserver* o) { o->aboutToReset(); });

    // Moving the vectors hands over the field objects and their columns; only
    // the back pointer of each field (one per column, not per record) changes.
    m_fields = std::move(other.m_fields);
    other.m_fields.clear();
    m_fieldIndex = std::move(other.m_fieldIndex);
    other.m_fieldIndex.clear();
    for (auto& f : m_fields)
        f->m_dataSet = this;
    // The columns' memory goes with them; this table's old columns are gone.
    std::swap(m_columnMemory, other.m_columnMemory);
    other.m_columnMemory->clear();
    // Must be taken before the orders are moved out below. It tells whether the other's view
    // showed all its records, with none filtered or linked away.
    const bool otherPlain = other.m_view.size() == other.allCount();
    const bool otherWasActive = other.active();
    m_all = std::move(other.m_all);
    m_allNatural = other.m_allNatural;
    std::vector<uint32_t> otherView = std::move(other.m_view);
    m_recordCount = other.m_recordCount;
    m_buffer.clear();
    m_bufferRec = -1;
    m_inserting = false;
    m_state = otherWasActive ? TDataSetState::Browse : TDataSetState::Inactive;

    // A moved-from vector holds an unspecified value, so the other's members are reset by hand
    // rather than trusted to be empty.
    other.m_all = {};
    other.m_allNatural = false;
    other.m_view = {};
    other.m_recordCount = 0;
    other.m_pos = -1;
    other.m_readRec = -1;
    other.m_bof = other.m_eof = true;
    other.m_buffer.clear();
    other.m_bufferRec = -1;
    other.m_state = TDataSetState::Inactive;

    if (m_state == TDataSetState::Inactive) {
        m_view = {};
    } else {
        const bool linked = m_master && m_masterLinkActive;
        const bool filtering = m_filtered && OnFilterRecord;
        // The other's view can be taken over only if neither side would have ordered or narrowed
        // it; in all other cases it is rebuilt under this dataset's own settings.
        if (!linked && !filtering && m_sortFields.trimmed().isEmpty() && otherPlain
            && other.m_sortFields.trimmed().isEmpty()) {
            m_view = std::move(otherView); // the natural order as it stands
        } else {
            try {
                rebuildView();
            } catch (const Error&) {
                // A sort over a field the new structure lacks: the natural order.
                m_sortFields.clear();
                rebuildView();
            }
        }
    }
    setCursor(m_view.empty() ? -1 : 0, false);
    m_bof = true;

    // Handlers and observers run only from here on, when both datasets have their final contents.
    doFieldsChanged();
    doRecordsReplaced();
    other.doFieldsChanged();
    other.doRecordsReplaced();

    notify([](TDataSetObserver* o) { o->reset(); });
    if (m_state != stateBefore)
        notify([&](TDataSetObserver* o) { o->stateChanged(m_state); });
    other.notify([](TDataSetObserver* o) { o->reset(); });
    if (otherWasActive)
        other.notify([&](TDataSetObserver* o) { o->stateChanged(TDataSetState::Inactive); });
    notifyDetails();
    other.notifyDetails();
}

// ---- The current order --------------------------------------------------------

bool TDataSet::passesFilter(TBookmark rec)
{
    if (!m_filtered || !OnFilterRecord)
        return true;
    // m_readRec is pointed at the candidate for the length of the call, while m_pos stays where it
    // is. It is put back even if the handler throws.
    const TBookmark saved = m_readRec;
    TFinally restore{[&] { m_readRec = saved; }};
    m_readRec = rec;
    TFilterArgs args;
    OnFilterRecord(*this, args);
    return args.accept;
}

// Recomputes m_view from the records, the master link, the filter and the sort. It sends no
// notices and leaves m_pos and m_readRec alone, so the caller wraps it in aboutToReset and reset
// and calls setCursor() afterwards.
void TDataSet::rebuildView()
{
    const bool linked = m_master && m_masterLinkActive;
    const bool filtering = m_filtered && OnFilterRecord;
    if (!linked && !filtering && m_allNatural) {
        naturalOrder(m_view);
    } else if (!linked && !filtering) {
        // The view gets its own copy, because sorting it must not disturb the stored order.
        m_view = m_all;
    } else if (linked && (!m_master->active() || m_master->m_readRec < 0)) {
        // A linked detail shows nothing while its master is closed or has no current record.
        m_view.clear();
    } else {
        m_view.clear();
        std::vector<TNeedle> needles;
        if (linked) {
            const QStringList masterNames = splitFieldList(m_masterFieldsText);
            const QStringList detailNames = splitFieldList(m_detailFieldsText);
            // Fields pair up by position, and names without a partner are ignored: masters "A;B"
            // with detail "X" link A to X only. With no pairs at all, each record passes the link.
            for (qsizetype i = 0; i < detailNames.size() && i < masterNames.size(); ++i)
                needles.push_back(makeNeedle(fieldByName(detailNames[i]), m_master->fieldByName(masterNames[i])->value()));
        }
        // A null in any of the master's link values gives an empty detail, not the records whose
        // link field is null, which needleMatches() would otherwise find.
        const bool noMatch = std::any_of(needles.begin(), needles.end(), [](const TNeedle& n) { return n.isNull; });
        if (!noMatch) {
            // The loop walks m_all, which may not be stored yet.
            materializeAll();
            for (uint32_t rec : m_all) {
                bool ok = true;
                for (const TNeedle& n : needles)
                    if (!needleMatches(n, rec, {})) {
                        ok = false;
                        break;
                    }
                // The filter handler is called only for records that already match the link.
                if (ok && filtering)
                    ok = passesFilter(rec);
                if (ok)
                    m_view.push_back(rec);
            }
        }
    }
    sortView();
}

namespace {

// The order of a dataset's sort fields, as a less-than of its records.
struct TRecordOrder {
    struct TKey {
        TField* field;
        bool descending;
        bool caseInsensitive;
    };
    std::vector<TKey> keys;

    // The first key on which the records differ decides. Full equals give false both ways, as the
    // standard sorts and searches require.
    bool operator()(uint32_t a, uint32_t b) const
    {
        for (const TKey& k : keys) {
            const TField* f = k.field;
            const bool na = f->isNullAt(a), nb = f->isNullAt(b);
            int c = 0;
            if (na || nb) {
                // Nulls come before all values, and two nulls are equal, so the next key decides.
                // A descending key turns this round as well and puts nulls last.
                c = na == nb ? 0 : (na ? -1 : 1);
            } else {
                switch (f->storageClass()) {
                case TStorageClass::Int32:
                case TStorageClass::Int64: {
                    const qint64 x = f->intAt(a), y = f->intAt(b);
                    c = x < y ? -1 : (x > y ? 1 : 0);
                    break;
                }
                case TStorageClass::Double: {
                    const double x = f->floatAt(a), y = f->floatAt(b);
                    c = x < y ? -1 : (x > y ? 1 : 0);
                    break;
                }
                case TStorageClass::Text:
                    c = compareText(f->textAt(a), f->textAt(b), !k.caseInsensitive);
                    break;
                }
            }
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    }
};

// Parses a list such as "Name DESC NOCASE; Id" into keys. An unknown field, or one that cannot be
// sorted, throws; setSortFields() depends on that to undo a bad order.
TRecordOrder recordOrder(const TDataSet& ds, const QString& sortFields)
{
    TRecordOrder order;
    for (const QString& part : splitFieldList(sortFields)) {
        QString name = part;
        TRecordOrder::TKey key{nullptr, false, false};
        // The words may stand in any order, so stripping repeats until a pass finds none. "Name
        // DESC NOCASE" loses " NOCASE" in the first pass and " DESC" in the second, leaving
        // "Name"; a third pass finds nothing. " ASC" is accepted and changes nothing.
        for (bool more = true; more;) {
            more = false;
            for (const char* word : {" DESC", " ASC", " NOCASE"}) {
                const QLatin1String suffix(word);
                if (name.endsWith(suffix, Qt::CaseInsensitive)) {
                    if (suffix == QLatin1String(" DESC"))
                        key.descending = true;
                    else if (suffix == QLatin1String(" NOCASE"))
                        key.caseInsensitive = true;
                    name = name.left(name.size() - suffix.size()).trimmed();
                    more = true;
                }
            }
        }
        key.field = ds.fieldByName(name);
        if (!key.field->canSort())
            throw Error(QStringLiteral("Cannot sort on field '%1'").arg(key.field->fieldName()));
        order.keys.push_back(key);
    }
    return order;
}

} // namespace

void TDataSet::sortView()
{
    if (m_sortFields.trimmed().isEmpty())
        return;
    // The sort is stable: records with equal keys keep the order they had in the view, which after
    // a rebuild is their order in m_all.
    std::stable_sort(m_view.begin(), m_view.end(), recordOrder(*this, m_sortFields));
}

// A linear search of the view. Returns -1 for a record that is deleted, filtered out or not under
// the current master record.
int TDataSet::viewPosOf(TBookmark rec) const
{
    // Without this check, -1 would turn into a large unsigned number and the whole view would be
    // searched for it.
    if (rec < 0)
        return -1;
    const auto it = std::find(m_view.begin(), m_view.end(), uint32_t(rec));
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

// Sets m_pos and m_readRec together, with the position clamped to the view, or -1 when the view is
// empty.
void TDataSet::setCursor(int pos, bool notifyObservers)
{
    if (m_view.empty())
        pos = -1;
    else
        pos = std::clamp(pos, 0, int(m_view.size()) - 1);
    const TBookmark before = m_readRec;
    m_pos = pos;
    m_readRec = pos < 0 ? -1 : TBookmark(m_view[size_t(pos)]);
    // Both flags are cleared for a view with rows, so callers that want m_bof or m_eof set them
    // after this call.
    m_bof = m_eof = m_view.empty();
    if (notifyObservers)
        notify([&](TDataSetObserver* o) { o->currentChanged(m_pos); });
    // Details depend on the record, not on its place: if a sort moves the current record from row
    // 3 to row 5, they are not rebuilt.
    if (before != m_readRec)
        notifyDetails();
}

void TDataSet::notifyDetails()
{
    if (m_details.empty())
        return;
    // While controls are disabled the notice is only remembered; enableControls() then sends one
    // for however many moves there were.
    if (m_disableCount > 0) {
        m_detailsStale = true;
        return;
    }
    // Iterates over a copy, since masterChanged() runs handlers that may link or unlink details.
    const std::vector<TDataSet*> details = m_details;
    for (TDataSet* d : details)
        d->masterChanged();
}

// Rebuilds the view for the master's present record. It does nothing during a bulk load, because
// endBulkLoad() rebuilds the view itself.
void TDataSet::masterChanged()
{
    if (!active() || !m_masterLinkActive || m_bulk)
        return;
    // The detail's edit is posted while its record is still in the view.
    checkBrowseMode();
    const TBookmark current = m_readRec;
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    rebuildView();
    // Stays on the same record if it is still shown, and otherwise goes to the first one.
    int pos = viewPosOf(current);
    if (pos < 0)
        pos = 0;
    setCursor(pos, false);
    m_bof = true;
    notify([](TDataSetObserver* o) { o->reset(); });
    notify([&](TDataSetObserver* o) { o->currentChanged(m_pos); });
    if (m_readRec != current)
        doAfterScroll();
}

// ---- Navigation -------------------------------------------------------------

void TDataSet::scrollTo(int pos)
{
    doBeforeScroll();
    setCursor(pos);
    doAfterScroll();
}

void TDataSet::first()
{
    checkActive();
    checkBrowseMode();
    doBeforeScroll();
    setCursor(0);
    m_bof = true;
    m_eof = m_view.empty();
    doAfterScroll();
}

void TDataSet::last()
{
    checkActive();
    checkBrowseMode();
    doBeforeScroll();
    setCursor(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
    doAfterScroll();
}

// Returns how far the cursor really moved, which is less than distance when it meets either end.
int TDataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    doBeforeScroll();
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    const int last = int(m_view.size()) - 1;
    const int target = std::clamp(m_pos + distance, 0, last);
    const int moved = target - m_pos;
    if (moved != 0)
        setCursor(target);
    // A flag is set only when the move was cut short. With ten rows and the cursor at 7, moveBy(5)
    // stops at 9, returns 2 and sets m_eof. Reaching the last row exactly does not set it; the
    // next() after that moves by 0 and does, which is what ends a loop over the rows.
    m_bof = distance < 0 && moved != distance;
    m_eof = distance > 0 && moved != distance;
    if (moved != 0)
        doAfterScroll();
    return moved;
}

void TDataSet::next()
{
    moveBy(1);
}

void TDataSet::prior()
{
    moveBy(-1);
}

// Rows count from 1. A number outside the view, or the current row, is ignored without an error,
// though a pending edit has been posted by then.
void TDataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (recNo < 1 || recNo > int(m_view.size()) || recNo - 1 == m_pos)
        return;
    scrollTo(recNo - 1);
}

// ---- Bookmarks and locate ------------------------------------------------------

TBookmark TDataSet::getBookmark() const
{
    return m_pos < 0 ? -1 : TBookmark(m_view[size_t(m_pos)]);
}

bool TDataSet::bookmarkValid(TBookmark bm) const
{
    return viewPosOf(bm) >= 0;
}

void TDataSet::gotoBookmark(TBookmark bm)
{
    checkActive();
    checkBrowseMode();
    const int pos = viewPosOf(bm);
    if (pos < 0)
        throw Error(QStringLiteral("Record not found"));
    scrollTo(pos);
}

// Goes to the first record, in view order from the top, that matches all the values. With no match
// the cursor stays where it is and the result is false. An empty field list with no values matches
// the first row.
bool TDataSet::locate(const QString& keyFields, const std::vector<TJValue>& values, TLocateOptions options)
{
    checkActive();
    // Matching reads the stored columns, so a pending edit has to be posted to be found.
    checkBrowseMode();
    const QStringList names = splitFieldList(keyFields);
    if (names.size() != qsizetype(values.size()))
        throw Error(QStringLiteral("Locate: %1 fields but %2 values").arg(names.size()).arg(values.size()));
    std::vector<TNeedle> needles;
    for (qsizetype i = 0; i < names.size(); ++i)
        needles.push_back(makeNeedle(fieldByName(names[i]), values[size_t(i)]));
    for (size_t pos = 0; pos < m_view.size(); ++pos) {
        const uint32_t rec = m_view[pos];
        if (std::all_of(needles.begin(), needles.end(),
                        [&](const TNeedle& n) { return needleMatches(n, rec, options); })) {
            scrollTo(int(pos));
            return true;
        }
    }
    return false;
}

bool TDataSet::locate(const QString& keyField, const TJValue& value, TLocateOptions options)
{
    return locate(keyField, std::vector<TJValue>{value}, options);
}

// ---- Editing ---------------------------------------------------------------------

uint32_t TDataSet::newRecord()
{
    if (m_recordCount >= int64_t(std::numeric_limits<uint32_t>::max()))
        throw Error(QStringLiteral("Too many records"));
    for (auto& f : m_fields)
        f->appendNull();
    return uint32_t(m_recordCount++);
}

void TDataSet::append()
{
    insertImpl(true);
}

void TDataSet::insert()
{
    insertImpl(false);
}

void TDataSet::insertImpl(bool append)
{
    checkActive();
    checkBrowseMode();
    doBeforeInsert();
    doBeforeScroll();

    // Remembered so that cancel() can bring the cursor back.
    m_beforeInsert = m_readRec;
    materializeAll(); // before the new record counts
    const uint32_t rec = newRecord();
    int row = append || m_pos < 0 ? int(m_view.size()) : m_pos;
    auto allAt = m_all.end();
    // The record also goes before the current one in m_all, so a later rebuild without a sort
    // keeps it in that place.
    if (!append && m_pos >= 0)
        allAt = std::find(m_all.begin(), m_all.end(), m_view[size_t(m_pos)]);
    markStructural();
    notify([&](TDataSetObserver* o) { o->rowAboutToBeInserted(row); });
    m_all.insert(allAt, rec);
    m_view.insert(m_view.begin() + row, rec);
    notify([&](TDataSetObserver* o) { o->rowInserted(row); });

    // The new record begins with all fields null, and its values live in the buffer until post().
    m_buffer.assign(m_fields.size(), TJValue());
    m_bufferRec = rec;
    m_inserting = true;
    setState(TDataSetState::Insert);
    setCursor(row);

    try {
        if (m_master && m_masterLinkActive && m_master->active()) {
            const QStringList masterNames = splitFieldList(m_masterFieldsText);
            const QStringList detailNames = splitFieldList(m_detailFieldsText);
            for (qsizetype i = 0; i < detailNames.size() && i < masterNames.size(); ++i) {
                TField* df = fieldByName(detailNames[i]);
                // Link values are copied from the master, converted to the detail field's type, so
                // that the new record belongs to the master record shown.
                m_buffer[size_t(df->index())] = df->coerce(m_master->fieldByName(masterNames[i])->value());
            }
        }
        recalcBuffer();
        doOnNewRecord();
    } catch (...) {
        // The row is already in both orders and observers know of it, so a failure here must take
        // it out again before the exception goes on.
        cancel();
        throw;
    }
    doAfterInsert();
    doAfterScroll();
}

void TDataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (m_view.empty()) {
        insert();
        return;
    }
    doBeforeEdit();
    const TBookmark rec = m_view[size_t(m_pos)];
    // Filled apart and moved in at the end, so an exception halfway leaves no half-filled buffer
    // behind.
    std::vector<TJValue> buffer;
    buffer.reserve(m_fields.size());
    for (auto& f : m_fields)
        buffer.push_back(f->valueAt(rec));
    m_buffer = std::move(buffer);
    m_bufferRec = rec;
    m_inserting = false;
    setState(TDataSetState::Edit);
    doAfterEdit();
}

// Writes the buffer to the columns, ends the edit and puts the record in its sorted place. The
// filter is not asked again, so a record that no longer passes stays in view until the next
// rebuild.
void TDataSet::post()
{
    checkActive();
    if (!isEditing())
        return;
    doBeforePost();
    if (!isEditing())
        return; // a handler posted or cancelled already
    // Checked before anything is stored: on a missing value the edit stays open with its buffer,
    // and the columns are untouched. Calculated fields are exempt.
    for (auto& f : m_fields)
        if (f->required() && !f->calculated() && m_buffer[size_t(f->index())].isNull())
            throw Error(QStringLiteral("Field '%1' must have a value").arg(f->displayLabel()));

    const TBookmark rec = m_bufferRec;
    for (auto& f : m_fields)
        f->storeValue(rec, m_buffer[size_t(f->index())]);
    // The buffer goes before the change of state is announced, so observers called from there find
    // the stored record.
    m_buffer.clear();
    m_bufferRec = -1;
    m_inserting = false;
    setState(TDataSetState::Browse);

    // The record is mostly where the cursor stands: a search of the whole
    // order for each post made filling a table row by row quadratic.
    const bool atCursor = m_pos >= 0 && size_t(m_pos) < m_view.size() && m_view[size_t(m_pos)] == uint32_t(rec);
    int pos = atCursor ? m_pos : viewPosOf(rec);
    bool moved = false;
    if (m_indexesEnabled && !m_sortFields.trimmed().isEmpty() && pos >= 0) {
        // Outside an edit the order is kept sorted, so only the posted record
        // can stand out of place: it goes where a stable sort of the whole
        // order would put it, among its equals by where it stood. Sorting the
        // whole order for every post made filling a sorted table row by row
        // cost seconds over a few thousand rows. Only a real move re-lays out
        // the views.
        const TRecordOrder order = recordOrder(*this, m_sortFields);
        m_view.erase(m_view.begin() + pos);
        const auto lo = std::lower_bound(m_view.begin(), m_view.end(), uint32_t(rec), order);
        const auto hi = std::upper_bound(lo, m_view.end(), uint32_t(rec), order);
        // With keys 10, 20, 30, posting 25 over the 10 leaves 20, 30; lo and hi are both 1, so the
        // record moves to row 1. Posting 20 over the 10 in 10, 20, 20, 30 gives lo 0 and hi 2; the
        // old row 0 lies between them, so it stays.
        const int to = std::clamp(pos, int(lo - m_view.begin()), int(hi - m_view.begin()));
        m_view.insert(m_view.begin() + to, uint32_t(rec));
        moved = to != pos;
        pos = to;
        if (moved) {
            notify([](TDataSetObserver* o) { o->aboutToReset(); });
            notify([](TDataSetObserver* o) { o->reset(); });
        }
    }
    setCursor(pos >= 0 ? pos : m_pos, moved);
    if (!moved && m_pos >= 0)
        notifyRowChanged(m_pos);
    // The current record is often the same one as before, so setCursor() tells the details
    // nothing, yet its link values may have changed.
    notifyDetails();
    doAfterPost();
}

// Takes the record out of both orders only. Its row in the columns stays, so the other records
// keep their numbers and bookmarks.
void TDataSet::removeFromView(int pos)
{
    const uint32_t rec = m_view[size_t(pos)];
    markStructural();
    notify([&](TDataSetObserver* o) { o->rowAboutToBeRemoved(pos); });
    m_view.erase(m_view.begin() + pos);
    // A natural order cannot have a gap: after deleting record 1 of four, m_all must list 0, 2, 3.
    materializeAll();
    m_all.erase(std::find(m_all.begin(), m_all.end(), rec));
    notify([&](TDataSetObserver* o) { o->rowRemoved(pos); });
}

void TDataSet::cancel()
{
    checkActive();
    if (!isEditing())
        return;
    doBeforeCancel();
    if (!isEditing())
        return;
    // Kept aside because the members are cleared before the row is dealt with.
    const bool inserting = m_inserting;
    const TBookmark rec = m_bufferRec;
    m_buffer.clear();
    m_bufferRec = -1;
    m_inserting = false;
    setState(TDataSetState::Browse);
    if (inserting) {
        const int pos = viewPosOf(rec);
        if (pos >= 0) {
            removeFromView(pos);
            const int back = viewPosOf(m_beforeInsert);
            // Returns to the record that was current before the insert. If there was none, the
            // cursor takes the row that moved into the gap, or the last one.
            setCursor(back >= 0 ? back : std::min(pos, int(m_view.size()) - 1));
        }
    } else if (m_pos >= 0) {
        // Nothing was written to the columns, so rows and details only need to show the stored
        // values again.
        notifyRowChanged(m_pos);
        notifyDetails();
    }
    doAfterCancel();
}

void TDataSet::deleteRecord()
{
    checkActive();
    // A record still being inserted has never been posted; deleting it means giving up the insert,
    // and the delete handlers do not run.
    if (m_state == TDataSetState::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    doBeforeDelete();
    doBeforeScroll();
    // Asked again because the two handlers above may have removed the last record.
    if (m_view.empty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Changes to the record being deleted are dropped, not posted.
    m_buffer.clear();
    m_bufferRec = -1;
    m_inserting = false;
    setState(TDataSetState::Browse);
    const int pos = m_pos;
    removeFromView(pos);
    // The following record has moved into this position; after deleting the last row the one
    // before it becomes current, and an empty view gives -1.
    setCursor(std::min(pos, int(m_view.size()) - 1));
    doAfterDelete();
    doAfterScroll();
}

// Posts a pending edit. If the post throws, the exception goes through the caller, whose own work
// then does not start.
void TDataSet::checkBrowseMode()
{
    if (isEditing())
        post();
}

// ---- Field changes and calculated fields --------------------------------------

void TDataSet::fieldChanged(TField& field)
{
    doFieldChange(field);
    // Runs after the change handler, so calculated fields take in whatever other fields that
    // handler set.
    recalcBuffer();
    if (m_pos >= 0)
        notifyRowChanged(m_pos);
    if (!m_details.empty()) {
        for (TDataSet* d : m_details)
            for (const QString& name : splitFieldList(d->m_masterFieldsText))
                if (name.compare(field.fieldName(), Qt::CaseInsensitive) == 0) {
                    // One call reaches all the details, so the search stops at the first link
                    // field that matches. The new value reaches them before the record is posted.
                    notifyDetails();
                    return;
                }
    }
}

void TDataSet::doFieldChange(TField& field)
{
    if (field.OnChange)
        field.OnChange(field);
}

// Computes the calculated fields of a stored record straight into its columns; recalcBuffer() does
// the same for the record being edited, in the buffer.
void TDataSet::calcRecord(TBookmark rec)
{
    const TBookmark saved = m_readRec;
    TFinally restore{[&] {
        m_readRec = saved;
        m_inCalc = false;
    }};
    m_readRec = rec;
    m_inCalc = true;
    // Cleared first, so a field the handler leaves alone becomes null instead of keeping an old
    // result.
    for (auto& f : m_fields)
        if (f->calculated())
            f->storeValue(rec, TJValue());
    doOnCalcFields();
}

void TDataSet::recalcBuffer()
{
    // Without an open buffer there is nowhere to put the results, and without calculated fields
    // nothing to compute.
    if (m_bufferRec < 0 || !hasCalcFields())
        return;
    const TBookmark saved = m_readRec;
    TFinally restore{[&] {
        m_readRec = saved;
        m_inCalc = false;
    }};
    m_readRec = m_bufferRec;
    m_inCalc = true;
    for (auto& f : m_fields)
        if (f->calculated())
            m_buffer[size_t(f->index())] = TJValue();
    doOnCalcFields();
}

// ---- Sorting, filtering, master/detail ------------------------------------------

void TDataSet::setSortFields(const QString& sortFields)
{
    if (m_sortFields == sortFields)
        return;
    // On a closed dataset the text is only kept; its field names are first looked up when a view
    // is built.
    if (!active()) {
        m_sortFields = sortFields;
        return;
    }
    checkBrowseMode();
    const QString previous = m_sortFields;
    const TBookmark current = m_readRec;
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    m_sortFields = sortFields;
    try {
        rebuildView();
    } catch (...) {
        // A bad field name shows up only when the sort runs. The old order is then restored, and
        // observers get the reset that answers the aboutToReset already sent.
        m_sortFields = previous;
        rebuildView();
        notify([](TDataSetObserver* o) { o->reset(); });
        throw;
    }
    const int pos = viewPosOf(current);
    setCursor(pos >= 0 ? pos : 0, false);
    notify([](TDataSetObserver* o) { o->reset(); });
    notify([&](TDataSetObserver* o) { o->currentChanged(m_pos); });
}

// Sorts by one field without regard to case; a blank name removes the sort. A field that cannot be
// sorted gives false here, where the same name in setSortFields() would throw.
bool TDataSet::sortOn(const QString& fieldName, bool descending)
{
    if (fieldName.trimmed().isEmpty()) {
        setSortFields(QString());
        return true;
    }
    const TField* f = fieldByName(fieldName.trimmed());
    if (!f->canSort())
        return false;
    setSortFields(f->fieldName() + (descending ? QStringLiteral(" DESC NOCASE") : QStringLiteral(" NOCASE")));
    return true;
}

// While this is off, post() leaves records where they stand, which spares the search on each post;
// switching it on sorts the view once. rebuildView() sorts in either case.
void TDataSet::setIndexesEnabled(bool on)
{
    if (m_indexesEnabled == on)
        return;
    m_indexesEnabled = on;
    if (on && active() && !m_sortFields.trimmed().isEmpty() && !isEditing()) {
        const TBookmark current = m_readRec;
        notify([](TDataSetObserver* o) { o->aboutToReset(); });
        sortView();
        const int pos = viewPosOf(current);
        setCursor(pos >= 0 ? pos : 0, false);
        notify([](TDataSetObserver* o) { o->reset(); });
    }
}

void TDataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    refilter();
}

// Keeps the current record if it still passes, and otherwise goes to the first row with m_bof set.
void TDataSet::refilter()
{
    if (!active())
        return;
    checkBrowseMode();
    const TBookmark current = m_readRec;
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    rebuildView();
    const int pos = viewPosOf(current);
    setCursor(pos >= 0 ? pos : 0, false);
    if (pos < 0)
        m_bof = true;
    notify([](TDataSetObserver* o) { o->reset(); });
    notify([&](TDataSetObserver* o) { o->currentChanged(m_pos); });
}

void TDataSet::setMasterSource(TDataSet* master, const QString& masterFields, const QString& detailFields)
{
    // Walks up from the new master. Meeting this dataset on the way, itself included, would make a
    // ring in which changes are passed on without end.
    for (TDataSet* m = master; m; m = m->m_master)
        if (m == this)
            throw Error(QStringLiteral("Circular datalinks are not allowed"));
    // With the same master only the field lists change, so this dataset is not entered twice among
    // its details.
    if (m_master != master) {
        if (m_master) {
            auto& list = m_master->m_details;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        m_master = master;
        if (master)
            master->m_details.push_back(this);
    }
    m_masterFieldsText = masterFields;
    m_detailFieldsText = detailFields;
    masterChanged();
}

void TDataSet::setMasterLinkActive(bool on)
{
    if (m_masterLinkActive == on)
        return;
    m_masterLinkActive = on;
    if (!active() || !m_master)
        return;
    // The view is rebuilt here and not through masterChanged(), which returns at once when the
    // link is off and so could not show all the records again.
    checkBrowseMode();
    const TBookmark current = m_readRec;
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    rebuildView();
    const int pos = viewPosOf(current);
    setCursor(pos >= 0 ? pos : 0, false);
    notify([](TDataSetObserver* o) { o->reset(); });
}

// ---- Controls ------------------------------------------------------------------------

void TDataSet::addObserver(TDataSetObserver* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TDataSet::removeObserver(TDataSetObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void TDataSet::disableControls()
{
    // Calls nest: only the outermost one takes the snapshot, and only the matching last
    // enableControls() uses it up.
    if (m_disableCount++ > 0)
        return;
    m_pendingStructural = false;
    m_pendingChanged.clear();
    // With nobody watching, the copy of the view is saved.
    m_snapshotTaken = !m_observers.empty();
    m_stateSnapshot = m_state;
    if (m_snapshotTaken)
        m_viewSnapshot = m_view;
}

void TDataSet::notifyRowChanged(int pos)
{
    if (pos < 0 || pos >= int(m_view.size()))
        return;
    if (m_disableCount > 0) {
        // Record numbers are kept instead of rows, since rows may shift before the flush. Only
        // repeats in a row are dropped here; the flush removes the rest. Nothing is collected once
        // a full reset is due anyway.
        if (m_snapshotTaken && !m_pendingStructural
            && (m_pendingChanged.empty() || m_pendingChanged.back() != m_view[size_t(pos)]))
            m_pendingChanged.push_back(m_view[size_t(pos)]);
        return;
    }
    notify([&](TDataSetObserver* o) { o->rowChanged(pos); });
}

// Sends the least that brings observers up to date: only the changed rows if the view is the same
// as at disableControls(), otherwise a full reset.
void TDataSet::flushDisabledChanges()
{
    const bool sameRows = m_snapshotTaken && !m_pendingStructural && m_viewSnapshot == m_view;
    m_viewSnapshot = {};
    if (!sameRows) {
        m_pendingChanged = {};
        notify([](TDataSetObserver* o) { o->aboutToReset(); });
        notify([](TDataSetObserver* o) { o->reset(); });
        if (m_state != m_stateSnapshot)
            notify([&](TDataSetObserver* o) { o->stateChanged(m_state); });
        return;
    }
    std::vector<int> rows;
    if (!m_pendingChanged.empty()) {
        // Sorted and freed of repeats for the binary search below.
        std::sort(m_pendingChanged.begin(), m_pendingChanged.end());
        m_pendingChanged.erase(std::unique(m_pendingChanged.begin(), m_pendingChanged.end()), m_pendingChanged.end());
        // One pass over the order instead of a search per changed record.
        for (size_t pos = 0; pos < m_view.size(); ++pos)
            if (std::binary_search(m_pendingChanged.begin(), m_pendingChanged.end(), m_view[pos]))
                rows.push_back(int(pos));
    }
    m_pendingChanged = {};
    for (size_t i = 0; i < rows.size();) {
        // Neighbouring rows go out as one range: rows 2, 3, 4 and 7 give rowsChanged(2, 4) and
        // rowsChanged(7, 7).
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        const int first = rows[i], last = rows[j];
        notify([&](TDataSetObserver* o) { o->rowsChanged(first, last); });
        i = j + 1;
    }
    if (m_state != m_stateSnapshot)
        notify([&](TDataSetObserver* o) { o->stateChanged(m_state); });
}

void TDataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    // The count has to reach zero before the calls below, or notifyDetails() would only mark the
    // details stale again.
    if (--m_disableCount > 0)
        return;
    flushDisabledChanges();
    notify([&](TDataSetObserver* o) { o->currentChanged(m_pos); });
    if (m_detailsStale) {
        m_detailsStale = false;
        notifyDetails();
    }
}

// ---- Bulk loading --------------------------------------------------------------------

void TDataSet::beginBulkLoad(size_t expectedRecords)
{
    if (active())
        close();
    markStructural();
    m_bulk = true;
    clearColumns();
    m_all = {};
    m_allNatural = false;
    m_view = {};
    // The view stays empty during the load; the room is for the order that endBulkLoad() fills in.
    if (expectedRecords)
        m_view.reserve(expectedRecords);
    m_recordCount = 0;
    m_pos = -1;
    m_readRec = -1;
    m_bulkColumns = 0;
    // Ends one past the last field that is not calculated: for A, B, calculated C, D, calculated E
    // it is 4. The loader appends to columns 0 to 3 for each record, C included, and
    // bulkEndRecord() fills E.
    for (auto& f : m_fields)
        if (!f->calculated())
            m_bulkColumns = f->index() + 1;
    m_state = TDataSetState::Browse;
}

void TDataSet::bulkAppendCell(int column, const TWireCell& cell)
{
    m_fields[size_t(column)]->appendCell(cell);
}

void TDataSet::bulkAppendValue(int column, const TJValue& value)
{
    TField& f = *m_fields[size_t(column)];
    // Converted before the column grows, so a value that fails leaves the column as it was.
    const TJValue coerced = f.coerce(value);
    f.appendNull();
    if (!coerced.isNull())
        f.storeValue(int64_t(f.m_count) - 1, coerced);
}

void TDataSet::bulkEndRecord()
{
    for (size_t i = size_t(m_bulkColumns); i < m_fields.size(); ++i)
        m_fields[i]->appendNull();
    ++m_recordCount; // the natural order is the records' own, unstored
}

// Keeps the complete records and cuts off a started one: after three records and two cells of a
// fourth, each column goes back to three rows.
void TDataSet::abortBulkLoad()
{
    for (auto& f : m_fields)
        f->truncate(size_t(m_recordCount));
    endBulkLoad();
}

void TDataSet::endBulkLoad()
{
    m_bulk = false;
    m_allNatural = true;
    markStructural();
    // Calculated values must be in the columns before the view is built, because the filter, the
    // sort and the link may use them.
    if (hasCalcFields())
        for (int64_t rec = 0; rec < m_recordCount; ++rec)
            calcRecord(TBookmark(rec));
    notify([](TDataSetObserver* o) { o->aboutToReset(); });
    rebuildView();
    setCursor(m_view.empty() ? -1 : 0, false);
    m_bof = true;
    notify([](TDataSetObserver* o) { o->reset(); });
    notify([&](TDataSetObserver* o) { o->stateChanged(m_state); });
    notifyDetails();
}

// Counts reserved room, not only what is filled, for the two orders and the fields' own figures.
// The edit buffer and the snapshot are left out.
size_t TDataSet::memoryBytes() const
{
    size_t total = (m_all.capacity() + m_view.capacity()) * sizeof(uint32_t);
    for (const auto& f : m_fields)
        total += f->memoryBytes();
    return total;
}

TField* CreateFieldByDataType(int dataType, TDataSet& dataSet, const QString& fieldName)
{
    // Only the low seven bits name the type, so 0x85 gives the same kind as 0x05.
    const auto kind = TFieldType(dataType & 0x7F);
    // The kinds that have a field class are the ones a field can be made for.
    try {
        (void)fieldTypeToFieldClass(kind);
    } catch (const Error&) {
        throw Error(QStringLiteral("Unknown DataType (CreateFieldByDataType)."));
    }
    // The dataset owns the new field, and addField() throws if the dataset is open or the name is
    // taken.
    return dataSet.addField(fieldName, kind);
}

} // namespace zx
