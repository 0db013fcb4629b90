#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "framework/base/fmManager.h"
#include "mainwindow/PasswordHash.h"
#include "mainwindow/fmChangePassword.h"
#include "mainwindow/fmUserCardVmDialog.h"
#include "mainwindow/fmUserPassword.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

ZX_SUITE_LABELS(UserPasswordOnServer, "e2e");

TEST(PasswordHash, KnownValuesAndTheRoleOfCase)
{
    struct Case {
        const char* login;
        const char* password;
        const char* hash;
    };
    const Case cases[] = {
        {"Admin", "", "21232f297a57a5a743894a0e4a801fc3"},
        {"ADMIN", "", "21232f297a57a5a743894a0e4a801fc3"},
        {"ivanov", "123", "dc0d8215c4f7128c66c2493c52fd53de"},
        // A Cyrillic login is lower-cased too and hashed in Windows-1251.
        {"ОПЕРАТОР", "Секрет1", "4f7ecc9486c211393e5873e710a3c3c1"},
        {"оператор", "Секрет1", "4f7ecc9486c211393e5873e710a3c3c1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordHash(QString::fromUtf8(c.login), QString::fromUtf8(c.password)), QLatin1String(c.hash))
            << c.login;
    EXPECT_NE(PasswordHash(QStringLiteral("ivanov"), QStringLiteral("ABC")),
              PasswordHash(QStringLiteral("ivanov"), QStringLiteral("abc")));
}

// The server hashes the Windows-1251 bytes it receives at login; a character
// outside the page must never be hashed as "?".
TEST(PasswordHash, RefusesWhatWindows1251CannotHold)
{
    struct Case {
        const char* login;
        const char* password;
        const char* field;
    };
    const Case cases[] = {
        {"ivanov", "Pő1", "Пароль"},
        {"ivanov", "😀", "Пароль"},
        {"ivanő", "123", "Логин"},
    };
    for (const Case& c : cases) {
        try {
            const QString hash = PasswordHash(QString::fromUtf8(c.login), QString::fromUtf8(c.password));
            ADD_FAILURE() << c.password << " hashed as " << hash.toStdString();
        } catch (const TEncodingError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Поле «%1»: символ").arg(QString::fromUtf8(c.field))))
                << e.message().toStdString();
        }
    }
}

TEST(UserPasswordDialog, ValidationKeepsTheDialogOpenWithTheMessage)
{
    struct Case {
        QString password, confirmation;
        QString error; // empty: accepted
    };
    const QString blank = QStringLiteral("Пароль не может начинаться с пробела или заканчиваться пробелом.");
    const QString mismatch = QStringLiteral("Неверное подтверждение пароля.");
    const Case cases[] = {
        {QStringLiteral("secret"), QStringLiteral("secret"), {}},
        {QString(), QString(), {}},
        {QStringLiteral(" secret"), QStringLiteral(" secret"), blank},
        {QStringLiteral("secret "), QStringLiteral("secret "), blank},
        {QStringLiteral("se cret"), QStringLiteral("se cret"), {}},
        {QStringLiteral("Secret"), QStringLiteral("secret"), mismatch},
        // What the wire cannot carry: the hash would hold "?" in its place.
        {QStringLiteral("Pő1"), QStringLiteral("Pő1"),
         QStringLiteral("Поле «Пароль»: символ «ő» (U+0151) нельзя передать на сервер: его нет в кодировке "
                        "Windows-1251.")},
        {QStringLiteral("ключ😀"), QStringLiteral("ключ😀"),
         QStringLiteral("Поле «Пароль»: символ «😀» (U+1F600) нельзя передать на сервер: его нет в кодировке "
                        "Windows-1251.")},
        // Cyrillic, the euro sign and the typographic quotes are all in 1251.
        {QStringLiteral("Ёж€«»"), QStringLiteral("Ёж€«»"), {}},
    };
    for (const Case& c : cases) {
        try {
            TfmUserPassword::validate(c.password, c.confirmation);
            EXPECT_TRUE(c.error.isEmpty()) << c.password.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error) << c.password.toStdString();
        }
    }
    TfmUserPassword dialog;
    dialog.ed1()->setText(QStringLiteral("a"));
    dialog.ed2()->setText(QStringLiteral("b"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a refused password keeps the dialog open";
    dialog.ed1()->setText(QStringLiteral("ő"));
    dialog.ed2()->setText(QStringLiteral("ő"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a password the wire cannot carry keeps the dialog open";
}

namespace {
QList<TVmCheckNode> pointWithThreeMachines()
{
    return {
        {QStringLiteral("p72"), QStringLiteral("Точка 72"), {}, {}, 0},
        {QStringLiteral("v31"), QStringLiteral("ТА-31"), QStringLiteral("вход"), QStringLiteral("p72"), 0},
        {QStringLiteral("v32"), QStringLiteral("ТА-32"), {}, QStringLiteral("p72"), 0},
        {QStringLiteral("v33"), QStringLiteral("ТА-33"), {}, QStringLiteral("p72"), 0},
        {QStringLiteral("p0"), QString(), {}, {}, 0},
        {QStringLiteral("v37"), QStringLiteral("ТА-37"), {}, QStringLiteral("p0"), 0},
    };
}
} // namespace

TEST(UserCardVmDialog, ChecksPassDownToMachinesAndUpAsThreeStates)
{
    QList<TVmCheckNode> nodes = pointWithThreeMachines();
    nodes[0].checked = 1;
    TfmUserCardVmDialog::propagate(nodes, 0);
    EXPECT_EQ(nodes[1].checked + nodes[2].checked + nodes[3].checked, 3);
    EXPECT_EQ(nodes[5].checked, 0) << "another point's machines are untouched";

    nodes[2].checked = 0;
    TfmUserCardVmDialog::propagate(nodes, 2);
    EXPECT_EQ(nodes[0].checked, 2) << "some machines ticked greys the point";

    nodes[1].checked = 0;
    TfmUserCardVmDialog::propagate(nodes, 1);
    nodes[3].checked = 0;
    TfmUserCardVmDialog::propagate(nodes, 3);
    EXPECT_EQ(nodes[0].checked, 0);

    nodes[5].checked = 1;
    TfmUserCardVmDialog::propagate(nodes, 5);
    EXPECT_EQ(nodes[4].checked, 1) << "the only machine of a point ticks it";

    const QList<TCheckedVm> chosen = TfmUserCardVmDialog::checkedMachines(nodes);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].vmId, 37);
    EXPECT_EQ(chosen[0].point, QString());
}

TEST(UserCardVmDialog, ClickingAGreyPointTicksEveryMachine)
{
    TfmUserCardVmDialog dialog(nullptr);
    QList<TVmCheckNode> nodes = pointWithThreeMachines();
    nodes[1].checked = 1;
    nodes[0].checked = 2;
    dialog.setNodes(nodes);
    QTreeWidgetItem* point = dialog.tree()->topLevelItem(0);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->child(0)->text(0), QStringLiteral("ТА-31, вход"));
    point->setCheckState(0, Qt::Checked);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(dialog.nodes()[i].checked, 1);
    dialog.setAll(0);
    EXPECT_EQ(point->checkState(0), Qt::Unchecked);
}

TEST(UserCardVmDialog, TakesAndStoresItsPlacement)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TfmManager manager(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    const QRect placed(60, 50, 430, 310);
    {
        TfmUserCardVmDialog dialog(nullptr);
        EXPECT_TRUE(manager.isRegistered(&dialog));
        dialog.setGeometry(placed);
        dialog.reject();
        EXPECT_FALSE(manager.isRegistered(&dialog));
    }
    EXPECT_EQ(manager.getValue(QString(), QStringLiteral("TfmUserCardVmDialog"), QStringLiteral("modal_width")).toInt(),
              placed.width());
    TfmUserCardVmDialog again(nullptr);
    EXPECT_EQ(again.geometry(), placed);
}

class UserPasswordOnServer : public ServerSuite {
protected:
    void SetUp() override { ASSERT_TRUE(serverReady()); }
};

TEST_F(UserPasswordOnServer, TheMachineTreeGroupsLiveMachinesUnderTheirPoints)
{
    TJClient client;
    ASSERT_TRUE(logIn(client));
    TfmUserCardVmDialog dialog(&client);
    dialog.loadTree();
    QStringList ids;
    for (const TVmCheckNode& n : dialog.nodes())
        ids << n.id + QLatin1Char('<') + n.parentId;
    EXPECT_TRUE(ids.contains(QStringLiteral("p72<")));
    EXPECT_TRUE(ids.contains(QStringLiteral("v31<p72")));
    EXPECT_TRUE(ids.contains(QStringLiteral("v37<p0"))) << "a machine without a point sits under p0";
    EXPECT_FALSE(ids.contains(QStringLiteral("v38<p72"))) << "a deleted machine is not offered";
}

TEST_F(UserPasswordOnServer, AChangedOwnPasswordLogsInAndTheOldOneNoLonger)
{
    // A user of this test's own, so the demo logins stay as they are.
    {
        TJClient admin;
        ASSERT_TRUE(logIn(admin));
        TSystemRequests(admin).execSQL(QStringLiteral(
            "insert into tbUser (name, login, password, allFirms, allVms, allClients) values ('Петров', 'Петров', '%1', 1, 1, 1)")
                                           .arg(PasswordHash(QStringLiteral("Петров"), QStringLiteral("старый"))));
    }
    TJClient client;
    ASSERT_TRUE(logIn(client, QStringLiteral("Петров"), QStringLiteral("старый")));

    TfmChangePassword dialog(client);
    dialog.edOldPassword()->setText(QStringLiteral("неверный"));
    dialog.ed1()->setText(QStringLiteral("новый"));
    dialog.ed2()->setText(QStringLiteral("новый"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "a wrong current password is refused";

    dialog.edOldPassword()->setText(QStringLiteral("старый"));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    client.setPassword(dialog.newPassword());

    TJClient fresh;
    PrepareClient(fresh, server().portText(), QStringLiteral("петров"), QStringLiteral("новый"));
    EXPECT_NO_THROW(fresh.connect(30));
    TJClient stale;
    PrepareClient(stale, server().portText(), QStringLiteral("Петров"), QStringLiteral("старый"));
    EXPECT_THROW(stale.connect(30), Error);
}
