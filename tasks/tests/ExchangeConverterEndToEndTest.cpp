// The exchange plan converter over zx-server: rows of an SQLite file read
// through ODBC become a message in the demo plan's incoming folder, which the
// plan card's "Загрузка данных" loads (again nothing new, a renamed client an
// update); a broken record in one transaction leaves nothing and its reason
// comes up in the card; two messages of one second keep both; the card's
// save and close questions.

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/forms/frTable.h"
#include "reference/tests/ReferenceSuite.h"
#include "tasks/exchange/ExchangePlanInterfaces.h"
#include "tasks/TasksServices.h"
#include "tasks/exchange/fmExchangePlanConverter.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Drives the converter card against a running test server: a case fills the card from an SQLite
// file or the clipboard, names the fields, and convertClick() writes a message file under the
// server's data directory. loadOnCard() then runs the plan card's loading over that folder, and
// SQL queries show what reached the database. The cases share plan 1, so a switch or template
// changed there by SQL is put back before the case ends. Questions are answered by one scripted
// prompt, whose answer is queued before the step that asks.
ZX_SUITE_LABELS(ExchangeConverterEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ExchangeConverterEndToEnd : public ReferenceSuite {
protected:
    void SetUp() override
    {
        ReferenceSuite::SetUp();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        scope = std::make_unique<TPromptServiceScope>(&prompt);
        // clock() hands out the function itself by reference. The copy lets a case put in a fixed
        // time and TearDown() bring the previous one back.
        clock = TfmExchangePlanConverter::clock();
        // Each case loads its own messages only.
        QDir(inFolder()).removeRecursively();
        QDir().mkpath(inFolder());
    }
    void TearDown() override
    {
        TfmExchangePlanConverter::clock() = clock;
        // The window goes before the prompt scope, so a question asked while it is destroyed still
        // meets the script, and before the subsystem it was built on is uninstalled.
        main.reset();
        scope.reset();
        UninstallTasksSubsystem();
        ReferenceSuite::TearDown();
    }

    // The converter's card once its record is read.
    TfmExchangePlanConverter* openConverter(const QString& key, const QVariantList& values = {})
    {
        // An empty key opens a new record, filled from values, a flat list of column name and
        // value in turn. A null return means that the card was not found or its form is gone, so
        // callers assert on it first.
        TFmInterface* card = fi("fiExchangePlanConverterCard");
        EXPECT_TRUE(card);
        if (!card)
            return nullptr;
        card->open(values, key, false);
        QPointer<TfmExchangePlanConverter> form = lastForm<TfmExchangePlanConverter>(card);
        EXPECT_TRUE(form);
        // The record arrives while the event loop runs. The QPointer turns null if the form is
        // destroyed meanwhile, which ends the wait at once instead of reading a dead object.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form || form->table.active(); }, 20000));
        return form;
    }
    // setText() does not emit textEdited, which Qt keeps for the user's own editing, so it is
    // emitted by hand for whatever the card hangs on typing.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        emit edit->textEdited(text);
    }
    // An SQLite file with the clients of another program.
    QString outsideDatabase(const QStringList& rows)
    {
        // The file name is the same on each call, so a second call replaces the clients behind a
        // connection string the card already holds.
        const QString file = dir.filePath("crm.sqlite");
        {
            // The inner block ends the life of db and q before removeDatabase(), because Qt warns
            // and breaks open queries when a connection is removed while objects still use it.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make-crm");
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            q.exec("drop table if exists clients");
            EXPECT_TRUE(q.exec("create table clients (ref text, name text, inn text)"));
            for (const QString& row : rows)
                EXPECT_TRUE(q.exec("insert into clients values (" + row + ")")) << row.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase("make-crm");
        return "DRIVER=SQLite3;Database=" + file;
    }
    QString inFolder() const { return QDir(server().dataDir()).filePath("files/Exchange/Бухгалтерия/In"); }
    // "Загрузка данных" on the plan's card; the error it raised, empty when none.
    QString loadOnCard()
    {
        TfmCard* card = openCard("fiExchangePlanCard", "1");
        if (!card)
            return "no card";
        // The error is caught here, so the card is closed after a failed loading as well.
        const QString error = errorOf([&] { TExchangePlanInterfaces::runAction(*card, "Загрузка данных"); });
        lastRecv = CellText(card->table, "recvNumber");
        card->close();
        return error;
    }
    int clients() { return value("select count(*) from tbClient").toInt(); }

    // Declared before scope, which is given its address: members are destroyed in reverse order,
    // so the prompt outlives the scope.
    TScriptedPrompt prompt;
    std::unique_ptr<TPromptServiceScope> scope;
    std::unique_ptr<TfmMain> main;
    std::function<QDateTime()> clock;
    QTemporaryDir dir;
    QString lastRecv;
};

// The message numbers run 1, 1 again, 2, 3. The count of clients grows by two at the first loading
// and then stays: the renamed row keeps its reference and INN, so it must land on the client it
// made before.
TEST_F(ExchangeConverterEndToEnd, RowsOfAnOutsideDatabaseLoadAsClientsAndAgainAsUpdates)
{
    const QString connection = outsideDatabase({"'CRM-1', 'ООО Альфа & Ко', '7701000101'",
                                                "'CRM-2', 'ИП Сидоров', '7701000102'"});
    TfmExchangePlanConverter* conv = openConverter(
        QString(), {QStringLiteral("exchangePlan_id"), 1, QStringLiteral("exchangePlan"), QStringLiteral("Бухгалтерия")});
    ASSERT_TRUE(conv);
    EXPECT_EQ(conv->windowTitle(), "Новый конвертер");
    EXPECT_EQ(conv->edExchangePlan->text(), "Бухгалтерия");
    EXPECT_EQ(conv->edMessageNumber->text(), "1");
    // No connection: nothing is asked of any driver.
    EXPECT_EQ(errorOf([&] { conv->execSqlClick(); }), "Укажите строку соединения ADO.");

    // The driver's own words when it cannot connect or run the query; the rows stay as they were.
    type(conv->edADOConnectionString, "DRIVER=NoSuchDriver;Database=x");
    EXPECT_FALSE(errorOf([&] { conv->execSqlClick(); }).isEmpty());
    type(conv->edADOConnectionString, connection);
    conv->edSQL->setPlainText("select * from nosuch");
    EXPECT_TRUE(errorOf([&] { conv->execSqlClick(); }).contains("no such table")) << "";
    EXPECT_TRUE(conv->data().rows.empty());

    type(conv->edCaption, "Клиенты CRM");
    conv->edSQL->setPlainText("select ref as Ref, name as Name, inn as INN from clients order by ref");
    type(conv->edElementRoot, "Client");
    conv->execSqlClick();
    ASSERT_EQ(conv->data().rows.size(), 2u);
    EXPECT_EQ(conv->grData->model()->headerData(1, Qt::Horizontal).toString(), "2: Name");
    EXPECT_EQ(conv->fields(), (std::vector<TConverterField>{{1, 1, "Ref"}, {2, 1, "Name"}, {3, 1, "INN"}}));

    // The plan chosen again through the plans' list, titled as its chooser.
    QString title;
    // StepChooser() is a replaceable hook. The replacement writes to the local title, so the old
    // one must be back before this case's variables go.
    const TStepChooser chooser = StepChooser();
    StepChooser() = [&](TFmInterface* list, QWidget*, const QString& caption, const QString&, const QString&, int& id,
                        QString& name) {
        title = caption;
        EXPECT_EQ(list, fi("fiExchangePlan"));
        id = 1;
        name = "Бухгалтерия";
        return true;
    };
    conv->choosePlan();
    StepChooser() = chooser;
    EXPECT_EQ(title, "Планы обмена");
    EXPECT_EQ(conv->edExchangePlan->text(), "Бухгалтерия");

    // Saved, the plan card's page shows it.
    TfmCard* planCard = openCard("fiExchangePlanCard", "1");
    ASSERT_TRUE(planCard);
    auto* page = qobject_cast<TfrTable*>(planCard->findFrameByPage("Конвертеры"));
    ASSERT_TRUE(page);
    // The plan card was opened before this save, so the row found on its page shows that saving
    // refreshes a card already open.
    conv->apply(true);
    const QString id = conv->key();
    ASSERT_GT(id.toLongLong(), 0);
    EXPECT_TRUE(page->table.locate("id", TJValue(id.toInt())));
    EXPECT_EQ(CellText(page->table, "caption"), "Клиенты CRM");
    planCard->close();
    EXPECT_EQ(conv->windowTitle(), "Конвертер Клиенты CRM");
    std::vector<TConverterField> stored;
    EXPECT_TRUE(ReadConverterFields(value("select xml from tbExchangePlanConverter where id = " + id), stored));
    EXPECT_EQ(stored, conv->fields());

    const int before = clients();
    conv->edMessageNumber->setText("первое");
    EXPECT_EQ(errorOf([&] { conv->convertClick(); }),
              "Номер сообщения \"первое\" должен быть целым неотрицательным числом.");
    EXPECT_EQ(QDir(inFolder()).entryList(QDir::Files), QStringList());
    conv->edMessageNumber->setText("1");
    const QString file = conv->convertClick();
    EXPECT_TRUE(file.startsWith("Exchange/Бухгалтерия/In/")) << file.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(server().dataDir()).filePath("files/" + file)));
    EXPECT_EQ(loadOnCard(), QString());
    EXPECT_EQ(lastRecv, "1");
    EXPECT_EQ(clients(), before + 2);
    EXPECT_EQ(value("select inn from tbClient where name = 'ООО Альфа & Ко'"), "7701000101");

    // The same message again, and the same rows as message 2: nothing new.
    EXPECT_EQ(loadOnCard(), QString());
    conv->edMessageNumber->setText("2");
    conv->convertClick();
    EXPECT_EQ(loadOnCard(), QString());
    EXPECT_EQ(clients(), before + 2);

    // Renamed over there, renamed here.
    outsideDatabase({"'CRM-1', 'ООО Альфа-Плюс', '7701000101'", "'CRM-2', 'ИП Сидоров', '7701000102'"});
    // The card keeps the rows of its last query, so the query has to run again to pick up the new
    // name.
    conv->execSqlClick();
    conv->edMessageNumber->setText("3");
    conv->convertClick();
    EXPECT_EQ(loadOnCard(), QString());
    EXPECT_EQ(lastRecv, "3");
    EXPECT_EQ(clients(), before + 2);
    // An update shows in three places: the count is unchanged, the new name stands with the old
    // INN, and the old name is gone.
    EXPECT_EQ(value("select count(*) from tbClient where name = 'ООО Альфа-Плюс' and inn = '7701000101'"), "1");
    EXPECT_EQ(value("select count(*) from tbClient where name = 'ООО Альфа & Ко'"), "0");
    conv->close();
}

