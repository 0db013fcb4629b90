/*
 * Keeps client files under one root folder: takes uploads, streams downloads, lists and deletes,
 * and also streams an update file. A client's name goes through resolve, which turns it into a
 * path below the root or refuses it; only a listing of the root itself skips that step. File
 * contents travel over a raw stream shared with the caller, so upload and download must leave it
 * at an agreed point even when they refuse. Refusals are raised as TRequestFailure.
 */
#include "appserver/ServerFiles.h"

#include "appserver/base/RequestFailure.h"
#include "core/wire/Wire.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace zx {

namespace {

// Being noreturn, it lets callers use it as a guard and go on without a return or an else.
[[noreturn]] void fail(const QString& message)
{
    throw TRequestFailure(kResponseStatementFailed, message);
}

[[noreturn]] void escapes(const QString& name)
{
    fail(QStringLiteral("Доступ запрещён: путь \"%1\" ведёт за пределы папки данных сервера.").arg(name));
}

// Counts up to 2147483647 go out as an int value and larger ones as a 64-bit value. A count of 0
// is the end mark of a download.
QByteArray chunkHeader(qint64 n)
{
    QByteArray out;
    TWireWriter w(out);
    w.value(n <= std::numeric_limits<int>::max() ? TJValue(int(n)) : TJValue(n));
    return out;
}

// Reads and forgets what the client sends for a file we do not store.
void drain(TRawStream& raw, qint64 size)
{
    // A size of 0 gives an empty buffer and the loop below reads nothing.
    QByteArray buffer(qsizetype(std::min<qint64>(size, TServerFiles::kChunkSize)), Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const qsizetype n = qsizetype(std::min<qint64>(left, buffer.size()));
        raw.readRaw(buffer.data(), n);
        left -= n;
    }
}

// Puts the number before the last suffix only: "a.txt" with 1 becomes "a_1.txt", and "a.tar.gz"
// becomes "a.tar_1.gz". A name without a suffix gets the number at its end.
QString withNumber(const QString& path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = path.left(path.size() - suffix.size());
    return stem + QLatin1Char('_') + QString::number(n) + suffix;
}

} // namespace

// The canonical root is the same folder with links resolved, so absolute names are recognised in
// either spelling. It comes back empty when the folder does not exist yet, and the cleaned root
// then stands in for it.
TServerFiles::TServerFiles(const QString& root, qint64 maxUpload)
    : m_maxUpload(maxUpload), m_root(QDir::cleanPath(root)), m_canonicalRoot(QFileInfo(root).canonicalFilePath())
{
    if (m_canonicalRoot.isEmpty())
        m_canonicalRoot = m_root;
}

// Returns a path that need not exist: upload needs names of new files, so each caller checks for
// itself whether a file or a folder is there.
QString TServerFiles::resolve(const QString& name) const
{
    if (name.trimmed().isEmpty())
        fail(QStringLiteral("Не указано имя файла на сервере."));
    if (name.contains(QChar(0)))
        escapes(name);
    // Any ".." is refused outright, even one that would come back inside:
    // a name that climbs is never what a client of ours sends.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Whole parts are compared, so "a..b" passes while "a/../b" is refused.
    for (const QString& p : parts)
        if (p == QLatin1String(".."))
            escapes(name);

    QString relative;
    if (QDir::isAbsolutePath(name)) {
        const QString clean = QDir::cleanPath(name);
        bool inside = false;
        for (const QString& root : {m_root, m_canonicalRoot}) {
            // The slash matters: with a root of "/data", the name "/database/x" must not count as
            // inside.
            if (clean.startsWith(root + QLatin1Char('/'))) {
                relative = clean.mid(root.size() + 1);
                inside = true;
                break;
            }
        }
        if (!inside)
            escapes(name);
    } else {
        relative = QDir::cleanPath(name);
    }
    // The root itself is no valid target, so names such as "." or "./" end here.
    if (relative.isEmpty() || relative == QLatin1String("."))
        escapes(name);

    // A link inside the folder may point anywhere: none is followed.
    QString path = m_root;
    // Every prefix is tested, not just the full path, since a linked folder midway would lead out
    // as well. Parts that do not exist yet are not links and pass.
    for (const QString& p : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + p;
        if (QFileInfo(path).isSymLink())
            escapes(name);
    }
    return path;
}

