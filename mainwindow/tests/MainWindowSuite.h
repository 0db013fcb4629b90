#pragma once

// The main window's context over Admin logged in to a suite's zx-server, as
// the end-to-end suites of the main window build it.

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "framework/base/FmInterface.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ServerSuite.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zx::test {

class MainWindowSuite : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(logIn(admin));
        context.client = &admin;
        context.login = QStringLiteral("Admin");
        context.userID = admin.getUserID();
        context.rights = &rights;
        context.programFolder = folder.path();
        context.settingsPath = folder.filePath(QStringLiteral("zx.xml"));
    }
    void TearDown() override
    {
        accessValidator().setTbAccess(nullptr);
        accessValidator().setLogin(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // The form of that class the interface opened last.
    template <class Form>
    static Form* lastForm(TFmInterface* fi)
    {
        for (auto it = fi->openForms().rbegin(); it != fi->openForms().rend(); ++it)
            if (auto* f = qobject_cast<Form*>(it->form.data()))
                return f;
        return nullptr;
    }

    QTemporaryDir folder;
    TJClient admin;
    TMemoryRightsTable rights;
    TMainContext context;
};

} // namespace zx::test
