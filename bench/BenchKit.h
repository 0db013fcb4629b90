#pragma once

// What the whole-process benchmarks share: zx-server started as a child
// process, a client logged in to it, the table filled in blocks, the
// interleaved turns of the two sides, the raw reader run as a child of the
// same program, medians and the command line. Each program keeps its own
// measure and output; this holds only what they would otherwise repeat.

#include "core/connection/JClient.h"
#include "core/connection/QueryDataset.h"

#include <QProcess>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>
#include <vector>

namespace zx::bench {

// Long enough for a million rows on a loaded machine; a run that takes longer
// is a fault to see, not a figure.
constexpr int kTimeoutSec = 3600;

// The name fail() prints before its message; each program sets its own.
void setProgramName(const char* name);

[[noreturn]] void fail(const QString& text);

// The server binary of this build tree, unless ZX_SERVER_BINARY names another.
QString defaultServerBinary();
// The folder of the server's schema and demo rows in this source tree.
QString defaultSqlDir();

// zx-server over one data folder on a free loopback port, stopped with the
// object; the port is the one the server reports once it listens. extraArgs
// go on its command line after the kit's own.
class Server {
public:
    Server(const QString& binary, const QString& dataDir, const QString& sqlDir, const QStringList& extraArgs = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void stop();
    // Stops the server and starts it again over the same data folder, as it
    // finds a database that was filled while it ran: it writes the journal
    // rows of documents saved without them and counts the indexes again.
    // The port changes; clients log in again.
    void restart();
    qint64 pid() const { return m_process.processId(); }
    const QString& port() const { return m_port; }
    // The next count lines of the server's output that match line, waiting
    // for them up to timeoutMs; fails when they do not come. Lines matched
    // once are not matched again.
    std::vector<QRegularExpressionMatch> takeLines(const QRegularExpression& line, int count, int timeoutMs);

private:
    void start();

    QString m_binary;
    QStringList m_arguments;
    QProcess m_process;
    QString m_port;
    QString m_output; // what the server printed and no takeLines matched yet
};

// Sets up the client to log in to the local server as Admin.
void prepare(TJClient& c, const QString& port);

void execSql(TJClient& c, const QString& sql);

// Works the selectivities of every user index out over the rows generated,
// as a database in use has them, and says so on the report.
void recomputeIndexStatistics(TJClient& c);

// Runs block(first, last) for consecutive ranges of at most perBlock of the
// numbers 1..rows: one statement inserting a range keeps the filling fast
// without one huge request.
void fillInBlocks(TJClient& c, int rows, int perBlock, const std::function<QString(int first, int last)>& block);

// Runs both sides of one run, the peer first in odd runs and second in even
// ones, so that neither always follows the other's warm-up.
void inTurns(int run, const std::function<void()>& peer, const std::function<void()>& ours);

// Starts this program again with the given arguments (its raw reader mode),
// waits for it, and returns the match of `line` in what it printed; any
// failure, time-out or unexpected output ends the benchmark.
QRegularExpressionMatch runRawProcess(const QString& self, const QStringList& args, const QRegularExpression& line,
                                      int timeoutMs);

double median(std::vector<double> v);

// The one whole number the statement selects, such as a count of rows.
int selectCount(TJClient& c, const QString& sql, const std::vector<TQueryParam>& params = {});

// Runs the event loop with filter watching every event of the application
// until done() holds; fails with failure when ten minutes pass first. The
// form benchmarks wait so for the first paint of what they opened.
void processEventsUntil(QObject* filter, const std::function<bool()>& done, const QString& failure);

// The bare fetch of a statement into a client table on the connection, the
// peer the form benchmarks measure themselves against: its seconds. Fails
// when the rows are not as many as expected. params are those the form's
// table sent with the statement (a list's date interval).
double timedFetch(TJClient& client, const QString& sql, int expected, const std::vector<TQueryParam>& params = {});

// One option of the command line: its name and where its value goes.
struct Option {
    const char* name;
    std::variant<int*, QString*> target;
};

// The options every whole-process tool takes: how many runs, and which
// server binary with which folder of schema and demo rows.
struct CommonOptions {
    int runs = 5;
    QString server = defaultServerBinary();
    QString sqlDir = defaultSqlDir();
};

// Reads --runs, --server and --sql into `common` and the program's own
// options into their targets. Every argument is an option followed by its
// value; anything else (an unknown option, one without a value) ends the
// program with the usage text.
void parseArgs(const QStringList& args, CommonOptions& common, std::vector<Option> own, const QString& usage);

// The command line of the form benchmarks: the common options and --rows,
// whose default is given; both counts must be positive.
CommonOptions parseRunsAndRows(const QStringList& args, const char* program, int& rows);

// The interleaved runs of a form benchmark: each run times the bare fetch and
// the form in turns (inTurns), prints its line through line(run, form seconds,
// fetch seconds), and the end prints the medians, the form named by what.
void compareWithBareFetch(int runs, const char* what, const std::function<double()>& bareFetch,
                          const std::function<double()>& form,
                          const std::function<void(int run, double form, double bare)>& line);

} // namespace zx::bench
