#include "core/connection/FileTransfer.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/ExecUi.h"
#include "core/connection/JClient.h"
#include "core/connection/JTransport.h"
#include "core/text/Translate.h"
#include "core/wire/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cmath>

namespace zx {

namespace {

constexpr qsizetype kBlockSize = 4096;
// A chunk announced by the server is read in pieces of at most this size, so
// a corrupt length never makes us allocate what it claims.
constexpr qsizetype kPieceSize = 65536;
constexpr int kMaxRetries = 3;

// A failure that asking the server again cannot mend: our own disk, or an
// update that changed under us.
class TTransferStop : public Error {
public:
    using Error::Error;
};

[[noreturn]] void raiseFileError(const QString& fileName, const QString& reason)
{
    throw TTransferStop(TranslateFmt(QStringLiteral("Ошибка записи в файл \"%s\": %s"), {fileName, reason}));
}

void writeAll(QFileDevice& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size())
        raiseFileError(file.fileName(), file.errorString());
}

// A server error in the final response carries the server's message.
void checkResponse(const TRequestBatch& batch)
{
    if (batch.errorCode != 0)
        throw Error(batch.message, batch.errorCode);
}

// Downloads go into a temporary file beside the target, which takes the
// target's place only once the server has said the transfer is good: a
// refused or broken download must never cost the user the file he had.
void openBeside(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        raiseFileError(file.fileName(), file.errorString());
}

void putInPlace(QSaveFile& file)
{
    if (!file.commit())
        raiseFileError(file.fileName(), file.errorString());
}

} // namespace

