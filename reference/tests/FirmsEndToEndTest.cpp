// Firms on zx-server through the main window's forms: the list and card a
// limited login sees, the card's pages of accounts and subdivisions that make
// and open their records on their own cards, and the service credentials that
// never show in clear.

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/Cover.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "reference/FirmInterfaces.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Works the firm list and the firm card through their real forms, then compares the forms' tables,
// the recorded prompts and, where something is saved, the database. Each test puts a scripted
// prompt service in place before it builds the main window, so messages are recorded and can be
// checked. FirmAccountCard makes sure an accounts card interface exists, and FirmCardOpenings
// swaps the form class of that interface and the subdivision one to record how they are opened.
// FirmAccountCard therefore has to be created first where both are used.
ZX_SUITE_LABELS(FirmsEndToEnd, "e2e");
ZX_SUITE_LABELS(FirmPagesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kSaveFirmBeforeAccount =
    QStringLiteral("Перед созданием счета необходимо сохранить карточку организации.");
const QString kSaveFirmBeforeSubdivision =
    QStringLiteral("Перед созданием подразделения необходимо сохранить карточку организации.");

// Serves accounts and subdivisions as well as firms, since it reads nothing but "id". It walks the
// table to its end, so a caller that needs a certain record must locate it afterwards. The ids are
// sorted as text, which would put "10" before "2".
QStringList firmIds(TDataSet& t)
{
    QStringList ids;
    for (t.first(); !t.eof(); t.next())
        ids << CellText(t, "id");
    ids.sort();
    return ids;
}

// Returns null when the page's frame is not a TfrTable, so callers assert the result before using
// it.
TfrTable* firmPage(TfmCard& card, const QString& caption)
{
    return qobject_cast<TfrTable*>(card.getFrameByPage(caption));
}

// The accounts card of the money directories, or a plain card over the same
// table where this build has none yet: the firm card's page makes and opens
// accounts through whichever is there.
class FirmAccountCard {
public:
    FirmAccountCard()
    {
        // An interface that is already registered is left alone and m_standIn stays null. That
        // null is what standIn() reports.
        if (TfmManager::findFmInterface(QStringLiteral("fiOrgBankAccountCard")))
            return;
        m_standIn = NewCardInterface(&m_owner, QStringLiteral("fiOrgBankAccountCard"),
                                     QStringLiteral("Банковский счет ^name"), QStringLiteral("Новый банковский счет"));
        m_standIn->OnFormCreate = [](TFmCreateArgs& a) {
            TCover c = getCover(a.sel, a.fm);
            c.setTable(QStringLiteral("tbBankAccount"));
            c.setFrom(QStringLiteral("tbBankAccount Main"));
            const QString posted = QStringLiteral("*");
            c.addCol(QStringLiteral("Main.id"));
            c.addCol(QStringLiteral("Main.isDeleted"), QString(), posted);
            c.addCol(QStringLiteral("Main.accountNumber"), QString(), posted).AddField(QStringLiteral("Номер счета"));
            c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), posted)
                .AddField(QStringLiteral("Организация"));
            c.addModalCol(QStringLiteral("currency_id tbCurrency id name"), QString(), posted);
            c.addModalCol(QStringLiteral("Main.bank_id tbBank id name"), QString(), posted);
            c.addCol(QStringLiteral("Main.name"), QString(), posted);
        };
    }
    // Whether the card is the test's own.
    bool standIn() const { return m_standIn != nullptr; }

private:
    QObject m_owner;
    TFmInterface* m_standIn = nullptr;
};

// Each card's opening as the menu handlers requested it; a modal one ends at
// once. The two dependent cards are replaced by it while it lives.
class FirmCardOpenings {
public:
    struct TOpening {
        QString fiName;
        QString key;
        bool modal;
    };

