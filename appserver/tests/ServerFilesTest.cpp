// File transfers through zx-server with the client's own transfer code:
// round trips, resumption after a broken connection, the program update and
// names that try to leave the data folder.

#include "appserver/tests/ServerTestKit.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerFilesTest, "e2e");
ZX_SUITE_LABELS(ServerFilesRoundTrip, "e2e");
ZX_SUITE_LABELS(ServerFilesEscape, "e2e");
ZX_SUITE_LABELS(ServerUpdate, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The same number stands in the fault rules of this file as kind=46; a change to one needs the
// other changed too, or the calls counted are not the calls broken.
constexpr uint16_t kDownload = 46;

// The generator is seeded with a fixed number, so a failing test meets the same bytes on the next
// run. The array may start uninitialized because the loop sets every byte; n = 0 gives an empty
// array.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

// Creates the parent folders first and replaces what the file held. The ASSERT macros need a void
// function, and on failure they leave this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that can't be opened reads as "<missing>", which keeps it apart from an empty file.
// Without that, the zero-byte round trip would pass even if nothing had been written.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// Each test gets its own client, local folder and list of pauses, while the server and its fault
// rules come from the shared base. That is why the rules are cleared both before and after a test.
class ServerFilesTest : public SharedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local.isValid());
        client = s_server->client();
        // The callback notes the requested milliseconds and returns at once, so a test can check
        // the retry pauses without waiting for them.
        client->setRetryPause([this](int ms) { pauses.push_back(ms); });
        // Must run before attachment() is used, which builds its names from info.dataFolder.
        TSystemRequests(*client).getAppServerInfo(info, 30);
        s_server->faults().clear();
        // Comes after the server info request, so that a test counting calls starts from an empty
        // record.
        s_server->faults().clearCalls();
    }
    // Keeps a rule that a failed test left unused from breaking a transfer of the next one.
    void TearDown() override { s_server->faults().clear(); }

    // Where the server's files lie on disk. Tests use it to place or inspect a file directly,
    // without the transfer code they are checking; attachment() gives the name a client sends for
    // the same folder.
    QString serverDir() const { return TZxServer::filesDir(s_server->dataDir()); }
    QString attachment(const QString& name) const
    {
        return JoinServerPath(info, {info.dataFolder, "Attachments", name});
    }

    QTemporaryDir local;
    std::unique_ptr<TJClient> client;
    TAppServerInfo info;
    std::vector<int> pauses;

private:
};

// ---- Round trips ----------------------------------------------------------------

struct SizeCase {
    const char* name;
    qsizetype size;
};

class ServerFilesRoundTrip : public ServerFilesTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ServerFilesRoundTrip, UploadThenDownloadIsByteIdentical)
{
    const QByteArray bytes = randomBytes(GetParam().size, 7);
    const QString source = local.filePath("source.bin");
    writeFile(source, bytes);
    // The case name is part of the file name, so one size can't pass on bytes that another size
    // left on the server.
    const QString remote = attachment(QStringLiteral("round-%1.bin").arg(GetParam().name));

    // The callback gets running totals, not the size of each piece, so the last entry must equal
    // the file size. An empty file makes no call at all.
    std::vector<qint64> uploaded;
    EXPECT_EQ(TFileTransfer(*client).uploadFile(source, remote, 30, [&](qint64 n) { uploaded.push_back(n); }, false), remote);
    EXPECT_EQ(readFile(serverDir() + "/Attachments/round-" + GetParam().name + ".bin"), bytes);
    if (bytes.isEmpty()) {
        EXPECT_TRUE(uploaded.empty());
    } else {
        ASSERT_FALSE(uploaded.empty());
        EXPECT_EQ(uploaded.back(), bytes.size());
    }

