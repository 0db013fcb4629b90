// Returning an electronic payment: the dialog as the payments list opens it
// through the fleet's services header.

#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/machine/fmWebMoneyReturn.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zx;

TEST(WebMoneyReturn, ShowsThePaymentAndStaysOpenWhenTheQuestionIsCancelled)
{
    TScriptedPrompt prompt{idCancel};
    TPromptServiceScope scope(&prompt);
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfmWebMoneyReturn*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->edWMID->text(), QStringLiteral("412345678901"));
        EXPECT_EQ(d->edPurse->text(), QStringLiteral("R123456789012"));
        EXPECT_DOUBLE_EQ(d->edAmount->value(), 150.5);
        EXPECT_EQ(d->txnId, QStringLiteral("txn-77"));
        // Without a main window nothing could be sent: Cancel must stop first.
        d->btOk->click();
        stayedOpen = d->isVisible();
        d->reject();
    });
    EXPECT_FALSE(returnWebMoney(QStringLiteral("412345678901"), QStringLiteral("R123456789012"), 150.5,
                                QStringLiteral("txn-77")));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Вернуть сумму (%1 р.) покупателю?").arg(QLocale().toString(150.5, 'f', 2)));
}
