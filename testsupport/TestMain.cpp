#include "testsupport/ServerFixture.h"

#include "testsupport/SuiteLabels.h"

#include "core/text/InterfaceLocale.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifdef ZX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

bool allDisabled(const ::testing::TestSuite& suite)
{
    for (int i = 0; i < suite.total_test_count(); ++i)
        if (std::strncmp(suite.GetTestInfo(i)->name(), "DISABLED_", 9) != 0)
            return false;
    return true;
}

// One line per suite for ctest's registration: "zx-suite <name> <labels>".
int listSuites()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (std::strncmp(suite.name(), "DISABLED_", 9) == 0 || allDisabled(suite))
            continue;
        std::printf("zx-suite %s %s\n", suite.name(), zx::test::LabelsOfSuite(suite.name()).c_str());
    }
    return 0;
}

// Every thread Qt starts names itself; a thread of another library keeps the
// program's name. The names of Qt's threads still running.
QList<QByteArray> qtThreadsRemaining()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QString self = QString::number(::getpid());
    QByteArray program;
    QList<QByteArray> names;
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue; // ended while we looked
        (tid == self ? program : names.emplace_back()) = comm.readAll().trimmed();
    }
    names.removeAll(program);
    return names;
}

// A QThread is waited for once its function returned, but the system thread
// still has its own data to let go of. A program that exits in that moment
// has LeakSanitizer report the thread's data as lost: a test that passed would
// fail on a loaded machine. The application has ended its pooled threads and
// those of its platform by now; every thread Qt started gets to end. One that
// ends only with the program's static data is named, for the leak it may cause.
void letQtThreadsEnd()
{
    const QDeadlineTimer deadline(5000);
    QList<QByteArray> remaining = qtThreadsRemaining();
    while (!remaining.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(1);
        remaining = qtThreadsRemaining();
    }
    if (!remaining.isEmpty())
        std::fprintf(stderr, "Qt threads still running at exit: %s\n", remaining.join(", ").constData());
}

// Firebird's embedded engine keeps its locks in one folder for the whole
// machine unless told otherwise, and one process of it that stopped or died
// holding a lock there froze every test that opened a database after it. So
// each test program has a folder of its own, taken before anything calls the
// engine: under the run's test home when ctest gives one. The engine uses it
// up to the process's last moment and aborts the process when it cannot
// make the folder again, so the folder is left for the next run to clear.
void useOwnEngineLockFolder()
{
    QString home = qEnvironmentVariable("ZX_TEST_LOCK_HOME");
    if (home.isEmpty())
        home = QDir::tempPath() + QStringLiteral("/zx-test-engine-lock");
    const QString folder = home + QLatin1Char('/') + QString::number(::getpid());
    if (QDir().mkpath(folder))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

} // namespace

int main(int argc, char** argv)
{
    useOwnEngineLockFolder();
#ifdef ZX_TEST_GUI
    // A test must never need a display; offscreen unless the caller chose otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    int rc = 0;
    {
        TestApplication app(argc, argv);
        // No test reaches past loopback. Asking the desktop for its proxies
        // starts a thread of Qt's that ends only after main returns, too late
        // to wait for below.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        // What the program does at start-up: the interface language, not the
        // machine's LANG, decides how numbers and dates read.
        zx::ApplyInterfaceLocale();
        ::testing::InitGoogleTest(&argc, argv);
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--zx_list_suites") == 0)
                return listSuites();
        rc = RUN_ALL_TESTS();
        zx::test::StopSharedServer();
    }
    letQtThreadsEnd();
    return rc;
}
