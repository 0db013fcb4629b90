// The card services against zx-server: files attached inside the row and in
// the server's folder, opened, saved and deleted while the owner's count
// follows; the document subordination from stored links; the record ids of
// the exchange; the picture card and the picture pane; a merge followed to
// its end.

#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/CardAttachments.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/dialogs/fmAttachmentDialog.h"
#include "framework/dialogs/fmAttachmentProperties.h"
#include "framework/dialogs/fmDocSubordination.h"
#include "framework/dialogs/fmID.h"
#include "framework/dialogs/fmMergeProgress.h"
#include "framework/dialogs/fmPictureCard.h"
#include "framework/forms/CardLinks.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/TreeListView.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMdiArea>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

// Each test puts a card service to work on a real database and then reads the result back with
// plain SQL or from the server's folder. Dialogs, file choosers and the shell are replaced by
// callbacks, and questions are answered by a scripted prompt, so no user is needed. SetUp connects
// first, because the form manager and the table id come after it and the id is read through that
// connection. Form classes are registered for the whole process, so a test that adds them takes
// them out again. The database is shared by the suite, which is why some tests remove the rows
// they added.
ZX_SUITE_LABELS(CardServicesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// "<no error>" keeps work that went through apart from an Error with an empty text. Exceptions of
// other types are not caught and fail the test.
QString servicesMessageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Neighbouring bytes differ by 31 modulo 256, and the seed shifts the whole run. With seed 1 the
// bytes begin 1, 32, 63, and at index 9 the sum 280 wraps to 24. A lost or moved block therefore
// shows up when contents are compared, and files with different seeds are not mistaken for each
// other.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

// A failed assertion leaves this helper but not the test that called it. The file is closed when f
// goes out of scope, so its contents are complete before the next step reads it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The marker keeps a missing file from looking like an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A picture file of exactly size bytes: a small bitmap padded at its end,
// which the bitmap reader ignores.
QString pictureFile(const QString& path, qint64 size, Qt::GlobalColor colour = Qt::red)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "BMP");
    QFile f(path);
    // ReadWrite keeps the bitmap just saved, whereas opening for writing alone would cut the file
    // to nothing. resize then extends it to the wanted size, so the limit can be tried to the
    // exact byte.
    if (f.open(QIODevice::ReadWrite))
        f.resize(size);
    return path;
}

// Rows are attached, merged and saved, so the suite has a server of its own.
class CardServicesEndToEnd : public ServerSuite {
protected:
    void SetUp() override
    {
        // Nothing below can work without a connection, so a failure here ends the setup and the
        // test body does not run.
        ASSERT_TRUE(setUpClient(client));
        TCardContext::setConnection(&client);
        accessValidator().setTbAccess(&rights);
        accessValidator().setLogin(QStringLiteral("Admin"));
        // The settings file lies in the test's temporary folder, so window settings do not pass
        // from one test to another.
        manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath(QStringLiteral("zx.xml")));
        sale = tableId("tbDocSale");
    }
    // The manager goes first, while the connection is still set. The handler is cleared because
    // tests install functions that refer to their own local variables, which no longer exist by
    // the next test.
    void TearDown() override
    {
        manager.reset();
        TCardContext::setConnection(nullptr);
        TCardContext::setRecordChangedHandler(nullptr);
    }

    // A NULL is written as "null" so that it can be told from an empty text.
    QString value(const QString& sql)
    {
        const TJValue v = TSystemRequests(client).selectValue(sql, 30);
        return v.isNull() ? QStringLiteral("null") : v.toString();
    }
    // Both names are compared in lower case, so the spelling of the argument does not matter. Text
    // that is not a number turns into 0.
    int tableId(const QString& name)
    {
        return value(QStringLiteral("select id from tbTable where lower(name) = '%1'").arg(name.toLower())).toInt();
    }
    void exec(const QString& sql) { TSystemRequests(client).execSQL(sql, 30); }

    // The test reads the server's folder directly, which works because the suite's server keeps
    // its data on the same machine.
    static QString storageFolder() { return server().dataDir() + QStringLiteral("/files/Attachments"); }

    // The attachments of tbDocSale record `owner`, as a card would embed them.
    void bind(TCardAttachments& a, qint64 owner)
    {
        a.TableId = sale;
        // The owner is copied into the callbacks, since they are called long after bind has
        // returned.
        a.RecordId = [owner] { return owner; };
        // The count is asked from the database at each call, so the bold mark is tested against
        // what is really stored for the owner and not against a number kept in the test.
        a.AttachmentCount = [this, owner] {
            return value(QStringLiteral("select attachment_count from tbDocSale where id = %1").arg(owner)).toInt();
        };
        a.TempFolder = dir.filePath(QStringLiteral("Temp"));
        a.ExtendedMode = [] { return false; };
        // The path is noted instead of starting a program, and the tests later compare the notes
        // with the returned paths.
        a.OpenWithShell = [this](const QString& path) { opened << path; };
    }

    // Attaches a file through the dialog as the user would fill it in.
    bool attach(TCardAttachments& a, const QString& file, const QString& name, const QString& folder)
    {
        a.ChooseFileToAttach = [file] { return file; };
        // The callback takes the place of running the dialog: it fills the fields, presses OK in
        // code and reports whether the dialog accepted. It refers to this call's arguments, so
        // attach installs a new one each time.
        a.ExecAttachDialog = [&](TfmAttachmentDialog& d) {
            d.edName->setText(name);
            d.cbFolder->setEditText(folder);
            d.btOkClick();
            return d.result() == QDialog::Accepted;
        };
        return a.attachClick();
    }

    // Members are destroyed in reverse order, so the folder declared first is removed last, after
    // the objects that were given paths inside it.
    QTemporaryDir dir;
    TJClient client;
    TMemoryRightsTable rights;
    QMdiArea mdi;
    std::unique_ptr<TfmManager> manager;
    QStringList opened;
    int sale = 0;
};

