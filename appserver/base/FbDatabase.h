#pragma once

#include "appserver/base/FbRowWriter.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Firebird {
class IStatus;
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
class IResultSet;
} // namespace Firebird

namespace zx {

// A thin RAII layer over Firebird's object API. Texts cross it as Windows-1251
// bytes: the attachment speaks lc_ctype WIN1251, so what the client sent is
// what the engine sees and what the engine returns goes back unchanged.
//
// One TFbDatabase is one attachment and belongs to one thread at a time.
// Statements, cursors and transactions must be destroyed before the database
// that made them. Every failure of the engine is raised as zx::Error carrying
// the engine's own message and its gds code in code().

// A result column as the client's result-set header describes it.
struct TFbColumn {
    QString name;     // alias as the engine reports it (upper case for unquoted names)
    QString relation; // source table, empty for an expression
    QString field;    // source field, empty for an expression
    int typeNumber = 12; // JDBC type number; texts above 8191 characters are memos
    int size = 0;     // characters for texts, precision for numbers, 0 otherwise
    int scale = 0;    // digits after the point of an exact numeric
    bool nullable = true;
};

using TFbRow = std::vector<TJValue>;

enum class TFbIsolation {
    ReadCommitted,
    Snapshot, // one consistent view for the whole transaction
};

struct TFbTransactionOptions {
    TFbIsolation isolation = TFbIsolation::ReadCommitted;
    bool readOnly = false;
    // Seconds to wait for a record locked by another transaction before the
    // statement fails, so that a request never hangs on a forgotten
    // transaction; 0 fails at once.
    int lockTimeout = 10;
};

class TFbDatabase;
class TFbStatement;
struct TFbFieldLayout;

class TFbTransaction {
public:
    TFbTransaction(TFbTransaction&& other) noexcept;
    TFbTransaction& operator=(TFbTransaction&& other) noexcept;
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;
    // Rolls back what was not committed.
    ~TFbTransaction();

    void commit();
    void rollback();
    bool isActive() const { return m_tr != nullptr; }

    TFbDatabase& database() const { return *m_db; }
    Firebird::ITransaction* handle() const;

private:
    friend class TFbDatabase;
    TFbTransaction(TFbDatabase* db, Firebird::ITransaction* tr) : m_db(db), m_tr(tr) {}
    void release() noexcept;

    TFbDatabase* m_db = nullptr;
    Firebird::ITransaction* m_tr = nullptr;
};

// The rows of an open SELECT, fetched one at a time so that a large result is
// streamed rather than held. A statement has one open cursor at a time:
// opening it again, or destroying it, closes the cursor it opened before.
class TFbCursor {
public:
    ~TFbCursor();
    TFbCursor(const TFbCursor&) = delete;
    TFbCursor& operator=(const TFbCursor&) = delete;

    const std::vector<TFbColumn>& columns() const { return m_columns; }
    // Fills row with one value per column; false after the last row.
    bool fetch(TFbRow& row);
    // Moves to the next row without converting it; false after the last row.
    bool next();
    // Appends the current row's values as tagged wire values, taken straight
    // from the engine's buffer.
    void writeRow(QByteArray& out);
    void close();

private:
    friend class TFbStatement;
    TFbCursor(TFbStatement* owner, TFbDatabase* db, Firebird::ITransaction* tr, Firebird::IResultSet* rs,
              Firebird::IMessageMetadata* meta, std::vector<TFbColumn> columns);

    TFbStatement* m_owner = nullptr;
    TFbDatabase* m_db = nullptr;
    Firebird::ITransaction* m_tr = nullptr; // not owned: blobs are read in it
    Firebird::IResultSet* m_rs = nullptr;
    Firebird::IMessageMetadata* m_meta = nullptr;
    Firebird::IStatus* m_status = nullptr; // one for every fetch of the cursor
    std::vector<TFbColumn> m_columns;
    std::vector<unsigned char> m_buffer;
    std::vector<TFbFieldLayout> m_layout;
    TFbRowWriter m_writer;
    TFbRowWriter::TFallback m_fallback; // blobs, read in the cursor's transaction
};

class TFbStatement {
public:
    ~TFbStatement();
    TFbStatement(const TFbStatement&) = delete;
    TFbStatement& operator=(const TFbStatement&) = delete;

    // The result columns; empty for a statement without output.
    const std::vector<TFbColumn>& columns() const { return m_columns; }
    int paramCount() const { return m_paramCount; }
    // A SELECT (read through open) rather than a statement to execute.
    bool isSelect() const;
    // How the engine means to run it: the indexes and joins it chose, in
    // its short form or, detailed, as a tree of steps.
    QString plan(bool detailed = false) const;

    // Parameters are given in marker order; each value is converted to what
    // its marker expects. A count that differs from the markers fails.
    std::unique_ptr<TFbCursor> open(TFbTransaction& tr, const std::vector<TJValue>& params = {});
    // Runs a statement that has no cursor and returns the number of rows it
    // changed. The values of RETURNING or EXECUTE PROCEDURE go to *output.
    qint64 execute(TFbTransaction& tr, const std::vector<TJValue>& params = {},
                   TFbRow* output = nullptr);

private:
    friend class TFbDatabase;
    friend class TFbCursor;
    TFbStatement(TFbDatabase* db, Firebird::IStatement* st);

    struct TInput;
    TInput bind(TFbTransaction& tr, const std::vector<TJValue>& params);

