/*
 * Turns the command line into a TServerConfig, starts the server with it and keeps the process
 * alive until a stop signal. Options are checked before the engine is touched, so a bad one ends
 * the program with nothing made on disk. A watch thread then covers the start: it alone takes the
 * stop signals and ends the process if the engine goes quiet. Once everything listens, main tells
 * the watch so and waits on it for the signal, then stops the promotions, the server and the
 * engine in that order, with a detached thread bounding how long that may take.
 */
#include "appserver/PromotionsHttp.h"
#include "appserver/ZxServer.h"
#include "appserver/base/FbDatabase.h"
#include "core/text/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace zx;

namespace {

// A stop that takes longer ends the process without waiting.
constexpr int kStopGraceMs = 1500;
// How long the engine may keep one call of the start before it is given up.
constexpr int kDefaultStartBoundSec = 60;

// Picks the folder of the SQL scripts: the one given with --sql as it stands, else the source tree
// for a program run from its build folder, else the installed share folder. It asks for the
// program's own folder, so the QCoreApplication must exist by then.
QString sqlRoot(const QString& given)
{
    if (!given.isEmpty())
        return given;
    const QString programDir = QCoreApplication::applicationDirPath();
    // Only the program of the build tree reads the source tree: an installed
    // one that fell back to it would hide a broken install on the machine it
    // was built on, and find nothing anywhere else.
    const QString buildDir = QFileInfo(QStringLiteral(ZX_APPSERVER_BUILD_DIR)).canonicalFilePath();
    // Both sides are canonical, so a symbolic link on the way to the program does not hide a
    // match. On a machine without the build folder the right side comes out empty and cannot
    // match.
    if (QFileInfo(programDir).canonicalFilePath() == buildDir)
        return QStringLiteral(ZX_APPSERVER_SOURCE_DIR);
    // Relative to the program, so the installed tree can be moved as a whole: a program in
    // /opt/zx/bin reads /opt/zx/share/zx/appserver.
    return QDir::cleanPath(programDir + QStringLiteral("/../share/zx/appserver"));
}

// The demo's help archive: made beside the program of the build tree,
// installed with the demo scripts.
QString demoHelpZip(const QString& sqlRootDir)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString buildDir = QFileInfo(QStringLiteral(ZX_APPSERVER_BUILD_DIR)).canonicalFilePath();
    if (QFileInfo(programDir).canonicalFilePath() == buildDir)
        return QDir(programDir).absoluteFilePath(QStringLiteral("zx_ru.zip"));
    // Follows the scripts' root, so an installed program given --sql looks for the archive under
    // that folder too.
    return QDir(sqlRootDir).absoluteFilePath(QStringLiteral("demo/zx_ru.zip"));
}

// Takes Ctrl+C and SIGTERM from the first moment on, the start included. A
// start may wait on the engine for ever (a lock another process holds), and
// then nothing else in the process would answer them. While the server
// starts, a stop signal ends the process at once, and so does an engine that
// has come back from none of its calls for the bound: the many statements of
// a new database's scripts may take minutes together under the sanitizers on
// a busy machine, one call never does. Once the server listens, the signal
// is handed to main for an orderly stop.
class TStartWatch {
public:
    // abandon(why, exit code) ends the process.
    TStartWatch(const sigset_t& stopSignals, int boundSec, std::function<void(const QString&, int)> abandon)
        : m_signals(stopSignals), m_boundSec(boundSec), m_abandon(std::move(abandon))
    {
        // Started in the body, after all members are initialised, since run uses the mutex and the
        // state at once.
        m_thread = std::thread([this] { run(); });
    }
    // Also runs when main gives up early, so the thread never outlives the objects its callback
    // refers to. The lock is let go before the join: run needs it to see Done, which takes it at
    // most about one 100 ms step. If run has already handed over a signal, the join returns at
    // once.
    ~TStartWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_state = TState::Done;
        }
        m_thread.join();
    }
    // The thread holds a pointer to this very object, so it can be neither copied nor moved.
    TStartWatch(const TStartWatch&) = delete;
    TStartWatch& operator=(const TStartWatch&) = delete;

    // Call once everything listens. From then on the bound on the engine no longer applies, and a
    // signal wakes waitForStop instead of ending the process.
    void started()
    {
        const std::lock_guard lock(m_mutex);
        m_state = TState::Running;
    }
    // The signal that asked for the stop.
    int waitForStop()
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before sleeping, so a signal that came between started and this
        // call is not lost. There is no time limit: without a signal the wait goes on.
        m_changed.wait(lock, [this] { return m_signal != 0; });
        return m_signal;
    }

