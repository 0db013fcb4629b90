/*
 * Runs TFileTransfer and the helpers around it against a fake server that keeps its files in
 * memory and can drop the connection at a chosen byte. A test fills the file area, sets the
 * breaks, runs a transfer, then compares the local file, the requests the server recorded and the
 * retry pauses with what it expects. After a drop the server's handler keeps stepping the manual
 * clock until the client has connected again or the test sets done. A test with breaks therefore
 * sets done once its transfers are over, since after the last failure no further connection comes
 * to end that wait.
 */
#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Files.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace zx;
using namespace zx::test;

namespace {

// Pseudo-random but repeatable bytes from a xorshift generator with a fixed seed. A lost, doubled
// or shifted block therefore shows up as a mismatch, which a constant fill would hide. A length of
// zero gives an empty array.
QByteArray pattern(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

// A file area in memory behind the fake server: kinds 30, 46 and 57, with
// breaks of the connection at chosen points of the raw runs.
class FileArea {
public:
    std::map<QString, QByteArray> files;
    QByteArray update;
    // Per raw answer, in order: drop the connection after this many of its
    // bytes; answers beyond the list (or -1) run to the end.
    std::vector<qint64> breaks;
    // Size of the chunks a kind 46 answer is cut into. Together with breaks it decides whether a
    // drop falls between two chunks or inside one.
    qsizetype chunkSize = 65536;

    // Answers one batch, of which only the first request is looked at. Kind 30 stores an upload;
    // kinds 46 and 57 send a raw run followed by an ordinary response, unless a break cuts the run
    // short. Other kinds get the fake server's default answer, so tests can send plain requests
    // over the same connection.
    void serve(FakeServer& server, FakeConnection& c, const FakeBatch& b, const std::atomic<bool>& done)
    {
        const FakeRequest& r = b.requests.at(0);
        if (r.kind == 30) {
            const QString name = r.params.at(0).toString();
            const qint64 size = r.params.at(1).toInt64();
            // The raw bytes follow the request on the wire and must be taken off before the
            // response goes out. The wait for them happens outside the lock.
            const QByteArray bytes = size > 0 ? c.receive(size) : QByteArray();
            {
                std::lock_guard lock(m_mutex);
                files[name] = bytes;
            }
            FakeResponse resp;
            resp.entries.push_back(FakeEntry{{TJValue(QStringLiteral("stored ") + name)}, {}});
            c.respond(b, resp);
            return;
        }
        if (r.kind == 46 || r.kind == 57) {
            const bool isUpdate = r.kind == 57;
            // The offset is the only parameter of kind 57 but the second of kind 46, after the
            // file name. A first request leaves it out, which means start at zero.
            const qint64 offset = isUpdate ? (r.params.empty() ? 0 : r.params[0].toInt64())
                                           : (r.params.size() > 1 ? r.params[1].toInt64() : 0);
            QByteArray data;
            bool found = true;
            {
                std::lock_guard lock(m_mutex);
                if (isUpdate) {
                    data = update;
                } else {
                    const auto it = files.find(r.params.at(0).toString());
                    found = it != files.end();
                    if (found)
                        data = it->second;
                }
            }
            qint64 breakAt = -1;
            {
                std::lock_guard lock(m_mutex);
                if (m_answers < breaks.size())
                    breakAt = breaks[m_answers];
                // Both download kinds share this counter, and each answer uses one entry of
                // breaks, including the answers to resumed requests. Uploads don't count.
                ++m_answers;
            }
            // The raw run, and where in it the first breakAt file bytes end.
            QByteArray run;
            qsizetype cut = -1;
            if (isUpdate) {
                // The size announced is that of the whole update even when the answer starts at an
                // offset, so a resumed client can still work out its percentage of the total.
                TWireWriter(run).value(TJValue(qint64(data.size())));
                // The break counts update bytes only, so the size value in front is added. With a
                // break at 0 the client gets the size and nothing after it.
                if (breakAt >= 0)
                    cut = run.size() + breakAt;
                run += data.mid(offset);
            } else {
                qint64 fileBytes = 0;
                // Each chunk is its length followed by its bytes. A missing file skips the loop
                // and yields just the closing zero length. Resumed answers count fileBytes from
                // the offset, so a break is relative to what this answer sends.
                for (qint64 at = offset; found && at < data.size(); at += chunkSize) {
                    const QByteArray chunk = data.mid(at, chunkSize);
                    // A break on a chunk boundary cuts before the next length value. With chunks
                    // of 10000 and a break at 10000, the client gets the first chunk whole and no
                    // sign of the second.
                    if (cut < 0 && breakAt >= 0 && fileBytes == breakAt)
                        cut = run.size();
                    TWireWriter(run).value(TJValue(int(chunk.size())));
                    // A break inside a chunk cuts after its length and part of its bytes. With
                    // chunks of 4096 and a break at 41672, ten chunks go out whole and the
                    // eleventh stops after 712 bytes. The strict comparison leaves an exact chunk
                    // end to the test above in the next round; a break at the very end of the data
                    // makes no cut.
                    if (cut < 0 && breakAt >= 0 && fileBytes + chunk.size() > breakAt)
                        cut = run.size() + (breakAt - fileBytes);
                    run += chunk;
                    fileBytes += chunk.size();
                }
                TWireWriter(run).value(TJValue(0));
            }
            if (cut >= 0) {
                c.send(run.left(cut));
                c.drop();
                // Connections are counted from zero, so after connection 0 drops the wait ends
                // when the count exceeds 1, that is, when a second connection exists.
                const int next = c.index() + 1;
                // Small steps: the client's pause before it comes back passes
                // soon, its time-outs on the way back not on a loaded machine.
                c.advanceUntil([&] { return server.connectionCount() > next || done.load(); }, 50);
                return;
            }
            c.send(run);
            FakeResponse resp;
            // The error comes only after the raw run, so the client has to read the run to its end
            // and then the response before it learns that the file is missing.
            if (!found) {
                resp.errorCode = 1;
                resp.message = QStringLiteral("Файл не найден");
            }
            resp.entries.push_back(FakeEntry{});
            c.respond(b, resp);
            return;
        }
        c.respond(b, FakeServer::defaultAnswer(b));
    }

    // The breaks count from the next answer on.
    void resetAnswers()
    {
        std::lock_guard lock(m_mutex);
        m_answers = 0;
    }

private:
    std::mutex m_mutex;
    size_t m_answers = 0;
};

class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PrepareClient(client, server);
        client.setRetryPause([this](int ms) { pauses.push_back(ms); });
        server.setHandler([this](FakeConnection& c, const FakeBatch& b) { area.serve(server, c, b, done); });
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QByteArray readFile(const QString& name) const
    {
        // The marker text keeps a file that can't be opened apart from one that is empty.
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Parameters of every request of a kind, in order.
    std::vector<std::vector<TJValue>> requestsOf(uint16_t kind) const
    {
        std::vector<std::vector<TJValue>> out;
        for (const FakeBatch& b : server.batches())
            for (const FakeRequest& r : b.requests)
                if (r.kind == kind)
                    out.push_back(r.params);
        return out;
    }

    // The order of these members matters. The server takes the address of the clock, and its
    // handler uses done and area, so all three are declared before it and destroyed after it. The
    // client goes first of all.
    std::atomic<bool> done{false};
    FileArea area;
    QTemporaryDir dir;
    std::vector<int> pauses;
    TManualClock clock;
    FakeServer server{&clock};
    TJClient client;
};

// ---- Round trips ---------------------------------------------------------------

class RoundTrip : public FileTransferTest, public ::testing::WithParamInterface<qsizetype> {};

// Uploads a file, downloads it again under another name and checks the bytes at each station:
// local source, server memory, local copy.
TEST_P(RoundTrip, UploadThenDownloadGivesTheSameBytes)
{
    const QByteArray content = pattern(GetParam());
    SaveStringToFile(path(QStringLiteral("source.bin")), content);
    std::vector<qint64> upProgress;
    const QString result = TFileTransfer(client).uploadFile(path(QStringLiteral("source.bin")), QStringLiteral("/srv/zx/files/a.bin"),
                                             30, [&](qint64 n) { upProgress.push_back(n); }, false);
    EXPECT_EQ(result, QStringLiteral("stored /srv/zx/files/a.bin"));
    const auto uploads = requestsOf(30);
    ASSERT_EQ(uploads.size(), 1u);
    // The size travels as a 64-bit value even for an empty or one-byte file, so its wire type
    // doesn't depend on the length.
    EXPECT_EQ(uploads[0][1].type(), TJValueType::Int64);
    EXPECT_EQ(uploads[0][1].toInt64(), content.size());
    EXPECT_EQ(uploads[0][2], TJValue(false));
    EXPECT_EQ(area.files[QStringLiteral("/srv/zx/files/a.bin")], content);
    // Progress is reported once per block of 4096 bytes, the last one possibly short: 0 bytes give
    // no call, 1 byte gives one, 5 MiB give 1280.
    EXPECT_EQ(upProgress.size(), size_t((content.size() + 4095) / 4096));
    if (!upProgress.empty()) {
        EXPECT_EQ(upProgress.back(), content.size());
    }

    std::vector<qint64> downProgress;
    const QString local = TFileTransfer(client).downloadFile(QStringLiteral("/srv/zx/files/a.bin"), path(QStringLiteral("back.bin")),
                                              30, [&](qint64 n) { downProgress.push_back(n); });
    EXPECT_EQ(local, path(QStringLiteral("back.bin")));
    EXPECT_TRUE(readFile(local) == content);
    if (!content.isEmpty()) {
        ASSERT_FALSE(downProgress.empty());
        EXPECT_EQ(downProgress.back(), content.size());
    }
    EXPECT_EQ(requestsOf(46).at(0).size(), 1u); // no offset on the first request
    EXPECT_TRUE(pauses.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, ::testing::Values(0, 1, 5 * 1024 * 1024),
                         [](const ::testing::TestParamInfo<qsizetype>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, as in 5242880Bytes.
                             return std::to_string(info.param) + "Bytes";
                         });

// The connection count of zero shows that the local file is opened before the client connects at
// all.
TEST_F(FileTransferTest, AnUnreadableLocalFileIsRefusedBeforeAnythingIsSent)
{
    EXPECT_THROW(TFileTransfer(client).uploadFile(path(QStringLiteral("none.bin")), QStringLiteral("x"), 30), Error);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(FileTransferTest, AServerErrorAfterTheDownloadIsRaisedAndLeavesNoFile)
{
    try {
        TFileTransfer(client).downloadFile(QStringLiteral("/srv/zx/files/none.pdf"), path(QStringLiteral("none.pdf")), 30);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Файл не найден"));
    }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The connection is still in step.
    EXPECT_EQ(TSystemRequests(client).getConsts({1}).size(), 1);
    // A single handshake proves that the request above went over the same connection and not over
    // a fresh one.
    EXPECT_EQ(server.handshakeCount(), 1);
}

// A download that fails, however it fails, leaves the file the user already
// had exactly as it was, and no temporary file beside it.
TEST_F(FileTransferTest, AFailedDownloadLeavesTheUsersFileAsItWas)
{
    const struct {
        const char* name;
        const char* serverFile; // not on the server: the final answer is an error
        std::vector<qint64> breaks;
    } cases[] = {
        {"refused by the server", "none.bin", {}},
        {"broken four times in a row", "f.bin", {10000, 0, 0, 0}},
        {"broken at once four times", "f.bin", {0, 0, 0, 0}},
    };
    area.files[QStringLiteral("f.bin")] = pattern(30000);
    area.chunkSize = 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mine = path(QStringLiteral("mine.bin"));
        SaveStringToFile(mine, "the user's own bytes");
        // In the second case one chunk arrives and the three retries bring nothing; in the third
        // not even a first chunk length arrives. An empty list means no breaks.
        area.breaks = c.breaks;
        // Without this, the counter would carry on from the case before and skip the breaks of the
        // new one.
        area.resetAnswers();
        EXPECT_THROW(TFileTransfer(client).downloadFile(QString::fromUtf8(c.serverFile), mine, 30), Error);
        EXPECT_EQ(readFile(mine), QByteArray("the user's own bytes"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("mine.bin")});
    }
    // Set only after the last case. Once done is true, the handler no longer steps the clock after
    // a drop, and later cases need those steps for their retry pauses.
    done = true;
}

// ---- Resuming --------------------------------------------------------------------

TEST_F(FileTransferTest, ABrokenDownloadResumesAtTheRightOffsetAndEndsByteIdentical)
{
    const QByteArray content = pattern(300000);
    area.files[QStringLiteral("f.bin")] = content;
    area.chunkSize = 4096;
    area.breaks = {10 * 4096 + 712, -1}; // mid-chunk: 10 chunks whole, then part of the next
    const QString local = TFileTransfer(client).downloadFile(QStringLiteral("f.bin"), path(QStringLiteral("f.bin")), 30);
    done = true;
    EXPECT_TRUE(readFile(local) == content);
    const auto requests = requestsOf(46);
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[1].size(), 2u);
    EXPECT_EQ(requests[1][1].type(), TJValueType::Int64);
    // The 712 bytes of the unfinished chunk were not kept, so the client asks again from the last
    // whole one, at 40960.
    EXPECT_EQ(requests[1][1].toInt64(), 10 * 4096);
    // The first retry comes with a pause of 0, and the new connection needs a handshake of its
    // own.
    EXPECT_EQ(pauses, std::vector<int>{0});
    EXPECT_EQ(server.handshakeCount(), 2);
}

TEST_F(FileTransferTest, ADownloadBrokenAtAChunkBoundaryResumesThere)
{
    const QByteArray content = pattern(30000);
    area.files[QStringLiteral("f.bin")] = content;
    area.chunkSize = 10000;
    // The second answer is cut before it brings anything, so the third request repeats the offset
    // 10000 and the pause grows to 1000.
    area.breaks = {10000, 0, -1};
    const QString local = TFileTransfer(client).downloadFile(QStringLiteral("f.bin"), path(QStringLiteral("f.bin")), 30);
    done = true;
    EXPECT_TRUE(readFile(local) == content);
    const auto requests = requestsOf(46);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1][1].toInt64(), 10000);
    EXPECT_EQ(requests[2][1].toInt64(), 10000);
    EXPECT_EQ(pauses, (std::vector<int>{0, 1000}));
}