    const QString target = local.filePath("back.bin");
    // Starts at -1, a value no transfer reports, so a callback that was not called can't look like
    // progress.
    qint64 downloaded = -1;
    EXPECT_EQ(TFileTransfer(*client).downloadFile(remote, target, 30, [&](qint64 n) { downloaded = n; }), target);
    EXPECT_EQ(readFile(target), bytes);
    if (!bytes.isEmpty()) {
        EXPECT_EQ(downloaded, bytes.size());
    }
    // the stream is still in step: the same connection answers a plain request
    EXPECT_NO_THROW(TSystemRequests(*client).getConst(1, 30));
}

// The sizes cover no data, less than one chunk and many chunks: 5 * 1024 * 1024 bytes are exactly
// 80 download chunks of 65536. The case names become part of the test names, where gtest allows
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, ServerFilesRoundTrip,
                         ::testing::Values(SizeCase{"empty", 0}, SizeCase{"one", 1},
                                           SizeCase{"five_mb", 5 * 1024 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerFilesTest, UploadThatKeepsExistingFilesStoresUnderTheNextFreeName)
{
    const QString source = local.filePath("report.pdf");
    writeFile(source, "first");
    const QString remote = attachment("keep.pdf");
    // The name is still free, so the file is stored under it unchanged. The second upload finds it
    // taken and gets _1 before the extension; the returned name is how the caller learns where the
    // file went.
    EXPECT_EQ(TFileTransfer(*client).uploadFile(source, remote, 30, nullptr, true), remote);
    writeFile(source, "second");
    EXPECT_EQ(TFileTransfer(*client).uploadFile(source, remote, 30, nullptr, true), attachment("keep_1.pdf"));
    EXPECT_EQ(readFile(serverDir() + "/Attachments/keep.pdf"), "first");
    EXPECT_EQ(readFile(serverDir() + "/Attachments/keep_1.pdf"), "second");

    // without the flag the file is replaced
    writeFile(source, "third");
    EXPECT_EQ(TFileTransfer(*client).uploadFile(source, remote, 30, nullptr, false), remote);
    EXPECT_EQ(readFile(serverDir() + "/Attachments/keep.pdf"), "third");
}

TEST_F(ServerFilesTest, DownloadWithUniqueNameNeverOverwritesLocalFiles)
{
    writeFile(serverDir() + "/Attachments/report.pdf", "server copy");
    writeFile(local.filePath("report.pdf"), "mine");
    // The local name is taken, so the first download goes to report_1.pdf. That file then counts
    // as taken too, and the same call repeated must move on to report_2.pdf.
    EXPECT_EQ(TFileTransfer(*client).downloadFile(attachment("report.pdf"), local.filePath("report.pdf"), 30, nullptr, true),
              local.filePath("report_1.pdf"));
    EXPECT_EQ(TFileTransfer(*client).downloadFile(attachment("report.pdf"), local.filePath("report.pdf"), 30, nullptr, true),
              local.filePath("report_2.pdf"));
    EXPECT_EQ(readFile(local.filePath("report.pdf")), "mine");
    EXPECT_EQ(readFile(local.filePath("report_2.pdf")), "server copy");
}

TEST_F(ServerFilesTest, MissingServerFileGivesTheServersMessage)
{
    try {
        TFileTransfer(*client).downloadFile(attachment("nothing-here.pdf"), local.filePath("x.pdf"), 30);
        FAIL() << "a missing file downloaded";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("не найден")) << e.message().toStdString();
    }
    // An error reply must leave nothing unread on the connection, or this next request would take
    // the leftover for its own answer.
    EXPECT_NO_THROW(TSystemRequests(*client).getConst(1, 30));
}