    // Both interfaces must already be registered, because each one found is used at once.
    FirmCardOpenings()
    {
        // The factory keeps this object's address, so the recorder must stay where it is until its
        // destructor unregisters the class.
        TfmManager::registerFormClass(kClass, [this] {
            // The factory receives no arguments. What was asked for is read from the manager's
            // current request while the form is being made.
            const TOpenRequest& r = TFmInterface::fmManager()->request();
            openings.push_back(
                {r.requestInterface ? r.requestInterface->objectName() : QString(), r.requestKey, r.requestModal});
            // A bare widget takes the card's place, so an opening is recorded without any card
            // being loaded.
            auto* form = new QWidget;
            // The form is not on screen yet, so hiding it here would come too early. A zero timer
            // fires once the modal loop runs, and hiding the window then ends that loop. With the
            // form as context, the timer is dropped if the form is destroyed first.
            if (r.requestModal)
                QTimer::singleShot(0, form, &QWidget::hide);
            return form;
        });
        for (const char* name : {"fiOrgBankAccountCard", "fiSubdivisionCard"}) {
            TFmInterface* fi = TfmManager::findFmInterface(QLatin1String(name));
            // The old class name is saved before the next line overwrites it, for the destructor
            // to put back.
            m_classes.push_back({fi, fi->FormClass});
            fi->FormClass = kClass;
        }
    }
    ~FirmCardOpenings()
    {
        for (const auto& [fi, formClass] : m_classes)
            if (fi)
                fi->FormClass = formClass;
        TfmManager::unregisterFormClass(kClass);
    }

    std::vector<TOpening> openings;

private:
    const QString kClass = QStringLiteral("TfmFirmPageOpeningStandIn");
    std::vector<std::pair<QPointer<TFmInterface>, QString>> m_classes;
};

} // namespace

// Reads the demo firms only: the shared server.
class FirmsEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { shareServer(); }
};

// The first login sees both firms, which proves that the second firm exists. Without that half, a
// list holding only firm 1 would say nothing about the limited login.
TEST_F(FirmsEndToEnd, ALoginLimitedToTheFirstFirmSeesOnlyItInTheListAndInTheCards)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    {
        // The surrounding braces destroy this main window before the limited login's window is
        // built.
        TfmMain main(context);
        main.show();
        main.mainMenu()->item(QStringLiteral("mnFirm"))->trigger();
        TfmTable* list = lastForm<TfmTable>(fi("fiFirm"));
        ASSERT_TRUE(list);
        // The list fills after the window opens, so the test keeps the event loop running until
        // the table is active, for at most 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
        EXPECT_EQ(firmIds(list->table), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(2)));
        EXPECT_EQ(CellText(list->table, "taxationMode"), QStringLiteral("Упрощённая (доходы)"));
        EXPECT_EQ(CellText(list->table, "fullName"),
                  QStringLiteral("Индивидуальный предприниматель Петров Сергей Николаевич"));
    }

    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    // The window works on the login's context, so the login is declared first and outlives it.
    TfmMain main(petrova->context);
    main.show();
    main.mainMenu()->item(QStringLiteral("mnFirm"))->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiFirm"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    EXPECT_EQ(firmIds(list->table), QStringList{QStringLiteral("1")});

    // The card of the other firm finds no record and closes.
    fi("fiFirmCard")->open({}, QStringLiteral("2"), false);
    QPointer<TfmCard> other = lastForm<TfmCard>(fi("fiFirmCard"));
    // The wait ends when the card is gone or when its first load is over. A card that wrongly
    // loads the firm thus fails at the next check instead of using up the whole timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other || !other->firstLoad; }, 20000));
    EXPECT_FALSE(other) << "the card closes";
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
}