TEST_F(FileTransferTest, ABreakInsideALargeChunkResumesAfterTheBytesAlreadyWritten)
{
    const QByteArray content = pattern(400000);
    area.files[QStringLiteral("big.bin")] = content;
    area.chunkSize = 200000;
    area.breaks = {150000, -1};
    const QString local = TFileTransfer(client).downloadFile(QStringLiteral("big.bin"), path(QStringLiteral("big.bin")), 30);
    done = true;
    EXPECT_TRUE(readFile(local) == content);
    const auto requests = requestsOf(46);
    ASSERT_EQ(requests.size(), 2u);
    // Whatever reached the file counts: the chunk is taken in 64 KiB pieces.
    EXPECT_EQ(requests[1][1].toInt64(), 2 * 65536);
}

TEST_F(FileTransferTest, TheFourthBreakInARowFailsAndLeavesNoPartialFile)
{
    area.files[QStringLiteral("f.bin")] = pattern(30000);
    area.chunkSize = 10000;
    area.breaks = {10000, 0, 0, 0};
    EXPECT_THROW(TFileTransfer(client).downloadFile(QStringLiteral("f.bin"), path(QStringLiteral("f.bin")), 30), Error);
    done = true;
    // Four attempts have three pauses between them; the fourth failure is raised without another
    // pause.
    EXPECT_EQ(pauses, (std::vector<int>{0, 1000, 2000}));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const auto requests = requestsOf(46);
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i][1].toInt64(), 10000);
}