// However a download fails, the file the user had keeps its bytes and no
// temporary file is left beside it.
TEST_F(ServerFilesTest, AFailedDownloadLeavesTheUsersFileAsItWas)
{
    writeFile(serverDir() + "/Firmware/big.bin", randomBytes(300000, 13));
    const struct {
        const char* name;
        const char* serverFile;
        // A rule for the server's fault list; an empty string means the case runs without a fault.
        const char* faults;
    } cases[] = {
        {"missing on the server", "nothing-here.bin", ""},
        {"broken four times in a row", "big.bin", "drop,kind=46,times=4,after=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case left of its rule, so that the cases don't depend on their
        // order.
        server().faults().clear();
        if (*c.faults)
            server().faults().apply(c.faults);
        const QString mine = local.filePath("mine.bin");
        writeFile(mine, "the user's own bytes");
        // With times=4 and after=0 four download attempts in a row are cut before any data, and
        // the client then gives up with an Error instead of trying on.
        EXPECT_THROW(TFileTransfer(*client).downloadFile(JoinServerPath(info, {info.dataFolder, "Firmware", c.serverFile}), mine, 30),
                     Error);
        EXPECT_EQ(readFile(mine), "the user's own bytes");
        // Hidden files are listed as well, so a temporary file whose name starts with a dot would
        // be noticed.
        EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.bin"});
    }
    server().faults().clear();
    EXPECT_NO_THROW(TSystemRequests(*client).getConst(1, 30));
}

// ---- Resumption -----------------------------------------------------------------

TEST_F(ServerFilesTest, DownloadBrokenInTheMiddleResumesAtTheReceivedOffset)
{
    // The extra 123 bytes make the last chunk a short one, so the resumed transfer must also end
    // correctly off a chunk boundary.
    const QByteArray bytes = randomBytes(5 * 1024 * 1024 + 123, 11);
    writeFile(serverDir() + "/Firmware/image.bin", bytes);
    // The server sends chunks of 65536 bytes behind a 5-byte length: the cut
    // falls inside the fourth chunk, so three whole chunks have arrived.
    server().faults().apply("drop,kind=46,times=1,after=200000");

    const QString target = local.filePath("image.bin");
    TFileTransfer(*client).downloadFile(JoinServerPath(info, {info.dataFolder, "Firmware", "image.bin"}), target, 30);

    EXPECT_EQ(readFile(target), bytes);
    const auto calls = server().faults().callsOfKind(kDownload);
    // Fatal on purpose: the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u);
    // The first request carries the file name alone; the resumed one adds the offset as a second
    // parameter.
    EXPECT_EQ(calls[0].params.size(), 1u);
    ASSERT_EQ(calls[1].params.size(), 2u);
    // Three chunks with their lengths take 3 * 65541 = 196623 bytes, a fourth would need 262164,
    // and the cut comes at 200000. The offset counts file bytes without the lengths: 196608.
    EXPECT_EQ(calls[1].params[1].toInt64(), 3 * 65536);
    // One break gives one pause, and the first retry asks for 0 ms.
    EXPECT_EQ(pauses, std::vector<int>{0});
}

// ---- Names that leave the data folder ---------------------------------------------

struct EscapeCase {
    const char* name;
    // A function rather than a string, because the cases are built before the test's temporary
    // folders exist; each test calls it with the real paths.
    std::function<QString(const QString& filesDir, const QString& outside)> serverName;
};

// Adds a second temporary folder with one known file. The tests check that this file is neither
// read, changed nor deleted through the server.
class ServerFilesEscape : public ServerFilesTest, public ::testing::WithParamInterface<EscapeCase> {
protected:
    void SetUp() override
    {
        ServerFilesTest::SetUp();
        ASSERT_TRUE(outside.isValid());
        writeFile(outside.filePath("secret.txt"), "secret");
        QFile::link(outside.path(), serverDir() + "/Attachments/outlink");
        QFile::link(outside.filePath("secret.txt"), serverDir() + "/Attachments/secretlink.txt");
    }
    QTemporaryDir outside;
};

TEST_P(ServerFilesEscape, UploadIsRefusedAndWritesNothing)
{
    const QString name = GetParam().serverName(serverDir(), outside.path());
    const QString source = local.filePath("payload.txt");
    writeFile(source, "payload");
    try {
        TFileTransfer(*client).uploadFile(source, name, 30, nullptr, false);
        FAIL() << "uploaded to " << name.toStdString();
    } catch (const Error& e) {
        // The message is compared whole and must repeat the name just as the client sent it, not a
        // resolved path.
        EXPECT_EQ(e.message(), QStringLiteral("Доступ запрещён: путь \"%1\" ведёт за пределы папки данных сервера.")
                                   .arg(name));
    }
    EXPECT_EQ(readFile(outside.filePath("secret.txt")), "secret");
    // The contents check above would miss a new file written beside secret.txt; the listing
    // catches it.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{"secret.txt"});
    EXPECT_FALSE(QFileInfo::exists(serverDir() + "/../payload.txt"));
    // the refused bytes were read off the stream: the connection goes on
    EXPECT_NO_THROW(TSystemRequests(*client).getConst(1, 30));
}

TEST_P(ServerFilesEscape, DownloadIsRefused)
{
    const QString name = GetParam().serverName(serverDir(), outside.path());
    try {
        TFileTransfer(*client).downloadFile(name, local.filePath("got.txt"), 30);
        FAIL() << "downloaded " << name.toStdString();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("за пределы папки данных сервера")) << e.message().toStdString();
    }
    // Holds both when no local file was made, which reads as "<missing>", and when one was made
    // with other contents.
    EXPECT_NE(readFile(local.filePath("got.txt")), "secret");
}

