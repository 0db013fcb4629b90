/*
 * Drives the edit with a real event loop and watches how its single timer turns changes of text
 * into calls of OnDelayChange. Each change puts the call off by the delay, so a burst ends in one
 * call and a later change brings another. Waits of 5000 ms are only upper limits, while lower
 * bounds are measured.
 */
#include "framework/controls/DelayMaskEdit.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zx;

namespace {

TEST(DelayMaskEdit, DelayOutsideItsRangeBecomesFifty)
{
    TDelayMaskEdit edit;
    EXPECT_EQ(edit.Delay(), 500);
    const std::pair<int, int> cases[] = {{49, 50}, {50, 50}, {60000, 60000}, {60001, 50}, {-5, 50}, {700, 700}};
    for (const auto& [given, stored] : cases) {
        edit.setDelay(given);
        EXPECT_EQ(edit.Delay(), stored) << given;
    }
    // Setting a delay starts nothing. The last case stores 700 while the interval still reads 50,
    // so Delay() and the interval are separate values.
    EXPECT_FALSE(edit.delayTimer()->isActive());
    EXPECT_EQ(edit.delayTimer()->interval(), 50);
}

TEST(DelayMaskEdit, QuickTypingFiresOnceAfterThePause)
{
    TDelayMaskEdit edit;
    edit.setDelay(300);
    int fired = 0;
    qint64 firedAfterLastKey = -1;
    QElapsedTimer sinceLastKey;
    edit.OnDelayChange = [&](TDelayMaskEdit* sender) {
        EXPECT_EQ(sender, &edit);
        ++fired;
        // Read inside the callback, so the polling of qWaitFor adds nothing to it.
        firedAfterLastKey = sinceLastKey.elapsed();
    };
    edit.show();
    qint64 longestGap = 0;
    for (const char* key : {"a", "b", "c"}) {
        // Invalid before the first key, which has no gap to measure.
        if (sinceLastKey.isValid())
            longestGap = std::max(longestGap, sinceLastKey.elapsed());
        QTest::keyClicks(&edit, QString::fromLatin1(key));
        sinceLastKey.start();
        QTest::qWait(20);
    }
    // A machine too busy to type within the delay has made a pause of its own.
    if (longestGap < 300 && sinceLastKey.elapsed() < 300)
        EXPECT_EQ(fired, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    EXPECT_GE(firedAfterLastKey, 300);
    // Nothing more without typing.
    QTest::qWait(400);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(edit.delayTimer()->isActive());
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
}

TEST(DelayMaskEdit, EachPauseFiresAgain)
{
    TDelayMaskEdit edit;
    edit.setDelay(50);
    int fired = 0;
    edit.OnDelayChange = [&](TDelayMaskEdit*) { ++fired; };
    // Text set from code counts as a change too, without focus or a visible widget.
    edit.setText(QStringLiteral("1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    edit.setText(QStringLiteral("12"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
}

} // namespace
