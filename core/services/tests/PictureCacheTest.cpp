/*
 * Tests the picture cache, which answers from memory or from files named id.version, and otherwise
 * hands out a placeholder while its thread fetches the missing ids in batches. Most tests inject a
 * fake fetcher whose gate and failure count decide when and how a fetch ends; the last two send
 * queries to a fake server. Fetched pictures arrive through the event loop, so the tests wait with
 * QTest::qWaitFor before they look. A closed gate has to be opened before the cache is destroyed,
 * because the fetcher loops until it opens.
 */
#include "core/services/PictureCache.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace zx;
using namespace zx::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Leaves just this helper on failure; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests about existence ask
// QFile::exists instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A server's tbPicture behind an injectable fetcher. The gate holds fetches
// back so that a test can queue ids before the thread takes them.
class FakePictures {
public:
    // A second put for the same id replaces the row, which is how a test gives the server a newer
    // version.
    void put(int id, int version, const QByteArray& img)
    {
        std::lock_guard lock(m_mutex);
        m_rows[id] = TPictureRow{id, version, img};
    }
    // The next fetches throw this many times. They count in entered() but do not appear in
    // calls().
    void failNext(int times) { m_failures.store(times); }
    void setGate(bool open) { m_gateOpen.store(open); }

    // Returns a copy made under the lock, because the cache's thread may add a call while the test
    // compares.
    std::vector<std::vector<int>> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int entered() const { return m_entered.load(); }

    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // cache that calls it.
    TPictureFetcher fetcher()
    {
        return [this](const std::vector<int>& ids) {
            // Counted before the gate, so a test can tell that the thread is parked there. The
            // mutex is not held while waiting, which leaves put() and calls() usable.
            ++m_entered;
            while (!m_gateOpen.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (m_failures.load() > 0) {
                --m_failures;
                throw Error(QStringLiteral("server unreachable"));
            }
            std::lock_guard lock(m_mutex);
            m_calls.push_back(ids);
            std::vector<TPictureRow> rows;
            // Ids without a row are left out of the answer without an error; the cache has to
            // notice by itself that they are missing.
            for (int id : ids)
                if (auto it = m_rows.find(id); it != m_rows.end())
                    rows.push_back(it->second);
            return rows;
        };
    }

private:
    mutable std::mutex m_mutex;
    std::map<int, TPictureRow> m_rows;
    std::vector<std::vector<int>> m_calls;
    std::atomic<int> m_failures{0};
    std::atomic<int> m_entered{0};
    std::atomic<bool> m_gateOpen{true};
};

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Named but not created, since making the folder is the cache's job.
        folder = dir.filePath(QStringLiteral("Pictures"));
    }
    void TearDown() override
    {
        // The order matters: the thread may still be held at the gate, and destroying the cache
        // first would leave it there.
        pictures.setGate(true);
        cache.reset();
    }

    // Called by the tests instead of SetUp, so that they can first place files, add rows or close
    // the gate.
    void start()
    {
        cache = std::make_unique<TPictureCache>(nullptr, folder, pictures.fetcher());
        cache->setPlaceholder(placeholder);
        // A short pause keeps the tests with failing fetches quick.
        cache->setRetryPauseMs(20);
        cache->OnChange = [this](TPictureCache&) { ++changes; };
    }
    // Parks the thread inside a fetch of an id the server lacks, so that the
    // ids asked for next all go into the following batch.
    void holdThread()
    {
        // The gate closes before the id is asked for, or the fetch could slip through. This has to
        // be the cache's first fetch, because the wait below expects entered() to be exactly 1.
        pictures.setGate(false);
        cache->getPicture(kBlocker, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.entered() == 1; }, 10000));
    }
    // No test gives this id a row, so its batch comes back empty.
    static constexpr int kBlocker = 999;

    QString file(int id, int version) const { return folder + QStringLiteral("/%1.%2").arg(id).arg(version); }
    // Needs both signs: a call is recorded on the cache's thread before its pictures reach the
    // cache, and changes rises when OnChange reports them. Both numbers are totals since the start
    // of the test, and clear() raises changes as well.
    bool fetched(size_t calls)
    {
        return QTest::qWaitFor([&] { return pictures.calls().size() >= calls && changes >= int(calls); }, 10000);
    }

    QTemporaryDir dir;
    QString folder;
    FakePictures pictures;
    // A shared pointer, so comparing with it checks that the very same object came back, not just
    // equal bytes.
    TPictureData placeholder = std::make_shared<const QByteArray>("placeholder");
    // A plain int is enough because OnChange runs on the test's own thread, which has a test of
    // its own below.
    int changes = 0;
    std::unique_ptr<TPictureCache> cache;
};

