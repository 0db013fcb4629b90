// The generic card against zx-server, over a test document with a card page,
// a memo page, a lines page and a posting-errors page; its posting (made by
// the table's own triggers) writes a register movement or a posting error.

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/forms/tests/CardSuite.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(CardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// An open list of the documents, as a list form joins the notices.
class DocList : public QWidget, public TRecordChangeListener {
public:
    QString listenedTable() const override { return QStringLiteral("TDCARDDOC"); }
    QString listenerInterfaceName() const override { return QStringLiteral("fiTestDocList"); }
    void refreshRecord(const QString& key) override { keys << key; }
    QStringList keys;
};

class CardEndToEnd : public CardSuite {
protected:
    // Documents are written, so the suite has a server of its own.
    static void SetUpTestSuite()
    {
        startServer({
            "create sequence gen_tdCardDoc",
            "create sequence gen_tdCardDocLine",
            "create sequence gen_tdCardMove",
            "create table tdCardDoc (id integer not null primary key, isDeleted integer default 0 not null, "
            "isActual smallint default 0 not null, actError varchar(1000), docNo varchar(20), docDt timestamp, "
            "amount numeric(15, 2), note varchar(4000), "
            "constraint ck_tdCardDoc_amount check (amount is null or amount < 1000000))",
            "create table tdCardDocLine (id integer not null primary key, doc_id integer not null, qty integer, "
            "constraint fk_tdCardDocLine_doc foreign key (doc_id) references tdCardDoc (id) on delete cascade)",
            "create table tdCardMove (id integer not null primary key, doc_id integer not null, "
            "amount numeric(15, 2))",
            "create trigger tdCardDoc_id for tdCardDoc active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdCardDoc, 1); end",
            "create trigger tdCardDocLine_id for tdCardDocLine active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdCardDocLine, 1); end",
            "create trigger tdCardMove_id for tdCardMove active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdCardMove, 1); end",
            // Posting: a document with a negative amount stays unposted with
            // its error; a posted one moves the register by its amount.
            "create trigger tdCardDoc_post for tdCardDoc active before insert or update position 5 as begin "
            "if (new.isActual = 1 and new.amount < 0) then begin "
            "new.actError = 'Сумма документа меньше нуля'; new.isActual = 0; end "
            "else if (new.isActual = 1) then new.actError = null; end",
            "create trigger tdCardDoc_move for tdCardDoc active after insert or update position 5 as begin "
            "delete from tdCardMove where doc_id = new.id; "
            "if (new.isActual = 1) then insert into tdCardMove (doc_id, amount) values (new.id, new.amount); end",
            "insert into tbTable (name, caption, tableType_id) values ('tdCardDoc', 'Тестовый документ', 3)",
            "insert into tbTable (name, caption, tableType_id) values ('tdCardDocLine', '', 4)",
            "insert into tbTable (name, caption, tableType_id) values ('tdCardMove', 'Тестовый регистр', 4)",
            "insert into tbTableRegister (table_id, register_id) select d.id, r.id from tbTable d, tbTable r "
            "where d.name = 'tdCardDoc' and r.name = 'tdCardMove'",
        });
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(setUpCards(QStringLiteral("fiTestDocCard")));
        fi->OnFormCreate = [](TFmCreateArgs& a) {
            auto* card = qobject_cast<TfmCard*>(a.fm);
            TSelection* sel = a.sel;
            sel->from = QStringLiteral("tdCardDoc Main");
            sel->tableName = QStringLiteral("tdCardDoc");
            sel->addCol(QStringLiteral("Main.id"));
            sel->addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("isDeleted"));
            sel->addCol(QStringLiteral("Main.isActual"), QString(), QStringLiteral("isActual"), QStringLiteral("0"));
            sel->addCol(QStringLiteral("Main.actError"));
            sel->addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("docNo"));
            sel->addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("docDt"), QStringLiteral("DATE"));
            sel->addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("amount"), QStringLiteral("1"));
            sel->addCol(QStringLiteral("Main.note"), QString(), QStringLiteral("note"));
            card->addCoverField({QStringLiteral("docNo"), QStringLiteral("Номер"), QString(), 0, QString(), nullptr,
                                 true, QString()});
            card->addCoverField({QStringLiteral("docDt"), QStringLiteral("Дата"), QStringLiteral("Date"), 0, QString(),
                                 nullptr, false, QString()});
            TfrCard* page = card->addCardPage(QStringLiteral("Реквизиты"));
            page->addCoverField({QStringLiteral("amount"), QStringLiteral("Сумма"), QString(), 0, QString(), nullptr,
                                 false, QString()});
            card->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
            TSelection* lines = sel->addDetail(QStringLiteral("doc_id"));
            lines->from = QStringLiteral("tdCardDocLine Main");
            lines->tableName = QStringLiteral("tdCardDocLine");
            lines->addCol(QStringLiteral("Main.id"));
            lines->addCol(QStringLiteral("Main.doc_id"), QString(), QStringLiteral("doc_id"));
            lines->addCol(QStringLiteral("Main.qty"), QString(), QStringLiteral("qty"));
            lines->orderBy = QStringLiteral("Main.id");
            TCoverTarget* linesPage = card->addCoverTablePage(lines, QStringLiteral("Строки"));
            // A duplicate copies what the page's grid shows.
            TCoverColumnSpec qty;
            qty.alias = QStringLiteral("qty");
            qty.caption = QStringLiteral("Кол-во");
            qty.format = QStringLiteral("###,###,##0.##");
            linesPage->addCoverColumn(qty);
            card->addMemoPage(QStringLiteral("Ошибки проведения"), QStringLiteral("actError"));
        };
        manager->addForm(&list);
    }

    void TearDown() override
    {
        if (manager)
            manager->deleteForm(&list);
        CardSuite::TearDown();
    }

    QString value(const QString& sql) { return FirstRowText(client, sql); }

    static QString text(TfmCard* card, const char* field)
    {
        return card->table.fieldByName(QString::fromLatin1(field))->asString();
    }
    static void set(TfmCard* card, const char* field, const QString& v)
    {
        if (!card->table.isEditing())
            card->table.edit();
        card->table.fieldByName(QString::fromLatin1(field))->setAsString(v);
    }
    static TJTable& lines(TfmCard* card) { return *card->getTableByPage(QStringLiteral("строки")); }
    static TfrMemo* memo(TfmCard* card, const QString& caption)
    {
        return qobject_cast<TfrMemo*>(card->getFrameByPage(caption));
    }

    // A saved document made through a card; the card stays open.
    TfmCard* saved(const QString& docNo, const QString& amount)
    {
        TfmCard* card = open(QStringLiteral("-1"), {QStringLiteral("table3+qty"), 4});
        if (!card)
            throw Error(QStringLiteral("the card did not open"));
        set(card, "docNo", docNo);
        set(card, "amount", amount);
        card->table.fieldByName(QStringLiteral("docDt"))->setAsDateTime(QDateTime(QDate(2024, 1, 15), QTime(0, 0)));
        memo(card, QStringLiteral("Примечание"))->memo->setPlainText(QStringLiteral("примечание ") + docNo);
        EXPECT_TRUE(card->apply(true));
        return card;
    }

    DocList list;
};