private:
    // Moves only forward, from Starting to Running to Done, or straight from Starting to Done when
    // main returns before the server is up.
    enum class TState { Starting, Running, Done };

    // The watch loop: it waits a step for a signal, then acts on the state under the lock. It ends
    // by returning on Done, by handing a signal to waitForStop, or with the process itself through
    // m_abandon.
    void run()
    {
        using Clock = std::chrono::steady_clock;
        TFbDatabase::takeEngineReturned();
        // Start of the present quiet stretch, moved on each time the engine is seen to have
        // returned. The steady clock keeps a change of the system time from using up the bound or
        // stretching it.
        Clock::time_point quietSince = Clock::now();
        for (;;) {
            // A tenth of a second: it sets how late a change of state or a passed bound may be
            // noticed, while a signal ends the wait at once.
            const timespec step{0, 100 * 1000 * 1000};
            // Gives the signal's number, or -1 when the step runs out or the wait is interrupted,
            // hence the tests for more than 0 below. It relies on the signals being blocked in all
            // threads, which main sees to before it starts any.
            const int signal = sigtimedwait(&m_signals, nullptr, &step);
            // Locked only after the wait, so started and the destructor are not held up for a
            // whole step.
            std::unique_lock lock(m_mutex);
            if (m_state == TState::Done)
                return;
            // The first signal ends this thread. The signals stay blocked, so a second Ctrl+C
            // during the stop does nothing; the grace period in main bounds that stop.
            if (signal > 0 && m_state == TState::Running) {
                m_signal = signal;
                m_changed.notify_all();
                return;
            }
            // Running without a signal: keep waiting, and let the engine be silent as long as it
            // likes.
            if (m_state != TState::Starting)
                continue;
            if (signal > 0) {
                lock.unlock();
                // The usual shell convention for an end by signal: 130 for SIGINT (2), 143 for
                // SIGTERM (15).
                m_abandon(QStringLiteral("stopped while starting"), 128 + signal);
            }
            // Any return of the engine starts the count afresh. With a bound of 60 s, a thousand
            // statements of one second each pass, while a single one of 61 s is given up.
            if (TFbDatabase::takeEngineReturned()) {
                // A bound of 0 switches the check in the next branch off; signals are still
                // answered.
                quietSince = Clock::now();
            } else if (m_boundSec > 0 && Clock::now() - quietSince >= std::chrono::seconds(m_boundSec)) {
                lock.unlock();
                m_abandon(QStringLiteral("cannot open the database: the database engine has not answered for %1 s")
                              .arg(m_boundSec),
                          1);
            }
        }
    }

    const sigset_t m_signals;
    const int m_boundSec;
    // Called on the watch thread, not on main's, and without the lock. It must not return, for run
    // would simply go on with its loop.
    const std::function<void(const QString&, int)> m_abandon;
    // Guards m_state and m_signal, which both threads use. The members above are const and are
    // read without it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    TState m_state = TState::Starting;
    // 0 until a signal arrives while Running; waitForStop takes any other value as its answer.
    int m_signal = 0;
    std::thread m_thread;
};

} // namespace

