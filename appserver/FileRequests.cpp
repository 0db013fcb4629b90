/*
 * Answers file requests by unpacking their positional parameters and leaving the disk work to
 * TServerFiles. Transfers get their stream from rawStream, which throws when there is none, while
 * listing, deletion and package info need no stream. Optional parameters that were not sent fall
 * back to an empty mask, zero or false.
 */
#include "appserver/FileRequests.h"

#include "appserver/base/RequestFailure.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace zx {

TRawStream& TFileRequests::rawStream(const TServerRequest& r)
{
    if (!m_raw)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Запрос %1 передаёт файл и не может идти без соединения.").arg(r.kind));
    return *m_raw;
}

std::vector<TJValue> TFileRequests::fileList(const TServerRequest& r)
{
    const QString mask = r.params.size() > 1 ? r.params[1].toString() : QString();
    return {TJValue(m_files.list(param(r, 0).toString(), mask))};
}

std::vector<TJValue> TFileRequests::uploadFile(const TServerRequest& r)
{
    // Taken before the parameters are read, so an upload without a stream fails before m_files is
    // touched.
    TRawStream& raw = rawStream(r);
    const QString name = param(r, 0).toString();
    const qint64 size = param(r, 1).toInt64();
    const bool keepExisting = r.params.size() > 2 && r.params[2].toBool();
    return {TJValue(m_files.upload(name, size, keepExisting, raw))};
}

void TFileRequests::downloadFile(const TServerRequest& r)
{
    TRawStream& raw = rawStream(r);
    m_files.download(param(r, 0).toString(), r.params.size() > 1 ? r.params[1].toInt64() : 0, raw);
}

void TFileRequests::downloadUpdate(const TServerRequest& r)
{
    TServerFiles::sendUpdate(m_identity.updateFile, r.params.empty() ? 0 : r.params[0].toInt64(), rawStream(r));
}

void TFileRequests::deleteServerFile(const TServerRequest& r)
{
    m_files.remove(param(r, 0).toString());
}

std::vector<TJValue> TFileRequests::apkInfo(const TServerRequest& r)
{
    const QString package = identifier(r, 0);
    const QFileInfo apk(m_files.root() + QLatin1Char('/') + package + QStringLiteral(".apk"));
    // A missing package is an ordinary answer, two empty strings and 0, not a failure.
    if (!apk.isFile())
        return {TJValue(QString()), TJValue(QString()), TJValue(0)};
    // The size is capped at kMaxCount * 1024, computed in 64 bits, before it is narrowed to int.
    return {TJValue(apk.lastModified().toString(QStringLiteral("yyyy.MM.dd.hhmm"))), TJValue(apk.absoluteFilePath()),
            TJValue(int(std::min<qint64>(apk.size(), kMaxCount * 1024LL)))};
}

} // namespace zx
