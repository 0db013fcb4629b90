#include "testsupport/ServerFixture.h"

#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
#ifdef ZX_TEST_GUI
    // A test must never need a display; offscreen unless the caller chose otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--zx_list_suites") == 0)
            return listSuites();
    const int rc = RUN_ALL_TESTS();
    zx::test::StopSharedServer();
    return rc;
}