TEST_F(CardEndToEnd, NewRecordGetsCaptionDefaultsAndOpenerValues)
{
    const QDate before = QDate::currentDate();
    TfmCard* card = open(QStringLiteral("-1"), {QStringLiteral("amount"), 12, QStringLiteral("table3+qty"), 3});
    const QDate after = QDate::currentDate();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новый документ"));
    EXPECT_LT(card->table.fieldByName(QStringLiteral("id"))->asInteger(), 0);
    EXPECT_EQ(text(card, "isDeleted"), QStringLiteral("0"));
    const QDate made = card->table.fieldByName(QStringLiteral("docDt"))->asDateTime().date();
    EXPECT_TRUE(made == before || made == after) << made.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("amount"))->asFloat(), 12.0);
    ASSERT_EQ(lines(card).recordCount(), 1);
    EXPECT_EQ(lines(card).fieldByName(QStringLiteral("qty"))->asInteger(), 3);
    EXPECT_FALSE(card->mnDeleteRestore->isEnabled());
    // a document of a table with a register
    EXPECT_EQ(card->mnDuplicate->toolTip(), QStringLiteral("Скопировать документ"));
    EXPECT_TRUE(card->mnRegMoving->isVisible());
    EXPECT_TRUE(card->mnDocSubordination->isVisible());
    EXPECT_EQ(card->PageControl->tabText(1), QStringLiteral("Примечание"));
    EXPECT_FALSE(card->PageControl->isTabVisible(card->getPageIndex(QStringLiteral("Ошибки проведения"))));
}