TEST_F(PictureCacheTest, CreatesItsFolder)
{
    start();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(cache->folder(), folder);
}

TEST_F(PictureCacheTest, IdsOfZeroAndBelowGiveNothingAndQueueNothing)
{
    // With the gate closed, an id queued by mistake would still be pending when the list is read.
    pictures.setGate(false);
    start();
    for (int id : {0, -1, -1375}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cache->getPicture(id, 0), nullptr);
    }
    EXPECT_TRUE(cache->pendingIds().empty());
}

TEST_F(PictureCacheTest, MissingIdsAreQueuedOnceAndFetchedInOneBatch)
{
    pictures.put(5, 1, "five");
    // The length is given because the bytes contain a zero, at which a plain string would end.
    // Memory and file both have to return all 5.
    pictures.put(6, 2, QByteArray("six\0\xff", 5));
    start();
    holdThread();
    EXPECT_EQ(cache->getPicture(5, 1), placeholder);
    EXPECT_EQ(cache->getPicture(5, 1), placeholder);
    EXPECT_EQ(cache->getPicture(6, 1), placeholder);
    // The list is in ascending order, so the blocker comes last although it was asked for first,
    // and an id already being fetched still counts as pending. The repeated request for 5 added
    // nothing.
    EXPECT_EQ(cache->pendingIds(), (std::vector<int>{5, 6, kBlocker}));

    pictures.setGate(true);
    ASSERT_TRUE(fetched(2));
    EXPECT_EQ(pictures.calls(), (std::vector<std::vector<int>>{{kBlocker}, {5, 6}}));
    // One call per batch, not per picture, and the blocker's batch without rows counts too.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(cache->pendingIds().empty());

    ASSERT_NE(cache->getPicture(6, 2), nullptr);
    EXPECT_EQ(*cache->getPicture(6, 2), QByteArray("six\0\xff", 5));
    // A minimum version of 0 accepts whatever version is held.
    EXPECT_EQ(*cache->getPicture(5, 0), QByteArray("five"));
    EXPECT_EQ(readFile(file(5, 1)), QByteArray("five"));
    EXPECT_EQ(readFile(file(6, 2)), QByteArray("six\0\xff", 5));
    EXPECT_TRUE(cache->pendingIds().empty());
}

TEST_F(PictureCacheTest, OnChangeRunsOnTheInterfaceThread)
{
    pictures.put(5, 1, "five");
    start();
    std::thread::id ranOn;
    // Replaces the handler set by start(), so it has to count changes itself; fetched() waits for
    // that number.
    cache->OnChange = [&](TPictureCache&) {
        ranOn = std::this_thread::get_id();
        ++changes;
    };
    cache->getPicture(5, 1);
    ASSERT_TRUE(fetched(1));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(PictureCacheTest, AHandedOutPictureOutlivesItsEviction)
{
    pictures.put(5, 1, "five");
    start();
    cache->getPicture(5, 1);
    ASSERT_TRUE(fetched(1));
    // Shares ownership of the bytes, so clear() drops the cache's reference but not the data.
    TPictureData held = cache->getPicture(5, 1);
    cache->clear();
    EXPECT_EQ(cache->itemCount(), 0);
    EXPECT_EQ(*held, QByteArray("five"));
}

// ---- Versions on disk and in memory --------------------------------------------

struct DiskCase {
    const char* name;
    int minVersion;
    bool loaded;
};

// The file on disk has version 3. It serves when 3 is at least the version asked for, so 2, 3 and
// 0 load it and 4 does not.
class DiskVersion : public PictureCacheTest, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskVersion, AFileServesOrIsDeletedByItsVersion)
{
    const DiskCase& c = GetParam();
    QDir().mkpath(folder);
    writeFile(file(17, 3), "seventeen");
    // The part after the dot is no number, so this file is neither served nor deleted, whatever
    // the case.
    writeFile(folder + QStringLiteral("/17.old"), "not a version");
    pictures.setGate(false);
    start();

