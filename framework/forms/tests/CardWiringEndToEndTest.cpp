// The generic card with its services against zx-server: files attached
// through the card, the picture pane, the windows linked to the record and
// their save-first questions, templates of new records, and new-record
// windows that never swallow one another.

#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/CardAttachments.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/dialogs/fmAttachmentDialog.h"
#include "framework/forms/CardAutoInfill.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/tests/CardSuite.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

// Opens cards on a private server, works them through their own click methods and menu actions,
// and then checks the database, the stored settings or the windows that were opened. The creation
// handler set in SetUp reads the fixture's members withPicture, clientKind, clientChooser and
// clientReadOnly, so a test has to set them before it opens a card. A scripted prompt answers
// questions in order, and hooks on the card's services take the place of the file chooser, the
// dialogs and the picture store. Where a window is modal, the test queues its steps with a timer
// first and then triggers the action that blocks.
ZX_SUITE_LABELS(CardWiringEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// A chooser that notes what it was asked and closes at once.
class NotingChooser : public QWidget {
public:
    // The manager's request describes the opening in progress, so it is read in the constructor.
    // The hide is queued, because at this point the window has not been shown yet; it takes effect
    // when events next run.
    NotingChooser()
    {
        const TOpenRequest& r = TFmInterface::fmManager()->request();
        s_asked << r.chooserField + QLatin1Char('|') + r.chooserSearchText;
        QTimer::singleShot(0, this, [this] { hide(); });
    }
    // Static because the registered factory creates the windows and the test holds no pointer to
    // them. It has to be cleared before each case, as the entries add up. An entry is the field
    // and the search text, such as "client|5".
    static inline QStringList s_asked;
};

// A window linked to a record: it remembers the key it was opened with.
class LinkedWindow : public QWidget {
public:
    // The key is copied at once, since a later opening gives the manager another request.
    LinkedWindow() { key = TFmInterface::fmManager()->request().requestKey; }
    QString key;
};

// Like the documents, the four switches at the end belong to the tests; gtest makes a new fixture
// object for each test, so they start from their defaults again.
class CardWiringEndToEnd : public CardSuite {
protected:
    static void SetUpTestSuite()
    {
        // picture_id refers to no table, which lets the picture test store a number without a
        // picture behind it. attachment_count starts at 0 and is what the attachment test reads
        // back from the header.
        startServer({
            "create sequence gen_tdWireDoc",
            "create sequence gen_tdWireLine",
            "create table tdWireDoc (id integer not null primary key, isDeleted integer default 0 not null, "
            "docNo varchar(20), docDt timestamp, amount numeric(15, 2), client_id integer, note varchar(100), "
            "secret varchar(20), picture_id integer, attachment_count integer default 0 not null)",
            "create table tdWireLine (id integer not null primary key, doc_id integer not null, qty integer, "
            "client_id integer)",
            "create trigger tdWireDoc_id for tdWireDoc active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdWireDoc, 1); end",
            "create trigger tdWireLine_id for tdWireLine active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdWireLine, 1); end",
            "insert into tbTable (name, caption, tableType_id) values ('tdWireDoc', 'Документ связей', 3)",
            "insert into tbTable (name, caption, tableType_id) values ('tdWireLine', '', 4)",
        });
    }

    void SetUp() override
    {
        // Stops SetUp too if the base setup failed, so that fi is not used after that.
        ASSERT_NO_FATAL_FAILURE(setUpCards(QStringLiteral("fiWireDoc")));
        // Captures the fixture itself, not the values of its members: they are read when a card is
        // created, after the test has set them.
        fi->OnFormCreate = [this](TFmCreateArgs& a) {
            auto* card = qobject_cast<TfmCard*>(a.fm);
            TSelection* sel = a.sel;
            sel->from = QStringLiteral("tdWireDoc Main");
            sel->tableName = QStringLiteral("tdWireDoc");
            sel->addCol(QStringLiteral("Main.id"));
            sel->addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("isDeleted"));
            sel->addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("docNo"));
            sel->addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("docDt"), QStringLiteral("DATE"));
            sel->addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("amount"));
            // Gives the header two fields, client with the name from tbClient and client_id with
            // the key. The template tests depend on the pair: the key is stored and the name is
            // read again.
            sel->AddModalColumn(QStringLiteral("Main.client_id tbClient id name"), QStringLiteral("client"),
                                QStringLiteral("client_id"));
            sel->addCol(QStringLiteral("Main.note"), QString(), QStringLiteral("note"));
            sel->addCol(QStringLiteral("Main.secret"), QString(), QStringLiteral("secret"));
            sel->addCol(QStringLiteral("Main.picture_id"), QString(), QStringLiteral("picture_id"));
            sel->addCol(QStringLiteral("Main.attachment_count"));
            card->addCoverField({QStringLiteral("docNo"), QStringLiteral("Номер"), QString(), 0, QString(), nullptr,
                                 false, QString()});
            card->addCoverField({QStringLiteral("docDt"), QStringLiteral("Дата"), QStringLiteral("Date"), 0, QString(),
                                 nullptr, false, QString()});
            // The row number is kept because read-only is set on the inspector's model by row,
            // after the row exists.
            const int clientRow = card->addCoverField({QStringLiteral("client"), QStringLiteral("Клиент"), clientKind, 0,
                                                       QString(), clientChooser, false, QString()});
            if (clientReadOnly)
                card->cardEdit->inspectorModel()->setRowReadOnly(clientRow, true);
            // Read-only in every card of this suite. The templates are checked against it: the row
            // is hidden in the template card, not stored, and ignored if a stored template names
            // it.
            const int secret = card->addCoverField({QStringLiteral("secret"), QStringLiteral("Секрет"), QString(), 0,
                                                    QString(), nullptr, false, QString()});
            card->cardEdit->inspectorModel()->setRowReadOnly(secret, true);
            // amount is shown on a page of its own but belongs to the header's table, so a
            // template keeps it among the header's values.
            TfrCard* page = card->addCardPage(QStringLiteral("Реквизиты"));
            page->addCoverField({QStringLiteral("amount"), QStringLiteral("Сумма"), QString(), 0, QString(), nullptr,
                                 false, QString()});
            card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
            TSelection* lines = sel->addDetail(QStringLiteral("doc_id"));
            lines->from = QStringLiteral("tdWireLine Main");
            lines->tableName = QStringLiteral("tdWireLine");
            lines->addCol(QStringLiteral("Main.id"));
            lines->addCol(QStringLiteral("Main.doc_id"), QString(), QStringLiteral("doc_id"));
            lines->addCol(QStringLiteral("Main.qty"), QString(), QStringLiteral("qty"));
            // The same aliases as in the header do not clash, since the lines have a table of
            // their own.
            lines->AddModalColumn(QStringLiteral("Main.client_id tbClient id name"), QStringLiteral("client"),
                                  QStringLiteral("client_id"));
            lines->orderBy = QStringLiteral("Main.id");
            TCoverTarget* linesPage = card->addCoverTablePage(lines, QStringLiteral("Строки"));
            // A template keeps what the page's grid shows.
            for (const char* alias : {"qty", "client"}) {
                TCoverColumnSpec column;
                column.alias = QLatin1String(alias);
                column.caption = QLatin1String(alias);
                column.format = QStringLiteral("###,###,##0.##");
                linesPage->addCoverColumn(column);
            }
            // Decided while the card is being built; just the picture test asks for the pane.
            if (withPicture)
                card->setPictureFields(QStringLiteral("picture_id"), QString(), QString(), nullptr, true);
        };
    }

    // Reads a single value past the card. A database null comes back as the text "null", so it
    // differs from an empty string.
    QString value(const QString& sql)
    {
        const TJValue v = TSystemRequests(client).selectValue(sql, 30);
        return v.isNull() ? QStringLiteral("null") : v.toString();
    }

    // Changes the database directly, without a card knowing of it.
    void exec(const QString& sql) { TSystemRequests(client).execSQL(sql, 30); }

    static void set(TfmCard* card, const char* field, const QString& v)
    {
        // edit is called only when the row is not being edited yet, so several calls in a row add
        // to one edit. The row is left in edit mode and nothing is sent; that is up to apply.
        if (!card->table.isEditing())
            card->table.edit();
        card->table.fieldByName(QString::fromLatin1(field))->setAsString(v);
    }
    static QString text(TfmCard* card, const char* field)
    {
        return card->table.fieldByName(QString::fromLatin1(field))->asString();
    }

    // Returns the card still open, with its record's real key in selection().recordId. It throws
    // when no card opens, because an ASSERT cannot leave a function that returns a value.
    TfmCard* saved(const QString& docNo)
    {
        TfmCard* card = open(QStringLiteral("-1"));
        if (!card)
            throw Error(QStringLiteral("the card did not open"));
        set(card, "docNo", docNo);
        EXPECT_TRUE(card->apply(true));
        return card;
    }

    // The template as the settings hold it, one "name=value" a child.
    QStringList templateHeader()
    {
        QStringList out;
        // Without a stored header the element is null, the loop does not run and the list is
        // empty. Otherwise the entries come in the order they were stored, which the comparison in
        // the template test relies on. Lines of the pages are not included.
        const QDomElement header = AutoInfillElement(fi->objectName()).firstChildElement(QStringLiteral("header"));
        for (QDomElement e = header.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            out << e.tagName() + QLatin1Char('=') + e.text();
        return out;
    }

    // Set before open, as cards already created do not change with it.
    bool withPicture = false;
    // Empty gives a plain row; the chooser tests set "Modal".
    QString clientKind;
    // Not owned: it points to an interface that is a local of the test.
    TFmInterface* clientChooser = nullptr;
    bool clientReadOnly = false;
};