// ---- Attachments -------------------------------------------------------------------------

TEST_F(CardServicesEndToEnd, SmallAndLargeFilesAreAttachedOpenedSavedAndDeleted)
{
    const QByteArray small = pattern(1000, 1);
    // The size is 10 × 1024 × 1024 + 1, one byte more than 10 MB, which sends the file to the
    // server's folder instead of the row.
    const QByteArray large = pattern(10485761, 2);
    writeFile(dir.filePath("договор.txt"), small);
    writeFile(dir.filePath("видео.bin"), large);

    QWidget host;
    TCardAttachments files(&host, &client);
    bind(files, 2);
    files.recordChanged();
    EXPECT_FALSE(files.isBold());

    // No answers are given yet, because attaching a file is expected to ask nothing. The deletions
    // further down add theirs.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // The spaces around the name are typed on purpose. The row is later looked up as 'Договор',
    // which finds it only if the dialog trimmed them.
    ASSERT_TRUE(attach(files, dir.filePath("договор.txt"), "  Договор  ", "Документы"));
    EXPECT_TRUE(files.isBold());
    EXPECT_EQ(value("select attachment_count from tbDocSale where id = 2"), "1");
    ASSERT_TRUE(attach(files, dir.filePath("видео.bin"), "Видео", ""));
    EXPECT_EQ(value("select attachment_count from tbDocSale where id = 2"), "2");

    // The small one lives in the row, the large one in the server's folder.
    const QString smallId = value(QStringLiteral("select id from tbAttachment where table_id = %1 and parent_id = 2 "
                                                 "and name = 'Договор'").arg(sale));
    const QString largeId = value(QStringLiteral("select id from tbAttachment where table_id = %1 and parent_id = 2 "
                                                 "and name = 'Видео'").arg(sale));
    // The parts read in order: 1000 bytes in the row, a dash for no storage name, the folder, the
    // file name, its extension, its size and the user who added it. The storage name needs
    // coalesce because a single NULL would make the whole joined text NULL.
    EXPECT_EQ(value("select octet_length(fileData) || ' ' || coalesce(storageFileName, '-') || ' ' || folder || ' ' "
                    "|| fileName || ' ' || fileExt || ' ' || fileSize || ' ' || ins_user_id from tbAttachment where id = " +
                    smallId),
              "1000 - Документы договор.txt txt 1000 1");
    const QString stored = value("select storageFileName from tbAttachment where id = " + largeId);
    // The row holds no bytes of the large file but still records its full size, so a list can show
    // the size without reading the file.
    EXPECT_EQ(value("select coalesce(octet_length(fileData), 0) || ' ' || fileSize from tbAttachment where id = " +
                    largeId),
              "0 10485761");
    EXPECT_EQ(readFile(storageFolder() + "/" + stored), large);

    // The menu reads the list anew for another card of the same record.
    QWidget host2;
    TCardAttachments again(&host2, &client);
    bind(again, 2);
    again.recordChanged();
    EXPECT_TRUE(again.isBold());
    again.buildMenu();
    ASSERT_EQ(again.list().recordCount(), 2);

    // Opened twice: the second copy takes the next free name.
    const QString first = again.attachmentOpenClick(smallId.toLongLong());
    const QString second = again.attachmentOpenClick(smallId.toLongLong());
    EXPECT_EQ(QFileInfo(first).fileName(), "договор.txt");
    EXPECT_EQ(QFileInfo(second).fileName(), "договор1.txt");
    EXPECT_EQ(readFile(first), small);
    // Both openings must reach the shell, in order and with the paths that were returned.
    EXPECT_EQ(opened, (QStringList{first, second}));
    const QString big = again.attachmentOpenClick(largeId.toLongLong());
    EXPECT_EQ(readFile(big), large);

    // Save as: to the chosen file; a cancelled choice writes nothing.
    QString proposed;
    again.ChooseSaveFile = [&](const QString& p) {
        proposed = p;
        return dir.filePath("копия.bin");
    };
    EXPECT_TRUE(again.attachmentSaveClick(largeId.toLongLong()));
    // The proposal is the original file name in lower case, not the display name "Видео" that was
    // given when the file was attached.
    EXPECT_EQ(proposed, "видео.bin");
    EXPECT_EQ(readFile(dir.filePath("копия.bin")), large);
    again.ChooseSaveFile = [](const QString&) { return QString(); };
    EXPECT_FALSE(again.attachmentSaveClick(smallId.toLongLong()));

    // Deleted: the question names the file; No keeps it.
    prompt.answer({idNo, idYes, idYes});
    // The three answers are used up in order: the first refuses to delete the large file, the
    // second deletes it, and the third deletes the small one.
    EXPECT_FALSE(again.attachmentDeleteClick(largeId.toLongLong()));
    EXPECT_EQ(prompt.lastQuestion().text, "Удалить прикрепленный файл \"Видео\"?");
    EXPECT_EQ(value("select attachment_count from tbDocSale where id = 2"), "2");
    EXPECT_TRUE(again.attachmentDeleteClick(largeId.toLongLong()));
    EXPECT_EQ(value("select attachment_count from tbDocSale where id = 2"), "1");
    // On a server of one's own the stored file goes together with its row. The shared server
    // further down behaves differently.
    EXPECT_FALSE(QFileInfo::exists(storageFolder() + "/" + stored));
    // One attachment is left, so the mark stays; it goes when the count reaches 0.
    EXPECT_TRUE(again.isBold());
    EXPECT_TRUE(again.attachmentDeleteClick(smallId.toLongLong()));
    EXPECT_EQ(value("select attachment_count from tbDocSale where id = 2"), "0");
    EXPECT_FALSE(again.isBold());
    EXPECT_EQ(again.list().recordCount(), 0);

    // Another user's deletion reaches this card as a message.
    EXPECT_EQ(servicesMessageOf([&] { files.attachmentOpenClick(smallId.toLongLong()); }),
              "Файл был удалён другим пользователем.");
}

