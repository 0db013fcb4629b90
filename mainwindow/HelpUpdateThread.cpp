#include "mainwindow/HelpUpdateThread.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/services/InterfaceCall.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Translate.h"
#include "core/text/XmlElement.h"
#include "framework/base/WorkerThread.h"
#include "mainwindow/HelpArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <QXmlStreamReader>

namespace zx {

namespace {

// The "size" of the first file the server listed; 0 for none.
qint64 helpUpdateRemoteSize(const QString& listXml)
{
    QXmlStreamReader xml(listXml);
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth == 2) {
            bool ok = false;
            const qint64 size = xml.attributes().value(QStringLiteral("size")).toLongLong(&ok);
            return ok && size > 0 ? size : 0;
        }
    }
    return 0;
}

} // namespace

THelpUpdateThread::THelpUpdateThread(const TJClient* connection, QObject* ui, const QString& helpFile, THooks hooks)
    : m_ui(ui), m_hooks(std::move(hooks)), m_helpFile(helpFile)
{
    m_worker = std::make_unique<TWorkerThread>(connection, [this](TWorkerThread& worker) { execute(worker); });
}

THelpUpdateThread::~THelpUpdateThread()
{
    terminate();
    waitFor();
    m_worker.reset();
}

void THelpUpdateThread::terminate()
{
    m_stop.store(true);
    if (m_worker)
        m_worker->terminate();
}

bool THelpUpdateThread::finished() const
{
    return m_worker && m_worker->finished();
}

void THelpUpdateThread::waitFor()
{
    // A hand-over not yet begun would wait for this very thread.
    m_joining.store(true);
    if (m_worker)
        m_worker->waitFor();
}

QString THelpUpdateThread::helpFile() const
{
    std::lock_guard lock(m_lock);
    return m_helpFile;
}

QString THelpUpdateThread::errorText() const
{
    std::lock_guard lock(m_lock);
    return m_errorText;
}

bool THelpUpdateThread::sync(const std::function<void()>& fn)
{
    return RunInThreadOf(m_ui, fn, m_joining);
}

void THelpUpdateThread::execute(TWorkerThread& worker)
{
    TWorkerThread::TCancellableConnection connection = worker.makeCancellableConnection();
    if (!connection)
        return;
    TSystemRequests requests(*connection);

    try {
        // Parsed here, so the interface thread only takes the tables over.
        const TXmlElement schema = TXmlElement::parse(requests.getDatabaseStructureXML(30));
        if (m_hooks.loadSchema)
            sync([&] { m_hooks.loadSchema(schema); });
    } catch (...) {
    }
    if (terminated())
        return;

    const QString localFile = helpFile();
    const QString name = QFileInfo(localFile).fileName();
    QString serverFile;
    try {
        TAppServerInfo info;
        requests.getAppServerInfo(info, 30);
        const QString folder = JoinServerPath(info, {info.dataFolder, QStringLiteral("zx")});
        remoteSize.store(helpUpdateRemoteSize(requests.getFileList(folder, name, 30)));
        serverFile = JoinServerPath(info, {info.dataFolder, QStringLiteral("zx"), name});
    } catch (...) {
        return;
    }
    const qint64 remote = remoteSize.load();
    if (remote == 0)
        return;
    const QFileInfo local(localFile);
    const qint64 localSize = local.isFile() ? local.size() : 0;
    if (localSize == remote || terminated())
        return;

    if (m_hooks.showPanel)
        sync([&] { m_hooks.showPanel(remote); });

    QString download;
    QString staged;
    const auto cleanUp = qScopeGuard([&] {
        if (!download.isEmpty() && QFileInfo(download).isFile())
            QFile::remove(download);
        if (!staged.isEmpty() && QFileInfo::exists(staged))
            DeleteFileOrDir(staged, true);
    });
    try {
        received.store(0);
        download = MakeTempFileName(QStringLiteral(".zip"));
        try {
            download = TFileTransfer(*connection).downloadFile(serverFile, download, 30, [this](qint64 bytes) {
                if (terminated())
                    throw Error(Translate(QStringLiteral("Загрузка не завершена.")));
                received.store(bytes);
            });
        } catch (...) {
            // A cancelled batch tells its own reason; the user asked to stop.
            if (terminated())
                throw Error(Translate(QStringLiteral("Загрузка не завершена.")));
            throw;
        }
        if (terminated())
            throw Error(Translate(QStringLiteral("Загрузка не завершена.")));

        // Unpacked and checked before anything of the old help goes.
        const QString base = QFileInfo(localFile).absolutePath();
        staged = QDir(base).filePath(QStringLiteral(".help-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        UnpackHelpArchive(download, staged);

        QString target = localFile;
        if (QFileInfo(target).isFile())
            QFile::remove(target);
        if (!QFile::rename(download, target)) {
            // The old name is still taken (a folder, a file held open).
            target = UniqueLocalFileName(localFile);
            if (!QFile::rename(download, target))
                throw Error(TranslateFmt(QStringLiteral("Не удалось переместить файл \"%\" в \"%\"."),
                                         {download, target}));
            std::lock_guard lock(m_lock);
            m_helpFile = target;
        }
        download.clear();
        const QString folder = HelpFolderOf(target);
        SwapInHelpFolder(staged, folder);
        staged.clear();
        if (m_hooks.helpInstalled)
            sync([&] { m_hooks.helpInstalled(target, folder); });
        if (m_hooks.hidePanel)
            sync([&] { m_hooks.hidePanel(); });
    } catch (...) {
        QString message = ExceptionMessage(std::current_exception());
        if (terminated())
            message = Translate(QStringLiteral("Загрузка не завершена."));
        {
            std::lock_guard lock(m_lock);
            m_errorText = message;
        }
        if (m_hooks.showError)
            sync([&] { m_hooks.showError(message); });
    }
}

} // namespace zx
