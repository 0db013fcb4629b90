#pragma once

#include "core/wire/JValue.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zx {

class TJTable;
class TJTransport;

// Splits the lines of a document that takes goods out of a stock by the
// expiry dates of the batches the stock holds before the document's date:
// each line becomes as many lines as batches it draws on, the batches
// without a date first, then the earliest. What a line takes, a later line
// of the same goods no longer finds; what the batches lack stays on a last
// line without a date. Only the lines in memory change; the card saves them.
class TKeepingTimeSplit {
public:
    // Where the rests come from: the main connection in a card, a stand-in
    // in the tests. It loads the statement, with docDt as its one parameter,
    // into rests (nomenclature_id, keepingTime, rest), raising the server's
    // error.
    class TRestsSource {
    public:
        virtual ~TRestsSource() = default;
        virtual void load(TJTable& rests, const QString& sql, const QDateTime& docDt) = 0;
    };
    class TConnectionRests : public TRestsSource {
    public:
        explicit TConnectionRests(TJTransport* connection) : m_connection(connection) {}
        void load(TJTable& rests, const QString& sql, const QDateTime& docDt) override;

    private:
        TJTransport* m_connection;
    };

    // One part of a line: base quantity and expiry date (null: none).
    struct TPart {
        double amount = 0;
        TJValue keepingTime;
    };

    explicit TKeepingTimeSplit(TRestsSource& source) : m_source(source) {}

    // regTable "tbRegWarehouse" reads the stock of the warehouse keyId,
    // "tbRegEmplGoods" that of the employee keyId (without regard to case);
    // any other name raises before anything is read. The lines need the
    // fields id, nomenclature_id, quantity, coeff and keepingTime; every
    // other field is copied onto the lines split off. The recalculation mark
    // is set while it runs, so that the line rules that honour it work the
    // changed lines out; position, mark and the rests' filter are restored
    // however it ends. Lines without goods leave nothing to ask: no query
    // then, and nothing changes.
    void run(const QString& regTable, qint64 firmId, TJTable& lines, qint64 keyId, const QDateTime& docDt);

    // The register's key field of regTable; empty for a table it does not know.
    static QString keyField(const QString& regTable);
    // The statement of the rests: per goods item and expiry date of the firm
    // and key, of the movements before the marker's date, only positive ones,
    // ordered by item and, within it, by expiry date (none first).
    static QString restsSql(const QString& regTable, qint64 firmId, qint64 keyId, const QString& ids);

private:
    std::vector<TPart> parts(TJTable& rests, double need) const;

    TRestsSource& m_source;
};

} // namespace zx