TEST_F(CardEndToEnd, AFailingAutoinfillTemplateIsOnlyAWarning)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmCard::autoInfillLoader() = [](TfmCard& card) {
        card.table.fieldByName(QStringLiteral("note"))->setAsString(QStringLiteral("из шаблона"));
        throw Error(QStringLiteral("шаблон испорчен"));
    };
    const auto restore = qScopeGuard([] { TfmCard::autoInfillLoader() = nullptr; });
    TfmCard* card = open(QStringLiteral("-1"), {QStringLiteral("docNo"), QStringLiteral("Д-50")});
    ASSERT_TRUE(card);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Ошибка автозаполнения: шаблон испорчен"));
    // the template went first, the opener's values after it, and the memo
    // page shows what the template wrote
    EXPECT_EQ(text(card, "docNo"), QStringLiteral("Д-50"));
    EXPECT_EQ(memo(card, QStringLiteral("Примечание"))->memo->toPlainText(), QStringLiteral("из шаблона"));
}

TEST_F(CardEndToEnd, HeaderAndPagesLoadInOneBatch)
{
    TfmCard* first = saved(QStringLiteral("Д-1"), QStringLiteral("10"));
    const QString firstId = first->selection().recordId;
    TfmCard* card = saved(QStringLiteral("Д-2"), QStringLiteral("20"));
    RecordingExecUi ui;
    client.setExecUi(&ui);
    card->refreshCard();
    client.setExecUi(nullptr);
    EXPECT_EQ(std::count(ui.busyCalls.begin(), ui.busyCalls.end(), true), 1);
    // the page holds the lines of this document only
    ASSERT_EQ(lines(card).recordCount(), 1);
    EXPECT_EQ(lines(card).fieldByName(QStringLiteral("doc_id"))->asString(), card->selection().recordId);
    EXPECT_NE(card->selection().recordId, firstId);
}

TEST_F(CardEndToEnd, PostTakesTheNewIdBackAndTellsTheLists)
{
    TfmCard* card = open(QStringLiteral("-1"), {QStringLiteral("table3+qty"), 7});
    set(card, "docNo", QStringLiteral("Д-100"));
    memo(card, QStringLiteral("Примечание"))->memo->setPlainText(QStringLiteral("текст"));
    RecordingExecUi ui;
    client.setExecUi(&ui);
    ASSERT_TRUE(card->apply(false));
    client.setExecUi(nullptr);
    EXPECT_EQ(std::count(ui.busyCalls.begin(), ui.busyCalls.end(), true), 1); // one post array, no reload

    const int id = card->table.fieldByName(QStringLiteral("id"))->asInteger();
    ASSERT_GT(id, 0);
    EXPECT_EQ(card->selection().recordId, QString::number(id));
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Документ Д-100"));
    EXPECT_EQ(fi->findForm(QString::number(id)), card);
    EXPECT_TRUE(card->mnDeleteRestore->isEnabled());
    EXPECT_EQ(list.keys, QStringList{QString::number(id)});
    EXPECT_EQ(value(QStringLiteral("select docNo, note from tdCardDoc where id = %1").arg(id)), "Д-100 текст");
    EXPECT_EQ(value(QStringLiteral("select count(*), max(qty) from tdCardDocLine where doc_id = %1").arg(id)), "1 7");
    EXPECT_GT(lines(card).fieldByName(QStringLiteral("id"))->asInteger(), 0);

    // nothing changed: nothing is sent and the lists hear nothing
    client.setExecUi(&ui);
    ui.busyCalls.clear();
    EXPECT_TRUE(card->apply(true));
    client.setExecUi(nullptr);
    EXPECT_TRUE(ui.busyCalls.empty());
    EXPECT_EQ(list.keys.size(), 1);
}

TEST_F(CardEndToEnd, RefusedPostKeepsEveryEdit)
{
    const QString before = value(QStringLiteral("select count(*) from tdCardDoc"));
    TfmCard* card = open(QStringLiteral("-1"), {QStringLiteral("table3+qty"), 2});
    set(card, "docNo", QStringLiteral("Д-200"));
    set(card, "amount", QStringLiteral("5000000"));
    memo(card, QStringLiteral("Примечание"))->memo->setPlainText(QStringLiteral("не потерять"));
    EXPECT_THROW(card->apply(true), Error);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardDoc")), before);
    EXPECT_TRUE(card->table.isEditing());
    EXPECT_EQ(text(card, "docNo"), QStringLiteral("Д-200"));
    EXPECT_EQ(text(card, "note"), QStringLiteral("не потерять"));
    EXPECT_EQ(lines(card).recordCount(), 1);
    EXPECT_TRUE(card->selection().recordId.toInt() < 1);
    EXPECT_TRUE(list.keys.isEmpty());

    set(card, "amount", QStringLiteral("50"));
    ASSERT_TRUE(card->apply(true));
    const QString id = card->selection().recordId;
    EXPECT_EQ(value(QStringLiteral("select docNo, amount, note from tdCardDoc where id = %1").arg(id)),
              "Д-200 50 не потерять");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardDocLine where doc_id = %1").arg(id)), "1");
}

