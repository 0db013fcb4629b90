// The tool bars of lists, cards, their pages and registers: every command
// shows a picture from the icon theme with its caption as the tip, and the
// caption stays beside the picture only on the drop-downs and state buttons
// a user reads.

#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/forms/frTreeList.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include "core/connection/AccessValidator.h"
#include "core/data/Field.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace zx;

namespace {

// What each command of a bar looks like; failures name the command.
void expectDecorated(const QToolBar* bar, const QStringList& withText)
{
    // A fatal assertion in this helper returns only from the helper, so a missing bar is recorded
    // as a failure and the calling test goes on to its next check.
    ASSERT_NE(bar, nullptr);
    int commands = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        ++commands;
        const QString name = action->objectName();
        SCOPED_TRACE(name.toStdString() + " \"" + action->text().toStdString() + "\"");
        EXPECT_FALSE(name.isEmpty());
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        // A button placed on the bar as a widget of its own does not have the bar's action as its
        // default action, so its picture and tip are read from the button. A plain command's come
        // from the action. The tip is compared with the action's text either way.
        const bool ownButton = button->defaultAction() != action;
        const QIcon icon = ownButton ? button->icon() : action->icon();
        EXPECT_FALSE(icon.isNull());
        // An icon can be non-null and still have nothing to draw, so it is also rendered at 16 by
        // 16.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
        const QString tip = ownButton ? button->toolTip() : action->toolTip();
        // A command waiting for a later subsystem is greyed and says so instead.
        if (action->isEnabled() || tip != QStringLiteral("Не реализовано в этой версии"))
            EXPECT_EQ(tip, action->text());
        EXPECT_EQ(button->toolButtonStyle(),
                  withText.contains(name) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    // Without this an empty bar would pass, as the loop would have nothing to check. Separators
    // are not counted, so at least four real commands are needed.
    EXPECT_GT(commands, 3);
}

// Gives each test a manager whose settings file sits in a temporary directory, plus in-memory
// rights and a login on the shared access validator. The validator outlives the fixture, so both
// are taken back in TearDown.
class CommandBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but TearDown still runs, so the clean-up has to
        // cope with a manager and forms that were never created.
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        accessValidator().setTbAccess(&rights);
        accessValidator().setLogin(QStringLiteral("Admin"));
    }
    void TearDown() override
    {
        // The forms go first, while the manager they were created under still exists. The
        // validator then drops its pointer to rights before that member is destroyed.
        list.reset();
        if (card)
            delete card.data();
        manager.reset();
        TfmManager::unregisterFormClass(QStringLiteral("TfmCard"));
        accessValidator().setTbAccess(nullptr);
        accessValidator().setLogin(QString());
        // No event loop runs between tests, so objects queued with deleteLater are destroyed here
        // instead of lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TMemoryRightsTable rights;
    std::unique_ptr<TfmTable> list;
    // Becomes null by itself if the card is destroyed elsewhere, which keeps TearDown from
    // deleting it twice.
    QPointer<TfmCard> card;
};

TEST_F(CommandBars, ListCommandsShowPicturesAndOnlyTheActionsMenuItsCaption)
{
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiGoods"));
    fi->FormClass = QLatin1String(TfmTable::kFormClass);
    fi->OnFormCreate = [](TFmCreateArgs& a) {
        TSelection& sel = *a.sel;
        sel.tableName = QStringLiteral("tbNomenclature");
        sel.from = QStringLiteral("tbNomenclature Main");
        sel.treeMode = true;
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.parent_id"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"));
        // The unchecked cast holds because FormClass above names the TfmTable class.
        static_cast<TfmTable*>(a.fm)->addAction(QStringLiteral("Пересчитать"), false, nullptr, -1);
    };
    // create(nullptr) is not handed the interface, so the request on the manager has to be filled
    // in before the call.
    manager->request().requestInterface = fi;
    manager->request().requestModal = false;
    list.reset(TfmTable::create(nullptr));
    ASSERT_TRUE(list);
    list->Timer->stop();
    expectDecorated(list->toolBar, {QStringLiteral("mnAction")});
    // The grid's and the tree's menus carry the same pictures.
    for (QAction* item : list->pmGrid->actions())
        EXPECT_FALSE(item->icon().isNull()) << item->objectName().toStdString();
}

