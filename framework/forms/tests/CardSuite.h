#pragma once

// The ground every card suite over a real zx-server stands on: a logged-in
// client that cards and their services use, a form manager keeping its
// settings in a folder of the test's own, Admin's rights, and one entity
// interface of class TfmCard whose OnFormCreate the suite sets.

#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace zx::test {

class CardSuite : public ServerSuite {
protected:
    // Called first thing in the suite's SetUp.
    void setUpCards(const QString& interfaceName)
    {
        ASSERT_TRUE(setUpClient(client));
        ASSERT_TRUE(dir.isValid());
        TfmCard::setConnection(&client);
        TCardContext::setConnection(&client);
        TfmCard::registerClass();
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        accessValidator().setTbAccess(&rights);
        accessValidator().setLogin(QStringLiteral("Admin"));
        fi = new TFmInterface(&owner, interfaceName);
        fi->FormClass = QStringLiteral("TfmCard");
        fi->Caption = QStringLiteral("Документ ^docNo");
        fi->CaptionNew = QStringLiteral("Новый документ");
    }

    void TearDown() override
    {
        TScriptedPrompt quiet; // whatever a closing card asks is dismissed
        TPromptServiceScope scope(&quiet);
        if (fi)
            for (auto it = fi->openForms().rbegin(); it != fi->openForms().rend(); ++it)
                if (it->form)
                    delete it->form.data();
        manager.reset();
        TfmManager::unregisterFormClass(QStringLiteral("TfmCard"));
        TfmCard::setConnection(nullptr);
        TCardContext::setConnection(nullptr);
        accessValidator().setTbAccess(nullptr);
        accessValidator().setLogin(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the card and lets its first load run.
    TfmCard* open(const QString& key, const QVariantList& values = {}, QWidget* duplicateOf = nullptr)
    {
        QPointer<TfmCard> card = qobject_cast<TfmCard*>(fi->open(values, key, false, duplicateOf));
        EXPECT_TRUE(card);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card || !card->firstLoad; }, 20000));
        return card;
    }

    QTemporaryDir dir;
    QObject owner;
    TJClient client;
    std::unique_ptr<TfmManager> manager;
    TMemoryRightsTable rights;
    TFmInterface* fi = nullptr;
};

} // namespace zx::test