TEST_F(CardServicesEndToEnd, PropertiesRenameAndMoveAnAttachmentToAnotherFolder)
{
    writeFile(dir.filePath("акт.pdf"), pattern(300, 3));
    QWidget host;
    TCardAttachments files(&host, &client);
    bind(files, 3);
    // The single Yes is for the deletion at the end. Renaming and moving must ask nothing, or they
    // would use it up.
    TScriptedPrompt prompt{idYes};
    TPromptServiceScope scope(&prompt);
    ASSERT_TRUE(attach(files, dir.filePath("акт.pdf"), "Акт", "Акты"));
    const qint64 id = files.list().fieldByName("id")->asLargeInt();

    // The callback plays the user: it loads the dialog, checks what is shown, types a new folder
    // with spaces around it and presses OK.
    files.ExecPropertiesDialog = [&](TfmAttachmentProperties& d) {
        EXPECT_TRUE(d.load());
        EXPECT_EQ(d.edName->text(), "Акт");
        EXPECT_EQ(d.cbFolder->currentText(), "Акты");
        // The expected text is formatted with the current locale, so the check holds wherever the
        // test runs.
        EXPECT_EQ(d.lbFileSize->text(), QLocale().toString(300));
        EXPECT_EQ(d.lbFileName->text(), "акт.pdf");
        EXPECT_EQ(d.lbInsUser->text(), value("select name from tbUser where id = 1"));
        d.cbFolder->setEditText(" Письма ");
        d.btOkClick();
        return d.result() == QDialog::Accepted;
    };
    EXPECT_TRUE(files.attachmentInfoClick(id));
    EXPECT_EQ(value(QStringLiteral("select folder || ' ' || upd_user_id from tbAttachment where id = %1").arg(id)),
              "Письма 1");
    // The list in memory has to follow the change as well as the database, since the menu below is
    // checked for the new folder.
    EXPECT_EQ(files.list().fieldByName("folder")->asString(), "Письма");
    QStringList top;
    // Folders are the entries that have a submenu. The old "Акты" must be gone, because its one
    // attachment has moved out.
    for (QAction* a : files.menu()->actions())
        if (a->menu())
            top << a->text();
    EXPECT_EQ(top, QStringList{"Письма"});
    // Record 3 is used by another attachment test too, so the file is taken off it again.
    files.attachmentDeleteClick(id);
}