TEST_F(CommandBars, CardAndItsPagesShowPicturesWithTheirStateButtonsCaptioned)
{
    TfmCard::registerClass();
    TfmCard::setConnection(nullptr);
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiTestCard"));
    fi->FormClass = QStringLiteral("TfmCard");
    fi->Caption = QStringLiteral("Документ ^docNo");
    // Both pointers are set inside OnFormCreate, so the later null checks also show that the
    // callback ran. The callback captures these locals by reference and must not run after the
    // test body ends.
    TfrCard* cardPage = nullptr;
    TfrMemo* memoPage = nullptr;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        auto* c = qobject_cast<TfmCard*>(a.fm);
        a.sel->from = QStringLiteral("tdDoc Main");
        a.sel->tableName = QStringLiteral("tdDoc");
        for (const char* f : {"id", "isDeleted", "isActual", "docNo", "note"})
            a.sel->addCol(QStringLiteral("Main.") + QLatin1String(f), QString(), QLatin1String(f));
        c->addField(QStringLiteral("docNo"), QStringLiteral("Номер"), QString(), nullptr, false);
        cardPage = c->addCardPage(QStringLiteral("Реквизиты"));
        memoPage = c->addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
    };
    // The cast yields null for a form of another class, so the next assertion covers both a failed
    // open and a wrong type.
    card = qobject_cast<TfmCard*>(fi->open({}, QStringLiteral("-1"), false));
    ASSERT_TRUE(card);
    card->Timer.stop();
    expectDecorated(card->topToolBar,
                    {QStringLiteral("mnIsActual"), QStringLiteral("mnAttachment"), QStringLiteral("mnAction")});
    ASSERT_NE(cardPage, nullptr);
    expectDecorated(cardPage->toolBar, {QStringLiteral("mnAction")});
    ASSERT_NE(memoPage, nullptr);
    expectDecorated(memoPage->toolBar, {});
}

TEST_F(CommandBars, TableAndTreeListPagesShowPicturesAlsoInTheirRightButtonMenus)
{
    // The host must be declared before the pages: locals are destroyed in reverse order, so each
    // page leaves its parent first. The other way round, the host would try to delete children
    // that live on the stack.
    QWidget host;
    TfrTable table(&host);
    expectDecorated(table.toolBar, {QStringLiteral("mnAction")});
    TfrTreeList tree(&host);
    expectDecorated(tree.toolBar, {QStringLiteral("mnAction")});
    // The right-button menus mirror the record commands with their pictures.
    for (TfrPage* page : {static_cast<TfrPage*>(&table), static_cast<TfrPage*>(&tree)}) {
        // An empty menu would let the icon loop below pass without checking anything.
        ASSERT_FALSE(page->popupMenu->actions().isEmpty());
        for (QAction* item : page->popupMenu->actions())
            EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }
}

TEST_F(CommandBars, RegisterCommandsShowPictures)
{
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiRegForm"));
    fi->OnFormCreate = [](TFmCreateArgs& a) {
        auto* reg = static_cast<TfmReg*>(a.fm);
        reg->sourceTable = QStringLiteral("tbRegTest");
        reg->addDimensions(QStringLiteral("firm_id"));
        reg->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                         QStringLiteral("Количество"));
    };
    std::unique_ptr<TfmReg> reg = TfmReg::create(fi, nullptr);
    ASSERT_TRUE(reg);
    // If the register has no tool bar, findChild returns null and the helper's first assertion
    // reports it. The empty list means that no button may show its caption.
    expectDecorated(reg->findChild<QToolBar*>(), {});
}

} // namespace