TEST_F(FirmsEndToEnd, TheCardShowsItsFirmsAccountsAndSubdivisionsAndKeepsItsCredentialsMasked)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiFirmCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Организация \"ООО «Вендинг»\""));
    EXPECT_EQ(CellText(card->table, "taxationMode"), QStringLiteral("Общая"));
    EXPECT_EQ(CellText(card->table, "default_ndsRate"), QStringLiteral("НДС 20%"));
    // Accounts of the firm only: not the other firm's, not the clients'.
    TfrTable* accounts = firmPage(*card, TFirmInterfaces::pageAccounts());
    TfrTable* subdivisions = firmPage(*card, TFirmInterfaces::pageSubdivisions());
    ASSERT_TRUE(accounts && subdivisions);
    EXPECT_EQ(firmIds(accounts->table), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(firmIds(subdivisions->table), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    for (TfrTable* page : {accounts, subdivisions}) {
        // Rows can be added from these pages but not deleted or copied, and the grids are not
        // editable in place. Changes to a row go through its own card.
        EXPECT_TRUE(page->mnInsert->isVisible());
        EXPECT_FALSE(page->mnDelete->isVisible());
        EXPECT_FALSE(page->mnCopyRec->isVisible());
        EXPECT_FALSE(page->gridEditing());
    }

    auto* other = qobject_cast<TfrCard*>(card->getFrameByPage(TFirmInterfaces::pageOther()));
    ASSERT_TRUE(other);
    const TInspectorModel* rows = other->cardEdit->inspectorModel();
    // data() without a role asks for the display text, so this returns what the row shows and not
    // what the record holds.
    const auto shown = [&](const char* field) {
        return rows->indexOfRow(rows->rowByFieldName(QLatin1String(field))).data().toString();
    };
    const QString token = QStringLiteral("vdt-7f3a9c1e52b84d06");
    const QString secret = QStringLiteral("sk_live_4e8b1d9a2c");
    // The mask has one asterisk for each character of the value, so the expected text is built
    // from the value's length.
    EXPECT_EQ(shown("vendista_token"), QString(token.size(), u'*'));
    EXPECT_EQ(shown("sbp_webmoney_secret_key"), QString(secret.size(), u'*'));
    EXPECT_EQ(shown("checkbox_password"), QStringLiteral("Kassa-2025")) << "not a masked row";
    EXPECT_EQ(shown("sbp_webmoney_pos_id"), QStringLiteral("POS-000172"));
    EXPECT_EQ(CellText(card->table, "vendista_token"), token) << "the record holds it as it is";

    // The page's copy and the editors keep the secrets.
    QGuiApplication::clipboard()->clear();
    other->mnCopyCard->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    // A copied row is its caption, a tab and the shown value. The masked row must be present in
    // that form; checking only that the secrets are absent would also pass on an empty clipboard.
    EXPECT_TRUE(copied.contains(QStringLiteral("Секретный ключ\t") + QString(secret.size(), u'*'))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(token) || copied.contains(secret)) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("Kassa-2025")));

    const int tokenRow = rows->rowByFieldName(QStringLiteral("vendista_token"));
    const int secretRow = rows->rowByFieldName(QStringLiteral("sbp_webmoney_secret_key"));
    QStyleOptionViewItem option;
    // Asks the row's delegate for an editor directly, without putting the grid into editing. The
    // caller owns the widget and destroys it before the viewport that is its parent.
    const auto editor = [&](int row) {
        return std::unique_ptr<QWidget>(other->cardEdit->rowDelegate(row)->createEditor(
            other->cardEdit->viewport(), option, rows->indexOfRow(row)));
    };
    {
        std::unique_ptr<QWidget> secretEditor = editor(secretRow);
        QLineEdit* secretEdit = TEditorDelegate::lineEditOf(secretEditor.get());
        ASSERT_TRUE(secretEdit);
        // The editor is filled by this separate call. Without it there might be no text to mask
        // and the length comparison below would mean nothing.
        other->cardEdit->rowDelegate(secretRow)->setEditorData(secretEditor.get(), rows->indexOfRow(secretRow));
        EXPECT_EQ(secretEdit->echoMode(), QLineEdit::Password);
        // displayText() returns the characters as the field shows them, so the editor has to use
        // the same asterisk as the row.
        EXPECT_EQ(secretEdit->displayText(), QString(secret.size(), u'*'));
    }

    // The token's button waits for the sales subsystem's dialog.
    const QString dialog = QLatin1String(TFirmInterfaces::kVendistaTokenDialog);
    // The disabled state checked next depends on the dialog being unregistered, so the test stops
    // here if something has registered it.
    ASSERT_FALSE(TAvailability::dialogAvailable(dialog));
    {
        std::unique_ptr<QWidget> tokenEditor = editor(tokenRow);
        auto* buttons = qobject_cast<TButtonEdit*>(tokenEditor.get());
        ASSERT_TRUE(buttons) << "a button row";
        EXPECT_EQ(buttons->lineEdit()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(buttons->button(0)->isEnabled());
        EXPECT_EQ(buttons->button(0)->toolTip(), TAvailability::notImplementedTip());
    }
    // Calls the click handler directly, past the disabled button. The command itself must refuse
    // too, with the same text as the tooltip.
    EXPECT_EQ(errorOf([&] { other->rowButtonClick(tokenRow, 0); }), TAvailability::notImplementedTip());

    TAvailability::registerDialog(dialog);
    // Registration is shared by the whole program. The guard undoes it even when an ASSERT below
    // returns early, so later tests find the dialog unavailable again.
    const auto forget = qScopeGuard([&] { TAvailability::unregisterDialog(dialog); });
    QStringList pressed;
    TFmInterface* firmCard = fi("fiFirmCard");
    // The handler is copied before it is replaced, and the guard below puts it back on every way
    // out of the test.
    const TFmInterface::TEvent<TFmButtonColumnArgs> own = firmCard->OnButtonColumnClick;
    const auto restore = qScopeGuard([&] { firmCard->OnButtonColumnClick = own; });
    firmCard->OnButtonColumnClick = [&](TFmButtonColumnArgs& a) { pressed << a.fieldName; };
    {
        // A new editor is made after the registration, and this time its button must be enabled.
        std::unique_ptr<QWidget> tokenEditor = editor(tokenRow);
        auto* buttons = qobject_cast<TButtonEdit*>(tokenEditor.get());
        ASSERT_TRUE(buttons);
        EXPECT_TRUE(buttons->button(0)->isEnabled());
    }
    // An empty text means the click raised no error. The next check shows that it reached the
    // handler with the row's field name.
    EXPECT_EQ(errorOf([&] { other->rowButtonClick(tokenRow, 0); }), QString());
    EXPECT_EQ(pressed, QStringList{QStringLiteral("vendista_token")}) << "the sales subsystem's handler has it";
    // Drops any edit still open on the firm instead of posting it, because other tests read the
    // same server.
    card->table.cancel();
}