// ---- New-record windows ----------------------------------------------------------------------

TEST_F(CardWiringEndToEnd, EveryNewRecordOpeningGivesANewCard)
{
    // New records all open under the key "-1", so the key cannot tell them apart and must not be
    // used to find a window that is already open.
    TfmCard* first = open(QStringLiteral("-1"));
    ASSERT_TRUE(first);
    set(first, "docNo", QStringLiteral("не сохранен"));
    TfmCard* second = open(QStringLiteral("-1"));
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // Null shows that nothing typed into the first card came over; the line after it shows that
    // the first card kept its text.
    EXPECT_TRUE(second->table.fieldByName(QStringLiteral("docNo"))->isNull());
    EXPECT_EQ(text(first, "docNo"), QStringLiteral("не сохранен"));

    // A duplicate made while an unsaved new card is open is a card of its own
    // holding the copy.
    TfmCard* source = saved(QStringLiteral("Д-источник"));
    set(source, "note", QStringLiteral("копируемое"));
    // Saves the note, so the source is a saved record without pending changes when it is copied.
    source->apply(true);
    TfmCard* copy = open(QStringLiteral("-1"), {}, source);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, first);
    EXPECT_NE(copy, second);
    EXPECT_EQ(text(copy, "note"), QStringLiteral("копируемое"));

    // A saved record still shows the window already open for it.
    const QString key = source->selection().recordId;
    // The opposite of the rule for "-1": a real key leads to the one window that already shows the
    // record, and no second one is made.
    EXPECT_EQ(fi->open({}, key, false), source);
}