    TPictureData got = cache->getPicture(17, c.minVersion);
    if (c.loaded) {
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got, QByteArray("seventeen"));
        EXPECT_TRUE(QFile::exists(file(17, 3)));
        EXPECT_EQ(cache->itemCount(), 1);
        EXPECT_TRUE(cache->pendingIds().empty());
    } else {
        EXPECT_EQ(got, placeholder);
        // The stale file goes during the request itself: the gate is closed, so no replacement can
        // have arrived yet.
        EXPECT_FALSE(QFile::exists(file(17, 3)));
        EXPECT_EQ(cache->pendingIds(), std::vector<int>{17});
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/17.old")));
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskVersion,
                         ::testing::Values(DiskCase{"Older", 4, false}, DiskCase{"Same", 3, true},
                                           DiskCase{"Newer", 2, true}, DiskCase{"Any", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureCacheTest, ANewVersionReplacesTheMemoryItemAndTheStaleFile)
{
    pictures.put(5, 1, "first");
    start();
    cache->getPicture(5, 1);
    ASSERT_TRUE(fetched(1));
    ASSERT_TRUE(QFile::exists(file(5, 1)));

    pictures.put(5, 2, "second");
    // Version 1 is still in memory but no longer enough. The request returns the placeholder and
    // removes the file at once, before the new version is there.
    EXPECT_EQ(cache->getPicture(5, 2), placeholder);
    EXPECT_FALSE(QFile::exists(file(5, 1)));
    ASSERT_TRUE(fetched(2));
    EXPECT_EQ(*cache->getPicture(5, 2), QByteArray("second"));
    EXPECT_EQ(readFile(file(5, 2)), QByteArray("second"));
    EXPECT_FALSE(QFile::exists(file(5, 1)));
    EXPECT_EQ(cache->itemCount(), 1);
}

TEST_F(PictureCacheTest, AFetchedVersionRemovesOlderFilesOfTheId)
{
    QDir().mkpath(folder);
    writeFile(file(8, 1), "old");
    pictures.put(8, 3, "new");
    start();
    EXPECT_EQ(cache->getPicture(8, 2), placeholder); // 8.1 is stale and goes here
    ASSERT_TRUE(fetched(1));
    // Version 2 was asked for and the server had 3; the file is named after the version received.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("8.3")});
}

TEST_F(PictureCacheTest, AFetchKeepsAllItsRowsAndADiskLoadEvictsToCapacity)
{
    std::vector<int> ids;
    for (int id = 1; id <= 60; ++id) {
        pictures.put(id, 1, QByteArray::number(id));
        ids.push_back(id);
    }
    start();
    holdThread();
    for (int id : ids)
        cache->getPicture(id, 1);
    pictures.setGate(true);
    ASSERT_TRUE(fetched(2));
    // Index 0 is the blocker's batch. All 60 ids went into one fetch, with no upper limit showing
    // at this size.
    ASSERT_EQ(pictures.calls()[1].size(), 60u);
    EXPECT_EQ(cache->itemCount(), 60);

    // Written after the cache started, so the file is found at the moment of the request, not from
    // a list read at the start. Loading it makes 61 items, and this is when the cache trims itself
    // to kCapacity; the fetch before did not.
    writeFile(file(100, 1), "hundred");
    ASSERT_NE(cache->getPicture(100, 1), nullptr);
    EXPECT_EQ(cache->itemCount(), TPictureCache::kCapacity);
    // First in, first out: the oldest rows went.
    EXPECT_EQ(*cache->getPicture(60, 1), QByteArray("60"));
}

// ---- Pending and missing -------------------------------------------------------

TEST_F(PictureCacheTest, IdsAskedForDuringAFetchStayPending)
{
    pictures.put(5, 1, "five");
    pictures.put(6, 1, "six");
    pictures.setGate(false);
    start();
    cache->getPicture(5, 1);
    // Id 5 is now inside the fetcher, so 6 misses that batch. Finishing the batch must not wipe 6
    // from the pending list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.entered() == 1; }, 10000));
    cache->getPicture(6, 1);
    pictures.setGate(true);
    ASSERT_TRUE(fetched(2));
    EXPECT_EQ(pictures.calls(), (std::vector<std::vector<int>>{{5}, {6}}));
    EXPECT_EQ(*cache->getPicture(6, 1), QByteArray("six"));
}

TEST_F(PictureCacheTest, AnIdTheServerLacksIsNotFetchedAgainUntilClear)
{
    start();
    EXPECT_EQ(cache->getPicture(7, 1), placeholder);
    ASSERT_TRUE(fetched(1));
    EXPECT_TRUE(cache->isKnownMissing(7));

    // Known to be missing for version 1, the id is not queued again for that version or a lower
    // one.
    EXPECT_EQ(cache->getPicture(7, 1), placeholder);
    EXPECT_EQ(cache->getPicture(7, 0), placeholder);
    EXPECT_TRUE(cache->pendingIds().empty());

    // A higher version may exist by now.
    cache->getPicture(7, 2);
    EXPECT_EQ(cache->pendingIds(), std::vector<int>{7});
    ASSERT_TRUE(fetched(2));

    cache->clear();
    EXPECT_FALSE(cache->isKnownMissing(7));
    pictures.put(7, 2, "seven");
    cache->getPicture(7, 2);
    // fetched(3) would not do here: clear() has already raised changes to 3, so it could return
    // before the picture is in the cache.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.calls().size() == 3 && cache->itemCount() == 1; }, 10000));
    EXPECT_EQ(*cache->getPicture(7, 2), QByteArray("seven"));
}

TEST_F(PictureCacheTest, AnOlderVersionThanAskedCountsAsMissing)
{
    pictures.put(9, 1, "nine");
    start();
    cache->getPicture(9, 2);
    ASSERT_TRUE(fetched(1));
    // The server's version 1 is below the 2 asked for. Counting that as missing stops the same
    // useless fetch from being repeated.
    EXPECT_TRUE(cache->isKnownMissing(9));
    EXPECT_EQ(cache->getPicture(9, 2), placeholder);
    EXPECT_TRUE(cache->pendingIds().empty());
    EXPECT_EQ(pictures.calls().size(), 1u);
}

TEST_F(PictureCacheTest, AFailedFetchIsRetriedWithThePendingListKept)
{
    pictures.put(5, 1, "five");
    pictures.failNext(2);
    start();
    cache->getPicture(5, 1);
    ASSERT_TRUE(fetched(1));
    // Two failures and one success. The failures did not fire OnChange, and the id stayed queued
    // without being asked for again.
    EXPECT_EQ(pictures.entered(), 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(*cache->getPicture(5, 1), QByteArray("five"));
}

TEST_F(PictureCacheTest, ClearEmptiesMemoryAndDiskAndFiresOnChange)
{
    pictures.put(5, 1, "five");
    start();
    cache->getPicture(5, 1);
    ASSERT_TRUE(fetched(1));
    // A subfolder has to survive, as clear() removes just the files directly in the folder.
    QDir().mkpath(folder + QStringLiteral("/keep"));
    cache->clear();
    // One change for the fetch and one for clear(), which fires before it returns.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(cache->itemCount(), 0);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(folder + QStringLiteral("/keep")).exists());
}

TEST_F(PictureCacheTest, AFetchFinishingAfterClearWritesItsFilesAgain)
{
    pictures.put(5, 1, "five");
    pictures.setGate(false);
    start();
    cache->getPicture(5, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.entered() == 1; }, 10000));
    // Raises changes to 1 but does not cancel the fetch waiting at the gate; its result arrives as
    // the second change and fills memory and disk again.
    cache->clear();
    pictures.setGate(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));
    EXPECT_TRUE(QFile::exists(file(5, 1)));
    EXPECT_EQ(cache->itemCount(), 1);
}

