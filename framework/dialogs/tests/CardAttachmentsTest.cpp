// The attachment services of a card without a server: the storage rule and
// its refusals, the temporary names of opened files, the "Файлы" menu built
// from the list, the questions before attaching, and the picture size rule.

#include "framework/dialogs/CardAttachments.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/dialogs/fmAttachmentDialog.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Turns the outcome of work into text, so that a refusal and a success are checked with the same
// comparison: an Error gives its message, a normal return gives "<no error>". An exception of
// another type is not caught here and passes on to the test.
QString messageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Makes a file of exactly size bytes without writing content, which is enough where only the
// length is judged. It returns void because the ASSERT macros need that; when one fails it leaves
// only this helper, and the calling test goes on.
void writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // For size 0 opening is enough: WriteOnly creates the file or cuts an existing one to nothing.
    if (size > 0)
        ASSERT_TRUE(f.resize(size));
}

// ---- Storage rule ------------------------------------------------------------------

TEST(AttachmentStorage, FilesAboveTenMebibytesGoToTheServerFolder)
{
    // The limit is 10 * 1024 * 1024 = 10485760 bytes and still belongs to the small files; one
    // byte more goes to storage. The last case, 2^33, does not fit into 32 bits: cut down to an
    // int it would become 0 and count as small.
    const struct {
        qint64 size;
        bool stored;
    } cases[] = {{1, false}, {10000000, false}, {10485760, false}, {10485761, true}, {qint64(1) << 33, true}};
    for (const auto& c : cases)
        EXPECT_EQ(AttachmentGoesToStorage(c.size), c.stored) << c.size;
}

// Attaching and later access follow one rule but have their own messages. Of the combinations
// tried, only a shared server with extended mode off is refused; an own server passes even with
// the mode off.
TEST(AttachmentStorage, ASharedServerRefusesStoredFilesUnlessExtendedModeIsOn)
{
    // Relies on isSharedServer being false in a fresh TAppServerInfo.
    TAppServerInfo own;
    TAppServerInfo shared;
    shared.isSharedServer = true;
    EXPECT_EQ(messageOf([&] { CheckAttachStorageAllowed(own, false); }), "<no error>");
    EXPECT_EQ(messageOf([&] { CheckAttachStorageAllowed(shared, true); }), "<no error>");
    EXPECT_EQ(messageOf([&] { CheckAttachStorageAllowed(shared, false); }),
              "Файлы размером более 10 МБ можно прикреплять только при использовании собственного сервера.");
    EXPECT_EQ(messageOf([&] { CheckStoredFileAccess(own, false); }), "<no error>");
    EXPECT_EQ(messageOf([&] { CheckStoredFileAccess(shared, true); }), "<no error>");
    EXPECT_EQ(messageOf([&] { CheckStoredFileAccess(shared, false); }),
              "Работа с файлами больше 10 МБ возможна только при использовании собственного сервера.");
}

// The refusal comes before anything is sent: the connection here reaches
// no server, and any request would fail with another message.
TEST(AttachmentStorage, TheDialogRefusesALargeFileOnASharedServerBeforeAnyRequest)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("большой.bin");
    // One byte above the limit, the smallest size that the storage rule applies to.
    writeFile(big, 10485761);
    TJClient nowhere;
    TfmAttachmentDialog dialog;
    // Shows that the dialog really consulted ServerInfo on the way to its refusal, so the message
    // cannot come from a path that skipped the question.
    bool asked = false;
    dialog.ServerInfo = [&] {
        asked = true;
        TAppServerInfo info;
        info.isSharedServer = true;
        return info;
    };
    dialog.ExtendedMode = [] { return false; };
    // Preparing with a path also proposes a name: "большой.bin" becomes "большой", without folder
    // and extension.
    dialog.prepare(&nowhere, 5, 7, nullptr, big);
    EXPECT_EQ(dialog.edName->text(), "большой");
    EXPECT_EQ(messageOf([&] { dialog.btOkClick(); }),
              "Файлы размером более 10 МБ можно прикреплять только при использовании собственного сервера.");
    EXPECT_TRUE(asked);
    // The error leaves btOkClick before the dialog is accepted, so a caller looking at the result
    // does not take the refusal for an attached file.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The file exists and has 3 bytes, so the name is the only thing the dialog can object to. A name