// ---- Attachments through the card ----------------------------------------------------------

TEST_F(CardWiringEndToEnd, AFileAttachedThroughTheCardMakesTheButtonBold)
{
    // The whole way from a refused question to a second card of the same record. The bold button
    // stands for the record having files, so it is checked next to the count in the database.
    const QString file = dir.filePath(QStringLiteral("акт.txt"));
    {
        // The inner block matters: the file is flushed and closed when f goes out of scope, before
        // the card reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("акт сверки");
    }
    // Used in this order: No for the first attachClick, Yes for the second.
    TScriptedPrompt prompt{idNo, idYes};
    TPromptServiceScope scope(&prompt);
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    TCardAttachments* files = card->attachments();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(card->mnAttachment->isVisible());
    EXPECT_FALSE(files->isBold());
    // Takes the place of the file dialog, which would wait for a user.
    files->ChooseFileToAttach = [file] { return file; };
    files->TempFolder = dir.filePath(QStringLiteral("Temp"));
    // Presses OK without running the dialog modally. The result is taken from the dialog, so if
    // btOkClick does not accept, attaching counts as cancelled.
    files->ExecAttachDialog = [](TfmAttachmentDialog& d) {
        d.btOkClick();
        return d.result() == QDialog::Accepted;
    };
    set(card, "docNo", QStringLiteral("Д-файл"));

    // An unsaved record asks to be saved first: No attaches nothing.
    EXPECT_FALSE(files->attachClick());
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Перед добавлением файлов необходимо сохранить изменения. Сохранить карточку?"));
    // No must neither attach the file nor save the card as a side effect.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdWireDoc where docNo = 'Д-файл'")), QStringLiteral("0"));
    // Yes saves the card and attaches.
    ASSERT_TRUE(files->attachClick());
    // Read after the attach, because the record gets its key in the save that attachClick makes.
    const QString id = card->selection().recordId;
    EXPECT_GT(id.toInt(), 0);
    EXPECT_TRUE(files->isBold());
    EXPECT_EQ(value(QStringLiteral("select attachment_count from tdWireDoc where id = ") + id), QStringLiteral("1"));

    // Reloaded, the card reads the count again; another card of the record
    // starts bold.
    card->refreshCard();
    EXPECT_TRUE(files->isBold());
    // An open window for the record would simply be returned by open, so the card has to go before
    // a second one can be built from the database.
    delete card;
    TfmCard* again = open(id);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->attachments()->isBold());
    again->attachments()->buildMenu();
    // Just one entry: the attempt answered with No left nothing behind.
    EXPECT_EQ(again->attachments()->list().recordCount(), 1);
}

// ---- Linked windows ------------------------------------------------------------------------