// ---- Shutdown --------------------------------------------------------------------

TEST_F(PictureCacheTest, DestroyingWhileTheHandOverWaitsNeitherBlocksNorFiresLater)
{
    pictures.put(5, 1, "five");
    start();
    cache->getPicture(5, 1);
    // The fetch is done and the hand-over queued, but the interface thread
    // runs no events: it is busy destroying the cache.
    while (pictures.calls().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A call is recorded shortly before the fetcher returns, so this gives the thread time to
    // queue its hand-over.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cache.reset();
    // Would run a hand-over that was still queued; with the cache gone, OnChange must stay silent.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}

TEST_F(PictureCacheTest, DestroyingDuringARetryPauseEndsPromptly)
{
    pictures.failNext(1000);
    start();
    // start() shortened the pause to 20 ms, too short to show whether the stop interrupts it, so
    // the cache's own value comes back.
    cache->setRetryPauseMs(TPictureCache::kRetryPauseMs);
    cache->getPicture(5, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.entered() >= 1; }, 10000));
    cache.reset(); // would hang the test for long if the pause ignored the stop
    SUCCEED();
}

// ---- Against a server ------------------------------------------------------------

TEST_F(PictureCacheTest, FetchesOverItsOwnConnection)
{
    FakeServer server;
    std::atomic<int> queries{0};
    std::atomic<bool> release{false};
    server.setHandler([&](FakeConnection& c, const FakeBatch& b) {
        // Requests other than the picture query get the default answer and do not count in
        // queries.
        if (b.requests.empty() || b.requests[0].kind != 1) {
            c.respond(b, FakeServer::defaultAnswer(b));
            return;
        }
        // The first query is the blocker's: it waits until the test queued
        // the ids of the second.
        if (++queries == 1)
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        FakeResultSet rs;
        rs.columns = {FakeColumn{QStringLiteral("id"), 4, 0}, FakeColumn{QStringLiteral("img_version"), 4, 0},
                      FakeColumn{QStringLiteral("img"), 2004, 0}};
        // The first query gets columns but no rows, which makes the blocker known as missing. The
        // second gets a row for 3 but none for 9, so that one batch both finds and misses an id.
        if (queries.load() > 1)
            rs.rows.push_back({TJValue(3), TJValue(2), TJValue::fromBytes(QByteArray("\x89PNG\0\x01", 6))});
        FakeResponse r;
        r.entries.push_back(FakeEntry{{}, {rs}});
        c.respond(b, r);
    });
    TJClient main;
    PrepareClient(main, server);
    main.setExecFormDelay(3);

    // No fetcher is passed, so the cache queries the server itself, with the settings of the given
    // client.
    cache = std::make_unique<TPictureCache>(&main, folder);
    cache->setPlaceholder(placeholder);
    cache->OnChange = [this](TPictureCache&) { ++changes; };
    cache->getPicture(kBlocker, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queries.load() == 1; }, 10000));
    EXPECT_EQ(cache->getPicture(3, 1), placeholder);
    EXPECT_EQ(cache->getPicture(9, 1), placeholder);
    release.store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));

    EXPECT_EQ(readFile(file(3, 2)), QByteArray("\x89PNG\0\x01", 6));
    EXPECT_EQ(*cache->getPicture(3, 2), QByteArray("\x89PNG\0\x01", 6));
    EXPECT_TRUE(cache->isKnownMissing(9));
    EXPECT_TRUE(cache->isKnownMissing(kBlocker));
    EXPECT_EQ(queries.load(), 2);
    EXPECT_FALSE(main.isConnected()); // the main connection was never used

    // Gathers the query texts in the order the server received them. They show one query per
    // batch, with the ids in ascending order.
    QStringList sql;
    for (const FakeBatch& b : server.batches())
        for (const FakeRequest& r : b.requests)
            if (r.kind == 1 && !r.params.empty())
                sql << r.params[0].toString();
    EXPECT_EQ(sql, (QStringList{QStringLiteral("select id, img_version, img from tbPicture where id in (999)"),
                                QStringLiteral("select id, img_version, img from tbPicture where id in (3,9)")}));
    ASSERT_FALSE(server.logins().empty());
    EXPECT_EQ(server.logins()[0].login, QStringLiteral("user"));
    // The cache belongs to the fixture and would outlive main and server, which end with this
    // test, so it has to go first.
    cache.reset();
}