TEST_F(ExchangeConverterEndToEnd, ABrokenRecordInOneTransactionLeavesNothingAndTheCardSaysWhy)
{
    // One transaction covers the whole message. recvNumber starts at 0 and the message is number
    // 5, so a number stored in spite of the failure would show.
    RunSQL(admin, "update tbExchangePlan set oneTransaction = 1, recvNumber = 0 where id = 1");
    TfmExchangePlanConverter* conv = openConverter("14400");
    ASSERT_TRUE(conv);
    // The first row is good and the second has an INN of 20 characters, too long for its column.
    // In one transaction the good row must go together with the bad one.
    QApplication::clipboard()->setText("TX-1\tПервый\t7701000201\r\nTX-2\tВторой\t12345678901234567890\r\n");
    conv->pasteClick();
    ASSERT_EQ(conv->data().rows.size(), 2u);
    EXPECT_EQ(conv->grData->model()->headerData(2, Qt::Horizontal).toString(), "3");
    // The paste names its columns f0, f1...; the user gives them the plan's names.
    EXPECT_EQ(conv->fields(), (std::vector<TConverterField>{{1, 1, "f0"}, {2, 1, "f1"}, {3, 1, "f2"}}));
    conv->setFields({{1, 1, "Ref"}, {2, 1, "Name"}, {3, 1, "INN"}});
    type(conv->edElementRoot, "Client");
    conv->edMessageNumber->setText("5");
    const QString file = conv->convertClick();
    const int before = clients();
    const QString error = loadOnCard();
    EXPECT_TRUE(error.startsWith("Файл \"" + QFileInfo(file).fileName() + "\", строка ")) << error.toStdString();
    EXPECT_TRUE(error.contains("string right truncation")) << error.toStdString();
    EXPECT_EQ(clients(), before);
    EXPECT_EQ(value("select recvNumber from tbExchangePlan where id = 1"), "0");
    QFile::remove(QDir(server().dataDir()).filePath("files/" + file));
    RunSQL(admin, "update tbExchangePlan set oneTransaction = 0 where id = 1");
    // cancel() drops the record's edits. The changed field list may still raise the question about
    // saving, and idNo answers it without writing.
    conv->table.cancel();
    prompt.answer(idNo);
    conv->close();
}

