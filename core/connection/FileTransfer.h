#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

class TJClient;
class TJTransport;
struct TAppServerInfo;

// File transfers: raw byte runs beside the frames, over the connection it is
// given. Cheap to make: it holds only the connection.
class TFileTransfer {
public:
    explicit TFileTransfer(TJTransport& connection) : m_connection(connection) {}

    // Bytes moved so far.
    using TTransferProgress = std::function<void(qint64 bytes)>;
    // Per cent of the program update fetched.
    using TUpdateProgress = std::function<void(double percent)>;

    // Returns the server's result text.
    QString uploadFile(const QString& localFile, const QString& serverFileName, int timeoutSec,
                       const TTransferProgress& progress = nullptr, bool flag = true);
    // Resumes a broken download up to three times; returns the local name
    // (with uniqueName, the first "<name>_N<ext>" that does not exist yet).
    QString downloadFile(const QString& serverFileName, const QString& localFile, int timeoutSec,
                         const TTransferProgress& progress = nullptr, bool uniqueName = false);
    // False when the server holds no update.
    bool downloadUpdate(const QString& localFile, int timeoutSec, const TUpdateProgress& progress = nullptr);

private:
    // The resume policy of downloads: step() moves one piece and says whether
    // more follow; a connection failure closes the socket, pauses and calls
    // resume() to ask again from where the bytes stand, a few times at most.
    // after() runs outside the retry, so its own failures pass on at once.
    void runResumable(const std::function<void()>& resume, const std::function<bool()>& step,
                      const std::function<void()>& after);

    TJTransport& m_connection;
};

// "<path without extension>_N<extension>" with the smallest N from 1 whose
// file does not exist.
QString UniqueLocalFileName(const QString& path);

// A path on the server: the parts joined with the separator the server
// reported, never with one of our own.
QString JoinServerPath(const TAppServerInfo& info, const QStringList& parts);

// What the update dialog runs: fetches the program update over a private copy
// of the connection into target (its folder is made when missing). onProgress
// gets whole per cent and returns false to cancel, which fails with
// "Операция отменена пользователем."; a server without an update fails with
// "Обновление отсутствует на сервере приложений.".
void DownloadProgramUpdate(const TJClient& connection, const QString& target,
                           const std::function<bool(int percent)>& onProgress, int timeoutSec = 30);

} // namespace zx