TEST_F(PictureCacheTest, WithoutAConnectionFetchesFailUntilOneIsGiven)
{
    FakeServer server;
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        if (b.requests.empty() || b.requests[0].kind != 1) {
            c.respond(b, FakeServer::defaultAnswer(b));
            return;
        }
        FakeResultSet rs;
        rs.columns = {FakeColumn{QStringLiteral("id"), 4, 0}, FakeColumn{QStringLiteral("img_version"), 4, 0},
                      FakeColumn{QStringLiteral("img"), 2004, 0}};
        rs.rows.push_back({TJValue(4), TJValue(1), TJValue::fromBytes("four")});
        FakeResponse r;
        r.entries.push_back(FakeEntry{{}, {rs}});
        c.respond(b, r);
    });
    // Neither a client nor a fetcher is given, so the fetches fail and are tried again every 20
    // ms.
    cache = std::make_unique<TPictureCache>(nullptr, folder);
    cache->setRetryPauseMs(20);
    cache->OnChange = [this](TPictureCache&) { ++changes; };
    cache->getPicture(4, 1);
    // Gives a hand-over the chance to run, if there were one, before the test checks that nothing
    // changed and 4 is still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(cache->pendingIds(), std::vector<int>{4});

    TJClient main;
    PrepareClient(main, server);
    // Changed before the client is handed over, so that the login seen by the server shows whose
    // settings the cache took.
    main.setLogin(QStringLiteral("second"));
    // No new getPicture follows: the waiting id is fetched by the next retry.
    cache->setConnection(&main);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    EXPECT_EQ(*cache->getPicture(4, 1), QByteArray("four"));
    ASSERT_FALSE(server.logins().empty());
    EXPECT_EQ(server.logins()[0].login, QStringLiteral("second"));
    // Destroyed here because main and server are local and end before the fixture does.
    cache.reset();
}

} // namespace