TEST_F(ExchangeConverterEndToEnd, TwoMessagesOfOneSecondAreTwoFilesAndATemplateWithoutTheTagWritesNone)
{
    // With the time standing still both messages would be named 2026_12_01_09_00_00.xml, and the
    // second has to step aside with _1. TearDown() puts the clock back.
    TfmExchangePlanConverter::clock() = [] { return QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)); };
    TfmExchangePlanConverter* conv = openConverter("14400");
    ASSERT_TRUE(conv);
    QApplication::clipboard()->setText("A-1\tПервый");
    conv->pasteClick();
    // A clipboard far too wide is refused with the reason; the table pasted
    // before stays.
    QApplication::clipboard()->setText("B-1\r\n" + QString(100000, QLatin1Char('\t')) + "x\r\nB-2\r\n");
    conv->btPaste->click();
    EXPECT_EQ(prompt.lastQuestion().text, "В строке 2 вставленной таблицы 100001 столбцов, а допускается не более "
                                          "1000. Таблица не вставлена.");
    ASSERT_EQ(conv->data().rows.size(), 1u);
    EXPECT_EQ(conv->data().columnCount(), 2);
    EXPECT_EQ(conv->grData->model()->columnCount(), 2);
    // "Заполнить список" asks first; the new list is the user's change.
    conv->setFields({{2, 1, "Name"}});
    prompt.answer(idCancel);
    conv->fillListClick();
    EXPECT_EQ(prompt.lastQuestion().text, "Перед заполнением список экспортируемых полей будет очищен.");
    EXPECT_EQ(conv->fields(), (std::vector<TConverterField>{{2, 1, "Name"}}));
    EXPECT_FALSE(conv->dirty());
    prompt.answer(idOk);
    conv->fillListClick();
    // The list is rebuilt from the pasted columns: both come back ticked as f0 and f1, and the
    // node Name is lost.
    EXPECT_EQ(conv->fields(), (std::vector<TConverterField>{{1, 1, "f0"}, {2, 1, "f1"}}));
    EXPECT_TRUE(conv->dirty());
    // The plan's own card, from its button.
    const size_t plans = fi("fiExchangePlanCard")->openForms().size();
    conv->openPlan();
    ASSERT_EQ(fi("fiExchangePlanCard")->openForms().size(), plans + 1);
    if (TfmCard* planCard = loaded(lastForm<TfmCard>(fi("fiExchangePlanCard"))))
        planCard->close();
    type(conv->edElementRoot, "Payment");
    // Far below what the plan received: the loading will pass them over.
    conv->edMessageNumber->setText("0");
    const QString first = conv->convertClick();
    const QString second = conv->convertClick();
    EXPECT_EQ(first, "Exchange/Бухгалтерия/In/2026_12_01_09_00_00.xml");
    EXPECT_EQ(second, "Exchange/Бухгалтерия/In/2026_12_01_09_00_00_1.xml");
    // Removing each file proves that it was written and leaves the folder empty for the check
    // after the next refusal.
    for (const QString& f : {first, second})
        EXPECT_TRUE(QFile::remove(QDir(server().dataDir()).filePath("files/" + f))) << f.toStdString();

    // The template is changed behind an open converter card, so the refusal also shows that the
    // conversion takes the template as it is stored now. The second replacement restores the tag
    // for whoever uses plan 1 next.
    RunSQL(admin, "update tbExchangePlan set fileTemplate = replace(fileTemplate, '#Message#', '#Body#') where id = 1");
    EXPECT_EQ(errorOf([&] { conv->convertClick(); }),
              "Шаблон файла в плане обмена не содержит подстроку \"#message#\".");
    EXPECT_EQ(QDir(inFolder()).entryList(QDir::Files), QStringList());
    RunSQL(admin, "update tbExchangePlan set fileTemplate = replace(fileTemplate, '#Body#', '#Message#') where id = 1");
    conv->table.cancel();
    prompt.answer(idNo);
    conv->close();
}