TEST_F(CardEndToEnd, PostingErrorsShowTheirPageAndApplyAnswersFalse)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmCard* card = open(QStringLiteral("-1"));
    set(card, "docNo", QStringLiteral("Д-300"));
    set(card, "amount", QStringLiteral("-5"));
    card->mnIsActual->trigger();
    EXPECT_EQ(text(card, "isActual"), QStringLiteral("1"));
    EXPECT_FALSE(card->apply(false));
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("При проведении документа возникли ошибки:\n\nСумма документа меньше нуля"));
    const int errors = card->getPageIndex(QStringLiteral("Ошибки проведения"));
    EXPECT_TRUE(card->PageControl->isTabVisible(errors));
    EXPECT_EQ(card->PageControl->currentIndex(), errors);
    EXPECT_FALSE(card->mnIsActual->isChecked()); // the server left it unposted
    const QString id = card->selection().recordId;
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardMove where doc_id = %1").arg(id)), "0");

    set(card, "amount", QStringLiteral("5"));
    card->mnIsActual->trigger();
    EXPECT_TRUE(card->apply(false));
    EXPECT_FALSE(card->PageControl->isTabVisible(errors));
    EXPECT_EQ(value(QStringLiteral("select isActual, actError from tdCardDoc where id = %1").arg(id)), "1 null");
    EXPECT_EQ(value(QStringLiteral("select amount from tdCardMove where doc_id = %1").arg(id)), "5");
}

TEST_F(CardEndToEnd, DeletionMarkUnpostsAndPostingClearsTheMark)
{
    TfmCard* card = saved(QStringLiteral("Д-400"), QStringLiteral("40"));
    const QString id = card->selection().recordId;
    card->mnIsActual->trigger();
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardMove where doc_id = %1").arg(id)), "1");

    card->mnDeleteRestore->trigger();
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select isDeleted, isActual from tdCardDoc where id = %1").arg(id)), id + " 0");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardMove where doc_id = %1").arg(id)), "0");
    EXPECT_TRUE(card->mnDeleteRestore->isChecked());
    EXPECT_FALSE(card->mnIsActual->isChecked());

    card->mnIsActual->trigger();
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select isDeleted, isActual from tdCardDoc where id = %1").arg(id)), "0 1");
    EXPECT_FALSE(card->mnDeleteRestore->isChecked());
}

TEST_F(CardEndToEnd, DuplicateCopiesAllButNumberAndDate)
{
    TfmCard* source = saved(QStringLiteral("Д-500"), QStringLiteral("33"));
    QStringList seen;
    fi->OnDuplicate = [&](TFmDuplicateArgs& a) {
        auto* copy = qobject_cast<TfmCard*>(a.fm);
        seen << (copy->duplicating ? QStringLiteral("duplicating") : QStringLiteral("not duplicating"))
             << (a.duplicatedFm == source ? QStringLiteral("source") : QStringLiteral("other"));
    };
    const QDate before = QDate::currentDate();
    TfmCard* copy = open(QStringLiteral("-1"), {}, source);
    const QDate after = QDate::currentDate();
    ASSERT_TRUE(copy);
    EXPECT_EQ(seen, (QStringList{"duplicating", "source"}));
    EXPECT_FALSE(copy->duplicating);
    EXPECT_EQ(copy->sourceCard(), source);
    EXPECT_LT(copy->table.fieldByName(QStringLiteral("id"))->asInteger(), 0);
    EXPECT_TRUE(copy->table.fieldByName(QStringLiteral("docNo"))->isNull());
    const QDate made = copy->table.fieldByName(QStringLiteral("docDt"))->asDateTime().date();
    EXPECT_TRUE(made == before || made == after) << made.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(copy->table.fieldByName(QStringLiteral("amount"))->asFloat(), 33.0);
    EXPECT_EQ(text(copy, "note"), QStringLiteral("примечание Д-500"));
    EXPECT_EQ(copy->PageControl->tabText(1), QStringLiteral("Примечание (указано)"));
    ASSERT_EQ(lines(copy).recordCount(), 1);
    EXPECT_LT(lines(copy).fieldByName(QStringLiteral("id"))->asInteger(), 0);
    EXPECT_EQ(lines(copy).fieldByName(QStringLiteral("qty"))->asInteger(), 4);

    // a handler that copies by itself stops the default copy (the unsaved copy
    // goes first: a new record's key would find it open)
    delete copy;
    fi->OnDuplicate = [](TFmDuplicateArgs& a) { a.done = true; };
    TfmCard* bare = open(QStringLiteral("-1"), {}, source);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->table.fieldByName(QStringLiteral("note"))->isNull());
    EXPECT_EQ(lines(bare).recordCount(), 0);
}

