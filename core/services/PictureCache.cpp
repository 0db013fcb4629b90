/*
 * Serves pictures by id and minimum version from memory first, then from disk files, and queues
 * what neither holds for a worker thread. getPicture does not wait for the server: it returns the
 * placeholder and records the id in m_pending. run copies that map, and fetchOnce fetches the
 * batch, stores the rows in both places and has OnChange fired so that callers can ask again.
 * m_lock guards the lists both threads use; m_settingsLock guards only the connection settings.
 */
#include "core/services/PictureCache.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/services/InterfaceCall.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/wire/Wire.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSaveFile>

#include <algorithm>
#include <chrono>

namespace zx {

namespace {

// Collects the rows of "select id, img_version, img".
class TPictureRowSink : public TResultSetSink {
public:
    std::vector<TPictureRow> rows;

    void beginLoad() override { rows.clear(); }
    void defineField(const QString&, int, TFieldType, int) override {}
    void beginRows() override {}
    void beginRow() override { rows.emplace_back(); }
    // The column numbers follow the select list in fetchFromServer, so the two must change
    // together. The image is copied into a QByteArray of its own and does not depend on the cell
    // afterwards.
    void cell(int column, const TWireCell& value) override
    {
        TPictureRow& row = rows.back();
        switch (column) {
        case 0: row.id = int(value.toValue().toInt64()); break;
        case 1: row.version = int(value.toValue().toInt64()); break;
        case 2: row.img = QByteArray(value.text.data(), value.text.size()); break;
        default: break;
        }
    }
    void endRow() override {}
    void endLoad(bool ok) override
    {
        if (!ok)
            rows.clear();
    }
};

// The version of a cache file name "<id>.<version>"; -1 when it has none.
int fileVersion(const QString& name, int id)
{
    // The dot is part of the prefix, so id 1 does not claim the file 12.3. For id 7 the name 7.3
    // gives 3, while 7.tmp, or the temporary name QSaveFile uses while writing 7.3, gives -1 and
    // is passed over.
    const QString prefix = QString::number(id) + QLatin1Char('.');
    if (!name.startsWith(prefix))
        return -1;
    bool ok = false;
    const int version = name.mid(prefix.size()).toInt(&ok);
    return ok ? version : -1;
}

} // namespace

TPictureCache::TPictureCache(const TJClient* connection, const QString& folder, TPictureFetcher fetcher)
    : m_fetcher(std::move(fetcher)), m_notifier(std::make_unique<QObject>())
{
    m_folder = folder;
    if (m_folder.isEmpty()) {
        try {
            m_folder = GetUserDataDir() + QStringLiteral("/Pictures");
        } catch (const Error&) {
            // Without a per-user folder the cache works from memory alone.
        }
    }
    if (!m_folder.isEmpty())
        QDir().mkpath(m_folder);
    setConnection(connection);
    if (!m_fetcher)
        m_fetcher = [this](const std::vector<int>& ids) { return fetchFromServer(ids); };
    // Started last: run uses the settings, the fetcher and the notifier, so all of them must be in
    // place before the thread exists.
    m_thread = std::thread([this] { run(); });
}

TPictureCache::~TPictureCache()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

QString TPictureCache::fileName(int id, int version) const
{
    return m_folder + QLatin1Char('/') + QString::number(id) + QLatin1Char('.') + QString::number(version);
}

void TPictureCache::setConnection(const TJClient* connection)
{
    std::lock_guard lock(m_settingsLock);
    if (!connection) {
        m_settings.reset();
        return;
    }
    if (!m_settings)
        m_settings = std::make_unique<TJClient>();
    m_settings->assignSettings(*connection);
}

void TPictureCache::setPlaceholder(const TPictureData& placeholder)
{
    std::lock_guard lock(m_lock);
    m_placeholder = placeholder;
}

TPictureData TPictureCache::placeholder() const
{
    std::lock_guard lock(m_lock);
    return m_placeholder;
}

int TPictureCache::itemCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_items.size());
}

