// What the support request windows decide on their own: the list's query,
// where a row's parts go, the attachments' limits and the names their files
// get on this machine.

#include "core/text/Error.h"
#include "tasks/provider/BugTrackerRules.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Typed as qint64, so products such as 50 * kMB (52428800) are computed in 64 bits and have the
// type the size lists take.
constexpr qint64 kMB = 1048576;

TEST(BugTrackerQuery, IdsGoInAsWholeNumbersOnly)
{
    // Spaces round an id are dropped, and 0 is accepted as an id. A null isPrivate counts as 0, so
    // such a request is shown whoever its user is.
    const QString sql = BugTrackerListQuery(QStringLiteral(" 17 "), QStringLiteral("0"), QStringLiteral("ZX-0042"));
    EXPECT_TRUE(sql.contains(QStringLiteral("where Main.client_id = 17 and Main.customer_id = 'ZX-0042' and")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("(coalesce(Main.isPrivate, 0) = 0 or Main.btUser_id = 0)")));
    // The last message is the one numbered as the count, outer-joined, so a
    // request without messages stays.
    EXPECT_TRUE(sql.contains(
        QStringLiteral("left join tbBTTaskMessage M on M.btTask_id = Main.id and M.message_no = Main.message_count")));
    // The customer id is text inside quotes, so a quote within it is doubled and cannot end the
    // literal early.
    EXPECT_TRUE(BugTrackerListQuery("1", "2", "it's").contains(QStringLiteral("Main.customer_id = 'it''s'")));
    // Ids stand in the query without quotes, so anything but a whole number that is not negative
    // must throw before the text is built. The second pair would otherwise close the bracket of
    // the final condition. The last value has 19 digits and exceeds the signed 64-bit maximum of
    // 9223372036854775807.
    for (const auto& [client, user] : {std::pair{"1 or 1=1", "0"}, std::pair{"1", "0) or (1=1"}, std::pair{"", "0"},
                                       std::pair{"1", "-3"}, std::pair{"1.5", "0"}, std::pair{"1", "9999999999999999999"}}) {
        SCOPED_TRACE(std::string(client) + " / " + user);
        EXPECT_THROW(BugTrackerListQuery(QString::fromUtf8(client), QString::fromUtf8(user), QStringLiteral("X")),
                     Error);
    }
}

TEST(BugTrackerRow, PriorityColoursAndTheOneLineMessage)
{
    // Red grows by 85 per step from 1 to 3. Any other number tried gives the background back, so
    // the caller needs no check of its own.
    const QColor background(250, 250, 250);
    EXPECT_EQ(BugTrackerPriorityColor(1, background), QColor(85, 0, 0));
    EXPECT_EQ(BugTrackerPriorityColor(2, background), QColor(170, 0, 0));
    EXPECT_EQ(BugTrackerPriorityColor(3, background), QColor(255, 0, 0));
    for (int other : {0, 4, -1, 100})
        EXPECT_EQ(BugTrackerPriorityColor(other, background), background) << other;
    // A "\r\n" pair becomes one space, while a lone "\r" or "\n" becomes one each. Two newlines in
    // a row therefore leave two spaces: runs are not collapsed.
    EXPECT_EQ(BugTrackerOneLine(QStringLiteral("a\r\nb\rc\nd\n\ne")), QStringLiteral("a b c d  e"));
}

// The row, the line height h and the bare width of the badge text go in; the remaining fields are
// the expected positions. The badge drawn is 8 wider than its text.
struct GeometryCase {
    QRect row;
    int h;
    int badge;
    int topLine, middleLine, bottomLine, textLeft, badgeLeft;
};

