// A file name a client sends to zx-server (Windows-1251 bytes, as on the
// wire): the resolver either refuses it or gives a path inside the data
// folder that climbs nowhere and passes through no symbolic link.
#include "appserver/ServerFiles.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct TArea {
    TArea()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("files/Attachments/sub"));
        root.mkpath(QStringLiteral("files/Firmware"));
        root.mkpath(QStringLiteral("outside"));
        QFile::link(dir.path() + QStringLiteral("/outside"), dir.path() + QStringLiteral("/files/Attachments/out"));
        QFile::link(QStringLiteral("/etc"), dir.path() + QStringLiteral("/files/etc"));
        files = dir.path() + QStringLiteral("/files");
    }
    QTemporaryDir dir;
    QString files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TArea area;
    static const zx::TServerFiles server(area.files);
    const QString name = zx::fromCp1251(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString path;
    try {
        path = server.resolve(name);
    } catch (const zx::Error&) {
        return 0;
    }
    const QString root = QDir::cleanPath(area.files);
    if (!path.startsWith(root + QLatin1Char('/')) || QDir::cleanPath(path) != path)
        std::abort();
    QString walk = root;
    for (const QString& part : path.mid(root.size() + 1).split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
            std::abort();
        walk += QLatin1Char('/') + part;
        if (QFileInfo(walk).isSymLink())
            std::abort();
    }
    return 0;
}