TEST_F(CardServicesEndToEnd, ASharedServerKeepsStoredFilesFromTheClient)
{
    writeFile(dir.filePath("большой.bin"), pattern(10485761, 4));
    QWidget host;
    TCardAttachments files(&host, &client);
    bind(files, 3);
    TScriptedPrompt prompt{idYes};
    TPromptServiceScope scope(&prompt);
    ASSERT_TRUE(attach(files, dir.filePath("большой.bin"), "Большой", ""));
    const qint64 id = files.list().fieldByName("id")->asLargeInt();
    const QString stored = files.list().fieldByName("storageFileName")->asString();
    ASSERT_TRUE(QFileInfo::exists(storageFolder() + "/" + stored));

    // The same server, now saying it serves several customers.
    files.ServerInfo = [this] {
        // The real server information is fetched and one flag is changed, so everything else the
        // client reads from it stays true to the server.
        TAppServerInfo info;
        TSystemRequests(client).getAppServerInfo(info, 30);
        info.isSharedServer = true;
        return info;
    };
    const QString refusal = "Работа с файлами больше 10 МБ возможна только при использовании собственного сервера.";
    EXPECT_EQ(servicesMessageOf([&] { files.attachmentOpenClick(id); }), refusal);
    files.ChooseSaveFile = [this](const QString&) { return dir.filePath("x.bin"); };
    EXPECT_EQ(servicesMessageOf([&] { files.attachmentSaveClick(id); }), refusal);
    // A missing file has size 0, so this holds whether the target was not created or was left
    // empty.
    EXPECT_FALSE(QFileInfo(dir.filePath("x.bin")).size() > 0);
    // No temporary copy is left behind to take the name.
    EXPECT_TRUE(QDir(dir.filePath("Temp")).entryList(QDir::Files).isEmpty());
    // With the extended mode the file is reachable.
    files.ExtendedMode = [] { return true; };
    // The same id and the same server information now give the whole file, which shows that the
    // extended mode alone made the difference.
    EXPECT_EQ(readFile(files.attachmentOpenClick(id)).size(), 10485761);

    // Deleting removes the row only.
    EXPECT_TRUE(files.attachmentDeleteClick(id));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbAttachment where id = %1").arg(id)), "0");
    // The server still counts as shared here, so the stored file stays behind although its row is
    // gone.
    EXPECT_TRUE(QFileInfo::exists(storageFolder() + "/" + stored));
}

// ---- Document subordination -----------------------------------------------------------------

class TestCard : public QWidget {
public:
    // The key is taken from the manager's current request, which is the one that is opening this
    // card, so it has to be read in the constructor.
    TestCard()
    {
        TfmManager* m = TFmInterface::fmManager();
        key = m->request().requestKey;
        s_lastKey = key;
    }
    QString key;
    // openCurrent returns just a bool, so a test has no pointer to the card it opened. The last
    // key is kept here for it to read.
    static inline QString s_lastKey;
};

TEST_F(CardServicesEndToEnd, TheSubordinationTreeShowsStoredLinksAndOpensCards)
{
    // 1 -> 3 comes with the demo; 3 -> 2 is added.
    exec(QStringLiteral("insert into tbDocLink (table_id, doc_id, parent_table_id, parent_doc_id) values (%1, 2, %1, 3)")
             .arg(sale));
    // open creates the window from the class name in the interface, so both classes have to be
    // registered before it is called.
    TfmDocSubordination::registerClass();
    TfmManager::registerFormClass("TfmTestCard", [] { return new TestCard; });
    QObject owner;
    TFmInterface tree(&owner, "fiDocSubordination");
    tree.FormClass = "TfmDocSubordination";
    tree.Caption = "Структура подчиненности документов";
    TFmInterface card(&owner, "fiDocSaleCard");
    card.FormClass = "TfmTestCard";

    // A document is identified by its table id and its own id with a dash between them. For a
    // table id of 12 this would be 12-3.
    const QString key = QStringLiteral("%1-3").arg(sale);
    auto* form = qobject_cast<TfmDocSubordination*>(tree.open({}, key, false));
    ASSERT_NE(form, nullptr);
    form->refresh();
    QStringList rows;
    // Record numbers start at 1 and view rows at 0, hence r + 1 for the table and plain r for the
    // bold check.
    for (int r = 0; r < form->table.recordCount(); ++r) {
        form->table.setRecNo(r + 1);
        rows << form->table.fieldByName("id")->asString() + "<" + form->table.fieldByName("parent_id")->asString() +
                    (form->isBoldRow(r) ? " bold" : "");
    }
    rows.sort();
    // Document 1 has no parent, 3 hangs under 1, and 2 under 3. Row 3 is bold because the window
    // was opened for that document. Both lists are sorted, so the test does not depend on the
    // order of the rows.
    QStringList expected{QStringLiteral("%1-1<").arg(sale), QStringLiteral("%1-2<%1-3").arg(sale),
                         QStringLiteral("%1-3<%1-1 bold").arg(sale)};
    expected.sort();
    EXPECT_EQ(rows, expected);

    // The columns the window shows, the document's number among them and its id hidden.
    QStringList shown;
    const GridLayoutModel* layout = form->treeList->layoutModel();
    ASSERT_NE(layout, nullptr);
    for (int c = 0; c < layout->columnCount(); ++c)
        if (layout->column(c).visible)
            shown << layout->column(c).caption;
    EXPECT_EQ(shown, (QStringList{"Тип", "№", "Дата", "Проведен", "Сумма", "Контрагент"}));
    EXPECT_EQ(layout->column(layout->findColumn("grDoc_isActual")).editor.kind, TEditorKind::Check);

    ASSERT_TRUE(form->table.locate("id", TJValue(QStringLiteral("%1-2").arg(sale))));
    EXPECT_TRUE(form->openCurrent());
    // The row's key joins table and document, but the card is opened with the document's id alone.
    EXPECT_EQ(TestCard::s_lastKey, "2");

    // A table without a card interface: nothing happens.
    form->TableName = [](int) { return QStringLiteral("tbNoCard"); };
    EXPECT_FALSE(form->openCurrent());
    form->close();
    TfmManager::unregisterFormClass("TfmTestCard");
    TfmManager::unregisterFormClass("TfmDocSubordination");
    // The added link is removed, which leaves the stored links as the test found them.
    exec(QStringLiteral("delete from tbDocLink where table_id = %1 and doc_id = 2").arg(sale));
}

