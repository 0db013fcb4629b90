/*
 * Appends records to a log file per task and reads them back in pages found by byte offset. The
 * offset where a line starts serves as its name: page() sends it with the line, and later requests
 * hand it back as `shift`. linesBefore() searches backwards from an offset and linesFrom()
 * forwards, and the public page methods choose between them. Both return only lines ended by LF,
 * so a record still being appended stays out. Writers share one mutex; readers take no lock.
 */
#include "appserver/StepLog.h"

#include "core/text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace zx {

namespace {

// Lines are read back this many bytes at a time.
constexpr qint64 kChunk = 64 * 1024;
// A record's text beyond this is cut: a page of lines stays small.
constexpr qsizetype kMaxText = 16 * 1024;

// Appends of every log of the process, so that two runs never interleave
// the bytes of their lines.
std::mutex& appendMutex()
{
    static std::mutex m;
    return m;
}

// One character replaces one, so a text already cut to kMaxText keeps its length. Without this a
// TAB in a parameter would shift the fields after it, and a line feed would split the record in
// two.
QString escapeField(QString text)
{
    for (QChar& c : text) {
        switch (c.unicode()) {
        case '\t': c = QChar(8); break;
        case '\n': c = QChar(11); break;
        case '\r': c = QChar(12); break;
        default: break;
        }
    }
    return text;
}

} // namespace

// The path is made absolute here, so a later change of the working directory does not move the
// logs. The folder itself is created by write().
TStepLog::TStepLog(const QString& dataFolder) : m_folder(QDir(dataFolder).absoluteFilePath(QStringLiteral("Logs")))
{
}

QString TStepLog::fileName(qint64 taskId)
{
    return QStringLiteral("step%1.log").arg(taskId);
}

QString TStepLog::filePath(qint64 taskId) const
{
    return QDir(m_folder).absoluteFilePath(fileName(taskId));
}

void TStepLog::write(qint64 taskId, const QString& text, bool isError, std::optional<int> code,
                     const QStringList& params, const QDateTime& at)
{
    QStringList fields{at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")),
                       isError ? QStringLiteral("e") : QStringLiteral("i"), code ? QString::number(*code) : QString()};
    // value(i) gives an empty string past the end of the list, so three parameter fields are
    // written even for fewer params, and any after the third are dropped. This keeps the text in
    // the seventh field.
    for (int i = 0; i < 3; ++i)
        fields << escapeField(params.value(i).left(kMaxText));
    fields << escapeField(text.left(kMaxText));
    const QByteArray line = toCp1251(fields.join(QLatin1Char('\t'))) + "\r\n";
    // The line is complete before the lock is taken, so other writers wait only for the file work.
    const std::lock_guard lock(appendMutex());
    QDir().mkpath(m_folder);
    QFile f(filePath(taskId));
    // A log that cannot be written loses the line, never the run.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line);
}

// Collects up to n + 1 line ends backwards, then reads the found range in one go. In
// "aa\r\nbb\r\ncc\r\n" the LFs are at 3, 7 and 11: with end 12 and n 2 all three are found, the
// page starts at 4, and the result is (4, "bb") and (8, "cc").
std::vector<TStepLog::TLine> TStepLog::linesBefore(const QString& path, qint64 end, int n) const
{
    QFile f(path);
    if (n <= 0 || !f.open(QIODevice::ReadOnly))
        return {};
    end = std::clamp<qint64>(end, 0, f.size());
    // The offsets of the line ends before `end`, newest first, until there
    // is one more than the lines wanted or the file begins.
    std::vector<qint64> ends;
    qint64 pos = end;
    while (pos > 0 && ends.size() < size_t(n) + 1) {
        const qint64 from = std::max<qint64>(0, pos - kChunk);
        f.seek(from);
        const QByteArray chunk = f.read(pos - from);
        for (qsizetype i = chunk.size() - 1; i >= 0 && ends.size() < size_t(n) + 1; --i)
            if (chunk[i] == '\n')
                ends.push_back(from + i);
        pos = from;
    }
    if (ends.empty())
        return {};
    std::reverse(ends.begin(), ends.end());
    // Bytes after the last line end belong to a line still being written.
    size_t first = 0;
    qint64 start = 0;
    // The extra line end closes the line before the page, so the page starts just past it. Without
    // an extra one the search reached the beginning of the file, and the page starts at 0.
    if (ends.size() > size_t(n)) {
        start = ends[0] + 1;
        first = 1;
    }
    const qint64 last = ends.back();
    f.seek(start);
    const QByteArray bytes = f.read(last + 1 - start);
    std::vector<TLine> out;
    qint64 lineStart = start;
    for (size_t i = first; i < ends.size(); ++i) {
        QByteArray line = bytes.mid(lineStart - start, ends[i] - lineStart);
        if (line.endsWith('\r'))
            line.chop(1);
        out.emplace_back(lineStart, std::move(line));
        lineStart = ends[i] + 1;
    }
    return out;
}