TEST_F(FirmsEndToEnd, EditingOnAPageOpensTheRowsCardModallyExactlyFromAModalFirmCard)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    // Declared before the recorder and so destroyed after it: the recorder restores the form
    // classes while this interface still exists.
    FirmAccountCard accountCard;
    FirmCardOpenings recorded;
    // Runs once on an ordinary firm card and once on a modal one. A failed ASSERT in here leaves
    // only the lambda, and the count of four openings below then stops the test.
    const auto editBoth = [&](TfmCard& card) {
        TfrTable* accounts = firmPage(card, TFirmInterfaces::pageAccounts());
        TfrTable* subdivisions = firmPage(card, TFirmInterfaces::pageSubdivisions());
        ASSERT_TRUE(accounts && subdivisions);
        // Account 2 and subdivision 1 have different keys, so a handler that mixed up the two
        // pages would record the wrong one.
        ASSERT_TRUE(accounts->table.locate(QStringLiteral("id"), TJValue(2)));
        ASSERT_TRUE(subdivisions->table.locate(QStringLiteral("id"), TJValue(1)));
        accounts->editClick();
        subdivisions->editClick();
    };

    TfmCard* window = openCard("fiFirmCard", QStringLiteral("1"));
    ASSERT_TRUE(window);
    editBoth(*window);

    ASSERT_TRUE(inModalCard("fiFirmCard", QStringLiteral("1"), editBoth));

    ASSERT_EQ(recorded.openings.size(), 4u);
    // The openings come in call order: account 2 and subdivision 1 from the ordinary card, then
    // the same two from the modal card. Even positions are therefore accounts, and positions 2 and
    // 3 must be modal.
    for (size_t i = 0; i < 4; ++i) {
        const bool account = i % 2 == 0;
        EXPECT_EQ(recorded.openings[i].fiName,
                  account ? QStringLiteral("fiOrgBankAccountCard") : QStringLiteral("fiSubdivisionCard"))
            << i;
        EXPECT_EQ(recorded.openings[i].key, account ? QStringLiteral("2") : QStringLiteral("1")) << i;
        EXPECT_EQ(recorded.openings[i].modal, i >= 2) << i;
    }

    // A firm with no accounts and no subdivisions: the handler leaves the
    // command to the framework.
    TfmCard* empty = openCard("fiFirmCard", QString());
    ASSERT_TRUE(empty);
    for (const QString& page : {TFirmInterfaces::pageAccounts(), TFirmInterfaces::pageSubdivisions()}) {
        TJTable* rows = CardPageTable(*empty, page);
        ASSERT_TRUE(rows);
        ASSERT_TRUE(rows->isEmpty());
        // False means the handler did not take the command. With no current row there is no key to
        // open a card with.
        EXPECT_FALSE(fi("fiFirmCard")->doMenuEdit(empty, rows)) << page.toStdString();
    }
    // The header is no page of accounts or subdivisions.
    EXPECT_FALSE(fi("fiFirmCard")->doMenuEdit(empty, &empty->table));
    EXPECT_FALSE(fi("fiFirmCard")->doMenuInsert(empty, &empty->table));
    // The count has not moved since the loop above, so none of the refused commands opened a card
    // on the way.
    EXPECT_EQ(recorded.openings.size(), 4u);
    EXPECT_TRUE(prompt.questions().isEmpty());
    empty->table.cancel();
}