TEST_F(CardServicesEndToEnd, LinkedWindowsUseTheTableAndRecordKeyAndAskToSaveFirst)
{
    TfmManager::registerFormClass("TfmTestCard", [] { return new TestCard; });
    QObject owner;
    TFmInterface history(&owner, "fiHistory");
    history.FormClass = "TfmHistory";
    TFmInterface moving(&owner, "fiRegMoving");
    moving.FormClass = "TfmRegMoving";
    TfmManager::registerFormClass("TfmHistory", [] { return new TestCard; });
    TfmManager::registerFormClass("TfmRegMoving", [] { return new TestCard; });

    // A table in memory with one posted row and no id stands in for a record that has not been
    // saved.
    TJTable table;
    table.addField("id", TFieldType::Integer);
    table.open();
    table.append();
    table.post();
    TCardLinks links;
    links.table = &table;
    links.tableId = sale;
    links.updateTable = "tbDocSale";
    int saves = 0;
    links.SaveRecord = [&] {
        ++saves;
        table.edit();
        table.fieldByName("id")->setValue(TJValue(3));
        table.post();
    };
    // The No goes to the first request for register movements and the Yes to the second. History
    // must not touch them, which is checked in between.
    TScriptedPrompt prompt{idNo, idYes};
    TPromptServiceScope scope(&prompt);

    // History of an unsaved record does nothing, not even ask.
    EXPECT_EQ(links.openHistory(), nullptr);
    EXPECT_TRUE(prompt.questions().isEmpty());
    // Register movements ask first: No stops, Yes saves and opens.
    EXPECT_EQ(links.openRegMoving(), nullptr);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(prompt.lastQuestion().text,
              "Перед выполнением операции необходимо сохранить изменения. Сохранить изменения?");
    QWidget* w = links.openRegMoving();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(static_cast<TestCard*>(w)->key, QStringLiteral("%1-3").arg(sale));
    // Without its window in this version, the command is greyed.
    QAction subordination;
    // The command is disabled because no such class is registered at this point. The test before
    // this one registers it, so its removal there matters here.
    TCardLinks::bindAction(&subordination, "TfmDocSubordination");
    EXPECT_FALSE(subordination.isEnabled());
    // The record has its id by now, so the history opens with the same kind of key and no further
    // save is needed.
    QWidget* h = links.openHistory();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<TestCard*>(h)->key, QStringLiteral("%1-3").arg(sale));
    for (const char* c : {"TfmTestCard", "TfmHistory", "TfmRegMoving"})
        TfmManager::unregisterFormClass(c);
}

// ---- Record ids ----------------------------------------------------------------------------

TEST_F(CardServicesEndToEnd, TheRecordIdWindowListsTheIdsOfEveryPlan)
{
    TfmID window;
    // The table name is given in capitals, and the id found must still be that of tbNomenclature.
    window.prepare(&client, "Кофе", "10", "TBNOMENCLATURE");
    window.load();
    EXPECT_EQ(window.edID->text(), "10");
    EXPECT_EQ(window.edTableID->text(), QString::number(tableId("tbNomenclature")));
    ASSERT_EQ(window.table.recordCount(), 1);
    EXPECT_EQ(window.table.fieldByName("exchangePlan")->asString(), "Бухгалтерия");
    // The id is returned and also placed on the clipboard, and both are checked.
    EXPECT_EQ(window.copySyncId(), "00000001-0000-0000-0000-000000000010");
    EXPECT_EQ(QApplication::clipboard()->text(), "00000001-0000-0000-0000-000000000010");

    // A key that is not a number is shown, never put into the statement.
    TfmID odd;
    odd.prepare(&client, "x", "10 or 1=1", "tbNomenclature");
    odd.load();
    EXPECT_EQ(odd.edID->text(), "10 or 1=1");
    // The query was not run at all, so the table stays closed. That differs from a query that
    // found nothing.
    EXPECT_FALSE(odd.table.active());
    // A quote in the table name stays inside the literal.
    TfmID quoted;
    quoted.prepare(&client, "x", "10", "tb'Nomenclature");
    EXPECT_EQ(servicesMessageOf([&] { quoted.load(); }), "<no error>");
    EXPECT_TRUE(quoted.edTableID->text().isEmpty());
}

