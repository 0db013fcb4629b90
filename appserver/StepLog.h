#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zx {

// The logs of server tasks: one file per task in the Logs folder of the
// server's data folder, a line per record in Windows-1251 ended by CR LF:
// "time<TAB>kind<TAB>code<TAB>param1<TAB>param2<TAB>param3<TAB>text". A
// field holds no TAB or line break: they are written as bytes 8, 11 and 12.
//
// The client (kinds 37-40) reads a log in pages and names a line by the
// file and its shift, the byte offset where the line starts. A page is
// found by seeking and reading only the bytes around it, so a log of
// millions of lines answers as fast as a short one, and the logs outlive the
// server. A page is sent oldest line first, each line prefixed by
// "file<TAB>shift<TAB>", lines joined by CR LF.
class TStepLog {
public:
    static constexpr int kPage = 100;

    // dataFolder: the server's data folder (files/).
    explicit TStepLog(const QString& dataFolder);

    // The file name a task's lines carry.
    static QString fileName(qint64 taskId);
    QString filePath(qint64 taskId) const;

    void write(qint64 taskId, const QString& text, bool isError = false, std::optional<int> code = {},
               const QStringList& params = {}, const QDateTime& at = QDateTime::currentDateTime());

    // Kind 37: the lines after the position, the newest page of them; all
    // of the newest page when the client holds no line of this file.
    QString refresh(qint64 taskId, const QString& file, qint64 shift) const;
    // Kind 38: the page just before the position; without one, the newest.
    QString older(qint64 taskId, const QString& file, qint64 shift) const;
    // Kind 39: the page just after the position; without one, the newest.
    QString newer(qint64 taskId, const QString& file, qint64 shift) const;
    // Kind 40: the oldest page.
    QString oldest(qint64 taskId) const;

private:
    using TLine = std::pair<qint64, QByteArray>; // shift, bytes without CR LF
    // Up to n whole lines ending at or before `end`, oldest first.
    std::vector<TLine> linesBefore(const QString& path, qint64 end, int n) const;
    // Up to n whole lines starting at or after `from`, oldest first.
    std::vector<TLine> linesFrom(const QString& path, qint64 from, int n) const;
    // Where the line after the one starting at shift starts.
    qint64 afterLine(const QString& path, qint64 shift) const;
    QString page(qint64 taskId, const std::vector<TLine>& lines) const;

    QString m_folder;
};

} // namespace zx
