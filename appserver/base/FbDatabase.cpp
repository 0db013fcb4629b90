/*
 * Gives the server its access to Firebird through attachments, transactions, statements and
 * cursors that take parameters and return cells as TJValue. An attachment starts a transaction and
 * prepares a statement in it; bind lays the parameters out as an input message, the engine fills
 * an output message, and readCell decodes that message field by field. Engine failures travel
 * inside as FbException and are turned into zx::Error at the outer calls by guarded and raise.
 * Blob cells are fetched through the attachment and transaction of their row, so rows have to be
 * read before the transaction ends. Backup and restore go through the engine's service manager
 * instead of an attachment. Two process-wide flags record that the engine has been loaded and that
 * a call into it has come back.
 */
#include "appserver/base/FbDatabase.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/wire/Wire.h"

#include <firebird/Interface.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace zx {

using namespace Firebird;

// Where and how each field of a message lies, read once per statement.
struct TFbFieldLayout {
    // Compared directly with the SQL_ constants, so it has to come without the nullable bit in its
    // lowest place.
    unsigned type = 0;
    int subType = 0;
    // Zero or a negative power of ten: a raw 1234 with scale -2 stands for 12.34.
    int scale = 0;
    unsigned length = 0;
    // Both offsets count bytes from the start of the message buffer. At nullOffset lies a short
    // that is non-zero when the field is null.
    unsigned offset = 0;
    unsigned nullOffset = 0;
    QString alias;
};

namespace {

// ISC_DATE counts days from 1858-11-17; 1899-12-30 is its day 15018.
constexpr int kIscDayZero = 15018;
// 864,000,000 ticks, which still fits the unsigned ISC_TIME.
constexpr qint64 kIscTimePerDay = qint64(86400) * 10000; // ISC_TIME ticks are 1/10000 s
constexpr unsigned kCharSetNone = 0;
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetWin1251 = 52;
constexpr unsigned kMaxTextSize = 8191; // the client refuses longer text columns
// The engine keeps a segment's length in 16 bits, so blobs move in pieces below 64 KB.
constexpr unsigned kBlobSegment = 32768;

// Set once the engine's master interface has been asked for; from then on setLockFolder refuses,
// because its setting would come too late.
std::atomic<bool> g_engineUsed{false};
std::atomic<bool> g_engineReturned{false};

// Every fetch of every connection passes here: a counter that all of them
// wrote would bounce its cache line between the processors at each row. The
// flag is only read while it is set, and set again only after the start's
// watch took it.
void noteEngineReturn()
{
    // Relaxed order is enough, since no other data is published through this flag.
    if (!g_engineReturned.load(std::memory_order_relaxed))
        g_engineReturned.store(true, std::memory_order_relaxed);
}

// The first caller loads the engine; the static's initialization is thread-safe, so simultaneous
// first callers get one interface. The flag goes up before the library is entered, so a later
// setLockFolder cannot slip in behind it.
IMaster* master()
{
    static IMaster* const m = [] {
        g_engineUsed = true;
        return fb_get_master_interface();
    }();
    return m;
}

IUtil* util()
{
    return master()->getUtilInterface();
}

// A status object for one call site; the wrapper throws FbException.
class TStatus {
public:
    TStatus() : m_raw(master()->getStatus()), m_wrap(m_raw) {}
    // A status lives as long as the engine calls of its scope, so its end counts as a return from
    // the engine, for takeEngineReturned.
    ~TStatus()
    {
        m_raw->dispose();
        noteEngineReturn();
    }
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;
    ThrowStatusWrapper* operator->() { return &m_wrap; }
    ThrowStatusWrapper* get() { return &m_wrap; }

private:
    // Declared before the wrapper because the wrapper is built from it, and members are
    // initialized in the order of their declaration.
    IStatus* m_raw;
    ThrowStatusWrapper m_wrap;
};

// The text a PSQL exception was raised with: all the user needs to read.
// The engine's frame around it (the exception's number and name, the
// procedure and trigger it came through) means nothing to him.
QByteArray userExceptionText(const intptr_t* v)
{
    // Other errors give an empty text, which makes raise fall back to the engine's full message.
    if (v[0] != isc_arg_gds || v[1] != isc_except)
        return {};
    QList<QByteArray> texts;
    intptr_t code = 0;
    // The vector is a run of clusters: a tag, then its arguments. A counted string takes three
    // slots (tag, length, pointer), the others two, and a wrong step would read an argument as a
    // tag.
    for (const intptr_t* p = v; *p != isc_arg_end;) {
        switch (*p) {
        case isc_arg_gds:
            code = p[1];
            p += 2;
            break;
        case isc_arg_cstring:
            // Strings count only under isc_random. For isc_except 5, isc_random "E_STOCK",
            // isc_random "Out of stock" the list becomes {"E_STOCK", "Out of stock"} and the
            // second is returned; strings under other codes, such as a stack trace, are passed
            // over.
            if (code == isc_random)
                texts << QByteArray(reinterpret_cast<const char*>(p[2]), int(p[1]));
            p += 3;
            break;
        case isc_arg_string:
            if (code == isc_random)
                texts << QByteArray(reinterpret_cast<const char*>(p[1]));
            p += 2;
            break;
        default:
            p += 2;
            break;
        }
    }
    // The exception's name, then its text.
    return texts.size() >= 2 ? texts[1].trimmed() : QByteArray();
}

// The error's code is the first code of the status vector, or 0 when the vector does not begin
// with one. A PSQL exception keeps its code and loses just the engine's frame of text.
// FbErrorIsInterruption later judges by this code.
[[noreturn]] void raise(const FbException& e)
{
    char buffer[4096];
    util()->formatStatus(buffer, sizeof buffer, e.getStatus());
    const intptr_t* errors = e.getStatus()->getErrors();
    const int code = errors[0] == isc_arg_gds ? int(errors[1]) : 0;
    // Engine texts carry names and literals in the attachment's character set.
    if (const QByteArray text = userExceptionText(errors); !text.isEmpty())
        throw Error(fromCp1251(text), code);
    throw Error(fromCp1251(QByteArray(buffer).trimmed()), code);
}

// Runs f and turns an FbException into a zx::Error. A zx::Error thrown inside passes through
// unchanged, so guarded calls can be nested. As raise does not return, the catch branch needs no
// value.
template <class F>
auto guarded(F&& f) -> decltype(f())
{
    // A cursor's fetches share one status object, so they count here.
    const auto counted = qScopeGuard([] { noteEngineReturn(); });
    try {
        return f();
    } catch (const FbException& e) {
        raise(e);
    }
}

// A view need not end in a zero byte, while QByteArray's own copy does. TFbDatabase::prepare
// passes length 0 and leaves the engine to find that end.
QByteArray nullTerminated(QByteArrayView sql)
{
    return QByteArray(sql.data(), sql.size());
}

// The sub-type (1 NUMERIC, 2 DECIMAL) matters as well as the scale: a NUMERIC(9,0) has scale 0 and
// is still exact, and a computed column may have a scale without a sub-type.
bool isExactNumeric(unsigned type, int subType, int scale)
{
    return (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && (scale < 0 || subType == 1 || subType == 2);
}

bool isNumericType(unsigned type)
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return true;
    default:
        return false;
    }
}