// ---- Pictures ----------------------------------------------------------------------------

TEST_F(CardServicesEndToEnd, ThePictureCardTakesFilesUpToTheLimitAndNamesNewPicturesAfterThem)
{
    TfmPictureCard::registerClass();
    QObject owner;
    TFmInterface fi(&owner, "fiPictureCard");
    fi.FormClass = "TfmPictureCard";
    fi.Caption = "Изображение ^name";
    fi.CaptionNew = "Новое изображение";
    QStringList changed;
    // Each notice is kept as table and id joined by a colon, which lets one comparison check both
    // the number of notices and what they said.
    TCardContext::setRecordChangedHandler([&](const QString& t, const QString& id) { changed << t + ":" + id; });

    auto* card = qobject_cast<TfmPictureCard*>(fi.open({}, "-1", false));
    ASSERT_NE(card, nullptr);
    card->refreshCard();
    EXPECT_EQ(card->windowTitle(), "Новое изображение");
    std::vector<std::pair<int, int>> cacheAsks;
    card->RefreshCachedPicture = [&](int id, int version) { cacheAsks.emplace_back(id, version); };

    // The limit is 500 × 1024 = 512000 bytes. A file of 512001 is refused and leaves the picture
    // field empty, while one of exactly 512000 is taken.
    EXPECT_EQ(servicesMessageOf([&] { card->loadPictureFile(pictureFile(dir.filePath("велик.bmp"), 512001)); }),
              "Размер файла не должен превышать 500 КБ.");
    EXPECT_TRUE(card->table.fieldByName("img")->isNull());
    EXPECT_EQ(servicesMessageOf([&] { card->loadPictureFile(pictureFile(dir.filePath("Капучино.bmp"), 512000)); }),
              "<no error>");
    // The name was empty, so it is taken from the file name without its extension.
    EXPECT_EQ(card->table.fieldByName("name")->asString(), "Капучино");
    EXPECT_EQ(card->edName->text(), "Капучино");

    card->apply(true);
    // The card was opened as -1. After the save its key is the id given to the new row, which the
    // later queries rely on.
    const QString id = card->key();
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(value("select name || ' ' || img_version from tbPicture where id = " + id), "Капучино 1");
    EXPECT_GT(value("select octet_length(img) from tbPicture where id = " + id).toInt(), 0);
    ASSERT_EQ(cacheAsks.size(), 1u);
    // The first save stores version 1, and the cache is asked for that same version.
    EXPECT_EQ(cacheAsks[0], std::make_pair(id.toInt(), 1));
    EXPECT_EQ(changed, QStringList{"tbPicture:" + id});
    // The ^name in the caption is replaced by the record's name once the record exists. Until then
    // the caption for new records was shown.
    EXPECT_EQ(card->windowTitle(), "Изображение Капучино");

    // A named picture keeps its name when another file is loaded; saving asks
    // the cache for the version after the one loaded.
    EXPECT_EQ(servicesMessageOf([&] { card->loadPictureFile(pictureFile(dir.filePath("Другое.bmp"), 2000, Qt::blue)); }), "<no error>");
    EXPECT_EQ(card->table.fieldByName("name")->asString(), "Капучино");
    card->apply(true);
    ASSERT_EQ(cacheAsks.size(), 2u);
    EXPECT_EQ(cacheAsks[1], std::make_pair(id.toInt(), 2));
    EXPECT_EQ(value("select img_version from tbPicture where id = " + id), "2");

    // Clearing the folder marks the record changed; closing asks to save.
    card->clearParent();
    EXPECT_TRUE(card->hasChanges());
    // Answering No lets the card close without storing the cleared folder.
    TScriptedPrompt prompt{idNo};
    TPromptServiceScope scope(&prompt);
    card->close();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения в карточке \"Изображение Капучино\"?");
    TfmManager::unregisterFormClass("TfmPictureCard");
}