// Expects `from` to be the start of a line; from the middle, the first result would be the rest of
// that line. What is left in `pending` at the end of the file has no LF yet and is not returned.
std::vector<TStepLog::TLine> TStepLog::linesFrom(const QString& path, qint64 from, int n) const
{
    QFile f(path);
    if (n <= 0 || !f.open(QIODevice::ReadOnly))
        return {};
    from = std::clamp<qint64>(from, 0, f.size());
    std::vector<TLine> out;
    QByteArray pending; // the start of a line not yet ended
    qint64 pendingAt = from;
    qint64 pos = from;
    f.seek(pos);
    while (out.size() < size_t(n) && !f.atEnd()) {
        const QByteArray chunk = f.read(kChunk);
        if (chunk.isEmpty())
            break;
        qsizetype i = 0;
        while (out.size() < size_t(n)) {
            const qsizetype nl = chunk.indexOf('\n', i);
            if (nl < 0) {
                pending += chunk.mid(i);
                break;
            }
            // A line may span chunks: its earlier bytes wait in `pending` and pendingAt keeps the
            // offset where it began. The CR is cut only after joining, so a CR and LF split
            // between two chunks are handled too.
            QByteArray line = pending + chunk.mid(i, nl - i);
            pending.clear();
            if (line.endsWith('\r'))
                line.chop(1);
            out.emplace_back(pendingAt, std::move(line));
            // `pos` is still the offset of the current chunk here; it moves on only after the
            // chunk is used up.
            pendingAt = pos + nl + 1;
            i = nl + 1;
        }
        pos += chunk.size();
    }
    return out;
}

// Finds the first LF at or after shift. If there is none the result is the end of the file, from
// which linesFrom() reads nothing.
qint64 TStepLog::afterLine(const QString& path, qint64 shift) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 pos = std::clamp<qint64>(shift, 0, f.size());
    f.seek(pos);
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(kChunk);
        const qsizetype nl = chunk.indexOf('\n');
        if (nl >= 0)
            return pos + nl + 1;
        pos += chunk.size();
    }
    return pos;
}

QString TStepLog::page(qint64 taskId, const std::vector<TLine>& lines) const
{
    const QString prefix = fileName(taskId) + QLatin1Char('\t');
    QStringList out;
    out.reserve(qsizetype(lines.size()));
    for (const TLine& line : lines)
        out << prefix + QString::number(line.first) + QLatin1Char('\t') + fromCp1251(line.second);
    return out.join(QStringLiteral("\r\n"));
}

// Takes the newest page and removes what the client already has: holding the line at 4 of a log
// with lines at 0, 4 and 8, it gets only the one at 8. If more than a page was added, just the
// newest kPage lines are sent. A shift of another file says nothing about this one and is ignored.
QString TStepLog::refresh(qint64 taskId, const QString& file, qint64 shift) const
{
    const QString path = filePath(taskId);
    std::vector<TLine> lines = linesBefore(path, QFileInfo(path).size(), kPage);
    if (file == fileName(taskId))
        std::erase_if(lines, [shift](const TLine& l) { return l.first <= shift; });
    return page(taskId, lines);
}

// The line at `shift` is not repeated, because its own LF lies past that offset while the LF of
// the line before it lies just ahead of it.
QString TStepLog::older(qint64 taskId, const QString& file, qint64 shift) const
{
    const QString path = filePath(taskId);
    const qint64 end = file == fileName(taskId) ? shift : QFileInfo(path).size();
    return page(taskId, linesBefore(path, end, kPage));
}

QString TStepLog::newer(qint64 taskId, const QString& file, qint64 shift) const
{
    const QString path = filePath(taskId);
    if (file != fileName(taskId))
        return page(taskId, linesBefore(path, QFileInfo(path).size(), kPage));
    // afterLine() steps over the line the client already holds, which linesFrom() would otherwise
    // return first.
    return page(taskId, linesFrom(path, afterLine(path, shift), kPage));
}

QString TStepLog::oldest(qint64 taskId) const
{
    return page(taskId, linesFrom(filePath(taskId), 0, kPage));
}

} // namespace zx