// ---- Unique names ------------------------------------------------------------------

TEST_F(FileTransferTest, TheUniqueNameFlagNeverOverwritesAnExistingFile)
{
    area.files[QStringLiteral("report.pdf")] = QByteArray("new");
    SaveStringToFile(path(QStringLiteral("report.pdf")), "old");
    // Both calls ask for report.pdf. The first finds it taken and saves as report_1.pdf, which in
    // turn pushes the second on to report_2.pdf.
    EXPECT_EQ(TFileTransfer(client).downloadFile(QStringLiteral("report.pdf"), path(QStringLiteral("report.pdf")), 30, nullptr, true),
              path(QStringLiteral("report_1.pdf")));
    EXPECT_EQ(TFileTransfer(client).downloadFile(QStringLiteral("report.pdf"), path(QStringLiteral("report.pdf")), 30, nullptr, true),
              path(QStringLiteral("report_2.pdf")));
    EXPECT_EQ(readFile(path(QStringLiteral("report.pdf"))), QByteArray("old"));
    EXPECT_EQ(readFile(path(QStringLiteral("report_2.pdf"))), QByteArray("new"));
    // Without the flag the file is replaced.
    TFileTransfer(client).downloadFile(QStringLiteral("report.pdf"), path(QStringLiteral("report.pdf")), 30);
    EXPECT_EQ(readFile(path(QStringLiteral("report.pdf"))), QByteArray("new"));
}