TEST_F(CardServicesEndToEnd, ThePictureCardMarksDeletesAndForgetsNewRecords)
{
    TfmPictureCard::registerClass();
    QObject owner;
    TFmInterface fi(&owner, "fiPictureCard");
    fi.FormClass = "TfmPictureCard";
    fi.Caption = "Изображение ^name";
    fi.CaptionNew = "Новое изображение";
    QStringList changed;
    TCardContext::setRecordChangedHandler([&](const QString& t, const QString& id) { changed << t + ":" + id; });
    exec("insert into tbPicture (id, name) values (9001, 'Мокко')");

    // QPointer becomes null when the widget is destroyed, so the test can later see that the card
    // is gone without touching freed memory.
    QPointer<TfmPictureCard> card = qobject_cast<TfmPictureCard*>(fi.open({}, "9001", false));
    ASSERT_TRUE(card);
    card->refreshCard();
    EXPECT_EQ(card->windowTitle(), "Изображение Мокко");
    EXPECT_EQ(card->edName->text(), "Мокко");
    EXPECT_TRUE(card->mnDeleteRestore->isVisible());
    EXPECT_FALSE(card->mnDeleteRestore->isChecked());
    // The deletion mark holds the record's own id.
    card->deleteRestoreClick(true);
    card->apply(true);
    EXPECT_EQ(value("select isDeleted from tbPicture where id = 9001"), "9001");
    EXPECT_TRUE(card->mnDeleteRestore->isChecked());
    card->deleteRestoreClick(false);
    card->apply(true);
    EXPECT_EQ(value("select isDeleted from tbPicture where id = 9001"), "0");

    // Cancel must leave the row in place, and the OK that follows deletes it.
    TScriptedPrompt prompt{idCancel, idOk};
    TPromptServiceScope scope(&prompt);
    card->deleteClick();
    EXPECT_EQ(prompt.lastQuestion().text, "Карточка будет удалена.");
    EXPECT_EQ(value("select count(*) from tbPicture where id = 9001"), "1");
    // The saves above have added notices of their own, so the list is emptied to see the one that
    // comes from the deletion.
    changed.clear();
    card->deleteClick();
    EXPECT_EQ(value("select count(*) from tbPicture where id = 9001"), "0");
    EXPECT_EQ(changed, QStringList{"tbPicture:9001"});
    QApplication::processEvents();
    // Qt holds back deferred deletions until control returns to the event loop. The test never
    // gets there, so they are delivered by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);

    // A new record is only forgotten: nothing is sent.
    const QString before = value("select count(*) from tbPicture");
    QPointer<TfmPictureCard> fresh = qobject_cast<TfmPictureCard*>(fi.open({}, "-1", false));
    ASSERT_TRUE(fresh);
    fresh->refreshCard();
    fresh->clearParent();
    EXPECT_TRUE(fresh->table.fieldByName("parent_id")->isNull());
    prompt.answer(idOk);
    fresh->deleteClick();
    // The count is the same as before the card was opened, so neither the new record nor a
    // deletion reached the database.
    EXPECT_EQ(value("select count(*) from tbPicture"), before);
    TfmManager::unregisterFormClass("TfmPictureCard");
}

TEST_F(CardServicesEndToEnd, ThePicturePaneLoadsAFileIntoTheDictionary)
{
    TJTable record;
    record.addField("id", TFieldType::Integer);
    record.addField("picture_id", TFieldType::Integer);
    record.addField("picture", TFieldType::String, 100);
    record.addField("picture_version", TFieldType::Integer);
    record.open();
    record.append();
    // A version other than 0 is set beforehand so that the later check can see it being reset.
    // With an empty field the reset could go unnoticed.
    record.fieldByName("picture_version")->setValue(TJValue(5));
    record.post();

    QWidget card;
    TCardPicturePane pane(&card, &client);
    QObject owner;
    TFmInterface pictures(&owner, "fiPicture");
    pane.table = &record;
    pane.pictureIdField = "picture_id";
    pane.pictureNameField = "picture";
    pane.pictureVersionField = "picture_version";
    pane.pictureFmInterface = &pictures;
    pane.updateMenu();
    EXPECT_TRUE(pane.mnLoadFromFile->isVisible());
    // A read-only picture may still be looked at, so the two commands that replace it disappear
    // after the menu is updated.
    pane.pictureReadOnly = true;
    pane.updateMenu();
    EXPECT_FALSE(pane.mnLoadFromFile->isVisible());
    EXPECT_FALSE(pane.mnLoadFromCatalog->isVisible());

    std::vector<std::pair<int, int>> asked;
    // The requests are recorded and an empty image is returned, because the test is about which
    // picture and version the pane asks for.
    pane.PictureSource = [&](int id, int version) {
        asked.emplace_back(id, version);
        return QImage();
    };
    EXPECT_EQ(servicesMessageOf([&] { pane.loadFromFile(pictureFile(dir.filePath("big.bmp"), 512001)); }),
              "Размер файла не должен превышать 500 КБ.");
    // The refused file must leave the record as it was, with no picture assigned.
    EXPECT_TRUE(record.fieldByName("picture_id")->isNull());
    const qint64 id = pane.loadFromFile(pictureFile(dir.filePath("Эспрессо.bmp"), 512000));
    ASSERT_GT(id, 0);
    EXPECT_EQ(record.fieldByName("picture_id")->asLargeInt(), id);
    EXPECT_EQ(record.fieldByName("picture")->asString(), "Эспрессо");
    EXPECT_EQ(record.fieldByName("picture_version")->asInteger(), 0);
    // All 512000 bytes are stored as they are in the file, padding included, so the picture is not
    // encoded again on the way.
    EXPECT_EQ(value(QStringLiteral("select name || ' ' || octet_length(img) from tbPicture where id = %1").arg(id)),
              "Эспрессо 512000");
    ASSERT_FALSE(asked.empty());
    // The old version 5 belonged to the earlier picture. The pane asks for the new id with version
    // 0, matching what the record now holds.
    EXPECT_EQ(asked.back(), std::make_pair(int(id), 0));

    // Sides and visibility.
    EXPECT_FALSE(pane.leftAligned());
    // The menu offers the side the pane is not on. It starts on the right, so the command for the
    // left is shown, and after the move the two change places.
    EXPECT_TRUE(pane.mnAlignLeft->isVisible());
    pane.mnAlignLeft->trigger();
    EXPECT_TRUE(pane.leftAligned());
    EXPECT_FALSE(pane.mnAlignLeft->isVisible());
    EXPECT_TRUE(pane.mnAlignRight->isVisible());
    pane.mnPicture->setChecked(true);
    EXPECT_FALSE(pane.isHidden());
    pane.mnHide->trigger();
    EXPECT_FALSE(pane.mnPicture->isChecked());
    EXPECT_TRUE(pane.isHidden());
}