TEST_F(CardWiringEndToEnd, LinkedWindowsAreKeyedByTableAndRecordAndAskToSaveFirst)
{
    // The three names lead to the same window class, so the key that each one was opened with can
    // be read in the same way.
    TfmManager::registerFormClass(QStringLiteral("TfmHistory"), [] { return new LinkedWindow; });
    TfmManager::registerFormClass(QStringLiteral("TfmRegMoving"), [] { return new LinkedWindow; });
    TfmManager::registerFormClass(QStringLiteral("TfmDocSubordination"), [] { return new LinkedWindow; });
    // The registry is static and outlives the test, so the names are taken out on every exit,
    // including the early return of a failed ASSERT.
    const auto unregister = qScopeGuard([] {
        for (const char* c : {"TfmHistory", "TfmRegMoving", "TfmDocSubordination"})
            TfmManager::unregisterFormClass(QString::fromLatin1(c));
    });
    TFmInterface history(&owner, QStringLiteral("fiWireHistory"));
    history.FormClass = QStringLiteral("TfmHistory");
    TFmInterface moving(&owner, QStringLiteral("fiWireRegMoving"));
    moving.FormClass = QStringLiteral("TfmRegMoving");
    TFmInterface subordination(&owner, QStringLiteral("fiWireSubordination"));
    subordination.FormClass = QStringLiteral("TfmDocSubordination");
    // Looked up and not written as a number, since the row gets its id when it is inserted.
    const QString tableId = value(QStringLiteral("select id from tbTable where name = 'tdWireDoc'"));

    // Answers for the two calls of regMovingClick; the other clicks must not use any.
    TScriptedPrompt prompt{idNo, idYes};
    TPromptServiceScope scope(&prompt);
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    set(card, "docNo", QStringLiteral("Д-связи"));

    // History of an unsaved record does nothing and asks nothing.
    card->historyClick();
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_TRUE(history.openForms().empty());

    // Register movements ask first: No leaves the card unsaved.
    card->regMovingClick();
    // ASSERT, because lastQuestion is read next and needs a question to be there.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Перед выполнением операции необходимо сохранить изменения. Сохранить изменения?"));
    EXPECT_TRUE(moving.openForms().empty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdWireDoc where docNo = 'Д-связи'")), QStringLiteral("0"));

    // Yes saves and opens the window keyed "<table id>-<id>".
    card->regMovingClick();
    // The key exists from this point on: the Yes has saved the record.
    const QString id = card->selection().recordId;
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdWireDoc where docNo = 'Д-связи'")), QStringLiteral("1"));
    ASSERT_EQ(moving.openForms().size(), 1u);
    // The cast is valid because the factory registered above makes LinkedWindow objects. With
    // table id 12 and record 5 the key would be "12-5".
    EXPECT_EQ(static_cast<LinkedWindow*>(moving.openForms().front().form.data())->key, tableId + "-" + id);

    // A saved record opens the others without a question.
    card->docSubordinationClick();
    card->historyClick();
    // Still the two questions of the register movements, so neither of the last two clicks asked.
    EXPECT_EQ(prompt.questions().size(), 2);
    ASSERT_EQ(subordination.openForms().size(), 1u);
    ASSERT_EQ(history.openForms().size(), 1u);
    EXPECT_EQ(static_cast<LinkedWindow*>(history.openForms().front().form.data())->key, tableId + "-" + id);
    // The windows are deleted while the interfaces that opened them, locals of this test, still
    // exist.
    for (TFmInterface* f : {&history, &moving, &subordination})
        for (const auto& o : f->openForms())
            delete o.form.data();
}

// Runs mergeClick twice on a changed record, refused and then allowed. The hook counts the
// dialogs, so a merge that went on after No would show.
TEST_F(CardWiringEndToEnd, MergeOfAChangedRecordAsksToSaveFirst)
{
    TfmCard* card = saved(QStringLiteral("Д-слияние"));
    ASSERT_TRUE(card);
    QString nameField;
    int dialogs = 0;
    // Takes the place of the merge dialog. It notes the field it was given and returns false,
    // which ends the merge without a choice, so the key and text arguments are left untouched.
    card->links().ExecMergeDialog = [&](TFmInterface*, TJTable*, const QString& field, qint64&, qint64&, QString&,
                                        QString&) {
        ++dialogs;
        nameField = field;
        return false;
    };
    set(card, "note", QStringLiteral("изменено"));
    TScriptedPrompt prompt{idNo, idYes};
    TPromptServiceScope scope(&prompt);
    card->mergeClick();
    // After No the dialog must not have been reached at all.
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Перед выполнением операции необходимо сохранить изменения. Сохранить изменения?"));
    card->mergeClick();
    EXPECT_EQ(dialogs, 1);
    // the table has no "name": the first header row's field names the elements
    EXPECT_EQ(nameField, QStringLiteral("docNo"));
    // The change was saved although the merge itself was given up, so saving does not depend on
    // how the dialog ends.
    EXPECT_EQ(value(QStringLiteral("select note from tdWireDoc where id = ") + card->selection().recordId),
              QStringLiteral("изменено"));
}

// ---- Picture pane --------------------------------------------------------------------------

TEST_F(CardWiringEndToEnd, ThePicturePaneShowsTheRecordsPictureAndKeepsItsPlace)
{
    // Has to come before open, where the creation handler reads it.
    withPicture = true;
    // Inserted past the card, with the key from the trigger; the docNo is then used to find that
    // key.
    exec(QStringLiteral("insert into tdWireDoc (docNo, picture_id) values ('Д-картинка', 7)"));
    const QString id = value(QStringLiteral("select id from tdWireDoc where docNo = 'Д-картинка'"));
    TfmCard* card = open(id);
    ASSERT_TRUE(card);
    TCardPicturePane* pane = card->picturePane();
    EXPECT_TRUE(card->mnPicture->isVisible());
    // shown until the user hides it
    EXPECT_TRUE(card->mnPicture->isChecked());
    // Every request for a picture is noted here, so the test sees both which picture was wanted
    // and how often.
    QList<int> asked;
    // Answers with a small plain image, so the number 7 needs no stored picture.
    pane->PictureSource = [&](int pictureId, int) {
        asked << pictureId;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    };
    // The source was replaced after the card had opened, so the picture is loaded again through
    // it. The list then holds exactly one 7.
    card->loadPicture();
    EXPECT_EQ(asked, QList<int>{7});
    EXPECT_FALSE(pane->picture().isNull());

    // The cache's news reach the card.
    emit TCardContext::pictureNotifier().pictureCacheChanged();
    // Checked right after the emit with no events run in between, so the card has to reload within
    // the signal itself.
    EXPECT_EQ(asked.size(), 2);

    // Shown at the left edge; the place and the state are kept.
    card->mnPicture->setChecked(true);
    // The action is already checked at this point, so setting it again changes nothing; what
    // follows checks that the pane's own action and its visibility agree with it.
    EXPECT_TRUE(pane->mnPicture->isChecked());
    EXPECT_FALSE(pane->isHidden());
    auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // Position 1 puts the pane after the splitter's first widget; aligning it left moves it to 0.
    EXPECT_EQ(splitter->indexOf(pane), 1);
    pane->mnAlignLeft->trigger();
    EXPECT_EQ(splitter->indexOf(pane), 0);
    // Hiding starts at the pane this time, and the card's menu action has to follow.
    pane->mnHide->trigger();
    EXPECT_FALSE(card->mnPicture->isChecked());
    EXPECT_TRUE(pane->isHidden());
    // Shown again before closing, so the state to be kept is "shown, at the left". The place
    // differs from the one the pane started with, so a second card on defaults would fail.
    card->mnPicture->setChecked(true);
    ASSERT_TRUE(card->close());

    TfmCard* again = open(id);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->mnPicture->isChecked());
    EXPECT_TRUE(again->picturePane()->leftAligned());
    auto* splitter2 = qobject_cast<QSplitter*>(again->picturePane()->parentWidget());
    EXPECT_EQ(splitter2->indexOf(again->picturePane()), 0);
}

