// The client's picture cache against zx-server's tbPicture.

#include "appserver/tests/ServerTestKit.h"
#include "core/services/PictureCache.h"
#include "testsupport/SuiteLabels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerPicturesTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// A file that cannot be opened gives an empty array, so a missing picture shows up as a failed
// comparison with the server's bytes.
QByteArray readPicture(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Folder, client and cache are made anew for each test, while the server comes from the base
// class, so rows a test adds there have to be removed by that test.
class ServerPicturesTest : public SharedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("Pictures"));
        main = s_server->client();
        cache = std::make_unique<TPictureCache>(main.get(), folder);
        cache->setPlaceholder(placeholder);
        cache->setRetryPauseMs(20);
        // Fetches finish while the event loop runs, so the tests wait on this counter instead of
        // on a return value.
        cache->OnChange = [this](TPictureCache&) { ++changes; };
    }
    // Drops the cache while the client it was given and the counter its callback raises still
    // exist. changes is declared after cache, so plain member destruction would end the counter
    // first.
    void TearDown() override { cache.reset(); }

    // The img of a picture as the server holds it.
    QByteArray stored(int id)
    {
        RecordingSink sink;
        Select(*main, sink, QStringLiteral("select img from tbPicture where id = %1").arg(id));
        return sink.rows.empty() ? QByteArray() : sink.rows[0][0].bytes();
    }
    QString file(int id, int version) const { return cache->fileName(id, version); }
    // Bare names sorted by name, so a comparison with a list does not depend on directory order.
    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<TJClient> main;
    std::unique_ptr<TPictureCache> cache;
    TPictureData placeholder = std::make_shared<const QByteArray>("placeholder");
    int changes = 0;
};

TEST_F(ServerPicturesTest, ASeededPictureIsFetchedOnceIntoItsFile)
{
    const QByteArray img = stored(1);
    // Makes sure the seeded row holds a real PNG; otherwise the later comparisons could match
    // empty against empty.
    ASSERT_TRUE(img.startsWith(kPngSignature));

    // The first call has nothing to show yet and answers with the placeholder; the picture arrives
    // during the wait below.
    EXPECT_EQ(cache->getPicture(1, 1), placeholder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 20000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(files(), QStringList{QStringLiteral("1.1")});
    EXPECT_EQ(readPicture(file(1, 1)), img);
    const TPictureData got = cache->getPicture(1, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, img);
    // Gives anything the second getPicture might have queued a chance to run before the counter is
    // checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1); // served from memory: no further fetch
    EXPECT_TRUE(cache->pendingIds().empty());
}

TEST_F(ServerPicturesTest, EverySeededPictureGetsItsFile)
{
    cache->getPicture(1, 1);
    cache->getPicture(2, 1);
    // An empty pending list is not enough, since a picture found missing leaves it empty too; the
    // two files must be there as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->pendingIds().empty() && files().size() == 2; }, 20000));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("1.1"), QStringLiteral("2.1")}));
    EXPECT_EQ(readPicture(file(2, 1)), stored(2));
    // The two images differ, so a mix-up of ids would not pass the comparison above.
    EXPECT_NE(stored(1), stored(2));
}

TEST_F(ServerPicturesTest, AStaleVersionIsReplacedAfterTheServersPictureChanges)
{
    // A row of its own, a copy of picture 1, leaves the seeded pictures untouched.
    constexpr int kId = 10;
    ExecSql(*main, QStringLiteral("insert into tbPicture (id, img_version, img) select %1, 1, img from tbPicture "
                                  "where id = 1")
                       .arg(kId));
    cache->getPicture(kId, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file(kId, 1)); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 20000));

    ExecSql(*main, QStringLiteral("update tbPicture set img_version = 2, img = (select img from tbPicture where id = 2) "
                                  "where id = %1")
                       .arg(kId));
    // The version held still answers a caller content with it.
    ASSERT_TRUE(cache->getPicture(kId, 1));
    EXPECT_EQ(*cache->getPicture(kId, 1), stored(1));
    // Version 1 does not satisfy a request for version 2: the placeholder is returned until the
    // new image comes.
    EXPECT_EQ(cache->getPicture(kId, 2), placeholder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 20000));
    // Only 10.2 is left, so the file 10.1 went when the new version was stored.
    EXPECT_EQ(files(), QStringList{QStringLiteral("10.2")});
    EXPECT_EQ(readPicture(file(kId, 2)), stored(2));
    EXPECT_EQ(*cache->getPicture(kId, 2), stored(2));
    ExecSql(*main, QStringLiteral("delete from tbPicture where id = %1").arg(kId));
}

TEST_F(ServerPicturesTest, APictureTheServerLacksIsRememberedAsMissing)
{
    struct Case {
        const char* name;
        int id;
        int version;
    };
    const Case cases[] = {{"no such id", 777, 1}, {"only an older version", 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on across the cases, so each waits for a rise above its own starting
        // value.
        const int before = changes;
        EXPECT_EQ(cache->getPicture(c.id, c.version), placeholder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes > before; }, 20000));
        EXPECT_TRUE(cache->isKnownMissing(c.id));
        EXPECT_EQ(cache->getPicture(c.id, c.version), placeholder);
        EXPECT_TRUE(cache->pendingIds().empty());
    }
    // Asking again for the newer version dropped the older one the server sent.
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