// The number goes before the last dot of the file name, and numbers already taken are skipped:
// x.tar_1.gz exists, so x.tar.gz becomes x.tar_2.gz. A dot in the folder name doesn't count as an
// extension, and a trailing dot stays at the end. The names other than x.tar.gz are free here and
// still get _1, so a caller wanting the plain name when it is free must check that first.
TEST(UniqueLocalFileName, KeepsTheExtensionAndFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("a.b"));
    SaveStringToFile(dir.filePath(QStringLiteral("x.tar.gz")), "");
    SaveStringToFile(dir.filePath(QStringLiteral("x.tar_1.gz")), "");
    struct Case {
        const char* name;
        const char* unique;
    };
    const Case cases[] = {
        {"report.pdf", "report_1.pdf"},
        {"x.tar.gz", "x.tar_2.gz"},
        {"a.b/noext", "a.b/noext_1"},
        {"dot.", "dot_1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UniqueLocalFileName(dir.filePath(QString::fromUtf8(c.name))),
                  dir.filePath(QString::fromUtf8(c.unique)));
    }
}

TEST(JoinServerPath, UsesTheServersSeparator)
{
    TAppServerInfo windows;
    windows.pathSeparator = QStringLiteral("\\");
    TAppServerInfo unix;
    unix.pathSeparator = QStringLiteral("/");
    // A separator at the end of one part or the start of the next is not doubled, whichever of the
    // two styles the server uses.
    EXPECT_EQ(JoinServerPath(windows, {QStringLiteral("C:\\zx\\"), QStringLiteral("Firmware"), QStringLiteral("a.bin")}),
              QStringLiteral("C:\\zx\\Firmware\\a.bin"));
    EXPECT_EQ(JoinServerPath(unix, {QStringLiteral("/srv/zx"), QStringLiteral("Attachments"), QStringLiteral("/b.pdf")}),
              QStringLiteral("/srv/zx/Attachments/b.pdf"));
    // An empty part is skipped without leaving a separator, which would otherwise turn a relative
    // path into an absolute one.
    EXPECT_EQ(JoinServerPath(unix, {QString(), QStringLiteral("a")}), QStringLiteral("a"));
}

