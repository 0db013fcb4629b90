#pragma once

// The main window with the reference directories installed, over Admin or
// another demo login of the suite's zx-server, as the reference suites build
// it.

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "testsupport/ConnectionKit.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace zx::test {

// A cell of the current row as the tests compare it: "null" for a null value
// and "<no field>" for a column the dataset lacks, so that neither passes for
// an empty text.
inline QString CellText(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    if (!f)
        return QStringLiteral("<no field>");
    return f->isNull() ? QStringLiteral("null") : f->asString();
}

class ReferenceSuite : public MainWindowSuite {
protected:
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        InstallReferenceSubsystem();
    }
    void TearDown() override
    {
        MainWindowSuite::TearDown();
        setMapOpener(nullptr);
    }

    // The rights a login has through its roles, as the data module loads
    // them at login, and the main window's context over that login: the menu
    // reads the rights dataset, the forms' checker the same rows.
    struct TLoginContext {
        TJClient client;
        TJTable access;
        // The same rows as the rights checker reads them.
        TMemoryRightsTable rights;
        TMainContext context;
    };
    std::unique_ptr<TLoginContext> loginAs(const QString& login, const QString& password)
    {
        auto as = std::make_unique<TLoginContext>();
        if (!logIn(as->client, login, password))
            return nullptr;
        as->access.JClient = &as->client;
        as->access.SQL = {QStringLiteral(
            "select g.id, r.canView, r.canInsert, r.canEdit, r.canDelete, r.canMarkAsDeleted, r.canDoActions, "
            "g.name, g.objectType from (select Main.guiObject_id as id, "
            "max(Main.canView) as canView, max(Main.canInsert) as canInsert, max(Main.canEdit) as canEdit, "
            "max(Main.canDelete) as canDelete, max(Main.canMarkAsDeleted) as canMarkAsDeleted, "
            "max(Main.canDoActions) as canDoActions from tbRoleGUIObject Main inner join tbUserRole ur "
            "on ur.role_id = Main.role_id and ur.user_id = ? and ur.hasAccess = 1 group by Main.guiObject_id) r "
            "inner join tbGUIObject g on g.id = r.id")};
        as->access.addParam(TJValue(as->client.getUserID()));
        as->access.selectFromDB(30);
        const auto flag = [&](const char* name) {
            TField* f = as->access.fieldByName(QLatin1String(name));
            return f->isNull() ? 0 : f->asInteger();
        };
        for (as->access.first(); !as->access.eof(); as->access.next())
            as->rights.addRow({flag("objectType"), as->access.fieldByName(QStringLiteral("name"))->asString(),
                               flag("canView"), flag("canInsert"), flag("canEdit"), flag("canDelete")});
        as->context = context;
        as->context.client = &as->client;
        as->context.login = login;
        as->context.userID = as->client.getUserID();
        as->context.tbAccess = &as->access;
        as->context.rights = &as->rights;
        return as;
    }

    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    void exec(const QString& sql) { RunSQL(admin, sql); }

    static TFmInterface* fi(const char* name) { return TfmManager::findFmInterface(QLatin1String(name)); }

    // The card once its first load is done; null when it closed meanwhile.
    static TfmCard* loaded(TfmCard* card)
    {
        EXPECT_TRUE(card);
        QPointer<TfmCard> guard(card);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->firstLoad; }, 20000));
        return guard;
    }
    // The card of the interface opened for key ("" for a new record).
    TfmCard* openCard(const char* fiName, const QString& key, const QVariantList& values = {})
    {
        TFmInterface* card = fi(fiName);
        EXPECT_TRUE(card) << fiName;
        if (!card)
            return nullptr;
        card->open(values, key, false);
        return loaded(lastForm<TfmCard>(card));
    }
    // The message a piece of work raises; empty when it raises none.
    static QString errorOf(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    }
    // The list of the interface once its first load is done.
    TfmTable* openLoadedList(const char* fiName)
    {
        TfmTable* list = openList(fiName);
        if (!list)
            return nullptr;
        QPointer<TfmTable> guard(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->firstLoad; }, 20000)) << fiName;
        return guard;
    }
    // Widens a document list to the last days up to today (and the days
    // ahead), as its user picks a period: a list opens on the current month,
    // which on a month's first days holds none of the documents of a few days
    // ago, and on its last days none planned for the next.
    static void showLastDays(TfmTable* list, int days = 31, int ahead = 0)
    {
        ASSERT_TRUE(list);
        auto* period = list->findChild<TDateInterval*>();
        ASSERT_TRUE(period);
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(Today().addDays(-days), Today().addDays(ahead));
        ASSERT_TRUE(period->DateIntervalChanged);
        period->DateIntervalChanged(period);
        QPointer<TfmTable> guard(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || (!guard->busy && guard->table.active()); }, 20000));
    }
    // The list of the interface, opened as its menu command does.
    TfmTable* openList(const char* fiName)
    {
        TFmInterface* list = fi(fiName);
        EXPECT_TRUE(list) << fiName;
        if (!list)
            return nullptr;
        list->open({}, QStringLiteral("0"), false);
        return lastForm<TfmTable>(list);
    }
    // Opens the card of the interface for key modally, as a card without a
    // parent window is shown, runs work on it once loaded and closes it;
    // false when no new modal card came up.
    bool inModalCard(const char* fiName, const QString& key, const std::function<void(TfmCard&)>& work)
    {
        const QPointer<TfmCard> before = lastForm<TfmCard>(fi(fiName));
        bool ran = false;
        QTimer::singleShot(0, [&] {
            QPointer<TfmCard> modal = lastForm<TfmCard>(fi(fiName));
            const auto close = qScopeGuard([&] {
                if (modal)
                    modal->close();
            });
            if (!modal || modal == before || !loaded(modal))
                return;
            ran = true;
            EXPECT_FALSE(modal->parentWidget());
            work(*modal);
        });
        fi(fiName)->open({}, key, true);
        return ran;
    }
    static void setField(TDataSet& t, const char* name, const TJValue& v)
    {
        if (!t.isEditing())
            t.edit();
        t.fieldByName(QLatin1String(name))->setValue(v);
    }
};

} // namespace zx::test
