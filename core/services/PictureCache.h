#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace zx {

class TJClient;

// A picture as the cache keeps it: the bytes of the img column as the server
// sent them, in whatever format. The interface side decodes them
// (core/gui/PictureLoader.h). Shared, so that a picture handed out stays alive
// while the caller draws it even when the cache evicts it meanwhile.
using TPictureData = std::shared_ptr<const QByteArray>;

struct TPictureCacheItem {
    int id = 0;
    int version = 0;
    TPictureData picture;
};

// One row of tbPicture.
struct TPictureRow {
    int id = 0;
    int version = 0;
    QByteArray img;
};

// Fetches the pictures of the ids from the server, on the cache's thread.
// Raises on failure.
using TPictureFetcher = std::function<std::vector<TPictureRow>(const std::vector<int>& ids)>;

// The process-wide picture cache: a short memory list, the files of the
// per-user Pictures folder, and a thread that fetches missing pictures in
// batches over a connection of its own. Create and destroy it on the
// interface thread; OnChange is fired there.
class TPictureCache {
public:
    static constexpr int kCapacity = 50;
    static constexpr int kFetchTimeoutSec = 30;
    static constexpr int kRetryPauseMs = 5000;
    static constexpr int kIdleStepMs = 50;

    // The thread starts at once. The thread's connections copy the server and
    // user of connection, which is read here only and not kept. folder: the cache
    // folder, by default <per-user folder>/Pictures. fetcher: how pictures
    // are fetched, by default a query over the thread's own connection.
    explicit TPictureCache(const TJClient* connection, const QString& folder = QString(),
                           TPictureFetcher fetcher = nullptr);
    // Stops and joins the thread.
    ~TPictureCache();
    TPictureCache(const TPictureCache&) = delete;
    TPictureCache& operator=(const TPictureCache&) = delete;

    // A picture of at least minVersion, or the placeholder while it is being
    // fetched; null for an id of 0 or below. A picture the server did not
    // have at that version gives the placeholder without asking again.
    TPictureData getPicture(int id, int minVersion);
    // Empties memory and disk and forgets the pictures the server lacked.
    void clear();

    // Takes the server and user of the connection for the fetches from now on
    // (after a new login); call it on the interface thread.
    void setConnection(const TJClient* connection);

    void setPlaceholder(const TPictureData& placeholder);
    TPictureData placeholder() const;

    // Fired on the interface thread after a fetch and after clear.
    std::function<void(TPictureCache&)> OnChange;
    void doChange();

    // Tells the thread to end; the destructor waits for it.
    void terminate() { m_stop.store(true); }
    bool terminated() const { return m_stop.load(); }
    // The pause after a failed fetch (tests shorten it).
    void setRetryPauseMs(int ms) { m_retryPauseMs.store(ms); }

    const QString& folder() const { return m_folder; }
    // The cache file of a picture version: <folder>/<id>.<version>.
    QString fileName(int id, int version) const;

    // ---- Inspection (tests, diagnostics)
    int itemCount() const;
    std::vector<int> pendingIds() const;
    bool isKnownMissing(int id) const;

private:
    void run();
    void fetchOnce(const std::map<int, int>& wanted);
    void sleepMs(int ms);
    std::vector<TPictureRow> fetchFromServer(const std::vector<int>& ids);
    // Under the lock.
    void evictDownTo(size_t maxAfter);
    void dropItemsOf(int id);
    void deleteFilesOf(int id, int belowVersion);

    QString m_folder;
    TPictureFetcher m_fetcher;
    std::mutex m_settingsLock;
    std::unique_ptr<TJClient> m_settings; // what every worker connection copies
    std::unique_ptr<QObject> m_notifier;  // lives on the interface thread

    mutable std::mutex m_lock;
    std::vector<TPictureCacheItem> m_items; // oldest first
    std::map<int, int> m_pending;           // id -> highest version asked for
    std::map<int, int> m_missing;           // id -> version the server could not give
    TPictureData m_placeholder;

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_retryPauseMs{kRetryPauseMs};
    std::thread m_thread;
};

} // namespace zx