QString UniqueLocalFileName(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() && !info.fileName().endsWith(u'.')
                             ? path
                             : path.left(path.size() - suffix.size() - 1);
    const QString ext = path.mid(stem.size());
    for (int n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString JoinServerPath(const TAppServerInfo& info, const QStringList& parts)
{
    const QString sep = info.pathSeparator;
    QString path;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        if (path.isEmpty() || sep.isEmpty()) {
            path += part;
            continue;
        }
        // One separator between parts, whichever side already brings it.
        const bool left = path.endsWith(sep);
        const bool right = part.startsWith(sep);
        if (left && right)
            path += part.mid(sep.size());
        else if (left || right)
            path += part;
        else
            path += sep + part;
    }
    return path;
}

void TFileTransfer::runResumable(const std::function<void()>& resume, const std::function<bool()>& step,
                               const std::function<void()>& after)
{
    int failures = 0;
    bool resuming = false;
    for (;;) {
        try {
            if (resuming) {
                m_connection.retryPause((failures - 1) * 1000);
                resume();
                resuming = false;
            }
            if (!step())
                return;
            failures = 0;
        } catch (const TTransferStop&) {
            throw;
        } catch (const Error&) {
            m_connection.closeSocket();
            if (++failures > kMaxRetries)
                throw;
            resuming = true;
            continue;
        }
        after();
    }
}

// ---- Upload ------------------------------------------------------------------

QString TFileTransfer::uploadFile(const QString& localFile, const QString& serverFileName, int timeoutSec,
                                const TTransferProgress& progress, bool flag)
{
    // An unreadable file must not reach the server as an empty one.
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(TranslateFmt(QStringLiteral("Не удается открыть файл \"%s\": %s"),
                                 {localFile, file.errorString()}));
    const qint64 size = file.size();

    m_connection.clearBatch();
    TRequest* r = m_connection.addRequest(30);
    r->addParam(TJValue(serverFileName));
    r->addParam(TJValue(size));
    r->addParam(TJValue(flag));
    try {
        m_connection.sendRequests(nullptr);
    } catch (...) {
        m_connection.clearBatch();
        throw;
    }

    try {
        qint64 sent = 0;
        while (sent < size) {
            const QByteArray block = file.read(qMin<qint64>(kBlockSize, size - sent));
            // The server counts on exactly the announced bytes: a file that
            // shrank meanwhile would leave it waiting for the rest.
            if (block.isEmpty())
                throw Error(TranslateFmt(QStringLiteral("Не удается прочитать файл \"%s\": %s"),
                                         {localFile, file.errorString()}));
            m_connection.sendBuffer(block);
            sent += block.size();
            if (progress)
                progress(sent);
        }
        m_connection.flushSendBuffer();
    } catch (...) {
        // The frame is out, its raw run is not: nothing on this socket can be
        // trusted any more.
        m_connection.closeSocket();
        throw;
    }
    std::unique_ptr<TRequestBatch> batch = m_connection.sendAndReceive(timeoutSec);
    checkResponse(*batch);
    return batch->request(0)->resultParam(0).toString();
}

// ---- Download ----------------------------------------------------------------

QString TFileTransfer::downloadFile(const QString& serverFileName, const QString& localFile, int timeoutSec,
                                  const TTransferProgress& progress, bool uniqueName)
{
    const QString localName =
        uniqueName && QFileInfo::exists(localFile) ? UniqueLocalFileName(localFile) : localFile;
    // Made before anything is asked of the server, so that a folder we cannot
    // write to costs no transfer.
    QSaveFile file(localName);
    openBeside(file);

    const auto sendRequest = [&](qint64 offset) {
        m_connection.clearBatch();
        TRequest* r = m_connection.addRequest(46);
        r->addParam(TJValue(serverFileName));
        if (offset >= 0)
            r->addParam(TJValue(offset));
        try {
            m_connection.sendRequests(nullptr);
        } catch (...) {
            m_connection.clearBatch();
            throw;
        }
    };

    qint64 total = 0;
    try {
        sendRequest(-1);
        runResumable([&] { sendRequest(total); },
                     [&] {
                         const qint64 n = m_connection.recvVariant(timeoutSec).toInt64();
                         if (n <= 0)
                             return false;
                         for (qint64 got = 0; got < n;) {
                             const QByteArray piece = m_connection.recvBytes(qMin<qint64>(kPieceSize, n - got), timeoutSec);
                             writeAll(file, piece);
                             got += piece.size();
                             total += piece.size();
                         }
                         return true;
                     },
                     [&] {
                         if (progress)
                             progress(total);
                     });
    } catch (...) {
        m_connection.closeSocket();
        throw;
    }
    std::unique_ptr<TRequestBatch> batch = m_connection.sendAndReceive(timeoutSec);
    checkResponse(*batch);
    putInPlace(file);
    return localName;
}

// ---- Program update ----------------------------------------------------------

bool TFileTransfer::downloadUpdate(const QString& localFile, int timeoutSec, const TUpdateProgress& progress)
{
    const auto sendRequest = [&](qint64 offset) -> qint64 {
        m_connection.clearBatch();
        TRequest* r = m_connection.addRequest(57);
        if (offset >= 0)
            r->addParam(TJValue(offset));
        try {
            m_connection.sendRequests(nullptr);
        } catch (...) {
            m_connection.clearBatch();
            throw;
        }
        return m_connection.recvVariant(timeoutSec).toInt64();
    };

    const qint64 size = sendRequest(-1);
    if (size <= 0) {
        std::unique_ptr<TRequestBatch> batch = m_connection.sendAndReceive(timeoutSec);
        checkResponse(*batch);
        return false;
    }

    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly)) {
        m_connection.closeSocket();
        raiseFileError(localFile, file.errorString());
    }
    try {
        qint64 received = 0;
        runResumable(
            [&] {
                // A different size means a different file: its bytes cannot
                // be spliced onto the ones we have.
                if (sendRequest(received) != size)
                    throw TTransferStop(
                        Translate(QStringLiteral("Файл обновления изменился на сервере во время загрузки.")));
            },
            [&] {
                const qint64 chunk = qMin<qint64>(kBlockSize, size - received);
                if (chunk <= 0)
                    return false;
                writeAll(file, m_connection.recvBytes(chunk, timeoutSec));
                received += chunk;
                return true;
            },
            [&] {
                if (progress)
                    progress(double(received) * 100.0 / double(size));
            });
    } catch (...) {
        m_connection.closeSocket();
        throw;
    }
    std::unique_ptr<TRequestBatch> batch = m_connection.sendAndReceive(timeoutSec);
    checkResponse(*batch);
    putInPlace(file);
    return true;
}

// ---- The update dialog's work ------------------------------------------------

void DownloadProgramUpdate(const TJClient& connection, const QString& target,
                           const std::function<bool(int percent)>& onProgress, int timeoutSec)
{
    TJClient copy;
    copy.assignSettings(connection);
    copy.setExecFormDelay(0);
    copy.setChangeScreenCursor(false);
    copy.setClientVersion(connection.clientVersion());
    copy.setClock(&connection.clock());
    QDir().mkpath(QFileInfo(target).absolutePath());
    bool cancelled = false;
    const bool found = [&] {
        try {
            return TFileTransfer(copy).downloadUpdate(target, timeoutSec, [&](double percent) {
                if (onProgress && !onProgress(int(std::floor(percent)))) {
                    cancelled = true;
                    throw Abort();
                }
            });
        } catch (const Abort&) {
            if (cancelled)
                throw Error(Translate(QStringLiteral("Операция отменена пользователем.")));
            throw;
        }
    }();
    if (!found)
        throw Error(Translate(QStringLiteral("Обновление отсутствует на сервере приложений.")));
}

} // namespace zx