// ---- Templates of new records --------------------------------------------------------------

TEST_F(CardWiringEndToEnd, ATemplateSavedInTheTemplateCardFillsNewRecords)
{
    // No answers are given, because neither filling in the template nor applying it should ask
    // anything.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->mnAutoInfill->isVisible());

    // The template card is modal: it is filled in as it shows.
    RecordingExecUi ui;
    // An ASSERT inside the timer's function would leave that function and let the test go on, so
    // problems are carried out in this text and asserted after the modal call returns.
    QString failure;
    bool seen = false;
    // Queued before the action is triggered: trigger blocks in the modal loop, and the timer fires
    // inside that loop.
    QTimer::singleShot(0, [&] {
        TfmCard* templ = nullptr;
        (void)QTest::qWaitFor([&] {
            // The template card is told from the ordinary one, which is open too, by fAutoInfill.
            // firstLoad has to be false as well, so that the fields are not touched while the card
            // is still loading.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* c = qobject_cast<TfmCard*>(w); c && c->fAutoInfill && !c->firstLoad)
                    templ = c;
            return templ != nullptr;
        }, 20000);
        if (!templ) {
            failure = QStringLiteral("no template card");
            return;
        }
        seen = true;
        // An exception must not travel through Qt's event loop. The handler notes it and closes
        // the card, so that the modal call can return.
        try {
            // read-only rows are hidden, defaults are not applied
            const TInspectorModel* model = templ->cardEdit->inspectorModel();
            if (templ->cardEdit->isRowVisible(model->findRowByFieldName(QStringLiteral("secret"))))
                failure = QStringLiteral("the read-only row is shown");
            if (!templ->table.fieldByName(QStringLiteral("docDt"))->isNull())
                failure = QStringLiteral("the default date was applied");
            templ->table.edit();
            templ->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Ш-1"));
            // The day 1899-12-30 means a time without a date. The template keeps it as
            // 1899-12-30T14:00:00, and a new record turns it into 14:00 of the current day.
            templ->table.fieldByName(QStringLiteral("docDt"))
                ->setAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(14, 0)));
            templ->table.fieldByName(QStringLiteral("amount"))->setAsFloat(12.5);
            // On purpose not the name that belongs to client 3: if the template stored the name,
            // the new record would show this text.
            templ->table.fieldByName(QStringLiteral("client"))->setAsString(QStringLiteral("старое имя"));
            templ->table.fieldByName(QStringLiteral("client_id"))->setAsInteger(3);
            // The read-only row is hidden from the user but the field can still be set in code,
            // which lets the test check that the value is left out.
            templ->table.fieldByName(QStringLiteral("secret"))->setAsString(QStringLiteral("не в шаблон"));
            TJTable& lines = *templ->getTableByPage(QStringLiteral("Строки"));
            lines.append();
            lines.fieldByName(QStringLiteral("qty"))->setAsInteger(5);
            // Just the key is given for the line's client; its name has to be read when the
            // template is applied.
            lines.fieldByName(QStringLiteral("client_id"))->setAsInteger(2);
            // The line has to be posted before OK is pressed, so that it is a finished row when
            // the template is stored.
            lines.post();
            // The recorder is on for the OK click alone, so requests made by the opening of the
            // cards do not count and an empty list means that the click itself sent nothing.
            client.setExecUi(&ui);
            templ->btOk->click();
            client.setExecUi(nullptr);
        } catch (const Error& e) {
            failure = e.message();
            templ->close();
        }
    });
    // Returns when the template card has closed; until then the steps queued above do the work.
    card->mnAutoInfill->trigger();
    // Checked first: if no template card was found, the values below would say nothing about
    // templates.
    ASSERT_TRUE(seen);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // the template card sent nothing to the server
    EXPECT_TRUE(ui.busyCalls.empty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdWireDoc where docNo = 'Ш-1'")), QStringLiteral("0"));
    // stored in invariant forms; the lookup by its id; the read-only row left out
    EXPECT_EQ(templateHeader(), (QStringList{"docNo=Ш-1", "docDt=1899-12-30T14:00:00", "amount=12.5", "client_id=3"}));

    // A new record gets the template, the name read again by the id; the
    // opener's values win.
    TfmCard* fresh = open(QStringLiteral("-1"), {QStringLiteral("docNo"), QStringLiteral("Д-открыватель")});
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
    EXPECT_EQ(text(fresh, "docNo"), QStringLiteral("Д-открыватель"));
    // The stored time with today's date, as the template's value had no day of its own.
    EXPECT_EQ(fresh->table.fieldByName(QStringLiteral("docDt"))->asDateTime(),
              QDateTime(QDate::currentDate(), QTime(14, 0)));
    EXPECT_DOUBLE_EQ(fresh->table.fieldByName(QStringLiteral("amount"))->asFloat(), 12.5);
    // The name that client 3 has in the database, apostrophe included, and not the text typed into
    // the template card.
    EXPECT_EQ(text(fresh, "client"), QStringLiteral("Кафе O'Brien"));
    EXPECT_EQ(text(fresh, "client_id"), QStringLiteral("3"));
    EXPECT_TRUE(fresh->table.fieldByName(QStringLiteral("secret"))->isNull());
    TJTable& lines = *fresh->getTableByPage(QStringLiteral("Строки"));
    // One row, as in the template; the next check reads the quantity from the row that is current.
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("qty"))->asInteger(), 5);
    // The template's line was given client 2 by key alone, so this name must have been looked up.
    EXPECT_EQ(lines.fieldByName(QStringLiteral("client"))->asString(), QStringLiteral("ООО \"Ромашка\""));
}

