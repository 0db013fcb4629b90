// Document references in the running program: a journal column names its
// document by the table's id in the schema and the record's id, and the main
// window's form manager turns that into the document's card.

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/CoverGUI.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"

#include "testsupport/ConnectionKit.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(DocumentLinksEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

class DocumentLinksEndToEnd : public MainWindowSuite {
protected:
    static void SetUpTestSuite()
    {
        startServer({
            "create table tdLinkDoc (id integer not null primary key, isDeleted integer default 0 not null, "
            "docNo varchar(20))",
            "create table tbLinkRow (id integer not null primary key, isDeleted integer default 0 not null, "
            "doc_table_id integer, doc_docId integer, doc_docNo varchar(20))",
            "insert into tbTable (name, caption, tableType_id) values ('tdLinkDoc', 'Документ ссылки', 3)",
            "insert into tdLinkDoc (id, docNo) values (7, 'Л-7')",
            "insert into tdLinkDoc (id, docNo) values (8, 'Л-8')",
            "insert into tbLinkRow (id, doc_table_id, doc_docId, doc_docNo) "
            "select 1, id, 7, 'Л-7' from tbTable where name = 'tdLinkDoc'",
        });
    }


    // The rows that name documents, with the journal column "doc", and the
    // card of the document table, named as the program names the cards of
    // documents.
    void makeInterfaces(QObject* owner)
    {
        fiLinks = new TFmInterface(owner, QStringLiteral("fiLinkRows"));
        fiLinks->FormClass = QLatin1String(TfmTable::kFormClass);
        fiLinks->Caption = utf8("Ссылки");
        fiLinks->OnFormCreate = [](TFmCreateArgs& a) {
            TCover cover = getCover(a.sel, a.fm);
            cover.setTable(QStringLiteral("tbLinkRow"));
            cover.setFrom(QStringLiteral("tbLinkRow Main"));
            cover.setOrderBy(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.id"));
            cover.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.doc_table_id"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.doc_docId"), QString(), QStringLiteral("*"));
            cover.addCol(QStringLiteral("Main.doc_docNo"), QStringLiteral("doc"), QStringLiteral("*"))
                .AddColumn(utf8("Документ"), QStringLiteral("Journ"));
        };
        fiCard = new TFmInterface(owner, QStringLiteral("fiLinkDocCard"));
        fiCard->FormClass = QStringLiteral("TfmCard");
        fiCard->Caption = utf8("Документ ^docNo");
        fiCard->OnFormCreate = [](TFmCreateArgs& a) {
            auto* card = qobject_cast<TfmCard*>(a.fm);
            a.sel->from = QStringLiteral("tdLinkDoc Main");
            a.sel->tableName = QStringLiteral("tdLinkDoc");
            a.sel->addCol(QStringLiteral("Main.id"));
            a.sel->addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("isDeleted"));
            a.sel->addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("docNo"));
            card->addField(QStringLiteral("docNo"), utf8("Номер"), QString(), nullptr, false);
        };
    }


    int linkedTableId() { return FirstRowText(admin, QStringLiteral("select id from tbTable where name = 'tdLinkDoc'")).toInt(); }

    TFmInterface* fiLinks = nullptr;
    TFmInterface* fiCard = nullptr;
};

TEST_F(DocumentLinksEndToEnd, TheJournalColumnsOpenButtonOpensTheDocumentsCard)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    makeInterfaces(&main);
    main.show();

    auto* list = qobject_cast<TfmTable*>(fiLinks->open({}, QString(), false));
    ASSERT_TRUE(list);
    QPointer<TfmTable> guard(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || (guard->table.active() && !guard->firstLoad); }, 20000));
    ASSERT_TRUE(guard);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(1)));
    int column = -1;
    for (int lc = 0; lc < list->gridLayout().columnCount(); ++lc)
        if (list->gridLayout().column(lc).fieldName == QLatin1String("doc"))
            column = lc;
    ASSERT_GE(column, 0);

    list->gridButtonClick(column, 1);
    auto* card = lastForm<TfmCard>(fiCard);
    ASSERT_TRUE(card) << "the document's card did not open";
    QPointer<TfmCard> cardGuard(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cardGuard || !cardGuard->firstLoad; }, 20000));
    ASSERT_TRUE(cardGuard);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("id"))->asInteger(), 7);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("docNo"))->asString(), utf8("Л-7"));
    // Opened from a document window, the card is a document window too.
    EXPECT_NE(TfmManager::envelopeOf(card), nullptr);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(DocumentLinksEndToEnd, TheManagerOpensADocumentByItsReference)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    makeInterfaces(&main);
    main.show();
    TfmManager* manager = TFmInterface::fmManager();
    ASSERT_TRUE(manager);
    const int tableId = linkedTableId();
    ASSERT_GT(tableId, 0);
    EXPECT_EQ(manager->TableNameById(tableId), QStringLiteral("tdLinkDoc"));
    // An id no table has names nothing, and opening it does nothing.
    EXPECT_TRUE(manager->TableNameById(999999).isEmpty());
    manager->openDocument(QStringLiteral("999999-8"), false);
    EXPECT_EQ(lastForm<TfmCard>(fiCard), nullptr);

    manager->openDocumentById(tableId, 8, false);
    auto* card = lastForm<TfmCard>(fiCard);
    ASSERT_TRUE(card);
    QPointer<TfmCard> cardGuard(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cardGuard || !cardGuard->firstLoad; }, 20000));
    ASSERT_TRUE(cardGuard);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("docNo"))->asString(), utf8("Л-8"));
}

} // namespace