// Exit codes: 2 for an option refused by the checks here, 1 for a start that failed, 128 plus the
// signal for one stopped on the way, and 0 after a stop, even one that did not wait for the
// engine.
int main(int argc, char** argv)
{
    // Ctrl+C and SIGTERM are taken by the start watch below; every thread
    // started from here on inherits the mask, so none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zx-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development application server of Zorvix."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder (database and files)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port, 0 for any free one."),
                                  QStringLiteral("PORT"), QStringLiteral("7001"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                    QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Add the demo rows to a new database."));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Database on a Firebird server."),
                                QStringLiteral("host:path"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Server version announced to clients (\"+\": shared server)."),
                                     QStringLiteral("V"), QStringLiteral("1.0.0"));
    const QCommandLineOption minClient(QStringLiteral("min-client-version"),
                                       QStringLiteral("Older clients are told to update."), QStringLiteral("V"));
    const QCommandLineOption serverId(QStringLiteral("server-id"), QStringLiteral("Server id announced to clients."),
                                      QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("Folder holding schema/ and demo/ scripts."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption faults(QStringLiteral("faults"),
                                    QStringLiteral("For tests: turn the fault switches on (--fault, and request "
                                                   "kind 65000 from loopback)."));
    // May be given several times: all its values are applied together just before the server
    // starts.
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Fault switch for tests, with --faults: delay=MS, stall=MS, "
                                                  "drop[,after=BYTES], fail (each with "
                                                  ",kind=K and ,times=N; fail ends with ,text=TEXT), "
                                                  "refuse[=TEXT], update."),
                                   QStringLiteral("FAULT"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("For tests: keep a record of the requests received "
                                                   "(passwords masked, bounded in size)."));
    const QCommandLineOption shared(QStringLiteral("shared-server"),
                                    QStringLiteral("For tests: tell clients (request 4) that the server is shared "
                                                   "by several customers."));
    const QCommandLineOption stepTasks(
        QStringLiteral("step-tasks"),
        QStringLiteral("For tests, with --faults: tasks run, by their timetables too, only when a test steps them, "
                       "on a clock the steps set (control text \"tasks[,at=YYYY-MM-DDThh:mm:ss]\" of request kind "
                       "65000)."));
    const QCommandLineOption noTimetables(QStringLiteral("no-timetables"),
                                          QStringLiteral("Tasks start only when a client starts them, never by "
                                                         "their timetables."));
    const QCommandLineOption stepJobs(QStringLiteral("step-jobs"),
                                      QStringLiteral("For tests, with --faults: background jobs (the run of a saved "
                                                     "database roll-up) wait until a test steps them (control text "
                                                     "\"jobs\" of request kind 65000)."));
    // The default comes from a fresh TServerConfig, here and in several options below, so the help
    // and the parsed value follow the struct when it changes.
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Connections open at once; more are refused."),
                                            QStringLiteral("N"), QString::number(TServerConfig().maxConnections));
    const QCommandLineOption maxUpload(QStringLiteral("max-upload"),
                                       QStringLiteral("Largest file a client may upload, in bytes (0: no cap)."),
                                       QStringLiteral("BYTES"), QStringLiteral("0"));
    const QCommandLineOption statementTimeout(
        QStringLiteral("statement-timeout"), QStringLiteral("Seconds after which a request's work is cancelled."),
        QStringLiteral("SEC"), QString::number(TServerConfig().statementTimeoutSec));
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("Program update handed out to clients that ask for one."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption updateVersion(
        QStringLiteral("update-version"),
        QStringLiteral("Version of the --update program, offered (request 58) to clients older than it."),
        QStringLiteral("V"));
    // Has no default value of its own, only a mention in the help: the config's threshold is
    // replaced only when the option is given.
    const QCommandLineOption streamThreshold(
        QStringLiteral("stream-threshold"),
        QStringLiteral("Answers of queries alone that grow past this many bytes are streamed (default %1).")
            .arg(TAnswerStream::kDefaultThreshold),
        QStringLiteral("BYTES"));
    const QCommandLineOption answerTimings(
        QStringLiteral("answer-timings"),
        QStringLiteral("Print, for every answer that carries rows, where its making spent its time: the "
                       "engine's fetches, their encoding, the waits for the client and the sending (bench/fetch "
                       "reads it)."));
    const QCommandLineOption deviceDelay(
        QStringLiteral("device-delay"),
        QStringLiteral("Milliseconds the simulated devices take to do on their own what a command set off (a "
                       "rebooted terminal comes back on line, an offline terminal answers a balance request); 0: "
                       "only when a test steps them (control text \"devices\" of request kind 65000)."),
        QStringLiteral("MS"), QStringLiteral("20000"));
    const QCommandLineOption fleetActivity(
        QStringLiteral("fleet-activity"),
        QStringLiteral("Simulate a living fleet: terminals drop off line and come back, machines fail and get "
                       "repaired, sales come in, audits bring posted service documents and cash, machines are "
                       "loaded and collected, SIM balances and GSM signals drift, and the server's mail goes out "
                       "(tests step the mail alone with the control text \"mail\"). Off by default. It acts every "
                       "--fleet-tick while the devices act by themselves; with --device-delay 0 only when a test "
                       "steps it (control text \"fleet[,ticks=N]\" of request kind 65000)."));
    const QCommandLineOption fleetSeed(QStringLiteral("fleet-seed"),
                                       QStringLiteral("Seed of the simulated fleet activity: the same seed makes the "
                                                      "same changes tick by tick (default %1).")
                                           .arg(TServerConfig().fleetSeed),
                                       QStringLiteral("N"), QString::number(TServerConfig().fleetSeed));
    const QCommandLineOption fleetTick(QStringLiteral("fleet-tick"),
                                       QStringLiteral("Milliseconds between ticks of the simulated fleet activity "
                                                      "(default %1).")
                                           .arg(TServerConfig().fleetTickMs),
                                       QStringLiteral("MS"), QString::number(TServerConfig().fleetTickMs));
    const QCommandLineOption fleetArrivals(
        QStringLiteral("fleet-arrivals"),
        QStringLiteral("With --fleet-activity: now and then a new terminal registers itself, and a tick or so later "
                       "it is bound to a new machine."));
    const QCommandLineOption startTimeout(
        QStringLiteral("start-timeout"),
        QStringLiteral("Seconds the database engine may take over one step of the start (opening or creating the "
                       "database, one statement of its scripts) before the start is given up; 0: no bound "
                       "(default %1).")
            .arg(kDefaultStartBoundSec),
        QStringLiteral("SEC"), QString::number(kDefaultStartBoundSec));
    const QCommandLineOption today(
        QStringLiteral("today"),
        QStringLiteral("For tests, with --demo: the day a new demo database's history ends on (default: today)."),
        QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption promotions(
        QStringLiteral("promotions"),
        QStringLiteral("Also serve this folder's promotions (version.txt, pages, pictures) over HTTP."),
        QStringLiteral("DIR"));
    const QCommandLineOption promotionsPort(QStringLiteral("promotions-port"),
                                            QStringLiteral("TCP port of the promotions, 0 for any free one."),
                                            QStringLiteral("P"), QStringLiteral("0"));
    parser.addOptions({promotions, promotionsPort});
    const QCommandLineOption support(
        QStringLiteral("support"),
        QStringLiteral("Run the provider's support desk instead: the server's tables and the desk's own "
                       "(support/*.sql, its demo support/demo/*.sql with --demo); the staff answer new requests "
                       "after --device-delay, or when the devices are stepped. Give it a data folder of its own."));
    parser.addOption(support);
    parser.addOptions({today, data, port, listen, demo, db, version, minClient, serverId, sql, faults, fault, record,
                       shared, maxConnections, statementTimeout, update, updateVersion, streamThreshold, answerTimings,
                       deviceDelay, fleetActivity, fleetSeed, fleetTick, stepJobs, maxUpload, startTimeout, stepTasks, noTimetables,
                       fleetArrivals});
    // Ends the process itself for --help and for an unknown option, so nothing below runs then.
    parser.process(app);

    if (!parser.isSet(data)) {
        std::fprintf(stderr, "zx-server: --data DIR is required\n");
        return 2;
    }
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // A minus sign or other text already fails the conversion, while 70000 passes it and is caught
    // by the range. Port 0 is let through and means any free one.
    if (!portOk || portNumber > 65535) {
        std::fprintf(stderr, "zx-server: bad port \"%s\"\n", qPrintable(parser.value(port)));
        return 2;
    }

    // Tasks held back for a test move only by request kind 65000, which --faults turns on; without
    // it they would never run. The same goes for --step-jobs below.
    if (parser.isSet(stepTasks) && !parser.isSet(faults)) {
        std::fprintf(stderr, "zx-server: --step-tasks needs --faults\n");
        return 2;
    }
    if (parser.isSet(stepJobs) && !parser.isSet(faults)) {
        std::fprintf(stderr, "zx-server: --step-jobs needs --faults\n");
        return 2;
    }
    if (parser.isSet(fault) && !parser.isSet(faults)) {
        std::fprintf(stderr, "zx-server: --fault needs --faults\n");
        return 2;
    }
    bool capOk = false;
    const int cap = parser.value(maxConnections).toInt(&capOk);
    bool timeoutOk = false;
    const int timeout = parser.value(statementTimeout).toInt(&timeoutOk);
    bool uploadOk = false;
    const qint64 uploadCap = parser.value(maxUpload).toLongLong(&uploadOk);
    // 0 is allowed and means no cap. The value is read as 64 bits, so caps beyond 2 GB can be
    // given.
    if (!uploadOk || uploadCap < 0) {
        std::fprintf(stderr, "zx-server: bad --max-upload\n");
        return 2;
    }
    // At least one connection is required, since a cap of 0 would turn all clients away. The
    // timeout may be 0 but not negative.
    if (!capOk || cap < 1 || !timeoutOk || timeout < 0) {
        std::fprintf(stderr, "zx-server: bad --max-connections or --statement-timeout\n");
        return 2;
    }

    bool startBoundOk = false;
    const int startBoundSec = parser.value(startTimeout).toInt(&startBoundOk);
    if (!startBoundOk || startBoundSec < 0) {
        std::fprintf(stderr, "zx-server: bad --start-timeout \"%s\"\n", qPrintable(parser.value(startTimeout)));
        return 2;
    }

    bool delayOk = false;
    const int devicesMs = parser.value(deviceDelay).toInt(&delayOk);
    if (!delayOk || devicesMs < 0) {
        std::fprintf(stderr, "zx-server: bad --device-delay \"%s\"\n", qPrintable(parser.value(deviceDelay)));
        return 2;
    }

    // These options only shape the simulated fleet, so without it they are refused rather than
    // silently ignored.
    if ((parser.isSet(fleetSeed) || parser.isSet(fleetTick) || parser.isSet(fleetArrivals))
        && !parser.isSet(fleetActivity)) {
        std::fprintf(stderr, "zx-server: --fleet-seed, --fleet-tick and --fleet-arrivals need --fleet-activity\n");
        return 2;
    }
    bool seedOk = false;
    const uint seedValue = parser.value(fleetSeed).toUInt(&seedOk);
    bool tickOk = false;
    const int tickMs = parser.value(fleetTick).toInt(&tickOk);
    // Any unsigned seed will do, 0 included, but a tick lasts at least one millisecond.
    if (!seedOk || !tickOk || tickMs < 1) {
        std::fprintf(stderr, "zx-server: bad --fleet-seed or --fleet-tick\n");
        return 2;
    }

    bool promotionsPortOk = false;
    const uint promotionsPortNumber = parser.value(promotionsPort).toUInt(&promotionsPortOk);
    if (!promotionsPortOk || promotionsPortNumber > 65535) {
        std::fprintf(stderr, "zx-server: bad --promotions-port \"%s\"\n", qPrintable(parser.value(promotionsPort)));
        return 2;
    }
    if (parser.isSet(promotionsPort) && !parser.isSet(promotions)) {
        std::fprintf(stderr, "zx-server: --promotions-port needs --promotions\n");
        return 2;
    }
    // Looked at before the database is opened, so a mistyped folder costs no start and leaves no
    // new database behind.
    if (parser.isSet(promotions) && !QFileInfo(parser.value(promotions)).isDir()) {
        std::fprintf(stderr, "zx-server: the promotions folder \"%s\" does not exist\n",
                     qPrintable(parser.value(promotions)));
        return 2;
    }

    TServerConfig config;
    config.deviceDelayMs = devicesMs;
    config.fleetActivity = parser.isSet(fleetActivity);
    config.fleetSeed = seedValue;
    config.fleetArrivals = parser.isSet(fleetArrivals);
    config.fleetTickMs = tickMs;
    config.faults = parser.isSet(faults);
    config.record = parser.isSet(record);
    config.stepJobs = parser.isSet(stepJobs);
    // The one switch that is turned round: timetables run unless --no-timetables is given.
    config.taskTimetables = !parser.isSet(noTimetables);
    config.stepTasks = parser.isSet(stepTasks);
    config.sharedServer = parser.isSet(shared);
    config.maxConnections = cap;
    config.maxUploadBytes = uploadCap;
    config.statementTimeoutSec = timeout;
    // Made absolute against the current folder, as are the paths derived from it: the lock folder
    // and the database file.
    config.dataDir = QDir(parser.value(data)).absolutePath();
    config.databaseTarget = parser.value(db);
    const QString root = sqlRoot(parser.value(sql));
    config.schemaDir = QDir(root).absoluteFilePath(QStringLiteral("schema"));
    config.demoDir = QDir(root).absoluteFilePath(QStringLiteral("demo"));
    if (parser.isSet(support)) {
        config.supportDesk = true;
        // The support desk needs both sets of tables, so its folder is added to the schema as a
        // second entry of a list, root/schema:root/support where the separator is a colon. The
        // demo folder is replaced instead: the desk has its own rows.
        config.schemaDir += QDir::listSeparator() + QDir(root).absoluteFilePath(QStringLiteral("support"));
        config.demoDir = QDir(root).absoluteFilePath(QStringLiteral("support/demo"));
    }
    config.demo = parser.isSet(demo);
    if (parser.isSet(today)) {
        config.demoToday = QDate::fromString(parser.value(today), Qt::ISODate);
        // A day that does not exist, such as 2023-02-30, gives an invalid date just as malformed
        // text does.
        if (!config.demoToday.isValid()) {
            std::fprintf(stderr, "zx-server: --today wants a date as YYYY-MM-DD\n");
            return 2;
        }
    }
    config.listenAddress = parser.value(listen);
    // The range check above leaves at most 65535, so the narrowing loses nothing.
    config.port = quint16(portNumber);
    config.version = parser.value(version);
    config.minClientVersion = parser.value(minClient);
    config.serverId = parser.value(serverId).toInt();
    if (parser.isSet(update))
        config.updateFile = QFileInfo(parser.value(update)).absoluteFilePath();
    config.updateVersion = parser.value(updateVersion);
    config.demoHelpZip = demoHelpZip(root);
    if (parser.isSet(streamThreshold)) {
        bool ok = false;
        config.streamThreshold = parser.value(streamThreshold).toLongLong(&ok);
        if (!ok || config.streamThreshold < 0) {
            std::fprintf(stderr, "zx-server: bad stream threshold \"%s\"\n", qPrintable(parser.value(streamThreshold)));
            return 2;
        }
    }

    config.answerTimings = parser.isSet(answerTimings);

    // The engine reads its lock folder at its first call, which comes later:
    // its library is loaded with the program, but nothing of it has run yet.
    const QString lockFolder = TZxServer::lockFolder(config.dataDir);
    try {
        TFbDatabase::setLockFolder(lockFolder);
    } catch (const Error& e) {
        std::fprintf(stderr, "zx-server: %s\n", qPrintable(e.message()));
        return 1;
    }

    // A database this start makes and does not see through goes with it, half
    // made or whole: the next start makes it afresh. (One the process did
    // not live to remove keeps its unfinished name, and the next start
    // knows it for what it is.)
    const QString databaseFile = TZxServer::databasePath(config.dataDir);
    // Filled only when the database is a local file that is not there yet. It must be worked out
    // before the server starts and creates the file; an existing database or one on a Firebird
    // server leaves it empty, and then the watch removes nothing.
    const QString newDatabase =
        config.databaseTarget.isEmpty() && !QFileInfo::exists(databaseFile) ? databaseFile : QString();
    // Declared after the strings its callback refers to and before the server, so it is destroyed
    // after the server: on a failed start the watch still covers the server's own destruction.
    TStartWatch watch(stopSignals, startBoundSec, [&](const QString& why, int code) {
        std::fprintf(stderr, "zx-server: %s (the engine's lock folder: %s)\n", qPrintable(why),
                     qPrintable(QDir::toNativeSeparators(lockFolder)));
        if (!newDatabase.isEmpty()) {
            QFile::remove(newDatabase);
            // The start may be cut while the file still has its unfinished name or after it got
            // its final one, so both are removed.
            QFile::remove(TZxServer::unfinishedPath(newDatabase));
        }
        // _exit does not flush the streams, so the message could be lost without this when the
        // output goes to a file or a pipe.
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips destructors and exit handlers on purpose: the main thread may be stuck in the
        // engine, and an ordinary exit could wait on it.
        _exit(code);
    });

    TZxServer server(config);
    try {
        // Applied before the start, so the switches are in force for the very first client. An
        // Error from either call ends the program with code 1.
        server.faults().applyAll(parser.values(fault));
        server.start();
    } catch (const Error& e) {
        std::fprintf(stderr, "zx-server: %s\n", qPrintable(e.message()));
        return 1;
    }
    // Declared after the server, so it is destroyed first, the same order as in the stop below.
    std::unique_ptr<TPromotionsHttp> promotionsHttp;
    if (parser.isSet(promotions)) {
        promotionsHttp = std::make_unique<TPromotionsHttp>(QDir(parser.value(promotions)).absolutePath(),
                                                           config.listenAddress, quint16(promotionsPortNumber));
        try {
            promotionsHttp->start();
        } catch (const Error& e) {
            std::fprintf(stderr, "zx-server: %s\n", qPrintable(e.message()));
            // The server is already up here and has to be stopped by hand. The watch still counts
            // this as the start, so a signal or a silent engine ends the process even now.
            server.stop();
            TFbDatabase::shutdownEngine();
            return 1;
        }
    }
    // Comes before the lines printed below, so whoever waits for them and then sends a signal gets
    // the orderly stop and not the abrupt one.
    watch.started();
    if (promotionsHttp)
        std::printf("zx-server promotions on http://%s:%u/\n", qPrintable(config.listenAddress),
                    unsigned(promotionsHttp->port()));
    // Prints the port asked of the server, not the option's value: with --port 0 this is how a
    // caller learns the number.
    std::printf("zx-server listening on %s:%u\n", qPrintable(config.listenAddress), unsigned(server.port()));
    // Output to a pipe is held in a buffer, so a program waiting for these lines would not see
    // them without the flush.
    std::fflush(stdout);

    watch.waitForStop();
    // The engine returns from a cancelled statement at its next check, which
    // a long parse or sort may not reach soon: a stop never waits for it. The
    // database stays consistent as after any abrupt end of the process.
    // Once the engine has returned, the exit is left to finish: cutting it
    // would also cut the sanitizers' checks at exit and pass a leak as a clean
    // stop.
    static std::atomic<bool> engineReturned{false};
    // Detached, so a quick stop does not wait out the grace period: when main returns sooner, the
    // process ends and takes this thread with it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopGraceMs));
        // Set in time means the engine is done and only the exit is still running; this thread
        // then leaves it alone, however long it takes.
        if (engineReturned.load())
            return;
        std::printf("zx-server stopped without waiting for the engine\n");
        std::fflush(stdout);
        // Still 0: to the caller a stop cut short after 1500 ms counts as a stop, and only the
        // printed line tells the two apart.
        _exit(0);
    }).detach();
    if (promotionsHttp)
        promotionsHttp->stop();
    server.stop();
    // Last, after the server, whose work uses the engine. The grace period covers this call too.
    TFbDatabase::shutdownEngine();
    // Must follow the engine's shutdown and not precede it: set earlier, it would disarm the
    // thread above while the engine could still hang.
    engineReturned = true;
    std::printf("zx-server stopped\n");
    std::fflush(stdout);
    return 0;
}