// of blanks alone has to be refused just like a missing one.
TEST(AttachmentStorage, TheNameIsRequiredAndTrimmed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    writeFile(file, 3);
    TJClient nowhere;
    TfmAttachmentDialog dialog;
    dialog.prepare(&nowhere, 5, 7, nullptr, file);
    for (const char* blank : {"", "   "}) {
        // Overwrites the name that prepare took from the file; without this the check for a
        // missing name would not be reached.
        dialog.edName->setText(QString::fromUtf8(blank));
        EXPECT_EQ(messageOf([&] { dialog.btOkClick(); }), "Введите наименование файла.");
    }
}

// ---- Temporary copies ----------------------------------------------------------------

TEST(AttachmentTempNames, TheSuffixCountsUpBeforeTheExtension)
{
    QTemporaryDir dir;
    // The test does not create this folder, so AttachmentTempFileName has to do it. Nor does it
    // create files between the calls: the second "акт.pdf" can give "акт1.pdf" only because the
    // first call already left a file under the name it returned.
    const QString folder = dir.filePath("Temp");
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "акт.pdf")).fileName(), "акт.pdf");
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "акт.pdf")).fileName(), "акт1.pdf");
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "акт.pdf")).fileName(), "акт2.pdf");
    // Without an extension the number goes to the very end: "README", then "README1".
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "README")).fileName(), "README");
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "README")).fileName(), "README1");
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "архив.tar.gz")).fileName(), "архив.tar.gz");
    // Only the last dot starts the extension: "архив.tar.gz" is split into "архив.tar" and "gz",
    // and the number goes between them.
    EXPECT_EQ(QFileInfo(AttachmentTempFileName(folder, "архив.tar.gz")).fileName(), "архив.tar1.gz");
}

// Covers climbing paths with both kinds of slash, an absolute path, and names that leave nothing
// usable as a file name. Each of them must still give an existing file directly in the folder, not
// in a subfolder.
TEST(AttachmentTempNames, ANameFromTheServerNeverLeavesTheFolder)
{
    QTemporaryDir dir;
    // Made absolute because the loop compares it as text with the absolutePath of the result.
    const QString folder = QDir(dir.filePath("Temp")).absolutePath();
    for (const char* hostile : {"../../etc/passwd", "..\\..\\boot.ini", "/abs/path.txt", "..", ".", ""}) {
        const QString path = AttachmentTempFileName(folder, QString::fromUtf8(hostile));
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << hostile;
        EXPECT_TRUE(QFileInfo::exists(path)) << hostile;
    }
}

// ---- The menu --------------------------------------------------------------------------

class AttachmentMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        attachments.TableId = 12;
        // Both callbacks read the fixture's fields at the time of the call, so a test changes the
        // record or its count by plain assignment, even after SetUp.
        attachments.RecordId = [this] { return recordId; };
        attachments.AttachmentCount = [this] { return count; };
    }

    // Puts a row into the list as if it had been loaded. The list must be open already, so a test
    // calls buildMenu once before the first addRow.
    void addRow(qint64 id, const QString& name, const QString& folder)
    {
        TJTable& list = attachments.list();
        list.append();
        list.fieldByName("id")->setValue(TJValue(id));
        list.fieldByName("name")->setValue(TJValue(name));
        // A row outside any folder carries a null here, not an empty text.
        list.fieldByName("folder")->setValue(folder.isEmpty() ? TJValue() : TJValue(folder));
        list.post();
    }

    // The menu as text: one line per item, nested by two blanks, commands
    // with the id they carry.
    static QStringList dump(const QMenu* menu, int depth = 0)
    {
        QStringList out;
        // A submenu is written as its title with a colon, followed by its own items one level
        // deeper. The id after "#" shows which row a command acts on: "Удалить#3" belongs to the
        // row with id 3.
        for (QAction* a : menu->actions()) {
            const QString pad(depth * 2, QLatin1Char(' '));
            if (a->isSeparator())
                out << pad + "---";
            else if (a->menu())
                out << pad + a->text() + ":" << dump(a->menu(), depth + 1);
            else
                out << pad + a->text() + (a->data().isValid() ? "#" + a->data().toString() : QString());
        }
        return out;
    }

    // The host and the client are declared before attachments, which is given pointers to both:
    // members are destroyed in reverse order, so these two outlive it.
    QWidget host;
    TJClient nowhere;
    TCardAttachments attachments{&host, &nowhere};
    // Any id but 0 stands for a saved record; the test of unsaved records sets 0.
    qint64 recordId = 3;
    int count = 0;
};