bool isTemporalType(unsigned type)
{
    return type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIME;
}

bool isTextType(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Gives 1 for n of zero or less, so a value of scale 0 stays as it is. Powers up to 10^22 are
// exact in a double, so the product adds no error for the scales of a 64-bit number.
double pow10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// Copies instead of casting the pointer: the bytes may not be aligned for T, and reading them
// through a T pointer would be undefined.
template <class T>
T readRaw(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void writeRaw(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Reads the whole blob into memory. It must run while the row's transaction is alive, since the id
// is resolved through it.
QByteArray readBlob(IAttachment* att, ITransaction* tr, ISC_QUAD id)
{
    TStatus st;
    IBlob* blob = att->openBlob(st.get(), tr, &id, 0, nullptr);
    QByteArray bytes;
    try {
        char chunk[kBlobSegment];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(st.get(), sizeof chunk, chunk, &got);
            // Other results still carry bytes: a segment longer than the chunk arrives in parts,
            // and the next call brings the rest.
            if (rc == IStatus::RESULT_NO_DATA)
                break;
            bytes.append(chunk, got);
        }
        // A successful close also gives up the interface, so release belongs to the failure path
        // alone. The same holds for commit, rollback, detach, free and dropDatabase below.
        blob->close(st.get());
    } catch (...) {
        blob->release();
        throw;
    }
    return bytes;
}

// Creates the blob in the caller's transaction and returns the id that goes into the message.
// Empty bytes skip the loop and make an empty blob, which is not the same as null.
ISC_QUAD writeBlob(IAttachment* att, ITransaction* tr, const QByteArray& bytes)
{
    TStatus st;
    ISC_QUAD id{};
    IBlob* blob = att->createBlob(st.get(), tr, &id, 0, nullptr);
    try {
        // 70000 bytes go out as 32768, 32768 and 4464.
        for (qsizetype pos = 0; pos < bytes.size(); pos += kBlobSegment) {
            const qsizetype n = std::min<qsizetype>(kBlobSegment, bytes.size() - pos);
            blob->putSegment(st.get(), unsigned(n), bytes.constData() + pos);
        }
        blob->close(st.get());
    } catch (...) {
        blob->release();
        throw;
    }
    return id;
}

// Size as told to the client: bytes for text, decimal digits for numbers, 0 where a size has no
// meaning. Exact numbers report what their storage can hold, not the declared precision: a
// NUMERIC(5,2) held in SQL_LONG gives 9.
int columnSize(unsigned type, int subType, int scale, unsigned length)
{
    if (isTextType(type))
        return int(length);
    if (isExactNumeric(type, subType, scale))
        return type == SQL_SHORT ? 4 : type == SQL_LONG ? 9 : 18;
    switch (type) {
    case SQL_FLOAT:
        return 7;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return 15;
    default:
        return 0;
    }
}

std::vector<TFbColumn> describeColumns(IMessageMetadata* meta)
{
    TStatus st;
    std::vector<TFbColumn> columns;
    const unsigned n = meta->getCount(st.get());
    columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        TFbColumn c;
        const unsigned type = meta->getType(st.get(), i);
        const int subType = meta->getSubType(st.get(), i);
        const int scale = meta->getScale(st.get(), i);
        const unsigned charSet = meta->getCharSet(st.get(), i);
        c.name = fromCp1251(meta->getAlias(st.get(), i));
        c.relation = fromCp1251(meta->getRelation(st.get(), i));
        c.field = fromCp1251(meta->getField(st.get(), i));
        // The statement's constructor calls this, so a query with an array column fails when it is
        // prepared, before any row is read.
        if (type == SQL_ARRAY)
            throw Error(QStringLiteral("Column %1 is an array; arrays are not supported.").arg(c.name));
        c.typeNumber = FbSqlTypeToTypeNumber(type, subType, scale, charSet);
        // Counted in bytes, which equals characters in the one-byte WIN1251 of the attachment.
        const unsigned length = meta->getLength(st.get(), i);
        c.size = columnSize(type, subType, scale, length);
        if (isTextType(type) && length > kMaxTextSize) {
            // The client refuses a text column above 8191 characters, and a
            // shorter size would cut the longer values it then posts back:
            // such a column travels as a memo (or a blob for raw bytes).
            c.typeNumber = charSet == kCharSetOctets ? 2004 : 2005;
            c.size = 0;
        }
        // The engine's scale is negative and the column's is the number of decimals: -2 becomes 2.
        // Plain integers and floating types get 0.
        c.scale = isExactNumeric(type, subType, scale) ? -scale : 0;
        c.nullable = meta->isNullable(st.get(), i);
        columns.push_back(std::move(c));
    }
    return columns;
}

// Collects the metadata once so that readCell needs no engine call per field and row, blobs apart.
// The alias is kept for the text of its error.
std::vector<TFbFieldLayout> layoutOf(IMessageMetadata* meta)
{
    TStatus st;
    const unsigned n = meta->getCount(st.get());
    std::vector<TFbFieldLayout> layout(n);
    for (unsigned i = 0; i < n; ++i) {
        TFbFieldLayout& f = layout[i];
        f.type = meta->getType(st.get(), i);
        f.subType = meta->getSubType(st.get(), i);
        f.scale = meta->getScale(st.get(), i);
        f.length = meta->getLength(st.get(), i);
        f.offset = meta->getOffset(st.get(), i);
        f.nullOffset = meta->getNullOffset(st.get(), i);
        f.alias = fromCp1251(meta->getAlias(st.get(), i));
    }
    return layout;
}

TJValue readCell(IAttachment* att, ITransaction* tr, const TFbFieldLayout& f, const unsigned char* buffer)
{
    // Checked before the value, because the bytes of a null field mean nothing.
    if (readRaw<short>(buffer + f.nullOffset) != 0)
        return TJValue();
    const unsigned char* p = buffer + f.offset;
    const bool exact = isExactNumeric(f.type, f.subType, f.scale);
    switch (f.type) {
    case SQL_TEXT:
        // A CHAR comes at its full declared length, with the padding the engine added.
        return TJValue::fromBytes(QByteArray(reinterpret_cast<const char*>(p), f.length));
    case SQL_VARYING: {
        // The text starts after its own two-byte length; the rest of the field's space is not part
        // of the value.
        const auto len = readRaw<unsigned short>(p);
        return TJValue::fromBytes(QByteArray(reinterpret_cast<const char*>(p) + 2, len));
    }
    case SQL_SHORT: {
        const auto v = readRaw<qint16>(p);
        // With an exact type the scale is taken out here: 1234 at scale -2 becomes 12.34. A plain
        // integer keeps its integer type, as it does for the wider types below.
        return exact ? TJValue(double(v) / pow10(-f.scale)) : TJValue::fromInt16(v);
    }
    case SQL_LONG: {
        const auto v = readRaw<qint32>(p);
        return exact ? TJValue(double(v) / pow10(-f.scale)) : TJValue(int(v));
    }
    case SQL_INT64: {
        const auto v = readRaw<qint64>(p);
        return exact ? TJValue(double(v) / pow10(-f.scale)) : TJValue(v);
    }
    case SQL_FLOAT:
        return TJValue(double(readRaw<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TJValue(readRaw<double>(p));
    case SQL_TIMESTAMP: {
        const auto ts = readRaw<ISC_TIMESTAMP>(p);
        return TJValue::fromDays(FbTimestampToDays(ts.timestamp_date, ts.timestamp_time));
    }
    case SQL_TYPE_DATE:
        return TJValue::fromDays(FbTimestampToDays(readRaw<ISC_DATE>(p), 0));
    case SQL_TYPE_TIME:
        // Pairing the time with day zero leaves the bare fraction of a day: 06:00 gives 0.25.
        return TJValue::fromDays(FbTimestampToDays(kIscDayZero, readRaw<ISC_TIME>(p)));
    case SQL_BOOLEAN:
        return TJValue(*p != 0);
    case SQL_BLOB:
        // The message holds just the blob's id; the content is fetched at this point, in full.
        return TJValue::fromBytes(readBlob(att, tr, readRaw<ISC_QUAD>(p)));
    case SQL_NULL:
        return TJValue();
    default:
        throw Error(QStringLiteral("Column %1 has the unsupported type %2.").arg(f.alias).arg(f.type));
    }
}

void readRow(IAttachment* att, ITransaction* tr, const std::vector<TFbFieldLayout>& layout,
             const unsigned char* buffer, TFbRow& row)
{
    // The caller may pass the same row again and again: it takes the width of this layout and all
    // its cells are overwritten.
    row.resize(layout.size());
    for (size_t i = 0; i < layout.size(); ++i)
        row[i] = readCell(att, tr, layout[i], buffer);
}

} // namespace

// ---------------------------------------------------------------------------

double FbTimestampToDays(int iscDate, unsigned iscTime)
{
    // Widened before the subtraction, so that a date near the lower end of int cannot overflow.
    const qint64 day = qint64(iscDate) - kIscDayZero;
    const double frac = double(iscTime) / double(kIscTimePerDay);
    // The fraction points away from day zero on both sides: day 15019 at 06:00 is 1.25, and day
    // 15017 at 06:00 is -1.25.
    return day < 0 ? double(day) - frac : double(day) + frac;
}

// The inverse of FbTimestampToDays, rounded to the nearest tick. Between -1 and 1 the whole part
// is zero and the sign is lost: -0.25 and 0.25 both give day 15018 at 06:00.
void DaysToFbTimestamp(double days, int& iscDate, unsigned& iscTime)
{
    double whole = std::trunc(days);
    qint64 ticks = std::llround(std::fabs(days - whole) * double(kIscTimePerDay));
    // 1.99999999999 shows it: its fraction rounds to 864,000,000 ticks, which is no valid time of
    // day, so it becomes day 2 with 0 ticks. A negative count steps to the day before instead.
    if (ticks >= kIscTimePerDay) { // rounding reached midnight of the next day
        ticks -= kIscTimePerDay;
        whole += days < 0 ? -1 : 1;
    }
    // Before day zero the fraction counts back from the day's start as well,
    // so -1.25 is 29.12.1899 06:00: the same rule as the wire's day counts.
    iscDate = int(qint64(whole) + kIscDayZero);
    iscTime = unsigned(ticks);
}

// Names the wire's number for a column type. The octets character set separates raw bytes from
// text of the same SQL type.
int FbSqlTypeToTypeNumber(unsigned sqlType, int subType, int scale, unsigned charSet)
{
    // Drops the nullable bit, so a type from a raw descriptor matches as well.
    const unsigned type = sqlType & ~1u;
    // Has to come before the switch, which would report a scaled SQL_LONG as a plain integer.
    if (isExactNumeric(type, subType, scale))
        return subType == 2 ? 3 : 2;
    switch (type) {
    case SQL_TEXT:
        return charSet == kCharSetOctets ? -2 : 1;
    case SQL_VARYING:
        return charSet == kCharSetOctets ? -3 : 12;
    case SQL_SHORT:
        return 5;
    case SQL_LONG:
        return 4;
    case SQL_INT64:
        return -5;
    case SQL_FLOAT:
        return 6;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return 8;
    case SQL_TIMESTAMP:
        return 93;
    case SQL_TYPE_DATE:
        return 91;
    case SQL_TYPE_TIME:
        return 92;
    case SQL_BOOLEAN:
        return 16;
    case SQL_BLOB:
        // Sub-type 1 is a text blob. It shares its number with the over-long text columns of
        // describeColumns.
        return subType == 1 ? 2005 : 2004;
    case SQL_ARRAY:
        return 2003;
    default: // SQL_NULL: a bare NULL in the select list
        return 12;
    }
}

// ---------------------------------------------------------------------------

TFbTransaction::TFbTransaction(TFbTransaction&& other) noexcept
    : m_db(other.m_db), m_tr(other.m_tr)
{
    // The source is emptied so that a single owner ends the transaction.
    other.m_tr = nullptr;
}

TFbTransaction& TFbTransaction::operator=(TFbTransaction&& other) noexcept
{
    if (this != &other) {
        // A transaction still held here is rolled back before the new one is taken over.
        release();
        m_db = other.m_db;
        m_tr = other.m_tr;
        other.m_tr = nullptr;
    }
    return *this;
}

TFbTransaction::~TFbTransaction()
{
    release();
}

// Ends an open transaction by rolling it back, so leaving a scope without commit discards its
// work. It runs from the destructor and must not throw: when the rollback fails, the interface is
// simply given up.
void TFbTransaction::release() noexcept
{
    if (!m_tr)
        return;
    try {
        TStatus st;
        m_tr->rollback(st.get());
    } catch (...) {
        m_tr->release();
    }
    m_tr = nullptr;
}

// The gate for work in the transaction: once it has been committed, rolled back or moved from,
// callers get an Error instead of a null pointer in the engine.
Firebird::ITransaction* TFbTransaction::handle() const
{
    if (!m_tr)
        throw Error(QStringLiteral("The transaction has already ended."));
    return m_tr;
}

void TFbTransaction::commit()
{
    ITransaction* tr = handle();
    guarded([&] {
        TStatus st;
        tr->commit(st.get());
    });
    // Cleared only after success. A commit that raised leaves the handle in place, and the
    // destructor then rolls the transaction back.
    m_tr = nullptr;
}

void TFbTransaction::rollback()
{
    ITransaction* tr = handle();
    guarded([&] {
        TStatus st;
        tr->rollback(st.get());
    });
    m_tr = nullptr;
}

// ---------------------------------------------------------------------------

TFbCursor::TFbCursor(TFbStatement* owner, TFbDatabase* db, Firebird::ITransaction* tr, Firebird::IResultSet* rs,
                     Firebird::IMessageMetadata* meta, std::vector<TFbColumn> columns)
    : m_owner(owner), m_db(db), m_tr(tr), m_rs(rs), m_meta(meta), m_columns(std::move(columns))
{
    // The cursor may outlive its statement, which releases its own reference to the same metadata;
    // this one is given back in the destructor.
    m_meta->addRef();
    TStatus st;
    m_buffer.resize(m_meta->getMessageLength(st.get()));
    m_layout = layoutOf(m_meta);
    std::vector<TFbMessageField> fields;
    fields.reserve(m_layout.size());
    for (const TFbFieldLayout& f : m_layout)
        fields.push_back({f.type, f.subType, f.scale, f.length, f.offset, f.nullOffset});
    m_writer = TFbRowWriter(fields);
    // Decodes one field of the row now in the buffer, for the writer to call by field index. It
    // captures this, so the cursor has to stay at its address.
    m_fallback = [this](size_t field) {
        return guarded([&] { return readCell(m_db->handle(), m_tr, m_layout[field], m_buffer.data()); });
    };
    // One status serves all the fetches of the cursor, which spares making and disposing of one
    // for each row.
    m_status = master()->getStatus();
}

TFbCursor::~TFbCursor()
{
    // An exception leaving a destructor would end the program, so a failed close is dropped here;
    // callers who need to know call close themselves.
    try {
        close();
    } catch (...) {
    }
    m_meta->release();
    m_status->dispose();
}

// Moves to the next row and decodes it into row. At the end it returns false and leaves row as it
// was.
bool TFbCursor::fetch(TFbRow& row)
{
    if (!next())
        return false;
    guarded([&] { readRow(m_db->handle(), m_tr, m_layout, m_buffer.data(), row); });
    return true;
}

bool TFbCursor::next()
{
    // Covers a cursor that was closed, by its owner or by reaching the end: further calls keep
    // answering false.
    if (!m_rs)
        return false;
    return guarded([&] {
        // The wrapper only clears errors that it set itself: a status left
        // failed by an earlier fetch is cleared here.
        m_status->init();
        ThrowStatusWrapper st(m_status);
        if (m_rs->fetchNext(&st, m_buffer.data()) != IStatus::RESULT_OK) {
            close(); // the engine refuses a fetch past the end
            return false;
        }
        return true;
    });
}

// Encodes the current row straight from the message buffer, without building a TFbRow. It needs a
// preceding next() that returned true.
void TFbCursor::writeRow(QByteArray& out)
{
    m_writer.write(out, m_buffer.data(), m_fallback);
}

// Breaks the link with the statement first, so that neither side is left pointing at the other. A
// second call does nothing.
void TFbCursor::close()
{
    if (m_owner) {
        m_owner->m_cursor = nullptr;
        m_owner = nullptr;
    }
    if (!m_rs)
        return;
    IResultSet* rs = m_rs;
    // Forgotten before the engine is called, so a close that fails is not tried again by the
    // destructor.
    m_rs = nullptr;
    try {
        TStatus st;
        rs->close(st.get());
    } catch (const FbException& e) {
        rs->release();
        raise(e);
    }
}

// ---------------------------------------------------------------------------

struct TFbStatement::TInput {
    // An owned reference, released with the input; null for a statement without parameters.
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;

    TInput() = default;
    // Emptying the source keeps the metadata from being released twice.
    TInput(TInput&& o) noexcept : meta(o.meta), buffer(std::move(o.buffer)) { o.meta = nullptr; }
    TInput& operator=(TInput&&) = delete;
    ~TInput()
    {
        if (meta)
            meta->release();
    }
    // Null together with meta when there are no parameters, which is what openCursor and execute
    // are then given.
    unsigned char* data() { return buffer.empty() ? nullptr : buffer.data(); }
};

// Takes ownership of st, even when it throws: a half-built object gets no destructor call, so
// whatever was obtained by then is released here.
TFbStatement::TFbStatement(TFbDatabase* db, Firebird::IStatement* st) : m_db(db), m_st(st)
{
    try {
        TStatus s;
        m_in = m_st->getInputMetadata(s.get());
        m_out = m_st->getOutputMetadata(s.get());
        m_paramCount = int(m_in->getCount(s.get()));
        m_type = m_st->getType(s.get());
        m_columns = describeColumns(m_out);
    } catch (...) {
        if (m_in)
            m_in->release();
        if (m_out)
            m_out->release();
        m_st->release();
        throw;
    }
}

TFbStatement::~TFbStatement()
{
    // An open cursor is closed before the statement is freed. Closing also clears the cursor's
    // owner, so the cursor object can be destroyed later without touching this statement.
    if (m_cursor) {
        try {
            m_cursor->close();
        } catch (...) {
        }
    }
    m_in->release();
    m_out->release();
    try {
        TStatus st;
        m_st->free(st.get());
    } catch (...) {
        m_st->release();
    }
}

// A select for update opens a cursor as well, though the engine gives it a type of its own.
bool TFbStatement::isSelect() const
{
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

QString TFbStatement::plan(bool detailed) const
{
    return guarded([&] {
        TStatus st;
        const char* text = m_st->getPlan(st.get(), detailed);
        return text ? fromCp1251(QByteArray(text).trimmed()) : QString();
    });
}

namespace {

// How a value goes into the input message: the engine converts from the type
// we describe to the type of the marker, so we describe what we hold and step
// in only where the engine has no conversion of its own (booleans and
// numbers, numbers as day counts, texts into blobs).
enum class TBindKind { Null, Int, Double, Bool, Timestamp, Date, Time, Text, Blob };

// The kind decides which member counts: i for Int and Bool, d for Double and the three temporal
// kinds, bytes for Text and Blob.
struct TBindPlan {
    TBindKind kind = TBindKind::Null;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;
};

// Date and time markers get just their part of the day count; any other marker gets a full
// timestamp and leaves the conversion to the engine.
TBindPlan temporalPlan(double days, unsigned declared)
{
    TBindPlan plan;
    plan.d = days;
    if (declared == SQL_TYPE_DATE)
        plan.kind = TBindKind::Date;
    else if (declared == SQL_TYPE_TIME)
        plan.kind = TBindKind::Time;
    else
        plan.kind = TBindKind::Timestamp;
    return plan;
}

// A number for a boolean marker is true unless zero, and for a temporal marker it is a day count:
// 2 is 1900-01-01.
TBindPlan integerPlan(qint64 v, unsigned declared)
{
    if (declared == SQL_BOOLEAN)
        return {TBindKind::Bool, v != 0, 0, {}};
    if (isTemporalType(declared))
        return temporalPlan(double(v), declared);
    return {TBindKind::Int, v, 0, {}};
}

// Follows integerPlan, with the fraction kept: 1.5 for a timestamp is 1899-12-31 12:00.
TBindPlan floatPlan(double v, unsigned declared)
{
    if (declared == SQL_BOOLEAN)
        return {TBindKind::Bool, v != 0, 0, {}};
    if (isTemporalType(declared))
        return temporalPlan(v, declared);
    return {TBindKind::Double, 0, v, {}};
}

// declared: the SQL type of the marker.
TBindPlan planParam(const TJValue& v, unsigned declared)
{
    switch (v.type()) {
    case TJValueType::Null:
        return {};
    case TJValueType::Int8:
    case TJValueType::Int16:
    case TJValueType::Int32:
    case TJValueType::Int64:
    case TJValueType::UInt32:
        return integerPlan(v.toInt64(), declared);
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::Currency:
        return floatPlan(v.toDouble(), declared);
    case TJValueType::Bool:
        // Sent as 1 or 0, because the engine does not turn a boolean into a number by itself.
        if (isNumericType(declared))
            return {TBindKind::Int, v.toBool() ? 1 : 0, 0, {}};
        return {TBindKind::Bool, v.toBool(), 0, {}};
    case TJValueType::DateTime:
        return temporalPlan(v.toDays(), declared);
    case TJValueType::Text:
        // Text for a blob marker cannot lie in the message; bind stores it as a blob and sends the
        // id.
        return {declared == SQL_BLOB ? TBindKind::Blob : TBindKind::Text, 0, 0, v.bytes()};
    }
    return {};
}

// Describes parameter i as the plan holds it.
void describeParam(IMetadataBuilder* builder, ThrowStatusWrapper* st, unsigned i, const TBindPlan& plan,
                   unsigned declared, unsigned declaredCharSet)
{
    // The builder starts from the marker's own description, so scale and sub-type must be reset: a
    // left-over scale of -2 would make the engine read 5 as 0.05. The lowest bit of the type marks
    // the parameter as nullable.
    auto fixed = [&](unsigned type, unsigned length) {
        builder->setType(st, i, type | 1);
        builder->setLength(st, i, length);
        builder->setScale(st, i, 0);
        builder->setSubType(st, i, 0);
    };
    switch (plan.kind) {
    case TBindKind::Null:
        // Type and length stay those of the marker, since a null has no value to describe.
        builder->setType(st, i, declared | 1);
        break;
    case TBindKind::Int:
        fixed(SQL_INT64, sizeof(ISC_INT64));
        break;
    case TBindKind::Double:
        fixed(SQL_DOUBLE, sizeof(double));
        break;
    case TBindKind::Bool:
        fixed(SQL_BOOLEAN, 1);
        break;
    case TBindKind::Timestamp:
        fixed(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
        break;
    case TBindKind::Date:
        fixed(SQL_TYPE_DATE, sizeof(ISC_DATE));
        break;
    case TBindKind::Time:
        fixed(SQL_TYPE_TIME, sizeof(ISC_TIME));
        break;
    case TBindKind::Text:
        // An empty text still gets room for one byte; its real length of 0 is written by
        // writeParam.
        fixed(SQL_VARYING, unsigned(std::max<qsizetype>(plan.bytes.size(), 1)));
        // Bytes for a NONE or OCTETS column go in untouched; everything
        // else is the attachment's WIN1251.
        builder->setCharSet(st, i,
                            isTextType(declared) && (declaredCharSet == kCharSetNone || declaredCharSet == kCharSetOctets)
                                ? declaredCharSet
                                : kCharSetWin1251);
        break;
    case TBindKind::Blob:
        builder->setType(st, i, SQL_BLOB | 1);
        break;
    }
}

// Writes the value of a plan other than Blob at p.
void writeParam(unsigned char* p, const TBindPlan& plan)
{
    switch (plan.kind) {
    case TBindKind::Null:
    case TBindKind::Blob:
        // Nothing to write: a null is told by its indicator, and a blob's id is put in place by
        // bind.
        break;
    case TBindKind::Int:
        writeRaw<qint64>(p, plan.i);
        break;
    case TBindKind::Double:
        writeRaw<double>(p, plan.d);
        break;
    case TBindKind::Bool:
        *p = plan.i ? 1 : 0;
        break;
    case TBindKind::Timestamp:
    case TBindKind::Date:
    case TBindKind::Time: {
        int date = 0;
        unsigned time = 0;
        DaysToFbTimestamp(plan.d, date, time);
        if (plan.kind == TBindKind::Timestamp)
            writeRaw<ISC_TIMESTAMP>(p, ISC_TIMESTAMP{date, time});
        else if (plan.kind == TBindKind::Date)
            writeRaw<ISC_DATE>(p, date);
        else
            writeRaw<ISC_TIME>(p, time);
        break;
    }
    case TBindKind::Text:
        // The same form that readCell expects of SQL_VARYING: two bytes of length, then the text
        // without a terminator.
        writeRaw<unsigned short>(p, static_cast<unsigned short>(plan.bytes.size()));
        std::memcpy(p + 2, plan.bytes.constData(), size_t(plan.bytes.size()));
        break;
    }
}

} // namespace

// Works in two passes. The first plans and describes each parameter, since offsets exist only once
// the metadata is built from all of them; the second writes null indicators and values at those
// offsets.
TFbStatement::TInput TFbStatement::bind(TFbTransaction& tr, const std::vector<TJValue>& params)
{
    // Checked before anything is built, because the loops below index the markers by the number of
    // values given.
    if (int(params.size()) != m_paramCount)
        throw Error(QStringLiteral("The statement has %1 parameters, %2 given.").arg(m_paramCount).arg(params.size()));
    TInput input;
    if (m_paramCount == 0)
        return input;

    std::vector<TBindPlan> plans(params.size());
    TStatus st;
    // Begins as a copy of the statement's declared input, of which describeParam changes what
    // differs.
    IMetadataBuilder* builder = m_in->getBuilder(st.get());
    try {
        for (unsigned i = 0; i < params.size(); ++i) {
            const unsigned declared = m_in->getType(st.get(), i);
            plans[i] = planParam(params[i], declared);
            describeParam(builder, st.get(), i, plans[i], declared, m_in->getCharSet(st.get(), i));
        }
        input.meta = builder->getMetadata(st.get());
        builder->release();
    } catch (...) {
        builder->release();
        throw;
    }

    // Zero-filled, so the space of null parameters holds defined bytes.
    input.buffer.assign(input.meta->getMessageLength(st.get()), 0);
    unsigned char* buffer = input.buffer.data();
    for (unsigned i = 0; i < plans.size(); ++i) {
        const TBindPlan& plan = plans[i];
        unsigned char* p = buffer + input.meta->getOffset(st.get(), i);
        // The engine takes -1 as null and 0 as a value present.
        writeRaw<short>(buffer + input.meta->getNullOffset(st.get(), i), plan.kind == TBindKind::Null ? -1 : 0);
        // The blob is written now, in the caller's transaction, and goes with it if that is rolled
        // back.
        if (plan.kind == TBindKind::Blob)
            writeRaw<ISC_QUAD>(p, writeBlob(m_db->handle(), tr.handle(), plan.bytes));
        else
            writeParam(p, plan);
    }
    return input;
}

std::unique_ptr<TFbCursor> TFbStatement::open(TFbTransaction& tr, const std::vector<TJValue>& params)
{
    // A statement has one open cursor at a time. The earlier TFbCursor object remains usable, but
    // its next() answers false from here on.
    if (m_cursor)
        m_cursor->close();
    return guarded([&] {
        TInput input = bind(tr, params);
        TStatus st;
        IResultSet* rs = m_st->openCursor(st.get(), tr.handle(), input.meta, input.data(), m_out, 0);
        auto cursor = std::unique_ptr<TFbCursor>(new TFbCursor(this, m_db, tr.handle(), rs, m_out, m_columns));
        m_cursor = cursor.get();
        return cursor;
    });
}

// For statements run without a cursor. A single row they give back, as with RETURNING or a
// procedure's results, goes into output; the return value is the engine's count of affected
// records.
qint64 TFbStatement::execute(TFbTransaction& tr, const std::vector<TJValue>& params, TFbRow* output)
{
    return guarded([&] {
        TInput input = bind(tr, params);
        TStatus st;
        const bool hasOutput = !m_columns.empty();
        std::vector<unsigned char> out(hasOutput ? m_out->getMessageLength(st.get()) : 0);
        m_st->execute(st.get(), tr.handle(), input.meta, input.data(), hasOutput ? m_out : nullptr,
                      hasOutput ? out.data() : nullptr);
        const auto affected = qint64(m_st->getAffectedRecords(st.get()));
        if (output) {
            // Cleared first, so a statement without columns leaves it empty instead of with an
            // earlier call's row.
            output->clear();
            if (hasOutput)
                readRow(m_db->handle(), tr.handle(), layoutOf(m_out), out.data(), *output);
        }
        return affected;
    });
}

// ---------------------------------------------------------------------------

std::unique_ptr<TFbDatabase> TFbDatabase::open(const QString& target, const QString& user,
                                               const QString& password, bool create, int forcedWrites)
{
    return guarded([&] {
        TStatus st;
        IXpbBuilder* dpb = util()->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
        IProvider* provider = master()->getDispatcher();
        IAttachment* att = nullptr;
        try {
            dpb->insertString(st.get(), isc_dpb_user_name, user.toUtf8().constData());
            dpb->insertString(st.get(), isc_dpb_password, password.toUtf8().constData());
            // The whole unit relies on this: names, plans and error texts are decoded with
            // fromCp1251, and text parameters are described as WIN1251.
            dpb->insertString(st.get(), isc_dpb_lc_ctype, "WIN1251");
            // These choices are made once, when the database is created; attaching takes them as
            // they are.
            if (create) {
                dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
                dpb->insertString(st.get(), isc_dpb_set_db_charset, "WIN1251");
                dpb->insertInt(st.get(), isc_dpb_page_size, 8192);
            }
            // A negative value leaves the database's own setting alone.
            if (forcedWrites >= 0)
                dpb->insertInt(st.get(), isc_dpb_force_write, forcedWrites);
            const QByteArray path = target.toLocal8Bit();
            att = create ? provider->createDatabase(st.get(), path.constData(), dpb->getBufferLength(st.get()),
                                                    dpb->getBuffer(st.get()))
                         : provider->attachDatabase(st.get(), path.constData(), dpb->getBufferLength(st.get()),
                                                    dpb->getBuffer(st.get()));
        } catch (...) {
            provider->release();
            dpb->dispose();
            throw;
        }
        // The provider and the parameter block are needed just for the call, so both are given up
        // on success as on failure, while the attachment lives on.
        provider->release();
        dpb->dispose();
        return std::unique_ptr<TFbDatabase>(new TFbDatabase(target, att));
    });
}

void TFbDatabase::shutdownEngine()
{
    try {
        TStatus st;
        IProvider* provider = master()->getDispatcher();
        // Allows up to 5000 milliseconds for running calls to end.
        provider->shutdown(st.get(), 5000, fb_shutrsn_app_stopped);
        provider->release();
    } catch (...) {
        // Leaving anyway: nothing is left to save.
    }
}

namespace {

// The service manager target's engine answers on: "host:service_mgr" for a
// remote target, the embedded engine's for a plain path; database: the path
// part.
QString serviceOf(const QString& target, QString* database)
{
    QString service = QStringLiteral("service_mgr");
    *database = target;
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    // A colon in second place belongs to a drive letter, as in "C:\zx.fdb", and a leading slash
    // means a local path even with a colon further on. "db1:/data/zx.fdb" has its colon at 3 and
    // gives "db1:service_mgr" and "/data/zx.fdb".
    if (colon > 1 && !target.startsWith(QLatin1Char('/'))) {
        service = target.left(colon) + QStringLiteral(":service_mgr");
        *database = target.mid(colon + 1);
    }
    return service;
}

// An empty answer does not always mean the end: a busy engine can answer
// before the service's thread has written its next line, and a restore still
// brings its database on line after its last line (an attachment made in
// between is refused with "database shutdown"). Asks whether the service still
// runs, waiting a moment when it does; bounded, so that a stuck service cannot
// hang its caller.
bool stillRunning(TStatus& st, IService* svc, std::vector<unsigned char>& buffer,
                  std::chrono::steady_clock::time_point deadline)
{
    if (std::chrono::steady_clock::now() >= deadline)
        return false;
    const unsigned char items[] = {isc_info_svc_running};
    // Overwrites the caller's buffer, which runService allows for by copying its lines out
    // beforehand.
    svc->query(st.get(), 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
    if (buffer[0] != isc_info_svc_running)
        return false;
    // This answer is four bytes, lowest first, directly after the tag, without the length that
    // precedes a line.
    const unsigned running =
        unsigned(buffer[1]) | (unsigned(buffer[2]) << 8) | (unsigned(buffer[3]) << 16) | (unsigned(buffer[4]) << 24);
    if (running)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return running != 0;
}

// Starts the service action that fill put into the start block and collects
// its output lines. The service hands its output out a line at a time; an
// empty line with nothing more to come ends it once the service no longer
// runs, and its failure comes back through the status of a query.
QStringList runService(const QString& service, const QString& user, const QString& password,
                       const std::function<void(TStatus&, IXpbBuilder*)>& fill)
{
    TStatus st;
    IProvider* provider = master()->getDispatcher();
    IXpbBuilder* attachSpb = util()->getXpbBuilder(st.get(), IXpbBuilder::SPB_ATTACH, nullptr, 0);
    IXpbBuilder* startSpb = util()->getXpbBuilder(st.get(), IXpbBuilder::SPB_START, nullptr, 0);
    IService* svc = nullptr;
    // Captures by reference, because svc is still null here and filled in later. It covers
    // failures of attaching, starting and querying alike.
    const auto release = qScopeGuard([&] {
        if (svc)
            svc->release();
        provider->release();
        attachSpb->dispose();
        startSpb->dispose();
    });
    attachSpb->insertString(st.get(), isc_spb_user_name, user.toUtf8().constData());
    attachSpb->insertString(st.get(), isc_spb_password, password.toUtf8().constData());
    svc = provider->attachServiceManager(st.get(), service.toLocal8Bit().constData(),
                                         attachSpb->getBufferLength(st.get()), attachSpb->getBuffer(st.get()));
    fill(st, startSpb);
    svc->start(st.get(), startSpb->getBufferLength(st.get()), startSpb->getBuffer(st.get()));

    QStringList lines;
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buffer(16384);
    // Limits silence, not the whole run: each line received moves it ten minutes on, so a long
    // backup that keeps reporting is not cut off.
    auto quietLimit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (;;) {
        svc->query(st.get(), 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
        const unsigned char* p = buffer.data();
        const unsigned char* end = p + buffer.size();
        bool more = false;
        // An answer is a row of items: a tag, a two-byte length with the low byte first, then the
        // data. Length bytes 0x2C 0x01 mean 300.
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            // These tags stand alone, without a length. They mean that more may follow, so the
            // query is repeated without asking whether the service still runs.
            if (item == isc_info_truncated || item == isc_info_svc_timeout) {
                more = true;
                continue;
            }
            if (end - p < 2)
                break;
            const unsigned length = unsigned(p[0]) | (unsigned(p[1]) << 8);
            p += 2;
            // A length beyond the buffer ends the parsing instead of reading past it.
            if (unsigned(end - p) < length)
                break;
            if (item == isc_info_svc_line && length > 0) {
                lines << fromCp1251(QByteArray(reinterpret_cast<const char*>(p), int(length)));
                more = true;
                quietLimit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
            }
            p += length;
        }
        // An empty line leaves more false, and only then is the service asked whether it still
        // runs.
        if (!more && !stillRunning(st, svc, buffer, quietLimit))
            break;
    }
    return lines;
}

} // namespace

// Returns the service's progress lines. The service itself opens the files, so with a remote
// target both paths are those of the server's machine.
QStringList TFbDatabase::backup(const QString& target, const QString& backupFile, bool noGarbageCollect,
                                const QString& user, const QString& password)
{
    QString database;
    const QString service = serviceOf(target, &database);
    return guarded([&] {
        return runService(service, user, password, [&](TStatus& st, IXpbBuilder* spb) {
            // The action's tag has to open the start block; what follows is read as its arguments.
            spb->insertTag(st.get(), isc_action_svc_backup);
            spb->insertString(st.get(), isc_spb_dbname, database.toLocal8Bit().constData());
            spb->insertString(st.get(), isc_spb_bkp_file, QFile::encodeName(backupFile).constData());
            spb->insertTag(st.get(), isc_spb_verbose);
            if (noGarbageCollect)
                spb->insertInt(st.get(), isc_spb_options, isc_spb_bkp_no_garbage_collect);
        });
    });
}

// Of target only the service part is used; the new database is named by databaseFile.
QStringList TFbDatabase::restore(const QString& target, const QString& backupFile, const QString& databaseFile,
                                 const QString& user, const QString& password)
{
    QString database;
    const QString service = serviceOf(target, &database);
    return guarded([&] {
        return runService(service, user, password, [&](TStatus& st, IXpbBuilder* spb) {
            spb->insertTag(st.get(), isc_action_svc_restore);
            spb->insertString(st.get(), isc_spb_bkp_file, QFile::encodeName(backupFile).constData());
            spb->insertString(st.get(), isc_spb_dbname, QFile::encodeName(databaseFile).constData());
            spb->insertTag(st.get(), isc_spb_verbose);
            // Create only: an existing file is never replaced.
            spb->insertInt(st.get(), isc_spb_options, isc_spb_res_create);
        });
    });
}

// Must come before the first use of the engine in this process, since the engine reads the
// variable while loading. Returns false when it is too late, and raises when the folder cannot be
// made.
bool TFbDatabase::setLockFolder(const QString& dir)
{
    if (g_engineUsed)
        return false;
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("Cannot create \"%1\".").arg(dir));
    // Made absolute, so that a later change of the working directory does not move it.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(QDir(dir).absolutePath()));
    return true;
}

// Tells whether an engine call has come back since the last time this was asked. Reading and
// clearing are one step, so a return noted in between is not lost.
bool TFbDatabase::takeEngineReturned()
{
    return g_engineReturned.exchange(false, std::memory_order_relaxed);
}

std::unique_ptr<TFbDatabase> TFbDatabase::create(const QString& target, const QString& user, const QString& password)
{
    return open(target, user, password, true);
}

std::unique_ptr<TFbDatabase> TFbDatabase::attach(const QString& target, const QString& user, const QString& password)
{
    return open(target, user, password, false);
}

void TFbDatabase::setForcedWrites(const QString& target, bool on, const QString& user, const QString& password)
{
    // The setting is stored in the database itself, so it is enough to attach with it and detach
    // at once.
    open(target, user, password, false, on ? 1 : 0).reset();
}

// Statements and cursors reach the attachment through this object, so they have to be gone before
// it.
TFbDatabase::~TFbDatabase()
{
    if (!m_att)
        return;
    try {
        TStatus st;
        m_att->detach(st.get());
    } catch (...) {
        m_att->release();
    }
}

void TFbDatabase::dropDatabase()
{
    if (!m_att)
        return;
    guarded([&] {
        TStatus st;
        m_att->dropDatabase(st.get());
    });
    // Dropping also ended the attachment, so the destructor must not detach it. After a failed
    // drop the handle stays and is detached as usual.
    m_att = nullptr;
}

TFbTransaction TFbDatabase::startTransaction(const TFbTransactionOptions& options)
{
    return guarded([&] {
        TStatus st;
        IXpbBuilder* tpb = util()->getXpbBuilder(st.get(), IXpbBuilder::TPB, nullptr, 0);
        ITransaction* tr = nullptr;
        try {
            tpb->insertTag(st.get(), options.readOnly ? isc_tpb_read : isc_tpb_write);
            // A snapshot sees the database as it was at the start of the transaction. Otherwise
            // each read takes the latest committed version of a record, without waiting for one
            // that is being changed.
            if (options.isolation == TFbIsolation::Snapshot) {
                tpb->insertTag(st.get(), isc_tpb_concurrency);
            } else {
                tpb->insertTag(st.get(), isc_tpb_read_committed);
                tpb->insertTag(st.get(), isc_tpb_rec_version);
            }
            // The timeout is in seconds. With zero or less, a conflict with another transaction is
            // reported at once.
            if (options.lockTimeout > 0) {
                tpb->insertTag(st.get(), isc_tpb_wait);
                tpb->insertInt(st.get(), isc_tpb_lock_timeout, options.lockTimeout);
            } else {
                tpb->insertTag(st.get(), isc_tpb_nowait);
            }
            tr = m_att->startTransaction(st.get(), tpb->getBufferLength(st.get()), tpb->getBuffer(st.get()));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
        return TFbTransaction(this, tr);
    });
}

std::unique_ptr<TFbStatement> TFbDatabase::prepare(TFbTransaction& tr, QByteArrayView sql)
{
    return guarded([&] {
        const QByteArray text = nullTerminated(sql);
        TStatus st;
        // Prefetching brings the parameters, columns and statement type along with the
        // preparation, which the TFbStatement constructor asks for right away.
        IStatement* stmt = m_att->prepare(st.get(), tr.handle(), 0, text.constData(), SQL_DIALECT_V6,
                                          IStatement::PREPARE_PREFETCH_METADATA);
        return std::unique_ptr<TFbStatement>(new TFbStatement(this, stmt));
    });
}

// Prepares the statement without running it, so it needs no parameters and changes no data.
std::vector<TFbColumn> TFbDatabase::describe(TFbTransaction& tr, QByteArrayView sql)
{
    return prepare(tr, sql)->columns();
}

// Prepares anew at each call; for many rows, one prepared TFbStatement executed repeatedly saves
// that work.
qint64 TFbDatabase::execute(TFbTransaction& tr, QByteArrayView sql, const std::vector<TJValue>& params)
{
    return prepare(tr, sql)->execute(tr, params);
}

std::vector<TFbRow> TFbDatabase::select(TFbTransaction& tr, QByteArrayView sql, const std::vector<TJValue>& params,
                                        std::vector<TFbColumn>* columns)
{
    auto stmt = prepare(tr, sql);
    // Declared after the statement and therefore destroyed before it.
    auto cursor = stmt->open(tr, params);
    if (columns)
        *columns = cursor->columns();
    // The whole result is gathered in memory; large answers are better read through a cursor.
    std::vector<TFbRow> rows;
    TFbRow row;
    while (cursor->fetch(row))
        rows.push_back(row);
    return rows;
}

TJValue TFbDatabase::selectValue(TFbTransaction& tr, QByteArrayView sql, const std::vector<TJValue>& params)
{
    auto stmt = prepare(tr, sql);
    auto cursor = stmt->open(tr, params);
    TFbRow row;
    // No row gives the same null value as a row whose first cell is null, so callers cannot tell
    // the two apart.
    if (!cursor->fetch(row) || row.empty())
        return TJValue();
    return row.front();
}

void TFbDatabase::executeCommitted(QByteArrayView sql, const std::vector<TJValue>& params)
{
    // When execute raises, commit is not reached and the destructor of tr rolls back.
    TFbTransaction tr = startTransaction();
    execute(tr, sql, params);
    tr.commit();
}

// True for a cancelled statement and for conflicts with other transactions, as opposed to errors
// in the statement or its data. Only the leading code kept by raise is seen: an update conflict
// that the engine reports under isc_deadlock is recognized by the latter.
bool FbErrorIsInterruption(const Error& error)
{
    switch (error.code()) {
    case isc_cancelled:
    case isc_deadlock:
    case isc_lock_conflict:
    case isc_update_conflict:
    case isc_lock_timeout: return true;
    default: return false;
    }
}

} // namespace zx
