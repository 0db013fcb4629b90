#pragma once

#include "appserver/FaultSwitches.h"
#include "appserver/KernelSimulator.h"
#include "appserver/ServerConnection.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zx {

struct TServerConfig {
    QString dataDir;           // holds zx.fdb (unless databaseTarget is given) and files/
    QString databaseTarget;    // "host:path" of a Firebird server; empty: dataDir/zx.fdb embedded
    QString schemaDir;         // *.sql run when the database is created
    QString demoDir;           // demo rows, run after the schema when demo is set
    bool demo = false;
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = 7001;       // 0: any free port (see TZxServer::port)
    QString version = QStringLiteral("1.0.0"); // a trailing "+" marks a shared server
    QString minClientVersion;
    int serverId = 1;
    QString updateFile;        // the program update handed out to clients; empty: none
    // Answers of queries alone that grow past this many bytes go out in
    // chunks as the rows are fetched.
    qint64 streamThreshold = TAnswerStream::kDefaultThreshold;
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

    // Connections accepted so far, and those still open.
    int connectionCount() const;
    int activeConnections() const;
    // Waits (real time) until pred holds; false when it did not within ms.
    bool waitFor(const std::function<bool()>& pred, int ms = 10000) const;

    // The embedded database of a data folder and its subfolders for files.
    static QString databasePath(const QString& dataDir);
    static QString filesDir(const QString& dataDir);
    // Creates what start() needs: folders and, when missing, the database.
    static void prepareData(const TServerConfig& config);

private:
    struct TWorker {
        std::thread thread;
        int fd = -1;
        bool finished = false;
    };

    void acceptLoop();
    void reapFinished();

    TServerConfig m_config;
    TFaultSwitches m_faults;
    TKernelSimulator m_kernel{&m_faults};
    TAttachmentRegistry m_attachments;
    // Held from start to stop: the engine is loaded and its caches are warm
    // before the first client logs in.
    std::unique_ptr<TFbDatabase> m_warm;
    TConnectionContext m_context;
    std::atomic<bool> m_stopping{false};
    int m_listenFd = -1;
    int m_wakeFd = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::list<TWorker> m_workers;
    int m_accepted = 0;
    int m_active = 0;
};

} // namespace zx