std::vector<int> TPictureCache::pendingIds() const
{
    std::lock_guard lock(m_lock);
    std::vector<int> ids;
    for (const auto& [id, version] : m_pending)
        ids.push_back(id);
    return ids;
}

bool TPictureCache::isKnownMissing(int id) const
{
    std::lock_guard lock(m_lock);
    return m_missing.count(id) != 0;
}

// Eviction goes by time of insertion, not of last use: a hit in getPicture does not move its item
// to the back.
void TPictureCache::evictDownTo(size_t maxAfter)
{
    while (!m_items.empty() && m_items.size() > maxAfter)
        m_items.erase(m_items.begin());
}

void TPictureCache::dropItemsOf(int id)
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [id](const auto& item) { return item.id == id; }),
                  m_items.end());
}

void TPictureCache::deleteFilesOf(int id, int belowVersion)
{
    // An empty path makes QDir stand for the working directory, whose files must not be touched.
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    const QStringList names =
        dir.entryList({QString::number(id) + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const int version = fileVersion(name, id);
        // For row 7 at version 5 this removes 7.3 and 7.4 and leaves 7.5, which the save that
        // follows replaces.
        if (version >= 0 && version < belowVersion)
            QFile::remove(dir.filePath(name));
    }
}

TPictureData TPictureCache::getPicture(int id, int minVersion)
{
    if (id <= 0)
        return nullptr;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (it->id != id)
                continue;
            if (it->version >= minVersion)
                return it->picture;
            QFile::remove(fileName(it->id, it->version));
            // base() of the next reverse iterator is the forward iterator to this same element.
            // The loop has to end here because the erase invalidates the iterator.
            m_items.erase(std::next(it).base());
            break;
        }
    }

    if (!m_folder.isEmpty()) {
        QDir dir(m_folder);
        const QStringList names =
            dir.entryList({QString::number(id) + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            const int version = fileVersion(name, id);
            if (version < 0)
                continue;
            const QString path = dir.filePath(name);
            if (version < minVersion) {
                QFile::remove(path);
                continue;
            }
            QFile file(path);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            // A file no format reads is cached like any other: the picture
            // stays empty rather than being fetched again and again.
            auto picture = std::make_shared<const QByteArray>(std::move(bytes));
            std::lock_guard lock(m_lock);
            evictDownTo(kCapacity - 1);
            m_items.push_back(TPictureCacheItem{id, version, picture});
            return picture;
        }
    }

    std::lock_guard lock(m_lock);
    // With version 3 recorded as missing, a request for 2 or 3 gets the placeholder and no new
    // fetch; a request for 4 forgets the record and queues the id again.
    auto missing = m_missing.find(id);
    if (missing != m_missing.end()) {
        if (missing->second >= minVersion)
            return m_placeholder;
        m_missing.erase(missing);
    }
    // emplace leaves an existing entry alone, so the version is raised by hand: asked for at 2,
    // then 5, then 3, the id waits for 5.
    auto [it, added] = m_pending.emplace(id, minVersion);
    if (!added)
        it->second = std::max(it->second, minVersion);
    return m_placeholder;
}

void TPictureCache::clear()
{
    {
        // m_pending is kept, so ids still waiting are fetched after the clear. Each file in the
        // folder goes, whatever its name, so the folder must belong to the cache alone.
        std::lock_guard lock(m_lock);
        m_items.clear();
        m_missing.clear();
        if (!m_folder.isEmpty()) {
            QDir dir(m_folder);
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
                QFile::remove(dir.filePath(name));
        }
    }
    // Outside the lock: the handler asks for pictures again.
    doChange();
}

void TPictureCache::doChange()
{
    if (OnChange)
        OnChange(*this);
}