// ---- Merge -------------------------------------------------------------------------------

TEST_F(CardServicesEndToEnd, AMergeStartedFromTheCardIsFollowedToItsEnd)
{
    exec("create table tdMergeItem (id integer not null primary key, isFolder smallint default 0 not null, "
         "name varchar(50))");
    exec("create table tdMergeUse (id integer not null primary key, item_id integer, "
         "constraint fk_tdMergeUse foreign key (item_id) references tdMergeItem (id))");
    // The merge identifies tables by their id in tbTable, so the new table has to be entered there
    // before tableId can find it.
    exec("insert into tbTable (name, caption, tableType_id) values ('tdMergeItem', 'Позиции', 1)");
    exec("insert into tdMergeItem (id, name) values (1, 'Кофе')");
    exec("insert into tdMergeItem (id, name) values (2, 'Кофе дубль')");
    // Both uses point at the duplicate, item 2. That gives the two replacements reported at the
    // end, and the foreign key keeps item 2 from being deleted while a use still refers to it.
    exec("insert into tdMergeUse (id, item_id) values (1, 2)");
    exec("insert into tdMergeUse (id, item_id) values (2, 2)");
    const int items = tableId("tdMergeItem");

    TJTable table;
    table.JClient = &client;
    table.TableName = "tdMergeItem";
    table.SQL = {"select id, isFolder, name from tdMergeItem where id = 1"};
    table.selectFromDB(30);
    TCardLinks links;
    links.connection = &client;
    links.table = &table;
    links.tableId = items;
    links.HasChanges = [] { return false; };
    // This stands in for the user's choice. The record to keep comes from the card's own table,
    // and the duplicate is given as id 2; both are handed back through the reference parameters.
    links.ExecMergeDialog = [](TFmInterface*, TJTable* t, const QString& nameField, qint64& first, qint64& second,
                               QString& firstName, QString& secondName) {
        first = t->fieldByName("id")->asLargeInt();
        firstName = t->fieldByName(nameField)->asString();
        second = 2;
        secondName = "Кофе дубль";
        return true;
    };
    // The value -1 is neither Accepted nor Rejected, so a progress window that was not run cannot
    // pass for one that finished.
    int result = -1;
    QString shownFirst;
    links.ExecMergeProgress = [&](const QString& firstName, const QString&, int processId) {
        shownFirst = firstName;
        TfmMergeProgress progress;
        progress.prepare(&client, firstName, "Кофе дубль", processId);
        // The real progress window runs its own event loop here and follows the process by its id.
        // exec returns when the window closes, so the queries below see the finished merge.
        result = progress.exec();
    };
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    EXPECT_GT(links.startMerge(), 0);
    EXPECT_EQ(shownFirst, "Кофе");
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text, "Выполнено замен: 2.");
    // Both uses must now point at item 1 and the duplicate must be gone, which confirms in the
    // tables what the message claimed.
    EXPECT_EQ(value("select count(*) from tdMergeUse where item_id = 1"), "2");
    EXPECT_EQ(value("select count(*) from tdMergeItem where id = 2"), "0");
}

} // namespace