// For a height of 60 and h = 15, the space left by three lines is 60 - 45 = 15, and a third of it,
// 5, is the top gap. The middle line sits at (60 - 15) / 2 = 22, rounded down. Text starts at the
// row's height plus 4, here 64, clear of the 56-pixel square inset by 2.
TEST(BugTrackerRow, PartsSitOnThreeLinesRightOfTheSquare)
{
    const GeometryCase cases[] = {
        // H = 60, h = 15: gap 5, middle 22, bottom 40; badge 50+8 centred in 400-64.
        {QRect(0, 0, 400, 60), 15, 50, 5, 22, 40, 64, 64 + (336 - 58) / 2},
        // A row further down and indented keeps its offsets.
        {QRect(10, 120, 400, 60), 15, 50, 125, 142, 160, 74, 74 + (336 - 58) / 2},
        // Lines that fill the row exactly: no gap.
        {QRect(0, 0, 300, 45), 15, 20, 0, 15, 30, 49, 49 + (251 - 28) / 2},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.row.top());
        const TBugTrackerRowGeometry g = BugTrackerRowGeometry(c.row, c.h, c.badge, false);
        EXPECT_EQ(g.topLine, c.topLine);
        EXPECT_EQ(g.middleLine, c.middleLine);
        EXPECT_EQ(g.bottomLine, c.bottomLine);
        EXPECT_EQ(g.textLeft, c.textLeft);
        EXPECT_EQ(g.square, QRect(c.row.left() + 2, c.row.top() + 2, c.row.height() - 4, c.row.height() - 4));
        EXPECT_EQ(g.badge, QRect(c.badgeLeft, c.middleLine, c.badge + 8, c.h));
        // Left plus width, not QRect::right(), which is one less. For the first row this gives
        // 392.
        EXPECT_EQ(g.authorRight, c.row.left() + c.row.width() - 8);
        // The message starts beyond the triangle, which is h wide, and a gap of 8: 64 + 15 + 8 =
        // 87 in the first row.
        EXPECT_EQ(g.messageLeft, c.textLeft + c.h + 8);
    }
}

TEST(BugTrackerRow, TheTrianglePointsLeftForAnIncomingLastMessage)
{
    const QRect row(0, 0, 400, 60);
    const int h = 15;
    const TBugTrackerRowGeometry in = BugTrackerRowGeometry(row, h, 40, true);
    const TBugTrackerRowGeometry out = BugTrackerRowGeometry(row, h, 40, false);
    // The apex is the one point alone on its side.
    EXPECT_EQ(in.triangle.at(0), QPoint(in.textLeft, in.bottomLine + h / 2));
    // QPolygon's bounding rectangle counts both end pixels, so points 15 apart give a width of 16,
    // hence h + 1. Both directions fill the same box; only the apex moves, from x = 64 to x = 79.
    EXPECT_EQ(in.triangle.boundingRect(), QRect(in.textLeft, in.bottomLine, h + 1, h + 1));
    EXPECT_EQ(out.triangle.at(0), QPoint(out.textLeft + h, out.bottomLine + h / 2));
    EXPECT_EQ(out.triangle.boundingRect(), in.triangle.boundingRect());
}

// The first call measures the widest type and keeps it. The second passes another list and still
// gets the old width, so a changed list or font takes effect only after reset. With nothing to
// measure the width is 0.
TEST(BugTrackerRow, TheBadgeIsMeasuredOnce)
{
    const QFontMetrics metrics(QApplication::font());
    TBugTrackerBadgeWidth badge;
    const QStringList types{QStringLiteral("Консультация"), QStringLiteral("Отчёты и печатные формы")};
    const int first = badge.width(metrics, types);
    EXPECT_EQ(first, metrics.horizontalAdvance(QStringLiteral("Отчёты и печатные формы")));
    EXPECT_EQ(badge.width(metrics, {QStringLiteral("Ошибки")}), first);
    badge.reset();
    EXPECT_EQ(badge.width(metrics, {}), 0);
}

// Sizes are in bytes: attached is the sum already there, and sizes are the files being added.
struct SizeCase {
    const char* name;
    qint64 attached;
    QList<qint64> sizes;
    const char* refusal; // nullptr: accepted
};

// The limit itself is allowed, and one byte more is refused. A single file of 50 MB plus one byte
// breaks both rules but gets the message about one file, so that rule is tested first. Three files
// of 20 MB pass one by one and fail on their sum of 60 MB.
TEST(BugTrackerAttachments, FilesAndTheirSumStayWithinFiftyMegabytes)
{
    const char* perFile = "Размер прикрепляемого файла не может превышать 50 МБ.";
    const char* total = "Суммарный размер прикрепляемых файлов не может превышать 50 МБ.";
    const SizeCase cases[] = {
        {"three of 20 MB", 0, {20 * kMB, 20 * kMB, 20 * kMB}, total},
        {"two of 20 MB", 0, {20 * kMB, 20 * kMB}, nullptr},
        {"two of 20 MB after one", 20 * kMB, {20 * kMB}, nullptr},
        {"a third of 20 MB after two", 40 * kMB, {20 * kMB}, total},
        {"exactly 50 MB", 0, {50 * kMB}, nullptr},
        {"a byte over in one file", 0, {50 * kMB + 1}, perFile},
        {"a byte over in the sum", 50 * kMB, {1}, total},
        {"empty files", 50 * kMB, {0, 0}, nullptr},
        {"nothing", 0, {}, nullptr},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Acceptance is an empty string, so a caller can tell it from a refusal without a separate
        // flag.
        EXPECT_EQ(BugTrackerAttachmentRefusal(c.attached, c.sizes), c.refusal ? QString::fromUtf8(c.refusal) : QString());
    }
}