// Writes templates straight into the settings, in forms the template card itself would not store,
// and opens a new card for each one.
TEST_F(CardWiringEndToEnd, StoredTemplatesAreReadInEitherFormAndRefuseNothingQuietly)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // Each call replaces the whole template, page lines included. QDomElement is a handle to
    // shared data, so changes made through the local root reach the settings' own tree.
    const auto write = [this](const QStringList& pairs) {
        QDomElement root = AutoInfillElement(fi->objectName());
        // The first child is asked for again each time, since removing a node breaks a walk along
        // its siblings.
        while (!root.firstChild().isNull())
            root.removeChild(root.firstChild());
        QDomDocument doc = root.ownerDocument();
        QDomElement header = doc.createElement(QStringLiteral("header"));
        root.appendChild(header);
        for (const QString& p : pairs) {
            // Cuts at the first equals sign and keeps later ones in the value: "client_id=2 or
            // 1=1" gives the name client_id and the value "2 or 1=1".
            QDomElement e = doc.createElement(p.section(QLatin1Char('='), 0, 0));
            e.appendChild(doc.createTextNode(p.section(QLatin1Char('='), 1)));
            header.appendChild(e);
        }
    };

    // the locale's forms of older templates; a date with its day is kept
    write({"amount=1 234,75", "docDt=15.01.2024 10:30", "secret=мимо", "note=заметка"});
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(prompt.questions().isEmpty());
    // The space is read as a thousands separator and the comma as the decimal one: "1 234,75"
    // gives 1234.75.
    EXPECT_DOUBLE_EQ(card->table.fieldByName(QStringLiteral("amount"))->asFloat(), 1234.75);
    // This date has a real day, so it stays 15 January 2024 and is not moved to the current day as
    // a bare time would be.
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("docDt"))->asDateTime(),
              QDateTime(QDate(2024, 1, 15), QTime(10, 30)));
    // A read-only row is skipped when the template is read too, not just when it is stored.
    EXPECT_TRUE(card->table.fieldByName(QStringLiteral("secret"))->isNull());
    EXPECT_EQ(text(card, "note"), QStringLiteral("заметка"));

    // an id that no longer exists leaves both lookup fields empty; a stored
    // id that tries to reach into the statement is only a value
    write({"client_id=999999"});
    TfmCard* gone = open(QStringLiteral("-1"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->table.fieldByName(QStringLiteral("client"))->isNull());
    // The key is emptied along with the name; a key left behind alone would be saved with the
    // record.
    EXPECT_TRUE(gone->table.fieldByName(QStringLiteral("client_id"))->isNull());
    write({"client_id=2 or 1=1"});
    TfmCard* hostile = open(QStringLiteral("-1"));
    ASSERT_TRUE(hostile);
    // The value is not a number as a whole, so it matches no client. Taken as a part of the
    // statement it would have found one.
    EXPECT_TRUE(hostile->table.fieldByName(QStringLiteral("client"))->isNull());

    // a value the field cannot take stops the template with the warning
    write({"amount=много"});
    TfmCard* bad = open(QStringLiteral("-1"));
    ASSERT_TRUE(bad);
    // The prompt has been in place since the start, so a total of one also shows that the earlier
    // templates raised no question. The card still opens, without the value.
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.lastQuestion().text.startsWith(QStringLiteral("Ошибка автозаполнения: ")));
    EXPECT_TRUE(bad->table.fieldByName(QStringLiteral("amount"))->isNull());
}

