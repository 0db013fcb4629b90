// The Vendista token of a firm, fetched by zx-server from the simulated
// service for the demo's accounts: "office@vending.example" with password
// "Vn#2024&kofe" (the first firm's; its card holds the token the service
// issued it before) and the blocked "old-office@vending.example".

#include "core/data/DataSet.h"
#include "core/text/Prompt.h"
#include "core/connection/JClient.h"
#include "framework/base/Availability.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "reference/FirmInterfaces.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeCardSuite.h"
#include "trade/vendista/fmVendistaToken.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

ZX_SUITE_LABELS(VendistaTokenEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const QString kLogin = QStringLiteral("office@vending.example");
const QString kPassword = QStringLiteral("Vn#2024&kofe");

} // namespace

class VendistaTokenEndToEnd : public TradeCardSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    void SetUp() override
    {
        TradeCardSuite::SetUp();
        main = std::make_unique<TfmMain>(context);
        main->show();
        card = openCard("fiFirmCard", QStringLiteral("1"));
        ASSERT_TRUE(card);
        other = qobject_cast<TfrCard*>(card->getFrameByPage(TFirmInterfaces::pageOther()));
        ASSERT_TRUE(other);
        tokenRow = other->cardEdit->inspectorModel()->rowByFieldName(QStringLiteral("vendista_token"));
        ASSERT_GE(tokenRow, 0);
    }
    void TearDown() override
    {
        if (card) {
            card->table.cancel();
            card->close();
        }
        main.reset();
        TradeCardSuite::TearDown();
    }

    // Presses the row's button; work runs on the dialog as it comes up and
    // leaves it open or closes it. False when no dialog came.
    bool withDialog(const std::function<void(TfmVendistaToken&)>& work)
    {
        bool came = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TfmVendistaToken*>(QApplication::activeModalWidget());
            if (!d)
                return;
            came = true;
            work(*d);
            if (d->isVisible())
                d->reject();
        });
        other->rowButtonClick(tokenRow, 0);
        return came;
    }
    static void logIn(TfmVendistaToken& d, const QString& login, const QString& password)
    {
        d.edLogin->setText(login);
        d.edPassword->setText(password);
        d.btOk->click();
    }
    QString shown() const
    {
        const TInspectorModel* rows = other->cardEdit->inspectorModel();
        return rows->indexOfRow(tokenRow).data().toString();
    }
    QString liveToken() { return value(QStringLiteral("select token from tbSimVendistaToken where account_id = 1 and revoked_dt is null")); }
    QString storedToken() { return value(QStringLiteral("select vendista_token from tbFirm where id = 1")); }

    std::unique_ptr<TfmMain> main;
    TfmCard* card = nullptr;
    TfrCard* other = nullptr;
    int tokenRow = -1;
};

// The token goes into the edited card, masked, and is stored by the card's
// own save; a second login stores a new one and the service revokes the old.
TEST_F(VendistaTokenEndToEnd, TheAccountsTokenGoesIntoTheCardAndASecondLoginReplacesIt)
{
    EXPECT_TRUE(TAvailability::dialogAvailable(QLatin1String(TFirmInterfaces::kVendistaTokenDialog)));
    const QString demo = storedToken();
    QString typedLogin;
    ASSERT_TRUE(withDialog([&](TfmVendistaToken& d) {
        EXPECT_EQ(d.edPassword->echoMode(), QLineEdit::Password);
        EXPECT_LT(d.btOk->geometry().right(), d.btCancel->geometry().left()) << "OK left of Отмена";
        d.edLogin->setText(QStringLiteral("  ") + kLogin + QStringLiteral(" "));
        d.edPassword->setText(kPassword);
        // Enter in the password edit is OK.
        QTest::keyClick(d.edPassword, Qt::Key_Return);
        typedLogin = d.edLogin->text();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }));
    EXPECT_EQ(typedLogin, kLogin) << "trimmed in place";
    EXPECT_TRUE(asked().isEmpty()) << asked().join(u'|').toStdString();
    const QString first = liveToken();
    ASSERT_EQ(first.size(), 32);
    EXPECT_TRUE(card->table.isEditing());
    EXPECT_EQ(CellText(card->table, "vendista_token"), first);
    EXPECT_EQ(shown(), QString(first.size(), u'*'));
    EXPECT_EQ(storedToken(), demo) << "not saved by the button";
    ASSERT_TRUE(card->apply(false));
    EXPECT_EQ(storedToken(), first);

    ASSERT_TRUE(withDialog([&](TfmVendistaToken& d) { logIn(d, kLogin, kPassword); }));
    const QString second = liveToken();
    EXPECT_NE(second, first);
    EXPECT_EQ(CellText(card->table, "vendista_token"), second);
    ASSERT_TRUE(card->apply(false));
    EXPECT_EQ(storedToken(), second);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSimVendistaToken where token in ('%1', '%2') "
                                   "and revoked_dt is not null")
                        .arg(first, demo)),
              QStringLiteral("2"));
}

