/*
 * Gives windows time to paint by running the event loop, then captures the screen with an outside
 * program.
 */
#include "testsupport/ScreenLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace zx::test {

void SettleEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void ShootScreen(const QString& name, int settleMs)
{
    SettleEvents(settleMs);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + name + QStringLiteral(".png");
    // A program that cannot start or crashes gives a negative code, so that fails the test just as
    // a nonzero exit does.
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    std::printf("look: %s\n", qPrintable(path));
}

} // namespace zx::test
