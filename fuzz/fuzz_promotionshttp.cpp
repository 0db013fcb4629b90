// A request head as any client may send it to zx-server's promotions folder:
// an answer always, and a file's bytes only from inside the folder.
#include "appserver/PromotionsHttp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Folder {
    QTemporaryDir dir;
    QString site;
    Folder()
    {
        site = QDir(dir.path()).filePath(QStringLiteral("site"));
        QDir().mkpath(site);
        QFile inside(QDir(site).filePath(QStringLiteral("version.txt")));
        if (inside.open(QIODevice::WriteOnly))
            inside.write("12\n");
        QFile outside(QDir(dir.path()).filePath(QStringLiteral("secret.txt")));
        if (outside.open(QIODevice::WriteOnly))
            outside.write("outside the folder");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const zx::TPromotionsAnswer answer = zx::AnswerPromotionsRequest(folder.site, head);
    if (answer.status == 200 && answer.body != "12\n")
        __builtin_trap();
    if (answer.body.contains("outside the folder"))
        __builtin_trap();
    (void)zx::PromotionsAnswerBytes(answer);
    return 0;
}