// ---- Program update ----------------------------------------------------------------

TEST_F(FileTransferTest, AnUpdateIsReadInBlocksAndReportsItsPercentages)
{
    area.update = pattern(10000);
    std::vector<double> percents;
    EXPECT_TRUE(TFileTransfer(client).downloadUpdate(path(QStringLiteral("setup.exe")), 30, [&](double p) { percents.push_back(p); }));
    // Blocks of 4096 bytes out of 10000: 4096 give 40.96, 8192 give 81.92, and the short last
    // block completes 100.
    EXPECT_EQ(percents, (std::vector<double>{40.96, 81.92, 100.0}));
    EXPECT_TRUE(readFile(path(QStringLiteral("setup.exe"))) == area.update);
    EXPECT_TRUE(requestsOf(57).at(0).empty());
}

// The area's update is empty, so the server announces a size of 0. That counts as no update and
// not as an error, and no empty file is created.
TEST_F(FileTransferTest, NoUpdateOnTheServerReturnsFalseAfterTheResponse)
{
    EXPECT_FALSE(TFileTransfer(client).downloadUpdate(path(QStringLiteral("setup.exe")), 30));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("setup.exe"))));
    EXPECT_EQ(TSystemRequests(client).getConst(1), QStringLiteral("1")); // the response was read: the stream is in step
}