TEST_F(AttachmentMenuTest, ARecordWithoutAttachmentsOffersOnlyAttachingAndAsksNothing)
{
    // A request would fail: the connection reaches no server.
    attachments.buildMenu();
    EXPECT_EQ(dump(attachments.menu()), QStringList{"Прикрепить файл..."});
    // The list is open with its fields although nothing was fetched. The tests that add rows by
    // hand depend on this.
    EXPECT_TRUE(attachments.list().active());
    EXPECT_EQ(attachments.list().fieldCount(), 4);
    EXPECT_EQ(attachments.list().fieldByName("storageFileName")->size(), 300);
}

TEST_F(AttachmentMenuTest, FoldersBecomeSubmenusSortedByFolderThenName)
{
    // The first call only opens the list. The second one, after the rows are added, builds the
    // menu from them, and must not empty a list that is already open.
    attachments.buildMenu();
    addRow(1, "Счёт", "");
    addRow(2, "Акт сверки", "Акты");
    addRow(3, "Акт приёмки", "Акты");
    addRow(4, "Договор", "Договоры");
    attachments.buildMenu();
    const QStringList file = {"Открыть#%1", "Сохранить как...#%1", "---", "Удалить#%1", "Свойства#%1"};
    // Gives the lines expected for one attachment: commands(3, 2) starts with four blanks and
    // "Открыть#3". The separator has no place for an id, and arg() on such a text would print a
    // warning, hence the check for "%".
    auto commands = [&](int id, int depth) {
        QStringList out;
        for (const QString& line : file)
            out << QString(depth * 2, ' ') + (line.contains('%') ? line.arg(id) : line);
        return out;
    };
    // Rows were added as 1, 2, 3, 4, but 3 comes before 2 here, because "Акт приёмки" sorts before
    // "Акт сверки" within their folder.
    QStringList expected{"Прикрепить файл...", "---", "Счёт:"};
    expected << commands(1, 1) << "Акты:"
             << "  Акт приёмки:" << commands(3, 2) << "  Акт сверки:" << commands(2, 2) << "Договоры:"
             << "  Договор:" << commands(4, 2);
    EXPECT_EQ(dump(attachments.menu()), expected);

    // Rebuilt, the menu holds the same items once.
    attachments.buildMenu();
    EXPECT_EQ(dump(attachments.menu()), expected);
}

TEST_F(AttachmentMenuTest, AFolderSeenAgainAfterAnotherStartsANewSubmenuOnlyWhenItDiffers)
{
    attachments.buildMenu();
    // The row with the folder is added first, so the expected order can come only from sorting.
    // The pattern below keeps the lines of dump without leading blanks, that is, the top level of
    // the menu.
    addRow(1, "Б", "Папка");
    addRow(2, "А", "");
    attachments.buildMenu();
    // Sorted: the row without folder first, then the folder.
    EXPECT_EQ(dump(attachments.menu()).filter(QRegularExpression("^\\S")),
              (QStringList{"Прикрепить файл...", "---", "А:", "Папка:"}));
}

TEST_F(AttachmentMenuTest, TheButtonIsBoldWhileTheRecordHasAttachments)
{
    EXPECT_EQ(attachments.button()->text(), "Файлы");
    EXPECT_FALSE(attachments.isBold());
    count = 2;
    // A changed count alone has no effect on the button; recordChanged reads it again and sets the
    // font.
    attachments.recordChanged();
    EXPECT_TRUE(attachments.isBold());
    EXPECT_TRUE(attachments.button()->isEnabled());
    count = 0;
    attachments.recordChanged();
    EXPECT_FALSE(attachments.isBold());
}