TEST_P(ServerFilesEscape, DeleteIsRefused)
{
    const QString name = GetParam().serverName(serverDir(), outside.path());
    // The refusal itself: a "not found" would also leave the file in place.
    try {
        TSystemRequests(*client).deleteServerFile(name, 30);
        FAIL() << "deleted " << name.toStdString();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Доступ запрещён: путь \"%1\" ведёт за пределы папки данных сервера.")
                                   .arg(name));
    }
    EXPECT_EQ(readFile(outside.filePath("secret.txt")), "secret");
}

// Six names run through three tests each. They leave the folder by dots, by an absolute path or by
// a symbolic link; the last one is the data folder itself, which is refused with the same message
// although it lies within its own bounds.
INSTANTIATE_TEST_SUITE_P(
    Names, ServerFilesEscape,
    ::testing::Values(
        // relative to the data folder, climbing to a file that exists
        EscapeCase{"DotDot",
                   [](const QString& files, const QString& outside) {
                       return QDir(files).relativeFilePath(outside + "/secret.txt");
                   }},
        EscapeCase{"DotDotInsideAbsolute",
                   [](const QString& files, const QString&) { return files + "/Attachments/../../secret.txt"; }},
        EscapeCase{"AbsoluteElsewhere",
                   [](const QString&, const QString& outside) { return outside + "/secret.txt"; }},
        EscapeCase{"LinkedFolder",
                   [](const QString& files, const QString&) { return files + "/Attachments/outlink/secret.txt"; }},
        EscapeCase{"LinkedFile",
                   [](const QString& files, const QString&) { return files + "/Attachments/secretlink.txt"; }},
        EscapeCase{"DataFolderItself", [](const QString& files, const QString&) { return files; }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Program update -----------------------------------------------------------------

TEST(ServerUpdate, DownloadReportsProgressAndEndsByteIdentical)
{
    // Declared before the server so that it is destroyed after it: the update file stays in place
    // as long as the server runs.
    QTemporaryDir dir;
    const QByteArray bytes = randomBytes(10000, 3);
    writeFile(dir.filePath("zx-setup.run"), bytes);
    // The update file is set in the server's configuration, so these tests start a server of their
    // own instead of using the shared one.
    InProcessServer server([&](TServerConfig& c) { c.updateFile = dir.filePath("zx-setup.run"); });
    auto client = server.client();

    std::vector<int> steps;
    // The folder "got" does not exist yet; the download has to create it.
    DownloadProgramUpdate(*client, dir.filePath("got/zx-setup.run"), [&](int percent) {
        steps.push_back(percent);
        return true;
    });
    // Progress comes per block of 4096 bytes and is rounded down: 4096 of 10000 is 40, 8192 is 81,
    // and the short last block makes 100.
    EXPECT_EQ(steps, (std::vector<int>{40, 81, 100}));
    EXPECT_EQ(readFile(dir.filePath("got/zx-setup.run")), bytes);
}

TEST(ServerUpdate, BrokenUpdateResumesAtTheReceivedCount)
{
    QTemporaryDir dir;
    const QByteArray bytes = randomBytes(300000, 5);
    writeFile(dir.filePath("zx-setup.run"), bytes);
    InProcessServer server([&](TServerConfig& c) { c.updateFile = dir.filePath("zx-setup.run"); });
    auto client = server.client();
    client->setRetryPause([](int) {});
    server.faults().apply("drop,kind=57,times=1,after=100000");

    ASSERT_TRUE(TFileTransfer(*client).downloadUpdate(dir.filePath("got.run"), 30));
    EXPECT_EQ(readFile(dir.filePath("got.run")), bytes);
    const auto calls = server.faults().callsOfKind(57);
    ASSERT_EQ(calls.size(), 2u);
    // An update request names no file, so the received count is its first parameter, unlike kind
    // 46, where the offset follows the name.
    ASSERT_EQ(calls[1].params.size(), 1u);
    // 9 bytes of size header, then whole blocks of 4096 are what the client keeps
    EXPECT_EQ(calls[1].params[0].toInt64(), (100000 - 9) / 4096 * 4096);
}

// Kind 58 offers the update's version only to a client that can fetch it
// and is older than it.
TEST(ServerUpdate, CheckOffersTheVersionOnlyToOlderClients)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("zx-setup.run"), randomBytes(100, 4));
    // Makes a new client for every question, so the version set for one case can't carry over to
    // the next.
    const auto answerFor = [](const InProcessServer& server, const char* clientVersion) {
        auto client = server.client();
        client->setClientVersion(QString::fromUtf8(clientVersion));
        return TSystemRequests(*client).checkUpdate(30);
    };
    {
        // The spaces around the configured version are deliberate: the answer must come back
        // without them.
        InProcessServer server([&](TServerConfig& c) {
            c.updateFile = dir.filePath("zx-setup.run");
            c.updateVersion = " 2.117 ";
        });
        // Versions compare part by part as numbers: 2.116.5 is still older than 2.117 despite its
        // third part, and 3.0 is newer. An equal or newer client gets an empty answer.
        const std::pair<const char*, const char*> cases[] = {
            {"2.116", "2.117"}, {"2.116.5", "2.117"}, {"2.117", ""}, {"2.118", ""}, {"3.0", ""}};
        for (const auto& [clientVersion, answer] : cases)
            EXPECT_EQ(answerFor(server, clientVersion), QString::fromUtf8(answer)) << clientVersion;
    }
    {
        // A version without its program is nothing the client could install.
        InProcessServer server([&](TServerConfig& c) {
            c.updateFile = dir.filePath("missing.run");
            c.updateVersion = "2.117";
        });
        // Client 2.116 was offered 2.117 above, so the missing program file alone accounts for the
        // empty answer here.
        EXPECT_EQ(answerFor(server, "2.116"), "");
    }
}

TEST_F(ServerFilesTest, MissingUpdateGivesTheRussianMessage)
{
    // Without an update the check answers with an empty string and no error; the download is what
    // throws.
    EXPECT_EQ(TSystemRequests(*client).checkUpdate(30), "");
    try {
        DownloadProgramUpdate(*client, local.filePath("setup.run"), [](int) { return true; });
        FAIL() << "an update came from a server without one";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Обновление отсутствует на сервере приложений.");
    }
}

} // namespace