TEST_F(CardEndToEnd, CloseAsksAndYesSaves)
{
    TfmCard* card = saved(QStringLiteral("Д-600"), QStringLiteral("60"));
    const QString id = card->selection().recordId;
    QPointer<TfmCard> guard(card);
    set(card, "docNo", QStringLiteral("Д-601"));
    TScriptedPrompt prompt{idYes};
    TPromptServiceScope scope(&prompt);
    EXPECT_TRUE(card->closeCard());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения в карточке \"Документ Д-600\"?"));
    EXPECT_EQ(value(QStringLiteral("select docNo from tdCardDoc where id = %1").arg(id)), "Д-601");
}

TEST_F(CardEndToEnd, DeleteAsksRemovesTheRecordAndTellsTheLists)
{
    TfmCard* card = saved(QStringLiteral("Д-700"), QStringLiteral("70"));
    const QString id = card->selection().recordId;
    list.keys.clear();
    QPointer<TfmCard> guard(card);
    TScriptedPrompt prompt{idCancel, idOk};
    TPromptServiceScope scope(&prompt);
    card->mnDelete->trigger();
    EXPECT_TRUE(guard);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardDoc where id = %1").arg(id)), "1");
    card->mnDelete->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Карточка будет удалена."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardDoc where id = %1").arg(id)), "0");
    EXPECT_EQ(list.keys, QStringList{id});

    // a record never saved only goes away
    const QString before = value(QStringLiteral("select count(*) from tdCardDoc"));
    guard = open(QStringLiteral("-1"));
    prompt.answer(idOk);
    guard->mnDelete->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdCardDoc")), before);
}

TEST_F(CardEndToEnd, RefreshAsksAboutChanges)
{
    TfmCard* card = saved(QStringLiteral("Д-800"), QStringLiteral("80"));
    set(card, "docNo", QStringLiteral("Д-801"));
    TScriptedPrompt prompt{idCancel, idNo};
    TPromptServiceScope scope(&prompt);
    card->mnRefresh->trigger();
    EXPECT_EQ(text(card, "docNo"), QStringLiteral("Д-801"));
    card->mnRefresh->trigger();
    EXPECT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(text(card, "docNo"), QStringLiteral("Д-800"));
    EXPECT_FALSE(card->hasChanges());
}

TEST_F(CardEndToEnd, ARecordDeletedMeanwhileClosesTheCard)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    QPointer<TfmCard> card = qobject_cast<TfmCard*>(fi->open({}, QStringLiteral("987654"), false));
    ASSERT_TRUE(card);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card; }, 20000));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Элемент был удалён."));
}


// The card's own print form heads its print menu; the entity's handler gets
// the report itself and what it sets is printed.
TEST_F(CardEndToEnd, TheCardsOwnPrintFormPrintsWhatItsHandlerSets)
{
    auto act = std::make_shared<TReport>();
    act->name = QStringLiteral("Акт");
    act->loadFromText(QStringLiteral(R"xml(<report>
 <page name="Page1">
  <band kind="reportTitle" name="Title" height="12"><text name="T" width="190" height="10">Акт к документу [ID]: [SIGNER]</text></band>
 </page>
</report>)xml"));
    const auto create = fi->OnFormCreate;
    fi->OnFormCreate = [create, act](TFmCreateArgs& a) {
        create(a);
        getCover(a.sel, a.fm).addPrintReport(act);
    };
    fi->OnPrintReport = [](TFmPrintReportArgs& a) {
        if (a.report)
            a.report->setVariable(QStringLiteral("SIGNER"), QStringLiteral("Сидоров"));
    };
    TPrintReports& print = TPrintReports::of(*manager);
    print.setMainConnection(&client);
    QStringList printed;
    print.ShowPreview = [&](TReport& report) {
        for (const TPreparedPage& page : report.prepare().pages)
            for (const TPreparedText& t : page.items)
                printed << t.text;
    };
    TfmCard* card = saved(QStringLiteral("П-77"), QStringLiteral("5"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->printReports().size(), 1u);
    card->mnPrintReport->trigger();
    const QString id = text(card, "id");
    EXPECT_EQ(printed, QStringList{QStringLiteral("Акт к документу %1: Сидоров").arg(id)});
}

} // namespace
