// The small windows of the Help menu without a server: the database
// statistics as the window shows them, the support contacts' links, the
// about window's keys and the licence text.

#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/Prompt.h"
#include "mainwindow/VendorContacts.h"
#include "mainwindow/fmAbout.h"
#include "mainwindow/fmDbStatistics.h"
#include "mainwindow/fmLicenseAgreement.h"
#include "mainwindow/fmSupport.h"
#include "testsupport/TestPaths.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace zx;

namespace {

// Builds a reading from the values the tests vary. The sweep interval stays at 20'000 and the
// time, in milliseconds, goes into the counter field that the rate is worked out from.
TDbStatistics swReading(qint64 oldest, qint64 next, qint64 time, qint64 size = 0)
{
    TDbStatistics s;
    s.sweepInterval = 20000;
    s.oldestTransaction = oldest;
    s.nextTransaction = next;
    s.attributes = QStringLiteral("dialect 3");
    s.sizeBytes = size;
    s.counter = time;
    return s;
}

// Compares with pure red exactly, as found in the label's own palette, so another shade would
// count as not red.
bool swRed(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

TEST(DbStatisticsView, CountersTurnRedOnlyAboveTheirLimits)
{
    // Both limits are tested at the last allowed value and one above it. 2'000'000'000 -
    // 1'999'980'000 = 20'000 leaves both texts plain; raising both counters by one turns only the
    // next transaction red. 20'101 - 100 = 20'001 turns only the difference red.
    const struct {
        qint64 oldest;
        qint64 next;
        bool nextRed;
        bool deltaRed;
    } cases[] = {
        {1'999'980'000, 2'000'000'000, false, false},
        {1'999'980'001, 2'000'000'001, true, false},
        {100, 20'100, false, false},
        {100, 20'101, false, true},
        {0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        const TDbStatisticsText t = TfmDbStatistics::format(swReading(c.oldest, c.next, 1));
        EXPECT_EQ(t.nextRed, c.nextRed);
        EXPECT_EQ(t.deltaRed, c.deltaRed);
    }
}

TEST(DbStatisticsView, AHostileReadingShowsWithoutWrappingOrMarkup)
{
    // The true difference of these two values does not fit in 64 bits. It has to stop at the
    // largest number, since wrapping round would give -1 and the warning colour would be lost.
    TDbStatistics s = swReading(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 1);
    s.attributes = QStringLiteral("<b>dialect</b> 3");
    const TDbStatisticsText t = TfmDbStatistics::format(s);
    EXPECT_TRUE(t.deltaRed);
    EXPECT_EQ(t.delta, TfmDbStatistics::formatNumber(std::numeric_limits<qint64>::max()));
    // Without a client the window serves as a plain view: the tests hand it readings through
    // showStatistics().
    TfmDbStatistics window(nullptr);
    window.showStatistics(s);
    // As plain text the tags appear as characters, so what the server sends cannot format the
    // label.
    EXPECT_EQ(window.lbAttributes->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.lbAttributes->text(), s.attributes);
}

TEST(DbStatisticsView, NumbersAreGroupedByThousandsAndTheFileSizeIsInMegabytes)
{
    // The expected strings are written with spaces and then given the locale's separator. A locale
    // without one gets the digits run together, so the test holds under any regional settings.
    const QChar sep = LocaleFormatSettings().thousandSeparator;
    const auto grouped = [&](const char* digits) {
        QString s = QLatin1String(digits);
        return s.replace(QLatin1Char(' '), sep.isNull() ? QString() : QString(sep));
    };
    EXPECT_EQ(TfmDbStatistics::formatNumber(0), "0");
    EXPECT_EQ(TfmDbStatistics::formatNumber(999), "999");
    EXPECT_EQ(TfmDbStatistics::formatNumber(1000), grouped("1 000"));
    EXPECT_EQ(TfmDbStatistics::formatNumber(2'000'000'001), grouped("2 000 000 001"));
    EXPECT_EQ(TfmDbStatistics::formatNumber(-20'001), grouped("-20 001"));
    // 1.5 MB rounds up, 1.4 MB down.
    EXPECT_EQ(TfmDbStatistics::format(swReading(0, 0, 1, 1572864)).fileSize, QStringLiteral("2 МБ"));
    // 1468006 bytes is 1.4 times 1'048'576, so a megabyte here is 1024 times 1024 bytes.
    EXPECT_EQ(TfmDbStatistics::format(swReading(0, 0, 1, 1468006)).fileSize, QStringLiteral("1 МБ"));
}

TEST(DbStatisticsView, TheRateNeedsAPreviousReadingAndAClockThatMovedOn)
{
    // The rate is the growth of the counter times 1000 over the elapsed milliseconds: 100 in 1000
    // ms gives 100 a second, 100 in 500 ms gives 200, and 1 in 3000 ms gives 0.33, shown as 0.
    // With the extreme counters the result is held at 9.2e18. When the elapsed time itself does
    // not fit in 64 bits there is no rate.
    const struct {
        qint64 next, time, previousNext, previousTime;
        qint64 rate; // -1: none
    } cases[] = {
        {1100, 2000, 1000, 1000, 100},
        {1100, 1500, 1000, 1000, 200},
        {1001, 4000, 1000, 1000, 0},
        {1100, 2000, 0, 0, -1},      // the first reading
        {1100, 1000, 1000, 1000, -1}, // the same instant
        {1100, 900, 1000, 1000, -1},  // a clock put back
        // Counters of a broken server: no wrapping round, no undefined rounding.
        {std::numeric_limits<qint64>::max(), 2, std::numeric_limits<qint64>::min(), 1, 9'200'000'000'000'000'000},
        {std::numeric_limits<qint64>::max(), 2, 0, std::numeric_limits<qint64>::min(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const auto rate = TfmDbStatistics::transactionRate(c.next, c.time, c.previousNext, c.previousTime);
        // An absent rate is turned into -1 for the comparison, which keeps it apart from a real
        // rate of 0.
        EXPECT_EQ(rate ? *rate : -1, c.rate);
    }
}

TEST(DbStatisticsView, TheWindowShowsAReadingAndKeepsTheLastRateWhenTheClockStands)
{
    TfmDbStatistics window(nullptr);
    // 10 << 20 bytes is exactly 10 MB. The difference is 1'000'500, far above the interval of
    // 20'000, so both counters start red while the rate stays empty for want of an earlier
    // reading.
    window.showStatistics(swReading(1'999'000'000, 2'000'000'500, 1000, 10 << 20));
    EXPECT_TRUE(window.lbTransactionsPerSecond->text().isEmpty());
    EXPECT_TRUE(swRed(window.lbNext));
    EXPECT_TRUE(swRed(window.lbDelta));
    EXPECT_EQ(window.lbFileSize->text(), QStringLiteral("10 МБ"));
    EXPECT_EQ(window.lbAttributes->text(), QStringLiteral("dialect 3"));
    // 20 transactions in 2000 ms make 10 a second. The difference falls to 520, so the label must
    // lose the red it had from the reading before.
    window.showStatistics(swReading(2'000'000'000, 2'000'000'520, 3000));
    EXPECT_EQ(window.lbTransactionsPerSecond->text(), QStringLiteral("10"));
    EXPECT_FALSE(swRed(window.lbDelta));
    // 80 more transactions at the same time give no new rate, so the label keeps 10. The reading
    // still counts as the third.
    window.showStatistics(swReading(2'000'000'000, 2'000'000'600, 3000));
    EXPECT_EQ(window.lbTransactionsPerSecond->text(), QStringLiteral("10"));
    EXPECT_EQ(window.readings(), 3);
}

TEST(SupportWindow, TheContactsOpenTheMessengerTheMailAndTheSite)
{
    TfmSupport support;
    QStringList opened;
    // Stands in for the system's opener, so no program is started and the addresses can be
    // compared in the order of the clicks.
    support.OpenURL = [&](const QString& url) { opened << url; };
    const TVendorContacts& v = VendorContacts();
    EXPECT_EQ(support.lbPhone->text(), v.phone);
    EXPECT_EQ(support.lbMaker->text(), QStringLiteral("ООО \"Кронвел\""));
    for (QLabel* link : {support.lbMessenger, support.lbMail, support.lbSite}) {
        // The link a click activates is the one the label carries.
        const QString html = link->text();
        // The 6 is the length of href=" and takes the position to the first character of the
        // address, which runs up to the next quotation mark.
        const qsizetype from = html.indexOf(QStringLiteral("href=\"")) + 6;
        emit link->linkActivated(html.mid(from, html.indexOf(QLatin1Char('"'), from) - from));
    }
    EXPECT_EQ(opened, QStringList({QStringLiteral("skype:") + v.messengerAccount + QStringLiteral("?call"),
                                   QStringLiteral("mailto:") + v.mail, v.site}));
}

TEST(AboutWindow, SharesTheMakerWithTheSupportWindowAndTakesItsKeysFirst)
{
    TfmAbout about(nullptr);
    TfmSupport support;
    EXPECT_EQ(about.lbMaker->text(), support.lbMaker->text());
    int history = 0;
    // The window only reports the history key through this callback; what opens the history is up
    // to its owner.
    about.OnSQLHistory = [&] { ++history; };
    about.show();
    // Keys that are not the form's go on to the controls.
    EXPECT_FALSE(about.formKeyDown(Qt::Key_H, Qt::ControlModifier));
    // The service keys need both modifiers. With just one of them the handler returns false and
    // the window stays open.
    EXPECT_FALSE(about.formKeyDown(Qt::Key_L, Qt::ShiftModifier));
    EXPECT_TRUE(about.isVisible());
    EXPECT_TRUE(about.formKeyDown(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(history, 1);
    EXPECT_FALSE(about.isVisible());
    // The history key has closed the window, so it is shown again to let Escape close it in its
    // turn.
    about.show();
    EXPECT_TRUE(about.formKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutWindow, ShowsTheServersTextsAsTextAndOnlyTheSiteAsALink)
{
    TfmAbout about(nullptr);
    // Plain text keeps any markup in these values from being read as formatting or as a link. The
    // site label is the exception, because its link needs rich text.
    for (const QLabel* label : {about.lbVersion, about.lbAppServerVersion, about.lbAppServerHost,
                                about.lbAppServerPort, about.lbLogin, about.lbUserName, about.lbMaker}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(about.lbSite->textFormat(), Qt::RichText);
}

TEST(LicenseAgreementWindow, ShowsTheShippedTextWithItsBoldHeading)
{
    TfmLicenseAgreement licence;
    licence.loadFromFile(zx::test::SourceDir() + QStringLiteral("/app/main/license_agreement.rtf"));
    QTextDocument* doc = licence.reText->document();
    const QTextBlock first = doc->firstBlock();
    EXPECT_EQ(first.text(), QStringLiteral("ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ"));
    // Bold may be recorded on the block or on its first piece of text, depending on how the
    // licence was read in, and either is accepted.
    EXPECT_EQ(first.charFormat().fontWeight() >= QFont::Bold || first.begin().fragment().charFormat().fontWeight() >= QFont::Bold, true);
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("ООО \"Кронвел\"")));
    EXPECT_TRUE(licence.reText->isReadOnly());
}

TEST(LicenseAgreementWindow, AMissingFileRaisesTheFileError)
{
    TfmLicenseAgreement licence;
    try {
        licence.loadFromFile(QStringLiteral("/nonexistent/license_agreement.rtf"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("license_agreement.rtf"))) << e.message().toStdString();
    }
}

} // namespace

// A long attributes text widens the window: none of it is cut.
TEST(DbStatisticsView, ALongAttributesTextIsShownWhole)
{
    TfmDbStatistics window(nullptr);
    window.show();
    QApplication::processEvents();
    TDbStatistics s = swReading(1000, 2000, 1);
    s.attributes = QStringLiteral("dialect 3, force write, no reserve, shared cache, read-write, replica none");
    window.showStatistics(s);
    // Lets the new layout take effect before the widths are measured.
    QApplication::processEvents();
    // The width of the text on one line in the label's own font, so the check does not depend on
    // which fonts the machine has.
    const int needed = window.lbAttributes->fontMetrics().horizontalAdvance(s.attributes);
    EXPECT_GE(window.lbAttributes->contentsRect().width(), needed);
    EXPECT_GE(window.width(), window.minimumSizeHint().width());
}
