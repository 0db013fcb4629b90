// The help archive a client fetches from the server: whatever the bytes, the
// unpacking either refuses them or leaves files only inside its own folder,
// within the caps, and a refusal leaves no folder behind.
#include "core/text/Error.h"
#include "mainwindow/HelpArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct THelpArea {
    QTemporaryDir dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static THelpArea area;
    const QString zip = area.dir.filePath(QStringLiteral("in.zip"));
    const QString target = area.dir.filePath(QStringLiteral("zx_ru"));
    {
        QFile file(zip);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    zx::THelpArchiveLimits limits;
    limits.maxEntries = 64;
    limits.maxBytes = 1 << 20;
    bool taken = true;
    try {
        zx::UnpackHelpArchive(zip, target, limits);
    } catch (const zx::Error&) {
        taken = false;
    }
    // Only the archive and, when taken, its folder: nothing beside them.
    const QStringList top = QDir(area.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (top != (taken ? QStringList{QStringLiteral("in.zip"), QStringLiteral("zx_ru")} : QStringList{QStringLiteral("in.zip")}))
        std::abort();
    if (taken) {
        qint64 total = 0;
        QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isSymLink())
                std::abort();
            total += info.isFile() ? info.size() : 0;
        }
        if (total > limits.maxBytes || !QFileInfo(target + QStringLiteral("/index.html")).isFile())
            std::abort();
        QDir(target).removeRecursively();
    }
    return 0;
}
