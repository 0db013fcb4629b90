#pragma once

#include "core/connection/JTransport.h"
#include "core/data/DataSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QObject;

namespace zx {

class TJClient;

// One line of a server task's log as it was read.
struct TLogLine {
    QString fileName;
    qint64 shift = 0;
    QDateTime dt;
    bool isError = false;
    std::optional<int> code;
    QString param1;
    QString param2;
    QString param3;
    QString descr;
    bool valid = true; // false: descr is "INCORRECT LOG RECORD"
};

// The lines of a reply; line breaks of either kind, empty lines dropped.
QStringList SplitLogLines(const QString& text);
// TAB-separated: fileName, shift, dt, kind, code, three parameters, and the
// rest of the line as the description. A line that cannot be read keeps what
// was read before the fault.
TLogLine ParseLogLine(const QString& line);
// Bytes 8, 11 and 12 of a parameter back to TAB, LF and CR.
QString UnescapeLogParam(const QString& text);

class TLogTable;

// A control placed beside a log table (the pager).
class TLogTablePager {
public:
    virtual ~TLogTablePager() = default;
    virtual void autoRefreshChanged() = 0;
    // The table is going away; forget it.
    virtual void tableDestroyed() = 0;
};

// Asks the server for the newest lines of the table's task every few seconds
// over a connection of its own, and merges them on the interface thread.
class TLogTableThread {
public:
    static constexpr int kIdleStepMs = 50;
    static constexpr int kPollStepMs = 10;
    static constexpr int kDefaultReplyWaitMs = 5000;
    static constexpr int kReadTimeoutSec = 1;

    explicit TLogTableThread(TLogTable& table);
    ~TLogTableThread(); // stops and joins
    TLogTableThread(const TLogTableThread&) = delete;
    TLogTableThread& operator=(const TLogTableThread&) = delete;

    void terminate() { m_stop.store(true); }
    // How long a cycle waits for the reply before it gives the connection up.
    void setReplyWaitMs(int ms) { m_replyWaitMs.store(ms); }
    // Cycles that looked at the table (tests).
    int cycleCount() const { return m_cycles.load(); }
    // Cycles whose request went out (tests).
    int sentCount() const { return m_sent.load(); }
    // Cycles that gave up waiting (tests).
    int abandonedCount() const { return m_abandoned.load(); }

private:
    void run();
    void cycle();
    void sleepMs(int ms);

    TLogTable& m_table;
    std::unique_ptr<QObject> m_notifier; // on the interface thread
    std::unique_ptr<TJClient> m_settings; // filled on the interface thread, copied by the worker
    std::unique_ptr<TJClient> m_client;   // used by the worker only
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_replyWaitMs{kDefaultReplyWaitMs};
    std::atomic<int> m_cycles{0};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_abandoned{0};
    std::thread m_thread;
};

// The log of one server task, newest first, at most 100 rows a page. Lives
// on the interface thread.
class TLogTable : public TDataSet {
public:
    static constexpr int kMaxRows = 100;
    static constexpr uint16_t kRefreshKind = 37;
    static constexpr uint16_t kNextPageKind = 38;
    static constexpr uint16_t kPreviousPageKind = 39;
    static constexpr uint16_t kLastPageKind = 40;
    static constexpr const char* kIncorrectRecord = "INCORRECT LOG RECORD";

    TLogTable();
    ~TLogTable() override;

    TJClient* JClient() const;
    void setJClient(TJClient* client);
    int StepID() const { return m_stepID; }
    // Closes the table and makes the thread fetch at once.
    void setStepID(int stepID);
    bool AutoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);
    int AutoRefreshPeriod() const { return m_autoRefreshPeriod; }
    void setAutoRefreshPeriod(int seconds) { m_autoRefreshPeriod = std::max(1, seconds); }

    // The lines newer than the top row, merged in.
    void refreshLog(int timeOut);
    // Older lines; switches auto refresh off.
    void nextPage(int timeOut);
    // Newer lines.
    void previousPage(int timeOut);
    // The oldest lines; switches auto refresh off.
    void lastPage(int timeOut);

    // Reply handling, also used by the thread.
    void mergeRefresh(const QString& text);
    void replacePage(const QString& text);
    // The parameters of a request of the kind for the current positions.
    std::vector<TJValue> requestParams(uint16_t kind) const;

    int fetchCounter() const { return m_fetchCounter; }
    // Milliseconds since the epoch; 0 before the first fetch.
    qint64 lastFetchMs() const { return m_lastFetchMs; }
    void setLastFetchMs(qint64 ms) { m_lastFetchMs = ms; }
    const QString& topFileName() const { return m_topFileName; }
    qint64 topShift() const { return m_topShift; }
    const QString& bottomFileName() const { return m_bottomFileName; }
    qint64 bottomShift() const { return m_bottomShift; }

    void addPager(TLogTablePager* pager);
    void removePager(TLogTablePager* pager);

    TLogTableThread& thread() { return *m_thread; }

protected:
    void doAfterClose() override;

private:
    QString runPageRequest(uint16_t kind, int timeOut);
    void insertLines(const QStringList& lines, int packetNo);
    void fillRow(const TLogLine& line, int packetNo);
    void updatePositions();

    TJTransportRef m_client;
    int m_stepID = 0;
    bool m_autoRefresh = true;
    int m_autoRefreshPeriod = 1;
    QString m_topFileName;
    qint64 m_topShift = 0;
    QString m_bottomFileName;
    qint64 m_bottomShift = 0;
    int m_fetchCounter = -1;
    qint64 m_lastFetchMs = 0;
    std::vector<TLogTablePager*> m_pagers;
    std::unique_ptr<TLogTableThread> m_thread; // last: started once the table is whole
};

} // namespace zx