TEST_F(ExchangeConverterEndToEnd, OnlyTickingABoxIsAChangeToAskAbout)
{
    RunSQL(admin, "update tbExchangePlanConverter set xml = '<root><f><id>1</id><export>1</export><node>Ref</node>"
                  "</f><f><id>2</id><export>1</export><node>Sum</node></f></root>' where id = 14400");
    // Opened and closed untouched: no question.
    TfmExchangePlanConverter* conv = openConverter("14400");
    ASSERT_TRUE(conv);
    ASSERT_EQ(conv->grFields->rowCount(), 2);
    EXPECT_FALSE(conv->hasChanges());
    // Questions are cleared first, so an empty list means that closing itself asked nothing.
    prompt.clear();
    conv->close();
    EXPECT_TRUE(prompt.questions().isEmpty());

    conv = openConverter("14400");
    ASSERT_TRUE(conv);
    // Column 0 holds the tick for export, and row 1 is the field Sum.
    conv->grFields->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(conv->dirty());
    // close() may destroy the card, so its survival after idCancel is read through a guarded
    // pointer and not through conv.
    QPointer<TfmExchangePlanConverter> guard(conv);
    prompt.answer(idCancel);
    conv->close();
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения в карточке \"Конвертер Оплаты из банка\"?");
    ASSERT_TRUE(guard);
    prompt.answer(idYes);
    conv->close();
    EXPECT_EQ(value("select xml from tbExchangePlanConverter where id = 14400"),
              WriteConverterFields({{1, 1, "Ref"}, {2, 0, "Sum"}}));

    // OK saves and closes without asking about what it has just saved.
    conv = openConverter("14400");
    ASSERT_TRUE(conv);
    conv->grFields->item(1, 0)->setCheckState(Qt::Checked);
    prompt.clear();
    QPointer<TfmExchangePlanConverter> saved(conv);
    conv->btOk->click();
    // A form that goes by deleteLater() is destroyed only when its deferred event is handled, and
    // no event loop runs here to do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
    EXPECT_TRUE(!saved || !saved->isVisible());
    EXPECT_EQ(value("select xml from tbExchangePlanConverter where id = 14400"),
              WriteConverterFields({{1, 1, "Ref"}, {2, 1, "Sum"}}));

    // A row deleted by hand is a change too; a stored list that does not read
    // opens empty with a warning.
    RunSQL(admin, "update tbExchangePlanConverter set xml = '<root><f><id>1' where id = 14400");
    prompt.clear();
    conv = openConverter("14400");
    ASSERT_TRUE(conv);
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранённый список экспортируемых полей не прочитан: список пуст.");
    EXPECT_EQ(conv->grFields->rowCount(), 0);
    conv->setFields({{1, 1, "a"}, {2, 1, "b"}});
    EXPECT_FALSE(conv->dirty());
    // Filling the list by setFields() is no change, while deleting a row is one.
    conv->deleteFieldRow(0);
    EXPECT_TRUE(conv->dirty());
    prompt.answer(idNo);
    conv->close();
}

} // namespace
