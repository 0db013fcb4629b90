#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zx {

// The raw byte runs of file transfers: they travel on the connection's
// scrambled stream between a request frame and its response, outside tagged
// values.
class TRawStream {
public:
    virtual ~TRawStream() = default;
    // Exactly n bytes from the client; raises when the connection ends.
    virtual void readRaw(char* dst, qsizetype n) = 0;
    virtual void writeRaw(const QByteArray& bytes) = 0;
};

// The server's file area (the data folder with Attachments, Firmware and
// MmWallpaper). Every name a client sends is confined to it: a name that
// would leave it, by ".." parts, by an absolute path elsewhere or through a
// symbolic link, is refused before anything is read or written.
class TServerFiles {
public:
    static constexpr qsizetype kChunkSize = 65536;

    // maxUpload: uploads larger than this are refused (0: any size).
    explicit TServerFiles(const QString& root, qint64 maxUpload = 0);

    const QString& root() const { return m_root; }

    // The local path of a client's name: absolute under the folder, or
    // relative to it. Raises TRequestFailure when the name leaves the folder.
    QString resolve(const QString& name) const;

    // Kind 30: reads exactly size bytes from raw whatever happens, so the
    // stream stays in step; writes them only when the name is sound. With
    // keepExisting an existing file is not replaced: the bytes go to the
    // first free "name_N.ext". Returns the name the file was stored under,
    // written like the client's name.
    QString upload(const QString& name, qint64 size, bool keepExisting, TRawStream& raw) const;
    // Kind 46: the file from offset on, as chunks ended by a chunk of 0. The
    // end chunk is sent even when the file cannot be read, so the client
    // finds the response where it looks for it.
    void download(const QString& name, qint64 offset, TRawStream& raw) const;
    // Kind 57: the total size, then the bytes from offset on. A missing
    // update (empty path or no file) is the size 0.
    static void sendUpdate(const QString& updateFile, qint64 offset, TRawStream& raw);
    // Kind 6: "<files><file name=... size=... date=... modified=.../></files>"
    // (modified: local seconds since 1970) for the
    // files of a folder that match the mask ("*.pdf", several split by ";").
    QString list(const QString& folder, const QString& mask) const;
    // Kind 72.
    void remove(const QString& name) const;

private:
    qint64 m_maxUpload = 0;
    QString m_root;          // as configured, cleaned
    QString m_canonicalRoot; // the same folder with its links resolved
};

} // namespace zx
