#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace zx {

// A quantity of a goods register in the register's own scale: millionths of
// a base unit (the registers keep six decimals). The replay counts in it, so
// that taking exactly a batch's rest after 0.1 + 0.2 leaves nothing behind.
using TRegQuantity = qint64;
inline constexpr TRegQuantity kRegQuantityScale = 1000000;
// The nearest quantity of the scale; a value beyond what the registers hold
// raises.
TRegQuantity RegQuantity(double value);
double RegQuantityValue(TRegQuantity quantity);

// One movement of a goods register as the trace reads it: the register row,
// the document that made it and its two quantities.
struct TRegMovement {
    qint64 id = 0;
    int table_id = 0;
    qint64 docID = 0;
    QString docNo;
    QDateTime docDt;
    TRegQuantity quantity_in = 0;
    TRegQuantity quantity_out = 0;
};

// One open incoming batch during the replay.
struct TRest {
    qint64 id = 0;
    int table_id = 0;
    qint64 docID = 0;
    QString docNo;
    QDateTime docDt;
    TRegQuantity rest = 0;
};

// One batch the traced row consumed, and how much of it.
struct TDocInfo {
    qint64 id = 0;
    int table_id = 0;
    qint64 docID = 0;
    QString docNo;
    QDateTime docDt;
    TRegQuantity quantity = 0;
};
using TDocInfoArray = std::vector<TDocInfo>;

// The open batches first in, first out.
class TBatchQueue {
public:
    // A row bringing goods in opens a batch at the end.
    void add(const TRegMovement& row);
    // Takes x from the front of the queue; each batch it touches is recorded
    // in record when given. Raises "Поступление товара не найдено." when the
    // batches do not reach; nothing is taken for x of nothing or less.
    void consume(TRegQuantity x, TDocInfoArray* record);

    const std::deque<TRest>& batches() const { return m_batches; }

private:
    std::deque<TRest> m_batches;
};

// Replays the movements in their order (date, then id), the last being the
// traced row: what the traced row's quantity out consumed, batch by batch in
// the order the batches came in. An incoming last row consumes nothing.
TDocInfoArray ReplayBatchHistory(const std::vector<TRegMovement>& rows);

// ---- The statements of the trace.
// The goods registers the history follows, in the order the origin search
// considers them.
bool IsBatchHistoryRegister(const QString& regTable);
// The dimensions a register's movements must share with the traced row R.
QString BatchTraceCondition(const QString& regTable);
// The movements of R's product, posting document, keeping time and
// dimensions up to and including R, in date and id order.
QString BatchTraceSql(const QString& regTable, qint64 rowId);
// The outgoing movement of register reg that the incoming row of sourceReg
// came from: the other side of the same document's move.
QString BatchOriginSql(const QString& reg, const QString& sourceReg, qint64 rowId);

// "<table id>-<document id>".
QString DocJournId(int tableId, qint64 docId);

} // namespace zx