// Every refusal is a message of the dialog, which stays open with the edit
// to mend focused; nothing reaches the card, and Cancel leaves it as it was.
TEST_F(VendistaTokenEndToEnd, RefusalsKeepTheDialogOpenAndCancelLeavesTheToken)
{
    struct Case {
        const char* what;
        QString login;
        QString password;
        QString error;
        const char* focus;
    };
    const Case cases[] = {
        {"blanks for a login", QStringLiteral("   "), kPassword, QStringLiteral("Введите логин."), "edLogin"},
        {"blanks for a password", kLogin, QStringLiteral(" \t "), QStringLiteral("Введите пароль."), "edPassword"},
        {"a wrong password", kLogin, QStringLiteral("Vn#2024"), QStringLiteral("Не удалось определить токен."),
         nullptr},
        {"a blocked account", QStringLiteral("old-office@vending.example"), QStringLiteral("Old+pass=1"),
         QStringLiteral("Не удалось определить токен."), nullptr},
    };
    const QString before = value(QStringLiteral("select count(*) from tbSimVendistaToken"));
    const QString stored = storedToken();
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_TRUE(withDialog([&](TfmVendistaToken& d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            prompt.clear();
            logIn(d, c.login, c.password);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(asked(), QStringList{c.error});
            if (c.focus)
                EXPECT_EQ(d.focusWidget() ? d.focusWidget()->objectName() : QString(), QLatin1String(c.focus));
        }
        EXPECT_EQ(d.edLogin->text(), QStringLiteral("old-office@vending.example"));
        EXPECT_TRUE(d.token().isEmpty());
        d.btCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }));
    EXPECT_FALSE(card->table.isEditing());
    EXPECT_EQ(CellText(card->table, "vendista_token"), stored);
    EXPECT_EQ(storedToken(), stored);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbSimVendistaToken")), before);
}

// The request itself fails (here no server answers): its message is named,
// and the dialog stays open.
TEST_F(VendistaTokenEndToEnd, AFailedRequestIsNamedInTheMessage)
{
    TJClient unreachable;
    ASSERT_TRUE(setUpClient(unreachable));
    unreachable.setHost(QStringLiteral("127.0.0.1:1"));
    TfmVendistaToken d(&unreachable);
    d.show();
    logIn(d, kLogin, kPassword);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(asked().size(), 1) << asked().join(u'|').toStdString();
    EXPECT_TRUE(asked().front().startsWith(QStringLiteral("Не удалось определить токен (")))
        << asked().front().toStdString();
    EXPECT_TRUE(asked().front().endsWith(QStringLiteral(").")));
    EXPECT_GT(asked().front().size(), QStringLiteral("Не удалось определить токен ().").size());
    EXPECT_TRUE(d.token().isEmpty());
    d.reject();
}
