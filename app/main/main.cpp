#include "app/CommandLine.h"
#include "app/StartUp.h"

int main(int argc, char** argv)
{
    zx::TZxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zx"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("zx"));
    // The password leaves the argument memory before anything else runs.
    const zx::TCommandLine commandLine = zx::ReadCommandLine(argc, argv);
    return zx::RunZx(commandLine);
}