// Returns the name the file was stored under, in the form the client gave it, with a number added
// if one was needed. Once the size is known to be valid, the client's bytes are consumed even on
// refusal; otherwise they would be taken for whatever is read next.
QString TServerFiles::upload(const QString& name, qint64 size, bool keepExisting, TRawStream& raw) const
{
    // No drain here: a negative size gives no count of bytes to skip.
    if (size < 0)
        fail(QStringLiteral("Неверный размер файла: %1").arg(size));
    QString path;
    try {
        // A limit of 0 or less means no limit.
        if (m_maxUpload > 0 && size > m_maxUpload)
            fail(QStringLiteral("Файл \"%1\" (%2 байт) больше предела сервера для загрузки (--max-upload %3 байт).")
                     .arg(name)
                     .arg(size)
                     .arg(m_maxUpload));
        path = resolve(name);
        if (QFileInfo(path).isDir())
            fail(QStringLiteral("\"%1\" - папка, а не файл.").arg(name));
    } catch (...) {
        drain(raw, size);
        throw;
    }
    QString stored = name;
    if (keepExisting && QFileInfo::exists(path)) {
        // Tries _1, _2 and so on until a name is free. The disk path and the returned name get the
        // same number.
        for (int n = 1;; ++n) {
            if (!QFileInfo::exists(withNumber(path, n))) {
                path = withNumber(path, n);
                stored = withNumber(name, n);
                break;
            }
        }
    }
    // A folder that cannot be made shows up as a failure of the open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and moved in at the end, so a broken upload never leaves
    // half a file under the real name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        drain(raw, size);
        fail(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(name, file.errorString()));
    }
    // An empty file still gets a one-byte buffer; the loop is skipped and the commit creates a
    // file of length 0.
    QByteArray buffer(qsizetype(std::min<qint64>(std::max<qint64>(size, 1), kChunkSize)), Qt::Uninitialized);
    bool writeOk = true;
    for (qint64 left = size; left > 0;) {
        const qsizetype n = qsizetype(std::min<qint64>(left, buffer.size()));
        raw.readRaw(buffer.data(), n);
        // After a failed write the loop keeps reading without writing, so that the stream stays in
        // step.
        if (writeOk && file.write(buffer.constData(), n) != n)
            writeOk = false;
        left -= n;
    }
    // When a write has failed, commit is not called and QSaveFile discards the temporary file,
    // leaving an existing file as it was.
    if (!writeOk || !file.commit())
        fail(QStringLiteral("Не удаётся записать файл \"%1\": %2").arg(name, file.errorString()));
    return stored;
}

// Sends chunks, each with its length in front, and closes with a length of 0.
void TServerFiles::download(const QString& name, qint64 offset, TRawStream& raw) const
{
    const QByteArray end = chunkHeader(0);
    QString path;
    QFile file;
    try {
        path = resolve(name);
        file.setFileName(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Файл \"%1\" не найден на сервере.").arg(name));
        // An offset equal to the size is valid and yields the end mark alone, as for a client that
        // already has the whole file.
        if (offset < 0 || offset > file.size())
            fail(QStringLiteral("Неверное смещение %1 для файла \"%2\".").arg(offset).arg(name));
        file.seek(offset);
    } catch (const TRequestFailure&) {
        // Nothing has been sent yet, so the end mark alone gives the client a complete, empty
        // download before the failure is reported.
        raw.writeRaw(end);
        throw;
    }
    for (;;) {
        const QByteArray bytes = file.read(kChunkSize);
        if (bytes.isEmpty())
            break;
        raw.writeRaw(chunkHeader(bytes.size()) + bytes);
    }
    raw.writeRaw(end);
}

// Unlike download, it sends one size and then bare bytes. The size is that of the whole file, not
// of the rest: for 1000 bytes and offset 400 it announces 1000 and sends 600. A missing or
// unreadable file is announced as 0 rather than raised as a failure.
void TServerFiles::sendUpdate(const QString& updateFile, qint64 offset, TRawStream& raw)
{
    QFile file(updateFile);
    const bool present = !updateFile.isEmpty() && QFileInfo(updateFile).isFile() && file.open(QIODevice::ReadOnly);
    const qint64 size = present ? file.size() : 0;
    QByteArray header;
    TWireWriter(header).value(TJValue(size));
    raw.writeRaw(header);
    if (size == 0)
        return;
    // The client reads the size it expects: an offset past the end sends nothing.
    file.seek(std::clamp<qint64>(offset, 0, size));
    for (;;) {
        const QByteArray bytes = file.read(kChunkSize);
        if (bytes.isEmpty())
            break;
        raw.writeRaw(bytes);
    }
}

QString TServerFiles::list(const QString& folder, const QString& mask) const
{
    // The root is matched before resolve is called, because resolve refuses it.
    const QString path = folder.trimmed().isEmpty() || QDir::cleanPath(folder) == m_root
                                 || QDir::cleanPath(folder) == m_canonicalRoot
                             ? m_root
                             : resolve(folder);
    const QFileInfo info(path);
    if (!info.isDir())
        fail(QStringLiteral("Папка \"%1\" не найдена на сервере.").arg(folder));
    QStringList filters;
    // A mask of "*.txt; *.csv" gives two filters, and a file matching either is listed.
    for (const QString& m : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        filters << m.trimmed();
    if (filters.isEmpty())
        filters << QStringLiteral("*");
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("files"));
    const QFileInfoList entries =
        QDir(path).entryInfoList(filters, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : entries) {
        w.writeStartElement(QStringLiteral("file"));
        w.writeAttribute(QStringLiteral("name"), f.fileName());
        w.writeAttribute(QStringLiteral("size"), QString::number(f.size()));
        w.writeAttribute(QStringLiteral("date"), f.lastModified().toString(Qt::ISODate));
        // The wall-clock seconds since 1970: the clients count days from
        // them without shifting the time zone.
        const QDateTime modified = f.lastModified();
        // A file changed at 12:00 in a UTC+3 zone is 09:00 UTC; adding 10800 seconds makes the
        // count read 12:00.
        w.writeAttribute(QStringLiteral("modified"),
                         QString::number(modified.toSecsSinceEpoch() + modified.offsetFromUtc()));
        w.writeEndElement();
    }
    w.writeEndElement();
    return xml;
}

void TServerFiles::remove(const QString& name) const
{
    const QString path = resolve(name);
    // Folders are refused here too, with the same message as a missing file.
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("Файл \"%1\" не найден на сервере.").arg(name));
    if (!QFile::remove(path))
        fail(QStringLiteral("Не удаётся удалить файл \"%1\".").arg(name));
}

} // namespace zx
