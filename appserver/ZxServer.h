#pragma once

#include "appserver/BackgroundJobs.h"
#include "appserver/EventNotices.h"
#include "appserver/FaultSwitches.h"
#include "appserver/ServerConnection.h"
#include "appserver/TaskRunner.h"
#include "appserver/simulator/fleet/FleetActivity.h"
#include "appserver/simulator/mail/MailOutbox.h"
#include "appserver/simulator/KernelSimulator.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace zx {

struct TServerConfig {
    QString dataDir;           // holds zx.fdb (unless databaseTarget is given) and files/
    QString databaseTarget;    // "host:path" of a Firebird server; empty: dataDir/zx.fdb embedded
    QString schemaDir;         // *.sql run when the database is created
    QString demoDir;           // demo rows, run after the schema when demo is set
    bool demo = false;
    QDate demoToday;           // for tests: the day a new demo's history ends on; invalid: today
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = 7001;       // 0: any free port (see TZxServer::port)
    QString version = QStringLiteral("1.0.0"); // a trailing "+" marks a shared server
    QString minClientVersion;
    int serverId = 1;
    QString updateFile;        // the program update handed out to clients; empty: none
    QString updateVersion;     // its version, offered by kind 58 to older clients; empty: none
    QString demoHelpZip;       // the demo's help archive, copied into files/zx with the demo rows

    // A database found in the data folder may have grown since its indexes
    // were counted, so its statistics are counted again at start (a second
    // or so for each start). A test's copy of a database made moments ago
    // has nothing new to count.
    bool refreshStatistics = true;
    // A database found in the data folder may come from an older server or
    // have had document tables changed since, so its journal and numbering
    // triggers and journal rows are checked at start (most of a start on
    // the demo). A test's copy of a database this program made has them.
    bool checkDocumentMachinery = true;
    // For tests only: the fault switches answer, and the call record is kept.
    bool faults = false;
    bool record = false;
    // For tests: request 4 tells that the server is shared by several
    // customers, whatever the version says.
    bool sharedServer = false;
    // How long a device takes to do on its own what a command set off (a
    // rebooted terminal coming back on line...); 0: only when stepped
    // (stepDevices, or the control text "devices").
    int deviceDelayMs = 0;
    // zx-server --support: the support desk's staff answer new requests
    // after deviceDelayMs, or when the devices are stepped.
    bool supportDesk = false;
    // For tests: the background jobs (a saved roll-up's run) wait until they
    // are stepped (stepJobs, or the control text "jobs"), so that a test sees
    // what is shown meanwhile.
    bool stepJobs = false;
    // Tasks start by their timetables (tbStep.nextStart, Startup): zx-server
    // does, the servers of tests only when they ask. With stepTasks the
    // runner goes on only when stepped (stepTasks(), or the control text
    // "tasks[,at=...]"), on a clock the steps set.
    bool taskTimetables = false;
    bool stepTasks = false;
    // Simulated fleet activity (see TFleetActivity): off unless asked for.
    // Its ticks come by themselves only while the devices act by themselves
    // (deviceDelayMs > 0); otherwise they are stepped (stepFleetActivity, or
    // the control text "fleet"), so nothing races a test's steps.
    bool fleetActivity = false;
    uint32_t fleetSeed = 1;
    int fleetTickMs = 5000;
    // New terminals and machines arrive now and then (TFleetActivity::setArrivals).
    bool fleetArrivals = false;
    // For tests: the moment of each tick of the fleet activity, so that two
    // servers with one seed make the same changes however long their steps
    // take; empty: the database's time.
    TFleetActivity::TClock fleetClock;

    // Each client opens several connections (every background worker has its
    // own); beyond the cap a new one is refused in its handshake.
    int maxConnections = 200;
    // Uploads (request kind 30) larger than this are refused; 0: no cap.
    qint64 maxUploadBytes = 0;
    // A batch's work is cancelled after this; above the client's longest wait.
    int statementTimeoutSec = 3900;
    TStatementLimits statementLimits;
    // A request frame's bytes and the memory of its values; files of up to
    // 10 MB travel inside frames.
    qint64 maxFrameBytes = qint64(64) << 20;
    // The engine parses by recursion: enough stack for the deepest admitted
    // statement under the sanitizers too.
    size_t threadStackBytes = size_t(256) << 20;
    TLoginThrottle::TPolicy loginPolicy;
    // The whole handshake of a new connection, however its bytes trickle in.
    int handshakeTimeoutSec = 30;
    // Answers of queries alone that grow past this many bytes go out in
    // chunks as the rows are fetched.
    qint64 streamThreshold = TAnswerStream::kDefaultThreshold;
    // Prints where the making of each answer of rows spent its time.
    bool answerTimings = false;
};

