// A picture pasted into a support message: what the clipboard gives, and the
// dialog that names it.

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "tasks/provider/fmBugTrackerImageDialog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A solid picture built the same way on each call: two calls with equal arguments give equal
// pixels, which the JPEG test needs for its comparison byte by byte. The fill also matters because
// a new QImage starts with uninitialised memory.
QImage sample(int w, int h, Qt::GlobalColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class BugTrackerPicture : public ::testing::Test {
protected:
    // Lays out two pictures of different sizes and one file that is not a picture. QImage::save
    // picks the format from the file name's suffix. The text file is flushed when its QFile goes
    // out of scope at the end of this method, before a test body runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sample(30, 20, Qt::red).save(path("first.png")));
        ASSERT_TRUE(sample(10, 10, Qt::blue).save(path("second.jpg")));
        QFile text(path("notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
    }
    // Only joins the names and does not look at the disk, so it also serves for a file that does
    // not exist, such as gone.png.
    QString path(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// The three candidates differ in size (30x20, 10x10 and 5x5), so the size of the result tells
// which one was taken. Equal bytes show that the file was passed on without being encoded again.
TEST_F(BugTrackerPicture, AFileListGivesItsFirstFileAsItIs)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("first.png")), QUrl::fromLocalFile(path("second.jpg"))});
    // A bitmap beside the list does not win over it.
    data.setImageData(sample(5, 5, Qt::green));
    const TPastedPicture picture = PictureFromClipboard(&data, 1 << 20);
    EXPECT_EQ(picture.ext, QStringLiteral("png"));
    EXPECT_EQ(picture.bytes, bytesOf(path("first.png")));
    EXPECT_EQ(picture.image.size(), QSize(30, 20));
}

TEST_F(BugTrackerPicture, ABitmapBecomesAJpegOfQualityNinety)
{
    QMimeData data;
    data.setImageData(sample(64, 48, Qt::darkCyan));
    const TPastedPicture picture = PictureFromClipboard(&data, 1 << 20);
    EXPECT_EQ(picture.ext, QStringLiteral("jpg"));
    EXPECT_TRUE(picture.bytes.startsWith("\xFF\xD8"));
    QByteArray expected;
    // The expected bytes come from the same Qt encoder at quality 90, so the test does not depend
    // on how a given JPEG library packs its output.
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    sample(64, 48, Qt::darkCyan).save(&buffer, "JPEG", 90);
    EXPECT_EQ(picture.bytes, expected);
}

TEST_F(BugTrackerPicture, NothingUsableIsToldWithItsReason)
{
    // One clipboard content and the byte limit it is tried with. The fill functions that need a
    // path capture the fixture.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        qint64 maxBytes;
    };
    // The first four fail under a limit of 1048576 bytes because of what they hold. The last
    // offers a valid picture with a limit of 10 bytes, which a PNG file exceeds with its signature
    // and header alone.
    const Case cases[] = {
        {"empty", [](QMimeData&) {}, 1 << 20},
        {"text only", [](QMimeData& d) { d.setText(QStringLiteral("скриншот")); }, 1 << 20},
        {"no picture file", [this](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(path("notes.txt"))}); }, 1 << 20},
        {"missing file", [this](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(path("gone.png"))}); }, 1 << 20},
        {"too large", [this](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(path("first.png"))}); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        try {
            PictureFromClipboard(&data, c.maxBytes);
            // Reached only when no exception was thrown. It is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // The reason stands in brackets between a fixed opening and a fixed end. Its own
            // wording is left open here.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось получить изображение из буфера обмена (")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(").")));
        }
    }
}

TEST(BugTrackerImageDialog, ABlankNameIsRefusedAndEnterActsAsOk)
{
    TScriptedPrompt answers;
    // Routes prompts to the scripted object while the scope lives. It is declared after the
    // object, so it ends first.
    TPromptServiceScope scope(&answers);
    TfmBugTrackerImageDialog dialog(sample(8, 8, Qt::red), QStringLiteral("Изображение 1"));
    EXPECT_EQ(dialog.edName()->maxLength(), 250);
    dialog.edName()->setText(QStringLiteral("   "));
    dialog.show();
    // The key goes to the line edit, as when a person types. Three spaces count as blank: the
    // prompt is raised and the dialog stays open.
    QTest::keyClick(dialog.edName(), Qt::Key_Return);
    EXPECT_EQ(answers.lastQuestion().text, QStringLiteral("Укажите имя файла."));
    EXPECT_TRUE(dialog.isVisible());
    dialog.edName()->setText(QStringLiteral("  схема  "));
    QTest::keyClick(dialog.edName(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.fileName(), QStringLiteral("схема"));
}

TEST(BugTrackerImageDialog, TheNameProposedCountsTheAttachmentsAndCancelKeepsNothing)
{
    // A reference to the shared hook itself, so assigning to run changes what AskPastedPictureName
    // calls. The replacement captures locals by reference and must not stay installed after the
    // test, hence the copy that is put back at the end.
    auto& run = TfmBugTrackerImageDialog::execDialog();
    const auto previous = run;
    QString proposed;
    int answer = QDialog::Rejected;
    run = [&](TfmBugTrackerImageDialog& d) {
        proposed = d.edName()->text();
        if (answer == QDialog::Accepted)
            d.edName()->setText(QStringLiteral(" экран "));
        // The dialog is never closed or accepted here, so the returned code alone decides between
        // a name and nullopt.
        return answer;
    };
    EXPECT_EQ(AskPastedPictureName(nullptr, sample(4, 4, Qt::red), 0), std::nullopt);
    EXPECT_EQ(proposed, QStringLiteral("Изображение 1"));
    // The hook reads answer through its reference, so this changes the second run. With 2
    // attachments the proposal is number 3, and the typed name comes back trimmed.
    answer = QDialog::Accepted;
    EXPECT_EQ(AskPastedPictureName(nullptr, sample(4, 4, Qt::red), 2), std::optional<QString>(QStringLiteral("экран")));
    EXPECT_EQ(proposed, QStringLiteral("Изображение 3"));
    run = previous;
}

} // namespace
