#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace zx::test {

// Where the zx-server program of this build is: ZX_SERVER_BINARY when set,
// else its place in the build tree.
QString DefaultServerBinary();

// zx-server run as a child process on a free loopback port, with a fresh
// database in a temporary folder; stopped with SIGTERM when the object goes.
// The demo database has the users "Admin" (empty password) and "ivanov"
// (password "123").
class ServerProcess {
public:
    explicit ServerProcess(QString binary = DefaultServerBinary());
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // extraArgs: further options, such as {"--fault", "delay=500"} or
    // {"--min-client-version", "6.0"}; the simulated devices act only when
    // stepped unless they hold a --device-delay. False when the server did not come
    // up; error() then tells why.
    bool start(const QStringList& extraArgs = {}, bool demo = true);
    // SIGTERM, then waits for the exit; returns the exit code (-1 when it had
    // to be killed or was not running).
    int stop();
    // For the starts that follow: the server's environment (the test's own
    // by default) and how long start() waits for it to listen.
    void setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }
    void setStartTimeout(int ms) { m_startTimeoutMs = ms; }
    // In a sanitized build the server's leak check at exit costs a second
    // (the engine's own caches are found and matched against the
    // suppressions), and only a test that reads stop()'s code sees its
    // verdict: it is off unless the test asks for it.
    void setLeakCheck(bool on) { m_leakCheck = on; }

    static QString host() { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }
    QString dataDir() const { return m_dir ? m_dir->path() : QString(); }
    const QString& error() const { return m_error; }
    // What the server wrote on stdout and stderr so far.
    QByteArray output();
    bool isRunning() const;

private:
    QString m_binary;
    std::optional<QProcessEnvironment> m_environment;
    int m_startTimeoutMs;
    bool m_leakCheck = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_output;
};

// One zx-server with the demo database for the tests of this program that
// only read the demo rows, so that they do not pay for a server each: started
// by the first call, stopped when the tests end. Tests that change shared rows,
// set fault switches or limits, or stop the server start a ServerProcess of
// their own. When it did not come up, isRunning() is false and error() says why.
ServerProcess& SharedServer();
// Called by the test program's main once the tests have run.
void StopSharedServer();

} // namespace zx::test