TEST_F(AttachmentMenuTest, AnUnsavedRecordIsSavedFirstOrNothingHappens)
{
    recordId = 0;
    int saves = 0;
    int chooses = 0;
    // Gives the record an id, as a real save does; from then on RecordId returns 9 instead of 0.
    attachments.SaveRecord = [&] {
        ++saves;
        recordId = 9;
    };
    attachments.ChooseFileToAttach = [&] {
        ++chooses;
        return QString();
    };
    // The answers are used in order: the first click gets No and must stop before saving or
    // choosing, the second gets Yes and goes on.
    TScriptedPrompt prompt{idNo, idYes};
    TPromptServiceScope scope(&prompt);
    EXPECT_FALSE(attachments.attachClick());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(chooses, 0);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text,
              "Перед добавлением файлов необходимо сохранить изменения. Сохранить карточку?");
    EXPECT_FALSE(attachments.attachClick()); // saved, then the file chooser was cancelled
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(chooses, 1);
}

TEST_F(AttachmentMenuTest, AnEmptyFileIsRefusedBeforeTheDialog)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath("пусто.txt");
    writeFile(empty, 0);
    // The record has id 3, so no question about saving comes first and the click goes straight to
    // the chosen file.
    attachments.ChooseFileToAttach = [&] { return empty; };
    bool dialogShown = false;
    // Records that the dialog was reached and would accept it, so a missed size check shows up in
    // dialogShown.
    attachments.ExecAttachDialog = [&](TfmAttachmentDialog&) { return dialogShown = true; };
    EXPECT_EQ(messageOf([&] { attachments.attachClick(); }), "Файл не содержит данных .");
    EXPECT_FALSE(dialogShown);
    EXPECT_FALSE(attachments.isBold());
}

TEST_F(AttachmentMenuTest, PropertiesOfAnIdNotInTheListAreAnError)
{
    attachments.buildMenu();
    EXPECT_EQ(messageOf([&] { attachments.attachmentInfoClick(77); }),
              "Record not found (TfmCard.attachmentInfoClick).");
    // Deleting it does nothing, without a question.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // The script has no answers, because a question about a row that is not there must not be
    // asked at all.
    EXPECT_FALSE(attachments.attachmentDeleteClick(77));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST(AttachmentFolders, DistinctSortedAndWithoutEmpties)
{
    TJTable list;
    list.addField("id", TFieldType::Integer);
    list.addField("folder", TFieldType::String, 100);
    list.open();
    int id = 0;
    // Holds a repeated folder and a blank one. The expected order also shows that case is ignored:
    // by character codes the small "а" of "акты2" would come after the capital "П" of "Письма".
    for (const char* f : {"Письма", "", "Акты", "Письма", "акты2"}) {
        list.append();
        list.fieldByName("id")->setValue(TJValue(++id));
        if (*f)
            list.fieldByName("folder")->setValue(TJValue(QString::fromUtf8(f)));
        list.post();
    }
    EXPECT_EQ(AttachmentFolders(list), (QStringList{"Акты", "акты2", "Письма"}));
}

// ---- Picture files ---------------------------------------------------------------------

TEST(PictureFiles, FiveHundredKilobytesAreTheLimit)
{
    QTemporaryDir dir;
    // The limit is 500 * 1024 = 512000 bytes, itself still accepted. 524288 is 512 * 1024 and
    // already too large.
    const struct {
        qint64 size;
        bool accepted;
    } cases[] = {{1, true}, {511999, true}, {512000, true}, {512001, false}, {524288, false}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(c.size));
        writeFile(path, c.size);
        EXPECT_EQ(messageOf([&] { CheckPictureFileSize(path); }),
                  c.accepted ? QString("<no error>") : QString("Размер файла не должен превышать 500 КБ."))
            << c.size;
    }
}

TEST(PictureFiles, TheNameIsTheFileNameWithoutFolderAndExtension)
{
    // Only the text is taken apart, the files need not exist. Just the last extension is dropped,
    // so "снэк.v2.png" keeps its ".v2".
    EXPECT_EQ(PictureNameFromFile("/home/u/Картинки/Кофе латте.jpeg"), "Кофе латте");
    EXPECT_EQ(PictureNameFromFile("снэк.v2.png"), "снэк.v2");
    EXPECT_EQ(PictureNameFromFile("/tmp/noext"), "noext");
}

} // namespace
