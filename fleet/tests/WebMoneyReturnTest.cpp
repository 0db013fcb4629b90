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
                                QStringLiteral("txn-77"), 150.5));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Вернуть сумму (%1 р.) покупателю?").arg(QLocale().toString(150.5, 'f', 2)));
}

// The amount must lie above zero and within what is left of the payment: a
// refused one says why before any question and leaves the dialog open; the
// rest exactly is asked about.
TEST(WebMoneyReturn, TheAmountIsCheckedAgainstWhatIsLeftBeforeTheQuestion)
{
    struct Case {
        const char* what;
        double amount;
        const char* error; // nullptr: the question comes
    };
    const Case cases[] = {
        {"zero", 0, "Сумма должна быть больше нуля."},
        {"a kopeck over the rest", 200.01, "Сумма возврата превышает остаток платежа."},
        {"the whole payment after a refund", 300, "Сумма возврата превышает остаток платежа."},
        {"the rest exactly", 200, nullptr},
        {"a part of the rest", 0.01, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPrompt prompt{idCancel};
        TPromptServiceScope scope(&prompt);
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TfmWebMoneyReturn*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->edAmount->setValue(c.amount);
            d->btOk->click();
            stayedOpen = d->isVisible();
            d->reject();
        });
        // 300 paid, 100 of it returned before.
        EXPECT_FALSE(returnWebMoney(QStringLiteral("127465830916"), QStringLiteral("R508316472095"), 200,
                                    QStringLiteral("30519902"), 200));
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(prompt.questions().size(), 1);
        if (c.error)
            EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(c.error));
        else
            EXPECT_TRUE(prompt.lastQuestion().text.startsWith(QStringLiteral("Вернуть сумму (")))
                << prompt.lastQuestion().text.toStdString();
    }
}
