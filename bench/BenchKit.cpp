#include "bench/BenchKit.h"

#include "core/data/JTable.h"
#include "core/wire/JValue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zx::bench {

namespace {
const char* s_program = "zx_bench";
}

void setProgramName(const char* name)
{
    s_program = name;
}

namespace {

// The servers a failing program must still stop: exit() unwinds no stack,
// and a server left behind keeps its port and data folder busy.
std::vector<Server*>& liveServers()
{
    static std::vector<Server*> servers;
    return servers;
}

} // namespace

void fail(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", s_program, qPrintable(text));
    const std::vector<Server*> servers = liveServers();
    for (Server* server : servers)
        server->stop();
    std::exit(1);
}

QString defaultServerBinary()
{
    return qEnvironmentVariable("ZX_SERVER_BINARY", QStringLiteral(ZX_BINARY_DIR "/appserver/main/zx-server"));
}

QString defaultSqlDir()
{
    return QStringLiteral(ZX_SOURCE_DIR "/appserver");
}

Server::Server(const QString& binary, const QString& dataDir, const QString& sqlDir, const QStringList& extraArgs)
    : m_binary(binary),
      m_arguments(QStringList{QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--demo"),
                              QStringLiteral("--sql"), sqlDir}
                  + extraArgs)
{
    liveServers().push_back(this);
    start();
}

void Server::restart()
{
    stop();
    start();
}

void Server::start()
{
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(m_binary, m_arguments);
    if (!m_process.waitForStarted(30000))
        fail(QStringLiteral("%1 did not start: %2").arg(m_binary, m_process.errorString()));
    static const QRegularExpression listening(QStringLiteral("listening on [^\\s]+:(\\d+)"));
    QByteArray output;
    // A large database is counted and its journal completed before it listens.
    const QDeadlineTimer deadline(900000);
    while (!deadline.hasExpired()) {
        output += m_process.readAll();
        const auto m = listening.match(QString::fromLocal8Bit(output));
        if (m.hasMatch()) {
            m_port = m.captured(1);
            m_output = QString::fromLocal8Bit(output).mid(m.capturedEnd());
            return;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(100);
    }
    fail(QStringLiteral("zx-server did not come up:\n") + QString::fromLocal8Bit(output));
}

Server::~Server()
{
    stop();
    auto& servers = liveServers();
    servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
}

std::vector<QRegularExpressionMatch> Server::takeLines(const QRegularExpression& line, int count, int timeoutMs)
{
    std::vector<QRegularExpressionMatch> found;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        found.clear();
        qsizetype end = 0;
        for (auto it = line.globalMatch(m_output); it.hasNext() && int(found.size()) < count;) {
            found.push_back(it.next());
            end = found.back().capturedEnd();
        }
        if (int(found.size()) == count) {
            m_output.remove(0, end);
            return found;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            fail(QStringLiteral("zx-server printed %1 of %2 lines like \"%3\":\n%4")
                     .arg(found.size())
                     .arg(count)
                     .arg(line.pattern(), m_output.right(2000)));
        m_process.waitForReadyRead(100);
    }
}

void Server::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(60000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void prepare(TJClient& c, const QString& port)
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setLogin(QStringLiteral("Admin"));
    c.setPassword(QString());
    c.setServerType(QStringLiteral("ZX"));
    c.setAppServerMinVersion(QStringLiteral("1.0.0"));
    c.setApplicationID(QStringLiteral("zx"));
    c.setClientVersion(QStringLiteral("5.12"));
}

void execSql(TJClient& c, const QString& sql)
{
    c.clearBatch();
    c.addRequest(2)->addParam(TJValue(sql));
    c.execute(kTimeoutSec);
}

void recomputeIndexStatistics(TJClient& c)
{
    execSql(c, QStringLiteral("execute block as declare n varchar(63); begin for select trim(rdb$index_name) "
                              "from rdb$indices where coalesce(rdb$system_flag, 0) = 0 into :n do "
                              "execute statement 'set statistics index ' || :n; end"));
    std::printf("the selectivities of the indexes worked out over the generated rows\n\n");
}

void fillInBlocks(TJClient& c, int rows, int perBlock, const std::function<QString(int first, int last)>& block)
{
    for (int first = 1; first <= rows; first += perBlock) {
        const int last = std::min(rows, first + perBlock - 1);
        execSql(c, block(first, last));
    }
}

void inTurns(int run, const std::function<void()>& peer, const std::function<void()>& ours)
{
    for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (run % 2 == 1))
            peer();
        else
            ours();
    }
}