    TFbDatabase* m_db = nullptr;
    Firebird::IStatement* m_st = nullptr;
    Firebird::IMessageMetadata* m_in = nullptr;
    Firebird::IMessageMetadata* m_out = nullptr;
    std::vector<TFbColumn> m_columns;
    int m_paramCount = 0;
    unsigned m_type = 0;
    TFbCursor* m_cursor = nullptr; // the open cursor, not owned
};

class TFbDatabase {
public:
    // target: a file path for the embedded engine, or "host:path" (and
    // "host/port:path") for a Firebird server.
    static std::unique_ptr<TFbDatabase> create(const QString& target,
                                               const QString& user = QStringLiteral("SYSDBA"),
                                               const QString& password = QStringLiteral("masterkey"));
    static std::unique_ptr<TFbDatabase> attach(const QString& target,
                                               const QString& user = QStringLiteral("SYSDBA"),
                                               const QString& password = QStringLiteral("masterkey"));
    // Firebird's forced writes: on, each commit returns once its pages are
    // on the disk; off, they are left to the system's cache. Only SYSDBA or
    // the owner may change it.
    static void setForcedWrites(const QString& target, bool on, const QString& user = QStringLiteral("SYSDBA"),
                                const QString& password = QStringLiteral("masterkey"));
    ~TFbDatabase();
    TFbDatabase(const TFbDatabase&) = delete;
    // Stops the embedded engine's own threads; every attachment must be gone.
    // A process that leaves with those threads still running races them in
    // the leak checker's final scan.
    static void shutdownEngine();
    // Firebird's backup of the database at target into a file of this
    // machine, through the engine's services (the same path gbak takes).
    // Returns the service's own lines. Failures raise zx::Error with the
    // engine's text.
    static QStringList backup(const QString& target, const QString& backupFile, bool noGarbageCollect,
                              const QString& user = QStringLiteral("SYSDBA"),
                              const QString& password = QStringLiteral("masterkey"));
    // Firebird's restore of a backup file of this machine into a new
    // database file (never over an existing one), through the services of
    // the engine that serves target (its host, or the embedded engine).
    // Returns the service's lines; failures raise zx::Error.
    static QStringList restore(const QString& target, const QString& backupFile, const QString& databaseFile,
                               const QString& user = QStringLiteral("SYSDBA"),
                               const QString& password = QStringLiteral("masterkey"));
    TFbDatabase& operator=(const TFbDatabase&) = delete;

    // The folder of the embedded engine's lock files (FIREBIRD_LOCK), made
    // when missing. The engine's own default is one folder for the whole
    // machine, where any other process of the engine that stops or dies
    // holding a lock freezes every later one. The engine reads it once, at
    // its first use in the process: false, and nothing changed, after that.
    // The folder must outlive the process's last call into the engine.
    static bool setLockFolder(const QString& dir);
    // Whether a call into the engine has come back in this process since the
    // last look; a start that runs many statements tells a slow one from a
    // stalled one by it.
    static bool takeEngineReturned();

    const QString& target() const { return m_target; }
    Firebird::IAttachment* handle() const { return m_att; }

    TFbTransaction startTransaction(const TFbTransactionOptions& options = {});

    // sql: Windows-1251 bytes.
    std::unique_ptr<TFbStatement> prepare(TFbTransaction& tr, QByteArrayView sql);

    // Shorthands over prepare.
    std::vector<TFbColumn> describe(TFbTransaction& tr, QByteArrayView sql);
    qint64 execute(TFbTransaction& tr, QByteArrayView sql, const std::vector<TJValue>& params = {});
    std::vector<TFbRow> select(TFbTransaction& tr, QByteArrayView sql,
                               const std::vector<TJValue>& params = {},
                               std::vector<TFbColumn>* columns = nullptr);
    // The first column of the first row; null when there is no row.
    TJValue selectValue(TFbTransaction& tr, QByteArrayView sql, const std::vector<TJValue>& params = {});
    // Runs one statement in a transaction of its own and commits it.
    void executeCommitted(QByteArrayView sql, const std::vector<TJValue>& params = {});

    // Detaches and deletes the database file.
    void dropDatabase();

private:
    TFbDatabase(QString target, Firebird::IAttachment* att) : m_target(std::move(target)), m_att(att) {}
    // forcedWrites: 0 or 1 sets the database's forced writes; -1 leaves them.
    static std::unique_ptr<TFbDatabase> open(const QString& target, const QString& user,
                                             const QString& password, bool create, int forcedWrites = -1);

    QString m_target;
    Firebird::IAttachment* m_att = nullptr;
};

// True when the engine stopped the work rather than refused its data: the
// request was cancelled (its client left, its time ran out) or a record was
// locked by another transaction. Such a failure is no fault of what was being
// written and must not be recorded as one.
bool FbErrorIsInterruption(const Error& error);

// Day counts since 1899-12-30 (time of day as the fraction) and the engine's
// date and time words.
double FbTimestampToDays(int iscDate, unsigned iscTime);
void DaysToFbTimestamp(double days, int& iscDate, unsigned& iscTime);

// The JDBC type number of a column of the given engine type (blr or SQL type
// code as the metadata reports it), sub-type, scale and character set.
int FbSqlTypeToTypeNumber(unsigned sqlType, int subType, int scale, unsigned charSet);

} // namespace zx