void TPictureCache::sleepMs(int ms)
{
    // Sleeps in steps so that a stop is noticed within about 50 ms; 120 ms become 50, 50 and 20.
    for (int waited = 0; waited < ms && !m_stop.load(); waited += kIdleStepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kIdleStepMs, ms - waited)));
}

std::vector<TPictureRow> TPictureCache::fetchFromServer(const std::vector<int>& ids)
{
    TJClient client;
    {
        std::lock_guard lock(m_settingsLock);
        if (!m_settings)
            throw Error(QStringLiteral("The picture cache has no connection."));
        client.assignSettings(*m_settings);
    }
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    client.setExecFormDelay(0);
    client.setChangeScreenCursor(false);
    TPictureRowSink sink;
    TSystemRequests(client).selectIntoTable(
        sink, QStringLiteral("select id, img_version, img from tbPicture where id in (") + texts.join(QLatin1Char(','))
                  + QLatin1Char(')'),
        kFetchTimeoutSec);
    client.disconnect();
    return std::move(sink.rows);
}

void TPictureCache::fetchOnce(const std::map<int, int>& wanted)
{
    std::vector<int> ids;
    for (const auto& [id, version] : wanted)
        ids.push_back(id);
    // Runs without m_lock, so getPicture is not held up by the server. If it throws, nothing has
    // been changed and the ids remain pending for the next try.
    std::vector<TPictureRow> rows = m_fetcher(ids);

    {
        std::lock_guard lock(m_lock);
        // Makes room for the batch first: 3 rows leave at most 47 older items, 50 rows or more
        // leave none.
        evictDownTo(rows.size() >= size_t(kCapacity) ? 0 : size_t(kCapacity) - rows.size());
        std::map<int, int> got;
        for (TPictureRow& row : rows) {
            if (row.id <= 0)
                continue;
            dropItemsOf(row.id);
            deleteFilesOf(row.id, row.version);
            if (!m_folder.isEmpty()) {
                // Written aside and renamed, so that getPicture never reads a
                // half-written file. The memory item serves even when the disk
                // copy cannot be written: retrying would fetch the same rows
                // again forever.
                QSaveFile file(fileName(row.id, row.version));
                if (file.open(QIODevice::WriteOnly) && file.write(row.img) == row.img.size())
                    file.commit();
                else
                    file.cancelWriting();
            }
            m_items.push_back(
                TPictureCacheItem{row.id, row.version, std::make_shared<const QByteArray>(std::move(row.img))});
            int& best = got[row.id];
            best = std::max(best, row.version);
        }
        for (const auto& [id, version] : wanted) {
            auto pending = m_pending.find(id);
            // Asked for meanwhile with a higher version: that one is still due.
            if (pending != m_pending.end() && pending->second <= version)
                m_pending.erase(pending);
            // A row older than asked for is still cached, but its id is also marked. Wanted at 3
            // and received at 2, id 7 gets m_missing[7] = 3, so asking for 3 again does not start
            // fetch after fetch.
            auto fetched = got.find(id);
            if (fetched == got.end() || fetched->second < version)
                m_missing[id] = version;
        }
    }
    // The lock is released by now: std::mutex is not recursive, and a handler that calls
    // getPicture takes it again.
    RunInThreadOf(m_notifier.get(), [this] { doChange(); }, m_stop);
}

void TPictureCache::run()
{
    while (!m_stop.load()) {
        std::map<int, int> wanted;
        {
            std::lock_guard lock(m_lock);
            // A copy, so that requests arriving during the fetch go into m_pending and fetchOnce
            // can compare them with what it asked for.
            wanted = m_pending;
        }
        if (!wanted.empty()) {
            try {
                fetchOnce(wanted);
            } catch (...) {
                // An exception leaving a thread function ends the process, so it is caught here;
                // the ids are still pending and are tried again after the pause.
                sleepMs(m_retryPauseMs.load());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleStepMs));
    }
}

} // namespace zx