// Saves firms, subdivisions and accounts: a server of its own.
class FirmPagesEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

// The steps build on one another: the firm must be saved before a subdivision or an account can
// refer to it, and both inserts are tried before and after that save to show the difference.
TEST_F(FirmPagesEndToEnd, ANewFirmAsksToBeSavedBeforeItsAccountsAndSubdivisionsThenFillsItselfIn)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    FirmAccountCard accountCard;
    TfmCard* card = openCard("fiFirmCard", QString());
    ASSERT_TRUE(card);
    TfrTable* accounts = firmPage(*card, TFirmInterfaces::pageAccounts());
    TfrTable* subdivisions = firmPage(*card, TFirmInterfaces::pageSubdivisions());
    ASSERT_TRUE(accounts && subdivisions);

    accounts->insertClick();
    subdivisions->insertClick();
    // Fatal, because the checks below index both questions. Their order is that of the two clicks.
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.questions()[0].kind, TPromptKind::Info);
    EXPECT_EQ(prompt.questions()[0].text, kSaveFirmBeforeAccount);
    EXPECT_EQ(prompt.questions()[1].kind, TPromptKind::Info);
    EXPECT_EQ(prompt.questions()[1].text, kSaveFirmBeforeSubdivision);
    EXPECT_TRUE(fi("fiOrgBankAccountCard")->openForms().empty());
    EXPECT_TRUE(fi("fiSubdivisionCard")->openForms().empty());
    EXPECT_EQ(accounts->table.recordCount(), 0) << "and no row in the grids either";
    EXPECT_EQ(subdivisions->table.recordCount(), 0);

    setField(card->table, "name", TJValue(QStringLiteral("ООО «Кофе-Пойнт»")));
    card->apply(true);
    // The id is fetched from the database by the firm's name and compared with the card's, which
    // shows that the card took over the id of the saved record.
    const QString firmId = value(QStringLiteral("select id from tbFirm where name = 'ООО «Кофе-Пойнт»'"));
    ASSERT_EQ(CellText(card->table, "id"), firmId);

    // A subdivision of the saved firm, made on its own card and saved there:
    // the page takes it in.
    subdivisions->insertClick();
    TfmCard* subdivision = loaded(lastForm<TfmCard>(fi("fiSubdivisionCard")));
    ASSERT_TRUE(subdivision);
    // Nothing in the test sets these two fields. The new card must receive both the firm's id and
    // its name from the page that opened it.
    EXPECT_EQ(CellText(subdivision->table, "firm_id"), firmId);
    EXPECT_EQ(CellText(subdivision->table, "firm"), QStringLiteral("ООО «Кофе-Пойнт»"));
    EXPECT_TRUE(TfmManager::envelopeOf(subdivision)) << "an ordinary window beside its firm's";
    setField(subdivision->table, "name", TJValue(QStringLiteral("Кофе-Пойнт, север")));
    subdivision->apply(true);
    const QString subdivisionId =
        value(QStringLiteral("select id from tbSubdivision where name = 'Кофе-Пойнт, север'"));
    EXPECT_EQ(value(QStringLiteral("select firm_id from tbSubdivision where id = ") + subdivisionId), firmId);
    // The test does not refresh the page itself: saving the subdivision's card has to bring the
    // row in. The page must hold exactly this one id.
    EXPECT_EQ(firmIds(subdivisions->table), QStringList{subdivisionId});
    // The id came back from the query as text, so it is converted to look up a numeric key.
    ASSERT_TRUE(subdivisions->table.locate(QStringLiteral("id"), TJValue(subdivisionId.toInt())));
    EXPECT_EQ(CellText(subdivisions->table, "name"), QStringLiteral("Кофе-Пойнт, север"));

    // An account the same way, through the accounts card.
    accounts->insertClick();
    TfmCard* account = loaded(lastForm<TfmCard>(fi("fiOrgBankAccountCard")));
    // The message says which of the two possible accounts cards was in use, since a failure may
    // have a different cause in each.
    ASSERT_TRUE(account) << (accountCard.standIn() ? "the test's stand-in" : "the money directories' card");
    EXPECT_EQ(CellText(account->table, "firm_id"), firmId);
    EXPECT_EQ(CellText(account->table, "firm"), QStringLiteral("ООО «Кофе-Пойнт»"));
    setField(account->table, "accountNumber", TJValue(QStringLiteral("40702810900000000777")));
    setField(account->table, "currency_id", TJValue(1));
    setField(account->table, "bank_id", TJValue(3));
    setField(account->table, "name", TJValue(QStringLiteral("Счёт Кофе-Пойнт")));
    account->apply(true);
    const QString accountId =
        value(QStringLiteral("select id from tbBankAccount where accountNumber = '40702810900000000777'"));
    EXPECT_EQ(value(QStringLiteral("select firm_id from tbBankAccount where id = ") + accountId), firmId);
    EXPECT_EQ(firmIds(accounts->table), QStringList{accountId});
    ASSERT_TRUE(accounts->table.locate(QStringLiteral("id"), TJValue(accountId.toInt())));
    EXPECT_EQ(CellText(accounts->table, "accountNumber"), QStringLiteral("40702810900000000777"));
    // The two are the refusals from the start of the test, so neither the saves nor the later
    // inserts raised a prompt.
    EXPECT_EQ(prompt.questions().size(), 2) << "no further message";
}