TEST_F(FileTransferTest, ABrokenUpdateResumesFromTheBytesReceived)
{
    area.update = pattern(20000);
    area.breaks = {5000, -1};
    std::vector<double> percents;
    EXPECT_TRUE(TFileTransfer(client).downloadUpdate(path(QStringLiteral("setup.exe")), 30, [&](double p) { percents.push_back(p); }));
    done = true;
    EXPECT_TRUE(readFile(path(QStringLiteral("setup.exe"))) == area.update);
    const auto requests = requestsOf(57);
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[1].size(), 1u);
    EXPECT_EQ(requests[1][0].type(), TJValueType::Int64);
    // Of the 5000 bytes sent only the first block of 4096 was complete; the other 904 are
    // requested again.
    EXPECT_EQ(requests[1][0].toInt64(), 4096);
    EXPECT_EQ(percents.back(), 100.0);
    EXPECT_EQ(pauses, std::vector<int>{0});
}

TEST_F(FileTransferTest, AnUpdateThatFailsFourTimesLeavesNoPartialInstaller)
{
    area.update = pattern(20000);
    // The first attempt gets one block through and the three retries only the size, so a partial
    // download exists when the transfer gives up, and it has to be removed.
    area.breaks = {5000, 0, 0, 0};
    EXPECT_THROW(TFileTransfer(client).downloadUpdate(path(QStringLiteral("setup.exe")), 30), Error);
    done = true;
    EXPECT_EQ(pauses, (std::vector<int>{0, 1000, 2000}));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The new installer may take the old one's place only once it is complete, so after the failure
// the old bytes are still there with nothing beside them.
TEST_F(FileTransferTest, AFailedUpdateKeepsTheInstallerFetchedBefore)
{
    SaveStringToFile(path(QStringLiteral("setup.exe")), "last week's installer");
    area.update = pattern(20000);
    area.breaks = {5000, 0, 0, 0};
    EXPECT_THROW(TFileTransfer(client).downloadUpdate(path(QStringLiteral("setup.exe")), 30), Error);
    done = true;
    EXPECT_EQ(readFile(path(QStringLiteral("setup.exe"))), QByteArray("last week's installer"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("setup.exe")});
}

// Adds nothing to the fixture; it gives the tests of DownloadProgramUpdate a suite name of their
// own.
class UpdateDialogWork : public FileTransferTest {};

// Where downloadUpdate returns false for an empty update, DownloadProgramUpdate throws an error
// with a text for the user. A null progress callback is accepted.
TEST_F(UpdateDialogWork, AMissingUpdateGivesItsMessage)
{
    try {
        DownloadProgramUpdate(client, path(QStringLiteral("Update/setup.exe")), nullptr);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Обновление отсутствует на сервере приложений."));
    }
}

// The Update folder doesn't exist beforehand, so the call has to create it. The callback returns
// true to let the transfer go on.
TEST_F(UpdateDialogWork, FetchesIntoANewFolderOverItsOwnConnection)
{
    area.update = pattern(10000);
    std::vector<int> percents;
    DownloadProgramUpdate(client, path(QStringLiteral("Update/setup.exe")), [&](int p) {
        percents.push_back(p);
        return true;
    });
    // Percentages are cut to whole numbers, not rounded: 40.96 becomes 40 and 81.92 becomes 81.
    EXPECT_EQ(percents, (std::vector<int>{40, 81, 100}));
    EXPECT_TRUE(readFile(path(QStringLiteral("Update/setup.exe"))) == area.update);
    EXPECT_FALSE(client.isConnected()); // the main connection was not used
}

TEST_F(UpdateDialogWork, CancelStopsWithItsMessageAndLeavesNoFile)
{
    area.update = pattern(10000);
    try {
        // The callback accepts 40 and refuses 81, so the cancel comes after two of the three
        // blocks, when part of the file has already arrived.
        DownloadProgramUpdate(client, path(QStringLiteral("Update/setup.exe")), [](int p) { return p < 50; });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Операция отменена пользователем."));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Update/setup.exe"))));
}

} // namespace