// The development application server: a listener on one address and port,
// one thread and one database attachment per client connection.
class TZxServer {
public:
    explicit TZxServer(TServerConfig config);
    ~TZxServer(); // stops
    TZxServer(const TZxServer&) = delete;
    TZxServer& operator=(const TZxServer&) = delete;

    // Creates the data folder and the database on first use, then listens.
    // Raises zx::Error when either fails.
    void start();
    // Closes the listener and every connection and waits for their threads.
    void stop();

    quint16 port() const { return m_port; }
    const TServerConfig& config() const { return m_config; }
    QString databaseTarget() const;
    TFaultSwitches& faults() { return m_faults; }
    TKernelSimulator& kernel() { return m_kernel; }
    // Every pending device event now, each in a transaction of its own;
    // returns how many ran. Raises zx::Error when the database is out of reach.
    int stepDevices();
    // Draws ticks of the fleet activity and runs their events, each in a
    // transaction of its own; returns how many ran. Raises zx::Error when the
    // activity is off or the database is out of reach.
    int stepFleetActivity(int ticks);
    // Null when the activity is off.
    TFleetActivity* fleetActivity() { return m_fleet.get(); }
    // Runs every queued background job now and waits for the one under way;
    // returns how many it ran. Raises zx::Error when the database is out of
    // reach or the server is not started.
    int stepJobs();
    // Null until started.
    TBackgroundJobs* jobs() { return m_jobs.get(); }
    // The task runner; null until started.
    TTaskRunner* tasks() { return m_tasks.get(); }
    // Moves the runner's clock to at (when given) and runs what is due;
    // returns how many attempts ran. Needs stepTasks.
    int stepTasks(const std::optional<QDateTime>& at = std::nullopt);

    // Connections accepted so far, and those still open.
    int connectionCount() const;
    int activeConnections() const;
    // Waits (real time) until pred holds; false when it did not within ms.
    bool waitFor(const std::function<bool()>& pred, int ms = 10000) const;

    // The embedded database of a data folder and its subfolders for files.
    static QString databasePath(const QString& dataDir);
    static QString filesDir(const QString& dataDir);
    // The embedded engine's lock folder of a server that is the only one of
    // its process (zx-server): inside its data folder, where no other process
    // on the machine takes a lock that could freeze it.
    static QString lockFolder(const QString& dataDir);
    // Creates what start() needs: folders and, when missing, the database;
    // true when it made the database. A local database is made under its
    // unfinished name (unfinishedPath) and takes its own name only whole; an
    // unfinished one a killed start left is made again.
    static bool prepareData(const TServerConfig& config);
    // The name a database has while it is being made.
    static QString unfinishedPath(const QString& database);

private:
    struct TWorker {
        pthread_t thread{};
        bool started = false;
        int fd = -1;
        bool finished = false;
        bool counted = true; // false: a refusal, outside the cap
        std::function<void()> body;
    };

    // The fault switches' kernel failures, when the switches are on.
    TKernelSimulator::TFailures kernelFailures();
    TKernelSimulator::TTruncations kernelTruncations();
    void acceptLoop();
    void reapFinished();
    void startWorker(int fd, bool refusal);
    // The accept loop's answer to running out of descriptors.
    void acceptWithoutDescriptors();
    void warnOutOfDescriptors();
    // Runs the device events as they fall due, on an attachment of its own.
    void deviceLoop();
    // Queues a tick of the fleet activity every fleetTickMs.
    void fleetLoop();

    TServerConfig m_config;
    TFaultSwitches m_faults;
    // Kernel failures are fault switches too.
    TKernelSimulator m_kernel{kernelFailures(), kernelTruncations()};
    std::unique_ptr<TFleetActivity> m_fleet;
    // The server's mail, worked with the fleet activity's ticks and by tests.
    TMailOutbox m_mail;
    // The notifications of the notification setting, worked the same way.
    TEventNotices m_notices;
    std::unique_ptr<TBackgroundJobs> m_jobs;
    std::unique_ptr<TTaskRunner> m_tasks;
    TAttachmentRegistry m_attachments;
    std::unique_ptr<TLoginGate> m_logins;
    // Held from start to stop: the engine is loaded and its caches are warm
    // before the first client logs in.
    std::unique_ptr<TFbDatabase> m_warm;
    TConnectionContext m_context;
    std::atomic<bool> m_stopping{false};
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_spareFd = -1; // given up when descriptors run out
    int m_descriptorCeiling = 0; // connections take descriptors below it
    std::atomic<bool> m_warnedDescriptors{false};
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::thread m_devices;
    std::thread m_fleetTicks;
    std::mutex m_deviceMutex;
    std::condition_variable m_deviceWake;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::list<TWorker> m_workers;
    int m_accepted = 0;
    int m_active = 0;
    int m_refusing = 0;
};

} // namespace zx
