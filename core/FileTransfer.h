#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

class TJClient;
struct TAppServerInfo;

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