// ---- Header and pages ----------------------------------------------------------------------

TEST_F(CardWiringEndToEnd, TheHeaderKeepsItsHeightWithinHalfTheRoomAndThePagesTheirMinimum)
{
    // Checks the default height, then a set height carried to the next card, then one that is too
    // large. Each step closes its card first, so that the following one starts from the settings.
    TScriptedPrompt prompt{idNo, idNo, idNo};
    TPromptServiceScope scope(&prompt);
    // The card is laid out at a known size and the header re-laid as at
    // its first showing.
    const auto shown = [this] {
        TfmCard* card = open(QStringLiteral("-1"));
        if (!card)
            return card;
        QWidget* window = card->window();
        // The size is fixed before the window is shown, and the short wait lets the layout events
        // run. restoreTopHeight works from the splitter's height, so calling it earlier would
        // measure a card without its final size.
        window->resize(700, 700);
        window->show();
        QTest::qWait(1);
        card->restoreTopHeight();
        return card;
    };
    // What the two parts share: the splitter's height less its handle. It depends on the card's
    // layout, so it is worked out anew for each card.
    const auto room = [](TfmCard* card) { return card->Splitter->height() - card->Splitter->handleWidth(); };
    TfmCard* card = shown();
    ASSERT_TRUE(card);
    // by default: the header rows' heights and 8
    int rows = 8;
    for (int id : card->cardEdit->visibleRowsInOrder())
        rows += card->cardEdit->rowHeight(id);
    // A condition of the next check: with higher rows the limit of half the room would apply, and
    // the height would no longer be the sum of the rows and 8.
    ASSERT_LT(rows, room(card) / 2);
    EXPECT_EQ(card->pnTop->height(), rows);

    // the pages never fall under their minimum
    card->Splitter->setSizes({5000, 0});
    // A size of 0 asks QSplitter to collapse the part, which a minimum height alone does not
    // prevent, so this also covers that the pages cannot be collapsed.
    EXPECT_GE(card->PageControl->height(), card->PageControl->minimumHeight());

    // The two sizes add up to the whole room, so the splitter has nothing to share out and the
    // header gets exactly 150.
    card->Splitter->setSizes({150, room(card) - 150});
    EXPECT_EQ(card->pnTop->height(), 150);
    ASSERT_TRUE(card->close());
    TfmCard* again = shown();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pnTop->height(), 150);
    // Closed before the next value is written, so that nothing it may store on closing can replace
    // the 5000.
    ASSERT_TRUE(again->close());

    // a stored height above half the room is cut to half
    fi->putValue(QStringLiteral("pnTop.Height"), 5000);
    TfmCard* tall = shown();
    ASSERT_TRUE(tall);
    // Integer division, so an odd room is rounded down: 601 would give 300.
    EXPECT_EQ(tall->pnTop->height(), room(tall) / 2);
}

