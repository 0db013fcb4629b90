#include "testsupport/ServerFixture.h"
#include "testsupport/TestPaths.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace zx::test {

namespace {
// Creating the database runs every script; under the sanitizers on a machine
// busy with builds that has taken minutes.
constexpr int kStartTimeoutMs = 300000;
constexpr int kStopTimeoutMs = 30000;
} // namespace

// Out of line, so that this library's own helpers (SharedServer, ServerSuite)
// find the same program as the tests that include the header.
QString DefaultServerBinary()
{
    const QString fromEnv = qEnvironmentVariable("ZX_SERVER_BINARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return zx::test::BinaryDir() + QStringLiteral("/appserver/main/zx-server");
}

ServerProcess::ServerProcess(QString binary) : m_binary(std::move(binary)), m_startTimeoutMs(kStartTimeoutMs) {}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QByteArray ServerProcess::output()
{
    if (m_process)
        m_output += m_process->readAll();
    return m_output;
}

bool ServerProcess::start(const QStringList& extraArgs, bool demo)
{
    stop();
    m_error.clear();
    m_output.clear();
    m_port = 0;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir->errorString();
        return false;
    }
    QStringList args{QStringLiteral("--data"), m_dir->path(), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--listen"), host()};
    if (demo)
        args << QStringLiteral("--demo");
    // ZX_DEMO_TODAY makes every demo of the run as if on that day, so that the
    // suite can be run on a month's or a year's last day; a test's own
    // --today among extraArgs comes later and wins.
    if (demo && qEnvironmentVariableIsSet("ZX_DEMO_TODAY"))
        args << QStringLiteral("--today") << qEnvironmentVariable("ZX_DEMO_TODAY");
    // Tests step the simulated devices rather than wait for them; a later
    // --device-delay among extraArgs wins.
    args << QStringLiteral("--device-delay") << QStringLiteral("0");
    // Nor does a demo task start by its timetable in the middle of a test.
    args << QStringLiteral("--no-timetables");
    args << extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = m_environment ? *m_environment : QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!m_leakCheck && !sanitizer.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral(":detect_leaks=0"));
    m_process->setProcessEnvironment(environment);
    // A test program that crashes or is killed by ctest's timeout never gets
    // to stop() its server; without this the server outlives the run, holding
    // its port and its database. Servers are started from the test's main
    // thread, which lives as long as the program.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(m_binary, args);
    if (!m_process->waitForStarted(kStopTimeoutMs)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(m_binary, m_process->errorString());
        m_process.reset();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on [^\\s]+:(\\d+)"));
    const QDeadlineTimer deadline(m_startTimeoutMs);
    while (!deadline.hasExpired()) {
        const auto m = listening.match(QString::fromLocal8Bit(output()));
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return true;
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        m_process->waitForReadyRead(200);
    }
    m_error = QStringLiteral("zx-server did not come up:\n") + QString::fromLocal8Bit(output());
    stop();
    return false;
}

int ServerProcess::stop()
{
    if (!m_process)
        return -1;
    int code = -1;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(kStopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(kStopTimeoutMs);
        } else if (m_process->exitStatus() == QProcess::NormalExit) {
            code = m_process->exitCode();
        }
    } else if (m_process->exitStatus() == QProcess::NormalExit) {
        code = m_process->exitCode();
    }
    output();
    m_process.reset();
    return code;
}

namespace {
std::unique_ptr<ServerProcess>& sharedServer()
{
    static std::unique_ptr<ServerProcess> server;
    return server;
}
} // namespace

ServerProcess& SharedServer()
{
    auto& server = sharedServer();
    if (!server) {
        // One attempt: a server that failed to come up fails every test that
        // wanted it quickly instead of waiting out the start again.
        server = std::make_unique<ServerProcess>();
        server->start();
    }
    return *server;
}

void StopSharedServer()
{
    // Before the application object goes: the process object needs it.
    sharedServer().reset();
}

} // namespace zx::test