// The existing entries are full paths, since the predicate is asked about a whole path and not a
// bare name.
struct NameCase {
    const char* fileName;
    const char* ext;
    QStringList existing;
    const char* expected;
};

// Forbidden characters turn into underscores, then dots and spaces at the ends go:
// "../../etc/passwd" becomes ".._.._etc_passwd" and then "_.._etc_passwd". A name with nothing
// left falls back to a fixed word. When the path is taken, a number from 1 upwards goes in before
// the extension.
TEST(BugTrackerAttachments, AnOpenedFileTakesAFreeSafeName)
{
    const NameCase cases[] = {
        {"отчёт", "pdf", {}, "/dl/отчёт.pdf"},
        {"отчёт", "pdf", {"/dl/отчёт.pdf"}, "/dl/отчёт (1).pdf"},
        {"отчёт", "pdf", {"/dl/отчёт.pdf", "/dl/отчёт (1).pdf"}, "/dl/отчёт (2).pdf"},
        {"README", "", {"/dl/README"}, "/dl/README (1)"},
        // Names from the server never leave the folder nor hold what no file may.
        {"../../etc/passwd", "", {}, "/dl/_.._etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "t/xt", {}, "/dl/a_b_c_d_e_f_g_h_i.t_xt"},
        {"..", "..", {}, "/dl/Файл"},
        {"", "jpg", {}, "/dl/Файл.jpg"},
        {" name. ", " png", {}, "/dl/name.png"},
        {"line\nbreak\t", "txt", {}, "/dl/line_break_.txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QSet<QString> taken(c.existing.begin(), c.existing.end());
        // Whether a path is taken is asked through the callback, so these cases need no files on
        // disk.
        EXPECT_EQ(BugTrackerFreeFilePath(QStringLiteral("/dl"), QString::fromUtf8(c.fileName), QString::fromUtf8(c.ext),
                                         [&](const QString& p) { return taken.contains(p); }),
                  QString::fromUtf8(c.expected));
    }
    // A name too long for a file system is cut to fit, whole characters only.
    const QString longName = BugTrackerSafeFileName(QString(300, QChar(0x0436)));
    // The limit counts UTF-8 bytes, not characters. This letter takes 2 bytes, so 300 of them are
    // 600 bytes and 100 remain.
    EXPECT_LE(longName.toUtf8().size(), 200);
    EXPECT_EQ(longName, QString(100, QChar(0x0436)));
}

TEST(BugTrackerAttachments, AnOpenedFileNeverOverwritesOneThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is not created here, so the first write has to make it.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Загрузки"));
    const QString first = BugTrackerWriteFreeFile(folder, QStringLiteral("лог"), QStringLiteral("txt"), "one");
    EXPECT_EQ(first, QDir(folder).filePath(QStringLiteral("лог.txt")));
    const QString second = BugTrackerWriteFreeFile(folder, QStringLiteral("лог"), QStringLiteral("txt"), "two");
    EXPECT_EQ(second, QDir(folder).filePath(QStringLiteral("лог (1).txt")));
    const QString hostile = BugTrackerWriteFreeFile(folder, QStringLiteral("../лог"), QStringLiteral("txt"), "three");
    EXPECT_EQ(QFileInfo(hostile).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // The files are read back after all three writes, so a later write that replaced an earlier
    // file would show in its contents.
    for (const auto& [path, bytes] : {std::pair{first, "one"}, std::pair{second, "two"}, std::pair{hostile, "three"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(f.readAll(), QByteArray(bytes));
    }
    // Looks one level up, where "../лог" would have landed had its path been followed.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("лог.txt"))));
}

// The number is the count of attachments plus one, whatever those attachments are called.
TEST(BugTrackerAttachments, APastedPictureIsNumberedAfterTheAttachments)
{
    EXPECT_EQ(BugTrackerPastedImageName(0), QStringLiteral("Изображение 1"));
    EXPECT_EQ(BugTrackerPastedImageName(2), QStringLiteral("Изображение 3"));
}

} // namespace