// ---- Lookup rows of the header -------------------------------------------------------------

TEST_F(CardWiringEndToEnd, CharactersOfTheLookupSetTypedOnALookupRowOpenTheChooser)
{
    // The chooser is created by the manager from this name, through the interface that is handed
    // to the client row.
    TfmManager::registerFormClass(QStringLiteral("TfmNotingChooser"), [] { return new NotingChooser; });
    const auto unregister = qScopeGuard([] { TfmManager::unregisterFormClass(QStringLiteral("TfmNotingChooser")); });
    TFmInterface chooser(&owner, QStringLiteral("fiWireClients"));
    chooser.FormClass = QStringLiteral("TfmNotingChooser");
    // Both are read by the creation handler, so they are set before the card opens.
    clientKind = QStringLiteral("Modal");
    clientChooser = &chooser;
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    card->show();
    const int row = card->cardEdit->inspectorModel()->findRowByFieldName(QStringLiteral("client"));
    // A row that is not found has a negative number, and focusing it would make the later cases
    // meaningless.
    ASSERT_GE(row, 0);
    struct Case {
        QString typed;
        bool opens;
    };
    // Letters of both alphabets, a digit and the tilde open the chooser; the space and the
    // brackets lie outside the set. The brackets show that a plain check for printable characters
    // would not be enough.
    for (const Case& c : {Case{QStringLiteral("К"), true}, Case{QStringLiteral("5"), true},
                          Case{QStringLiteral("z"), true}, Case{QStringLiteral("~"), true},
                          Case{QStringLiteral(" "), false}, Case{QStringLiteral("["), false},
                          Case{QStringLiteral("{"), false}}) {
        NotingChooser::s_asked.clear();
        // Focused anew for each case, as the one before may have moved the focus.
        card->cardEdit->focusRow(row);
        // The key code is 0 and just the text is filled in, so the typed character alone decides.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c.typed);
        QApplication::sendEvent(card->cardEdit, &press);
        // Runs pending events, among them the queued hide of the chooser.
        QTest::qWait(1);
        if (c.opens)
            EXPECT_EQ(NotingChooser::s_asked, QStringList{QStringLiteral("client|") + c.typed})
                << c.typed.toStdString();
        else
            EXPECT_TRUE(NotingChooser::s_asked.isEmpty()) << c.typed.toStdString();
        // A key may have opened an editor that now holds the focus. Giving it back to the
        // inspector lets the next case start from the row and not from inside the editor.
        if (QWidget* editor = QApplication::focusWidget(); editor && editor != card->cardEdit)
            card->cardEdit->setFocus();
    }
}

// The row has the same kind and chooser that would give it a button; clientReadOnly is what makes
// the difference.
TEST_F(CardWiringEndToEnd, AReadOnlyLookupRowOffersNoChooserButton)
{
    TFmInterface chooser(&owner, QStringLiteral("fiWireClients"));
    chooser.FormClass = QStringLiteral("TfmCard");
    chooser.Card = &chooser;
    clientKind = QStringLiteral("Modal");
    clientChooser = &chooser;
    clientReadOnly = true;
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    card->show();
    const TInspectorModel* model = card->cardEdit->inspectorModel();
    const int row = model->findRowByFieldName(QStringLiteral("client"));
    // The editor is created when editing starts, so the row is focused and opened before its
    // button edit can be looked for.
    card->cardEdit->focusRow(row);
    card->cardEdit->edit(model->indexOfRow(row));
    auto* editor = card->cardEdit->findChild<TButtonEdit*>();
    ASSERT_NE(editor, nullptr);
    // Guards the access to button 0 in the next line.
    ASSERT_GE(editor->buttonCount(), 1);
    // isHidden is true when the button itself was hidden. A check for not visible would also pass
    // when merely its parent is not on the screen.
    EXPECT_TRUE(editor->button(0)->isHidden());
}

} // namespace