QRegularExpressionMatch runRawProcess(const QString& self, const QStringList& args, const QRegularExpression& line,
                                      int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(self, args);
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // A reader that crashed, was killed or hung says nothing itself: the
        // way it ended is the reason.
        QString reason;
        if (!ended && p.error() == QProcess::FailedToStart) {
            reason = QStringLiteral("it did not start (%1)").arg(p.errorString());
        } else if (!ended) {
            reason = QStringLiteral("it had not ended after %1 s and was stopped").arg(timeoutMs / 1000);
            p.kill();
            p.waitForFinished(10000);
        } else if (p.exitStatus() == QProcess::CrashExit) {
            reason = QStringLiteral("it crashed (%1)").arg(p.errorString());
        } else {
            reason = QStringLiteral("it ended with code %1").arg(p.exitCode());
        }
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        fail(QStringLiteral("the raw reader failed: %1; %2 %3")
                 .arg(QStringList(args).join(u' '), reason,
                      err.isEmpty() && out.isEmpty()
                          ? QStringLiteral("with nothing printed")
                          : QStringLiteral("after printing:\n%1").arg((err + u'\n' + out).trimmed().right(4000))));
    }
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    auto m = line.match(out);
    if (!m.hasMatch())
        fail(QStringLiteral("the raw reader said: ") + out);
    return m;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void parseArgs(const QStringList& args, CommonOptions& common, std::vector<Option> own, const QString& usage)
{
    std::vector<Option> options = {{"--runs", &common.runs}, {"--server", &common.server}, {"--sql", &common.sqlDir}};
    options.insert(options.end(), own.begin(), own.end());
    for (int i = 1; i < args.size(); ++i) {
        const Option* found = nullptr;
        for (const Option& o : options)
            if (args[i] == QLatin1String(o.name))
                found = &o;
        if (!found || i + 1 >= args.size())
            fail(usage);
        const QString& value = args[++i];
        if (int* const* n = std::get_if<int*>(&found->target))
            **n = value.toInt();
        else
            *std::get<QString*>(found->target) = value;
    }
}

namespace {

void benchSelect(TJTable& t, TJClient& c, const QString& sql, const std::vector<TQueryParam>& params)
{
    t.JClient = &c;
    t.setSqlText(sql);
    for (const TQueryParam& p : params)
        t.addQueryParam(p);
    t.selectFromDB(kTimeoutSec);
}

} // namespace

int selectCount(TJClient& c, const QString& sql, const std::vector<TQueryParam>& params)
{
    TJTable t;
    benchSelect(t, c, sql, params);
    return int(t.field(0)->asInteger());
}

double timedFetch(TJClient& client, const QString& sql, int expected, const std::vector<TQueryParam>& params)
{
    QElapsedTimer timer;
    timer.start();
    TJTable table;
    benchSelect(table, client, sql, params);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (table.recordCount() != expected)
        fail(QStringLiteral("fetched %1 rows of %2").arg(table.recordCount()).arg(expected));
    return seconds;
}

void processEventsUntil(QObject* filter, const std::function<bool()>& done, const QString& failure)
{
    QCoreApplication::instance()->installEventFilter(filter);
    const QDeadlineTimer deadline(600000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::instance()->removeEventFilter(filter);
    if (!done())
        fail(failure);
}

CommonOptions parseRunsAndRows(const QStringList& args, const char* program, int& rows)
{
    CommonOptions o;
    parseArgs(args, o, {{"--rows", &rows}},
              QStringLiteral("usage: %1 [--runs K] [--rows N] [--server PATH] [--sql DIR]").arg(QLatin1String(program)));
    if (o.runs < 1 || rows < 1)
        fail(QStringLiteral("--runs and --rows must be positive"));
    return o;
}

void compareWithBareFetch(int runs, const char* what, const std::function<double()>& bareFetch,
                          const std::function<double()>& form,
                          const std::function<void(int run, double form, double bare)>& line)
{
    std::vector<double> forms, bares, ratios;
    for (int run = 1; run <= runs; ++run) {
        double f = 0, b = 0;
        inTurns(run, [&] { b = bareFetch(); }, [&] { f = form(); });
        forms.push_back(f);
        bares.push_back(b);
        ratios.push_back(f / b);
        line(run, f, b);
        std::fflush(stdout);
    }
    std::printf("\n== %d interleaved runs, medians: %s %.3f s, bare fetch %.3f s, ratio %.2f (min %.2f, max %.2f)\n",
                runs, what, median(forms), median(bares), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

} // namespace zx::bench
